#include "work/PathRules.h"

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
