#pragma once

#include <QString>

// The two records the setup keeps, in place of registry keys. QSettings gives the real registry
// on Windows and an ini file under XDG_CONFIG_HOME here.
//
// The install folder record is the one the client reads at start-up: organisation "QuendFtp",
// application "QuendFtp", key "path". Both sides must use exactly that call.
namespace setupplatform {

// Writes "path"; false when the settings file could not be written.
bool WriteInstallPath(const QString& folder);

// Reads "path" without creating anything; empty when the record or the value is missing.
QString ReadInstallPath();

// Deletes the client's record with all it holds (the settings file goes too).
void DeleteInstallRecord();

// The uninstall entry's recorded values, kept in the setup's own settings
// (organisation "QuendFtpSetup"), group "Uninstall/QuendFtp".
bool WriteUninstallRecord(const QString& displayName, const QString& uninstallString);
QString ReadUninstallValue(const QString& name);
void DeleteUninstallRecord();

}  // namespace setupplatform
