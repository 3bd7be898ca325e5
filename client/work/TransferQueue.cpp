/*
 * Turns the two panes' selections into queue entries and keeps the live queue in step with the
 * queue view. Helpers without I/O check names and positions and decide which server bytes an entry
 * keeps. AddRemoteToQueue and AddLocalToQueue build an entry from the panes' state, and
 * InsertEntry refuses fields longer than the queue file keeps before TLiveQueue::Insert. AddEach
 * runs over a selection, stops at the first Full and writes a single error line for every too-long
 * item. Removing, resetting and moving find the entry by its row and then act on its Id.
 */
#include "work/TransferQueue.h"

#include <algorithm>
#include <utility>

#include "work/LocalPane.h"
#include "work/PathRules.h"
#include "work/RemotePane.h"
#include "work/StatusLog.h"

// ---- rules without I/O -----------------------------------------------------------------------

int QueueInsertPosition(int position, int count)
{
    // Out of range means append: with count 5, position -1 or 7 gives 5, while 3 stays 3.
    return position < 0 || position > count ? count : position;
}

bool IsQueueableRemoteName(const QString& name)
{
    // Refuses names that could not name one entry of the listed folder: ".", "..", a "/" or any
    // control character.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    return std::none_of(name.begin(), name.end(), [](QChar c) { return c == QLatin1Char('/') || c.unicode() < 32; });
}

QString LocalItemNameIn(const QString& itemPath, const QString& folder)
{
    // Skips the folder and one separator: folder "/home/a" or "/home/a/" with item "/home/a/x.txt"
    // skips 8 and gives "x.txt". The prefix is not compared, and a path no longer than the skip
    // gives an empty name.
    const qsizetype skip = folder.endsWith(QLatin1Char('/')) ? folder.size() : folder.size() + 1;
    return itemPath.size() > skip ? itemPath.mid(skip) : QString();
}

TStoredFieldsPtr QueueEntryServerBytes(const std::string& rawName, const std::string& dirBytes)
{
    const QByteArray name = QByteArray::fromStdString(rawName);
    const QByteArray dir = QByteArray::fromStdString(dirBytes);
    // Where both are valid UTF-8, no bytes are kept (nullptr). Otherwise both go into a field
    // vector sized to qfFieldCount.
    if (IsUtf8Text(name) && IsUtf8Text(dir))
        return nullptr;
    auto stored = std::make_shared<TStoredFields>();
    stored->Bytes.resize(qfFieldCount);
    stored->Bytes[qfFileName] = name;
    stored->Bytes[qfRemotePath] = dir;
    return stored;
}

