// What the window shows is what happened: every way a connection ends leaves the whole
// disconnected state (checked against one table of every command); rows never claim work that
// is not going on; a failed run stays in sight (panel 0 and its first red line) while the
// reconnect logs its lines; the queue's total is the sum of its entries after every command.
#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QMessageBox>
#include <QLineEdit>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QFileSystemModel>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>

#include "ScriptedRunWindow.h"
#include "platform/Tray.h"
#include "dialogs/Connect.h"
#include "dialogs/EnterDir.h"
#include "work/StatusLog.h"

namespace {

using clienttest::UnixLine;

// Every command of the window with what it is while no connection is up: the tool bar, the
// menus and the three pop-ups. The local pane's own commands and the queue's edits work without
// a connection; ReConnect always can.
const std::map<std::string, bool> DisconnectedTable = {
    {"ToolButton1", true},      {"ToolButton2", true},        {"ToolButton3", false},     {"ToolButton4", true},
    {"ToolButton6", false},     {"ToolButton7", false},       {"ToolButton15", false},    {"ToolButton16", false},
    {"ToolButton8", false},     {"ToolButton10", false},      {"ToolButton11", true},     {"ToolButton13", true},
    {"ToolButton18", true},     {"ToolButton20", true},       {"RemoteDirList", false},   {"RemoteDirCombo", false},
    {"RemoteDirUpButton", false},
    // The main menu.
    {"Sitelist1", true},        {"ReConnect1", false},        {"DisConnect1", false},     {"N11", true},
    {"Main1", true},            {"Download2", false},         {"Upload2", false},         {"ransferqueue1", false},
    {"Addtoqueue3", false},     {"Stop1", false},             {"Refresh3", true},         {"Rename3", true},
    {"Makedirectory2", true},   {"Delete3", true},            {"Addtoqueue4", false},     {"Removefromqueue3", true},
    {"Removeallfromqueue2", true}, {"Resetselectedststus1", true}, {"Resetallststuses2", true},
    {"Movetotop2", true},       {"Moveoneup2", true},         {"Moveonedown2", true},
    {"Connecttohomesite1", true}, {"About1", true},
    // The remote pane's pop-up.
    {"Download1", false},       {"AddtoQueue1", false},       {"MakeDir1", false},        {"Rename1", false},
    {"Delete1", false},         {"ChangeDirUp1", false},      {"GotoDirectory1", false},  {"Homedirectory1", false},
    {"Refresh1", false},
    // The local pane's pop-up.
    {"Upload1", false},         {"AddtoQueue2", false},       {"MakeDirectory1", true},   {"Rename2", true},
    {"Delete2", true},          {"ChangeDirectoryUp1", true}, {"GotoDirectory2", true},   {"Refresh2", true},
    // The queue's pop-up.
    {"TransferQueue1", false},  {"RemovefromQueue1", true},   {"RemoveallFromQueue1", true}, {"ResetStetsu1", true},
    {"Resetallststuses1", true}, {"Movetotop1", true},        {"Moveoneup1", true},       {"Moveonedown1", true},
};

class WindowStatesTest : public clienttest::ScriptedRunTest {
protected:
    void SetUp() override
    {
        ScriptedRunTest::SetUp();
        TClientState& st = AppState();
        st.LastSiteIndex = 0;
        st.SelectedSite = 0;
        st.FTPSites[0] = NewSiteRecord(st);
        st.FTPSites[0].Label = "site";
        st.FTPSites[0].Retries = 1;
        st.FTPSites[0].Delay = 1;
        st.QueueStores[0].Name = "site";
        ftp->Dirs["/"] = {UnixLine('d', 4096, "pub"), UnixLine('d', 4096, "many")};
        ftp->Dirs["/many"] = {UnixLine('-', 10, "a")};
        st.ActivePane = apRemote;
        form->Parts().Views->ShowConnectedState();
        form->RefreshRemoteDir("/pub");
    }

