// The live transfer queue: its entries, their count and byte total, the rows of QueueListView
// that mirror them and the summary in status panel 7. Nothing else writes any of these: the
// queue commands, the runner, Stop, the disconnect handler, the site list and the data files
// all come here, and they name an entry by its identity (TQueueInfo::Id), never by a position
// they read earlier: every engine call pumps events, and the user may add, remove or move
// entries meanwhile.
//
// Which folder test a row uses is decided here alone (RowFolderTest): adds, moves and loads go
// by the flag; the status resets and Stop by the size; the runner's rows by both.
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

#include "model/ClientState.h"
#include "model/DataFiles.h"

// Where the live queue shows itself.
class ILiveQueueView {
public:
    virtual ~ILiveQueueView() = default;
    // The rows of QueueListView (null: no rows to keep in step).
    virtual IQueueView* QueueRows() = 0;
    // Status panel 7.
    virtual void SetQueueSummary(const QString& text) = 0;
};

// Whether a removal takes the entry's bytes off the total and shows the summary again.
enum class TQueueTotal { Keep, Update };

class TLiveQueue final : public ILiveQueueStore {
public:
    TLiveQueue(TClientState& st, ILiveQueueView& view);
    TLiveQueue(const TLiveQueue&) = delete;
    TLiveQueue& operator=(const TLiveQueue&) = delete;

    // ---- reading ----
    int Count() const { return static_cast<int>(FEntries.size()); }
    bool Full() const { return Count() >= MaxQueueItems; }
    int64_t TotalSize() const { return FTotalSize; }
    // Entry index, 0 to Count() - 1.
    const TQueueInfo& At(int index) const { return FEntries[static_cast<size_t>(index)]; }
    // The index of the entry with that identity, -1 when none has it (removed meanwhile, or 0).
    int IndexOf(uint64_t id) const;
    // The entry with that identity, null when it is gone.
    const TQueueInfo* Find(uint64_t id) const;

    // ---- the entries ----
    // Puts entry at position (the end when position is below 0 or above the count) with a fresh
    // identity, its row and its bytes in the total, and shows the summary. Returns the identity;
    // 0 when the queue is full (nothing changed).
    uint64_t Insert(TQueueInfo entry, int position);
    // Removes the entry and its row. Returns false when it is gone.
    bool Remove(uint64_t id, TQueueTotal total);
    // Empties the queue, its rows, the total and the summary.
    void Reset();
    // Moves the entry to position `to` (0 to Count() - 1); the entries between shift by one
    // and every row between the two positions is drawn again.
    void Move(uint64_t id, int to);

    // ---- the status ----
    // "Aborted" becomes "Ready" and the row is drawn again. Returns whether it was aborted.
    bool ResetStatus(uint64_t id);
    // The entry becomes "Aborted" (later runs pass it over) and its row says so.
    void MarkAborted(uint64_t id);
    // The entry's row shows it under way ("Downloading" or "Uploading").
    void ShowRunning(uint64_t id);
    // The entry's row shows its own status again (no "Downloading" left on an entry that stays).
    void RestoreRow(uint64_t id);
    // Every row of a "Ready" entry shows its own status again; the aborted rows stay as they are.
    void RestoreReadyRows();

    // ---- the summary ----
    void ShowSummary();
    // A total that went below 0 becomes 0, then the summary shows.
    void ShowSettledSummary();
    // An empty total clears panel 7; a queue that holds bytes keeps its summary.
    void ClearSummaryIfEmpty();

    // ---- the stores (ILiveQueueStore) ----
    // The stored entries past the live queue (a store holds 1001, the live queue 501) are
    // dropped: the next save stores the live queue alone. For Remove all.
    void ForgetStoredTail();
    bool LoadFromStore(const QString& label) override;
    void SaveToStore() override;
    QString SettledSummaryText() override;

private:
    // The moments a row is drawn at; each takes its folder test from RowFolderTest.
    enum class TRowMoment { Added, StatusChanged, Run };
    static TFolderTest RowFolderTest(TRowMoment moment, const TQueueInfo& e);
    void DrawRow(int index, TRowMoment moment, bool running = false);

    TClientState& FState;
    ILiveQueueView& FView;
    std::vector<TQueueInfo> FEntries;
    // 64-bit, so a queue of files of 2 GiB and more shows its true total. Sums stop at the ends
    // of the range (QueueTotalPlus): a listing or a data file may carry any size.
    int64_t FTotalSize = 0;
    uint64_t FNextId = 1;
};
