// The desktop's trash in place of the recycle bin: an item sent there can be restored by the
// user. Never a permanent delete.
#pragma once

#include <QString>

// Moves one regular file or folder, with everything in it, to the trash; a relative path is
// taken from the process's current folder. True only when the item is in the trash; otherwise
// it stays where it was. Shows the busy cursor meanwhile.
bool SendToRecycleBin(const QString& path);
