#include "MainWindowViews.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileSystemModel>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QAbstractTextDocumentLayout>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

#include <algorithm>
#include <memory>

#include "MainFormComponents.h"
#include "platform/Tray.h"
#include "platform/ShellIcons.h"

// ---- the queue's rows ----------------------------------------------------------------------

void TQueueListViewRows::ClearRows()
{
    FView->clear();
}

void TQueueListViewRows::InsertRow(int index, const QStringList& columns)
{
    auto* item = new QTreeWidgetItem(columns);
    FView->insertTopLevelItem(std::clamp(index, 0, FView->topLevelItemCount()), item);
}

void TQueueListViewRows::DeleteRow(int index)
{
    if (index >= 0 && index < FView->topLevelItemCount())
        delete FView->takeTopLevelItem(index);
}

void TQueueListViewRows::ReplaceRow(int index, const QStringList& columns)
{
    // The row's texts change in place: a row taken out and put back would move the current
    // row, and the view would scroll after it.
    QTreeWidgetItem* item = index >= 0 ? FView->topLevelItem(index) : nullptr;
    if (item == nullptr)
        return;
    for (int c = 0; c < columns.size(); ++c)
        item->setText(c, columns.at(c));
}

// ---- the views -----------------------------------------------------------------------------

TMainWindowViews::TMainWindowViews(TMainFormComponents& components)
    : F(components), FQueueRows(components.QueueListView)
{
    FLogFlush.setSingleShot(true);
    QObject::connect(&FLogFlush, &QTimer::timeout, [this] { FlushLog(); });
    // The folder chooser and the folder view follow each other, as the shell's pair does.
    QObject::connect(F.HomeDirCombo, &QComboBox::activated, F.HomeDirList,
                     [this](int index) { SetLocalFolder(F.HomeDirCombo->itemText(index)); });
    FLocalReReadGuard.setSingleShot(true);
    // The guard timer, a member, is the context: no call reaches these views once they went.
    QObject::connect(&FLocalReReadGuard, &QTimer::timeout, &FLocalReReadGuard,
                     [this] { LocalFolderLoaded(F.HomeDirModel->rootPath()); });
    QObject::connect(F.HomeDirModel, &QFileSystemModel::directoryLoaded, &FLocalReReadGuard,
                     [this](const QString& path) { LocalFolderLoaded(path); });
    QObject::connect(F.HomeDirModel, &QAbstractItemModel::layoutChanged, &FLocalReReadGuard,
                     [this] { FollowFirstLocalItem(); });
    QObject::connect(F.HomeDirModel, &QAbstractItemModel::rowsInserted, &FLocalReReadGuard,
                     [this] { FollowFirstLocalItem(); });
}

namespace {

void Enable(std::initializer_list<QWidget*> widgets, bool on)
{
    for (QWidget* w : widgets)
        w->setEnabled(on);
}

void Enable(std::initializer_list<QAction*> actions, bool on)
{
    for (QAction* a : actions)
        a->setEnabled(on);
}

}  // namespace

void TMainWindowViews::ShowCommandStates()
{
    const TCommandMoment m = FMoment ? FMoment() : TCommandMoment{};
    const bool up = m.Connected;
    // A listing, a delete or a name prompt's command holds the server: nothing else may send.
    // A queue run holds it too, but takes Download, Upload and the adds behind its batch.
    const bool otherBusy = m.ServerBusy && !m.RunActive;
    const bool transfers = up && !otherBusy;
    // A remote command of its own (a refresh, a prompt, a delete) may start.
    const bool remoteFree = up && !m.ServerBusy;
    const bool remotePane = m.ActivePane == apRemote;
    const bool localPane = m.ActivePane == apLocal;

    Enable({F.ToolButton1, F.ToolButton2}, !up);
    Enable({F.ToolButton3}, up || m.Connecting);
    Enable({F.DisConnect1}, up || m.Connecting);
    Enable({F.ToolButton4}, true);
    Enable({F.ReConnect1}, up);
    Enable({F.ToolButton6}, transfers && localPane);
    Enable({F.Upload2}, transfers && localPane);
    Enable({F.ToolButton7}, transfers && remotePane);
    Enable({F.Download2}, transfers && remotePane);
    Enable({F.Upload1, F.Download1, F.AddtoQueue1, F.AddtoQueue2, F.Addtoqueue3}, transfers);
    Enable({F.ToolButton15}, transfers);
    Enable({F.Addtoqueue4}, up);
    Enable({F.ToolButton16}, up);
    // One run at a time: while one works, or another command holds the server, there is
    // nothing for Transfer queue to start.
    Enable({F.ToolButton8}, remoteFree);
    Enable({F.ransferqueue1, F.TransferQueue1}, remoteFree);
    Enable({F.ToolButton10}, FStopOn);
    Enable({F.Stop1}, FStopOn);
    // The pane-routed commands act on the remote pane only when it may take a command.
    const bool routed = !remotePane || remoteFree;
    Enable({F.ToolButton11, F.ToolButton13, F.ToolButton18}, routed);
    Enable({F.Refresh3, F.Rename3, F.Makedirectory2, F.Delete3}, routed);
    Enable({F.RemoteDirList}, up);
    Enable({F.RemoteDirCombo, F.RemoteDirUpButton}, remoteFree);
    Enable({F.MakeDir1, F.Rename1, F.Delete1, F.ChangeDirUp1, F.GotoDirectory1, F.Homedirectory1, F.Refresh1},
           remoteFree);
}

