#include "model/ClientState.h"

#include <QDateTime>

#include <limits>

TClientState::TClientState() = default;

int TClientState::OwnerSiteIndex() const
{
    if (LastSiteIndex < 0)
        return -1;
    if (QueueOwnerId == 0)
        return (SelectedSite >= 0 && SelectedSite <= LastSiteIndex) ? SelectedSite : -1;
    for (int i = 0; i <= LastSiteIndex && i < MaxSites; ++i)
        if (FTPSites[i].SiteId == QueueOwnerId)
            return i;
    return -1;
}

void TClientState::AssignSiteId(int i)
{
    if (i >= 0 && i < MaxSites)
        FTPSites[i].SiteId = NextSiteId++;
}

int TClientState::QueueIndexOfId(uint64_t id) const
{
    if (id == 0)
        return -1;
    const int count = std::clamp(QueueCount, 0, MaxQueueItems);
    for (int i = 0; i < count; ++i)
        if (QueueItems[i].Id == id)
            return i;
    return -1;
}

TClientState& AppState()
{
    static const std::unique_ptr<TClientState> state = std::make_unique<TClientState>();
    return *state;
}

TFTPInfo NewSiteRecord(TClientState& st)
{
    TFTPInfo site;
    site.Port = 21;
    site.HomeDirectory = QStringLiteral("/");
    site.LoginType = QString(QChar(ltNormal));
    site.TransferMode = QStringLiteral("ftBinary");
    site.SiteId = st.NextSiteId++;
    return site;
}

void SaveLiveQueueToStore(TClientState& st)
{
    const int owner = st.OwnerSiteIndex();
    if (owner < 0)
        return;
    const QString label = st.FTPSites[owner].Label;
    const int count = std::clamp(st.QueueCount, 0, MaxQueueItems);
    for (int d = 0; d <= st.LastSiteIndex && d < MaxSites; ++d) {
        TQueueStore& store = st.QueueStores[d];
        if (store.Name != label)
            continue;
        const int storedCount = std::clamp(store.Count, 0, MaxStoreItems);
        const int loaded =
            st.QueueLoadedFromStore < 0 ? storedCount : std::min(st.QueueLoadedFromStore, storedCount);
        // Moved out first: the live queue may be longer than what it was loaded from.
        std::vector<TQueueInfo> unloaded(std::make_move_iterator(store.Items.begin() + loaded),
                                         std::make_move_iterator(store.Items.begin() + storedCount));
        store.Count = 0;
        for (int i = 0; i < count; ++i) {
            store.Items[i] = st.QueueItems[i];
            store.Items[i].Id = 0;  // a stored entry is no live one
            ++store.Count;
        }
        for (TQueueInfo& e : unloaded) {
            if (store.Count >= MaxStoreItems)
                break;
            store.Items[store.Count++] = std::move(e);
        }
    }
    // The store now begins with the live queue as it stands.
    st.QueueLoadedFromStore = count;
}

bool LoadStoreIntoLiveQueue(TClientState& st, const QString& label, IQueueView* view)
{
    st.QueueTotalSize = 0;
    int matched = -1;
    for (int d = 0; d <= st.LastSiteIndex && d < MaxSites; ++d) {
        const TQueueStore& store = st.QueueStores[d];
        if (store.Name != label)
            continue;
        matched = d;
        if (view)
            view->ClearRows();
        st.QueueTotalSize = 0;
        st.QueueCount = std::clamp(store.Count, 0, MaxQueueItems);
        for (int i = 0; i < st.QueueCount; ++i) {
            st.QueueItems[i] = store.Items[i];
            st.QueueItems[i].Id = st.NewQueueId();
            if (!st.QueueItems[i].IsFolder && st.QueueItems[i].Size >= 0)
                st.QueueTotalSize = QueueTotalPlus(st.QueueTotalSize, st.QueueItems[i].Size);
            if (view)
                view->InsertRow(i, QueueRowColumns(st.QueueItems[i], TFolderTest::ByFlag));
        }
    }
    if (matched < 0)
        return false;
    // A fresh identity, so the owner stays unique even if the record was copied before.
    st.AssignSiteId(matched);
    st.QueueOwnerId = st.FTPSites[matched].SiteId;
    st.QueueLoadedFromStore = st.QueueCount;
    return true;
}

QString QueueSizeText(const TQueueInfo& e, TFolderTest test)
{
    const bool folder = test == TFolderTest::ByFlag ? e.IsFolder : e.Size == -1;
    if (folder)
        return QStringLiteral("File Folder");
    if (e.Size <= 1024)
        return QString::number(e.Size);
    return QString::number(e.Size / 1024) + QStringLiteral(" KB");
}

QStringList QueueRowColumns(const TQueueInfo& e, TFolderTest test)
{
    return QueueRowColumns(e, test, e.Status);
}

QStringList QueueRowColumns(const TQueueInfo& e, TFolderTest test, const QString& shownStatus)
{
    return {e.FileName, e.LocalPath, QueueSizeText(e, test), e.Process, e.RemotePath, shownStatus};
}

QString QueueSummaryText(int64_t queueTotalSize, int32_t queueCount)
{
    if (queueTotalSize > 1024)
        return QStringLiteral("Queue: %1 KB in %2 file(s)").arg(queueTotalSize / 1024).arg(queueCount);
    return QStringLiteral("Queue: %1   B in %2 file(s)").arg(queueTotalSize).arg(queueCount);
}

int64_t QueueTotalPlus(int64_t total, int64_t size)
{
    int64_t sum = 0;
    if (__builtin_add_overflow(total, size, &sum))
        return size > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return sum;
}

int64_t QueueTotalMinus(int64_t total, int64_t size)
{
    int64_t difference = 0;
    if (__builtin_sub_overflow(total, size, &difference))
        return size < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return difference;
}

QString CutTrayTip(const QString& tip)
{
    if (tip.size() <= MaxTrayTipLength)
        return tip;
    int n = MaxTrayTipLength;
    if (tip.at(n - 1).isHighSurrogate())
        --n;
    return tip.left(n);
}

double DateTimeNow()
{
    // 1899-12-30 is 25569 days before the Unix epoch.
    const double ms = static_cast<double>(QDateTime::currentMSecsSinceEpoch());
    const double localOffset = QDateTime::currentDateTime().offsetFromUtc() * 1000.0;
    return 25569.0 + (ms + localOffset) / 86400000.0;
}
