#include "work/RemoteListing.h"

#include <QCollator>
#include <QDate>
#include <QIcon>
#include <QLocale>

#include <algorithm>
#include <cmath>

#include "NetFTPList.h"
#include "model/DataFiles.h"
#include "platform/ShellIcons.h"

QString RemoteDateText(TDateTime modified)
{
    // The whole days count from 1899-12-30; a negative value's time of day runs forward, so the
    // day is the value truncated towards zero.
    if (!std::isfinite(modified) || std::fabs(modified) > 3.0e6)
        modified = 0;
    const QDate date = QDate(1899, 12, 30).addDays(static_cast<qint64>(std::trunc(modified)));
    return QLocale().toString(date, QLocale::ShortFormat);
}

QString RemoteSortKey(const QString& name, bool isDir, int64_t size, const QString& dateText)
{
    if (isDir)
        return QStringLiteral("d") + name + QStringLiteral("\\ -1 ") + dateText;
    return QStringLiteral("f") + name + QStringLiteral("\\ ") + QString::number(size) + QLatin1Char(' ') + dateText;
}

namespace {

// The rows' order: by key, without regard to case, equal keys as they came.
template <typename It, typename Key>
void StableSortByRemoteKey(It first, It last, Key key)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(first, last, [&](const auto& a, const auto& b) { return collator.compare(key(a), key(b)) < 0; });
}

}  // namespace

void SortRemoteKeys(QStringList& keys)
{
    StableSortByRemoteKey(keys.begin(), keys.end(), [](const QString& k) -> const QString& { return k; });
}

int64_t DivideRoundHalfEven(int64_t a, int64_t b)
{
    int64_t q = a / b;
    int64_t r = a % b;
    // Work on magnitudes so negative values round the same way as positive ones.
    const bool negative = (a < 0) != (b < 0);
    if (r < 0)
        r = -r;
    const int64_t twice = 2 * r;
    const int64_t absB = b < 0 ? -b : b;
    if (twice > absB || (twice == absB && (q % 2 != 0)))
        q += negative ? -1 : 1;
    return q;
}

QString RemoteSizeText(const THostDirInfo& entry)
{
    if (entry.IsDir)
        return QStringLiteral("File Folder");
    if (entry.Size <= 1024)
        return QString::number(entry.Size);
    return QString::number(DivideRoundHalfEven(entry.Size, 1024)) + QStringLiteral(" KB");
}

int RemoteIconIndex(TClientState& st, const QString& name, TIconImageList& images,
                    const std::function<QIcon(const QString&)>& shellIcon)
{
    if (name.size() < 4)
        return 1;
    const QString tail = name.right(4);
    for (int k = 1; k < st.IconExtCount && k <= MaxIconExtensions; ++k)
        if (st.IconExtensions[k] == tail)
            return k;
    if (tail.startsWith(QLatin1Char('.')) && st.IconExtCount >= 1 && st.IconExtCount <= MaxIconExtensions) {
        const int slot = st.IconExtCount;
        images.SetImage(slot, shellIcon ? shellIcon(QLatin1Char('.') + tail) : QIcon());
        st.IconExtensions[slot] = tail;
        ++st.IconExtCount;
        return slot;
    }
    return 1;
}

QString RemoteNameText(const std::string& bytes)
{
    // Shown text only: the pane keeps each name's bytes beside it for the commands.
    return DecodeFieldText(QByteArray::fromStdString(bytes));
}

QStringList TRemoteSortKeys::ToList() const
{
    QStringList keys;
    keys.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        keys.append(at(i).toString());
    return keys;
}

void TRemoteSortKeys::Add(const QString& key)
{
    FText.append(key);
    FStarts.push_back(static_cast<uint32_t>(FText.size()));
    FOrder.push_back(static_cast<uint32_t>(FOrder.size()));
}

void TRemoteSortKeys::Sort()
{
    StableSortByRemoteKey(FOrder.begin(), FOrder.end(), [this](uint32_t n) { return Key(n); });
}

std::vector<TRemoteRow> BuildRemoteEntries(TClientState& st, const TNetFTPListItems* listing, TIconImageList& images,
                                           const std::function<QIcon(const QString&)>& shellIcon,
                                           TRemoteSortKeys* sortedKeys)
{
    TRemoteSortKeys ownKeys;
    TRemoteSortKeys& keys = sortedKeys != nullptr ? *sortedKeys : ownKeys;
    keys = TRemoteSortKeys();
    // Per key: the entry's number in the listing, and whether it is a link. The rows shown read
    // their entries again by that number.
    struct TEntryRef {
        uint32_t Item;
        bool Link;
    };
    std::vector<TEntryRef> refs;
    if (listing != nullptr) {
        uint32_t index = 0;
        listing->ForEachItem([&](const TNetFTPListItem& item) {
            const uint32_t at = index++;
            if (item.ItemName == "." || item.ItemName == "..")
                return;
            keys.Add(RemoteSortKey(RemoteNameText(item.ItemName), item.Kind == ikDirectory, item.EntrySize,
                                   RemoteDateText(item.Modified)));
            refs.push_back({at, item.Kind == ikSymLink});
        });
    }
    keys.Sort();
    st.RemoteLastIndex = std::min<int>(static_cast<int>(keys.size()) - 1, MaxRemoteEntries - 1);
    std::vector<TRemoteRow> rows;
    rows.reserve(static_cast<size_t>(st.RemoteLastIndex + 1));
    for (int r = 0; r <= st.RemoteLastIndex; ++r) {
        const TEntryRef& ref = refs[keys.Added(r)];
        const TNetFTPListItem& item = listing->ItemAt(static_cast<int>(ref.Item));
        // Every field from the parsed entry: the key is for the order only. Split back, a name
        // holding "\ " would end there and lend its tail to the size and the date.
        THostDirInfo& entry = st.RemoteEntries[r];
        entry.Name = RemoteNameText(item.ItemName);
        entry.IsDir = item.Kind == ikDirectory;
        entry.Size = entry.IsDir ? -1 : item.EntrySize;
        entry.Date = RemoteDateText(item.Modified);
        entry.IsLink = ref.Link;
        TRemoteRow row;
        row.RawName = item.ItemName;
        row.Name = entry.Name;
        row.Date = entry.Date;
        if (entry.IsDir) {
            row.SizeText = QStringLiteral("File Folder");
            row.Image = 0;
        } else {
            row.SizeText = RemoteSizeText(entry);
            row.Image = RemoteIconIndex(st, entry.Name, images, shellIcon);
        }
        rows.push_back(row);
    }
    return rows;
}

bool RemoteListAcceptsDrag(TDragSource source)
{
    return source != TDragSource::ListView;
}
