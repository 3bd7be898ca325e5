// Folder entries of the queue in the real window on the scripted engine: trees of three levels
// down and up byte for byte, listings and PWD answers that try to leave the root, the bounds,
// the question for each existing file with one standing answer for the run, a second upload
// that makes no directory twice, and Stop at each moment of a walk.
#include <QColor>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "ClientTestUtil.h"
#include "FifoWatchdog.h"
#include "MainWindowViews.h"
#include "ScriptedRunWindow.h"
#include "ScriptedWindow.h"
#include "work/LiveQueue.h"
#include "TestEnv.h"
#include "work/FolderTransfers.h"
#include "work/StatusLog.h"

namespace {

namespace fs = std::filesystem;
using clienttest::UnixLine;
using Commands = std::vector<std::string>;

TEST(FolderTransferRules, NamesThatMayBecomePathsAndPathsThatStayUnderTheRoot)
{
    for (const std::string& bad : {std::string(), std::string("."), std::string(".."), std::string("a/b"),
                                  std::string("..\\..\\x"), std::string("bad\x01name"), std::string("cr\rlf"),
                                  std::string(256, 'n')})
        EXPECT_FALSE(IsTransferableName(bad)) << bad;
    for (const std::string& good : {std::string("my file.txt"), std::string(" leading"), std::string("\xc3\xbcn.txt"),
                                   std::string("..."), std::string(".hidden"), std::string(255, 'n')})
        EXPECT_TRUE(IsTransferableName(good)) << good;

    struct Case {
        const char* path;
        const char* root;
        bool under;
    };
    const Case cases[] = {
        {"/r/a", "/r", true},          {"/r", "/r/", true},           {"/r//a/./b", "/r", true},
        {"/r/a/..", "/r", true},       {"/r/../x", "/r", false},      {"/r/a/../../etc/passwd", "/r", false},
        {"/rx/a", "/r", false},        {"/etc/passwd", "/r", false},  {"/anything", "/", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LiesUnder(c.path, c.root), c.under) << c.path << " under " << c.root;
    EXPECT_EQ(CleanLocalPath("/r//a/./b/../c/"), "/r/a/c");
    EXPECT_EQ(JoinPath("/pub/", "a b"), "/pub/a b");
    EXPECT_EQ(JoinPath("/pub", "a b"), "/pub/a b");
}

class FolderTransfersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The local folder sits one level down, so a write outside it would show beside it.
        outside = quendtest::makeTempDir("outside");
        local = outside + "/local/";
        fs::create_directory(local);
        window = clienttest::OpenScriptedRunWindow(QString::fromStdString(local));
        ftp = window.Ftp;
        prompts = window.Prompts;
        form = MainForm;
        ftp->Dirs["/"] = {UnixLine('d', 4096, "pub")};
    }
    void TearDown() override { DestroyForms(); }

