/*
 * Carries out the local pane's commands through the folder view interface, the name and go-to
 * prompts and the client state, next to free helpers for names, parent folders, drag rules and the
 * delete questions. Making and renaming only record the entry mode (and old name) in the state and
 * open the name prompt without waiting for its answer. Every folder change goes through
 * SetLocalFolder, which logs a notice when the shown folder stops fitting the settings limit.
 * Delete collects the selection first, asks once, and checks an alive token after the question
 * before touching any member.
 */
#include "work/LocalPane.h"

#include <QFileInfo>

#include "ftp/FtpEngine.h"
#include "model/DataFiles.h"
#include "platform/RecycleBin.h"
#include "work/NamePrompt.h"
#include "work/Prompts.h"
#include "work/StatusLog.h"

QString LocalItemName(const QString& full)
{
    QString path = full;
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    // Example: "/a/b/" becomes "/a/b", then "b"; with no "/" at all, lastIndexOf gives -1 and the
    // whole string is the name.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString LocalParentFolder(const QString& folder)
{
    QString path = folder;
    // Trailing slashes go, but a lone "/" stays. Example: "/a/b/" gives "/a/" and "/a/" gives "/";
    // "abc", with no slash, also gives "/".
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0)
        return QStringLiteral("/");
    return path.left(slash + 1);
}

bool LocalListAcceptsDrag(TDragSource source)
{
    return source != TDragSource::LocalList;
}

bool LocalDropRunsDownload(TDragSource source)
{
    return source == TDragSource::ListView;
}

QString SendOneQuestion(const QString& name)
{
    return QStringLiteral("Are you sure want to send: \"") + name + QStringLiteral("\" to the Recycle bin?");
}

QString SendSeveralQuestion(int count)
{
    return QStringLiteral("Are you sure want to send these ") + QString::number(count) +
           QStringLiteral(" items to the Recycle bin?");
}

void TLocalPane::SetLocalFolder(const QString& folder)
{
    // The limit counts UTF-8 bytes, not characters, so a folder with non-ASCII letters reaches it
    // sooner.
    const auto fits = [](const QString& f) { return f.toUtf8().size() <= LocalFolderMax; };
    const bool keptBefore = fits(FView.LocalFolder());
    FView.SetLocalFolder(folder);
    const QString now = FView.LocalFolder();
    // Logged only when the folder goes from fitting to not fitting, so moving between two long
    // folders logs once; the folder checked is the one the view reports, which for an empty
    // argument is the home folder.
    if (keptBefore && !fits(now))
        FLog.AppendStatusLine(FieldTooLongText(QStringLiteral("The folder"), now, now.toUtf8().size(), LocalFolderMax,
                                               QStringLiteral("settings file")) +
                              QStringLiteral(" The next start opens the home folder instead."));
}

void TLocalPane::RefreshAndFocus()
{
    FView.ReReadLocalFolder();
    if (FView.LocalHasSelection())
        FView.AddFirstLocalItemToSelection();
    FView.FocusLocalList();
}

void TLocalPane::RefreshLocalList()
{
    FView.ReReadLocalFolder();
}

void TLocalPane::MakeDirectory()
{
    // The mode is stored first so the prompt's answer is taken as a new folder's name.
    FState.EnterDirMode = edLocalMakeDir;
    FNamePrompt.PrepareNamePrompt(QStringLiteral("Make Directory"));
    FNamePrompt.ShowNamePrompt(QString());
}

void TLocalPane::RenameSelected()
{
    if (!FView.LocalHasSelection())
        return;
    const QString full = FView.CurrentLocalPath();
    const QString folder = FView.LocalFolder();
    // The folder ends with "/" (the root is "/" alone): the name is what follows it.
    const QString name = full.startsWith(folder) ? full.mid(folder.size()) : full.mid(full.lastIndexOf('/') + 1);
    FState.EnterDirMode = edLocalRename;
    FNamePrompt.PrepareNamePrompt(QStringLiteral("Rename"));
    // The old name stays in the state for the rename once the prompt is answered.
    FState.EnterDirOldName = name;
    FNamePrompt.ShowNamePrompt(name);
}

void TLocalPane::GoUp()
{
    const QString folder = FView.LocalFolder();
    const QString parent = LocalParentFolder(folder);
    // At "/" the parent equals the folder, so nothing is reopened.
    if (parent != folder)
        SetLocalFolder(parent);
}

void TLocalPane::GoToDirectory()
{
    FGotoPrompt.ShowLocalGotoPrompt(FView.LocalComboPath());
}

void TLocalPane::HomeDirListDblClick(const QString& path)
{
    // QFileInfo::isDir follows links, so a link to a folder opens as well.
    if (!path.isEmpty() && QFileInfo(path).isDir())
        SetLocalFolder(path);
}

void TLocalPane::HomeDirListClick()
{
    // Switches only away from the remote pane; any other active pane leaves the state and view
    // alone.
    if (FState.ActivePane != apRemote)
        return;
    FState.ActivePane = apLocal;
    FView.ShowActivePane(apLocal, true);
}

void TLocalPane::HomeDirListKeyUp(int key)
{
    if (key != Qt::Key_Tab)
        return;
    FState.ActivePane = apLocal;
    FView.ShowActivePane(apLocal, false);
}

void TLocalPane::HomeDirListMouseDown(bool leftButton)
{
    FView.EnableLocalDrag(leftButton && FView.HasCurrentLocalItem() && FEngine.Connected());
}

void TLocalPane::SendSelectionToRecycleBin()
{
    // Every path first: the folder view drops rows as the items go.
    const QStringList paths = FView.SelectedLocalPaths();
    if (paths.isEmpty())
        return;
    const QString question =
        paths.size() == 1 ? SendOneQuestion(LocalItemName(paths.front())) : SendSeveralQuestion(int(paths.size()));
    // The question can let the pane be destroyed before it returns; the watch taken before it
    // tells whether members may still be used.
    const TAliveToken::TWatch alive = FAlive.Watch();
    if (!FPrompts.Confirm(question) || !alive)
        return;
    QStringList stayed;
    // Each path is tried on its own: a failure does not stop the rest, and only the names of the
    // failures are kept.
    for (const QString& path : paths)
        if (!SendToRecycleBin(path))
            stayed << LocalItemName(path);
    FView.ReReadLocalFolder();
    if (stayed.size() == 1)
        FPrompts.ShowMessage(QStringLiteral("Can not send \"") + stayed.front() +
                             QStringLiteral("\" to the Recycle bin!"));
    else if (stayed.size() > 1)
        FPrompts.ShowMessage(QStringLiteral("Can not send ") + QString::number(stayed.size()) +
                             QStringLiteral(" items to the Recycle bin!"));
}
