/*
 * Turns an FTP listing into the remote pane and runs the pane's commands. Each listed item becomes
 * a sort key (type letter, name, size, date) that is sorted by collation and split back into the
 * state's RemoteEntries, and those give the rows with their size texts and icons.
 * TRemotePane::RefreshRemoteDir drives the engine's CWD, PWD, LIST and parsed listing in that
 * order and fills the widgets. Every engine call may pump events, so the shared FAlive flag is
 * checked after each one and FRefreshing refuses a second refresh. The window's handlers at the
 * end only forward to the pane.
 */
#include "RemotePane.h"

#include <QAction>
#include <QCollator>
#include <QComboBox>
#include <QDate>
#include <QIcon>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>

#include "Connection.h"
#include "DataFiles.h"
#include "EnterDir.h"
#include "FTPMain.h"
#include "NetFTPList.h"
#include "platform/ShellIcons.h"

// ---- rules without widgets -----------------------------------------------------------------

QString RemoteDateText(TDateTime modified)
{
    // The whole days count from 1899-12-30; a negative value's time of day runs forward, so the
    // day is the value truncated towards zero.
    if (!std::isfinite(modified) || std::fabs(modified) > 3.0e6)
        modified = 0;
    // E.g. 1.75 truncates to 1, giving 31 December 1899; -0.5 truncates to 0, giving 30 December
    // 1899; a non-finite or out-of-range value also shows as 30 December 1899.
    const QDate date = QDate(1899, 12, 30).addDays(static_cast<qint64>(std::trunc(modified)));
    return QLocale().toString(date, QLocale::ShortFormat);
}

QString RemoteSortKey(const QString& name, bool isDir, int64_t size, const QString& dateText)
{
    if (isDir)
        return QStringLiteral("d") + name + QStringLiteral("\\ -1 ") + dateText;
    return QStringLiteral("f") + name + QStringLiteral("\\ ") + QString::number(size) + QLatin1Char(' ') + dateText;
}

void SortRemoteKeys(QStringList& keys)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Returning false for equal keys leaves their order to std::stable_sort, so duplicates keep
    // their listing order.
    std::stable_sort(keys.begin(), keys.end(), [&](const QString& a, const QString& b) {
        const int c = collator.compare(a, b);
        if (c != 0)
            return c < 0;
        return false;
    });
}

void SplitRemoteSortKey(const QString& key, THostDirInfo& entry)
{
    // The trailing blank makes the loop flush the last word; the scan starts at 1 to skip the type
    // letter.
    const QString s = key + QLatin1Char(' ');
    entry.IsDir = s.startsWith(QLatin1Char('d'));
    entry.Name.clear();
    QString word;
    QString sizeText;
    int n = 0;
    for (qsizetype i = 1; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c != QLatin1Char(' ')) {
            word += c;
            continue;
        }
        // Runs of blanks yield empty words, which are skipped without counting.
        if (word.isEmpty())
            continue;
        ++n;
        switch (n) {
        case 1:
            entry.Name = entry.Name.isEmpty() ? word : entry.Name + QLatin1Char(' ') + word;
            if (!word.endsWith(QLatin1Char('\\')))
                n = 0;
            break;
        case 2:
            sizeText = word;
            break;
        case 3:
            entry.Date = word;
            break;
        case 4:
        case 5:
            entry.Date += QLatin1Char(' ') + word;
            break;
        default:
            break;
        }
        word.clear();
    }
    // Drops the "\" end mark from the name.
    entry.Name.chop(1);
    // A directory's size is always -1, whatever its key's size word says.
    if (entry.IsDir) {
        entry.Size = -1;
        return;
    }
    bool ok = false;
    const qlonglong size = sizeText.toLongLong(&ok, 10);
    if (ok)
        entry.Size = size;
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
    // E.g. 1536/1024: q=1, r=512, twice equals b and q is odd, so 2. 2560/1024: q=2 is even and
    // stays 2. -1536/1024: q=-1 is odd, so -2.
    if (twice > absB || (twice == absB && (q % 2 != 0)))
        q += negative ? -1 : 1;
    return q;
}

QString RemoteSizeText(const THostDirInfo& entry)
{
    if (entry.IsDir)
        return QStringLiteral("File Folder");
    // E.g. 1024 shows "1024"; 1025 shows "1 KB"; 1536 shows "2 KB".
    if (entry.Size <= 1024)
        return QString::number(entry.Size);
    return QString::number(DivideRoundHalfEven(entry.Size, 1024)) + QStringLiteral(" KB");
}