    // A case of a table begins afresh: "/" and an empty "/pub" on the server, no local tree, an
    // empty queue.
    void Afresh()
    {
        ftp->Dirs.clear();
        ftp->Files.clear();
        ftp->Dirs["/"] = {UnixLine('d', 4096, "pub")};
        ftp->Dirs["/pub"] = {};
        fs::remove_all(local + "tree");
        MainForm->Parts().Live->Reset();
        form->QueueListView->clear();
    }
    void ServerDir(const std::string& parent, const std::string& name)
    {
        ftp->Dirs[parent].push_back(UnixLine('d', 4096, name));
        ftp->Dirs[parent + "/" + name];
    }
    void ServerFile(const std::string& dir, const std::string& name, const std::string& content)
    {
        ftp->Files[dir + "/" + name] = content;
        ftp->Dirs[dir].push_back(UnixLine('-', static_cast<int64_t>(content.size()), name));
    }
    void LocalFile(const std::string& path, const std::string& content)
    {
        fs::create_directories(fs::path(local + path).parent_path());
        std::ofstream(local + path, std::ios::binary) << content;
    }
    std::string LocalContent(const std::string& path) const
    {
        std::ifstream in(local + path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void QueueFolder(const QString& name, const QString& process)
    {
        TQueueInfo e;
        e.FileName = name;
        e.LocalPath = QString::fromStdString(local);
        e.Size = -1;
        e.IsFolder = true;
        e.Process = process;
        e.RemotePath = "/pub/";
        e.Status = TQueueStatus::Ready;
        MainForm->Parts().Live->Insert(e, -1);
    }
    QString LastSound() const { return QFileInfo(form->Parts().Player.OpenedFile()).fileName(); }
    int Count(const std::string& prefix) const
    {
        return static_cast<int>(std::count_if(ftp->Commands.begin(), ftp->Commands.end(),
                                              [&](const std::string& c) { return c.starts_with(prefix); }));
    }
    QString Log() const
    {
        return clienttest::LogLines(*form).join("\n");
    }
    // The log's red lines, cut at the first ":" after the verb (the engine's reply text aside).
    QStringList RedLines() const
    {
        QStringList red;
        for (int i : clienttest::RedLineIndexes(*form))
            red << form->LogLine(i).section(':', 0, 1);
        return red;
    }
    // Every path below folder, relative to it, "/" after folders; symbolic links marked "@".
    static std::set<std::string> Tree(const std::string& folder)
    {
        std::set<std::string> found;
        for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
            const std::string rel = it->path().lexically_relative(folder).string();
            found.insert(it->is_symlink() ? rel + "@" : it->is_directory() ? rel + "/" : rel);
        }
        return found;
    }

    clienttest::TScriptedWindow window;
    clienttest::TScriptedFtpEngine* ftp = nullptr;
    clienttest::TScriptedPrompts* prompts = nullptr;
    TMainForm* form = nullptr;
    std::string outside;
    std::string local;
};

TEST_F(FolderTransfersTest, ATreeOfThreeLevelsComesDownByteForByteWithoutLinksFollowed)
{
    const std::string utf8 = "\xc3\xbcn\xc3\xaf.txt";
    ServerDir("/pub", "tree");
    ServerFile("/pub/tree", "top.txt", "top level\n");
    ServerFile("/pub/tree", " lead blank.txt", std::string(10000, 'L'));
    ServerFile("/pub/tree", utf8, "utf-8");
    // A link to a file comes as the file; RETR of a link to a directory is refused.
    ftp->Dirs["/pub/tree"].push_back(UnixLine('l', 7, "link.txt -> top.txt"));
    ftp->Files["/pub/tree/link.txt"] = "top level\n";
    ftp->Dirs["/pub/tree"].push_back(UnixLine('l', 8, "linkdir -> sub dir"));
    ServerDir("/pub/tree", "sub dir");
    ServerDir("/pub/tree", "empty");
    ServerFile("/pub/tree/sub dir", "mid.txt", "middle");
    ServerDir("/pub/tree/sub dir", "deeper");
    ServerFile("/pub/tree/sub dir/deeper", "low.bin", std::string("\0\1\2\r\n", 5));
    QueueFolder("tree", "Download");
    form->Parts().Runner->RunQueue();

    EXPECT_EQ(Tree(local), (std::set<std::string>{"tree/", "tree/top.txt", "tree/ lead blank.txt", "tree/" + utf8,
                                                  "tree/link.txt", "tree/sub dir/", "tree/empty/",
                                                  "tree/sub dir/mid.txt", "tree/sub dir/deeper/",
                                                  "tree/sub dir/deeper/low.bin"}));
    for (const auto& [path, content] : ftp->Files) {
        if (path != "/pub/tree/linkdir") {
            EXPECT_EQ(LocalContent(path.substr(5)), content) << path;
        }
    }
    EXPECT_EQ(MainForm->Parts().Live->Count(), 0);
    EXPECT_EQ(LastSound(), "success.wav");
    // The link to a directory is the one entry passed over; the link to a file came as the file,
    // not measured against the link's own listed size.
    EXPECT_EQ(RedLines(), QStringList({"Download: passed over the link /pub/tree/linkdir"})) << Log().toStdString();
    // Every directory checked with PWD, and the server back where the walk began.
    EXPECT_EQ(Count("PWD"), 4 + 1);   // + the runner's refresh
    EXPECT_EQ(ftp->Commands.back(), "CWD /pub/");
}

TEST_F(FolderTransfersTest, ListingsAndPwdAnswersThatLeaveTheRootWriteNothingOutsideIt)
{
    ServerDir("/pub", "evil");
    for (const std::string name : {"../../evil.txt", "/etc/passwd", "a/b", "bad\x01name", "..\\..\\win.txt"}) {
        ftp->Dirs["/pub/evil"].push_back(UnixLine('-', 4, name));
        ftp->Files["/pub/evil/" + name] = "evil";
    }
    ftp->Dirs["/pub/evil"].push_back("01-29-03  03:26AM                    4 ..\\dos.txt");
    ServerFile("/pub/evil", "good.txt", "good");
    // A directory that is a link elsewhere, and one that is the root again.
    ServerDir("/pub/evil", "out");
    ftp->PwdFor["/pub/evil/out"] = "/etc";
    ServerFile("/pub/evil/out", "shadow", "secret");
    ServerDir("/pub/evil", "self");
    ftp->PwdFor["/pub/evil/self"] = "/pub/evil";
    ServerDir("/pub/evil", "dots");
    ftp->PwdFor["/pub/evil/dots"] = "/pub/evil/../evil/x";
    QueueFolder("evil", "Download");
    form->Parts().Runner->RunQueue();

    EXPECT_EQ(Tree(outside), (std::set<std::string>{"local/", "local/evil/", "local/evil/good.txt"}));
    EXPECT_EQ(Count("RETR"), 1);
    // Not fully transferred: the entry stays, and no success is told.
    ASSERT_EQ(MainForm->Parts().Live->Count(), 1);
    EXPECT_EQ(MainForm->Parts().Live->At(0).Status, TQueueStatus::Ready);
    EXPECT_EQ(LastSound(), "begin.wav");
    const QString log = Log();
    EXPECT_TRUE(log.contains("Download: skipped the entry \"../../evil.txt\" in /pub/evil")) << log.toStdString();
    EXPECT_TRUE(log.contains("skipped the entry \"bad\\x01name\"")) << log.toStdString();
    EXPECT_TRUE(log.contains("not entered /pub/evil/out, the server answered /etc/")) << log.toStdString();
    EXPECT_TRUE(log.contains("not entered /pub/evil/self again")) << log.toStdString();
    EXPECT_TRUE(log.contains("not entered /pub/evil/dots")) << log.toStdString();
}

TEST_F(FolderTransfersTest, AFolderThatListsItselfForEverEndsAtTheBound)
{
    ftp->ListingOf = [](const std::string& dir) {
        return dir == "/pub" ? std::vector<std::string>{UnixLine('d', 4096, "loop")}
                             : std::vector<std::string>{UnixLine('-', 1, "f"), UnixLine('d', 4096, "loop")};
    };
    for (std::string dir = "/pub/loop"; dir.size() < 2000; dir += "/loop")
        ftp->Files[dir + "/f"] = "f";
    QueueFolder("loop", "Download");
    form->Parts().Runner->RunQueue();
    EXPECT_EQ(Count("LIST"), 1 + MaxWalkDepth + 1);   // the refresh, then the root and 64 levels
    EXPECT_EQ(Count("RETR"), MaxWalkDepth + 1);
    EXPECT_TRUE(Log().contains("Download: stopped, the tree is deeper than 64 levels")) << Log().toStdString();
    EXPECT_EQ(ftp->Commands.back(), "CWD /pub/");
    EXPECT_EQ(MainForm->Parts().Live->Count(), 1);
    EXPECT_EQ(LastSound(), "begin.wav");
    EXPECT_FALSE(AppState().QueueRunActive);
}

TEST_F(FolderTransfersTest, EachExistingFileIsAskedUntilAnAnswerForAllStandsForTheRun)
{
    ServerDir("/pub", "tree");
    ServerFile("/pub/tree", "a", "0123456789");
    ServerFile("/pub/tree", "b", "bbbbbbbbbb");
    // Sizes beyond 32 bits come through whole.
    ftp->Dirs["/pub/tree"].push_back(UnixLine('-', 5368709120LL, "huge.iso"));
    ServerDir("/pub/tree", "s");
    ServerFile("/pub/tree/s", "c", "cccc");
    ServerDir("/pub", "other");
    ServerFile("/pub/other", "d", "dddd");
    for (const char* name : {"tree/a", "tree/b", "tree/huge.iso", "tree/s/c", "other/d"})
        LocalFile(name, "01");
    QueueFolder("tree", "Download");
    QueueFolder("other", "Download");
    prompts->ExistsAnswers = {eaSkip, eaRename, eaSkip, eaOverwriteAll};
    prompts->NewNames = {"a", "../b2", "b2"};   // taken, then no name of this folder, then free
    form->Parts().Runner->RunQueue();

    const QStringList asked = prompts->Texts("exists");
    EXPECT_EQ(asked, QStringList({"a", "b", "huge.iso", "c"}));
    EXPECT_EQ(prompts->Texts("rename").size(), 3);
    EXPECT_EQ(prompts->ExistsQuestions[2].IncomingSize, "5368709120 bytes");
    EXPECT_EQ(prompts->ExistsQuestions[2].ExistingSize, "2 bytes");
    EXPECT_TRUE(prompts->ExistsQuestions[0].ResumeEnabled);
    EXPECT_EQ(LocalContent("tree/a"), "01");
    EXPECT_EQ(LocalContent("tree/b"), "01");
    EXPECT_EQ(LocalContent("tree/b2"), "bbbbbbbbbb");
    EXPECT_FALSE(fs::exists(local + "b2"));
    EXPECT_EQ(LocalContent("tree/s/c"), "cccc");
    // The answer for all files reached into the next folder entry, and ended with the run.
    EXPECT_EQ(LocalContent("other/d"), "dddd");
    EXPECT_EQ(MainForm->Parts().Live->Count(), 0);
    EXPECT_EQ(AppState().ExistsAnswer, eaNone);
}

TEST_F(FolderTransfersTest, ATreeGoesUpAndASecondUploadMakesNoDirectoryTwiceAndAsksForEachFile)
{
    ftp->HideDotfiles = true;
    const std::string utf8 = "\xc3\xbcn\xc3\xaf.txt";
    LocalFile("tree/top.txt", "top level\n");
    LocalFile("tree/ lead blank.txt", std::string(10000, 'L'));
    LocalFile("tree/" + utf8, "utf-8");
    LocalFile("tree/sub dir/mid.txt", "middle");
    LocalFile("tree/sub dir/deeper/low.bin", std::string("\0\1\2\r\n", 5));
    fs::create_directory(local + "tree/empty");
    // A link to a file goes up as the file; links to folders (one back to the root) and a FIFO
    // are passed over.
    fs::create_symlink("top.txt", local + "tree/link.txt");
    fs::create_directory_symlink("sub dir", local + "tree/linkdir");
    fs::create_directory_symlink(".", local + "tree/again");
    ASSERT_EQ(::mkfifo((local + "tree/fifo").c_str(), 0600), 0);
    QueueFolder("tree", "Upload");
    form->Parts().Runner->RunQueue();

    const std::map<std::string, std::string> expected{
        {"/pub/tree/top.txt", "top level\n"},           {"/pub/tree/ lead blank.txt", std::string(10000, 'L')},
        {"/pub/tree/" + utf8, "utf-8"},                 {"/pub/tree/link.txt", "top level\n"},
        {"/pub/tree/sub dir/mid.txt", "middle"},        {"/pub/tree/sub dir/deeper/low.bin", std::string("\0\1\2\r\n", 5)}};
    EXPECT_EQ(ftp->Files, expected);
    for (const char* dir : {"/pub/tree", "/pub/tree/sub dir", "/pub/tree/empty", "/pub/tree/sub dir/deeper"})
        EXPECT_EQ(ftp->CountOf(std::string("MKD ") + dir), 1) << dir;
    EXPECT_EQ(Count("MKD"), 4);
    // SIZE before every APPE: a name NLST does not show may still be there.
    for (const auto& [path, content] : expected) {
        const auto size = std::find(ftp->Commands.begin(), ftp->Commands.end(), "SIZE " + path);
        ASSERT_NE(size, ftp->Commands.end()) << path;
        EXPECT_EQ(std::find(size, ftp->Commands.end(), "APPE " + path) - size, 1) << path;
    }
    EXPECT_EQ(MainForm->Parts().Live->Count(), 0);
    EXPECT_EQ(LastSound(), "success.wav");
    EXPECT_TRUE(Log().contains("Upload: did not follow the link " + QString::fromStdString(local) + "tree/linkdir"))
        << Log().toStdString();

    // Again, with a dotfile and a hidden folder on the server that NLST does not show: no
    // directory is made twice, every file is asked for, and Skip leaves all as it was.
    ftp->Files["/pub/tree/.dot"] = "server's own";
    ftp->Dirs["/pub/tree"].push_back(UnixLine('-', 12, ".dot"));
    ServerDir("/pub/tree", ".hid");
    ServerFile("/pub/tree/.hid", "x", "server's x");
    LocalFile("tree/.dot", "local dot");
    LocalFile("tree/.hid/x", "local x");
    const auto before = ftp->Files;
    ftp->Commands.clear();
    QueueFolder("tree", "Upload");
    form->Parts().Runner->RunQueue();
    EXPECT_EQ(ftp->Files, before);
    EXPECT_EQ(Count("MKD"), 1);
    EXPECT_EQ(Count("MKD /pub/tree/.hid"), 1);   // refused, then CWD takes it
    EXPECT_EQ(Count("CWD /pub/tree/.hid"), 2);
    EXPECT_EQ(Count("APPE") + Count("STOR"), 0);
    EXPECT_EQ(prompts->Texts("exists").size(), static_cast<int>(expected.size()) + 2);
    EXPECT_EQ(MainForm->Parts().Live->Count(), 0);

    // An answer for all files: one question, and each file written over.
    LocalFile("tree/top.txt", "new top");
    prompts->Asked.clear();
    prompts->ExistsAnswers = {eaOverwriteAll};
    QueueFolder("tree", "Upload");
    form->Parts().Runner->RunQueue();
    EXPECT_EQ(prompts->Texts("exists").size(), 1);
    EXPECT_EQ(ftp->Files["/pub/tree/top.txt"], "new top");
    EXPECT_EQ(ftp->Files["/pub/tree/.dot"], "local dot");
}

TEST_F(FolderTransfersTest, AFailedMkdThatCwdCannotMendEndsTheRunAndKeepsTheEntry)
{
    LocalFile("tree/sub/f", "f");
    ftp->FailCommands = {"MKD /pub/tree/sub"};
    ftp->Outcomes = {true};
    QueueFolder("tree", "Upload");
    form->Parts().Runner->RunQueue();
    EXPECT_EQ(Count("CWD /pub/tree/sub"), 1);
    EXPECT_EQ(Count("APPE"), 0);
    ASSERT_EQ(MainForm->Parts().Live->Count(), 1);
    EXPECT_EQ(MainForm->Parts().Live->At(0).Status, TQueueStatus::Ready);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ftp->ConnectAttempts == 1; }, 3000));
    EXPECT_TRUE(Log().contains("The transfer failed: 550 MKD failed.")) << Log().toStdString();
}

