// Folder entries of the queue against the four real servers (pyftpdlib, vsftpd, pure-ftpd,
// proftpd) on loopback, byte for byte: a tree of three levels with blanks, leading blanks and
// UTF-8 in its names, an empty folder, a link to a file and one to a folder, down and up; then up again (no directory made
// twice, the question for each file), and once more over a dotfile and a hidden folder that the
// server's NLST does not show, where "Skip all" leaves every remote file as it was.
#include <QApplication>
#include <QElapsedTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include "ClientTestUtil.h"
#include "FTPMain.h"
#include "MainWindowViews.h"
#include "RealFtpServer.h"
#include "RealServerWindow.h"
#include "work/LiveQueue.h"
#include "ScriptedWindow.h"
#include "TestEnv.h"
#include "work/StatusLog.h"
#include "work/TransferQueue.h"

namespace {

using quendtest::RealFtpServer;
namespace fs = std::filesystem;

const std::string Utf8Name = "\xc3\xbcn\xc3\xaf-\xe6\x97\xa5\xe6\x9c\xac.txt";

using quendtest::RandomBytes;
using quendtest::ReadFile;

// A tree below folder: three levels with files in each, an empty folder, a link to a file and a
// link to a folder.
void MakeTree(const fs::path& folder, unsigned seed)
{
    fs::create_directories(folder / "sub dir" / "deeper");
    fs::create_directory(folder / "empty");
    const std::pair<const char*, size_t> files[] = {{"top.txt", 3000},
                                                    {" lead blank.txt", 11},
                                                    {"sub dir/mid.txt", 70000},
                                                    {"sub dir/deeper/low.bin", 200000},
                                                    {"sub dir/deeper/zero.bin", 0}};
    for (const auto& [name, size] : files)
        std::ofstream(folder / name, std::ios::binary) << RandomBytes(size, seed++);
    std::ofstream(folder / Utf8Name, std::ios::binary) << RandomBytes(5, seed++);
    fs::create_symlink("top.txt", folder / "link.txt");
    fs::create_directory_symlink("sub dir", folder / "linkdir");
}

// A file's bytes in short: its size and an FNV-1a hash.
std::string Digest(const std::string& bytes)
{
    uint64_t h = 1469598103934665603ULL;
    for (const char c : bytes)
        h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    return std::to_string(bytes.size()) + ":" + std::to_string(h);
}

// Every entry below folder by its relative path: the digest of a file, "/" for a folder, "@" for
// a link.
std::map<std::string, std::string> Contents(const fs::path& folder)
{
    std::map<std::string, std::string> found;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = it->path().lexically_relative(folder).string();
        const fs::file_status status = fs::symlink_status(it->path());
        if (fs::is_symlink(status))
            found[rel] = "@";
        else if (fs::is_directory(status))
            found[rel] = "/";
        else
            found[rel] = Digest(ReadFile(it->path()));
    }
    return found;
}

// What the other side holds after a transfer of a tree made by MakeTree: the link to a file as
// the file, the link to a folder left out.
std::map<std::string, std::string> Transferred(std::map<std::string, std::string> tree)
{
    tree["link.txt"] = tree["top.txt"];
    tree.erase("linkdir");
    return tree;
}

class RealServerFolders : public ::testing::TestWithParam<RealFtpServer::Kind> {
protected:
    void SetUp() override
    {
        srv = RealFtpServer::Start(GetParam());
        pub = fs::path(srv->Root()) / "pub";
        fs::create_directory(pub);
        srv->GiveToServer(pub.string());
        local = quendtest::makeTempDir("local");
        ASSERT_TRUE(clienttest::ConnectRealServerWindow(window, *srv, local, "/pub"));
        form = MainForm;
    }
    void TearDown() override { DestroyForms(); }

    void GiveTree(const fs::path& folder) const
    {
        srv->GiveToServer(folder.string());
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (!entry.is_symlink())
                srv->GiveToServer(entry.path().string());
    }
    void UploadTree()
    {
        form->RefreshRemoteDir();
        form->Parts().Queue->AddLocalToQueue(QString::fromStdString(local + "/tree"), QString::fromStdString(local), -1);
        form->Parts().Runner->RunQueue();
    }
    // The log's lines since the marker was written.
    QStringList LogSince(const QString& marker) const
    {
        const QStringList lines = clienttest::LogLines(*form);
        const qsizetype at = lines.lastIndexOf(marker);
        EXPECT_GE(at, 0) << "the marker was trimmed away";
        return at < 0 ? QStringList() : lines.mid(at + 1);
    }
    void Mark(const QString& marker) { form->Parts().StatusLog->AppendLogLine(marker, clLogStatus); }

    std::unique_ptr<RealFtpServer> srv;
    fs::path pub;
    clienttest::TScriptedWindow window;
    TMainForm* form = nullptr;
    std::string local;
};

TEST_P(RealServerFolders, ATreeComesDownByteForByte)
{
    MakeTree(pub / "tree", 1);
    GiveTree(pub / "tree");
    form->RefreshRemoteDir();
    clienttest::SelectRemoteRows(*form, {"tree"});
    form->Parts().Runner->Download();
    EXPECT_EQ(Contents(fs::path(local) / "tree"), Transferred(Contents(pub / "tree")));
    // The refused link is no failure: the tree is done.
    EXPECT_EQ(MainForm->Parts().Live->Count(), 0);
    const QStringList log = clienttest::LogLines(*form);
    EXPECT_EQ(log.filter("Download: passed over the link /pub/tree/linkdir").size(), 1) << log.join("\n").toStdString();
}

