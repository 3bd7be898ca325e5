// The remote pane: the refresh that rebuilds it from a fresh listing, navigation, the active
// pane, and the openers of the name prompt. Free of widgets: what it shows goes through
// IRemotePaneView, its commands through IRemoteEngine.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ftp/FtpEngine.h"
#include "model/ClientState.h"
#include "work/NamePrompt.h"
#include "work/Reentry.h"
#include "work/RemoteListing.h"
#include "NetListingLines.h"

class IPrompts;
class IStatusLines;
class TIconImageList;

// A row of the pane as the commands act on it: its index into RemoteEntries, the name as shown,
// the name's bytes as listed, and whether it is a directory.
struct TRemoteRowRef {
    int Row = -1;
    QString Name;
    std::string RawName;
    bool IsDir = false;
};

class IRemotePaneView {
public:
    virtual ~IRemotePaneView() = default;
    // While a listing waits: DirUp, Download, Transfer queue and Add to queue off; on again after.
    virtual void ShowListingBusy(bool busy) = 0;
    virtual void SetStatusPanel0(const QString& text) = 0;
    virtual void ClearRemoteRows() = 0;
    virtual void AddRemoteRows(const std::vector<TRemoteRow>& rows, const TIconImageList& images) = 0;
    // HostSortList and TmpListBox: the keys in order, and the raw lines of the last listing. Both
    // are handed over shared (null: none), so a listing of a million entries is not copied into
    // a list of texts per line.
    virtual void SetRemoteSortKeys(const std::shared_ptr<const TRemoteSortKeys>& keys) = 0;
    virtual void SetRawListing(const std::shared_ptr<const TNetListingLines>& lines) = 0;
    // The combo box's edit text.
    virtual void ShowRemotePath(const QString& path) = 0;
    // The selected rows, in list order.
    virtual std::vector<int> SelectedRemoteRows() = 0;
    virtual QString RemoteRowCaption(int row) = 0;
    virtual int RemoteRowCount() = 0;
    // Rows may be dragged out of the list (the drag begins past the drag threshold).
    virtual void EnableRemoteDrag(bool enabled) = 0;
    virtual bool HasCurrentRemoteRow() = 0;
    // The list takes the focus, and its first row becomes the current and only selected row.
    virtual void FocusFirstRemoteRow() = 0;
    // The first row becomes current and selected (the selection kept otherwise).
    virtual void SelectFirstRemoteRow() = 0;
    // Upload and Download follow the active pane; the menu's two items only when asked to.
    virtual void ShowActivePane(int32_t pane, bool withMenu) = 0;
};

// Status panel 0 after a listing that failed.
inline const QString ListingFailedPanelText = QStringLiteral("Listing failed");
// The reason given for a listing the user's Stop cut short.
inline const QString ListingStoppedText = QStringLiteral("Stopped before its end.");
// "The listing of <path> failed: <reason>"
QString ListingFailedText(const QString& path, const QString& reason);
// The log line of a listing longer than the pane holds: how many entries are left out.
QString EntriesNotShownText(const QString& path, qsizetype entries, qsizetype shown);

// What connection control needs of the remote pane.
class IRemoteListing {
public:
    virtual ~IRemoteListing() = default;
    // Lists a directory whose bytes are known (a stored home directory, the last PWD answer):
    // they go to the server as they are; empty bytes take the shown path's. Raises what a
    // failed directory change raises.
    virtual void OpenDirectory(const QString& shown, const std::string& bytes) = 0;
    // The bytes of the current directory as the last PWD answered it, with "/" appended.
    virtual std::string CurrentDirBytes() const = 0;
    virtual bool RemoteListHasRows() = 0;
    virtual void FocusFirstRemoteRow() = 0;
};

// The bytes behind the names the pane shows, for what keeps a name to use it later (the queue).
class IRemoteNames {
public:
    virtual ~IRemoteNames() = default;
    // The listed bytes of RemoteEntries[row]; empty outside the rows.
    virtual std::string RowRawName(int row) const = 0;
    // The last PWD answer's bytes with "/" appended; empty before the first answer.
    virtual std::string CurrentDirBytes() const = 0;
};

