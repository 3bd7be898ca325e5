// The remote pane on the scripted engine, listing Unix lines through the real listing parser:
// the refresh and its failures, navigation, the active pane and the name prompt's openers.
#include <QApplication>
#include <QIcon>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <stdexcept>

#include "NetFTPList.h"
#include "FakeFtpServer.h"
#include "ScriptedFtpEngine.h"
#include "ScriptedPrompts.h"
#include "RemotePaneRecorder.h"
#include "StateTestRecorders.h"
#include "UnixListing.h"
#include "ftp/FtpSide.h"
#include "platform/ShellIcons.h"
#include "work/RemotePane.h"

namespace {

using clienttest::UnixLine;

using TPaneRecorder = clienttest::TViewRecorder;

class RemotePaneTest : public ::testing::Test {
protected:
    RemotePaneTest()
    {
        engine.Up = true;
        engine.Dirs["/"] = {UnixLine('d', 4096, "."), UnixLine('d', 4096, ".."), UnixLine('-', 2560, "b.txt"),
                            UnixLine('d', 4096, "pub"), UnixLine('-', 1024, "Abc.txt"),
                            UnixLine('-', 1025, "abd.bin"), UnixLine('d', 4096, "Zeta"),
                            UnixLine('-', 5LL << 30, "big.iso"), UnixLine('-', 0, "empty")};
        engine.Dirs["/pub"] = {UnixLine('-', 7, "in-pub.txt")};
        engine.Dirs["/pub/empty"] = {};
        engine.Dirs["/pub"].push_back(UnixLine('d', 4096, "empty"));
        pane = std::make_unique<TRemotePane>(*st, engine, view, prompts, view, sequence, log);
    }
    QStringList Column(int c) const
    {
        QStringList out;
        for (const TRemoteRow& row : view.Rows)
            out << (c == 0 ? row.Name : c == 1 ? row.SizeText : row.Date);
        return out;
    }
    void Select(int row) { view.Selected = {row}; }
    bool ControlsEnabled() const { return !view.Busy; }

