/*
 * Keeps the live queue as a vector of entries, each stamped with a fresh identity from a counter
 * that only grows, so IndexOf finds an entry by a linear search wherever it has moved. Every
 * change to the vector is followed by the matching call on the view's rows (insert, delete,
 * replace or clear) at the same index, so row i keeps showing entry i. Insert and Remove keep the
 * byte total in step, counting only non-folder entries of known size, and the summary is built
 * from that total and the count. The store methods copy entries between the vector and the owner
 * site's store in the client state, clearing identities on the way out and issuing new ones on the
 * way in.
 */
#include "work/LiveQueue.h"

#include <algorithm>
#include <iterator>
#include <utility>

TLiveQueue::TLiveQueue(TClientState& st, ILiveQueueView& view) : FState(st), FView(view)
{
    // Insert refuses a full queue and LoadFromStore clamps to the same limit, so after this the
    // vector does not reallocate.
    FEntries.reserve(MaxQueueItems);
}

int TLiveQueue::IndexOf(uint64_t id) const
{
    // The counter starts at 1 and stored entries carry 0, so 0 matches no live entry.
    if (id == 0)
        return -1;
    for (int i = 0; i < Count(); ++i)
        if (FEntries[static_cast<size_t>(i)].Id == id)
            return i;
    return -1;
}

const TQueueInfo* TLiveQueue::Find(uint64_t id) const
{
    const int i = IndexOf(id);
    // The pointer addresses a vector slot: a later Insert, Remove, Move or load can leave it
    // pointing at another entry or past the end.
    return i < 0 ? nullptr : &FEntries[static_cast<size_t>(i)];
}

// ---- the rows ------------------------------------------------------------------------------

TFolderTest TLiveQueue::RowFolderTest(TRowMoment moment, const TQueueInfo& e)
{
    switch (moment) {
    case TRowMoment::Added:
        return TFolderTest::ByFlag;
    case TRowMoment::StatusChanged:
        return TFolderTest::BySize;
    case TRowMoment::Run:
        // A file by its flag: a link's entry has no known size, and is no folder.
        return e.IsFolder ? TFolderTest::BySize : TFolderTest::ByFlag;
    }
    // Reached only for a value outside the three moments; it falls back to the flag.
    return TFolderTest::ByFlag;
}

void TLiveQueue::DrawRow(int index, TRowMoment moment, bool running)
{
    IQueueView* rows = FView.QueueRows();
    if (rows == nullptr)
        return;
    // The index must be in range; every caller passes one from IndexOf or from a loop bounded by
    // Count().
    const TQueueInfo& e = FEntries[static_cast<size_t>(index)];
    const TFolderTest test = RowFolderTest(moment, e);
    rows->ReplaceRow(index, running ? QueueRowColumns(e, test, QueueRunningText(e)) : QueueRowColumns(e, test));
}

// ---- the entries ---------------------------------------------------------------------------

uint64_t TLiveQueue::Insert(TQueueInfo entry, int position)
{
    if (Full())
        return 0;
    const int count = Count();
    // Example: with 3 entries, a position of -1 or 5 becomes 3 (appended), and 0 puts the entry
    // first.
    const int p = position < 0 || position > count ? count : position;
    // The identity is taken only after the Full check, so a refused insert uses none up.
    entry.Id = FNextId++;
    const auto at = FEntries.insert(FEntries.begin() + p, std::move(entry));
    const TQueueInfo& added = *at;
    if (IQueueView* rows = FView.QueueRows())
        rows->InsertRow(p, QueueRowColumns(added, RowFolderTest(TRowMoment::Added, added)));
    if (!added.IsFolder && added.Size >= 0)
        FTotalSize = QueueTotalPlus(FTotalSize, added.Size);
    // A total that a removal took below 0 is set back to 0 on the next insert.
    if (FTotalSize < 0)
        FTotalSize = 0;
    ShowSummary();
    return added.Id;
}

