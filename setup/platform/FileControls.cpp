/*
 * Provides the drive box and folder list of the setup window over the mounted file systems. The
 * drive box lists mount points from QStorageInfo and emits DriveChanged only when its text really
 * changes, whether the user picked it or SetDrive did. The folder list keeps one absolute, cleaned
 * folder, rebuilds its rows from it, and emits DirectoryChanged when it moves. Each folder row
 * carries its full path under Qt::UserRole, and activating a row hands that path back to
 * SetDirectory.
 */
#include "FileControls.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

namespace setupplatform {

QString DriveOf(const QString& path)
{
    const QStorageInfo info(path);
    // A path that is invalid, or whose mount point cannot be found, falls back to the root mount
    // point.
    if (!info.isValid() || info.rootPath().isEmpty())
        return "/";
    return info.rootPath();
}

qint64 FreeBytes(const QString& path)
{
    const QStorageInfo info(path);
    // A volume that is not ready is handled like an invalid one and gives -1, not a size.
    if (!info.isValid() || !info.isReady())
        return -1;
    return info.bytesAvailable();
}

TDriveComboBox::TDriveComboBox(QWidget* parent) : QComboBox(parent)
{
    setEditable(false);
    Fill();
    connect(this, &QComboBox::currentIndexChanged, this, [this] { Announce(); });
}

QString TDriveComboBox::Drive() const { return currentText(); }

void TDriveComboBox::Fill()
{
    const QString keep = currentText();
    // The blocker stops clear and addItems from firing currentIndexChanged, so Announce never sees
    // the empty or first entry that exists only for a moment.
    const QSignalBlocker block(this);
    clear();
    QStringList roots;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        // The same mount point can be listed more than once, so a root already taken is skipped.
        if (volume.isValid() && volume.isReady() && !roots.contains(volume.rootPath()))
            roots << volume.rootPath();
    }
    roots.sort();
    addItems(roots);
    const int at = findText(keep);
    // When the old drive is gone, the first drive is selected; when no volume is listed, nothing
    // is selected.
    setCurrentIndex(at >= 0 ? at : (count() > 0 ? 0 : -1));
    // The rebuilt selection is recorded without emitting, so a refill never announces a change on
    // its own.
    last_ = currentText();
}

void TDriveComboBox::SetDrive(const QString& drive)
{
    int at = findText(drive);
    if (at < 0) {
        const QSignalBlocker block(this);
        addItem(drive);
        at = count() - 1;
    }
    // When the index changes, the signal already calls Announce. The explicit call below covers an
    // unchanged index, and last_ stops the change from being reported twice.
    setCurrentIndex(at);
    Announce();
}

void TDriveComboBox::Announce()
{
    if (currentText() == last_)
        return;
    last_ = currentText();
    emit DriveChanged();
}

TDirectoryListBox::TDirectoryListBox(QWidget* parent) : QListWidget(parent)
{
    directory_ = QDir::currentPath();
    Rebuild();
    connect(this, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        SetDirectory(item->data(Qt::UserRole).toString());
    });
}

bool TDirectoryListBox::SetDirectory(const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isDir())
        return false;
    // Relative paths are resolved against the current folder and cleaned, so "/a/b/../c" after
    // "/a/c" returns true with no rebuild.
    const QString target = QDir::cleanPath(info.absoluteFilePath());
    if (target == directory_)
        return true;
    directory_ = target;
    Rebuild();
    emit DirectoryChanged();
    return true;
}

// The path from the root down to the open folder, then the open folder's subfolders one level
// further in, the way a directory list box shows them.
void TDirectoryListBox::Rebuild()
{
    clear();
    QStringList chain;
    // Climbs to the root, prepending each folder, so the chain starts at the root: /home/u gives
    // "/", "/home", "/home/u". A failing cdUp ends the climb early.
    for (QDir dir(directory_);; ) {
        chain.prepend(dir.absolutePath());
        if (dir.isRoot() || !dir.cdUp())
            break;
    }
    int depth = 0;
    for (const QString& folder : chain) {
        // The root row shows its whole path, and deeper rows show only their name, indented two
        // spaces per level.
        const QString name = depth == 0 ? folder : QFileInfo(folder).fileName();
        auto* item = new QListWidgetItem(QString(depth * 2, ' ') + name, this);
        item->setData(Qt::UserRole, folder);
        ++depth;
    }
    setCurrentRow(count() - 1);
    const QDir open(directory_);
    // Hidden folders are listed too, sorted without regard to case.
    const QStringList subfolders = open.entryList(
        QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
    for (const QString& name : subfolders) {
        // Here depth equals the chain length, so the subfolders sit one level below the open
        // folder.
        auto* item = new QListWidgetItem(QString(depth * 2, ' ') + name, this);
        item->setData(Qt::UserRole, open.absoluteFilePath(name));
    }
}

}  // namespace setupplatform
