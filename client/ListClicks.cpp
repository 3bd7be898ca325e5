/*
 * Pure predicates over a recorded press. Renaming requires a plain click that selects the row
 * alone. That row must also have been the only one selected before, and the previous click must be
 * absent or older than the double-click interval.
 */
#include "ListClicks.h"

namespace ListClicks {

bool SelectsRowAlone(const TPress& press, bool releasedOnSameRow)
{
    return press.OnRow && press.Plain && releasedOnSameRow;
}

bool StartsRename(const TPress& press, bool releasedOnSameRow, int doubleClickMs)
{
    if (!SelectsRowAlone(press, releasedOnSameRow))
        return false;
    if (press.SelectedBefore != 1 || !press.RowSelectedBefore)
        return false;
    // A negative time means no earlier click, which counts as slow.
    return press.MsSincePreviousClick < 0 || press.MsSincePreviousClick > doubleClickMs;
}

bool KeyStartsRename(int key, Qt::KeyboardModifiers modifiers, int selectedCount, bool currentIsSelected)
{
    return key == Qt::Key_F2 && (modifiers & ~Qt::KeypadModifier) == Qt::NoModifier && selectedCount == 1 &&
           currentIsSelected;
}

}  // namespace ListClicks
