#pragma once

#include <QComboBox>
#include <QListWidget>
#include <QString>

// The drive box and the folder list of the setup window. A "drive" here is a mounted file system,
// named by its mount point.
namespace setupplatform {

// The mount point of the file system that holds path ("/" when nothing better is known).
QString DriveOf(const QString& path);

// Free bytes for the user on the file system that holds path; -1 when it cannot be read.
qint64 FreeBytes(const QString& path);

class TDriveComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TDriveComboBox(QWidget* parent = nullptr);

    QString Drive() const;
    // Selects the drive (adding it when the list lacks it); emits DriveChanged when it differs.
    void SetDrive(const QString& drive);
    // Lists the mounted file systems again; keeps the selection when it is still there.
    void Fill();

signals:
    void DriveChanged();

private:
    QString last_;
    void Announce();
};

class TDirectoryListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TDirectoryListBox(QWidget* parent = nullptr);

    QString Directory() const { return directory_; }
    QString Drive() const { return DriveOf(directory_); }
    // Moves to an existing folder; false (and no move) otherwise. Emits DirectoryChanged when the
    // folder differs.
    bool SetDirectory(const QString& path);

signals:
    void DirectoryChanged();

private:
    QString directory_;
    void Rebuild();
};

}  // namespace setupplatform
