#include "platform/RecycleBin.h"

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStandardPaths>

namespace {

class TBusyCursor {
public:
    TBusyCursor()
    {
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
            FSet = true;
        }
    }
    ~TBusyCursor()
    {
        if (FSet)
            QGuiApplication::restoreOverrideCursor();
    }
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;

private:
    bool FSet = false;
};

bool IsThere(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

}  // namespace

bool SendToRecycleBin(const QString& path)
{
    const TBusyCursor busy;
    const QString full = QFileInfo(path).absoluteFilePath();
    const QFileInfo item(full);
    if (!item.isFile() && !item.isDir())
        return false;
    // Qt 6.4 moves the item into "./files" of the current folder, and calls that a success,
    // when the user's data folder is missing: it must exist first.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty() || !QDir().mkpath(data))
        return false;
    QString where;
    if (!QFile::moveToTrash(full, &where))
        return false;
    if (QFileInfo(where).isAbsolute() && IsThere(where))
        return true;
    // Moved somewhere that is no trash: put it back, with the note written beside it gone.
    const QString misplaced = QDir::current().absoluteFilePath(where);
    if (IsThere(misplaced) && !IsThere(full)) {
        QDir().rename(misplaced, full);
        const QFileInfo moved(misplaced);
        QFile::remove(moved.dir().absoluteFilePath(QStringLiteral("../info/") + moved.fileName() +
                                                   QStringLiteral(".trashinfo")));
    }
    return false;
}
