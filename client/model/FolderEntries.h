// The entries of one local folder, for the start's sweeps of files a killed run left behind:
// each name with the folder's descriptor, so the checks and the removal act on that entry itself
// (*at calls) and not on whatever a path may name by then.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <dirent.h>

// Calls remove(dirFd, rawName) for each entry whose name passes wanted; counts the trues. The
// folder is closed on every way out; a folder that cannot be opened has nothing to remove.
template <typename Wanted, typename Remove>
int RemoveFolderEntries(const QString& folder, Wanted&& wanted, Remove&& remove)
{
    struct TDir {
        DIR* d;
        ~TDir()
        {
            if (d)
                ::closedir(d);
        }
    } dir{::opendir(QFile::encodeName(folder).constData())};
    if (dir.d == nullptr)
        return 0;
    const int dfd = ::dirfd(dir.d);
    int removed = 0;
    while (const dirent* e = ::readdir(dir.d))
        if (wanted(QFile::decodeName(e->d_name)) && remove(dfd, e->d_name))
            ++removed;
    return removed;
}
