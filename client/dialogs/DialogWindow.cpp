/*
 * Centres a dialog over its owner's frame, or over the screen's free area while the owner is
 * hidden, and keeps it inside that free area.
 */
#include "dialogs/DialogWindow.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

void CentreOver(QWidget& dialog, const QWidget& owner)
{
    QScreen* screen = owner.screen() != nullptr ? owner.screen() : QGuiApplication::primaryScreen();
    const QRect area = screen != nullptr ? screen->availableGeometry() : QRect();
    const QRect over = owner.isVisible() ? owner.frameGeometry() : area;
    // With no screen and a hidden owner the rectangle is empty, and the dialog is left where it
    // is.
    if (over.isEmpty())
        return;
    // Before its first showing a dialog has no frame yet: its own size stands for it.
    const QSize size = dialog.frameGeometry().size().expandedTo(dialog.size());
    QPoint topLeft = over.center() - QPoint(size.width() / 2, size.height() / 2);
    if (!area.isEmpty()) {
        // For an area 0..1919 and a dialog 400 wide, x is held in 0..1520. The std::max keeps the
        // bounds ordered when the dialog is wider than the area, which pins the dialog to the left
        // edge.
        topLeft.setX(std::clamp(topLeft.x(), area.left(), std::max(area.left(), area.right() + 1 - size.width())));
        topLeft.setY(std::clamp(topLeft.y(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height())));
    }
    dialog.move(topLeft);
}