TEST_P(RealServerFolders, ATreeGoesUpAndAgainAndSkipAllLeavesHiddenFilesAlone)
{
    MakeTree(fs::path(local) / "tree", 2);
    UploadTree();
    EXPECT_EQ(Contents(pub / "tree"), Transferred(Contents(fs::path(local) / "tree")));
    EXPECT_EQ(MainForm->Parts().Live->Count(), 0);

    // Again: every directory is there, every file is asked for, and Skip changes nothing.
    const auto before = Contents(pub / "tree");
    Mark("-- second upload --");
    UploadTree();
    const QStringList second = LogSince("-- second upload --");
    EXPECT_TRUE(second.filter("Command:   MKD").isEmpty()) << second.join("\n").toStdString();
    EXPECT_EQ(window.Prompts->Texts("exists").size(), 7);
    EXPECT_EQ(Contents(pub / "tree"), before);
    EXPECT_EQ(MainForm->Parts().Live->Count(), 0);

    // A dotfile and a hidden folder on the server, which vsftpd's NLST does not show: SIZE finds
    // the file (APPE would have appended to it), the folder is there when MKD is refused, and
    // "Skip all" leaves all of it as it was.
    std::ofstream(pub / "tree" / ".dot", std::ios::binary) << "the server's dotfile";
    fs::create_directory(pub / "tree" / ".hid");
    std::ofstream(pub / "tree" / ".hid" / "x", std::ios::binary) << "the server's x";
    GiveTree(pub / "tree");
    std::ofstream(fs::path(local) / "tree" / ".dot", std::ios::binary) << "local";
    fs::create_directory(fs::path(local) / "tree" / ".hid");
    std::ofstream(fs::path(local) / "tree" / ".hid" / "x", std::ios::binary) << "local";
    const auto hidden = Contents(pub / "tree");
    window.Prompts->Asked.clear();
    window.Prompts->ExistsAnswers = {eaSkipAll};
    UploadTree();
    EXPECT_EQ(Contents(pub / "tree"), hidden);
    EXPECT_EQ(window.Prompts->Texts("exists").size(), 1);
    EXPECT_EQ(MainForm->Parts().Live->Count(), 0);
}

// A folder that holds links only (to a file, to a dotfile's name, to a folder), which every
// server lists as "l" lines: it comes down with the linked files' bytes and the link to a folder
// passed over, and a tree delete takes the links as links and leaves what they name. The walk
// lists the folder once: its "LIST -a" is its listing, also where no "." lines come with it
// (pyftpdlib).
TEST_P(RealServerFolders, AFolderOfLinksOnlyComesDownAndGoesListedOnce)
{
    fs::create_directory(pub / "links");
    fs::create_directory(pub / "target dir");
    std::ofstream(pub / "target.txt", std::ios::binary) << "the target's bytes";
    std::ofstream(pub / "target dir" / "inner.txt", std::ios::binary) << "inner";
    fs::create_symlink("../target.txt", pub / "links" / "to-file");
    fs::create_symlink("../target.txt", pub / "links" / ".dotlink");
    fs::create_directory_symlink("../target dir", pub / "links" / "to-dir");
    GiveTree(pub);
    auto select = [&] {
        form->RefreshRemoteDir();
        clienttest::SelectRemoteRows(*form, {"links"});
    };
    auto listings = [](const QStringList& lines) {
        QStringList sent;
        for (const QString& line : lines)
            if (line.startsWith(StatusLog::SentPrefix + "LIST"))
                sent << line.mid(StatusLog::SentPrefix.size()).remove(QStringLiteral("<EOL>"));
        return sent;
    };

    select();
    Mark("-- download --");
    form->Parts().Runner->Download();
    const QStringList download = LogSince("-- download --");
    EXPECT_EQ(ReadFile(fs::path(local) / "links" / "to-file"), "the target's bytes");
    EXPECT_EQ(ReadFile(fs::path(local) / "links" / ".dotlink"), "the target's bytes");
    EXPECT_FALSE(fs::exists(fs::path(local) / "links" / "to-dir"));
    EXPECT_EQ(MainForm->Parts().Live->Count(), 0);
    // Only the link to a folder is passed over: a link to a file is not held to its own listed size.
    const QStringList passed = download.filter("Download: passed over");
    ASSERT_EQ(passed.size(), 1) << download.join("\n").toStdString();
    EXPECT_TRUE(passed[0].startsWith("Download: passed over the link /pub/links/to-dir:")) << passed[0].toStdString();
    // The pane's refresh before the walk, then the walk's one listing of the folder.
    EXPECT_EQ(listings(download), QStringList({"LIST", "LIST -a"})) << download.join("\n").toStdString();

    select();
    window.Prompts->ConfirmDefault = true;
    Mark("-- delete --");
    form->Parts().RemoteDelete->DeleteSelected();
    const QStringList removed = LogSince("-- delete --");
    EXPECT_TRUE(window.Prompts->Messages().isEmpty()) << removed.join("\n").toStdString();
    EXPECT_FALSE(fs::exists(fs::symlink_status(pub / "links")));
    EXPECT_EQ(ReadFile(pub / "target.txt"), "the target's bytes");
    EXPECT_EQ(ReadFile(pub / "target dir" / "inner.txt"), "inner");
    // The walk's one listing of the folder, then the pane's refresh.
    EXPECT_EQ(listings(removed), QStringList({"LIST -a", "LIST"})) << removed.join("\n").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Servers, RealServerFolders,
                         ::testing::Values(RealFtpServer::Kind::Pyftpdlib, RealFtpServer::Kind::Vsftpd,
                                           RealFtpServer::Kind::PureFtpd, RealFtpServer::Kind::Proftpd),
                         [](const auto& info) { return quendtest::RealServerTestName(info.param); });

}  // namespace