void TMainWindowViews::ShowCreationState()
{
    FStopOn = false;
    ClearRemotePane();
    ShowCommandStates();
    F.ToolButton10->setEnabled(true);
}

void TMainWindowViews::ShowConnectedState()
{
    FStopOn = false;
    ShowCommandStates();
}

void TMainWindowViews::ShowDisconnectedState()
{
    ClearRemotePane();
    ShowCommandStates();
}

void TMainWindowViews::ShowListingBusy(bool /*busy*/)
{
    ShowCommandStates();
}

void TMainWindowViews::ShowRunInProgress(bool /*running*/)
{
    ShowCommandStates();
}

void TMainWindowViews::ShowStopEnabled(bool enabled)
{
    FStopOn = enabled;
    F.ToolButton10->setEnabled(enabled);
    F.Stop1->setEnabled(enabled);
}

void TMainWindowViews::ShowConnectAttempts(bool running)
{
    if (running)
        FStopOn = true;
    ShowCommandStates();
}

void TMainWindowViews::ShowActivePane(int32_t /*pane*/, bool /*withMenu*/)
{
    // The menu follows its buttons on every way in, the Tab key's too: a menu item left on
    // would start what its button refuses.
    ShowCommandStates();
}

QString TMainWindowViews::Panel0Text(const QString& text) const
{
    if (text != QLatin1String("Ready") && text != FFailureNotice)
        return text;
    // "Ready" says the window is ready for work, and the last work did what it should: not
    // without a connection (the end of a transfer the connection's loss cut short), and not
    // while a failed run's notice stands.
    const TCommandMoment m = FMoment ? FMoment() : TCommandMoment{};
    if (FMoment && !m.Connected && !m.Connecting)
        return QStringLiteral("Disconnected");
    return FFailureNotice.isEmpty() ? text : FFailureNotice;
}

// ---- a failed run ------------------------------------------------------------------------

void TMainWindowViews::ShowRunFailed()
{
    FFailureNotice = RunFailedPanelText;
    FPinnedLine = FLogLines - 1;
}

void TMainWindowViews::EndFailureNotice()
{
    if (FFailureNotice.isEmpty() && FPinnedLine < 0)
        return;
    const bool shown = StatusPanel(0) == FFailureNotice;
    FFailureNotice.clear();
    FPinnedLine = -1;
    if (shown)
        SetStatusPanel(0, QStringLiteral("Ready"));
    FlushLog();
    if (QScrollBar* bar = F.StatusList->verticalScrollBar())
        bar->setValue(bar->maximum());
}

void TMainWindowViews::KeepPinnedLineInView() const
{
    QScrollBar* bar = F.StatusList->verticalScrollBar();
    if (bar == nullptr)
        return;
    if (FPinnedLine < 0) {
        bar->setValue(bar->maximum());
        return;
    }
    // The lines after it come in below; the view goes no further than to show it on top.
    const QTextBlock block = F.StatusList->document()->findBlockByNumber(FPinnedLine);
    const QRectF at = F.StatusList->document()->documentLayout()->blockBoundingRect(block);
    bar->setValue(std::min(bar->maximum(), static_cast<int>(at.top())));
}

// ---- the status log ------------------------------------------------------------------------

void TMainWindowViews::AppendLogLine(const QString& text, const QColor& colour)
{
    FPendingLog.emplace_back(text, colour);
    ++FLogLines;
    if (!FLogFlush.isActive())
        FLogFlush.start(LogFlushMs);
}