    std::unique_ptr<TClientState> st = NewState();
    clienttest::TScriptedFtpEngine engine;
    TPaneRecorder view;
    clienttest::TScriptedPrompts prompts;
    TRemoteSequence sequence;
    TLogRecorder log;
    std::unique_ptr<TRemotePane> pane;
};

TEST_F(RemotePaneTest, RefreshListsDirectoriesFirstWithSizesAndHidesDotEntries)
{
    pane->RefreshRemoteDir();
    EXPECT_EQ(Column(0), QStringList({"pub", "Zeta", "Abc.txt", "abd.bin", "b.txt", "big.iso", "empty"}))
        << Column(0).join(",").toStdString();
    EXPECT_EQ(Column(1), QStringList({"File Folder", "File Folder", "1024", "1 KB", "2 KB", "5242880 KB", "0"}));
    EXPECT_EQ(st->RemoteLastIndex, 6);
    EXPECT_TRUE(st->RemoteEntries[0].IsDir);
    EXPECT_EQ(st->RemoteEntries[5].Size, 5LL << 30);
    EXPECT_EQ(st->CurrentRemoteDir, "/");
    EXPECT_EQ(view.Path, "/");
    EXPECT_EQ(view.Panel0, "Ready");
    EXPECT_TRUE(ControlsEnabled());
    ASSERT_TRUE(view.RawLines && view.SortKeys);
    EXPECT_EQ(view.RawLines->size(), 9u);
    EXPECT_EQ(view.SortKeys->size(), 7);
    EXPECT_TRUE(prompts.Messages().isEmpty());
    EXPECT_EQ(engine.Commands, (std::vector<std::string>{"PWD", "LIST"}));
    EXPECT_FALSE(view.Images->Image(view.Rows[0].Image).isNull());
}

TEST_F(RemotePaneTest, DoubleClickEntersADirectoryAndDirUpGoesBack)
{
    pane->RefreshRemoteDir();
    Select(0);
    pane->RemoteDirListDblClick();
    EXPECT_EQ(st->CurrentRemoteDir, "/pub/");
    EXPECT_EQ(Column(0), QStringList({"empty", "in-pub.txt"}));
    Select(1);
    pane->RemoteDirListDblClick();  // a file: nothing
    EXPECT_EQ(st->CurrentRemoteDir, "/pub/");
    Select(0);
    st->TransferActive = true;
    pane->RemoteDirListDblClick();  // during a transfer: nothing
    EXPECT_EQ(st->CurrentRemoteDir, "/pub/");
    st->TransferActive = false;
    pane->RemoteDirListDblClick();
    EXPECT_EQ(st->CurrentRemoteDir, "/pub/empty/");
    EXPECT_EQ(st->RemoteLastIndex, -1);
    EXPECT_EQ(view.Rows.size(), 0);
    EXPECT_EQ(view.Panel0, "Ready");
    pane->GoUp();
    pane->GoUp();
    EXPECT_EQ(st->CurrentRemoteDir, "/");
    EXPECT_EQ(view.Rows.size(), 7);

    // A failing CDUP leaves the pane alone, silently.
    engine.FailOn = "CDUP";
    engine.Commands.clear();
    pane->GoUp();
    EXPECT_EQ(engine.Commands, (std::vector<std::string>{"CDUP"}));
    EXPECT_EQ(view.Rows.size(), 7);
    EXPECT_TRUE(prompts.Messages().isEmpty());
}

// A folder the server will not enter (no right to it, gone since the listing): the server stays
// where it was, and so does the pane, rather than an empty list that would pass for an empty
// folder under "Opening directory". The refusal goes on to the caller, for its report.
TEST_F(RemotePaneTest, AFailedDirectoryChangeLeavesThePaneOnItsFolderAndReachesTheCaller)
{
    pane->RefreshRemoteDir();
    const QStringList before = Column(0);
    st->SiteHomeDir = "/missing";
    engine.Commands.clear();
    EXPECT_THROW(pane->GoHome(), std::runtime_error);
    EXPECT_EQ(engine.Commands, (std::vector<std::string>{"CWD /missing", "PWD", "LIST"}));
    EXPECT_EQ(Column(0), before);
    EXPECT_EQ(view.Panel0, "Ready");
    EXPECT_TRUE(ControlsEnabled());
    EXPECT_EQ(st->CurrentRemoteDir, "/");
    EXPECT_EQ(view.Path, "/");
    EXPECT_EQ(st->RemoteLastIndex, 6);
    st->SiteHomeDir = "/pub";
    pane->GoHome();
    EXPECT_EQ(st->CurrentRemoteDir, "/pub/");
    pane->RemoteDirComboClick("/");
    EXPECT_EQ(st->CurrentRemoteDir, "/");
}

TEST_F(RemotePaneTest, AFolderLongerThanThePaneTellsHowManyEntriesAreNotShown)
{
    engine.Dirs["/big"] = {};
    for (int i = 0; i < 4500; ++i)
        engine.Dirs["/big"].push_back(UnixLine('-', i, QString("f%1").arg(i, 5, 10, QChar('0')).toStdString()));
    engine.Cwd = "/big";
    pane->RefreshRemoteDir();
    EXPECT_EQ(view.Rows.size(), 4001u);
    EXPECT_EQ(st->RemoteLastIndex, 4000);
    EXPECT_EQ(view.Rows.back().Name, "f04000");
    EXPECT_EQ(log.Lines, QStringList({"status: /big/ holds 4500 entries: the last 499 in the sorted order are not shown "
                                      "(the pane holds 4001)."}));
    EXPECT_EQ(view.Panel0, "Ready");

    // Exactly as many as the pane holds: nothing to tell.
    log.Lines.clear();
    engine.Dirs["/big"].resize(4001);
    pane->RefreshRemoteDir();
    EXPECT_EQ(view.Rows.size(), 4001u);
    EXPECT_TRUE(log.Lines.isEmpty());
}

TEST_F(RemotePaneTest, PwdAndListFailuresAreHandledInsideTheRefresh)
{
    engine.FailOn = "PWD";
    pane->RefreshRemoteDir();
    EXPECT_EQ(prompts.Messages(), QStringList({"Error in transfer!"}));
    EXPECT_EQ(st->CurrentRemoteDir, "/");
    EXPECT_EQ(view.Rows.size(), 7);

    // A refused listing is no empty folder: the log says why, panel 0 that it failed.
    prompts.Asked.clear();
    engine.FailOn = "LIST";
    pane->RefreshRemoteDir();
    EXPECT_TRUE(prompts.Messages().isEmpty());
    EXPECT_EQ(view.Rows.size(), 0);
    EXPECT_EQ(st->RemoteLastIndex, -1);
    EXPECT_EQ(view.Panel0, "Listing failed");
    EXPECT_EQ(log.Lines, QStringList({"error: The listing of / failed: 550 LIST failed."}));
    EXPECT_TRUE(ControlsEnabled());

    // A directory reply without a path (fewer than two quotes) gives "/".
    engine.FailOn.clear();
    engine.Cwd = "/pub";
    pane->RefreshRemoteDir();
    EXPECT_EQ(st->CurrentRemoteDir, "/pub/");
    engine.PwdEmpty = true;
    pane->RefreshRemoteDir();
    EXPECT_EQ(st->CurrentRemoteDir, "/");
    EXPECT_EQ(view.Path, "/");
    EXPECT_EQ(view.Rows.size(), 2);
}

TEST_F(RemotePaneTest, ClickAndTabMakeTheRemotePaneActive)
{
    st->ActivePane = apLocal;
    pane->RemoteDirListClick();
    EXPECT_EQ(st->ActivePane, apRemote);
    // Download on, Upload off, the Transfer menu's two items too.
    EXPECT_EQ(view.ActivePaneCalls, 1);
    EXPECT_EQ(view.LastPane, apRemote);
    EXPECT_TRUE(view.LastWithMenu);

    // Already remote: a click changes nothing; Tab acts whatever the pane, without the menu.
    pane->RemoteDirListClick();
    EXPECT_EQ(view.ActivePaneCalls, 1);
    // Any other key released in the list does nothing.
    st->ActivePane = apLocal;
    for (const int key : {Qt::Key_Backtab, Qt::Key_Return, Qt::Key_A, Qt::Key_Down})
        pane->RemoteDirListKeyUp(key);
    EXPECT_EQ(view.ActivePaneCalls, 1);
    EXPECT_EQ(st->ActivePane, apLocal);
    pane->RemoteDirListKeyUp(Qt::Key_Tab);
    EXPECT_EQ(view.ActivePaneCalls, 2);
    EXPECT_EQ(view.LastPane, apRemote);
    EXPECT_FALSE(view.LastWithMenu);
    EXPECT_TRUE(RemoteListAcceptsDrag(TDragSource::LocalList));
    EXPECT_FALSE(RemoteListAcceptsDrag(TDragSource::ListView));
}

TEST_F(RemotePaneTest, TheOpenersSetModeCaptionAndFieldAndDisableTheMainWindow)
{
    pane->RefreshRemoteDir();
    pane->MakeDirectory();
    EXPECT_EQ(st->EnterDirMode, edRemoteMakeDir);
    EXPECT_EQ(view.Caption, "Make Directory");
    EXPECT_EQ(view.Text, "");
    EXPECT_TRUE(view.PromptShown);
    EXPECT_FALSE(view.MainEnabled);
    view.PromptShown = false;

    view.Selected.clear();
    st->EnterDirMode = 0;
    pane->RenameSelected();  // nothing selected: nothing opens
    EXPECT_EQ(st->EnterDirMode, 0);
    view.Selected = {3, 4};
    pane->RenameSelected();
    EXPECT_EQ(st->EnterDirMode, edRemoteRename);
    EXPECT_EQ(view.Caption, "Rename Directory");
    EXPECT_EQ(st->EnterDirOldName, "abd.bin");
    EXPECT_EQ(view.Text, "abd.bin");
    view.PromptShown = false;

    // The go-to prompt offers the folder the pane shows; a server found elsewhere (a walk
    // that ended there) is taken back first, so a relative name goes from what the user sees.
    engine.Cwd = "/pub";
    engine.Commands.clear();
    pane->GoToDirectory();
    EXPECT_EQ(view.Caption, "Change Directory");
    EXPECT_EQ(view.Text, "/");
    EXPECT_EQ(engine.Commands, (std::vector<std::string>{"PWD", "CWD /"}));
    EXPECT_EQ(log.Errors(), QStringList({"The server answered /pub/, the pane shows /: back to / first"}));
    view.PromptShown = false;

    view.MainEnabled = true;
    engine.FailOn = "PWD";
    EXPECT_THROW(pane->GoToDirectory(), std::runtime_error);
    EXPECT_TRUE(view.MainEnabled);
    EXPECT_FALSE(view.PromptShown);
}

TEST_F(RemotePaneTest, NoSecondCommandStartsWhileARefreshWaits)
{
    pane->RefreshRemoteDir();
    engine.Commands.clear();
    engine.DuringList = [this] {
        // The engine pumps events while LIST runs: DirUp and another refresh come in.
        pane->GoUp();
        pane->RefreshRemoteDir("pub");
    };
    pane->RefreshRemoteDir();
    EXPECT_EQ(engine.Commands, (std::vector<std::string>{"PWD", "LIST"}));
    EXPECT_EQ(view.Rows.size(), 7);
    // Afterwards the pane takes commands again, also after a failure left a refresh early.
    engine.FailOn = "CWD";
    EXPECT_THROW(pane->RefreshRemoteDir("pub"), std::runtime_error);
    engine.FailOn.clear();
    pane->RefreshRemoteDir("pub");
    EXPECT_EQ(st->CurrentRemoteDir, "/pub/");
}

TEST_F(RemotePaneTest, ANameThatIsNoUtf8GoesBackToTheServerWithItsOwnBytes)
{
    engine.Dirs["/"] = {UnixLine('d', 4096, "caf\xe9")};
    engine.Dirs["/caf\xe9"] = {};
    pane->RefreshRemoteDir();
    EXPECT_EQ(Column(0), QStringList({QString::fromUtf8("café")}));
    Select(0);
    pane->RemoteDirListDblClick();
    EXPECT_EQ(engine.Cwd, "/caf\xe9");
}

TEST_F(RemotePaneTest, MakeDirectoryAndRenameBuildTheirPathsFromThePanesFolder)
{
    pane->RefreshRemoteDir("pub");
    // Where the server is now is no business of the commands: the pane shows /pub.
    struct Case {
        const char* serverIn;
        std::vector<std::string> commands;
    };
    const Case cases[] = {{"/pub", {"PWD"}}, {"/pub/empty", {"PWD", "CWD /pub/"}}, {"/", {"PWD", "CWD /pub/"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serverIn);
        engine.Cwd = c.serverIn;
        engine.Commands.clear();
        EXPECT_EQ(pane->FolderForCommand(), "/pub/");
        EXPECT_EQ(engine.Commands, c.commands);
        EXPECT_EQ(engine.Cwd, "/pub");
        // The name prompt's paths are then the pane's folder's bytes.
        EXPECT_EQ(pane->ServerPath("/pub/new"), "/pub/new");
    }
    // A CWD back that fails goes to the caller: the command does not go ahead elsewhere.
    engine.Cwd = "/";
    engine.FailOn = "CWD";
    EXPECT_THROW(pane->FolderForCommand(), std::runtime_error);
}

// On the program's own component: a listing of 2,000,000 lines is refused in the pane with the
// engine's reason (no rows, "Listing failed", a red line), the connection stays in step and the
// next refresh lists at once; a listing below the bound gives its rows, keys and lines.
TEST(RemotePaneOnComponent, AListingPastTheBoundIsRefusedAndTheNextRefreshWorks)
{
    quendtest::FakeFtpServer srv;
    srv.Reply("220 fake").Expect("USER u", "331 pw").Expect("PASS p", "230 in").Expect("TYPE I", "200 ok")
        .Expect("SYST", "215 UNIX Type: L8").Expect("PWD", "257 \"/big\"").ExpectPort()
        .Expect("LIST", "150 Here comes the listing").DataOpen().Then(quendtest::SendUnixListing(2000000)).DataClose()
        .Expect("ABOR").Reply("426 Connection closed; transfer aborted.").Reply("226 ABOR successful")
        .Expect("PWD", "257 \"/big\"").ExpectPort().Expect("LIST", "150 Here comes the listing").DataOpen()
        .Then(quendtest::SendUnixListing(30)).DataClose().Reply("226 Directory send OK.");
    {
        auto st = NewState();
        TFtpSide side;
        TPaneRecorder view;
        clienttest::TScriptedPrompts prompts;
        TStatusLog log(*st, view);
        TRemoteSequence sequence;
        TRemotePane pane(*st, side, view, prompts, view, sequence, log);
        TFTPInfo site;
        site.Host = QStringLiteral("127.0.0.1");
        site.Port = srv.Port();
        site.UserName = QStringLiteral("u");
        site.Password = QStringLiteral("p");
        side.SetSite(site);
        side.ConnectToServer();

        pane.RefreshRemoteDir();
        EXPECT_TRUE(view.Rows.empty());
        EXPECT_EQ(view.Panel0, ListingFailedPanelText);
        ASSERT_FALSE(view.Log.isEmpty());
        EXPECT_EQ(view.Log.last(), "The listing of /big/ failed: The listing is too long: more than 1000000 lines.");
        ASSERT_TRUE(view.RawLines);
        EXPECT_TRUE(view.RawLines->empty());
        EXPECT_TRUE(side.Connected());

        const auto start = std::chrono::steady_clock::now();
        pane.RefreshRemoteDir();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        EXPECT_EQ(view.Panel0, "Ready");
        EXPECT_EQ(view.Rows.size(), 30u);
        ASSERT_TRUE(view.RawLines && view.SortKeys);
        EXPECT_EQ(view.RawLines->size(), 30u);
        EXPECT_EQ(view.SortKeys->size(), 30);
        EXPECT_EQ((*view.RawLines)[0], quendtest::UnixListingLine(0));
        EXPECT_EQ(pane.RowRawName(0), "dir_0000009");  // folders first
        side.Disconnect();
    }
    EXPECT_TRUE(srv.Join());
    EXPECT_TRUE(srv.Failures().empty()) << (srv.Failures().empty() ? "" : srv.Failures().front());
}

}  // namespace
