/*
 * Implements the state's owner lookup and identity counter, the single program-wide instance, the
 * defaults of a new site, and the text rules that turn a queue entry into its row columns and its
 * size and status texts. It also holds the byte total that stops at the ends of the 64-bit range
 * instead of overflowing, the tray-tip cut and the day-count clock. NewSiteRecord and AssignSiteId
 * advance NextSiteId, DateTimeNow reads the clock, and the text helpers depend only on their
 * arguments.
 */
#include "model/ClientState.h"

#include <QDateTime>

#include <limits>

TClientState::TClientState() = default;

int TClientState::OwnerSiteIndex() const
{
    if (LastSiteIndex < 0)
        return -1;
    // No load has happened yet, so the current site is the owner, but only while its index lies
    // within the table.
    if (QueueOwnerId == 0)
        return (SelectedSite >= 0 && SelectedSite <= LastSiteIndex) ? SelectedSite : -1;
    // The search goes by SiteId, so renaming or reordering the sites does not lose the owner; a
    // deleted owner finds no match and gives -1.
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

TClientState& AppState()
{
    // Kept on the heap because the struct holds 201 stores of 1001 entries each; it is built on
    // the first call and destroyed only at program exit.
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

QString QueueSizeText(const TQueueInfo& e, TFolderTest test)
{
    // BySize calls an entry a folder only for Size -1, while ByFlag goes by IsFolder; a file whose
    // size query failed (Size -1, IsFolder false) therefore reads as UnknownSizeText under ByFlag.
    const bool folder = test == TFolderTest::ByFlag ? e.IsFolder : e.Size == -1;
    if (folder)
        return QStringLiteral("File Folder");
    if (e.Size < 0)
        return UnknownSizeText;
    if (e.Size <= 1024)
        return QString::number(e.Size);
    // Integer division: 1024 shows "1024", 1025 shows "1 KB" and 2560 shows "2 KB".
    return QString::number(e.Size / 1024) + QStringLiteral(" KB");
}

QString QueueStatusText(const TQueueInfo& e)
{
    switch (e.Status) {
    case TQueueStatus::Ready:
        return QStringLiteral("Ready");
    case TQueueStatus::Aborted:
        return QStringLiteral("Aborted");
    case TQueueStatus::Other:
        break;
    }
    // An Other status shows the status bytes the queue file had, decoded.
    return DecodeFieldText(StoredFieldBytes(e.Stored, qfStatus));
}

TQueueStatus QueueStatusOfText(const QString& text)
{
    TQueueInfo probe;
    // The probe is compared against the very texts QueueStatusText returns, so reading and writing
    // use the same words; any other text becomes Other.
    for (TQueueStatus s : {TQueueStatus::Ready, TQueueStatus::Aborted}) {
        probe.Status = s;
        if (text == QueueStatusText(probe))
            return s;
    }
    return TQueueStatus::Other;
}

QString QueueRunningText(const TQueueInfo& e)
{
    return e.Process == QLatin1String("Download") ? QStringLiteral("Downloading") : QStringLiteral("Uploading");
}

QStringList QueueRowColumns(const TQueueInfo& e, TFolderTest test)
{
    return QueueRowColumns(e, test, QueueStatusText(e));
}

QStringList QueueRowColumns(const TQueueInfo& e, TFolderTest test, const QString& shownStatus)
{
    return {e.FileName, e.LocalPath, QueueSizeText(e, test), e.Process, e.RemotePath, shownStatus};
}

QString QueueSummaryText(int64_t queueTotalSize, int32_t queueCount)
{
    // Above 1024 bytes the total is shown in whole KB, so 3000 bytes reads "2 KB".
    if (queueTotalSize > 1024)
        return QStringLiteral("Queue: %1 KB in %2 file(s)").arg(queueTotalSize / 1024).arg(queueCount);
    return QStringLiteral("Queue: %1   B in %2 file(s)").arg(queueTotalSize).arg(queueCount);
}

int64_t QueueTotalPlus(int64_t total, int64_t size)
{
    int64_t sum = 0;
    // An overflow can only happen when size has the same sign as the total's drift, so the sign of
    // size tells which end of the range was passed.
    if (__builtin_add_overflow(total, size, &sum))
        return size > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return sum;
}

QString CutTrayTip(const QString& tip)
{
    if (tip.size() <= MaxTrayTipLength)
        return tip;
    int n = MaxTrayTipLength;
    // When the 63rd code unit is a high surrogate, keeping it would split its pair, so the cut
    // keeps 62 units.
    if (tip.at(n - 1).isHighSurrogate())
        --n;
    return tip.left(n);
}

double DateTimeNow()
{
    // 1899-12-30 is 25569 days before the Unix epoch.
    const double ms = static_cast<double>(QDateTime::currentMSecsSinceEpoch());
    // The local UTC offset is added so the day count follows local time; the Unix epoch in UTC,
    // with a zero offset, gives exactly 25569.0.
    const double localOffset = QDateTime::currentDateTime().offsetFromUtc() * 1000.0;
    return 25569.0 + (ms + localOffset) / 86400000.0;
}
