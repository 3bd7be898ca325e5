// File-type icons judged from a name alone (the file need not exist), and the small image list
// of the remote pane that caches them.
//
// The desktop's icon theme gives the pictures: the MIME type by the name's extension, then its
// theme icon, its generic icon, and a plain file picture when the theme has neither. The file
// icon provider alone is no use here: it gives null icons for files that do not exist.
#pragma once

#include <QIcon>
#include <QString>

#include <vector>

// Points the icon theme at the system's icons (Adwaita) once; also works offscreen.
void EnsureIconTheme();

// The small icon of the file type of name (GetShellIcon of the remote pane).
QIcon ShellFileTypeIcon(const QString& name);

// The folder picture (image 0 of the remote pane).
QIcon ShellFolderIcon();

// IconImageList: image 0 is the folder picture; image k >= 1 the icon of the type cached in
// IconExtensions[k]. An index without an image gives a null icon (no picture).
class TIconImageList {
public:
    TIconImageList();
    int Count() const { return static_cast<int>(FImages.size()); }
    QIcon Image(int index) const;
    // Puts icon at index (the slot the cache just took), growing the list as needed.
    void SetImage(int index, const QIcon& icon);
    // Back to the folder picture alone (a new main window starts its cache again).
    void Reset();

private:
    std::vector<QIcon> FImages;
};