void TMainWindowViews::FlushLog() const
{
    if (FPendingLog.empty())
        return;
    QTextDocument* document = F.StatusList->document();
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::End);
    // An empty document holds one empty block: the first line goes into it.
    bool first = FLogLines == static_cast<int>(FPendingLog.size());
    for (const auto& [text, colour] : FPendingLog) {
        QTextCharFormat format;
        format.setForeground(colour);
        if (!first)
            cursor.insertBlock(QTextBlockFormat(), format);
        first = false;
        cursor.insertText(text, format);
    }
    cursor.endEditBlock();
    FPendingLog.clear();
    KeepPinnedLineInView();
}

void TMainWindowViews::RemoveOldestLogLines(int count)
{
    FlushLog();
    QTextCursor cursor(F.StatusList->document());
    cursor.movePosition(QTextCursor::Start);
    cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, count);
    cursor.removeSelectedText();
    FLogLines = std::max(0, FLogLines - count);
    if (FPinnedLine >= 0)
        FPinnedLine = FPinnedLine >= count ? FPinnedLine - count : -1;
}

void TMainWindowViews::ClearLog()
{
    FPendingLog.clear();
    FPinnedLine = -1;
    F.StatusList->clear();
    FLogLines = 0;
}

int TMainWindowViews::LogLineCount() const
{
    FlushLog();
    return FLogLines;
}

QString TMainWindowViews::LogLine(int index) const
{
    if (index < 0 || index >= LogLineCount())
        return {};
    return F.StatusList->document()->findBlockByNumber(index).text();
}

QColor TMainWindowViews::LogLineColour(int index) const
{
    if (index < 0 || index >= LogLineCount())
        return {};
    const QTextBlock block = F.StatusList->document()->findBlockByNumber(index);
    const QTextBlock::iterator it = block.begin();
    if (it.atEnd())
        return block.charFormat().foreground().color();
    return it.fragment().charFormat().foreground().color();
}

// ---- status bar, tray, timer ---------------------------------------------------------------

void TMainWindowViews::SetStatusPanel(int index, const QString& text)
{
    F.StatusBar1->SetPanelText(index, index == 0 ? Panel0Text(text) : text);
}

QString TMainWindowViews::StatusPanel(int index) const
{
    return F.StatusBar1->PanelText(index);
}

void TMainWindowViews::SetProgressPosition(int percent)
{
    // QProgressBar repaints at once when its value changes: twice for every small file. Painted
    // with the rest of the window instead.
    F.ProgressBar1->setUpdatesEnabled(false);
    F.ProgressBar1->setValue(std::clamp(percent, 0, 100));
    F.ProgressBar1->setUpdatesEnabled(true);
}

void TMainWindowViews::SetTrayTip(const QString& tip)
{
    // The tip stays in the state between uses; the icon shows it when it is up.
    AppState().TrayIconData.Tip = CutTrayTip(tip);
    F.Tray->SetTip(AppState().TrayIconData.Tip);
    F.Tray->Modify();
}

void TMainWindowViews::TimerStop()
{
    F.Timer1->stop();
}

void TMainWindowViews::TimerStart(int intervalMs)
{
    F.Timer1->start(intervalMs);
}

bool TMainWindowViews::TimerActive()
{
    return F.Timer1->isActive();
}

// ---- the remote pane -----------------------------------------------------------------------

void TMainWindowViews::ClearRemoteRows()
{
    F.RemoteDirList->clear();
}

void TMainWindowViews::AddRemoteRows(const std::vector<TRemoteRow>& rows, const TIconImageList& images)
{
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(rows.size()));
    for (const TRemoteRow& row : rows) {
        auto* item = new QTreeWidgetItem(QStringList{row.Name, row.SizeText, row.Date});
        item->setIcon(0, images.Image(row.Image));
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        items.append(item);
    }
    F.RemoteDirList->addTopLevelItems(items);
}

// Nothing reads the two hidden lists' items, and an item per line of a listing of a million
// entries cost a gigabyte: the keys and the lines are kept as the pane made them.
void TMainWindowViews::SetRemoteSortKeys(const std::shared_ptr<const TRemoteSortKeys>& keys)
{
    F.HostSortList->clear();
    FRemoteSortKeys = keys;
}

