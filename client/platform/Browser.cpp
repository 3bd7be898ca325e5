/*
 * Answers the "classes root" queries on a Linux desktop, and hands web addresses to it.
 * DefaultValue tells two key forms apart: "<entry>\shell\open\command" goes to ExecLineOf, which
 * finds the desktop entry file and reads its Exec key, and ".<ext>" is turned into a MIME type
 * whose default entry DefaultEntryFor looks up in the mimeapps.list files. Both read their files
 * through iniValue. OpenAddress checks the address before passing it to the test opener, if one is
 * set, or else to QDesktopServices.
 */
#include "platform/Browser.h"

#include <QDesktopServices>
#include <QFile>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QStringList>
#include <QTextStream>
#include <QUrl>

namespace {

const QString OpenCommandSuffix = QStringLiteral("\\shell\\open\\command");

// A function-local static, built on first use; while it holds no function, OpenAddress uses the
// desktop's opener.
std::function<bool(const QString&)>& testOpener()
{
    static std::function<bool(const QString&)> opener;
    return opener;
}

// Reads one key of one group of a desktop-style ini file without QSettings, which would
// mangle ';'-separated lists and escapes that these files use.
std::optional<QString> iniValue(const QString& path, const QString& group, const QString& key)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    QTextStream in(&file);
    bool inGroup = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        // Every section header resets the state, so a later header with the same group name counts
        // as well.
        if (line.startsWith(QLatin1Char('['))) {
            inGroup = (line == QLatin1Char('[') + group + QLatin1Char(']'));
            continue;
        }
        if (!inGroup)
            continue;
        const int eq = line.indexOf(QLatin1Char('='));
        // Requiring eq > 0 skips lines that start with '='; the first matching key in the group
        // wins and later ones are ignored.
        if (eq > 0 && line.left(eq).trimmed() == key)
            return line.mid(eq + 1).trimmed();
    }
    return std::nullopt;
}

}  // namespace

QString TDesktopClassesRoot::DefaultEntryFor(const QString& mimeType)
{
    QStringList files;
    // The user's own file is searched first, then each system config folder (the user's folder is
    // not searched twice), then applications/mimeapps.list in each data folder.
    const QString configHome = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    files << configHome + QStringLiteral("/mimeapps.list");
    for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation))
        if (dir != configHome)
            files << dir + QStringLiteral("/mimeapps.list");
    for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        files << dir + QStringLiteral("/applications/mimeapps.list");
    // The first file that has a non-empty value for the type decides; later files are never read.
    for (const QString& file : files) {
        const auto value = iniValue(file, QStringLiteral("Default Applications"), mimeType);
        if (value && !value->isEmpty()) {
            // A value such as "a.desktop;b.desktop;" gives "a.desktop".
            const QString first = value->section(QLatin1Char(';'), 0, 0).trimmed();
            if (!first.isEmpty())
                return first;
        }
    }
    return {};
}

std::optional<QString> TDesktopClassesRoot::ExecLineOf(const QString& desktopId)
{
    // Rejecting ".." and '/' keeps locate to a plain file name inside the applications folders.
    if (desktopId.isEmpty() || desktopId.contains(QLatin1String("..")) || desktopId.contains(QLatin1Char('/')))
        return std::nullopt;
    const QString path = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, desktopId);
    if (path.isEmpty())
        return std::nullopt;
    return iniValue(path, QStringLiteral("Desktop Entry"), QStringLiteral("Exec"));
}

std::optional<QString> TDesktopClassesRoot::DefaultValue(const QString& keyPath) const
{
    if (keyPath.endsWith(OpenCommandSuffix)) {
        // "foo.desktop\shell\open\command" gives "foo.desktop".
        const QString name = keyPath.left(keyPath.size() - OpenCommandSuffix.size());
        // A name that starts with '.' is an extension, and extension keys have no open command
        // here.
        if (name.startsWith(QLatin1Char('.')))
            return std::nullopt;
        return ExecLineOf(name);
    }
    if (keyPath.startsWith(QLatin1Char('.')) && !keyPath.contains(QLatin1Char('\\'))) {
        // The type comes from a made-up name such as "x.pdf", matched by extension only, so no
        // file has to exist.
        const QMimeType mime = QMimeDatabase().mimeTypeForFile(QStringLiteral("x") + keyPath.toLower(),
                                                               QMimeDatabase::MatchExtension);
        // isDefault is the generic fallback type, which names no real file type.
        if (!mime.isValid() || mime.isDefault())
            return std::nullopt;
        const QString entry = DefaultEntryFor(mime.name());
        if (entry.isEmpty())
            return std::nullopt;
        return entry;
    }
    return std::nullopt;
}

namespace Browser {

bool OpenAddress(const QString& address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // In StrictMode an address with bad characters is invalid rather than repaired, so it is
    // refused here.
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty())
        return false;
    if (testOpener())
        return testOpener()(url.toString());
    return QDesktopServices::openUrl(url);
}

void SetOpenerForTesting(std::function<bool(const QString&)> opener)
{
    testOpener() = std::move(opener);
}

}  // namespace Browser