bool TLiveQueue::Remove(uint64_t id, TQueueTotal total)
{
    const int i = IndexOf(id);
    if (i < 0)
        return false;
    // Moved out before the erase so its folder flag and size can still be read for the total.
    const TQueueInfo removed = std::move(FEntries[static_cast<size_t>(i)]);
    FEntries.erase(FEntries.begin() + i);
    if (IQueueView* rows = FView.QueueRows())
        rows->DeleteRow(i);
    // With Keep, the total and the summary stay as they were; the caller deals with them.
    if (total == TQueueTotal::Keep)
        return true;
    if (!removed.IsFolder && removed.Size >= 0)
        FTotalSize = QueueTotalMinus(FTotalSize, removed.Size);
    ShowSummary();
    return true;
}

void TLiveQueue::Reset()
{
    FEntries.clear();
    FTotalSize = 0;
    // The counter is not reset, so an identity handed out before the reset matches no later entry.
    FView.SetQueueSummary(QString());
    if (IQueueView* rows = FView.QueueRows())
        rows->ClearRows();
}

void TLiveQueue::Move(uint64_t id, int to)
{
    const int from = IndexOf(id);
    // An identity that is gone, a target out of range or no move at all changes nothing.
    if (from < 0 || to < 0 || to >= Count() || to == from)
        return;
    const auto base = FEntries.begin();
    // Example: from 4 to 1, the entry at 4 lands at 1 and entries 1 to 3 shift to 2 to 4; from 1
    // to 4, entries 2 to 4 shift down to 1 to 3.
    if (to < from)
        std::rotate(base + to, base + from, base + from + 1);
    else
        std::rotate(base + from, base + from + 1, base + to + 1);
    // Rows are replaced in place rather than deleted and inserted, so every index from the lower
    // to the higher position is drawn again; 4 to 1 redraws rows 1 to 4.
    for (int i = std::min(from, to); i <= std::max(from, to); ++i)
        DrawRow(i, TRowMoment::Added);
}

// ---- the status ----------------------------------------------------------------------------

bool TLiveQueue::ResetStatus(uint64_t id)
{
    const int i = IndexOf(id);
    // Only an aborted entry is reset; a running or ready one keeps its status and the call returns
    // false.
    if (i < 0 || FEntries[static_cast<size_t>(i)].Status != TQueueStatus::Aborted)
        return false;
    FEntries[static_cast<size_t>(i)].Status = TQueueStatus::Ready;
    DrawRow(i, TRowMoment::StatusChanged);
    return true;
}

void TLiveQueue::MarkAborted(uint64_t id)
{
    const int i = IndexOf(id);
    if (i < 0)
        return;
    FEntries[static_cast<size_t>(i)].Status = TQueueStatus::Aborted;
    DrawRow(i, TRowMoment::StatusChanged);
}

void TLiveQueue::ShowRunning(uint64_t id)
{
    const int i = IndexOf(id);
    if (i >= 0)
        DrawRow(i, TRowMoment::Run, true);
}

void TLiveQueue::RestoreRow(uint64_t id)
{
    const int i = IndexOf(id);
    // The Run moment without the running flag, so the row takes the runner's folder test but shows
    // the entry's own status.
    if (i >= 0)
        DrawRow(i, TRowMoment::Run);
}

void TLiveQueue::RestoreReadyRows()
{
    for (int i = 0; i < Count(); ++i)
        if (FEntries[static_cast<size_t>(i)].Status == TQueueStatus::Ready)
            DrawRow(i, TRowMoment::StatusChanged);
}

// ---- the summary ---------------------------------------------------------------------------

void TLiveQueue::ShowSummary()
{
    FView.SetQueueSummary(QueueSummaryText(FTotalSize, Count()));
}

QString TLiveQueue::SettledSummaryText()
{
    // The stored total itself is clamped, not only the value shown.
    if (FTotalSize < 0)
        FTotalSize = 0;
    return QueueSummaryText(FTotalSize, Count());
}

void TLiveQueue::ShowSettledSummary()
{
    FView.SetQueueSummary(SettledSummaryText());
}

