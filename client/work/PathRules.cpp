#include "work/PathRules.h"

#include <QFile>

QString RemoteDirWithSlash(const QString& path)
{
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
    return QFile::encodeName(path).toStdString();
}