class TRemotePane final : public IRemoteListing, public IRemoteNames {
public:
    // log: where a failed listing and the entries a long one leaves out are told.
    TRemotePane(TClientState& st, IRemoteEngine& engine, IRemotePaneView& view, IPrompts& prompts,
                INamePrompt& namePrompt, TRemoteSequence& sequence, IStatusLines& log);
    ~TRemotePane() override;
    TRemotePane(const TRemotePane&) = delete;
    TRemotePane& operator=(const TRemotePane&) = delete;

    // Changes to directory when it is not empty (a failure goes to the caller), then lists the
    // server's current directory into the pane. Does nothing while another remote command
    // sequence runs.
    void RefreshRemoteDir(const QString& directory = {}) { OpenDirectory(directory, {}); }
    // The same inside a sequence the caller holds, with the directory's own bytes (empty: the
    // shown path's).
    void RefreshRemoteDir(const TRemoteSequence::TLease& lease, const QString& shown, const std::string& bytes = {});
    void OpenDirectory(const QString& shown, const std::string& bytes) override;
    bool RemoteListHasRows() override;
    void FocusFirstRemoteRow() override;

    void RemoteDirListDblClick();   // raises what the refresh raises
    void GoUp();  // passes every failure over
    void RefreshPane();
    void GoHome();     // raises what the refresh raises
    void RemoteDirComboClick(const QString& chosen);
    void RemoteDirListClick();
    void RemoteDirListKeyUp(int key);
    // A drag of rows may start only from a live connection, with the left button, on a list
    // with a current row.
    void RemoteDirListMouseDown(bool leftButton);
    // The routed Refresh of the active pane: the refresh, then the first row selected.
    void RefreshAndSelectFirst();
    // The name prompt in edRemoteMakeDir, edRemoteRename (with a selected row) and
    // edRemoteChangeDir. GoToDirectory raises what PWD raises, with the main window
    // enabled again and the prompt not shown.
    void MakeDirectory();
    void RenameSelected();
    void GoToDirectory();

    // ---- names and paths as the server has them ----
    // The listed bytes of row r (RemoteEntries[r]); empty outside the rows.
    std::string RowRawName(int row) const override;
    // The first selected row in list order, when there is one.
    std::optional<TRemoteRowRef> FirstSelectedRow();
    // PWD, its answer kept as bytes beside the text it shows as; returns the text.
    QString QueryCurrentDirectoryText();
    // Before a command that builds its paths from the pane's folder (Make Directory, Rename, the
    // go-to prompt): PWD, and where the server answers another folder than the pane shows (a
    // walk that ended elsewhere, a server's own idea), a log line and a CWD to the pane's folder
    // first. Returns the pane's folder as shown, ending with "/". Raises what PWD and CWD raise.
    QString FolderForCommand();
    // Whether the last refresh learnt its folder from PWD. Where it did not (PWD failed), the
    // rows came from wherever the server was, and "/" is no folder to act in.
    bool FolderKnown() const { return !FPwdBytes.empty(); }
    // The last PWD answer's bytes, with "/" appended as the pane shows it (CurrentRemoteDir).
    std::string CurrentDirBytes() const override;
    // A path as the user sees it, as bytes for a command: where it begins with the directory of
    // the last PWD answer, or one above it, as shown, that part is the answer's own bytes; the
    // rest is UTF-8. So "/caf\xe9" shown as "/café" gives "/caf\xe9/new" for "/café/new".
    std::string ServerPath(const QString& shown) const;
    // The same for the old path of the rename the pane opened: its last name is the renamed
    // row's own bytes, so two rows that look alike rename the one chosen.
    std::string RenameSourcePath(const QString& shown) const;

    TIconImageList& Images() { return *FImages; }

private:
    // directory: the bytes of a CWD first, none when empty.
    void Refresh(const std::string& directory);
    void KeepCurrentDirectory(const std::string& answer);

    TClientState& FState;
    IRemoteEngine& FEngine;
    IRemotePaneView& FView;
    IPrompts& FPrompts;
    INamePrompt& FNamePrompt;
    TRemoteSequence& FSequence;
    IStatusLines& FLog;
    std::unique_ptr<TIconImageList> FImages;
    // The rows' names as listed, in row order.
    std::vector<std::string> FRowNames;
    // The last PWD answer, as bytes and as shown.
    std::string FPwdBytes;
    QString FPwdText;
    // The row the open rename names.
    QString FRenameOldName;
    std::string FRenameOldRaw;
    TAliveToken FAlive;
};
