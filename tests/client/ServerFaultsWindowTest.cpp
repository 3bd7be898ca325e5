// The window with its real FTP component against scripted servers that misbehave: a download
// that never ends, data connections that come from another address of the server, a transfer's
// closing reply sent late. Each ends at once with a line that says what happened, and the session
// goes on in step.
#include <QElapsedTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <string>

#include "FakeServerWindow.h"
#include "TestEnv.h"
#include "work/TransferRunner.h"

namespace {

using quendtest::FakeFtpServer;
using clienttest::WaitUntil;
using quendtest::ReadFile;

// The file is listed with 1000 bytes; the server sends without end. The download ends as failed
// just past the size, the first 1000 bytes stay, and the disk is not filled.
TEST(ServerFaultsInTheWindow, ADownloadThatNeverEndsStopsAtItsListedSize)
{
    const std::string listing = "-rw-r--r-- 1 u g 1000 Dec 15 12:00 a.txt\r\n";
    FakeFtpServer fake;
    clienttest::ScriptLogin(fake, listing);
    fake.ExpectPort().Expect("RETR /a.txt", "150 coming").DataOpen().DataSendPattern(1LL << 40).DataClose();
    fake.Expect("ABOR", "426 Transfer aborted.").Reply("226 ABOR successful.");
    // A failed run takes the connection up again.
    fake.AcceptNext();
    clienttest::ScriptLogin(fake, listing);

    clienttest::TFakeServerWindow w(fake, 1);
    ASSERT_EQ(MainForm->RemoteDirList->topLevelItemCount(), 1);
    w.Queue("a.txt", 1000, "Download", false);
    w.RunGuarded([] { MainForm->Parts().Runner->RunQueue(); }, 10000);
    EXPECT_FALSE(w.WatchdogFired);
    EXPECT_EQ(ReadFile(w.Local + "a.txt"), FakeFtpServer::Pattern(0, 1000));
    EXPECT_TRUE(w.Log().contains("The transfer failed: The server sent more than the 1000 bytes of /a.txt; the download "
                                 "was stopped there."))
        << w.Log().toStdString();
    ASSERT_EQ(MainForm->Parts().Live->Count(), 1);
    EXPECT_EQ(MainForm->Parts().Live->At(0).Status, TQueueStatus::Ready);
    w.WaitReconnected(1, 5000);
    EXPECT_TRUE(fake.Failures().empty()) << testing::PrintToString(fake.Failures());
}

// A multi-homed server opens its active-mode data connections from 127.0.0.2: each is refused
// (only the server's own address may deliver data), and the listing fails within 2 s with both
// addresses named, not after 60 s with the server blamed. The next listing works.
TEST(ServerFaultsInTheWindow, ADataConnectionFromAnotherAddressFailsTheListingAtOnce)
{
    const std::string listing = "-rw-r--r-- 1 u g 3 Dec 15 12:00 x.txt\r\n";
    FakeFtpServer fake;
    clienttest::ScriptLoginUpToTheListing(fake);
    fake.ForeignDataAttempt("127.0.0.2").Reply("226 Transfer complete.");
    fake.Expect("PWD", "257 \"/\"").ExpectPort().Expect("LIST", "150 here").DataOpen().DataSend(listing).DataClose()
        .Reply("226 done");

    clienttest::TFakeServerWindow w(fake, 0);
    const QString refused =
        "The data connection came from 127.0.0.2, not from the server's address 127.0.0.1, and was refused.";
    // From the listing's command to the line that says why it failed.
    QElapsedTimer sinceList;
    WaitUntil(
        [&] {
            if (!sinceList.isValid() && clienttest::CountOf(fake, "LIST") > 0)
                sinceList.start();
            return w.Log().contains(refused);
        },
        10000);
    ASSERT_TRUE(sinceList.isValid());
    EXPECT_LT(sinceList.elapsed(), 2000);
    EXPECT_TRUE(w.Log().contains("The listing of / failed: " + refused)) << w.Log().toStdString();
    EXPECT_TRUE(MainForm->Parts().Engine->Connected());
    MainForm->RefreshRemoteDir();
    EXPECT_EQ(MainForm->RemoteDirList->topLevelItemCount(), 1);
    EXPECT_EQ(fake.ForeignResult(), "closed-unread");
    EXPECT_TRUE(fake.Failures().empty()) << testing::PrintToString(fake.Failures());
}

// A server that ends a file of a folder download with its own 426 and sends the transfer's 226
// late, as the first reply to the next command: the walk's way back (CWD /) reads its own 250,
// not the 226, so the server is where the pane says.
TEST(ServerFaultsInTheWindow, AFolderDownloadAfterALate226GoesBackInStep)
{
    const std::string root = "drwxr-xr-x 1 u g 0 Dec 15 12:00 tree\r\n-rw-r--r-- 1 u g 3 Dec 15 12:00 x.txt\r\n";
    FakeFtpServer fake;
    clienttest::ScriptLogin(fake, root);
    clienttest::ScriptRootRefresh(fake, root);
    fake.Expect("CWD /", "250 ok").Expect("CWD /tree", "250 ok").ExpectPort().Expect("LIST -a", "150 here");
    fake.DataOpen().DataSend("-rw-r--r-- 1 u g 5 Dec 15 12:00 a.txt\r\n").DataClose().Reply("226 done");
    fake.Expect("PWD", "257 \"/tree\"").ExpectPort().Expect("RETR /tree/a.txt", "150 coming");
    fake.DataOpen().DataSend("whole").DataClose().Reply("426 Connection closed; transfer aborted.");
    fake.Expect("CWD /").Reply("226 Transfer complete (late reply).").Pause(200).Reply("250 ok");
    fake.AcceptNext();
    clienttest::ScriptLogin(fake, root);

    clienttest::TFakeServerWindow w(fake);
    ASSERT_EQ(MainForm->RemoteDirList->topLevelItemCount(), 2);
    w.Queue("tree", -1, "Download", true);
    w.RunGuarded([] { MainForm->Parts().Runner->RunQueue(); }, 10000);
    EXPECT_FALSE(w.WatchdogFired);
    EXPECT_TRUE(w.Log().contains("The transfer failed: The server aborted the transfer of")) << w.Log().toStdString();
    EXPECT_FALSE(w.Log().contains("could not go back")) << w.Log().toStdString();
    w.WaitReconnected(2, 5000);
    EXPECT_TRUE(fake.Failures().empty()) << testing::PrintToString(fake.Failures()) << testing::PrintToString(fake.Commands());
}

}  // namespace
