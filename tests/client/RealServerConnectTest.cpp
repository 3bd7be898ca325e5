// The main window against real servers (pyftpdlib, vsftpd) on loopback: connecting through the
// site list, the remote pane's order and size texts, navigation, the name prompt's make, rename
// and change of directory; tries to a closed port; a refused login.
#include <QAction>
#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "dialogs/About.h"
#include "ClientTestUtil.h"
#include "dialogs/Connect.h"
#include "ScriptedWindow.h"
#include "TestEnv.h"
#include "work/ConnectionControl.h"
#include "dialogs/EnterDir.h"
#include "FTPMain.h"
#include "FakeFtpServer.h"
#include "RealFtpServer.h"
#include "dialogs/Settings.h"
#include "model/DataFiles.h"
#include "WaitUntil.h"

using clienttest::WaitUntil;

namespace {

using quendtest::RealFtpServer;

// Builds the main window around one test with the real engine and scripted prompts and keyring, in
// a fresh temporary data folder; the destructor destroys the forms, so each test creates its own
// fixture.
class WindowFixture {
public:
    WindowFixture()
    {
        // Resetting first keeps state left by an earlier test out of the forms created next.
        clienttest::ResetState();
        // The real engine; the user's answers and the keyring scripted.
        window = clienttest::CreateScriptedForms({.Engine = false, .Prompts = true, .MemoryCredentials = true});
        form = MainForm;
        // The trailing slash matters because file names are appended directly to DataFolder, as
        // DataFolder + SiteFileName is in the Windows-1252 test.
        AppState().DataFolder = QString::fromStdString(quendtest::makeTempDir("data")) + "/";
    }
    ~WindowFixture() { DestroyForms(); }
    // A site made through the dialog, then Connect.
    void ConnectTo(const QString& label, int port, const QString& user, const QString& password, int retries,
                   int delay)
    {
        // Showing the main form is what brings up the site dialog, so the wait is for ConnectForm
        // to appear before its buttons are used.
        form->show();
        WaitUntil([] { return ConnectForm->isVisible(); }, 3000);
        // Button3 is clicked before any edit is filled, and the edits below are then typed into.
        ConnectForm->Button3->click();
        // selectAll followed by typing replaces the whole text; for an empty text, del() clears
        // the selection, because typing nothing would leave the old text in place.
        auto set = [](QLineEdit* edit, const QString& text) {
            edit->selectAll();
            if (text.isEmpty())
                edit->del();
            else
                QTest::keyClicks(edit, text);
        };
        set(ConnectForm->LabeledEdit1, label);
        set(ConnectForm->LabeledEdit2, "127.0.0.1");
        set(ConnectForm->LabeledEdit3, user);
        set(ConnectForm->LabeledEdit4, password);
        set(ConnectForm->LabeledEdit5, QString::number(port));
        set(ConnectForm->LabeledEdit7, QString::number(retries));
        set(ConnectForm->LabeledEdit8, QString::number(delay));
        // Button1 starts the attempt with the site as typed; the attempt runs on, so callers wait
        // on the pane or the log rather than on this call.
        ConnectForm->Button1->click();
    }
    // Returns column 0 of the remote pane's rows in their displayed order, so an order check also
    // checks sorting.
    QStringList Names() const
    {
        QStringList names;
        for (int i = 0; i < form->RemoteDirList->topLevelItemCount(); ++i)
            names << form->RemoteDirList->topLevelItem(i)->text(0);
        return names;
    }
    QString SizeOf(const QString& name) const
    {
        // When no row has that name, "(missing)" is returned instead of dereferencing null, so a
        // failed EXPECT prints a readable value.
        const QTreeWidgetItem* row = clienttest::RemoteRow(*form, name);
        return row ? row->text(1) : "(missing)";
    }
    QStringList Log() const
    {
        return clienttest::LogLines(*form);
    }

