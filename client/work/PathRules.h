// How folders are written where names are joined onto them. No I/O.
#pragma once

#include <QString>

#include <string>

// A remote directory as the commands join onto it: "/" appended unless it ends with one (an
// empty path gives "/").
QString RemoteDirWithSlash(const QString& path);
// A local folder likewise, with the local separator.
QString LocalDirWithSeparator(const QString& folder);
// A directory as the server's or the file system's bytes, likewise with "/".
std::string WithSlash(std::string path);
// A local path as the file system takes its bytes.
std::string LocalBytes(const QString& path);
