#pragma once

#include <QString>

// The per-user folders the setup writes into. On Windows these were shell folders read from the
// registry; here they come from the XDG base directories (XDG_DATA_HOME, user-dirs.dirs), read
// afresh on every call so a changed environment is honoured.
namespace setupplatform {

// Where menu entries live: $XDG_DATA_HOME/applications. Its "QuendFtp" subfolder holds the
// program's menu entry, as the "Programs\QuendFtp" group did.
QString StartMenuProgramsFolder();

// The user's desktop folder (XDG_DESKTOP_DIR, else ~/Desktop). Not created: a user without a
// desktop gets no desktop entry.
QString DesktopFolder();

// The setup's own per-user folder, in place of the Windows folder; the uninstaller is copied
// into its "command" subfolder.
QString SetupOwnFolder();

}  // namespace setupplatform