    clienttest::TScriptedWindow window;
    TMainForm* form = nullptr;
};

// Runs once for each server kind; SetUp starts that server and fills its root with four files and
// two folders before each test.
class RealServerConnect : public ::testing::TestWithParam<RealFtpServer::Kind> {
protected:
    void SetUp() override
    {
        srv = RealFtpServer::Start(GetParam());
        namespace fs = std::filesystem;
        const fs::path root = srv->Root();
        // Each file is created empty and then resized, so its size is set without writing its
        // bytes; GiveToServer is then called on it before the server lists it.
        auto file = [&](const std::string& name, std::uintmax_t size) {
            std::ofstream(root / name).close();
            fs::resize_file(root / name, size);
            srv->GiveToServer((root / name).string());
        };
        file("small.bin", 1024);
        file("one.bin", 1025);
        file("Two.txt", 2560);
        // 5ULL << 30 is 5368709120 bytes; the ULL suffix keeps the shift out of int, where it
        // would overflow.
        file("huge.iso", 5ULL << 30);  // sparse
        fs::create_directory(root / "beta");
        fs::create_directory(root / "Alpha");
        srv->GiveToServer((root / "beta").string());
        srv->GiveToServer((root / "Alpha").string());
    }
    std::unique_ptr<RealFtpServer> srv;
};

TEST_P(RealServerConnect, TheSiteListConnectsAndThePaneBrowses)
{
    WindowFixture w;
    w.ConnectTo("real", srv->Port(), QString::fromStdString(srv->User()), QString::fromStdString(srv->Password()), 1, 0);
    // 20 s leaves room for the real server's startup and login before the first listing appears.
    WaitUntil([&] { return w.form->RemoteDirList->topLevelItemCount() > 0; }, 20000);
    // Folders come first and then files, ordered by name without regard to case: "Two.txt" follows
    // "small.bin". The log is printed on failure to show why no listing came.
    ASSERT_EQ(w.Names(), QStringList({"Alpha", "beta", "huge.iso", "one.bin", "small.bin", "Two.txt"}))
        << w.Log().join("\n").toStdString();
    // 1024 bytes still shows as a plain byte count, while 1025 is already "1 KB". 2560 bytes shows
    // as "2 KB", so 2.5 KB is shown as 2, and 5368709120 / 1024 = 5242880 KB.
    EXPECT_EQ(w.SizeOf("small.bin"), "1024");
    EXPECT_EQ(w.SizeOf("one.bin"), "1 KB");
    EXPECT_EQ(w.SizeOf("Two.txt"), "2 KB");
    EXPECT_EQ(w.SizeOf("huge.iso"), "5242880 KB");
    // A folder's size column carries "File Folder" instead of a number.
    EXPECT_EQ(w.SizeOf("Alpha"), "File Folder");
    EXPECT_EQ(AppState().CurrentRemoteDir, "/");
    EXPECT_EQ(w.form->RemoteDirCombo->currentText(), "/");
    // While connected, ToolButton2 is off and ToolButton3 is on; the end of this test shows that
    // ToolButton3 disconnects.
    EXPECT_FALSE(w.form->ToolButton2->isEnabled());
    EXPECT_TRUE(w.form->ToolButton3->isEnabled());
    const QStringList log = w.Log();
    // The try line is indented by 20 spaces and counts tries against the retry setting, here 1 of
    // 1.
    EXPECT_TRUE(log.contains(QString(20, ' ') + "Try 1 of 1 to connect on FTP server real"));
    // The password never reaches the log.
    EXPECT_TRUE(log.filter(QString::fromStdString(srv->Password())).isEmpty());

    // In and out by double click and DirUp.
    QTreeWidgetItem* beta = w.form->RemoteDirList->topLevelItem(1);
    // "beta" is row 1 by the order asserted above; a click at the centre of its row selects it
    // before the double click opens it.
    const QPoint at = w.form->RemoteDirList->visualItemRect(beta).center();
    QTest::mouseClick(w.form->RemoteDirList->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(w.form->RemoteDirList->viewport(), Qt::LeftButton, {}, at);
    // Remote directories carry a trailing slash, and the empty "beta" yields no rows at all.
    EXPECT_EQ(AppState().CurrentRemoteDir, "/beta/");
    EXPECT_EQ(w.form->RemoteDirList->topLevelItemCount(), 0);
    w.form->RemoteDirUpButton->click();
    EXPECT_EQ(AppState().CurrentRemoteDir, "/");

    // Make, rename and change directory through the name prompt.
    w.form->Parts().RemotePane->MakeDirectory();
    EnterDirForm->Edit1->setText("made");
    EnterDirForm->Button1->click();
    EXPECT_FALSE(EnterDirForm->isVisible());
    EXPECT_TRUE(w.Names().contains("made"));
    // The server's own disk is checked as well, not just the pane.
    EXPECT_TRUE(std::filesystem::is_directory(srv->Root() + "/made"));

    // RenameSelected fills the prompt with the selected row's name, so "made" must be the
    // selection first.
    clienttest::SelectRemoteRows(*w.form, {"made"});
    w.form->Parts().RemotePane->RenameSelected();
    EXPECT_EQ(EnterDirForm->Edit1->text(), "made");
    EnterDirForm->Edit1->setText("renamed");
    EnterDirForm->Button1->click();
    EXPECT_TRUE(w.Names().contains("renamed"));
    EXPECT_FALSE(w.Names().contains("made"));

    // GoToDirectory fills the prompt with the current directory; the relative name "renamed" is
    // then taken below "/", giving "/renamed/".
    w.form->Parts().RemotePane->GoToDirectory();
    EXPECT_EQ(EnterDirForm->Edit1->text(), "/");
    EnterDirForm->Edit1->setText("renamed");
    EnterDirForm->Button1->click();
    EXPECT_EQ(AppState().CurrentRemoteDir, "/renamed/");
    EXPECT_TRUE(w.form->isEnabled());

    // After a disconnect the pane is empty and the disconnect button is disabled.
    w.form->ToolButton3->click();
    EXPECT_FALSE(w.form->ToolButton3->isEnabled());
    EXPECT_EQ(w.form->RemoteDirList->topLevelItemCount(), 0);
}

TEST_P(RealServerConnect, ARefusedLoginShowsTheDisconnectedStateAndTheRunGoesOn)
{
    WindowFixture w;
    // Two retries with a one second delay: the server refuses the wrong password on each try.
    w.ConnectTo("bad", srv->Port(), QString::fromStdString(srv->User()), "wrong-password", 2, 1);
    // The run is over only when the second try is logged and Timer1, which drives the retry wait,
    // has stopped.
    WaitUntil([&] { return w.Log().filter("Try 2 of 2").size() == 1 && !w.form->Timer1->isActive(); }, 30000);
    const QStringList log = w.Log();
    EXPECT_EQ(log.filter("Try ").size(), 2) << log.join("\n").toStdString();
    // Two tries mean one wait between them.
    EXPECT_EQ(log.filter("Waiting 1 seconds to try again ...").size(), 1);
    // The server's refusal is the reason each failed try gives.
    const QStringList failed = log.filter("Connection attempt ");
    ASSERT_EQ(failed.size(), 2) << log.join("\n").toStdString();
    // 530 is the FTP reply code the server sends for the failed login.
    EXPECT_TRUE(failed[0].startsWith("Connection attempt 1 failed: 530 ")) << failed[0].toStdString();
    // The run's summary is the last log line, counting the tries made.
    EXPECT_EQ(log.last(), "The attempts to connect to FTP server bad ended after 2 tries.");
    EXPECT_EQ(w.form->StatusBar1->PanelText(0), "Disconnected");
    EXPECT_TRUE(w.form->ToolButton2->isEnabled());
    // A disconnected window disables the remote list, while ToolButton2 is on again for the next
    // connect.
    EXPECT_FALSE(w.form->RemoteDirList->isEnabled());
}

// The name generator gives each instance a readable suffix in place of its index.
INSTANTIATE_TEST_SUITE_P(Servers, RealServerConnect,
                         ::testing::Values(RealFtpServer::Kind::Pyftpdlib, RealFtpServer::Kind::Vsftpd),
                         [](const auto& info) {
                             return std::string(info.param == RealFtpServer::Kind::Vsftpd ? "Vsftpd" : "Pyftpdlib");
                         });

// The connected window as a picture; saved where QUEND_CONNECT_SCREENSHOT says.
TEST(ConnectedWindowPicture, TheConnectedWindowRendersAndCanBeSaved)
{
    // Four files of 3000 bytes and two folders make six rows in the pane.
    auto srv = RealFtpServer::Start(RealFtpServer::Kind::Pyftpdlib);
    namespace fs = std::filesystem;
    for (const char* name : {"readme.txt", "photo.png", "archive.zip", "notes.pdf"}) {
        std::ofstream(fs::path(srv->Root()) / name) << std::string(3000, 'x');
        srv->GiveToServer(srv->Root() + "/" + name);
    }
    for (const char* name : {"pub", "incoming"}) {
        fs::create_directory(fs::path(srv->Root()) / name);
        srv->GiveToServer(srv->Root() + "/" + name);
    }
    WindowFixture w;
    // A fixed size makes the picture the same size on every run.
    w.form->resize(1280, 800);
    w.ConnectTo("pyftpdlib", srv->Port(), QString::fromStdString(srv->User()), QString::fromStdString(srv->Password()),
                3, 1);
    WaitUntil([&] { return w.form->RemoteDirList->topLevelItemCount() == 6; }, 20000);
    ASSERT_EQ(w.form->RemoteDirList->topLevelItemCount(), 6);
    // Pending paint events are processed so that the grab shows the filled pane.
    QCoreApplication::processEvents();
    const QPixmap picture = w.form->grab();
    EXPECT_EQ(picture.size(), w.form->size());
    // With the variable unset or empty the picture is only checked, not saved.
    const QByteArray target = qgetenv("QUEND_CONNECT_SCREENSHOT");
    if (!target.isEmpty()) {
        EXPECT_TRUE(picture.save(QString::fromLocal8Bit(target)));
    }
}

// Odd replies on the wire: a directory reply without quotes and a refused listing.
TEST(FakeServerConnect, AQuotelessDirectoryAndARefusedListingAreToldNotShownAsAnEmptyFolder)
{
    quendtest::FakeFtpServer srv;
    // The script answers PWD without a quoted path and refuses LIST with 550; ExpectPort stands
    // for the PORT command, whose address varies.
    srv.Reply("220 fake")
        .Expect("USER u", "331 pw")
        .Expect("PASS p", "230 in")
        .Expect("TYPE I", "200 ok")
        .Expect("SYST", "215 UNIX Type: L8")
        .Expect("CWD /", "250 ok")
        .Expect("PWD", "257 no quotes here")
        .ExpectPort()
        .Expect("LIST", "550 Permission denied.");
    WindowFixture w;
    w.ConnectTo("fake", srv.Port(), "u", "p", 1, 0);
    // Eight commands are USER, PASS, TYPE, SYST, CWD, PWD, PORT and LIST; waiting for both them
    // and the status text means the refusal has been handled.
    WaitUntil([&] { return srv.Commands().size() >= 8 && w.form->StatusBar1->PanelText(0) == "Listing failed"; },
            10000);
    EXPECT_EQ(w.form->StatusBar1->PanelText(0), "Listing failed");
    EXPECT_TRUE(w.Log().contains("The listing of / failed: 550 Permission denied.")) << w.Log().join("\n").toStdString();
    // With no quoted path in the PWD reply, the current directory stays at "/" from CWD.
    EXPECT_EQ(AppState().CurrentRemoteDir, "/");
    EXPECT_EQ(w.form->RemoteDirCombo->currentText(), "/");
    EXPECT_EQ(w.form->RemoteDirList->topLevelItemCount(), 0);
    // -1 means no remote row is selected after the empty result.
    EXPECT_EQ(AppState().RemoteLastIndex, -1);
    EXPECT_TRUE(w.form->RemoteDirList->isEnabled());
    // The pane stays usable, so the user can go elsewhere after the refusal.
    EXPECT_TRUE(w.form->RemoteDirUpButton->isEnabled());
    // Disconnecting ends the session, which Join needs before it can return.
    w.form->ToolButton3->click();
    ASSERT_TRUE(srv.Join());
    EXPECT_TRUE(srv.Failures().empty()) << srv.Failures().front();
    const std::vector<std::string> commands = srv.Commands();
    ASSERT_EQ(commands.size(), 8u);
    // rfind with position 0 is a prefix test: the PORT command carries the loopback address.
    EXPECT_EQ(commands[6].rfind("PORT 127,0,0,1,", 0), 0u);
    EXPECT_EQ(commands[7], "LIST");
}

// A site file in Windows-1252: the site's user name and password in Windows-1252 go to
// the server as those very bytes.
TEST(FakeServerConnect, ASiteFileInWindows1252LogsInWithItsOwnBytes)
{
    quendtest::FakeFtpServer srv;
    srv.Reply("220 fake")
        .Expect("USER J\xFCrgen", "331 pw")
        .Expect("PASS p\xE4ss", "230 in")
        .Expect("TYPE I", "200 ok")
        .Expect("SYST", "215 UNIX Type: L8")
        .Expect("CWD /", "250 ok")
        .Expect("PWD", "257 \"/\"")
        .ExpectPort()
        .Expect("LIST", "550 No files.");
    WindowFixture w;
    {
        // A site is built in code and encoded, then its credential bytes are written into the
        // record by hand, so the file holds the bytes themselves and not an encoding of a QString.
        TFTPInfo site;
        site.Label = "legacy";
        site.Host = "127.0.0.1";
        site.Port = srv.Port();
        site.Retries = 1;
        site.HomeDirectory = "/";
        site.LoginType = QString(QChar(ltNormal));
        site.TransferMode = "ftBinary";
        QByteArray rec = EncodeSiteRecord(site);
        const QByteArray user = "J\xFCrgen", pass = "p\xE4ss";
        // Each value is written as a length byte followed by its raw bytes at the fixed offsets
        // that this record layout uses.
        rec[202] = char(user.size());
        std::memcpy(rec.data() + 203, user.constData(), user.size());
        rec[303] = char(pass.size());
        std::memcpy(rec.data() + 304, pass.constData(), pass.size());
        // The file is written before the main form is shown, so the site list loads it when the
        // dialog opens.
        QFile f(AppState().DataFolder + SiteFileName);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(rec);
    }
    w.form->show();
    WaitUntil([] { return ConnectForm->isVisible(); }, 3000);
    // The loaded user name is compared as a decoded QString; the wire check below then compares
    // bytes.
    ASSERT_EQ(AppState().FTPSites[0].UserName, QString::fromUtf8("Jürgen"));
    ConnectForm->FTPList->setCurrentRow(0);
    ConnectForm->Button1->click();
    // After all eight commands the session is ended so Join can collect the server's record of
    // them.
    WaitUntil([&] { return srv.Commands().size() >= 8; }, 10000);
    w.form->ToolButton3->click();
    ASSERT_TRUE(srv.Join());
    EXPECT_TRUE(srv.Failures().empty()) << srv.Failures().front();
    ASSERT_GE(srv.Commands().size(), 2u);
    // The USER and PASS lines on the wire carry the same bytes as the file.
    EXPECT_EQ(srv.Commands()[0], "USER J\xFCrgen");
    EXPECT_EQ(srv.Commands()[1], "PASS p\xE4ss");
}

// Connect in the site list while connected: the open connection ends as DisConnect ends it
// (its log lines, no reconnect to the first server), and the chosen site connects at its first
// try; no try is lost to the engine's "Already connected".
TEST(FakeServerConnect, ConnectInTheSiteListWhileConnectedSwitchesToTheChosenSite)
{
    // Both servers follow one script that differs only in the user name, so each can tell which
    // site logged in.
    auto script = [](quendtest::FakeFtpServer& srv, const std::string& user) {
        srv.Reply("220 fake")
            .Expect("USER " + user, "331 pw")
            .Expect("PASS p", "230 in")
            .Expect("TYPE I", "200 ok")
            .Expect("SYST", "215 UNIX Type: L8")
            .Expect("CWD /", "250 ok")
            .Expect("PWD", "257 \"/\"")
            .ExpectPort()
            .Expect("LIST", "550 No files.");
    };
    quendtest::FakeFtpServer first, second;
    script(first, "u");
    script(second, "v");
    WindowFixture w;
    // Two retries with a delay: a try lost to the open connection would show as "Try 2 of 2" or a
    // "Connection attempt" line.
    w.ConnectTo("first", first.Port(), "u", "p", 2, 1);
    WaitUntil([&] { return first.Commands().size() >= 8 && w.form->StatusBar1->PanelText(0) == "Listing failed"; },
              10000);
    ASSERT_EQ(first.Commands().size(), 8u);
    ASSERT_TRUE(w.form->ToolButton3->isEnabled());

    // The File menu's "Site list" stays on while connected.
    w.form->Sitelist1->trigger();
    WaitUntil([] { return ConnectForm->isVisible(); }, 3000);
    ASSERT_TRUE(ConnectForm->isVisible());
    // Only log lines written after this count are examined, so the first connection's lines cannot
    // satisfy the checks.
    const int logBefore = w.form->LogLineCount();
    ConnectForm->Button3->click();
    // Every text here is non-empty, so this helper has no branch for clearing.
    auto set = [](QLineEdit* edit, const QString& text) {
        edit->selectAll();
        QTest::keyClicks(edit, text);
    };
    set(ConnectForm->LabeledEdit1, "second");
    set(ConnectForm->LabeledEdit2, "127.0.0.1");
    set(ConnectForm->LabeledEdit3, "v");
    set(ConnectForm->LabeledEdit4, "p");
    set(ConnectForm->LabeledEdit5, QString::number(second.Port()));
    set(ConnectForm->LabeledEdit7, "2");
    set(ConnectForm->LabeledEdit8, "1");
    // Connecting here while connected must first close the first session.
    ConnectForm->Button1->click();

    // first.Join returning shows that the first session ended.
    ASSERT_TRUE(first.Join());
    EXPECT_TRUE(first.Failures().empty()) << first.Failures().front();
    WaitUntil([&] { return second.Commands().size() >= 8 && w.form->StatusBar1->PanelText(0) == "Listing failed"; },
              10000);
    EXPECT_EQ(second.Commands().size(), 8u);
    EXPECT_TRUE(second.Failures().empty()) << second.Failures().front();
    EXPECT_TRUE(w.form->ToolButton3->isEnabled());

    QStringList after = w.Log().mid(logBefore);
    const QString all = after.join("\n");
    // Gives the index of the first line that ends with the text, or -1 when there is none;
    // endsWith allows for any prefix on the line.
    auto lineEndingWith = [&](const QString& text) {
        for (int i = 0; i < after.size(); ++i)
            if (after[i].endsWith(text))
                return i;
        return -1;
    };
    const int disconnecting = lineEndingWith("Disconnecting.");
    const int disconnected = lineEndingWith("Disconnected.");
    // The order asserted below is disconnecting, then disconnected, then the first try on the
    // second site.
    const int tryLine = int(after.indexOf(QString(20, ' ') + "Try 1 of 2 to connect on FTP server second"));
    EXPECT_GE(disconnecting, 0) << all.toStdString();
    EXPECT_GT(disconnected, disconnecting) << all.toStdString();
    EXPECT_GT(tryLine, disconnected) << all.toStdString();
    EXPECT_FALSE(all.contains("Already connected")) << all.toStdString();
    EXPECT_FALSE(all.contains("Connection attempt")) << all.toStdString();
    EXPECT_FALSE(all.contains("Try 2 of 2")) << all.toStdString();
    // The first server saw nothing more: no reconnect, no second session.
    EXPECT_EQ(first.Commands().size(), 8u);
    w.form->ToolButton3->click();
    EXPECT_TRUE(second.Join());
}

TEST(ClosedPortConnect, ThreeTriesWithADelayOfOneThenTheRunStops)
{
    WindowFixture w;
    // RefusingLoopbackPort supplies a loopback port where each connect is refused.
    const quendtest::RefusingLoopbackPort refusing;
    const int port = refusing.Port();
    w.ConnectTo("closed", port, "u", "p", 3, 1);
    // The timer starts after ConnectTo, so the elapsed time covers the whole run.
    QElapsedTimer t;
    t.start();
    WaitUntil([&] { return w.Log().filter("Try 3 of 3").size() == 1 && !w.form->Timer1->isActive(); }, 20000);
    const QStringList log = w.Log();
    EXPECT_EQ(log.filter("Try ").size(), 3) << log.join("\n").toStdString();
    // Three tries have two waits between them.
    EXPECT_EQ(log.filter("Waiting 1 seconds to try again ...").size(), 2);
    // Two waits of one second each come to about 2000 ms; 1500 leaves slack for timer accuracy.
    EXPECT_GE(t.elapsed(), 1500);
    // Each refusal is told in red, and so is the end of the run.
    EXPECT_EQ(log.filter("Connection attempt "),
              QStringList({"Connection attempt 1 failed: Connection refused",
                           "Connection attempt 2 failed: Connection refused",
                           "Connection attempt 3 failed: Connection refused"}));
    EXPECT_EQ(log.last(), "The attempts to connect to FTP server closed ended after 3 tries.");
    // The last line, the run's summary, is shown in red, as are the refusals.
    EXPECT_EQ(w.form->LogLineColour(w.form->LogLineCount() - 1), QColor(255, 0, 0));
    EXPECT_EQ(w.form->StatusBar1->PanelText(0), "Disconnected");
    EXPECT_FALSE(w.form->ToolButton3->isEnabled());
    // Nothing follows.
    QTest::qWait(1300);
    EXPECT_EQ(w.Log().filter("Try ").size(), 3);
    // The tray tip keeps the text of the last try.
    EXPECT_EQ(AppState().TrayIconData.Tip, "Try 3 of 3 to connect on FTP server closed");
}

TEST(ClosedPortConnect, StopEndsEndlessTries)
{
    WindowFixture w;
    const quendtest::RefusingLoopbackPort refusing;
    const int port = refusing.Port();
    // Zero retries means tries without end, logged as "Try n of 0".
    w.ConnectTo("endless", port, "u", "p", 0, 1);
    WaitUntil([&] { return w.Log().filter("Try 2 of 0").size() == 1; }, 20000);
    // ToolButton10 is Stop; the try count is taken right after it.
    w.form->ToolButton10->click();
    const int tries = w.Log().filter("Try ").size();
    QTest::qWait(1300);
    EXPECT_EQ(w.Log().filter("Try ").size(), tries);
    // At most three allows for one more try starting between the wait's end and the click.
    EXPECT_LE(tries, 3);
    EXPECT_TRUE(w.Log().last().startsWith("The attempts to connect to FTP server endless ended after "));
    EXPECT_EQ(w.form->StatusBar1->PanelText(0), "Disconnected");
}

// A listener that takes connections and never says a word: the greeting never comes.
class SilentListener {
public:
    // Binding port 0 lets the kernel choose a free port, which getsockname reads back.
    SilentListener()
    {
        FFd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sin{};
        sin.sin_family = AF_INET;
        sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(FFd, reinterpret_cast<sockaddr*>(&sin), sizeof sin);
        ::listen(FFd, 8);  // the kernel completes the handshakes; nobody accepts them
        socklen_t len = sizeof sin;
        ::getsockname(FFd, reinterpret_cast<sockaddr*>(&sin), &len);
        FPort = ntohs(sin.sin_port);
    }
    ~SilentListener() { ::close(FFd); }
    int Port() const { return FPort; }

private:
    int FFd = -1;
    int FPort = 0;
};

// DisConnect (its tool button and its menu item), then Stop, while the window waits for a
// greeting that never comes: each ends the run within a second, and says so.
TEST(SilentServerConnect, DisConnectAndStopEndTheWaitForTheGreetingAtOnce)
{
    SilentListener listener;
    WindowFixture w;
    // Each round starts a run against "silent" and ends it with a different control: the
    // DisConnect tool button, its menu item, then Stop.
    for (const std::string button : {"ToolButton3", "DisConnect1", "ToolButton10"}) {
        SCOPED_TRACE(button);
        // Each round checks only the log lines it wrote.
        const int from = static_cast<int>(w.Log().size());
        bool enabled = false;
        bool pressed = false;
        QElapsedTimer sincePress;
        // Runs from the idle hook of the blocked attempt, as the user's click would.
        QTimer::singleShot(1500, w.form, [&, button] {
            QObject* control = w.form->findChild<QObject*>(QString::fromStdString(button));
            auto* tool = qobject_cast<QToolButton*>(control);
            auto* item = qobject_cast<QAction*>(control);
            enabled = w.form->Parts().Connection->AttemptRunning() && (tool ? tool->isEnabled() : item->isEnabled());
            sincePress.start();
            pressed = true;
            // A tool button is clicked and a menu item is triggered, since the found object may be
            // either kind.
            if (tool)
                tool->click();
            else
                item->trigger();
        });
        // The first round creates the site through the dialog; later rounds start the same site
        // again with ToolButton2.
        if (button == "ToolButton3")
            w.ConnectTo("silent", listener.Port(), "u", "", 3, 1);
        else
            w.form->ToolButton2->click();
        WaitUntil([&] { return pressed && !w.form->Parts().Connection->AttemptRunning(); }, 30000);
        EXPECT_TRUE(enabled);
        // The time is measured from the press, so the 1.5 s before it does not count.
        EXPECT_LT(sincePress.elapsed(), 1000);
        // The measured time is stored in the test's result output for each control.
        RecordProperty(button + "_ms", static_cast<int>(sincePress.elapsed()));
        const QStringList log = w.Log().mid(from);
        EXPECT_TRUE(log.contains("Connection attempt 1 failed: cancelled")) << log.join("\n").toStdString();
        // One try although three are allowed: a cancelled attempt ends the whole run.
        EXPECT_EQ(log.last(), "The attempts to connect to FTP server silent ended after 1 try.");
        EXPECT_EQ(w.form->StatusBar1->PanelText(0), "Disconnected");
        EXPECT_FALSE(w.form->ToolButton3->isEnabled());
        EXPECT_TRUE(w.form->ToolButton2->isEnabled());
        EXPECT_FALSE(w.form->Timer1->isActive());
    }
}

// A server that refuses PORT, as many do: the listing fails, and the pane says so instead of
// showing an empty folder.
TEST(RefusedPortConnect, AListingThatCannotOpenItsDataConnectionIsReported)
{
    // The vsftpd instance here is started with RefusePort set, so the data connection for a
    // listing cannot be opened.
    auto srv = RealFtpServer::Start(RealFtpServer::Kind::Vsftpd, {.RefusePort = true});
    std::ofstream(srv->Root() + "/there.txt") << "x";
    srv->GiveToServer(srv->Root() + "/there.txt");
    WindowFixture w;
    w.ConnectTo("noport", srv->Port(), QString::fromStdString(srv->User()), QString::fromStdString(srv->Password()),
                1, 0);
    WaitUntil([&] { return !w.Log().filter("The listing of ").isEmpty(); }, 20000);
    const QStringList log = w.Log();
    const QStringList failed = log.filter("The listing of ");
    ASSERT_EQ(failed.size(), 1) << log.join("\n").toStdString();
    // Only the first digit is checked, since the refusal's code and text come from the server.
    EXPECT_TRUE(failed[0].startsWith("The listing of / failed: 5")) << failed[0].toStdString();
    EXPECT_EQ(w.form->StatusBar1->PanelText(0), "Listing failed");
    EXPECT_EQ(w.form->RemoteDirList->topLevelItemCount(), 0);
    // The failed listing leaves the control connection open.
    EXPECT_TRUE(w.form->ToolButton3->isEnabled());  // still connected
}

// A listener whose backlog is full drops further handshakes: a connect to it hangs until its
// time-out (120 s for the window's attempts).
class HangingListener {
public:
    HangingListener()
    {
        FFd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sin{};
        sin.sin_family = AF_INET;
        sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(FFd, reinterpret_cast<sockaddr*>(&sin), sizeof sin);
        ::listen(FFd, 0);
        socklen_t len = sizeof sin;
        ::getsockname(FFd, reinterpret_cast<sockaddr*>(&sin), &len);
        FPort = ntohs(sin.sin_port);
        // Four non-blocking connects fill the backlog without blocking the constructor; the short
        // sleep lets their handshakes settle.
        for (int i = 0; i < 4; ++i) {
            const int f = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(f, reinterpret_cast<sockaddr*>(&sin), sizeof sin);
            FFillers.push_back(f);
        }
        ::usleep(50000);
    }
    // The filler sockets are closed before the listener.
    ~HangingListener()
    {
        for (int f : FFillers)
            ::close(f);
        ::close(FFd);
    }
    int Port() const { return FPort; }

private:
    int FFd = -1;
    int FPort = 0;
    std::vector<int> FFillers;
};

TEST(ClosedPortConnect, ClosingTheWindowCancelsAHangingConnectAtOnce)
{
    HangingListener listener;
    WindowFixture w;
    // Runs from the idle hook of the blocked attempt, as the user's close would.
    bool attemptWasRunning = false;
    bool closed = false;
    // The window is closed 1.5 s into the attempt, while its connect is still hanging.
    QTimer::singleShot(1500, w.form, [&] {
        attemptWasRunning = w.form->Parts().Connection->AttemptRunning();
        closed = w.form->close();
    });
    QElapsedTimer t;
    t.start();
    // No password: saving on close has no credential notice to show.
    w.ConnectTo("hanging", listener.Port(), "u", "", 3, 1);
    // Up to 30 s are allowed, but the check below asks for under 10 s, well short of the 120 s
    // time-out.
    WaitUntil([&] { return closed && !w.form->Parts().Connection->AttemptRunning(); }, 30000);
    EXPECT_TRUE(attemptWasRunning);
    EXPECT_TRUE(closed);
    EXPECT_LT(t.elapsed(), 10000);
    EXPECT_FALSE(w.form->Parts().Connection->AttemptRunning());
    EXPECT_FALSE(w.form->isVisible());
    // The run ends with the cancelled attempt: no waiting line, no further try.
    EXPECT_FALSE(w.form->Timer1->isActive());
    // Waiting past the one second delay shows that no retry follows the close.
    QTest::qWait(1300);
    const QStringList log = w.Log();
    EXPECT_EQ(log.filter("Try ").size(), 1) << log.join("\n").toStdString();
    EXPECT_TRUE(log.filter("Waiting").isEmpty());
}

}  // namespace
