// The transfer queue in the real main window on a scripted engine: the commands through their
// menus, pop-ups and tool buttons with the rows and selections of the real queue view, drops
// from both panes, the scroll position across a rebuilt row, and a queue that survives a close
// and a restart for its own site only, through the real data files.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>

#include "ClientTestUtil.h"
#include "FTPMain.h"
#include "MainWindowViews.h"
#include "ScriptedWindow.h"
#include "SiteListConnect.h"
#include "work/LiveQueue.h"
#include "StateTestRecorders.h"
#include "TestEnv.h"
#include "dialogs/Connect.h"
#include "model/DataFiles.h"
#include "work/RemotePane.h"
#include "work/TransferQueue.h"
#include "WaitUntil.h"

using clienttest::WaitUntil;

namespace {

using clienttest::UnixLine;

QStringList RowTexts(QTreeWidget* view, int column)
{
    QStringList texts;
    for (int i = 0; i < view->topLevelItemCount(); ++i)
        texts << view->topLevelItem(i)->text(column);
    return texts;
}

int SelectedRow(QTreeWidget* view)
{
    const QList<QTreeWidgetItem*> selected = view->selectedItems();
    return selected.size() == 1 ? view->indexOfTopLevelItem(selected.first()) : (selected.isEmpty() ? -1 : -2);
}

class MainWindowQueueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clienttest::ResetState();
        window = clienttest::CreateScriptedForms();
        ftp = window.Ftp;
        ftp->Dirs["/"] = {UnixLine('-', 2560, "notes.txt"), UnixLine('d', 4096, "pub"),
                          UnixLine('-', 100, "zz.txt")};
        form = MainForm;
        AppState().DataFolder = QString::fromStdString(quendtest::makeTempDir("data")) + "/";
        local = QString::fromStdString(quendtest::makeTempDir("queue-pane"));
        for (const char* name : {"a.txt", "b.txt"}) {
            QFile f(local + "/" + name);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("12345");
        }
        ASSERT_TRUE(QDir(local).mkdir("c-folder"));
    }
    void TearDown() override { DestroyForms(); }

    // The first activation opens the site list; a site is added and connected to.
    void Connect()
    {
        clienttest::AddSiteAndConnect(*form, *ftp, 3);
        ASSERT_EQ(form->RemoteDirList->topLevelItemCount(), 3);
    }
    void ShowLocalFolder()
    {
        form->SetLocalFolder(local);
        QFileSystemModel* model = form->HomeDirModel;
        // The rows are selected by position: wait for the model's delayed sort too, not only for
        // the three rows (under load they come in unsorted first).
        const auto names = [&] {
            QStringList n;
            const QModelIndex root = form->HomeDirList->rootIndex();
            for (int r = 0; r < model->rowCount(root); ++r)
                n << model->index(r, 0, root).data().toString();
            return n;
        };
        const QStringList sorted({"c-folder", "a.txt", "b.txt"});
        WaitUntil([&] { return names() == sorted; });
        ASSERT_EQ(names(), sorted);
    }
    // Selects the local items of these rows (in the order given).
    void SelectLocal(std::initializer_list<int> rows)
    {
        form->HomeDirList->clearSelection();
        for (int r : rows)
            form->HomeDirList->selectionModel()->select(
                form->HomeDirModel->index(r, 0, form->HomeDirList->rootIndex()),
                QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    void SelectRemote(std::initializer_list<int> rows)
    {
        form->RemoteDirList->clearSelection();
        for (int r : rows)
            form->RemoteDirList->topLevelItem(r)->setSelected(true);
    }
    void Trigger(const char* action)
    {
        QAction* a = form->findChild<QAction*>(action);
        ASSERT_NE(a, nullptr) << action;
        ASSERT_TRUE(a->isEnabled()) << action;
        a->trigger();
    }
    void ClickQueueRow(int row)
    {
        QTreeWidget* view = form->QueueListView;
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualItemRect(view->topLevelItem(row)).center());
    }
    QString Panel(int i) const { return form->StatusBar1->PanelText(i); }

    clienttest::TScriptedWindow window;
    TMainForm* form = nullptr;
    clienttest::TScriptedFtpEngine* ftp = nullptr;
    QString local;
};

