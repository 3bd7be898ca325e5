// The first road through the real main window with a scripted engine: the site list at start,
// a site added and connected to, the try lines, the connected and disconnected states of the
// controls, the remote pane, the name prompt and DisConnect.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "dialogs/About.h"
#include "ClientTestUtil.h"
#include "dialogs/Connect.h"
#include "ScriptedWindow.h"
#include "work/ConnectionControl.h"
#include "dialogs/EnterDir.h"
#include "FTPMain.h"
#include "NetFTPList.h"
#include "dialogs/Settings.h"
#include "TestEnv.h"
#include "WaitUntil.h"

using clienttest::WaitUntil;

namespace {

using clienttest::UnixLine;

// Fixture for the connect tests: each test starts from reset client state with freshly made
// scripted forms and a fresh temporary data folder. The scripted server's root lists notes.txt and
// then pub, and pub holds a.bin alone.
class MainWindowConnectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clienttest::ResetState();
        window = clienttest::CreateScriptedForms();
        ftp = window.Ftp;
        // notes.txt is 2560 bytes so the size column can be checked; the pane shows pub first
        // although the server lists it second.
        ftp->Dirs["/"] = {UnixLine('-', 2560, "notes.txt"), UnixLine('d', 4096, "pub")};
        ftp->Dirs["/pub"] = {UnixLine('-', 10, "a.bin")};
        form = MainForm;
        AppState().DataFolder = QString::fromStdString(quendtest::makeTempDir("data")) + "/";
    }
    // DestroyForms removes the forms CreateScriptedForms made, so the next test's ResetState and
    // CreateScriptedForms start from nothing.
    void TearDown() override { DestroyForms(); }
    QStringList LogLines() const
    {
        return clienttest::LogLines(*form);
    }
    // The first activation opens the site list; a site is added and connected to.
    void ConnectThroughTheSiteList()
    {
        // Showing the window is its first activation, which opens the site list; the main window
        // stays disabled while that dialog is up.
        form->show();
        WaitUntil([] { return ConnectForm->isVisible(); });
        ASSERT_TRUE(ConnectForm->isVisible());
        EXPECT_FALSE(form->isEnabled());
        // Button3 adds a new site; the label field is selected before typing so the keys replace
        // its default text rather than append to it.
        ConnectForm->Button3->click();
        ConnectForm->LabeledEdit1->selectAll();
        QTest::keyClicks(ConnectForm->LabeledEdit1, "local");
        QTest::keyClicks(ConnectForm->LabeledEdit2, "127.0.0.1");
        ConnectForm->LabeledEdit7->selectAll();
        // The 3 and the 1 typed here come back in the log as "Try 1 of 3" and "Waiting 1 seconds",
        // so these fields hold the try count and the wait between tries.
        QTest::keyClicks(ConnectForm->LabeledEdit7, "3");
        ConnectForm->LabeledEdit8->selectAll();
        QTest::keyClicks(ConnectForm->LabeledEdit8, "1");
        ConnectForm->Button1->click();
        EXPECT_FALSE(ConnectForm->isVisible());
        EXPECT_TRUE(form->isEnabled());
        // Only waits, with no assertion: callers check ftp->Up themselves, since a connect that
        // never comes up just times out here.
        WaitUntil([this] { return ftp->Up && form->RemoteDirList->topLevelItemCount() > 0; });
    }

    clienttest::TScriptedWindow window;
    TMainForm* form = nullptr;
    clienttest::TScriptedFtpEngine* ftp = nullptr;
};

// A control's expected enabled state in each column: while connected, and after DisConnect.
struct TEnabledCase {
    const char* name;
    bool connected;
    bool disconnected;
};