void TLiveQueue::ClearSummaryIfEmpty()
{
    // The count is not checked: a queue holding only folders has a total of 0, so its summary is
    // cleared too.
    if (FTotalSize == 0)
        FView.SetQueueSummary(QString());
}

// ---- the stores ----------------------------------------------------------------------------

void TLiveQueue::SaveToStore()
{
    TClientState& st = FState;
    const int owner = st.OwnerSiteIndex();
    // With no owner site, nothing is saved.
    if (owner < 0)
        return;
    // The owner's store alone: a second site with the same label has a store of its own, and
    // a copy in each would come back twice at every start.
    TQueueStore& store = st.QueueStores[owner];
    // A store whose name no longer matches the owner's label is left as it is.
    if (store.Name != st.FTPSites[owner].Label)
        return;
    const int count = Count();
    // The stored count is clamped so a bad value cannot index outside the items.
    const int storedCount = std::clamp(store.Count, 0, MaxStoreItems);
    // Below 0 counts the whole store as loaded, leaving no tail. Example: 800 stored, 501 loaded,
    // 450 live: the store gets the 450 live entries, then the 299 unloaded ones, 749 in all.
    const int loaded = st.QueueLoadedFromStore < 0 ? storedCount : std::min(st.QueueLoadedFromStore, storedCount);
    // Moved out first: the live queue may be longer than what it was loaded from.
    std::vector<TQueueInfo> unloaded(std::make_move_iterator(store.Items.begin() + loaded),
                                     std::make_move_iterator(store.Items.begin() + storedCount));
    store.Count = 0;
    for (int i = 0; i < count; ++i) {
        store.Items[i] = FEntries[static_cast<size_t>(i)];
        store.Items[i].Id = 0;  // a stored entry is no live one
        ++store.Count;
    }
    for (TQueueInfo& e : unloaded) {
        if (store.Count >= MaxStoreItems)
            break;
        // Once the store is full, the remaining tail entries are dropped; the live entries come
        // first.
        store.Items[store.Count++] = std::move(e);
    }
    // The store now begins with the live queue as it stands.
    st.QueueLoadedFromStore = count;
}

void TLiveQueue::ForgetStoredTail()
{
    const int owner = FState.OwnerSiteIndex();
    if (owner < 0)
        return;
    // The live queue is all the store will hold: the next save writes it alone.
    FState.QueueStores[owner].Count = 0;
    FState.QueueLoadedFromStore = 0;
}

bool TLiveQueue::LoadFromStore(const QString& label)
{
    TClientState& st = FState;
    IQueueView* rows = FView.QueueRows();
    FTotalSize = 0;
    int matched = -1;
    // Each matching store replaces what an earlier match loaded (rows cleared, entries
    // reassigned), so the last match within the site range wins.
    for (int d = 0; d <= st.LastSiteIndex && d < MaxSites; ++d) {
        const TQueueStore& store = st.QueueStores[d];
        if (store.Name != label)
            continue;
        matched = d;
        if (rows)
            rows->ClearRows();
        FTotalSize = 0;
        // Entries past MaxQueueItems stay in the store; with QueueLoadedFromStore set to the
        // loaded count, SaveToStore keeps them as its tail.
        const int count = std::clamp(store.Count, 0, MaxQueueItems);
        FEntries.assign(store.Items.begin(), store.Items.begin() + count);
        for (int i = 0; i < count; ++i) {
            TQueueInfo& e = FEntries[static_cast<size_t>(i)];
            // New identities continue the counter, so none repeats one handed out earlier.
            e.Id = FNextId++;
            if (!e.IsFolder && e.Size >= 0)
                FTotalSize = QueueTotalPlus(FTotalSize, e.Size);
            if (rows)
                rows->InsertRow(i, QueueRowColumns(e, RowFolderTest(TRowMoment::Added, e)));
        }
    }
    if (matched < 0)
        return false;
    // A fresh identity, so the owner stays unique even if the record was copied before.
    st.AssignSiteId(matched);
    st.QueueOwnerId = st.FTPSites[matched].SiteId;
    st.QueueLoadedFromStore = Count();
    return true;
}