// A pipe inside the target of a folder download, with Overwrite standing for all files: the walk
// checks it right before the file and the run ends there with a red line, the pipe untouched,
// no RETR for it and no reconnect.
TEST_F(FolderTransfersTest, APipeInsideAFolderDownloadsTargetEndsTheRunWithoutWaitingOnIt)
{
    ServerDir("/pub", "tree");
    ServerFile("/pub/tree", "pipe", "data");
    fs::create_directories(local + "tree");
    quendtest::TFifoWatchdog pipe(local + "tree/pipe", 5000);
    ASSERT_TRUE(pipe.Made());
    AppState().ExistsAnswer = eaOverwriteAll;
    QueueFolder("tree", "Download");
    form->Parts().Runner->RunQueue();
    EXPECT_FALSE(pipe.Fired()) << "the walk waited on the pipe";
    EXPECT_EQ(Count("RETR"), 0);
    EXPECT_TRUE(pipe.StillAPipe());
    ASSERT_EQ(MainForm->Parts().Live->Count(), 1);
    EXPECT_FALSE(AppState().QueueRunActive);
    const int last = form->LogLineCount() - 1;
    ASSERT_GE(last, 0);
    EXPECT_TRUE(form->LogLine(last).contains("tree/pipe is a named pipe")) << Log().toStdString();
    EXPECT_EQ(form->LogLineColour(last), clLogError);
    QTest::qWait(20);
    EXPECT_EQ(ftp->ConnectAttempts, 0);
}