int RemoteIconIndex(TClientState& st, const QString& name, TIconImageList& images,
                    const std::function<QIcon(const QString&)>& shellIcon)
{
    // Names shorter than four characters have no tail and show image 1.
    if (name.size() < 4)
        return 1;
    const QString tail = name.right(4);
    // Slots run from 1 up to IconExtCount-1; a tail already cached reuses its slot.
    for (int k = 1; k < st.IconExtCount && k <= MaxIconExtensions; ++k)
        if (st.IconExtensions[k] == tail)
            return k;
    if (tail.startsWith(QLatin1Char('.')) && st.IconExtCount >= 1 && st.IconExtCount <= MaxIconExtensions) {
        // IconExtCount is the next free slot; a tail claims it only while it lies within
        // MaxIconExtensions. Without a shell lookup the slot gets an empty icon.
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

std::vector<TRemoteRow> BuildRemoteEntries(TClientState& st, const TNetFTPListItems* listing, TIconImageList& images,
                                           const std::function<QIcon(const QString&)>& shellIcon,
                                           QStringList* sortedKeys)
{
    QStringList keys;
    if (listing != nullptr) {
        for (int i = 0; i < listing->Count(); ++i) {
            const TNetFTPListItem& item = listing->ItemAt(i);
            // The current and parent entries never become rows.
            if (item.ItemName == "." || item.ItemName == "..")
                continue;
            keys.append(RemoteSortKey(RemoteNameText(item.ItemName), item.Kind == ikDirectory, item.EntrySize,
                                      RemoteDateText(item.Modified)));
        }
    }
    SortRemoteKeys(keys);
    // An empty or null listing gives -1, so no rows are built; more than MaxRemoteEntries keys are
    // cut to the first MaxRemoteEntries.
    st.RemoteLastIndex = std::min<int>(static_cast<int>(keys.size()) - 1, MaxRemoteEntries - 1);
    std::vector<TRemoteRow> rows;
    rows.reserve(static_cast<size_t>(st.RemoteLastIndex + 1));
    for (int r = 0; r <= st.RemoteLastIndex; ++r) {
        // The entries come from the split keys, so a name's inner blank runs are already collapsed
        // here.
        THostDirInfo& entry = st.RemoteEntries[r];
        SplitRemoteSortKey(keys[r], entry);
        TRemoteRow row;
        row.Name = entry.Name;
        row.Date = entry.Date;
        if (entry.IsDir) {
            row.SizeText = QStringLiteral("File Folder");
            // Directories always show image 0 and skip the icon cache.
            row.Image = 0;
        } else {
            row.SizeText = RemoteSizeText(entry);
            row.Image = RemoteIconIndex(st, entry.Name, images, shellIcon);
        }
        rows.push_back(row);
    }
    if (sortedKeys != nullptr)
        *sortedKeys = keys;
    return rows;
}

// ---- the pane ------------------------------------------------------------------------------

TRemotePane::TRemotePane(TClientState& st, IRemoteEngine& engine, TRemotePaneWidgets widgets)
    : FState(st), FEngine(engine), FW(std::move(widgets)), FImages(std::make_unique<TIconImageList>())
{
}

// Code still running after an engine call that pumped events sees this flag and returns without
// touching the deleted pane.
TRemotePane::~TRemotePane()
{
    *FAlive = false;
}

namespace {

void SetEnabled(QWidget* w, bool on)
{
    if (w)
        w->setEnabled(on);
}

void SetEnabled(QAction* a, bool on)
{
    if (a)
        a->setEnabled(on);
}

}  // namespace

std::string TRemotePane::ServerName(const QString& shown) const
{
    for (const auto& [name, raw] : FRawNames)
        if (name == shown)
            return raw;
    return shown.toStdString();
}

void TRemotePane::RefreshRemoteDir(const QString& directory)
{
    // Prevents a second LIST while one waits on the command connection.
    if (FRefreshing)
        return;
    // This copy keeps the flag readable after the pane itself is destroyed.
    const std::shared_ptr<bool> alive = FAlive;
    FRefreshing = true;
    // Cleared on every way out, also when a failure propagates, unless the pane is gone.
    struct TBusy {
        TRemotePane* pane;
        std::shared_ptr<bool> alive;
        ~TBusy()
        {
            if (*alive)
                pane->FRefreshing = false;
        }
    } busy{this, alive};
    if (FW.HostSortList)
        FW.HostSortList->clear();
    // Emptied first, so a listing that fails below leaves nothing of an older one to show.
    FEngine.ClearParsedListing();
    // Up, Download, Transfer queue and Add to queue stay off until the listing ends.
    SetEnabled(FW.RemoteDirUpButton, false);
    SetEnabled(FW.ToolButton7, false);
    SetEnabled(FW.ToolButton8, false);
    SetEnabled(FW.ToolButton15, false);
    if (FW.SetStatusPanel0)
        FW.SetStatusPanel0(QStringLiteral("Opening directory"));
    if (FW.RemoteDirList)
        FW.RemoteDirList->clear();

    if (!directory.isEmpty()) {
        // Not caught here: a failed CWD goes to the caller, and TBusy still clears FRefreshing.
        FEngine.ChangeDirectory(ServerName(directory));
        if (!*alive)
            return;
    }

    QString path;
    try {
        // A failed PWD shows a message and continues with an empty path.
        path = RemoteNameText(FEngine.QueryCurrentDirectory());
    } catch (const std::exception&) {
        if (!*alive)
            return;
        if (FW.ShowMessage)
            FW.ShowMessage(QStringLiteral("Error in transfer!"));
        path.clear();
    }
    if (!*alive)
        return;

    std::vector<std::string> lines;
    bool listed = false;
    try {
        FEngine.ListDirectory(lines);
        listed = true;
    } catch (const std::exception&) {
        // Passed over: the pane shows no entries and ends with "Ready".
    }
    if (!*alive)
        return;
    if (FW.TmpListBox) {
        FW.TmpListBox->clear();
        for (const std::string& line : lines)
            FW.TmpListBox->addItem(RemoteNameText(line));
    }

    // Read at once and only here: it lives until the engine's next call.
    const TNetFTPListItems* listing = nullptr;
    // The parsed listing is asked for only after LIST succeeded; otherwise the pane shows no
    // entries.
    if (listed) {
        try {
            listing = FEngine.ParsedListing();
        } catch (const std::exception&) {
            listing = nullptr;
        }
    }
    if (!*alive)
        return;
    // Pairs each shown name with its raw bytes, so ServerName can send back the exact bytes of a
    // name that is no UTF-8.
    FRawNames.clear();
    if (listing)
        for (int i = 0; i < listing->Count(); ++i) {
            const std::string& raw = listing->ItemAt(i).ItemName;
            FRawNames.emplace_back(RemoteNameText(raw), raw);
        }

    QStringList keys;
    const std::vector<TRemoteRow> rows = BuildRemoteEntries(FState, listing, *FImages, ShellFileTypeIcon, &keys);
    if (FW.HostSortList)
        FW.HostSortList->addItems(keys);
    if (FW.RemoteDirList) {
        QList<QTreeWidgetItem*> items;
        items.reserve(static_cast<qsizetype>(rows.size()));
        for (const TRemoteRow& row : rows) {
            // Columns: name, size text, date; the size column is right-aligned.
            auto* item = new QTreeWidgetItem(QStringList{row.Name, row.SizeText, row.Date});
            item->setIcon(0, FImages->Image(row.Image));
            item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
            items.append(item);
        }
        FW.RemoteDirList->addTopLevelItems(items);
    }

    if (FW.SetStatusPanel0)
        FW.SetStatusPanel0(QStringLiteral("Ready"));
    path = RemoteDirWithSlash(path);
    // The refreshed path becomes the state's current remote directory and the combo box's text.
    FState.CurrentRemoteDir = path;
    if (FW.RemoteDirCombo)
        FW.RemoteDirCombo->setEditText(path);
    SetEnabled(FW.RemoteDirUpButton, true);
    SetEnabled(FW.ToolButton7, true);
    SetEnabled(FW.ToolButton8, true);
    SetEnabled(FW.ToolButton15, true);
}

void TRemotePane::RemoteDirListDblClick()
{
    // Refused while a transfer runs.
    if (FState.TransferActive || !FW.RemoteDirList)
        return;
    const QList<QTreeWidgetItem*> selected = FW.RemoteDirList->selectedItems();
    if (selected.isEmpty())
        return;
    QTreeWidgetItem* item = selected.first();
    const int r = FW.RemoteDirList->indexOfTopLevelItem(item);
    // Only a row inside RemoteEntries that is a directory opens; a file row does nothing.
    if (r < 0 || r > FState.RemoteLastIndex || r >= MaxRemoteEntries || !FState.RemoteEntries[r].IsDir)
        return;
    // The shown name is mapped back to server bytes by ServerName inside the refresh.
    RefreshRemoteDir(item->text(0));
}

void TRemotePane::RemoteDirUpButtonClick()
{
    // Checked before CDUP, since the refresh's own check would come only after the directory had
    // already changed.
    if (FRefreshing)
        return;
    try {
        FEngine.ChangeToParentDirectory();
    } catch (const std::exception&) {
        // The pane stays as it is.
        return;
    }
    try {
        // Refresh failures are passed over too, so this command never raises.
        RefreshRemoteDir();
    } catch (const std::exception&) {
    }
}

void TRemotePane::Refresh1Click()
{
    RefreshRemoteDir();
}

void TRemotePane::Homedirectory1Click()
{
    RefreshRemoteDir(FState.SiteHomeDir);
}

void TRemotePane::RemoteDirComboClick(const QString& chosen)
{
    RefreshRemoteDir(chosen);
}

void TRemotePane::RemoteDirListClick()
{
    // Switches only from the local pane; Download becomes usable and Upload is switched off.
    if (FState.ActivePane != apLocal)
        return;
    FState.ActivePane = apRemote;
    SetEnabled(FW.Download2, true);
    SetEnabled(FW.Upload2, false);
    SetEnabled(FW.ToolButton6, false);
    SetEnabled(FW.ToolButton7, true);
}

void TRemotePane::RemoteDirListKeyUp(int key)
{
    if (key != Qt::Key_Tab)
        return;
    // Unlike a click, Tab makes the remote pane active from any state.
    FState.ActivePane = apRemote;
    SetEnabled(FW.ToolButton7, true);
    SetEnabled(FW.ToolButton6, false);
}

void TRemotePane::MakeDir1Click()
{
    if (!FW.EnterDir)
        return;
    FState.EnterDirMode = edRemoteMakeDir;
    // The main window stays disabled while the prompt is open.
    if (FW.SetMainWindowEnabled)
        FW.SetMainWindowEnabled(false);
    FW.EnterDir->setWindowTitle(QStringLiteral("Make Directory"));
    FW.EnterDir->Edit1->clear();
    FW.EnterDir->show();
}

void TRemotePane::Rename1Click()
{
    if (!FW.EnterDir || !FW.RemoteDirList)
        return;
    const QList<QTreeWidgetItem*> selected = FW.RemoteDirList->selectedItems();
    if (selected.isEmpty())
        return;
    // The first selected row in list order.
    QTreeWidgetItem* first = selected.first();
    // Picks the selected item with the lowest top-level index, whatever order selectedItems
    // returns.
    for (QTreeWidgetItem* item : selected)
        if (FW.RemoteDirList->indexOfTopLevelItem(item) < FW.RemoteDirList->indexOfTopLevelItem(first))
            first = item;
    FState.EnterDirMode = edRemoteRename;
    if (FW.SetMainWindowEnabled)
        FW.SetMainWindowEnabled(false);
    FW.EnterDir->setWindowTitle(QStringLiteral("Rename Directory"));
    FState.EnterDirOldName = first->text(0);
    FW.EnterDir->Edit1->setText(first->text(0));
    FW.EnterDir->show();
}

void TRemotePane::GotoDirectory1Click()
{
    if (!FW.EnterDir)
        return;
    FState.EnterDirMode = edRemoteChangeDir;
    if (FW.SetMainWindowEnabled)
        FW.SetMainWindowEnabled(false);
    FW.EnterDir->setWindowTitle(QStringLiteral("Change Directory"));
    const std::shared_ptr<bool> alive = FAlive;
    QString path;
    try {
        path = RemoteNameText(FEngine.QueryCurrentDirectory());
    } catch (...) {
        if (*alive && FW.SetMainWindowEnabled)
            FW.SetMainWindowEnabled(true);
        throw;
    }
    // The pane was destroyed while PWD pumped events, so the prompt is left alone.
    if (!*alive)
        return;
    FW.EnterDir->Edit1->setText(RemoteDirWithSlash(path));
    FW.EnterDir->show();
}

bool RemoteListAcceptsDrag(TDragSource source)
{
    // A drag from a list view is refused; the local list and anything else are taken.
    return source != TDragSource::ListView;
}

// ---- the window's handlers ------------------------------------------------------------------

void TMainForm::RefreshRemoteDir(const QString& directory)
{
    // Each window handler below only forwards to the window's pane.
    RemotePaneOf(*this).RefreshRemoteDir(directory);
}

void TMainForm::Refresh1Click()
{
    RemotePaneOf(*this).Refresh1Click();
}

void TMainForm::Homedirectory1Click()
{
    RemotePaneOf(*this).Homedirectory1Click();
}

void TMainForm::ChangeDirUp1Click()
{
    RemotePaneOf(*this).RemoteDirUpButtonClick();
}

void TMainForm::MakeDir1Click()
{
    RemotePaneOf(*this).MakeDir1Click();
}

void TMainForm::Rename1Click()
{
    RemotePaneOf(*this).Rename1Click();
}

void TMainForm::GotoDirectory1Click()
{
    RemotePaneOf(*this).GotoDirectory1Click();
}