TEST_F(MainWindowConnectTest, ConnectFromTheSiteListFillsThePaneAndSetsTheControls)
{
    // The first connect attempt fails and the next succeeds, so the log must show try 1, the wait,
    // then try 2 of the three allowed.
    ftp->Outcomes = {false};
    ConnectThroughTheSiteList();
    ASSERT_TRUE(ftp->Up);
    const TClientState& st = AppState();
    EXPECT_EQ(st.FTPSites[0].Host, "127.0.0.1");
    const QStringList log = LogLines();
    // Try lines are indented by exactly 20 spaces, so the comparison builds that prefix.
    EXPECT_TRUE(log.contains(QString(20, ' ') + "Try 1 of 3 to connect on FTP server local")) << log.join("\n").toStdString();
    EXPECT_TRUE(log.contains("Waiting 1 seconds to try again ..."));
    EXPECT_TRUE(log.contains(QString(20, ' ') + "Try 2 of 3 to connect on FTP server local"));
    EXPECT_EQ(st.TrayIconData.Tip, "Connected");
    EXPECT_EQ(st.ActivePane, apRemote);
    ASSERT_EQ(form->RemoteDirList->topLevelItemCount(), 2);
    EXPECT_EQ(form->RemoteDirList->topLevelItem(0)->text(0), "pub");
    // 2560 bytes is 2.5 KiB, shown as "2 KB": the fraction is dropped, not rounded up.
    EXPECT_EQ(form->RemoteDirList->topLevelItem(1)->text(1), "2 KB");
    EXPECT_TRUE(form->RemoteDirList->topLevelItem(0)->isSelected());
    EXPECT_EQ(form->RemoteDirCombo->currentText(), "/");
    EXPECT_EQ(form->StatusBar1->PanelText(0), "Ready");

    // ToolButton1 and ToolButton2 work only while disconnected, ToolButton4 in both states, and
    // ToolButton6 and ToolButton10 in neither as the window stands here; the rest need a
    // connection.
    const TEnabledCase cases[] = {
        {"ToolButton1", false, true}, {"ToolButton2", false, true}, {"ToolButton3", true, false},
        {"ToolButton4", true, true},  {"ToolButton6", false, false}, {"ToolButton7", true, false},
        {"ToolButton8", true, false}, {"ToolButton15", true, false}, {"ToolButton16", true, false},
        {"ToolButton10", false, false}, {"RemoteDirList", true, false}, {"RemoteDirCombo", true, false},
        {"RemoteDirUpButton", true, false}};
    for (const TEnabledCase& c : cases)
        EXPECT_EQ(form->findChild<QWidget*>(c.name)->isEnabled(), c.connected) << c.name;
    // Every action listed follows the connection except Stop1, which is off in both states because
    // no transfer is running.
    const TEnabledCase actions[] = {{"Upload1", true, false},      {"AddtoQueue2", true, false},
                                    {"TransferQueue1", true, false}, {"ReConnect1", true, false},
                                    {"DisConnect1", true, false},  {"Download2", true, false},
                                    {"ransferqueue1", true, false}, {"Addtoqueue3", true, false},
                                    {"Addtoqueue4", true, false},  {"Stop1", false, false}};
    for (const TEnabledCase& c : actions)
        EXPECT_EQ(form->findChild<QAction*>(c.name)->isEnabled(), c.connected) << c.name;

    // Into a directory and back up.
    QTreeWidgetItem* pub = form->RemoteDirList->topLevelItem(0);
    // A single click, then a double click at pub's centre, opens pub; the current directory keeps
    // its trailing slash.
    const QPoint at = form->RemoteDirList->visualItemRect(pub).center();
    QTest::mouseClick(form->RemoteDirList->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(form->RemoteDirList->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(st.CurrentRemoteDir, "/pub/");
    EXPECT_EQ(form->RemoteDirList->topLevelItem(0)->text(0), "a.bin");
    form->RemoteDirUpButton->click();
    EXPECT_EQ(st.CurrentRemoteDir, "/");

    // DisConnect: the disconnected column.
    form->ToolButton3->click();
    EXPECT_FALSE(ftp->Up);
    for (const TEnabledCase& c : cases)
        EXPECT_EQ(form->findChild<QWidget*>(c.name)->isEnabled(), c.disconnected) << c.name;
    for (const TEnabledCase& c : actions)
        EXPECT_EQ(form->findChild<QAction*>(c.name)->isEnabled(), c.disconnected) << c.name;
    EXPECT_EQ(form->RemoteDirList->topLevelItemCount(), 0);
    EXPECT_EQ(form->StatusBar1->PanelText(0), "Disconnected");
    EXPECT_EQ(st.TrayIconData.Tip, "Disconnected");
    EXPECT_EQ(st.ActivePane, apLocal);
}

TEST_F(MainWindowConnectTest, TheNamePromptMakesAndRenamesThroughTheWindow)
{
    ConnectThroughTheSiteList();
    ASSERT_TRUE(ftp->Up);
    form->Parts().RemotePane->MakeDirectory();
    // The window is disabled while the name prompt is open.
    EXPECT_FALSE(form->isEnabled());
    ASSERT_TRUE(EnterDirForm->isVisible());
    EXPECT_EQ(EnterDirForm->windowTitle(), "Make Directory");
    // An empty name first.
    EnterDirForm->Button1->click();
    EXPECT_EQ(window.Prompts->Messages(), QStringList({"Enter directory name"}));
    EXPECT_TRUE(EnterDirForm->isVisible());
    QTest::keyClicks(EnterDirForm->Edit1, "made");
    EnterDirForm->Button1->click();
    EXPECT_FALSE(EnterDirForm->isVisible());
    EXPECT_TRUE(form->isEnabled());
    EXPECT_EQ(ftp->LastCommand("MKD"), "MKD /made");
    // Three rows after MKD: the new directory, pub and notes.txt. Directories come first, so row 2
    // is notes.txt.
    ASSERT_EQ(form->RemoteDirList->topLevelItemCount(), 3);

    form->RemoteDirList->clearSelection();
    form->RemoteDirList->topLevelItem(2)->setSelected(true);
    form->Parts().RemotePane->RenameSelected();
    EXPECT_EQ(EnterDirForm->Edit1->text(), "notes.txt");
    EnterDirForm->Edit1->setText("notes2.txt");
    // Return in the edit acts as OK.
    QTest::keyClick(EnterDirForm->Edit1, Qt::Key_Return);
    EXPECT_EQ(ftp->LastCommand("RNFR"), "RNFR /notes.txt");
    EXPECT_EQ(ftp->LastCommand("RNTO"), "RNTO /notes2.txt");

    // Goto: a directory the server refuses goes to the error report, the prompt stays.
    form->Parts().RemotePane->GoToDirectory();
    // Go To opens prefilled with the current directory, "/".
    EXPECT_EQ(EnterDirForm->Edit1->text(), "/");
    EnterDirForm->Edit1->setText("/nowhere");
    EnterDirForm->Button1->click();
    // The server's 550 reply goes to the error report and the prompt stays open; the relative
    // "pub" typed next resolves against "/" to "/pub/".
    EXPECT_EQ(window.Prompts->Errors(), QStringList({"550 Failed to change directory."}));
    EXPECT_TRUE(EnterDirForm->isVisible());
    EnterDirForm->Edit1->setText("pub");
    EnterDirForm->Button1->click();
    EXPECT_EQ(AppState().CurrentRemoteDir, "/pub/");
    EXPECT_TRUE(form->isEnabled());
}

TEST_F(MainWindowConnectTest, ReConnectReopensTheLastDirectoryAndConnectFromTheListTheHome)
{
    ConnectThroughTheSiteList();
    ASSERT_TRUE(ftp->Up);
    // A relative name is resolved against the root, so ReConnect must come back to "/pub/". The
    // connect count of 2 shows it made a new connection.
    form->RefreshRemoteDir("pub");
    form->ToolButton4->click();
    WaitUntil([this] { return ftp->CountOf("CWD /pub/") == 1; });
    EXPECT_EQ(AppState().CurrentRemoteDir, "/pub/");
    EXPECT_EQ(ftp->CountOf("connect 127.0.0.1"), 2);

    // The site list's Connect opens the home directory, not the last one.
    form->ToolButton3->click();
    form->ToolButton1->click();
    WaitUntil([] { return ConnectForm->isVisible(); });
    ConnectForm->Button1->click();
    WaitUntil([this] { return ftp->Up && AppState().CurrentRemoteDir == "/"; });
    EXPECT_TRUE(ftp->Up);
    EXPECT_EQ(AppState().CurrentRemoteDir, "/");
    EXPECT_EQ(ftp->LastCommand("CWD"), "CWD /");
}

// A plain click inside a multi-selection of the remote list selects the clicked row alone, so
// Download takes that one row; the list never edits a row.
TEST_F(MainWindowConnectTest, APlainClickInTheRemoteSelectionSelectsTheRowAlone)
{
    ConnectThroughTheSiteList();
    ASSERT_EQ(form->RemoteDirList->topLevelItemCount(), 2);
    QWidget* viewport = form->RemoteDirList->viewport();
    auto at = [&](int row) { return form->RemoteDirList->visualItemRect(form->RemoteDirList->topLevelItem(row)).center(); };
    auto selected = [&] {
        QStringList names;
        for (QTreeWidgetItem* item : form->RemoteDirList->selectedItems())
            names << item->text(0);
        names.sort();
        return names;
    };
    // Waiting longer than the double-click interval keeps two clicks on the same row from being
    // read as a double click, which would open it.
    const int slow = QApplication::doubleClickInterval() + 150;
    // Row 1 is notes.txt and row 0 is pub; Ctrl adds pub to the selection.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, at(1));
    QTest::qWait(slow);
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, at(0));
    EXPECT_EQ(selected(), QStringList({"notes.txt", "pub"}));
    QTest::qWait(slow);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, at(1));
    EXPECT_EQ(selected(), QStringList({"notes.txt"}));
    // A second click on the already selected row, followed by a wait, is where an edit-on-click
    // view would open an in-place editor; no line edit may appear.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, at(1));
    QTest::qWait(slow);
    EXPECT_TRUE(viewport->findChildren<QLineEdit*>().isEmpty());
    EXPECT_EQ(selected(), QStringList({"notes.txt"}));
}

