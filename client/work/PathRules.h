// How folders are written where names are joined onto them (no I/O), and what a local path
// names (a stat, never an open: a named pipe or a device must not block the window).
#pragma once

#include <QString>

#include <cstdint>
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
// A local path as the window holds it made absolute from the current folder (and cleaned, as
// QFileInfo has it), as the file system takes its bytes.
std::string AbsoluteLocalBytes(const QString& path);

// ---- what a local path names ---------------------------------------------------------------

enum class TLocalItemKind { File, Folder, Link, Other, Missing };

struct TLocalItemInfo {
    TLocalItemKind Kind = TLocalItemKind::Missing;
    int64_t Size = -1;   // a regular file's size; 0 for anything else found; -1 when missing
};

// What a local path, as its bytes, names: with followLinks what a link points to, without it a
// link is a Link.
TLocalItemInfo StatLocalPath(const std::string& path, bool followLinks = true);

// What a local path names, links followed (AbsoluteLocalBytes of it).
TLocalItemInfo StatLocalItem(const QString& path);

// The size in bytes of the regular file a local path's bytes name, links followed (64-bit, the
// whole size); -1 when nothing is there. For anything else that is there (a folder, a pipe, a
// device) it answers notAFile: the runner's exists question takes such a thing as empty (0),
// the checks around a download as no file (-1).
int64_t LocalFileSize(const std::string& path, int64_t notAFile);

// A local name's own state, a symbolic link not followed: a link is there even when it dangles,
// and its size is its own (the length of the path it holds), never that of what it names.
struct TLocalNameState {
    bool Exists = false;
    bool Link = false;
    int64_t Size = -1;
};
TLocalNameState LocalNameStateOf(const std::string& path);
