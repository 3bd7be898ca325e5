/*
 * Gives a folder icon and file-type icons, both from the desktop theme, judging a file's type from
 * its name's extension alone; it also keeps the remote pane's image list of these icons. Both icon
 * lookups run the one-time theme setup first. The list starts, and after Reset starts again, with
 * the folder icon alone.
 */
#include "platform/ShellIcons.h"

#include <QFileIconProvider>
#include <QMimeDatabase>
#include <QMimeType>

void EnsureIconTheme()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    QStringList paths = QIcon::themeSearchPaths();
    if (!paths.contains(QStringLiteral("/usr/share/icons")))
        paths.append(QStringLiteral("/usr/share/icons"));
    QIcon::setThemeSearchPaths(paths);
    // Only an unset or hicolor theme is replaced; a theme the desktop already named stays.
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
        QIcon::setThemeName(QStringLiteral("Adwaita"));
}

QIcon ShellFileTypeIcon(const QString& name)
{
    EnsureIconTheme();
    static const QFileIconProvider provider;
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    const QIcon fallback = provider.icon(QFileIconProvider::File);
    return QIcon::fromTheme(mime.iconName(), QIcon::fromTheme(mime.genericIconName(), fallback));
}

QIcon ShellFolderIcon()
{
    EnsureIconTheme();
    static const QFileIconProvider provider;
    return QIcon::fromTheme(QStringLiteral("folder"), provider.icon(QFileIconProvider::Folder));
}

TIconImageList::TIconImageList()
{
    Reset();
}

QIcon TIconImageList::Image(int index) const
{
    if (index < 0 || index >= Count())
        return QIcon();
    return FImages[static_cast<size_t>(index)];
}

void TIconImageList::SetImage(int index, const QIcon& icon)
{
    if (index < 0)
        return;
    // Setting index 5 on a one-image list grows it to six images; slots 1 to 4 then hold null
    // icons.
    if (index >= Count())
        FImages.resize(static_cast<size_t>(index) + 1);
    FImages[static_cast<size_t>(index)] = icon;
}

void TIconImageList::Reset()
{
    FImages.clear();
    FImages.push_back(ShellFolderIcon());
}
