// How folders are written where names are joined onto them. No I/O.
#pragma once

#include <QString>

// A remote directory as the commands join onto it: "/" appended unless it ends with one (an
// empty path gives "/").
QString RemoteDirWithSlash(const QString& path);
// A local folder likewise, with the local separator.
QString LocalDirWithSeparator(const QString& folder);