// Sites made in the list are written at the close and found again at the next start.
TEST(SiteListRestart, SitesComeBackSortedAfterARestart)
{
    const QString folder = QString::fromStdString(quendtest::makeTempDir("sites"));
    // Points the application's settings path at a fresh folder, so the sites written at close land
    // there; the key is removed at the end.
    QSettings("QuendFtp", "QuendFtp").setValue("path", folder);
    // The desktop's keyring (when the test run has none, the notice says so and passwords last
    // for the session only).
    bool noticeSeen = false;
    clienttest::TScriptedWindow window;
    auto start = [&window] {
        clienttest::ResetState();
        // The credentials go through the desktop keyring instead of memory, so the stored password
        // is what comes back after the restart.
        window = clienttest::CreateScriptedForms({.Engine = true, .Prompts = true, .MemoryCredentials = false});
        MainForm->show();
        QElapsedTimer t;
        t.start();
        // Polls in 10 ms slices for up to 3 seconds until the site list shows.
        while (!ConnectForm->isVisible() && !t.hasExpired(3000))
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        // The dialog's activation follows its showing.
        QApplication::processEvents();
    };
    auto stop = [&] {
        EXPECT_TRUE(MainForm->close());
        // Any message seen in either run counts as the keyring notice.
        noticeSeen = noticeSeen || !window.Prompts->Messages().isEmpty();
        DestroyForms();
    };

    start();
    ASSERT_TRUE(ConnectForm->isVisible());
    // beta is entered before Alpha, so the reloaded order proves the list is sorted rather than
    // kept in entry order.
    for (const char* label : {"beta", "Alpha"}) {
        ConnectForm->Button3->click();
        ConnectForm->LabeledEdit1->selectAll();
        QTest::keyClicks(ConnectForm->LabeledEdit1, label);
        QTest::keyClicks(ConnectForm->LabeledEdit2, QString(label) + ".example");
        QTest::keyClicks(ConnectForm->LabeledEdit4, "pw-" + QString(label));
    }
    ConnectForm->Button2->click();
    stop();

    start();
    ASSERT_TRUE(ConnectForm->isVisible());
    ASSERT_EQ(ConnectForm->FTPList->count(), 2);
    EXPECT_EQ(ConnectForm->FTPList->item(0)->text(), "Alpha");
    EXPECT_EQ(ConnectForm->FTPList->item(1)->text(), "beta");
    // The stored list is sorted as well: index 1 is beta.
    EXPECT_EQ(AppState().FTPSites[1].Host, "beta.example");
    // The current site (the last one edited, Alpha) is current again and shown.
    EXPECT_EQ(ConnectForm->LabeledEdit1->text(), "Alpha");
    // The password is checked only when no notice appeared, because without a keyring it lasts for
    // the session only.
    if (!noticeSeen && window.Prompts->Messages().isEmpty()) {
        EXPECT_EQ(AppState().FTPSites[0].Password, "pw-Alpha");
    }
    ConnectForm->Button2->click();
    stop();
    QSettings("QuendFtp", "QuendFtp").remove("path");
}

}  // namespace
