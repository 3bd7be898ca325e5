// Stop in the phases of a run where no file's data flows, on the wire: the window with its real
// FTP component against a scripted server whose listing (LIST or NLST) answers 150 and then
// holds, in a folder download, a folder upload, a tree delete and the refresh after a single
// upload. A silent server is cut by the stop's fallback and the run reconnects; a trickling one
// is cut at once and the connection stays in step. And Stop during the first file of a folder
// upload, which the NLST before it used to let through whole.
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "ClientTestUtil.h"
#include "FTPMain.h"
#include "FakeServerWindow.h"
#include "MainWindowParts.h"
#include "MainWindowViews.h"
#include "ScriptedWindow.h"
#include "work/LiveQueue.h"
#include "StalledServer.h"
#include "TestEnv.h"
#include "WaitUntil.h"
#include "ftp/FtpEngine.h"
#include "work/TransferQueue.h"
#include "work/TransferRunner.h"

namespace {

namespace fs = std::filesystem;
using clienttest::TListingStall;
using clienttest::WaitUntil;
using quendtest::FakeFtpServer;

// Generous: the goals (250 ms with lines flowing, 2 s with a silent server) are the benchmark's.
constexpr int BoundMs = 5000;

const std::string RootLines = "drwxr-xr-x 1 u g 0 Dec 15 12:00 tree\r\n-rw-r--r-- 1 u g 3 Dec 15 12:00 x.txt\r\n";

using clienttest::CountOf;
using StopWindow = clienttest::TFakeServerWindow;

enum class TWork { FolderDownload, FolderUpload, TreeDelete, RefreshAfterUpload };

struct TCase {
    const char* Name;
    TWork Work;
    TListingStall Stall;
};

void PrintTo(const TCase& c, std::ostream* os)
{
    *os << c.Name;
}

class StopInAListing : public ::testing::TestWithParam<TCase> {};

TEST_P(StopInAListing, EndsTheRunMarksTheEntryAndLeavesTheNextCommandWorking)
{
    const TCase c = GetParam();
    const bool silent = c.Stall == TListingStall::Silent;
    FakeFtpServer fake;
    clienttest::ScriptLogin(fake, RootLines);
    std::string stalledCommand = "LIST";
    int stalledAt = 0;
    // The run's own refresh of "/" comes before a folder or a single upload.
    switch (c.Work) {
    case TWork::FolderDownload:
        clienttest::ScriptRootRefresh(fake, RootLines);
        fake.Expect("CWD /", "250 ok").Expect("CWD /tree", "250 ok").ExpectPort().Expect("LIST -a");
        stalledCommand = "LIST -a";
        stalledAt = 1;
        break;
    case TWork::FolderUpload:
        clienttest::ScriptRootRefresh(fake, RootLines);
        fake.Expect("CWD /", "250 ok").ExpectPort().Expect("NLST");
        stalledCommand = "NLST";
        stalledAt = 1;
        break;
    case TWork::TreeDelete:
        fake.Expect("PWD", "257 \"/\"").Expect("CWD /", "250 ok").Expect("CWD /tree", "250 ok").ExpectPort().Expect("LIST -a");
        stalledCommand = "LIST -a";
        stalledAt = 1;
        break;
    case TWork::RefreshAfterUpload:
        clienttest::ScriptRootRefresh(fake, RootLines);
        fake.Expect("SIZE /f.txt", "550 no such file").Expect("ALLO 5", "200 ok").ExpectPort();
        fake.Expect("APPE /f.txt", "150 ok").DataOpen().DataReceiveAll().Reply("226 done");
        fake.Expect("PWD", "257 \"/\"").ExpectPort().Expect("LIST");
        stalledAt = 3;
        break;
    }
    clienttest::ScriptStalledListing(fake, c.Stall, stalledCommand == "NLST" ? "name" : "-rw-r--r-- 1 u g 3 Dec 15 12:00 y");
    const bool reconnects = silent && c.Work != TWork::TreeDelete;
    if (reconnects) {
        // The stop cut the connection; the run takes it up again.
        fake.AcceptNext();
        clienttest::ScriptLogin(fake, RootLines);
    } else if (!silent) {
        // A walk stopped in step takes the server back to the folder the pane shows.
        if (c.Work != TWork::RefreshAfterUpload)
            fake.Expect("CWD /", "250 ok");
        fake.Expect("PWD", "257 \"/next\"");
    }

    StopWindow w(fake);
    ASSERT_EQ(MainForm->RemoteDirList->topLevelItemCount(), 2) << testing::PrintToString(fake.Commands());
    switch (c.Work) {
    case TWork::FolderDownload:
        w.Queue("tree", -1, "Download", true);
        break;
    case TWork::FolderUpload:
        fs::create_directories(w.Local + "tree");
        std::ofstream(w.Local + "tree/a.txt") << "abc";
        w.Queue("tree", -1, "Upload", true);
        break;
    case TWork::RefreshAfterUpload:
        std::ofstream(w.Local + "f.txt") << "12345";
        w.Queue("f.txt", 5, "Upload", false);
        break;
    case TWork::TreeDelete:
        MainForm->RemoteDirList->topLevelItem(0)->setSelected(true);
        break;
    }
    const bool deleting = c.Work == TWork::TreeDelete;
    if (deleting)
        w.Window.Prompts->ConfirmAnswers = {true};
    const int64_t took = w.StopDuring(stalledCommand, stalledAt, 300, [&] {
        if (deleting)
            MainForm->Parts().RemoteDelete->DeleteSelected();
        else
            MainForm->Parts().Runner->RunQueue();
    });
    EXPECT_FALSE(w.WatchdogFired) << "the run did not end after Stop";
    ASSERT_GE(took, 0) << "Stop was never pressed: " << testing::PrintToString(fake.Commands());
    EXPECT_LT(took, BoundMs);
    EXPECT_TRUE(w.StopWasEnabled);
    EXPECT_FALSE(MainForm->ToolButton10->isEnabled());
    EXPECT_EQ(CountOf(fake, "ABOR"), 1);
    if (deleting) {
        EXPECT_TRUE(w.Log().contains("Delete: stopped")) << w.Log().toStdString();
        EXPECT_TRUE(w.Window.Prompts->Messages().isEmpty());
    } else {
        EXPECT_FALSE(AppState().QueueRunActive);
        ASSERT_EQ(MainForm->Parts().Live->Count(), 1);
        EXPECT_EQ(MainForm->Parts().Live->At(0).Status, TQueueStatus::Aborted);
        EXPECT_EQ(MainForm->QueueListView->topLevelItem(0)->text(5), "Aborted");
    }
    if (reconnects) {
        w.WaitReconnected(2, BoundMs);
        EXPECT_TRUE(MainForm->Parts().Engine->Connected());
        EXPECT_EQ(MainForm->RemoteDirList->topLevelItemCount(), 2);
    } else if (!silent) {
        if (c.Work == TWork::RefreshAfterUpload) {
            // The lines that came before the Stop are a part of the folder: not shown as all of it.
            EXPECT_EQ(MainForm->RemoteDirList->topLevelItemCount(), 0);
            EXPECT_TRUE(w.Log().contains("The listing of / failed: Stopped before its end.")) << w.Log().toStdString();
        }
        // In step: the next command reads its own reply, at once.
        ASSERT_TRUE(MainForm->Parts().Engine->Connected())
            << testing::PrintToString(fake.Commands()) << testing::PrintToString(fake.Failures());
        QElapsedTimer next;
        next.start();
        EXPECT_EQ(MainForm->Parts().Engine->QueryCurrentDirectory(), "/next");
        EXPECT_LT(next.elapsed(), 1000);
    }
    EXPECT_TRUE(fake.Failures().empty()) << testing::PrintToString(fake.Failures());
}

INSTANTIATE_TEST_SUITE_P(
    Phases, StopInAListing,
    ::testing::Values(TCase{"FolderDownloadSilentList", TWork::FolderDownload, TListingStall::Silent},
                      TCase{"FolderDownloadTricklingList", TWork::FolderDownload, TListingStall::Trickle},
                      TCase{"FolderUploadSilentNlst", TWork::FolderUpload, TListingStall::Silent},
                      TCase{"FolderUploadTricklingNlst", TWork::FolderUpload, TListingStall::Trickle},
                      TCase{"TreeDeleteSilentList", TWork::TreeDelete, TListingStall::Silent},
                      TCase{"TreeDeleteTricklingList", TWork::TreeDelete, TListingStall::Trickle},
                      TCase{"RefreshAfterUploadSilentList", TWork::RefreshAfterUpload, TListingStall::Silent},
                      TCase{"RefreshAfterUploadTricklingList", TWork::RefreshAfterUpload, TListingStall::Trickle}),
    [](const auto& info) { return std::string(info.param.Name); });

// The first file of each folder of a folder upload comes after that folder's NLST, whose data
// connection ends before the file's begins: Stop during the file must stop it, not let it go
// through whole under an entry that says "Aborted".
TEST(StopInAFolderUpload, StopsTheFirstFileOfAFolder)
{
    constexpr int64_t FileBytes = 4 << 20;
    const auto received = std::make_shared<std::atomic<int64_t>>(0);
    FakeFtpServer fake;
    clienttest::ScriptLogin(fake, RootLines);
    auto emptyListing = [&](const char* verb) {
        fake.ExpectPort().Expect(verb, "150 here").DataOpen().DataClose().Reply("226 done");
    };
    clienttest::ScriptRootRefresh(fake, RootLines);
    fake.Expect("CWD /", "250 ok");
    emptyListing("NLST");
    fake.Expect("MKD /up", "257 \"/up\" made").Expect("CWD /up", "250 ok");
    emptyListing("NLST");
    fake.Expect("SIZE /up/a.bin", "550 no such file").ExpectPort().Expect("APPE /up/a.bin", "150 ok").DataOpen();
    // A slow server: 32 KiB every 50 ms, until the client's ABOR comes or it cuts the data
    // connection.
    fake.Then([received](FakeFtpServer::Session& s) {
        char buf[32768];
        for (;;) {
            pollfd p{s.ctrl, POLLIN, 0};
            if (::poll(&p, 1, 50) != 0)
                return;
            const ssize_t n = ::recv(s.data, buf, sizeof buf, 0);
            if (n <= 0)
                return;
            *received += n;
        }
    });
    fake.Expect("ABOR", "426 Connection closed; transfer aborted.").Reply("226 ABOR successful").DataClose();

    StopWindow w(fake);
    ASSERT_EQ(MainForm->RemoteDirList->topLevelItemCount(), 2);
    fs::create_directories(w.Local + "up");
    std::ofstream(w.Local + "up/a.bin", std::ios::binary) << std::string(FileBytes, 'a');
    w.Queue("up", -1, "Upload", true);
    const int64_t took = w.StopDuring("APPE /up/a.bin", 1, 300, [] { MainForm->Parts().Runner->RunQueue(); });
    EXPECT_FALSE(w.WatchdogFired);
    ASSERT_GE(took, 0);
    EXPECT_LT(took, BoundMs);
    EXPECT_LT(received->load(), FileBytes) << "the whole file went through after Stop";
    EXPECT_EQ(CountOf(fake, "ABOR"), 1) << testing::PrintToString(fake.Commands());
    ASSERT_EQ(MainForm->Parts().Live->Count(), 1);
    EXPECT_EQ(MainForm->Parts().Live->At(0).Status, TQueueStatus::Aborted);
    EXPECT_EQ(MainForm->QueueListView->topLevelItem(0)->text(5), "Aborted");
    EXPECT_TRUE(fake.Failures().empty()) << testing::PrintToString(fake.Failures());
}

// Stop 0.5 s into a 4 MiB upload to a server that reads 256 KiB/s and takes no notice of ABOR
// until its data has ended: by then the socket has taken most of the file, and the kernel would
// go on sending it for a quarter of a minute. What reaches the server must end within 2 s.
TEST(StopOfAnUpload, EndsWhatReachesASlowServerWithinTwoSeconds)
{
    constexpr int64_t FileBytes = 4 << 20;
    FakeFtpServer fake;
    clienttest::ScriptLogin(fake, RootLines);
    clienttest::ScriptRootRefresh(fake, RootLines);
    fake.Expect("SIZE /big.bin", "550 no such file").Expect("ALLO 4194304", "200 ok").ExpectPort();
    fake.Expect("APPE /big.bin", "150 ok").DataOpen().DataReceiveSlowly(256 << 10);
    fake.Expect("ABOR", "426 Connection closed; transfer aborted.").Reply("226 ABOR successful").DataClose();
    // A stopped upload raises, and the run takes the connection up again.
    fake.AcceptNext();
    clienttest::ScriptLogin(fake, RootLines);

    StopWindow w(fake);
    ASSERT_EQ(MainForm->RemoteDirList->topLevelItemCount(), 2);
    std::ofstream(w.Local + "big.bin", std::ios::binary) << std::string(FileBytes, 'u');
    w.Queue("big.bin", FileBytes, "Upload", false);
    // Well before the 16 s the whole file would take: a stop that lets it through fails here.
    const int64_t took = w.StopDuring("APPE /big.bin", 1, 500, [] { MainForm->Parts().Runner->RunQueue(); }, 8000);
    EXPECT_FALSE(w.WatchdogFired) << "the run did not end after Stop";
    ASSERT_GE(took, 0) << testing::PrintToString(fake.Commands());
    // Past the bound, still taking data, the server would have had a byte since.
    const auto bound = w.PressedAt + std::chrono::milliseconds(2500);
    WaitUntil([&] { return std::chrono::steady_clock::now() >= bound; }, 5000);
    const auto grewFor = std::chrono::duration_cast<std::chrono::milliseconds>(fake.LastDataTime() - w.PressedAt);
    testing::Test::RecordProperty("BytesArrivedAfterStopForMs", static_cast<int>(grewFor.count()));
    testing::Test::RecordProperty("RunEndedAfterStopMs", static_cast<int>(took));
    EXPECT_LT(grewFor.count(), 2000) << "the server's file grew on after Stop";
    EXPECT_LT(fake.DataCount(), FileBytes);
    ASSERT_EQ(MainForm->Parts().Live->Count(), 1);
    EXPECT_EQ(MainForm->Parts().Live->At(0).Status, TQueueStatus::Aborted);
    EXPECT_TRUE(w.Log().contains(RunStoppedText())) << w.Log().toStdString();
    EXPECT_FALSE(w.Log().contains("The transfer failed")) << w.Log().toStdString();
    w.WaitReconnected(2, BoundMs);
    EXPECT_TRUE(fake.Failures().empty()) << testing::PrintToString(fake.Failures());
}

// Stop during a download whose server answers ABOR oddly: not at all, with 500, with the
// transfer's 226 or 426 and nothing after it. Whatever it answered, the user stopped the run, and
// the log says so; the stop's fallback cuts what the server holds, and the run reconnects.
struct TOddAbor {
    const char* Name;
    const char* Answer;  // nullptr: none
    bool InStep;         // the answer is complete (426, then 226): the connection goes on
};

void PrintTo(const TOddAbor& c, std::ostream* os)
{
    *os << c.Name;
}

class StopWithAnOddAbor : public ::testing::TestWithParam<TOddAbor> {};

TEST_P(StopWithAnOddAbor, LogsThatTheRunWasStopped)
{
    const TOddAbor c = GetParam();
    const std::string listing = "-rw-r--r-- 1 u g 1000000 Dec 15 12:00 slow.bin\r\n";
    FakeFtpServer fake;
    clienttest::ScriptLogin(fake, listing);
    fake.ExpectPort().Expect("RETR /slow.bin", "150 coming").DataOpen();
    // A block every 50 ms until a command comes.
    clienttest::TrickleUntilACommand(fake, std::string(4096, 'd'), 50);
    fake.Expect("ABOR");
    if (c.Answer != nullptr)
        fake.SendRaw(c.Answer);
    if (c.InStep) {
        fake.Expect("PWD", "257 \"/\"");
    } else {
        clienttest::HoldUntilTheClientCloses(fake);
        fake.AcceptNext();
        clienttest::ScriptLogin(fake, listing);
    }

    StopWindow w(fake, 1);
    ASSERT_EQ(MainForm->RemoteDirList->topLevelItemCount(), 1);
    w.Queue("slow.bin", 1000000, "Download", false);
    const int64_t took = w.StopDuring("RETR /slow.bin", 1, 300, [] { MainForm->Parts().Runner->RunQueue(); }, 10000);
    EXPECT_FALSE(w.WatchdogFired);
    ASSERT_GE(took, 0);
    EXPECT_LT(took, BoundMs);
    EXPECT_TRUE(w.Log().contains(RunStoppedText())) << w.Log().toStdString();
    EXPECT_FALSE(w.Log().contains("failed")) << w.Log().toStdString();
    ASSERT_EQ(MainForm->Parts().Live->Count(), 1);
    EXPECT_EQ(MainForm->Parts().Live->At(0).Status, TQueueStatus::Aborted);
    if (c.InStep) {
        EXPECT_EQ(MainForm->Parts().Engine->QueryCurrentDirectory(), "/");
    } else {
        w.WaitReconnected(1, BoundMs);
        EXPECT_TRUE(MainForm->Parts().Engine->Connected());
    }
    EXPECT_TRUE(fake.Failures().empty()) << testing::PrintToString(fake.Failures());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, StopWithAnOddAbor,
    ::testing::Values(TOddAbor{"NoAnswer", nullptr, false}, TOddAbor{"Refused", "500 Unknown command.\r\n", false},
                      TOddAbor{"A226Alone", "226 Transfer complete.\r\n", false},
                      TOddAbor{"A426Alone", "426 Connection closed; transfer aborted.\r\n", false},
                      TOddAbor{"A426ThenA226", "426 Connection closed; transfer aborted.\r\n226 ABOR successful.\r\n", true}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