    // The whole disconnected state: every command against the table, the pane empty, panel 0.
    void ExpectDisconnected()
    {
        QApplication::processEvents();
        for (const auto& [name, on] : DisconnectedTable) {
            QObject* control = form->findChild<QObject*>(QString::fromStdString(name));
            ASSERT_NE(control, nullptr) << name;
            if (auto* widget = qobject_cast<QWidget*>(control)) {
                EXPECT_EQ(widget->isEnabled(), on) << name;
            } else if (auto* action = qobject_cast<QAction*>(control)) {
                EXPECT_EQ(action->isEnabled(), on) << name;
            }
        }
        EXPECT_EQ(form->RemoteDirList->topLevelItemCount(), 0);
        EXPECT_EQ(form->RemoteDirCombo->currentText(), "");
        EXPECT_EQ(form->StatusBar1->PanelText(0), "Disconnected");
    }
    // The run's connection ended for good: the reconnect's one try fails.
    void ServerGoneForGood() { ftp->Outcomes = {false, false, false}; }
    bool RunOver()
    {
        return QTest::qWaitFor([] { return !AppState().QueueRunActive && !MainForm->Parts().Connection->RunActive(); },
                               5000);
    }
    QStringList Log() const { return clienttest::LogLines(*form); }
    int FirstRedLineFrom(int from) const
    {
        const QList<int> red = clienttest::RedLineIndexes(*form, from);
        return red.isEmpty() ? -1 : red.first();
    }
    bool LineInView(int line) const
    {
        form->LogLineCount();
        QTextEdit* log = form->StatusList;
        const QTextBlock block = log->document()->findBlockByNumber(line);
        const QRectF at = log->document()->documentLayout()->blockBoundingRect(block);
        const double top = at.top() - log->verticalScrollBar()->value();
        return top >= 0 && top + at.height() <= log->viewport()->height() + 0.5;
    }

};

TEST_F(WindowStatesTest, DisConnectDuringAListingLeavesTheWholeDisconnectedState)
{
    ftp->DuringList = [this] { form->ToolButton3->click(); };
    form->RefreshRemoteDir("/many");
    ExpectDisconnected();
    EXPECT_TRUE(Log().contains("The listing of /many/ failed: Not connected.")) << Log().join("\n").toStdString();

    // Transfer queue, pressed anyway (its shortcut of a moment before): nothing runs, and the log
    // says why.
    Queue("a", 10, "Download");
    ftp->Commands.clear();
    form->Parts().Runner->RunQueue();
    EXPECT_TRUE(ftp->Commands.empty());
    EXPECT_TRUE(prompts->Asked.empty());
    EXPECT_EQ(Log().last(), QueueNeedsConnectionText());
    EXPECT_EQ(form->QueueListView->topLevelItem(0)->text(5), "Ready");
    EXPECT_EQ(ftp->ConnectAttempts, 0);
}

TEST_F(WindowStatesTest, EveryOtherWayOfEndingLeavesTheWholeDisconnectedState)
{
    struct Case {
        const char* how;
        std::function<void()> end;
    };
    const Case cases[] = {
        {"DisConnect during a transfer",
         [&] {
             ServerFile("/pub", "big", std::string(100000, 'b'));
             Queue("big", 100000, "Download");
             ftp->DuringTransfer = [&](int64_t done) {
                 if (done >= 8192 && ftp->Up)
                     form->ToolButton3->click();
             };
             form->Parts().Runner->RunQueue();
         }},
        {"the server killed during a transfer, its one try to reconnect used up",
         [&] {
             ServerFile("/pub", "big2", std::string(100000, 'b'));
             Queue("big2", 100000, "Download");
             ServerGoneForGood();
             ftp->DuringTransfer = [&](int64_t done) {
                 if (done >= 8192 && ftp->Up) {
                     ftp->Disconnect();
                     throw std::runtime_error("Connection Closed Gracefully.");
                 }
             };
             form->Parts().Runner->RunQueue();
         }},
        {"the tries of a connection used up",
         [&] {
             form->ToolButton3->click();
             ServerGoneForGood();
             AppState().FTPSites[0].Retries = 2;
             form->ToolButton2->click();
         }},
        {"a switch to a site that cannot be reached",
         [&] {
             ServerGoneForGood();
             form->Parts().StartConnectAttempts();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        ftp->Up = true;
        ftp->Outcomes.clear();
        ftp->DuringTransfer = nullptr;
        AppState().FTPSites[0].Retries = 1;
        form->Parts().Live->Reset();
        AppState().ActivePane = apRemote;
        form->Parts().Views->ShowConnectedState();
        form->RefreshRemoteDir("/pub");
        ASSERT_TRUE(form->RemoteDirUpButton->isEnabled());
        c.end();
        ASSERT_TRUE(RunOver());
        ftp->DuringTransfer = nullptr;
        ExpectDisconnected();
        for (int i = 0; i < form->QueueListView->topLevelItemCount(); ++i)
            EXPECT_NE(form->QueueListView->topLevelItem(i)->text(5), "Downloading");
    }
}

// A local target that is no file ends the run: the row is the entry's own again, and the
// failure stays on the status bar.
TEST_F(WindowStatesTest, AFolderOrAPipeAtTheDownloadTargetLeavesTheRowReady)
{
    const std::map<std::string, std::function<void(const std::string&)>> targets = {
        {"a folder", [](const std::string& path) { ::mkdir(path.c_str(), 0755); }},
        {"a named pipe", [](const std::string& path) { ::mkfifo(path.c_str(), 0644); }},
    };
    for (const auto& [kind, make] : targets) {
        SCOPED_TRACE(kind);
        const QString name = kind == "a folder" ? "big7.bin" : "pipe7.bin";
        ServerFile("/pub", name.toStdString(), std::string(5000, '7'));
        make(QFile::encodeName(local + name).toStdString());
        form->Parts().Live->Reset();
        Queue(name, 5000, "Download");
        form->Parts().Runner->RunQueue();
        ASSERT_TRUE(RunOver());
        EXPECT_EQ(form->QueueListView->topLevelItem(0)->text(5), "Ready");
        EXPECT_EQ(form->StatusBar1->PanelText(0), RunFailedPanelText);
        EXPECT_TRUE(Log().last().contains(kind == "a folder" ? "is a folder" : "is a named pipe"))
            << Log().last().toStdString();
        // The user's next command ends the notice.
        form->ToolButton11->click();
        EXPECT_EQ(form->StatusBar1->PanelText(0), "Ready");
    }
}

// A failure, then the reconnect's lines: its first red line stays in the six-line log, panel 0
// says the run failed, until the user's next command.
TEST_F(WindowStatesTest, ARefusedUploadAndAnUnwritableDownloadFolderStayInSight)
{
    // Root writes everywhere but into /sys.
    const QString unwritable = ::geteuid() == 0 ? QStringLiteral("/sys/") : [] {
        const QString dir = QString::fromStdString(quendtest::makeTempDir("unwritable")) + "/";
        ::chmod(QFile::encodeName(dir).constData(), 0500);
        return dir;
    }();
    struct Case {
        const char* what;
        std::function<void()> queue;
        QString line;   // the failure's first red line
    };
    const Case cases[] = {
        {"a refused upload",
         [&] {
             LocalFile("up.bin", "data");
             Queue("up.bin", 4, "Upload");
             ftp->FailOn = "APPE";
         },
         "The transfer failed: 550 APPE failed."},
        {"a download into a folder nobody may write",
         [&] {
             ServerFile("/pub", "down.bin", "data");
             Queue("down.bin", 4, "Download", TQueueStatus::Ready, "/pub/", unwritable);
         },
         "The transfer failed: Cannot create file " + unwritable + "down.bin: " +
             QString::fromLocal8Bit(std::strerror(EACCES))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ftp->FailOn.clear();
        form->Parts().Live->Reset();
        c.queue();
        // The reconnect logs twenty lines, as a real server's greeting and login do.
        ftp->DuringConnect = [this] {
            ftp->FailOn.clear();
            for (int i = 0; i < 20; ++i)
                form->NetFTP1Status(0, QStringLiteral("reconnect line %1").arg(i));
        };
        const int before = form->LogLineCount();
        form->Parts().Runner->RunQueue();
        ASSERT_TRUE(RunOver());
        ASSERT_TRUE(QTest::qWaitFor([this] { return ftp->Up && form->StatusBar1->PanelText(0) != "Connecting"; }, 5000));
        const int red = FirstRedLineFrom(before);
        ASSERT_GE(red, 0);
        EXPECT_EQ(form->LogLine(red), c.line);
        EXPECT_GT(form->LogLineCount(), red + 20);
        EXPECT_TRUE(LineInView(red));
        EXPECT_EQ(form->StatusBar1->PanelText(0), RunFailedPanelText);
        EXPECT_EQ(form->QueueListView->topLevelItem(0)->text(5), "Ready");

        form->ToolButton11->click();
        EXPECT_EQ(form->StatusBar1->PanelText(0), "Ready");
        EXPECT_TRUE(LineInView(form->LogLineCount() - 1));
        ftp->DuringConnect = nullptr;
    }
}

// The remote pane's own controls are commands too: after each, the failed run's notice is gone
// and the log shows its newest line, where a failure of the new listing would be.
TEST_F(WindowStatesTest, TheRemotePanesOwnControlsEndTheNoticeOfAFailedRun)
{
    const std::pair<const char*, std::function<void()>> commands[] = {
        {"the remote DirUp", [&] { form->RemoteDirUpButton->click(); }},
        {"a folder chosen in the path box",
         [&] {
             form->RemoteDirCombo->addItem("/pub/");
             emit form->RemoteDirCombo->activated(form->RemoteDirCombo->count() - 1);
         }},
        {"a double click on a folder",
         [&] {
             form->RefreshRemoteDir("/");
             QTreeWidgetItem* pub = form->RemoteDirList->findItems("pub", Qt::MatchExactly)[0];
             form->RemoteDirList->setCurrentItem(pub);
             emit form->RemoteDirList->itemDoubleClicked(pub, 0);
         }},
    };
    for (const auto& [what, command] : commands) {
        SCOPED_TRACE(what);
        // A run that fails on a local fault, with no reconnect after it.
        form->RefreshRemoteDir("/pub");
        ServerFile("/pub", "dir.bin", "data");
        ::mkdir(QFile::encodeName(local + "dir.bin").constData(), 0755);
        form->Parts().Live->Reset();
        Queue("dir.bin", 4, "Download");
        form->Parts().Runner->RunQueue();
        ASSERT_TRUE(RunOver());
        ASSERT_EQ(form->StatusBar1->PanelText(0), RunFailedPanelText);
        for (int i = 0; i < 10; ++i)
            form->NetFTP1Status(0, QStringLiteral("a line after the failure %1").arg(i));

        command();
        ASSERT_TRUE(QTest::qWaitFor([this] { return !form->Parts().RemoteSequence.Running(); }, 5000));
        EXPECT_EQ(form->StatusBar1->PanelText(0), "Ready");
        EXPECT_TRUE(LineInView(form->LogLineCount() - 1));
        ftp->Dirs["/pub"].pop_back();
    }
}

// After every queue command, a run's removal and a load, the total is the sum of what the queue
// holds; removing the entry that runs with the tool bar included.
TEST_F(WindowStatesTest, TheQueueTotalIsTheSumOfItsEntriesAfterEveryCommand)
{
    TLiveQueue& live = *form->Parts().Live;
    auto expectSum = [&](const char* after) {
        int64_t sum = 0;
        for (int i = 0; i < live.Count(); ++i)
            if (!live.At(i).IsFolder && live.At(i).Size >= 0)
                sum += live.At(i).Size;
        EXPECT_EQ(live.TotalSize(), sum) << after;
        const QString panel = form->StatusBar1->PanelText(7);
        if (!panel.isEmpty() || sum != 0) {
            EXPECT_EQ(panel, QueueSummaryText(sum, live.Count())) << after;
        }
    };
    auto select = [&](int row) { form->QueueListView->setCurrentItem(form->QueueListView->topLevelItem(row)); };

    ServerFile("/pub", "big", std::string(300000, 'b'));
    Queue("big", 300000, "Download");
    Queue("other", 7 << 20, "Download");
    expectSum("adds");
    // The running entry removed from the tool bar, in the middle of its transfer.
    ftp->DuringTransfer = [&](int64_t done) {
        if (done >= 8192 && live.Count() == 2) {
            select(0);
            form->ToolButton16->click();
            expectSum("the tool bar's removal of the running entry");
        }
    };
    form->Parts().Runner->TransferQueue(1);
    ftp->DuringTransfer = nullptr;
    ASSERT_TRUE(RunOver());
    expectSum("the run");
    EXPECT_EQ(form->StatusBar1->PanelText(7), "Queue: 7168 KB in 1 file(s)");

    Queue("dir", -1, "Download");
    Queue("c", 100, "Upload");
    expectSum("more adds");
    select(2);
    form->Movetotop1->trigger();
    expectSum("a move");
    live.MarkAborted(live.At(0).Id);
    select(0);
    form->ResetStetsu1->trigger();
    expectSum("a reset");
    select(1);
    form->RemovefromQueue1->trigger();
    expectSum("the menu's removal");
    form->RemoveallFromQueue1->trigger();
    expectSum("remove all");
    Queue("d", 300, "Download");
    Queue("e", 5000, "Download");
    live.SaveToStore();
    live.Reset();
    EXPECT_TRUE(live.LoadFromStore("site"));
    live.ShowSettledSummary();
    EXPECT_EQ(live.Count(), 2);
    expectSum("a load");
}

// Stop of an upload leaves a part of the file on the server: the pane lists it, as after a
// finished upload.
TEST_F(WindowStatesTest, AStoppedUploadHasTheRemotePaneReadAgain)
{
    LocalFile("part.bin", std::string(50000, 'p'));
    Queue("part.bin", 50000, "Upload");
    ftp->DuringTransfer = [&](int64_t done) {
        if (done >= 8192 && AppState().TransferActive)
            form->Parts().Progress->Stop();
    };
    ftp->Outcomes = {true};
    form->Parts().Runner->RunQueue();
    ftp->DuringTransfer = nullptr;
    ASSERT_TRUE(RunOver());
    ASSERT_TRUE(QTest::qWaitFor([this] { return ftp->Up && !form->Parts().RemoteSequence.Running(); }, 5000));
    QStringList rows;
    for (int i = 0; i < form->RemoteDirList->topLevelItemCount(); ++i)
        rows << form->RemoteDirList->topLevelItem(i)->text(0);
    EXPECT_TRUE(rows.contains("part.bin")) << rows.join(",").toStdString();
    // A Stop is no failure to point at.
    EXPECT_NE(form->StatusBar1->PanelText(0), RunFailedPanelText);
}

// A link's size is not known: the question and the queue say so.
TEST_F(WindowStatesTest, AnUnknownSizeReadsAsUnknown)
{
    ftp->Dirs["/pub"] = {"lrwxrwxrwx 1 u g 10 Jan 01 2024 link.txt -> normal.txt"};
    ftp->Files["/pub/link.txt"] = "abc";
    form->RefreshRemoteDir("/pub");
    form->RemoteDirList->topLevelItem(0)->setSelected(true);
    form->Parts().Queue->AddRemoteSelection();
    EXPECT_EQ(form->QueueListView->topLevelItem(0)->text(2), "unknown");
    LocalFile("link.txt", "x");
    prompts->ExistsDefault = eaSkip;
    form->Parts().Runner->RunQueue();
    ASSERT_TRUE(RunOver());
    ASSERT_EQ(prompts->ExistsQuestions.size(), 1u);
    EXPECT_EQ(prompts->ExistsQuestions[0].IncomingSize, "unknown");
    EXPECT_EQ(prompts->ExistsQuestions[0].ExistingSize, "1 bytes");
}

// The new-name prompt for a target that exists says why it comes back.
TEST_F(WindowStatesTest, ARenameOntoANameThatExistsSaysWhy)
{
    ServerFile("/pub", "f.txt", "new");
    LocalFile("f.txt", "old");
    LocalFile("taken.txt", "other");
    Queue("f.txt", 3, "Download");
    prompts->ExistsAnswers = {eaRename};
    prompts->NewNames = {"taken.txt", "a/b", "free.txt"};
    form->Parts().Runner->RunQueue();
    ASSERT_TRUE(RunOver());
    EXPECT_EQ(prompts->Messages(), QStringList({NameTakenText("taken.txt"), NameNotUsableText("a/b")}));
    EXPECT_TRUE(QFile::exists(local + "free.txt"));
}

}  // namespace

namespace {

// At start the local pane selects its first row as the pane shows it, also where the folder
// model sorts its rows only after it has read them.
TEST(LocalPaneAtStart, SelectsItsFirstRow)
{
    clienttest::ResetState();
    const QString folder = QString::fromStdString(quendtest::makeTempDir("start"));
    for (const char* name : {"zeta.txt", "mid.txt", "alpha.txt", "beta.txt", "omega.bin", "kappa.dat", "delta.c"})
        std::ofstream(QFile::encodeName(folder + "/" + name).toStdString()) << name;
    for (const char* name : {"ydir", "bdir"})
        ::mkdir(QFile::encodeName(folder + "/" + name).constData(), 0755);
    clienttest::CreateScriptedForms();
    AppState().DataFolder = QString::fromStdString(quendtest::makeTempDir("data")) + "/";
    MainForm->SetLocalFolder(folder);
    MainForm->show();
    ASSERT_TRUE(QTest::qWaitFor([] { return !AppState().FirstActivation; }, 3000));
    ConnectForm->close();
    QTreeView* list = MainForm->HomeDirList;
    ASSERT_TRUE(QTest::qWaitFor([list] { return list->currentIndex().isValid(); }, 3000));
    // The model's own delayed sort comes after the rows: the selection must survive it.
    const auto firstName = [list] {
        return MainForm->HomeDirModel->fileName(MainForm->HomeDirModel->index(0, 0, list->rootIndex()));
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return firstName() == "bdir"; }, 5000)) << firstName().toStdString();
    EXPECT_EQ(list->currentIndex().row(), 0);
    const QModelIndexList selected = list->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.first().row(), 0);
    DestroyForms();
}

}  // namespace

