// The main window as its controllers see it: the one place besides FTPMain that touches the
// form's widgets. It implements each controller's view interface, and every enabled-state table
// of the window as one named function per moment (Show...State).
#pragma once

#include <QColor>
#include <QPersistentModelIndex>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <utility>
#include <vector>

#include "model/ClientState.h"
#include "work/ConnectionControl.h"
#include "work/DataFileControl.h"
#include "work/FolderTransfers.h"
#include "work/LiveQueue.h"
#include "work/LocalPane.h"
#include "work/Progress.h"
#include "work/RemotePane.h"
#include "work/StatusLog.h"
#include "work/TransferQueue.h"
#include "work/TransferRunner.h"

class QModelIndex;
class QObject;
class QTreeWidget;
struct TMainFormComponents;

// The rows of QueueListView as the live queue sees them.
class TQueueListViewRows final : public IQueueView {
public:
    explicit TQueueListViewRows(QTreeWidget* view) : FView(view) {}
    void ClearRows() override;
    void InsertRow(int index, const QStringList& columns) override;
    void DeleteRow(int index) override;
    void ReplaceRow(int index, const QStringList& columns) override;

private:
    QTreeWidget* FView;
};

// What the enabled state of every command is derived from, read anew at each change.
struct TCommandMoment {
    bool Connected = false;   // the FTP connection is up
    bool Connecting = false;  // a connection run makes its tries
    bool RunActive = false;   // a queue run holds the server
    bool ServerBusy = false;  // a remote command sequence holds the server (a run's included)
    int32_t ActivePane = 0;
};

