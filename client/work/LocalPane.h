// The local pane: the folder it shows, going up, into a folder and to a typed one, reading the
// folder again, the openers of the name prompt for making and renaming local entries, sending
// the selection to the desktop's trash, the drag rules and the active pane. Free of widgets:
// the folder view is reached through ILocalPaneView.
//
// Local paths: "/" stands for a drive root, and a name is what follows the last "/". Only
// regular files and folders take part in drags and deletes (a FIFO or a device is never opened).
#pragma once

#include <QString>
#include <QStringList>

#include "model/ClientState.h"
#include "work/Reentry.h"
#include "work/RemoteListing.h"

class INamePrompt;
class IPrompts;
class IRemoteEngine;
class IStatusLines;

class ILocalPaneView {
public:
    virtual ~ILocalPaneView() = default;
    // The folder the pane shows, ending with "/".
    virtual QString LocalFolder() = 0;
    // Shows folder (the home folder when empty); the combo box follows.
    virtual void SetLocalFolder(const QString& folder) = 0;
    // Reads the shown folder again, keeping the current item where it still is.
    virtual void ReReadLocalFolder() = 0;
    // The first item becomes current and selected once the folder view has read its folder.
    virtual void SelectFirstLocalItem() = 0;
    virtual bool LocalHasSelection() = 0;
    virtual void AddFirstLocalItemToSelection() = 0;
    // The full path of the current item; empty when there is none.
    virtual QString CurrentLocalPath() = 0;
    // The full paths of the selected items, in list order.
    virtual QStringList SelectedLocalPaths() = 0;
    // The path the combo box shows; empty when it shows none.
    virtual QString LocalComboPath() = 0;
    virtual void FocusLocalList() = 0;
    // Items may be dragged out of the list (the drag begins past the drag threshold).
    virtual void EnableLocalDrag(bool enabled) = 0;
    virtual bool HasCurrentLocalItem() = 0;
    virtual void ShowActivePane(int32_t pane, bool withMenu) = 0;
};

// The go-to prompt for a local folder, shown without waiting with `path` in its field.
class ILocalGotoPrompt {
public:
    virtual ~ILocalGotoPrompt() = default;
    virtual void ShowLocalGotoPrompt(const QString& path) = 0;
};

// What follows the last "/" of a local path, one "/" at its very end left out first.
QString LocalItemName(const QString& full);
// The parent of a folder ending with "/", itself ending with "/"; "/" stays "/".
QString LocalParentFolder(const QString& folder);
// The drag rule of the local list: rows of a list view (the remote list) are taken, a drag of
// this list itself refused, anything else the platform's default (taken).
bool LocalListAcceptsDrag(TDragSource source);
// A drop runs the Download command only when it brings rows of a list view.
bool LocalDropRunsDownload(TDragSource source);
// The questions of the local Delete.
QString SendOneQuestion(const QString& name);
QString SendSeveralQuestion(int count);

class TLocalPane {
public:
    TLocalPane(TClientState& st, ILocalPaneView& view, INamePrompt& namePrompt, ILocalGotoPrompt& gotoPrompt,
               IPrompts& prompts, IRemoteEngine& engine, IStatusLines& log)
        : FState(st),
          FView(view),
          FNamePrompt(namePrompt),
          FGotoPrompt(gotoPrompt),
          FPrompts(prompts),
          FEngine(engine),
          FLog(log)
    {
    }

    QString LocalFolder() { return FView.LocalFolder(); }
    // The full paths of the selected items, in list order.
    QStringList SelectedPaths() { return FView.SelectedLocalPaths(); }
    // Opens folder (the home folder when empty). The settings file keeps 150 bytes of the
    // folder and never a cut one: when the pane goes past that, the log says that the next
    // start will not open it.
    void SetLocalFolder(const QString& folder);
    void SelectFirstLocalItem() { FView.SelectFirstLocalItem(); }

    // The routed Refresh of the active pane: the folder read again; a selection gets the first
    // item added, and the list takes the focus.
    void RefreshAndFocus();
    // A new reading of the folder (Refresh2, and after the name prompt made or renamed an
    // entry).
    void RefreshLocalList();
    void MakeDirectory();
    void RenameSelected();
    // "DirUp" and "Change Directory U&p": the parent folder, never above "/".
    void GoUp();
    void GoToDirectory();
    // A double click on a folder opens it; on anything else it does nothing.
    void HomeDirListDblClick(const QString& path);
    void HomeDirListClick();
    void HomeDirListKeyUp(int key);
    // A drag of items may start only from a live connection, with the left button, on a list
    // with a current item.
    void HomeDirListMouseDown(bool leftButton);
    // The Delete command in the local pane: the selected items, after one question, to the
    // trash; the folder read again; a message names what stayed.
    void SendSelectionToRecycleBin();

private:
    TClientState& FState;
    ILocalPaneView& FView;
    INamePrompt& FNamePrompt;
    ILocalGotoPrompt& FGotoPrompt;
    IPrompts& FPrompts;
    IRemoteEngine& FEngine;
    IStatusLines& FLog;
    TAliveToken FAlive;
};
