#include "work/LocalPane.h"

#include "work/NamePrompt.h"

void TLocalPane::RefreshAndFocus()
{
    if (FView.LocalHasSelection())
        FView.AddFirstLocalItemToSelection();
    FView.FocusLocalList();
}

void TLocalPane::RefreshLocalList()
{
    FView.SetLocalFolder(FView.LocalFolder());
}

void TLocalPane::MakeDirectory1Click()
{
    FState.EnterDirMode = edLocalMakeDir;
    FNamePrompt.PrepareNamePrompt(QStringLiteral("Make Directory"));
    FNamePrompt.ShowNamePrompt(QString());
}

void TLocalPane::Rename2Click()
{
    if (!FView.LocalHasSelection())
        return;
    const QString full = FView.CurrentLocalPath();
    const QString folder = FView.LocalFolder();
    // The folder ends with "/" (the root is "/" alone): the name is what follows it.
    const QString name = full.startsWith(folder) ? full.mid(folder.size()) : full.mid(full.lastIndexOf('/') + 1);
    FState.EnterDirMode = edLocalRename;
    FNamePrompt.PrepareNamePrompt(QStringLiteral("Rename"));
    FState.EnterDirOldName = name;
    FNamePrompt.ShowNamePrompt(name);
}
