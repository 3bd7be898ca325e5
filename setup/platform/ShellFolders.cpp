/*
 * Gives the per-user menu, desktop and setup folders from QStandardPaths writable locations, the
 * last one with "/QuendFtpSetup" appended.
 */
#include "ShellFolders.h"

#include <QStandardPaths>

namespace setupplatform {

QString StartMenuProgramsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
}

QString DesktopFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

QString SetupOwnFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/QuendFtpSetup";
}

}  // namespace setupplatform
