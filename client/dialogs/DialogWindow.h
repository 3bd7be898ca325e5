// The window frame of the program's dialogs and where they open.
#pragma once

#include <Qt>

class QWidget;

// The dialogs that carry no title-bar buttons of their own get the close button only. With no
// button hint at all, X11 window managers read "every function allowed" and add minimise and
// maximise; the close button runs the dialog's own cancel (Esc).
inline constexpr Qt::WindowFlags NoButtonsDialogFlags =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

// Moves dialog so that it opens centred over owner (over owner's screen while owner is hidden),
// kept inside that screen's free area.
void CentreOver(QWidget& dialog, const QWidget& owner);
