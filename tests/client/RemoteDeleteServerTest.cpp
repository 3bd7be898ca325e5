// The remote delete on the program's own FTP component: the exact wire sequence of the example
// tree against the scripted fake server, and real trees deleted from the four real servers.
#include <QApplication>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "FakeFtpServer.h"
#include "RealFtpServer.h"
#include "RemotePaneRecorder.h"
#include "ScriptedPrompts.h"
#include "StateTestRecorders.h"
#include "ftp/FtpSide.h"
#include "work/RemoteDelete.h"

namespace {

namespace fs = std::filesystem;
using quendtest::RealFtpServer;

// The delete and the pane on the real component, logged in to host:port.
class TDeleteOnComponent {
public:
    TDeleteOnComponent(int port, const std::string& user, const std::string& password)
    {
        TFTPInfo site;
        site.Host = QStringLiteral("127.0.0.1");
        site.Port = port;
        site.UserName = QString::fromStdString(user);
        site.Password = QString::fromStdString(password);
        Side.SetSite(site);
        Side.ConnectToServer();
        // Answering yes by default lets DeleteSelected pass its confirmation question without a
        // scripted answer.
        Prompts.ConfirmDefault = true;
    }
    // Disconnecting here, when the block that holds the object ends, closes the session before the
    // fake server is joined.
    ~TDeleteOnComponent() { Side.Disconnect(); }

    // Lists the current directory and selects the row of name.
    void Select(const std::string& name)
    {
        // The loop bound is inclusive because RemoteLastIndex is the last row index, not a count;
        // if several rows match, the last one wins, and if none does, Selected is left untouched
        // for the caller's assert to catch.
        Pane.RefreshRemoteDir();
        for (int r = 0; r <= St->RemoteLastIndex; ++r)
            if (Pane.RowRawName(r) == name)
                View.Selected = {r};
    }