QString QueueNameForLog(const QString& name)
{
    QString shown;
    shown.reserve(name.size());
    for (QChar c : name) {
        // Control characters and DEL become hex escapes, a tab giving "\x09", so a name cannot
        // break or tint the log line.
        if (c.unicode() < 32 || c.unicode() == 127)
            shown += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}

QString QueueFullText(int notAdded)
{
    return QStringLiteral("The queue is full (%1 entries): %2 item(s) not added").arg(MaxQueueItems).arg(notAdded);
}

QString TooLongEntriesText(const TTooLongEntries& tally)
{
    if (tally.Count <= 1)
        return tally.First;
    return QStringLiteral("%1 items not added to the queue: a name or a path of each is longer than the queue file "
                          "keeps (%2 bytes of a name, %3 of a path).")
        .arg(tally.Count)
        .arg(QueueNameMax)
        .arg(QueuePathMax);
}

// ---- the queue -------------------------------------------------------------------------------

TTransferQueue::TTransferQueue(TClientState& st, TLiveQueue& live, ITransferQueueView& view, TLocalPane& localPane,
                               const IRemoteNames& remoteNames, TStatusLog& log)
    : FState(st), FLive(live), FView(view), FLocalPane(localPane), FRemoteNames(remoteNames), FLog(log)
{
}

TQueueAdd TTransferQueue::InsertEntry(TQueueInfo entry, int position, TTooLongEntries* tally)
{
    // Cut to its field, a name or a path would name another file or folder after the next
    // start, and the run would transfer that one and call the entry done.
    if (const std::optional<TQueueFieldOverflow> over = QueueFieldOverflow(entry)) {
        const QString name = QueueNameForLog(entry.FileName);
        QString what = QStringLiteral("the name");
        QString shown = name;
        // For a path field the message names the entry and shows the overflowing path instead of
        // the name.
        if (over->Field != qfFileName) {
            const bool local = over->Field == qfLocalPath;
            what = QStringLiteral("\"%1\", its %2").arg(name, local ? QStringLiteral("local path") : QStringLiteral("remote path"));
            shown = QueueNameForLog(local ? entry.LocalPath : entry.RemotePath);
        }
        TTooLongEntries one;
        // A batch passes its tally and tells it once at the end; a single add uses a local tally
        // and tells it at once. Only the first overflow's text is kept, and later ones only count.
        TTooLongEntries& into = tally != nullptr ? *tally : one;
        if (into.Count++ == 0)
            into.First = QStringLiteral("Not added to the queue: ") +
                         FieldTooLongText(what, shown, over->Bytes, over->Max, QStringLiteral("queue file"));
        if (tally == nullptr)
            TellTooLong(one);
        return TQueueAdd::TooLong;
    }
    // Insert's result of 0 is taken as a full queue.
    return FLive.Insert(std::move(entry), position) == 0 ? TQueueAdd::Full : TQueueAdd::Added;
}

void TTransferQueue::TellTooLong(const TTooLongEntries& tally)
{
    if (tally.Count > 0)
        FLog.AppendErrorLine(TooLongEntriesText(tally));
}

TQueueAdd TTransferQueue::AddRemoteToQueue(const QString& name, int position, TTooLongEntries* tally)
{
    // Full is checked before the name, so a full queue always stops AddEach, even on an unusable
    // name.
    if (FLive.Full())
        return TQueueAdd::Full;
    if (!IsQueueableRemoteName(name)) {
        FLog.NetFTP1Status(QStringLiteral("Not added to the queue, no usable file name: \"%1\"").arg(QueueNameForLog(name)));
        return TQueueAdd::Refused;
    }
    // The last entry of that name, as the listing is searched from its end.
    int found = -1;
    // Capped at MaxRemoteEntries - 1 so RemoteLastIndex cannot index past the array. Searching
    // from the end picks the last of duplicate names; no match is refused without a log line.
    for (int i = std::min(FState.RemoteLastIndex, MaxRemoteEntries - 1); i >= 0; --i)
        if (FState.RemoteEntries[i].Name == name) {
            found = i;
            break;
        }
    if (found < 0)
        return TQueueAdd::Refused;
    const THostDirInfo& remote = FState.RemoteEntries[found];
    TQueueInfo e;
    e.FileName = name;
    // The local target is the local pane's folder at the moment of adding, not at the run.
    e.LocalPath = LocalDirWithSeparator(FLocalPane.LocalFolder());
    e.IsFolder = remote.IsDir;
    // A link's listed size is the link's own (10 bytes for "-> normal.txt"): what RETR sends is
    // the file it names, so the size is unknown, as the folder walk has it.
    e.Size = remote.IsDir || remote.IsLink ? -1 : remote.Size;
    e.RemotePath = RemoteDirWithSlash(FState.CurrentRemoteDir);
    e.Process = QStringLiteral("Download");
    e.Status = TQueueStatus::Ready;
    // The row's listed bytes and the PWD bytes, kept only where one of them is not UTF-8.
    e.Stored = QueueEntryServerBytes(FRemoteNames.RowRawName(found), FRemoteNames.CurrentDirBytes());
    return InsertEntry(std::move(e), position, tally);
}

TQueueAdd TTransferQueue::AddLocalToQueue(const QString& itemPath, const QString& folder, int position,
                                          TTooLongEntries* tally)
{
    if (FLive.Full())
        return TQueueAdd::Full;
    TQueueInfo e;
    e.FileName = LocalItemNameIn(itemPath, folder);
    e.LocalPath = LocalDirWithSeparator(folder);
    // A FIFO or a device would block the runner's open for good.
    const TLocalItemInfo item = StatLocalItem(e.LocalPath + e.FileName);
    // A missing item is not refused here; only a kind that is neither file nor folder is.
    if (item.Kind == TLocalItemKind::Other) {
        FLog.NetFTP1Status(
            QStringLiteral("Not added to the queue, neither a file nor a folder: \"%1\"").arg(QueueNameForLog(itemPath)));
        return TQueueAdd::Refused;
    }
    e.IsFolder = item.Kind == TLocalItemKind::Folder;
    // A file that cannot be found is still added, with the size -1.
    e.Size = e.IsFolder ? -1 : item.Size;
    e.RemotePath = RemoteDirWithSlash(FState.CurrentRemoteDir);
    e.Process = QStringLiteral("Upload");
    e.Status = TQueueStatus::Ready;
    // The local name goes up as UTF-8; the directory as the server named it.
    e.Stored = QueueEntryServerBytes(std::string(), FRemoteNames.CurrentDirBytes());
    return InsertEntry(std::move(e), position, tally);
}

QString TTransferQueue::RemoteRowName(int row)
{
    // The caption as shown; AddRemoteToQueue then finds the entry by this text.
    return FView.RemoteRowCaption(row);
}

template <typename AddOne>
int TTransferQueue::AddEach(int count, int position, TQueuePlacement placement, AddOne addOne)
{
    int added = 0;
    TTooLongEntries tooLong;
    for (int k = 0; k < count; ++k) {
        int at = position;
        // Consecutive: position 2 with three added gives 2, 3, 4, and only Added results advance
        // the offset. Otherwise every item is inserted at the same position, so later ones land
        // before earlier ones. A negative position is passed on unchanged.
        if (position >= 0 && placement == TQueuePlacement::Consecutive)
            at = position + added;
        const TQueueAdd result = addOne(k, at, &tooLong);
        if (result == TQueueAdd::Full) {
            // Counts this item and the rest: 10 selected and full at k = 7 gives 3.
            const QString notice = QueueFullText(count - k);
            FLog.NetFTP1Status(notice);
            FView.SetStatusPanel0(notice);
            break;
        }
        if (result == TQueueAdd::Added)
            ++added;
    }
    // Also after a break on Full, so the too-long items met before it are still told.
    TellTooLong(tooLong);
    return added;
}

int TTransferQueue::AddSelectedRemoteToQueue(int position, TQueuePlacement placement)
{
    const std::vector<int> rows = FView.SelectedRemoteRows();
    return AddEach(static_cast<int>(rows.size()), position, placement, [&](int k, int at, TTooLongEntries* tally) {
        return AddRemoteToQueue(RemoteRowName(rows[static_cast<size_t>(k)]), at, tally);
    });
}

int TTransferQueue::AddSelectedLocalToQueue(int position, TQueuePlacement placement)
{
    const QStringList paths = FLocalPane.SelectedPaths();
    return AddEach(static_cast<int>(paths.size()), position, placement, [&](int k, int at, TTooLongEntries* tally) {
        // Read anew for each item.
        return AddLocalToQueue(paths.at(k), FLocalPane.LocalFolder(), at, tally);
    });
}

void TTransferQueue::AddActivePaneSelection()
{
    // With neither pane active, nothing is added.
    if (FState.ActivePane == apLocal)
        AddLocalSelection();
    else if (FState.ActivePane == apRemote)
        AddRemoteSelection();
}

bool TTransferQueue::QueueListViewDragOver(TDragSource /*source*/) const
{
    // The two panes' lists are taken, and anything else is what the platform takes by default.
    return true;
}

void TTransferQueue::QueueListViewDragDrop(TDragSource source)
{
    // The drop point plays no part: the items are appended.
    if (source == TDragSource::ListView)
        AddRemoteSelection();
    else if (source == TDragSource::LocalList)
        AddLocalSelection();
}

int TTransferQueue::SelectedEntry()
{
    if (FView.QueueRowCount() <= 0)
        return -1;
    const int p = FView.SelectedQueueRow();
    // -1 also when the view's row is past the live queue, so callers can use At() on any
    // non-negative result.
    return p >= 0 && p < FLive.Count() ? p : -1;
}

void TTransferQueue::RemoveSelected(TQueueTotal total)
{
    const int p = SelectedEntry();
    if (p < 0)
        return;
    // The row only finds the entry; the removal itself goes by Id.
    FLive.Remove(FLive.At(p).Id, total);
    FView.ClearQueueSelection();
}

void TTransferQueue::RemoveAll()
{
    // What the load left out of the store goes too, also behind an empty view: nothing of the
    // queue comes back at the next start.
    FLive.ForgetStoredTail();
    if (FView.QueueRowCount() <= 0)
        return;
    FLive.Reset();
}

void TTransferQueue::ResetAt(int index)
{
    // The row is deselected only where the status was actually reset.
    if (FLive.ResetStatus(FLive.At(index).Id))
        FView.DeselectQueueRow(index);
}

void TTransferQueue::ResetSelectedStatus()
{
    const int p = SelectedEntry();
    if (p >= 0)
        ResetAt(p);
}

void TTransferQueue::ResetAllStatuses()
{
    // Bounded by both counts, so At() never gets an index the live queue lacks.
    const int rows = std::min(FView.QueueRowCount(), FLive.Count());
    for (int p = 0; p < rows; ++p)
        ResetAt(p);
}

void TTransferQueue::MoveSelected(int to)
{
    // Callers must have checked SelectedEntry() >= 0; At() gets its result unchecked.
    FLive.Move(FLive.At(SelectedEntry()).Id, to);
    FView.FocusAndSelectQueueRow(to);
}

void TTransferQueue::MoveUp()
{
    const int p = SelectedEntry();
    if (p > 0)
        MoveSelected(p - 1);
}

void TTransferQueue::MoveToTop()
{
    const int p = SelectedEntry();
    if (p > 0)
        MoveSelected(0);
}

void TTransferQueue::MoveDown()
{
    const int p = SelectedEntry();
    // The last row is the smaller count minus one, and it cannot move down.
    if (p >= 0 && p < std::min(FView.QueueRowCount(), FLive.Count()) - 1)
        MoveSelected(p + 1);
}

bool TTransferQueue::RemoveFinishedEntry(uint64_t id)
{
    // Goes by Id, so it still finds an entry the user moved during the run.
    return FLive.Remove(id, TQueueTotal::Update);
}
