#pragma once

#include <QString>

// Where the setup program records the client's data folder. On Windows QSettings maps this to
// HKCU\SOFTWARE\QuendFtp\path; on Linux to ~/.config/QuendFtp/QuendFtp.conf, key "path".
namespace RegistryPath {

// The recorded value, or an empty text when the key or the value is missing.
QString ReadDataPath();

// The data folder for a recorded value: the value with a trailing "/" (added only when it is
// missing), or the per-user data folder (created when missing) when the value is empty.
QString DataFolderFor(const QString& recorded);

// The per-user fallback, ending with "/"; created when missing.
QString FallbackDataFolder();

}  // namespace RegistryPath
