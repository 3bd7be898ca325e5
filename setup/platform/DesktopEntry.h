#pragma once

#include <QString>
#include <QStringList>

// A freedesktop desktop entry standing in for a shell link (.lnk): a program, its arguments and
// its working folder, saved as a .desktop file.
namespace setupplatform {

// One Exec argument, always quoted: the reserved characters inside double quotes (" ` $ \) are
// escaped and % is doubled, so a typed folder name can never add an argument or a field code.
QString DesktopExecArgument(const QString& argument);

// A value of a string key: backslash, line breaks and tabs escaped, a leading space kept.
QString DesktopStringValue(const QString& value);

// Exec names the program first; a program whose path holds "%" is started through env, since
// launchers check the program's path before they expand the field codes.
class TShellLink {
public:
    QString Name;                 // what the menu shows
    QString Path;                 // the program
    QStringList Arguments;        // each one its own argument
    QString WorkingDirectory;     // empty: none

    QString Text() const;

    // Writes the entry whole or not at all, executable so desktops will start it.
    bool Save(const QString& fileName) const;
};

}  // namespace setupplatform