namespace {

// An error box raised from a dialog that disabled the main window gives the keyboard back to
// that dialog when it closes: Escape then closes the dialog.
TEST(ErrorBoxOverADialog, GivesTheKeyboardBackToTheDialog)
{
    clienttest::ResetState();
    clienttest::TScriptedWindow window = clienttest::CreateScriptedForms({.Engine = true, .Prompts = false});
    AppState().DataFolder = QString::fromStdString(quendtest::makeTempDir("data")) + "/";
    AppState().FirstActivation = false;
    TMainForm* form = MainForm;
    form->show();
    window.Ftp->Dirs["/"] = {};
    window.Ftp->Up = true;
    AppState().ActivePane = apRemote;
    form->Parts().Views->ShowConnectedState();
    form->RefreshRemoteDir("/");
    window.Ftp->FailOn = "MKD";
    form->Makedirectory2->trigger();
    ASSERT_TRUE(QTest::qWaitFor([] { return EnterDirForm->isVisible(); }, 2000));
    EnterDirForm->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeWindow() == EnterDirForm; }, 2000));
    EnterDirForm->Edit1->setText("taken");
    const auto answered = clienttest::AnswerNextModal(QMessageBox::Ok);
    EnterDirForm->Button1->click();
    ASSERT_TRUE(answered->seen);
    EXPECT_EQ(answered->objectName, "ErrorReport");
    EXPECT_EQ(answered->parent, EnterDirForm);
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeWindow() == EnterDirForm; }, 2000));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(EnterDirForm->isVisible());
    EXPECT_TRUE(form->isEnabled());
    DestroyForms();
}

}  // namespace

