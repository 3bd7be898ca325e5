/*
 * Turns the folder recorded in the per-user settings into the client's data folder, which always
 * ends with "/". An empty record falls back to a per-user folder under the generic data location,
 * which it tries to create.
 */
#include "platform/RegistryPath.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace RegistryPath {

QString ReadDataPath()
{
    // Read only: a missing key must not be created by looking at it.
    const QSettings settings(QStringLiteral("QuendFtp"), QStringLiteral("QuendFtp"));
    return settings.value(QStringLiteral("path")).toString();
}

QString FallbackDataFolder()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dir.isEmpty())
        dir = QDir::homePath() + QStringLiteral("/.local/share");
    dir += QStringLiteral("/QuendFtp");
    QDir().mkpath(dir);
    return dir + QLatin1Char('/');
}

QString DataFolderFor(const QString& recorded)
{
    if (recorded.isEmpty())
        return FallbackDataFolder();
    // For example "/srv/q" gives "/srv/q/", and "/srv/q/" is returned unchanged.
    if (recorded.endsWith(QLatin1Char('/')))
        return recorded;
    return recorded + QLatin1Char('/');
}

}  // namespace RegistryPath