TEST_F(FolderTransfersTest, StopEndsAWalkWithinOneCommandAndLeavesTheEntryAborted)
{
    struct Case {
        const char* what;
        const char* process;
        std::string pressIn;   // the command during which Stop is pressed
        int pressAt;           // its n-th time
    };
    const Case cases[] = {
        {"download, while a directory is listed", "Download", "LIST -a", 2},
        {"download, while a file comes", "Download", "RETR /pub/tree/d1/f", 1},
        {"upload, while a file is probed", "Upload", "SIZE /pub/tree/d1/f", 1},
        {"upload, while names are listed", "Upload", "NLST", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Afresh();
        for (const char* d : {"d1", "d2"}) {
            if (std::string(c.process) == "Download") {
                ServerDir("/pub", "tree");
                ServerDir("/pub/tree", d);
                ServerFile(std::string("/pub/tree/") + d, "f", std::string(20000, 'x'));
            } else {
                LocalFile(std::string("tree/") + d + "/f", std::string(20000, 'x'));
            }
        }
        QueueFolder("tree", c.process);
        ftp->Commands.clear();
        size_t stoppedAt = 0;
        int seen = 0;
        ftp->DuringCommand = [&](const std::string& command) {
            if (command == c.pressIn && ++seen == c.pressAt) {
                form->Parts().Progress->Stop();
                stoppedAt = ftp->Commands.size();
            }
        };
        form->Parts().Runner->RunQueue();
        ftp->DuringCommand = nullptr;
        ASSERT_GT(stoppedAt, 0u);
        // The ABOR of a transfer in flight may follow, and then only the way back to the
        // folder the pane shows.
        const Commands after(ftp->Commands.begin() + static_cast<std::ptrdiff_t>(stoppedAt), ftp->Commands.end());
        const Commands expected =
            c.pressIn.starts_with("RETR") ? Commands{"ABOR", "CWD /pub/"} : Commands{"CWD /pub/"};
        EXPECT_EQ(after, expected);
        EXPECT_EQ(ftp->Cwd, "/pub");
        ASSERT_EQ(MainForm->Parts().Live->Count(), 1);
        EXPECT_EQ(MainForm->Parts().Live->At(0).Status, TQueueStatus::Aborted);
        EXPECT_EQ(form->QueueListView->topLevelItem(0)->text(5), "Aborted");
        EXPECT_EQ(LastSound(), "begin.wav");
        EXPECT_FALSE(AppState().QueueRunActive);
        EXPECT_EQ(ftp->ConnectAttempts, 0);
    }
}

TEST_F(FolderTransfersTest, DotfilesComeDownThroughListAAndAPlainListStandsInWhereTheOptionFails)
{
    using TListAll = clienttest::TScriptedFtpEngine::TListAll;
    struct Case {
        const char* what;
        TListAll listAll;
        bool dotfilesCome;
    };
    const Case cases[] = {
        {"the option known", TListAll::Shows, true},
        {"the option known, without the \".\" lines", TListAll::ShowsWithoutDots, true},
        {"the option refused with 500", TListAll::Refused, false},
        {"an error text in place of the listing", TListAll::ErrorText, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Afresh();
        // The server hides dotfiles from a plain LIST, as vsftpd, pure-ftpd and proftpd do.
        ftp->HideDotfiles = true;
        ftp->ListAll = c.listAll;
        ServerDir("/pub", "tree");
        ServerFile("/pub/tree", "seen.txt", "seen");
        ServerFile("/pub/tree", ".hidden", "hidden bytes");
        ServerDir("/pub/tree", ".hiddendir");
        ServerFile("/pub/tree/.hiddendir", "x", std::string("\0x\r\n", 4));
        // A folder of links only: their lines are its listing.
        ServerDir("/pub/tree", "links");
        for (const char* name : {"to-seen", ".dotlink"}) {
            ftp->Dirs["/pub/tree/links"].push_back(UnixLine('l', 11, std::string(name) + " -> ../seen.txt"));
            ftp->Files[std::string("/pub/tree/links/") + name] = "seen";
        }
        QueueFolder("tree", "Download");
        ftp->Commands.clear();
        form->Parts().Runner->RunQueue();

        std::set<std::string> expected{"tree/", "tree/seen.txt", "tree/links/", "tree/links/to-seen"};
        if (c.dotfilesCome)
            expected.insert({"tree/.hidden", "tree/.hiddendir/", "tree/.hiddendir/x", "tree/links/.dotlink"});
        EXPECT_EQ(Tree(local), expected);
        if (c.dotfilesCome) {
            EXPECT_EQ(LocalContent("tree/.hidden"), "hidden bytes");
            EXPECT_EQ(LocalContent("tree/.hiddendir/x"), std::string("\0x\r\n", 4));
            EXPECT_EQ(LocalContent("tree/links/.dotlink"), "seen");
            // Each directory listed once; the one plain LIST is the pane's refresh.
            EXPECT_EQ(Count("LIST -a"), 3);
            EXPECT_EQ(ftp->CountOf("LIST"), 1);
        } else {
            // Each directory asked once with the option, then once without it.
            const auto a = std::find(ftp->Commands.begin(), ftp->Commands.end(), "LIST -a");
            ASSERT_NE(a, ftp->Commands.end());
            EXPECT_EQ(*(a + 1), "LIST");
        }
        EXPECT_EQ(MainForm->Parts().Live->Count(), 0);
        EXPECT_EQ(ftp->Commands.back(), "CWD /pub/");
    }
}

TEST_F(FolderTransfersTest, AFolderThatCannotBeListedIsToldInRedKeepsTheEntryAndLeavesNoStaleRow)
{
    ServerDir("/pub", "tree");
    ServerFile("/pub/tree", "a.txt", "a");
    ServerDir("/pub/tree", "locked");
    ServerFile("/pub/tree/locked", "b.txt", "b");
    ftp->FailCommands = {"LIST -a"};
    int lists = 0;
    ftp->DuringCommand = [&](const std::string& command) {
        // The tree's root lists; the folder below it does not.
        if (command == "LIST -a" && ++lists == 1)
            ftp->FailCommands.clear();
        if (command == "CWD /pub/tree/locked")
            ftp->FailCommands = {"LIST -a"};
    };
    QueueFolder("tree", "Download");
    form->Parts().Runner->RunQueue();
    ftp->DuringCommand = nullptr;

    EXPECT_EQ(LocalContent("tree/a.txt"), "a");
    EXPECT_FALSE(fs::exists(local + "tree/locked/b.txt"));
    ASSERT_EQ(MainForm->Parts().Live->Count(), 1);
    EXPECT_EQ(MainForm->Parts().Live->At(0).Status, TQueueStatus::Ready);
    // The row tells what the entry is, not that it is still coming down.
    EXPECT_EQ(form->QueueListView->topLevelItem(0)->text(5), "Ready");
    int red = -1;
    for (int i = 0; i < form->LogLineCount(); ++i)
        if (form->LogLine(i).contains("could not list /pub/tree/locked"))
            red = i;
    ASSERT_GE(red, 0) << Log().toStdString();
    EXPECT_EQ(form->LogLineColour(red), QColor(255, 0, 0));
    EXPECT_EQ(LastSound(), "begin.wav");
    EXPECT_EQ(ftp->Commands.back(), "CWD /pub/");
}

TEST_F(FolderTransfersTest, AWalkThatCannotGoBackHasThePaneReadFromWhereTheServerIs)
{
    ServerDir("/pub", "tree");
    ServerDir("/pub/tree", "sub");
    ServerFile("/pub/tree/sub", "f", "f");
    QueueFolder("tree", "Download");
    // The pane's folder goes away while the walk is below it.
    ftp->DuringCommand = [&](const std::string& command) {
        if (command == "RETR /pub/tree/sub/f")
            ftp->FailCommands = {"CWD /pub/"};
    };
    form->Parts().Runner->RunQueue();
    ftp->DuringCommand = nullptr;
    EXPECT_TRUE(Log().contains("Download: could not go back to /pub/")) << Log().toStdString();
    // What the pane shows is where the server is.
    EXPECT_EQ(AppState().CurrentRemoteDir, "/pub/tree/sub/");
    EXPECT_EQ(form->RemoteDirCombo->currentText(), "/pub/tree/sub/");
}

// A link where a file of the tree would land: nothing is written through it, and the tree is
// not fully transferred, so the entry stays without the success sound.
TEST_F(FolderTransfersTest, ALocalLinkAtAFilesNameKeepsTheEntryWithoutTheSuccessSound)
{
    ServerDir("/pub", "tree");
    ServerFile("/pub/tree", "a.txt", "a");
    ServerFile("/pub/tree", "b.txt", "server's b");
    fs::create_directories(local + "tree");
    std::ofstream(outside + "/target.txt", std::ios::binary) << "mine";
    fs::create_symlink(outside + "/target.txt", local + "tree/b.txt");
    AppState().ExistsAnswer = eaOverwriteAll;
    QueueFolder("tree", "Download");
    form->Parts().Runner->RunQueue();

    EXPECT_EQ(LocalContent("tree/a.txt"), "a");
    EXPECT_TRUE(fs::is_symlink(local + "tree/b.txt"));
    EXPECT_EQ(LocalContent("../target.txt"), "mine");
    EXPECT_EQ(Count("RETR"), 1);
    ASSERT_EQ(MainForm->Parts().Live->Count(), 1);
    EXPECT_EQ(MainForm->Parts().Live->At(0).Status, TQueueStatus::Ready);
    EXPECT_EQ(LastSound(), "begin.wav");
    EXPECT_EQ(RedLines(), QStringList({"Download: not written through the link " + QString::fromStdString(local) +
                                       "tree/b.txt"}))
        << Log().toStdString();
}

// A walk that an error ends below the tree (a refused RETR or CWD, which the runner answers with
// a reconnect; a pipe at a file's name, a local fault that keeps the connection): afterwards the
// pane shows the folder the server is in, and the pop-up Delete of a file there sends its own
// commands only and deletes that file, not its namesake in the folder the walk had reached.
TEST_F(FolderTransfersTest, AfterAWalkThatAnErrorEndedThePopupDeleteActsInTheShownFolder)
{
    struct Case {
        const char* what;
        std::set<std::string> failing;
        bool pipe;
    };
    const Case cases[] = {
        {"RETR refused in a folder below", {"RETR /pub/tree/sub/f"}, false},
        {"CWD refused into a folder below", {"CWD /pub/tree/sub"}, false},
        {"a named pipe at a file's name below", {}, true},
    };
    prompts->ConfirmDefault = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Afresh();
        ServerDir("/pub", "tree");
        ServerFile("/pub", "x.txt", "shown");
        ServerFile("/pub/tree", "a.txt", "a");
        ServerDir("/pub/tree", "sub");
        ServerFile("/pub/tree/sub", "f", "f");
        ServerFile("/pub/tree/sub", "x.txt", "namesake");
        std::unique_ptr<quendtest::TFifoWatchdog> pipe;
        if (c.pipe) {
            fs::create_directories(local + "tree/sub");
            pipe = std::make_unique<quendtest::TFifoWatchdog>(local + "tree/sub/f", 5000);
            ASSERT_TRUE(pipe->Made());
            AppState().ExistsAnswer = eaOverwriteAll;
        }
        form->RefreshRemoteDir("/pub/");
        QueueFolder("tree", "Download");
        ftp->FailCommands = c.failing;
        const int attempts = ftp->ConnectAttempts;
        form->Parts().Runner->RunQueue();
        ftp->FailCommands.clear();
        if (!c.pipe) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return ftp->ConnectAttempts == attempts + 1; }, 3000));
        }
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return ftp->Up && !form->Parts().Connection->RunActive() && form->RemoteDirList->topLevelItemCount() == 2;
            },
            3000));
        EXPECT_EQ(MainForm->Parts().Live->Count(), 1);
        EXPECT_EQ(AppState().CurrentRemoteDir, "/pub/");
        EXPECT_EQ(form->RemoteDirCombo->currentText(), "/pub/");

        clienttest::SelectRemoteRows(*form, {"x.txt"});
        ftp->Commands.clear();
        const int logLines = form->LogLineCount();
        ASSERT_TRUE(form->Delete1->isEnabled());
        form->Delete1->trigger();
        EXPECT_EQ(ftp->Commands, (Commands{"PWD", "DELE /pub/x.txt", "PWD", "LIST"}));
        EXPECT_EQ(ftp->Files.count("/pub/tree/sub/x.txt"), 1u);
        EXPECT_EQ(ftp->Dirs["/pub/tree/sub"].size(), 2u);
        EXPECT_EQ(form->LogLineCount(), logLines) << Log().toStdString();
        EXPECT_TRUE(prompts->Errors().isEmpty());
        AppState().ExistsAnswer = eaNone;
        if (pipe) {
            EXPECT_FALSE(pipe->Fired());
        }
    }
}

}  // namespace