namespace {

// The tray's restore keeps a maximized window maximized. A window manager drops the state of a
// window it no longer maps, which offscreen has none of: the check runs in a child of this
// test on a virtual X display with openbox.
TEST(TrayUnderAWindowManager, ComesBackMaximized)
{
    if (std::getenv("QUEND_WM_CHILD") == nullptr) {
        const std::string self = QCoreApplication::applicationFilePath().toStdString();
        const std::string dir = quendtest::makeTempDir("wm");
        const std::string script = dir + "/run.sh";
        // Xvfb picks a free display itself and names it once it is up (xvfb-run -a can pick one
        // that a display started beside it takes); each wait is bounded and says what failed.
        std::ofstream(script)
            << "cd '" << dir << "'\n"
               "Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>display 2>xvfb.log & x=$!\n"
               "for i in $(seq 1 400); do [ -s display ] && break; sleep 0.05; done\n"
               "[ -s display ] || { echo 'Xvfb did not start:'; cat xvfb.log; kill $x; exit 3; }\n"
               "export DISPLAY=:$(cat display)\n"
               // Its startup command (run from its own folder, so named in full) runs once it
               // manages windows, its theme and fonts read (seconds under load), not when it has
               // only claimed the display.
               "openbox --startup \"touch $PWD/wm-ready\" >openbox.log 2>&1 & wm=$!\n"
               "for i in $(seq 1 600); do [ -e wm-ready ] && break; sleep 0.05; done\n"
               "[ -e wm-ready ] || { echo 'openbox did not start:'; cat openbox.log; kill $wm $x; exit 3; }\n"
               "QUEND_WM_CHILD=1 QT_QPA_PLATFORM=xcb '"
            << self << "' --gtest_filter=TrayUnderAWindowManager.ComesBackMaximized\n"
                       "s=$?; kill $wm $x; exit $s\n";
        const std::string command = "timeout 120 sh " + script;
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
        return;
    }
    clienttest::ResetState();
    clienttest::CreateScriptedForms();
    AppState().DataFolder = QString::fromStdString(quendtest::makeTempDir("data")) + "/";
    AppState().FirstActivation = false;
    TTrayIcon::SetAvailableOverride(true);
    TMainForm* form = MainForm;
    AppState().FTPStatus.MinimizeToTray = 1;
    // Both ways to the tray: its tool button, and a minimize that goes to the tray.
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"Move to system tray", [form] { form->ToolButton20->click(); }},
        {"minimize", [form] { form->showMinimized(); }},
    };
    for (const auto& [way, toTray] : ways) {
        SCOPED_TRACE(way);
        form->showMaximized();
        ASSERT_TRUE(QTest::qWaitFor([form] { return form->isMaximized() && form->width() > 1100; }, 5000))
            << "state " << int(form->windowState()) << " " << form->width() << "x" << form->height();
        QTest::qWait(300);
        const QSize maximized = form->size();
        toTray();
        ASSERT_TRUE(QTest::qWaitFor([form] { return !form->isVisible() && AppState().InTray; }, 5000))
            << "visible " << form->isVisible() << " in tray " << AppState().InTray << " state " << int(form->windowState());
        QTest::qWait(300);
        form->TrayIconMessage(true);
        ASSERT_TRUE(QTest::qWaitFor([form] { return form->isVisible(); }, 5000));
        EXPECT_TRUE(QTest::qWaitFor([form, maximized] { return form->isMaximized() && form->size() == maximized; }, 3000))
            << form->width() << "x" << form->height();
    }
    TTrayIcon::SetAvailableOverride(std::nullopt);
    DestroyForms();
}

}  // namespace
