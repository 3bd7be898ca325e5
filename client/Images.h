#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

// The program's pictures, drawn at run time (no image files to ship or license).
namespace Images {

// The 32 x 32 images of the tool bar, by the button's name ("ToolButton1" ...).
QPixmap ToolBarImage(const QString& buttonName);
// The application's icon (window, task bar, tray).
QIcon ApplicationIcon();
// The About box's 300 x 120 picture.
QPixmap AboutPicture();
// Small images of the remote pane: 0 folder, 1 file.
QPixmap SmallImage(int index);

}  // namespace Images