void TMainWindowViews::SetRawListing(const std::shared_ptr<const TNetListingLines>& lines)
{
    F.TmpListBox->clear();
    FRawListing = lines;
}

void TMainWindowViews::ShowRemotePath(const QString& path)
{
    F.RemoteDirCombo->setEditText(path);
}

std::vector<int> TMainWindowViews::SelectedRemoteRows()
{
    std::vector<int> rows;
    for (QTreeWidgetItem* item : F.RemoteDirList->selectedItems())
        rows.push_back(F.RemoteDirList->indexOfTopLevelItem(item));
    std::sort(rows.begin(), rows.end());
    return rows;
}

QString TMainWindowViews::RemoteRowCaption(int row)
{
    QTreeWidgetItem* item = F.RemoteDirList->topLevelItem(row);
    return item != nullptr ? item->text(0) : QString();
}

int TMainWindowViews::RemoteRowCount()
{
    return F.RemoteDirList->topLevelItemCount();
}

void TMainWindowViews::FocusFirstRemoteRow()
{
    QTreeWidgetItem* first = F.RemoteDirList->topLevelItem(0);
    if (first == nullptr)
        return;
    F.RemoteDirList->setFocus();
    F.RemoteDirList->setCurrentItem(first);
    F.RemoteDirList->clearSelection();
    first->setSelected(true);
}

void TMainWindowViews::SelectFirstRemoteRow()
{
    QTreeWidgetItem* first = F.RemoteDirList->topLevelItem(0);
    if (first == nullptr)
        return;
    F.RemoteDirList->setCurrentItem(first);
    first->setSelected(true);
}

void TMainWindowViews::ClearRemotePane()
{
    F.RemoteDirList->clear();
    F.RemoteDirCombo->clear();
    F.RemoteDirCombo->clearEditText();
}

void TMainWindowViews::EnableRemoteDrag(bool enabled)
{
    F.RemoteDirList->setDragEnabled(enabled);
}

bool TMainWindowViews::HasCurrentRemoteRow()
{
    return F.RemoteDirList->currentIndex().isValid();
}

TDragSource TMainWindowViews::DragSourceOf(const QObject* source) const
{
    // A drag of a view comes from the view or from its viewport.
    const QObject* owner = source != nullptr ? source->parent() : nullptr;
    if (source == F.HomeDirList || owner == F.HomeDirList)
        return TDragSource::LocalList;
    if (qobject_cast<const QTreeWidget*>(source) != nullptr || qobject_cast<const QTreeWidget*>(owner) != nullptr)
        return TDragSource::ListView;
    return TDragSource::Other;
}

// ---- the local pane ------------------------------------------------------------------------

