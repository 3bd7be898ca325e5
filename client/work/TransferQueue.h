// The queue commands: the adds from both panes (downloads from the remote pane, uploads from the
// local pane), the removes, the status resets and the moves, and the removal of an entry the
// runner finished. The entries themselves, their rows and the summary are TLiveQueue's; the
// queue's selection, the selections of the two panes and panel 0 are reached through
// ITransferQueueView.
//
// Nothing here calls the engine, so nothing here pumps events; but every command may run while
// the runner waits inside one, so the runner holds entries by their identity (TQueueInfo::Id).
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

#include "model/ClientState.h"
#include "work/LiveQueue.h"
#include "work/RemoteListing.h"

class IRemoteNames;

class TLiveQueue;
class TLocalPane;
class TStatusLog;

class ITransferQueueView {
public:
    virtual ~ITransferQueueView() = default;
    // The rows QueueListView shows.
    virtual int QueueRowCount() = 0;
    // The selected row; -1 when none is.
    virtual int SelectedQueueRow() = 0;
    // The row becomes the focused and the only selected row.
    virtual void FocusAndSelectQueueRow(int row) = 0;
    virtual void DeselectQueueRow(int row) = 0;
    virtual void ClearQueueSelection() = 0;
    // Status panel 0.
    virtual void SetStatusPanel0(const QString& text) = 0;
    // The remote pane's selected rows in list order, and the caption of a row.
    virtual std::vector<int> SelectedRemoteRows() = 0;
    virtual QString RemoteRowCaption(int row) = 0;
};

// ---- rules without I/O -----------------------------------------------------------------------

// Where an entry goes in a queue of `count` entries: position, or the end when position is
// below 0 or above count.
int QueueInsertPosition(int position, int count);

// A name from a server listing that can be written into a local folder as it stands: not empty,
// not "." or "..", without "/" and without a byte below 32. (Listing text keeps those bytes as
// characters of the same code.)
bool IsQueueableRemoteName(const QString& name);

// The name of a local item: its path after the folder and the separator that follows it (a
// folder that ends with "/", the root, is followed by the name at once). Empty when the path is
// not that long.
QString LocalItemNameIn(const QString& itemPath, const QString& folder);

// The bytes a download entry keeps of its listed name and of the directory it was listed in,
// where either is no UTF-8 (null when both are): the runner sends those, not the shown text's
// UTF-8, which would name another file.
TStoredFieldsPtr QueueEntryServerBytes(const std::string& rawName, const std::string& dirBytes);

// A name as a log line may show it: control characters as \xNN, so a name cannot break or
// forge a line.
QString QueueNameForLog(const QString& name);

// The notice of a full queue.
QString QueueFullText(int notAdded);

// ---- the queue -------------------------------------------------------------------------------

enum class TQueueAdd {
    Added,
    Full,      // the queue holds 501 entries: nothing changed
    Refused,   // no entry can be made of the item (told in the log where it is the item's fault)
    TooLong,   // its name or a path does not fit the queue file whole: never stored cut
};

// The entries of one selection that were too long for the queue file, told in one line when
// the selection is through: the entry and the limit for one, the count for several.
struct TTooLongEntries {
    int Count = 0;
    QString First;   // the notice for the first one
};
// The red line for the tally; empty when there was none.
QString TooLongEntriesText(const TTooLongEntries& tally);

// Where the entries of one selection go: each at the next position (Download and Upload put
// their batch at 0, 1, 2 ...), or all at the same position (behind a running batch, so they
// land in reverse list order). A position below 0 appends them all.
enum class TQueuePlacement { Consecutive, SamePosition };

class TTransferQueue {
public:
    TTransferQueue(TClientState& st, TLiveQueue& live, ITransferQueueView& view, TLocalPane& localPane,
                   const IRemoteNames& remoteNames, TStatusLog& log);
    TTransferQueue(const TTransferQueue&) = delete;
    TTransferQueue& operator=(const TTransferQueue&) = delete;

    // One download entry for the entry of the current listing named name (the last of that
    // name), at position. Ends with the queue summary. A full queue is only reported: the
    // selection adds below tell the user. An entry too long for the queue file goes into tally,
    // or, without one, is told at once.
    TQueueAdd AddRemoteToQueue(const QString& name, int position, TTooLongEntries* tally = nullptr);
    // One upload entry for the local item at itemPath, taken from folder (the local pane's).
    TQueueAdd AddLocalToQueue(const QString& itemPath, const QString& folder, int position,
                              TTooLongEntries* tally = nullptr);

    // The selected rows of the remote pane, or the selected items of the local pane, first to
    // last. A full queue stops the add and is told once, with the count of what was not added.
    // Returns how many entries were added.
    int AddSelectedRemoteToQueue(int position = -1, TQueuePlacement placement = TQueuePlacement::Consecutive);
    int AddSelectedLocalToQueue(int position = -1, TQueuePlacement placement = TQueuePlacement::Consecutive);

    // ---- the commands ----
    void AddRemoteSelection() { AddSelectedRemoteToQueue(); }
    void AddLocalSelection() { AddSelectedLocalToQueue(); }
    // The selection of the active pane.
    void AddActivePaneSelection();
    // Every drag is taken; a drop adds the selection of the pane it came from.
    bool QueueListViewDragOver(TDragSource source) const;
    void QueueListViewDragDrop(TDragSource source);
    // The selected entry. The queue menus' removal takes its bytes off the total and writes the
    // summary (Update); the tool bar's leaves the total and panel 7 as they were (Keep).
    void RemoveSelected(TQueueTotal total);
    // Every entry, and the stored ones the load left out of the live queue.
    void RemoveAll();
    // "Aborted" becomes "Ready"; the rebuilt row is not selected.
    void ResetSelectedStatus();
    void ResetAllStatuses();
    void MoveToTop();
    void MoveUp();
    void MoveDown();

    // ---- for the runner ----
    // Removes the entry with that identity wherever it stands now, with its bytes from the total
    // and the summary. Nothing when it is gone (the user removed it meanwhile).
    bool RemoveFinishedEntry(uint64_t id);

private:
    // Inserts entry unless a field of it does not fit the queue file.
    TQueueAdd InsertEntry(TQueueInfo entry, int position, TTooLongEntries* tally);
    // The name of a remote row: the one place that reads it.
    QString RemoteRowName(int row);
    template <typename AddOne>
    int AddEach(int count, int position, TQueuePlacement placement, AddOne addOne);
    void TellTooLong(const TTooLongEntries& tally);
    void ResetAt(int index);
    void MoveSelected(int to);
    int SelectedEntry();

    TClientState& FState;
    TLiveQueue& FLive;
    ITransferQueueView& FView;
    TLocalPane& FLocalPane;
    const IRemoteNames& FRemoteNames;
    TStatusLog& FLog;
};
