/*
 * Adds a trailing slash to folder paths before names are joined onto them, and reports what a
 * local path names with stat or lstat, giving its kind and size without opening it.
 */
#include "work/PathRules.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

QString RemoteDirWithSlash(const QString& path)
{
    // Example: "" gives "/", "/pub" gives "/pub/", and "/pub/" is returned unchanged.
    if (path.isEmpty() || !path.endsWith(QLatin1Char('/')))
        return path + QLatin1Char('/');
    return path;
}

QString LocalDirWithSeparator(const QString& folder)
{
    if (folder.isEmpty() || !folder.endsWith(QLatin1Char('/')))
        return folder + QLatin1Char('/');
    return folder;
}

std::string WithSlash(std::string path)
{
    if (path.empty() || path.back() != '/')
        path += '/';
    return path;
}

std::string LocalBytes(const QString& path)
{
    // QFile::encodeName converts to the local 8-bit encoding the file system takes.
    return QFile::encodeName(path).toStdString();
}

std::string AbsoluteLocalBytes(const QString& path)
{
    return LocalBytes(QFileInfo(path).absoluteFilePath());
}

TLocalItemInfo StatLocalPath(const std::string& path, bool followLinks)
{
    struct stat sb {};
    // An empty path or a failing stat gives the defaults: Missing, size -1.
    if (path.empty() || (followLinks ? ::stat(path.c_str(), &sb) : ::lstat(path.c_str(), &sb)) != 0)
        return {};
    if (S_ISREG(sb.st_mode))
        return {TLocalItemKind::File, static_cast<int64_t>(sb.st_size)};
    if (S_ISDIR(sb.st_mode))
        return {TLocalItemKind::Folder, 0};
    // Reached only without followLinks, since stat reports what a link points to.
    if (S_ISLNK(sb.st_mode))
        return {TLocalItemKind::Link, 0};
    return {TLocalItemKind::Other, 0};
}

TLocalItemInfo StatLocalItem(const QString& path)
{
    return StatLocalPath(AbsoluteLocalBytes(path));
}

int64_t LocalFileSize(const std::string& path, int64_t notAFile)
{
    const TLocalItemInfo item = StatLocalPath(path);
    // Missing gives -1 whatever notAFile says.
    if (item.Kind == TLocalItemKind::Missing)
        return -1;
    return item.Kind == TLocalItemKind::File ? item.Size : notAFile;
}

TLocalNameState LocalNameStateOf(const std::string& path)
{
    struct stat sb {};
    if (path.empty() || ::lstat(path.c_str(), &sb) != 0)
        return {};
    // The size lstat reports is that of the name itself, so a link gives its own length.
    return {true, S_ISLNK(sb.st_mode), static_cast<int64_t>(sb.st_size)};
}
