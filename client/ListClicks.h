// The click rules of the two pane lists, free of widgets so they can be tested directly.
//
// Qt's own rules for an extended selection keep a multi-selection when a selected row is pressed
// (so the press may start a drag) and open the in-place editor on a click of a selected row,
// also when other rows are selected with it: a click meant for one file then acted on several,
// and a rename meant for one went to another. These rules are stricter.
#pragma once

#include <QtGlobal>
#include <qnamespace.h>

namespace ListClicks {

// What the list knew when the left button went down on it.
struct TPress {
    bool OnRow = false;            // the press hit a row
    bool Plain = false;            // neither Ctrl nor Shift held
    int SelectedBefore = 0;        // rows selected before the press
    bool RowSelectedBefore = false;
    // Since the previous click released on the same row; negative when there was none.
    qint64 MsSincePreviousClick = -1;
};

// A plain click on a row, released on the row it pressed: that row alone is selected.
bool SelectsRowAlone(const TPress& press, bool releasedOnSameRow);

// The in-place editor follows only a second, slow click: on the row that already was the only
// selected row, plain, and not the second half of a double click.
bool StartsRename(const TPress& press, bool releasedOnSameRow, int doubleClickMs);

// F2 (no modifiers) edits the current row only when it is the one selected row.
bool KeyStartsRename(int key, Qt::KeyboardModifiers modifiers, int selectedCount, bool currentIsSelected);

}  // namespace ListClicks