class TMainWindowViews final : public IStatusLogView,
                               public IRemotePaneView,
                               public ILocalPaneView,
                               public IConnectionView,
                               public IProgressView,
                               public IDataFileView,
                               public ILiveQueueView,
                               public ITransferQueueView,
                               public ITransferRunnerView,
                               public IFolderTransfersView {
public:
    explicit TMainWindowViews(TMainFormComponents& components);

    // ---- the enabled states ----
    // Where the moment is read: the connection, the connection run, the queue run, the remote
    // command sequence and the active pane.
    void SetCommandMoment(std::function<TCommandMoment()> moment) { FMoment = std::move(moment); }
    // The one table: every command's enabled state from the moment as it stands now. Each
    // moment below ends here, so no way of getting there can leave one control behind.
    void ShowCommandStates();
    // The design state: the table of a window without a connection, Stop transfer's button on.
    void ShowCreationState();
    void ShowConnectedState() override;
    // The remote list and its combo box emptied, and the table.
    void ShowDisconnectedState() override;
    // A listing waits (it holds the server): the table.
    void ShowListingBusy(bool busy) override;
    // A queue run works: the remote navigation is off, Download and Add to queue stay usable.
    void ShowRunInProgress(bool running) override;
    // Stop transfer: the tool button and the Transfer menu's item, as the work in hand says.
    void ShowStopEnabled(bool enabled) override;
    bool RemoteHasSelection() override { return !SelectedRemoteRows().empty(); }
    // A connection run makes its tries: Stop and DisConnect (button and File menu) end it.
    void ShowConnectAttempts(bool running) override;
    // Upload and Download follow the active pane, the Transfer menu's two items with them.
    void ShowActivePane(int32_t pane, bool withMenu) override;

    // ---- a failed run stays in sight ----
    // Panel 0 says so where it would say "Ready", and the log keeps the failure's line (the
    // last one written) in view while later lines (the reconnect's) come in below it, until
    // the user's next command (EndFailureNotice).
    void ShowRunFailed() override;
    void EndFailureNotice();

    // ---- the status log ----
    void AppendLogLine(const QString& text, const QColor& colour) override;
    void RemoveOldestLogLines(int count) override;
    void ClearLog();
    int LogLineCount() const;
    QString LogLine(int index) const;
    QColor LogLineColour(int index) const;

    // ---- status bar, tray, timer ----
    void SetStatusPanel(int index, const QString& text) override;
    QString StatusPanel(int index) const;
    void SetStatusPanel0(const QString& text) override { SetStatusPanel(0, text); }
    void SetProgressPosition(int percent) override;
    void SetTrayTip(const QString& tip) override;
    void TimerStop() override;
    void TimerStart(int intervalMs) override;
    bool TimerActive() override;

    // ---- the remote pane ----
    void ClearRemoteRows() override;
    void AddRemoteRows(const std::vector<TRemoteRow>& rows, const TIconImageList& images) override;
    void SetRemoteSortKeys(const std::shared_ptr<const TRemoteSortKeys>& keys) override;
    void SetRawListing(const std::shared_ptr<const TNetListingLines>& lines) override;
    void ShowRemotePath(const QString& path) override;
    std::vector<int> SelectedRemoteRows() override;
    QString RemoteRowCaption(int row) override;
    int RemoteRowCount() override;
    void FocusFirstRemoteRow() override;
    void SelectFirstRemoteRow() override;
    void ClearRemotePane() override;
    void EnableRemoteDrag(bool enabled) override;
    bool HasCurrentRemoteRow() override;
    // Where a drag comes from: the local list, a list view (the remote list, the queue), other.
    TDragSource DragSourceOf(const QObject* source) const;

    // ---- the local pane ----
    QString LocalFolder() override;
    void SetLocalFolder(const QString& folder) override;
    void ReReadLocalFolder() override;
    void SelectFirstLocalItem() override;
    bool LocalHasSelection() override;
    void AddFirstLocalItemToSelection() override;
    QString CurrentLocalPath() override;
    QStringList SelectedLocalPaths() override;
    QString LocalComboPath() override;
    void FocusLocalList() override;
    void EnableLocalDrag(bool enabled) override;
    bool HasCurrentLocalItem() override;
    // The full path of the item at a model index of the local list.
    QString LocalPathAt(const QModelIndex& index) const;

    // ---- the queue ----
    IQueueView* QueueRows() override { return &FQueueRows; }
    void SetQueueSummary(const QString& text) override { SetStatusPanel(7, text); }
    int QueueRowCount() override;
    int SelectedQueueRow() override;
    void FocusAndSelectQueueRow(int row) override;
    void DeselectQueueRow(int row) override;
    void ClearQueueSelection() override;

private:
    TMainFormComponents& F;
    std::function<TCommandMoment()> FMoment;
    bool FStopOn = false;
    // Panel 0's text while a failed run's notice stands, and the log line kept in view (-1:
    // none).
    QString FFailureNotice;
    int FPinnedLine = -1;
    void KeepPinnedLineInView() const;
    // What panel 0 shows for a text written to it.
    QString Panel0Text(const QString& text) const;
    // What HostSortList and TmpListBox stand for: kept shared, not as a list item per line.
    std::shared_ptr<const TRemoteSortKeys> FRemoteSortKeys;
    std::shared_ptr<const TNetListingLines> FRawListing;
    TQueueListViewRows FQueueRows;
    int FLogLines = 0;
    // A folder transfer writes several lines per file, a thousand files a second: the lines
    // reach the log's document together, at most every LogFlushMs, and before anything reads it.
    static constexpr int LogFlushMs = 100;
    void FlushLog() const;
    mutable std::vector<std::pair<QString, QColor>> FPendingLog;
    QTimer FLogFlush;
    // One new reading of the local folder at a time. Qt's folder model drops its watch of the
    // folder when a reading is asked for while the last one still waits in its reader's queue
    // (the watch is put back only for a request not yet queued), and the pane would stop
    // following other programs' changes. Requests meanwhile make one more reading after it.
    void StartLocalReRead();
    void LocalFolderLoaded(const QString& path);
    bool FLocalReReading = false;
    bool FLocalReReadAgain = false;
    // The first row picked at start, followed while the folder view sorts what it read in, until
    // the user chooses a row.
    void PickFirstLocalItem();
    void FollowFirstLocalItem();
    bool FFollowFirstLocal = false;
    QPersistentModelIndex FFirstLocalPick;
    // A reading that never reports its end (the folder went) holds up no further one.
    static constexpr int LocalReReadGuardMs = 3000;
    QTimer FLocalReReadGuard;
};