TEST_F(MainWindowQueueTest, TheCommandsThroughTheirControlsWithTheRealQueueView)
{
    Connect();
    QTreeWidget* view = form->QueueListView;
    // Remote rows: "pub", "notes.txt", "zz.txt" (folders first).
    SelectRemote({2, 0});
    Trigger("AddtoQueue1");
    EXPECT_EQ(RowTexts(view, 0), QStringList({"pub", "zz.txt"}));
    EXPECT_EQ(view->topLevelItem(0)->text(2), "File Folder");
    EXPECT_EQ(view->topLevelItem(1)->text(4), "/");
    EXPECT_EQ(Panel(7), "Queue: 100   B in 2 file(s)");

    // The Transfer menu's item follows the active pane: remote after connecting, then local.
    ASSERT_EQ(AppState().ActivePane, apRemote);
    SelectRemote({1});
    Trigger("Addtoqueue3");
    // Local rows: "c-folder", "a.txt", "b.txt" (folders first).
    ShowLocalFolder();
    SelectLocal({2, 1});
    AppState().ActivePane = apLocal;
    form->ToolButton15->click();
    Trigger("AddtoQueue2");
    EXPECT_EQ(RowTexts(view, 0), QStringList({"pub", "zz.txt", "notes.txt", "a.txt", "b.txt", "a.txt", "b.txt"}));
    EXPECT_EQ(RowTexts(view, 3).mid(3), QStringList({"Upload", "Upload", "Upload", "Upload"}));
    EXPECT_EQ(view->topLevelItem(3)->text(1), local + "/");
    EXPECT_EQ(Panel(7), "Queue: 2 KB in 7 file(s)");
    EXPECT_EQ(SelectedRow(view), -1);

    // Moves: the moved row is the current and the only selected one.
    ClickQueueRow(2);
    Trigger("Movetotop2");
    EXPECT_EQ(RowTexts(view, 0).mid(0, 3), QStringList({"notes.txt", "pub", "zz.txt"}));
    EXPECT_EQ(SelectedRow(view), 0);
    EXPECT_EQ(view->currentItem(), view->topLevelItem(0));
    Trigger("Moveonedown1");
    EXPECT_EQ(RowTexts(view, 0).mid(0, 3), QStringList({"pub", "notes.txt", "zz.txt"}));
    EXPECT_EQ(SelectedRow(view), 1);
    Trigger("Moveoneup2");
    EXPECT_EQ(SelectedRow(view), 0);

    // The tool bar's removal and the menu's both leave the total of what stays (notes.txt's
    // 2560 bytes go); neither leaves a selected row.
    form->ToolButton16->click();
    EXPECT_EQ(view->topLevelItemCount(), 6);
    EXPECT_EQ(Panel(7), "Queue: 120   B in 6 file(s)");
    EXPECT_EQ(SelectedRow(view), -1);
    ClickQueueRow(0);
    Trigger("Removefromqueue3");
    EXPECT_EQ(RowTexts(view, 0), QStringList({"zz.txt", "a.txt", "b.txt", "a.txt", "b.txt"}));
    // A folder's removal takes nothing off.
    EXPECT_EQ(Panel(7), "Queue: 120   B in 5 file(s)");
    EXPECT_EQ(SelectedRow(view), -1);

    // An aborted entry reset from the Queue menu reads "Ready" and is no longer selected.
    MainForm->Parts().Live->MarkAborted(MainForm->Parts().Live->At(1).Id);
    view->topLevelItem(1)->setText(5, "Aborted");
    ClickQueueRow(1);
    Trigger("Resetselectedststus1");
    EXPECT_EQ(view->topLevelItem(1)->text(5), "Ready");
    EXPECT_EQ(SelectedRow(view), -1);
    MainForm->Parts().Live->MarkAborted(MainForm->Parts().Live->At(3).Id);
    view->topLevelItem(3)->setText(5, "Aborted");
    Trigger("Resetallststuses1");
    EXPECT_EQ(view->topLevelItem(3)->text(5), "Ready");

    Trigger("Removeallfromqueue2");
    EXPECT_EQ(view->topLevelItemCount(), 0);
    EXPECT_EQ(MainForm->Parts().Live->Count(), 0);
    EXPECT_EQ(Panel(7), "");
}

