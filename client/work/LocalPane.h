// The local pane: the folder it shows, the routed refresh, and the openers of the name prompt
// for making and renaming local entries. Free of widgets: the folder view is reached through
// ILocalPaneView.
#pragma once

#include <QString>

#include "model/ClientState.h"

class INamePrompt;

class ILocalPaneView {
public:
    virtual ~ILocalPaneView() = default;
    // The folder the pane shows, ending with "/".
    virtual QString LocalFolder() = 0;
    // Shows folder (the home folder when empty); the combo box follows.
    virtual void SetLocalFolder(const QString& folder) = 0;
    // The first item becomes current and selected once the folder view has read its folder.
    virtual void SelectFirstLocalItem() = 0;
    virtual bool LocalHasSelection() = 0;
    virtual void AddFirstLocalItemToSelection() = 0;
    // The full path of the current item; empty when there is none.
    virtual QString CurrentLocalPath() = 0;
    virtual void FocusLocalList() = 0;
    virtual void ShowActivePane(int32_t pane, bool withMenu) = 0;
};

class TLocalPane {
public:
    TLocalPane(TClientState& st, ILocalPaneView& view, INamePrompt& namePrompt)
        : FState(st), FView(view), FNamePrompt(namePrompt)
    {
    }

    QString LocalFolder() { return FView.LocalFolder(); }
    void SetLocalFolder(const QString& folder) { FView.SetLocalFolder(folder); }
    void SelectFirstLocalItem() { FView.SelectFirstLocalItem(); }

    // The routed Refresh of the active pane: the folder view watches its folder, so it is
    // current; a selection gets the first item added, and the list takes the focus.
    void RefreshAndFocus();
    // A new reading of the folder (after the name prompt made or renamed an entry).
    void RefreshLocalList();
    void MakeDirectory1Click();
    void Rename2Click();

private:
    TClientState& FState;
    ILocalPaneView& FView;
    INamePrompt& FNamePrompt;
};