    // Members are built in declaration order, so St, Side, View, Prompts and Log must precede
    // Pane, and Pane and Sequence must precede Delete; reordering them would hand out references
    // to unconstructed objects.
    std::unique_ptr<TClientState> St = NewState();
    TFtpSide Side;
    clienttest::TViewRecorder View;
    clienttest::TScriptedPrompts Prompts;
    TStatusLog Log{*St, View};
    TRemoteSequence Sequence;
    TRemotePane Pane{*St, Side, View, Prompts, View, Sequence, Log};
    TRemoteDelete Delete{Side, Side, Pane, Prompts, Log, Sequence};
};

TEST(RemoteDeleteWire, TheExampleTreeOnTheWire)
{
    quendtest::FakeFtpServer srv;
    // Each listing is a PORT, the command with its 150, the data connection's text, then 226; the
    // command defaults to a plain LIST, the pane's refresh.
    auto listing = [&srv](const std::string& text, const char* command = "LIST") {
        srv.ExpectPort().Expect(command, "150 Here comes the directory listing.").DataOpen().DataSend(text).DataClose()
            .Reply("226 Directory send OK.");
    };
    // The login takes four commands; with the pane's PWD and LIST that follow, the first six
    // non-PORT commands precede the delete.
    srv.Reply("220 fake ready")
        .Expect("USER bob", "331 password please")
        .Expect("PASS secret", "230 logged in")
        .Expect("TYPE I", "200 type set")
        .Expect("SYST", "215 UNIX Type: L8");
    srv.Expect("PWD", "257 \"/pub\" is the current directory");
    listing("drwxr-xr-x    3 ftp      ftp          4096 Dec 15 12:00 a\r\n");
    // The walk checks the server's folder, returns to the pane's folder with a trailing slash,
    // then enters a.
    srv.Expect("PWD", "257 \"/pub\" is the current directory")
        .Expect("CWD /pub/", "250 ok")
        .Expect("CWD /pub/a", "250 ok");
    listing("-rw-r--r--    1 ftp      ftp             1 Dec 15 12:00 f1\r\n"
            "drwxr-xr-x    2 ftp      ftp          4096 Dec 15 12:00 b\r\n",
            "LIST -a");
    // The PWD answer after each listing is the prefix for the names deleted there.
    srv.Expect("PWD", "257 \"/pub/a\" is the current directory")
        .Expect("DELE /pub/a/f1", "250 Delete operation successful.")
        .Expect("CWD /pub/a/b", "250 ok");
    listing("-rw-r--r--    1 ftp      ftp             2 Dec 15 12:00 f2\r\n", "LIST -a");
    // Directories are removed deepest first, b before a, then the walk goes back to /pub/ and
    // refreshes.
    srv.Expect("PWD", "257 \"/pub/a/b\" is the current directory")
        .Expect("DELE /pub/a/b/f2", "250 Delete operation successful.")
        .Expect("RMD /pub/a/b", "250 Remove directory operation successful.")
        .Expect("RMD /pub/a", "250 Remove directory operation successful.")
        .Expect("CWD /pub/", "250 ok")
        .Expect("PWD", "257 \"/pub\" is the current directory");
    // The final refresh lists nothing, so the pane ends with no rows.
    listing("");
    {
        TDeleteOnComponent c(srv.Port(), "bob", "secret");
        c.Select("a");
        ASSERT_EQ(c.View.Selected, std::vector<int>{0});
        c.Delete.DeleteSelected();
        EXPECT_TRUE(c.Prompts.Messages().isEmpty()) << c.Prompts.Messages().join(",").toStdString();
        EXPECT_TRUE(c.View.Rows.empty());
    }
    // Join returns false if the server thread did not finish its script.
    ASSERT_TRUE(srv.Join());
    // The conditional keeps front() from being called on an empty list.
    EXPECT_TRUE(srv.Failures().empty()) << (srv.Failures().empty() ? "" : srv.Failures().front());
    std::vector<std::string> commands;
    // PORT lines are dropped because their argument carries the data address, which can differ
    // from run to run.
    for (const std::string& c : srv.Commands())
        if (!c.starts_with("PORT "))
            commands.push_back(c);
    // Skipping six commands (USER, PASS, TYPE, SYST, PWD, LIST) leaves only the delete and its
    // refresh.
    const std::vector<std::string> delete_(commands.begin() + 6, commands.end());
    EXPECT_EQ(delete_, (std::vector<std::string>{"PWD", "CWD /pub/", "CWD /pub/a", "LIST -a", "PWD", "DELE /pub/a/f1",
                                                 "CWD /pub/a/b", "LIST -a", "PWD", "DELE /pub/a/b/f2", "RMD /pub/a/b",
                                                 "RMD /pub/a", "CWD /pub/", "PWD", "LIST"}));
}

// Each instantiation runs the same tree against one kind of real server.
class RemoteDeleteRealServer : public ::testing::TestWithParam<RealFtpServer::Kind> {};

// del/ with a name with leading blanks, a dotfile and a dot folder (which a plain LIST hides on
// vsftpd, pure-ftpd and proftpd), three levels of folders, a name with runs of blanks and a
// link to a folder outside the tree: on every server the whole tree goes.
TEST_P(RemoteDeleteRealServer, ARealTreeGoesAndTheLinksTargetStays)
{
    auto srv = RealFtpServer::Start(GetParam());
    const fs::path root = srv->Root();
    const fs::path del = root / "del";
    fs::create_directories(del / "lvl1" / "lvl2" / "lvl3");
    fs::create_directories(del / ".hiddendir");
    fs::create_directories(root / "outside");
    for (const fs::path& file : {del / "a.txt", del / "  lead.txt", del / ".dot", del / ".hiddendir" / "x", del / "lvl1" / "one.txt",
                                 del / "lvl1" / "lvl2" / "name with   many spaces.txt",
                                 del / "lvl1" / "lvl2" / "lvl3" / "deep.txt", root / "outside" / "keep.txt"})
        std::ofstream(file) << "x";
    // The relative target resolves from del/lvl1: del/lvl1/../../outside is root/outside, a folder
    // outside the deleted tree.
    fs::create_directory_symlink("../../outside", del / "lvl1" / "tolink");
    // The iterator does not follow directory links by default, so outside is reached once by its
    // real path and tolink is handed over as a link.
    for (const auto& entry : fs::recursive_directory_iterator(root))
        srv->GiveToServer(entry.path().string());

    {
        TDeleteOnComponent c(srv->Port(), srv->User(), srv->Password());
        c.Select("del");
        ASSERT_EQ(c.View.Selected.size(), 1u);
        c.Delete.DeleteSelected();
        EXPECT_TRUE(c.Prompts.Messages().isEmpty()) << c.View.Log.join("\n").toStdString();
        EXPECT_FALSE(c.View.Names().contains("del"));
        // With del gone, the pane is back in the server's root.
        EXPECT_EQ(c.St->CurrentRemoteDir, "/");
    }
    // Everything listed is gone; the link went as a link.
    for (const fs::path& gone : {del / "a.txt", del / "  lead.txt", del / "lvl1"})
        EXPECT_FALSE(fs::exists(fs::symlink_status(gone))) << gone;
    EXPECT_FALSE(fs::exists(del));
    // keep.txt surviving shows the link was deleted as a link and not walked through.
    EXPECT_TRUE(fs::exists(root / "outside" / "keep.txt"));
}

INSTANTIATE_TEST_SUITE_P(Servers, RemoteDeleteRealServer,
                         ::testing::Values(RealFtpServer::Kind::Pyftpdlib, RealFtpServer::Kind::Vsftpd,
                                           RealFtpServer::Kind::PureFtpd, RealFtpServer::Kind::Proftpd),
                         [](const auto& info) { return quendtest::RealServerTestName(info.param); });

}  // namespace