TEST_F(MainWindowQueueTest, DropsFromBothPanesAddThatPanesSelection)
{
    Connect();
    ShowLocalFolder();
    QTreeWidget* view = form->QueueListView;
    TMainWindowViews& views = *form->Parts().Views;
    // Where the drags of the two panes come from, as their real widgets report it.
    const TDragSource remote = views.DragSourceOf(form->RemoteDirList->viewport());
    const TDragSource localList = views.DragSourceOf(form->HomeDirList->viewport());
    EXPECT_EQ(remote, TDragSource::ListView);
    EXPECT_EQ(localList, TDragSource::LocalList);

    // The queue view takes a drag; a drop without a source in this program adds nothing.
    QMimeData data;
    data.setText("x");
    const QPoint at = view->viewport()->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(view->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(view->viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(view->topLevelItemCount(), 0);

    // Offscreen a drop carries no source, so the drops of the two panes come in by their kind.
    SelectRemote({2, 1});
    form->QueueListViewDragDrop(remote);
    SelectLocal({2, 0});
    form->QueueListViewDragDrop(localList);
    EXPECT_EQ(RowTexts(view, 0), QStringList({"notes.txt", "zz.txt", "c-folder", "b.txt"}));
    EXPECT_EQ(RowTexts(view, 3), QStringList({"Download", "Download", "Upload", "Upload"}));
    EXPECT_EQ(view->topLevelItem(2)->text(2), "File Folder");
    EXPECT_EQ(view->topLevelItem(3)->text(2), "5");
}

TEST_F(MainWindowQueueTest, ARebuiltRowKeepsTheScrollPosition)
{
    form->show();
    WaitUntil([] { return ConnectForm->isVisible(); });
    TTransferQueue& queue = *form->Parts().Queue;
    for (int i = 0; i < 200; ++i)
        queue.AddLocalToQueue(QString("/none/f%1").arg(i, 3, 10, QChar('0')), "/none", -1);
    QTreeWidget* view = form->QueueListView;
    // The first row is current and selected, and aborted; the view shows the end of the queue.
    view->setCurrentItem(view->topLevelItem(0));
    MainForm->Parts().Live->MarkAborted(MainForm->Parts().Live->At(0).Id);
    QScrollBar* bar = view->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum());
    const int before = bar->value();
    queue.ResetSelectedStatus();
    EXPECT_EQ(view->topLevelItem(0)->text(5), "Ready");
    EXPECT_EQ(SelectedRow(view), -1);
    EXPECT_EQ(bar->value(), before);
}

// The queue is stored per site on close and comes back at the next start for that site only.
TEST(MainWindowQueueRestart, AQueueComesBackForItsOwnSiteOnly)
{
    const QString folder = QString::fromStdString(quendtest::makeTempDir("data")) + "/";
    const QString files = QString::fromStdString(quendtest::makeTempDir("queue-files"));
    {
        QFile f(files + "/up.bin");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(3000, 'x'));
    }
    auto start = [&folder] {
        clienttest::ResetState();
        clienttest::CreateScriptedForms();
        AppState().DataFolder = folder;
        MainForm->show();
        WaitUntil([] { return !AppState().FirstActivation; });
        ASSERT_FALSE(AppState().FirstActivation);
        ConnectForm->hide();
        MainForm->setEnabled(true);
    };
    auto closeWindow = [] {
        EXPECT_TRUE(MainForm->close());
        DestroyForms();
    };

    // First run: two sites; the first one's queue gets an upload and a download.
    start();
    TClientState& st = AppState();
    AddSite(st, "first");
    AddSite(st, "second");
    st.SelectedSite = 0;
    TTransferQueue& queue = *MainForm->Parts().Queue;
    ASSERT_EQ(queue.AddLocalToQueue(files + "/up.bin", files, -1), TQueueAdd::Added);
    st.RemoteLastIndex = 0;
    st.RemoteEntries[0] = {"down.iso", 5LL << 30, "", false};
    st.CurrentRemoteDir = "/pub/";
    ASSERT_EQ(queue.AddRemoteToQueue("down.iso", -1), TQueueAdd::Added);
    const QStringList rows = RowTexts(MainForm->QueueListView, 0);
    closeWindow();

    // Second run: the first site is current, its queue is back with its rows and summary.
    start();
    ASSERT_EQ(AppState().LastSiteIndex, 1);
    QTreeWidget* view = MainForm->QueueListView;
    EXPECT_EQ(RowTexts(view, 0), rows);
    EXPECT_EQ(RowTexts(view, 0), QStringList({"up.bin", "down.iso"}));
    EXPECT_EQ(RowTexts(view, 1), QStringList({files + "/", MainForm->LocalFolder()}));
    EXPECT_EQ(RowTexts(view, 2), QStringList({"2 KB", "5242880 KB"}));
    EXPECT_EQ(RowTexts(view, 4), QStringList({"/", "/pub/"}));
    EXPECT_EQ(MainForm->StatusBar1->PanelText(7), "Queue: 5242882 KB in 2 file(s)");
    EXPECT_NE(MainForm->Parts().Live->At(0).Id, 0u);
    // The second site becomes current without a load: the queue stays the first site's.
    AppState().SelectedSite = 1;
    closeWindow();

    // Third run: the second site is current and has no queue; the first one's is still stored.
    start();
    EXPECT_EQ(AppState().SelectedSite, 1);
    EXPECT_EQ(MainForm->QueueListView->topLevelItemCount(), 0);
    EXPECT_EQ(MainForm->Parts().Live->Count(), 0);
    EXPECT_EQ(MainForm->StatusBar1->PanelText(7), "Queue: 0   B in 0 file(s)");
    EXPECT_EQ(QFileInfo(folder + QueueFileName).size(), 2 * QueueRecordSize);
    EXPECT_EQ(AppState().QueueStores[0].Count, 2);
    closeWindow();
}

}  // namespace