QString TMainWindowViews::LocalFolder()
{
    QString folder = F.HomeDirModel->rootPath();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

void TMainWindowViews::SetLocalFolder(const QString& folder)
{
    // Another folder is read afresh: a reading of the last one no longer matters.
    FFollowFirstLocal = false;
    FLocalReReading = false;
    FLocalReReadAgain = false;
    FLocalReReadGuard.stop();
    const QString path = QDir::cleanPath(folder.isEmpty() ? QDir::homePath() : folder);
    F.HomeDirList->setRootIndex(F.HomeDirModel->setRootPath(path));
    // The chooser lists the way down from "/" to the folder, the folder itself chosen.
    QStringList chain{path};
    for (QString up = path; up != QLatin1String("/") && up.lastIndexOf(QLatin1Char('/')) >= 0;) {
        up = up.left(std::max<qsizetype>(up.lastIndexOf(QLatin1Char('/')), 1));
        chain.prepend(up);
    }
    F.HomeDirCombo->clear();
    for (const QString& step : chain)
        F.HomeDirCombo->addItem(QDir::toNativeSeparators(step));
    F.HomeDirCombo->setCurrentIndex(F.HomeDirCombo->count() - 1);
}

void TMainWindowViews::ReReadLocalFolder()
{
    if (FLocalReReading) {
        FLocalReReadAgain = true;
        return;
    }
    StartLocalReRead();
}

void TMainWindowViews::LocalFolderLoaded(const QString& path)
{
    if (!FLocalReReading || QDir(path) != QDir(F.HomeDirModel->rootPath()))
        return;
    FLocalReReading = false;
    FLocalReReadGuard.stop();
    if (FLocalReReadAgain) {
        FLocalReReadAgain = false;
        StartLocalReRead();
    }
}

void TMainWindowViews::StartLocalReRead()
{
    FLocalReReading = true;
    FLocalReReadGuard.start(LocalReReadGuardMs);
    // The folder model reads a folder once and then follows the file system's notices; a root
    // set anew is read again, and its items and the current one stay where they still are.
    QFileSystemModel* model = F.HomeDirModel;
    const QString path = model->rootPath();
    model->setRootPath(QString());
    F.HomeDirList->setRootIndex(model->setRootPath(path));
}

void TMainWindowViews::SelectFirstLocalItem()
{
    FFollowFirstLocal = true;
    FFirstLocalPick = QPersistentModelIndex();
    PickFirstLocalItem();
}

void TMainWindowViews::PickFirstLocalItem()
{
    QTreeView* list = F.HomeDirList;
    const QModelIndex first = F.HomeDirModel->index(0, 0, list->rootIndex());
    if (!first.isValid())
        return;
    list->setCurrentIndex(first);
    list->selectionModel()->select(first, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    FFirstLocalPick = first;
}

void TMainWindowViews::FollowFirstLocalItem()
{
    if (!FFollowFirstLocal)
        return;
    // The folder view reads its folder in the background and sorts what came in after a while:
    // the row picked first may have moved down. It is picked again until the user chooses.
    const QModelIndexList selected = F.HomeDirList->selectionModel()->selectedRows();
    const bool untouched = FFirstLocalPick.isValid()
                               ? selected.size() == 1 && selected.first() == FFirstLocalPick &&
                                     F.HomeDirList->currentIndex().siblingAtColumn(0) == FFirstLocalPick
                               : selected.isEmpty();
    if (!untouched) {
        FFollowFirstLocal = false;
        return;
    }
    if (!FFirstLocalPick.isValid() || FFirstLocalPick.row() != 0)
        PickFirstLocalItem();
}

bool TMainWindowViews::LocalHasSelection()
{
    return !F.HomeDirList->selectionModel()->selectedRows().isEmpty();
}

void TMainWindowViews::AddFirstLocalItemToSelection()
{
    const QModelIndex first = F.HomeDirModel->index(0, 0, F.HomeDirList->rootIndex());
    if (first.isValid())
        F.HomeDirList->selectionModel()->select(first, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

QString TMainWindowViews::CurrentLocalPath()
{
    const QModelIndex current = F.HomeDirList->currentIndex();
    return current.isValid() ? F.HomeDirModel->filePath(current) : QString();
}

QString TMainWindowViews::LocalPathAt(const QModelIndex& index) const
{
    return index.isValid() ? F.HomeDirModel->filePath(index) : QString();
}

QStringList TMainWindowViews::SelectedLocalPaths()
{
    QModelIndexList rows = F.HomeDirList->selectionModel()->selectedRows();
    // In list order (the folder model keeps its rows in the order shown), not in the order of
    // selecting.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList paths;
    for (const QModelIndex& row : rows)
        if (row.parent() == F.HomeDirList->rootIndex())
            paths << F.HomeDirModel->filePath(row);
    return paths;
}

QString TMainWindowViews::LocalComboPath()
{
    return F.HomeDirCombo->currentText();
}

void TMainWindowViews::FocusLocalList()
{
    F.HomeDirList->setFocus();
}

// ---- the queue -----------------------------------------------------------------------------

int TMainWindowViews::QueueRowCount()
{
    return F.QueueListView->topLevelItemCount();
}

int TMainWindowViews::SelectedQueueRow()
{
    const QList<QTreeWidgetItem*> selected = F.QueueListView->selectedItems();
    return selected.isEmpty() ? -1 : F.QueueListView->indexOfTopLevelItem(selected.first());
}

void TMainWindowViews::FocusAndSelectQueueRow(int row)
{
    QTreeWidgetItem* item = F.QueueListView->topLevelItem(row);
    if (item == nullptr)
        return;
    F.QueueListView->setCurrentItem(item, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TMainWindowViews::DeselectQueueRow(int row)
{
    if (QTreeWidgetItem* item = F.QueueListView->topLevelItem(row))
        item->setSelected(false);
}

void TMainWindowViews::ClearQueueSelection()
{
    F.QueueListView->clearSelection();
}

void TMainWindowViews::EnableLocalDrag(bool enabled)
{
    F.HomeDirList->setDragEnabled(enabled);
}

bool TMainWindowViews::HasCurrentLocalItem()
{
    return F.HomeDirList->currentIndex().isValid();
}
