// Data connections and transfers against the scripted fake server: command order in both modes,
// closing replies, status and work events, abort from OnWork, the file rules of downloads, and
// the safety rules of the data path (foreign peers, hostile PASV replies, bounded waits).

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

#include "FtpTestUtil.h"
#include "NetException.h"
#include "TestEnv.h"

namespace {

using enginetest::FakeServerTest;
using enginetest::ScopedIdleHook;
using Commands = std::vector<std::string>;
using quendtest::FakeFtpServer;

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void spit(const std::string& path, const std::string& data)
{
    std::ofstream(path, std::ios::binary) << data;
}

struct WorkLog {
    std::vector<std::string> events;
    std::int64_t last = 0;
    int progress = 0;
    TNetComponent* sender = nullptr;
};

class TransferTest : public FakeServerTest {
protected:
    void SetUp() override
    {
        FakeServerTest::SetUp();
        ftp.RecvBufferSize = 4096;
        ftp.SendBufferSize = 2048;
        ftp.OnWorkBegin = [this](TNetComponent* s, TWorkMode m, std::int64_t max) {
            work.sender = s;
            work.events.push_back("begin " + std::to_string(m) + " " + std::to_string(max));
        };
        ftp.OnWork = [this](TNetComponent*, TWorkMode, std::int64_t count) {
            ++work.progress;
            work.last = count;
            if (onWork)
                onWork(count);
        };
        ftp.OnWorkEnd = [this](TNetComponent*, TWorkMode m) { work.events.push_back("end " + std::to_string(m)); };
    }

    // A download of `data` in active mode up to the closing reply, which the caller scripts.
    void ScriptActiveDownload(const std::string& command, const std::string& data)
    {
        srv.ExpectPort().Expect(command, "150 Opening data connection").DataOpen().DataSend(data).DataClose();
    }

    WorkLog work;
    std::function<void(std::int64_t)> onWork;
};

// --- command order ----------------------------------------------------------------------------

TEST_F(TransferTest, ActiveDownload)
{
    ScriptLogin();
    ScriptActiveDownload("RETR f.bin", "hello data");
    srv.Reply("226 Transfer complete");
    Login();
    TStringStream dest;
    bool afterGet = false;
    ftp.OnAfterGet = [&](TNetFTP* s, TStream& st) { afterGet = s == &ftp && &st == &dest; };
    ftp.DownloadToStream("f.bin", dest, false);
    EXPECT_EQ("hello data", dest.DataString());
    EXPECT_TRUE(afterGet);
    EXPECT_EQ((std::vector<int> {6, 7}), StatusNumbers(5));
    EXPECT_EQ((std::vector<std::pair<int, std::string>> {{6, "Starting FTP transfer"}, {7, "Transfer complete"}}), statuses);
    EXPECT_EQ((Commands {"begin 0 0", "end 0"}), work.events);
    EXPECT_EQ(0, work.progress);  // less than one block: no progress event
    EXPECT_NE(static_cast<TNetComponent*>(&ftp), work.sender);  // the data connection reports
    EXPECT_FALSE(ftp.DataConnection);
    ftp.Disconnect();
    srv.Join();
    const Commands after = CommandsAfterLogin();
    ASSERT_EQ(2u, after.size());
    EXPECT_EQ(0u, after[0].rfind("PORT 127,0,0,1,", 0));
    EXPECT_EQ("RETR f.bin", after[1]);
}

TEST_F(TransferTest, ProgressComesPerBlockWithARunningTotal)
{
    ScriptLogin();
    ScriptActiveDownload("RETR f", FakeFtpServer::Pattern(0, 4096 * 3 + 100));
    srv.Reply("226 ok");
    Login();
    std::vector<std::int64_t> counts;
    onWork = [&](std::int64_t c) { counts.push_back(c); };
    TStringStream dest;
    ftp.DownloadToStream("f", dest, false);
    EXPECT_EQ((std::vector<std::int64_t> {4096, 8192, 12288}), counts);
    EXPECT_EQ(FakeFtpServer::Pattern(0, 4096 * 3 + 100), dest.DataString());
}

TEST_F(TransferTest, PassiveDownloadConnectsBeforeItsCommand)
{
    ScriptLogin();
    srv.ExpectPasv().DataOpen().Expect("RETR f", "125 Data connection already open").DataSend("xyz").DataClose()
        .Reply("226 ok");
    Login();
    ftp.Passive = true;
    bool connectedAtRetr = false;
    auto log = std::make_shared<TNetLogEvent>();
    log->OnSent = [&](const std::string& t) {
        if (t.rfind("RETR", 0) == 0)
            connectedAtRetr = ftp.DataConnection && ftp.DataConnection->SocketOpen();
    };
    ftp.Intercept = log;
    TStringStream dest;
    ftp.DownloadToStream("f", dest, false);
    EXPECT_EQ("xyz", dest.DataString());
    EXPECT_TRUE(connectedAtRetr);
}

TEST_F(TransferTest, PassiveUploadWritesItsCommandBeforeConnecting)
{
    ScriptLogin();
    srv.ExpectPasv().Expect("STOR up.bin").DataOpen().Reply("150 ok").DataReceiveAll().Reply("226 ok");
    Login();
    ftp.Passive = true;
    bool dataAtStor = true;
    auto log = std::make_shared<TNetLogEvent>();
    log->OnSent = [&](const std::string& t) {
        if (t.rfind("STOR", 0) == 0)
            dataAtStor = static_cast<bool>(ftp.DataConnection);
    };
    ftp.Intercept = log;
    const std::string payload = FakeFtpServer::Pattern(0, 10000);
    TStringStream src(payload);
    ftp.UploadFromStream(src, "up.bin", false);
    EXPECT_FALSE(dataAtStor);
    ftp.Disconnect();
    srv.Join();
    EXPECT_EQ(payload, srv.DataReceived());
    EXPECT_EQ((Commands {"begin 1 10000", "end 1"}), work.events);
    EXPECT_EQ(10000, work.last);
    EXPECT_EQ(5, work.progress);  // 2048-byte blocks
}

TEST_F(TransferTest, ActiveUploadAndAppendFromAPosition)
{
    ScriptLogin();
    srv.ExpectPort().Expect("APPE a.txt", "150 ok").DataOpen().DataReceiveAll().Reply("226 ok");
    srv.ExpectPort().Expect("STOR s.txt", "150 ok").DataOpen().DataReceiveAll().Reply("226 ok");
    Login();
    TStringStream src("0123456789");
    src.SetPosition(4);
    ftp.UploadFromStream(src, "a.txt", true);  // from the position
    src.SetPosition(4);
    ftp.UploadFromStream(src, "s.txt", false);  // always the whole stream
    ftp.Disconnect();
    srv.Join();
    EXPECT_EQ("4567890123456789", srv.DataReceived());
}

TEST_F(TransferTest, EmptyUploadAndStouWithoutAName)
{
    ScriptLogin();
    srv.ExpectPort().Expect("STOU ", "150 FILE: unique.1").DataOpen().DataReceiveAll().Reply("226 ok");
    Login();
    TStringStream src;
    ftp.UploadFromStream(src, "", false);
    EXPECT_EQ((Commands {"begin 1 0", "end 1"}), work.events);
    EXPECT_EQ(0, work.progress);
    EXPECT_EQ(226, ftp.LastCmdResult.NumericCode);
    ftp.Disconnect();
    srv.Join();
    EXPECT_EQ("", srv.DataReceived());
}

// --- closing replies ------------------------------------------------------------------------

struct ClosingCase {
    const char* name;
    std::vector<std::string> replies;
    bool raises;
    std::vector<int> statuses;
};

class ClosingReplies : public TransferTest, public ::testing::WithParamInterface<ClosingCase> {};

TEST_P(ClosingReplies, DecideTheOutcome)
{
    ScriptLogin();
    ScriptActiveDownload("RETR f", "data");
    for (const auto& r : GetParam().replies)
        srv.Reply(r);
    Login();
    TStringStream dest;
    if (GetParam().raises)
        EXPECT_THROW(ftp.DownloadToStream("f", dest, false), ENetProtocolReplyError);
    else
        EXPECT_NO_THROW(ftp.DownloadToStream("f", dest, false));
    EXPECT_EQ(GetParam().statuses, StatusNumbers(5));
    EXPECT_EQ("data", dest.DataString());
}

INSTANTIATE_TEST_SUITE_P(
    Codes, ClosingReplies,
    ::testing::Values(ClosingCase {"c225", {"225 closing"}, false, {6, 7}},
                      ClosingCase {"c226", {"226 done"}, false, {6, 7}},
                      ClosingCase {"c250", {"250 done"}, false, {6, 7}},
                      ClosingCase {"pure_ftpd_two_lines", {"226-File successfully transferred", "226 0.000 seconds"}, false, {6, 7}},
                      ClosingCase {"c426_then_226", {"426 aborted", "226 closed"}, false, {6, 7, 8}},
                      ClosingCase {"c450_then_225", {"450 busy", "225 closed"}, false, {6, 7, 8}},
                      ClosingCase {"c426_then_550", {"426 aborted", "550 odd"}, true, {6, 7}},
                      ClosingCase {"c451", {"451 local error"}, true, {6, 7}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TransferTest, RefusedCommandStillReportsTransferComplete)
{
    ScriptLogin();
    srv.ExpectPort().Expect("RETR missing", "550 No such file").Expect("PWD", "257 \"/\"");
    Login();
    TStringStream dest;
    EXPECT_THROW(ftp.DownloadToStream("missing", dest, false), ENetProtocolReplyError);
    EXPECT_EQ((std::vector<int> {6, 7}), StatusNumbers(5));
    EXPECT_FALSE(ftp.DataConnection);
    EXPECT_EQ("/", ftp.QueryCurrentDirectory());  // nothing left unread
}

// --- resume and the file rules ----------------------------------------------------------------

TEST_F(TransferTest, ResumedDownloadSendsRestAndAppends)
{
    const std::string path = quendtest::makeTempDir("resume") + "/part.bin";
    spit(path, "abc");
    ScriptLogin();
    srv.Expect("REST 1", "350 ok").Expect("REST 0", "350 ok").ExpectPort().Expect("REST 3", "350 Restarting at 3")
        .Expect("RETR part.bin", "150 ok").DataOpen().DataSend("defg").DataClose();
    srv.Reply("226 ok");
    Login();
    ftp.DownloadToFile("part.bin", path, false, true);
    EXPECT_EQ("abcdefg", slurp(path));
}

TEST_F(TransferTest, FileRulesOnAServerWithoutResume)
{
    const std::string dir = quendtest::makeTempDir("rules");
    spit(dir + "/x", "old content");
    ScriptLogin();
    srv.Expect("REST 1", "500 no").Expect("REST 0", "500 no");
    ScriptActiveDownload("RETR x", "new");  // overwrite + resume on this server: from the start
    srv.Reply("226 ok");
    ScriptActiveDownload("RETR y", "fresh");  // a new file with resume: no REST on this server
    srv.Reply("226 ok");
    Login();
    try {
        ftp.DownloadToFile("x", dir + "/x", false, true);
        FAIL();
    } catch (const ENetFTPFileAlreadyExists& e) {
        EXPECT_STREQ("Destination file already exists.", e.what());
    }
    EXPECT_THROW(ftp.DownloadToFile("x", dir + "/x", false, false), ENetFTPFileAlreadyExists);
    EXPECT_EQ("old content", slurp(dir + "/x"));
    ftp.DownloadToFile("x", dir + "/x", true, true);
    EXPECT_EQ("new", slurp(dir + "/x"));
    ftp.DownloadToFile("y", dir + "/y", false, true);
    EXPECT_EQ("fresh", slurp(dir + "/y"));
    try {
        ftp.DownloadToFile("z", dir + "/no/such/dir/z", true, false);
        FAIL();
    } catch (const EFCreateError& e) {
        EXPECT_EQ("Cannot create file " + dir + "/no/such/dir/z", std::string(e.what()));
    }
    try {
        ftp.UploadFromFile(dir + "/missing", "m", false);
        FAIL();
    } catch (const EFOpenError& e) {
        EXPECT_EQ("Cannot open file " + dir + "/missing", std::string(e.what()));
    }
    ftp.Disconnect();
    srv.Join();
    const Commands after = CommandsAfterLogin();
    EXPECT_EQ(6u, after.size());  // the probe and two downloads; the refused calls sent nothing
}

TEST_F(TransferTest, NewFileWithResumeOnAResumingServerSendsRestZero)
{
    const std::string path = quendtest::makeTempDir("rest0") + "/n.bin";
    ScriptLogin();
    srv.Expect("REST 1", "350 ok").Expect("REST 0", "350 ok").ExpectPort().Expect("REST 0", "350 ok")
        .Expect("RETR n.bin", "150 ok").DataOpen().DataSend("n").DataClose();
    srv.Reply("226 ok");
    Login();
    ftp.DownloadToFile("n.bin", path, false, true);
    EXPECT_EQ("n", slurp(path));
}

// --- PASV replies -------------------------------------------------------------------------------

struct PasvCase {
    const char* name;
    std::string format;
};

class PasvReplies : public TransferTest, public ::testing::WithParamInterface<PasvCase> {};

TEST_P(PasvReplies, ConnectToTheControlPeer)
{
    ScriptLogin();
    srv.ExpectPasv(GetParam().format).DataOpen().Expect("RETR f", "150 ok").DataSend("pasv!").DataClose()
        .Reply("226 ok");
    Login();
    ftp.Passive = true;
    TStringStream dest;
    ftp.DownloadToStream("f", dest, false);
    EXPECT_EQ("pasv!", dest.DataString());
}

INSTANTIATE_TEST_SUITE_P(
    Formats, PasvReplies,
    ::testing::Values(PasvCase {"parentheses", "227 Entering Passive Mode (127,0,0,1,%p1,%p2)."},
                      PasvCase {"no_parentheses", "227 Entering Passive Mode 127,0,0,1,%p1,%p2"},
                      // A reply that names another host must not send the client there.
                      PasvCase {"foreign_host", "227 Entering Passive Mode (10,11,12,13,%p1,%p2)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TransferTest, PasvFieldOutOfRangeIsAnError)
{
    ScriptLogin();
    srv.Expect("PASV", "227 Entering Passive Mode (127,0,0,1,300,1)").Expect("PWD", "257 \"/\"");
    Login();
    ftp.Passive = true;
    TStringStream dest;
    EXPECT_THROW(ftp.DownloadToStream("f", dest, false), ENetException);
    EXPECT_EQ((std::vector<int> {6, 7}), StatusNumbers(5));
    EXPECT_EQ("/", ftp.QueryCurrentDirectory());
}

// --- the active data connection's peer and bounded waits -----------------------------------

TEST_F(TransferTest, ActiveModeTurnsAwayAForeignPeer)
{
    ScriptLogin();
    srv.ExpectPort().Expect("RETR f", "150 ok").ForeignDataAttempt("127.0.0.2").DataOpen().DataSend("genuine")
        .DataClose().Reply("226 ok");
    Login();
    TStringStream dest;
    ftp.DownloadToStream("f", dest, false);
    EXPECT_EQ("genuine", dest.DataString());
    ftp.Disconnect();
    srv.Join();
    EXPECT_EQ("closed-unread", srv.ForeignResult());
}

TEST_F(TransferTest, ServerThatNeverConnectsBackTimesOut)
{
    ScriptLogin();
    srv.ExpectPort().Expect("RETR f", "150 ok");
    Login();
    ftp.DataAcceptTimeout = 300;
    TStringStream dest;
    const auto start = NetNowMs();
    try {
        ftp.DownloadToStream("f", dest, false);
        FAIL();
    } catch (const ENetDataTimeout& e) {
        EXPECT_STREQ("The server did not open the data connection within 300 ms.", e.what());
    }
    EXPECT_LT(NetNowMs() - start, 3000);
    EXPECT_EQ((std::vector<int> {6, 7}), StatusNumbers(5));
    EXPECT_TRUE(ftp.Connected());
}

TEST_F(TransferTest, SilenceAfter426IsBounded)
{
    ScriptLogin();
    ScriptActiveDownload("RETR f", "d");
    srv.Reply("426 Connection closed; transfer aborted").Pause(600);
    Login();
    ftp.AbortReplyTimeout = 200;
    TStringStream dest;
    EXPECT_THROW(ftp.DownloadToStream("f", dest, false), ENetDataTimeout);
}

// --- abort from OnWork, the idle hook during a transfer -------------------------------------

TEST_F(TransferTest, AbortedDownloadReturnsAndKeepsWhatArrived)
{
    ScriptLogin();
    srv.ExpectPort().Expect("RETR big", "150 ok").DataOpen().DataSendPattern(64 << 20).DataClose()
        .Expect("ABOR", "426 Transfer aborted").Reply("226 Abort successful");
    Login();
    onWork = [&](std::int64_t count) {
        if (count >= 100000)
            ftp.AbortTransfer();
    };
    bool afterGet = false;
    ftp.OnAfterGet = [&](TNetFTP*, TStream&) { afterGet = true; };
    TStringStream dest;
    ftp.DownloadToStream("big", dest, false);
    const std::int64_t got = dest.Size();
    EXPECT_GE(got, 100000);
    EXPECT_LT(got, 64 << 20);
    EXPECT_EQ(FakeFtpServer::Pattern(0, got), dest.DataString());
    EXPECT_EQ((std::vector<int> {6, 7, 8}), StatusNumbers(5));
    EXPECT_TRUE(afterGet);
}

TEST_F(TransferTest, AbortedUploadRaisesAfterTransferComplete)
{
    ScriptLogin();
    srv.ExpectPasv().Expect("STOR big").DataOpen().Reply("150 ok").DataReceiveAll().Expect("ABOR");
    Login();
    ftp.Passive = true;
    onWork = [&](std::int64_t count) {
        if (count >= 100000)
            ftp.AbortTransfer();
    };
    TStringStream src(FakeFtpServer::Pattern(0, 8 << 20));
    try {
        ftp.UploadFromStream(src, "big", false);
        FAIL();
    } catch (const ENetConnClosedGracefully& e) {
        EXPECT_STREQ("Connection Closed Gracefully.", e.what());
    }
    EXPECT_EQ((std::vector<int> {6, 7}), StatusNumbers(5));
    EXPECT_EQ((Commands {"begin 1 8388608", "end 1"}), work.events);
}

TEST_F(TransferTest, StopDuringTheLastBlockCompletesTheUpload)
{
    ScriptLogin();
    srv.ExpectPort().Expect("STOR f", "150 ok").DataOpen().DataReceiveAll().Expect("ABOR").Reply("226 ok");
    Login();
    onWork = [&](std::int64_t count) {
        if (count >= 3000)
            ftp.AbortTransfer();
    };
    TStringStream src(FakeFtpServer::Pattern(0, 3000));
    ftp.UploadFromStream(src, "f", false);
    ftp.Disconnect();
    srv.Join();
    EXPECT_EQ(FakeFtpServer::Pattern(0, 3000), srv.DataReceived());
}

TEST_F(TransferTest, IdleHookRunsDuringAFastTransferSoStopWorks)
{
    ScriptLogin();
    srv.ExpectPort().Expect("RETR big", "150 ok").DataOpen().DataSendPattern(256 << 20).DataClose()
        .Expect("ABOR", "426 aborted").Reply("226 ok");
    Login();
    int hookCalls = 0;
    bool stopRequested = false;
    ScopedIdleHook hook([&] {
        if (++hookCalls == 20)
            stopRequested = true;  // what the Stop button does
    });
    onWork = [&](std::int64_t) {
        if (stopRequested) {
            stopRequested = false;
            ftp.AbortTransfer();
        }
        ftp.SetTransferType(ftASCII);  // ignored while the transfer runs
    };
    TStringStream dest;
    ftp.DownloadToStream("big", dest, false);
    EXPECT_GE(hookCalls, 20);
    EXPECT_LT(dest.Size(), 256 << 20);
    EXPECT_EQ(ftBinary, ftp.TransferType());
    ftp.Disconnect();
    srv.Join();
    for (const auto& c : srv.Commands())
        EXPECT_NE(0u, c.rfind("TYPE A", 0));
}

TEST_F(TransferTest, DisconnectFromTheIdleHookDuringADownloadRaisesCleanly)
{
    ScriptLogin();
    srv.ExpectPort().Expect("RETR big", "150 ok").DataOpen().DataSendPattern(64 << 20);
    Login();
    int hookCalls = 0;
    ScopedIdleHook hook([&] {
        if (++hookCalls == 5)
            ftp.Disconnect();
    });
    TStringStream dest;
    EXPECT_THROW(ftp.DownloadToStream("big", dest, false), ENetNotConnected);
    EXPECT_FALSE(ftp.DataConnection);
    EXPECT_FALSE(ftp.Connected());
    EXPECT_EQ(1, disconnects);
}

}  // namespace

namespace {

TEST_F(TransferTest, ReconnectFromTheIdleHookDuringADownloadLeavesTheNewSessionInStep)
{
    ScriptLogin();
    srv.ExpectPort().Expect("RETR big", "150 ok").DataOpen().DataSendPattern(64 << 20);
    srv.AcceptNext();
    ScriptLogin();
    srv.Expect("PWD", "257 \"/second\"");
    Login();
    int hookCalls = 0;
    bool reconnected = false;
    {
        ScopedIdleHook hook([&] {
            if (++hookCalls == 5 && !reconnected) {
                reconnected = true;
                ftp.Disconnect();
                ftp.ConnectToServer(true, -1);
            }
        });
        TStringStream dest;
        // The old transfer's closing reply is not waited for on the new connection.
        EXPECT_THROW(ftp.DownloadToStream("big", dest, false), ENetNotConnected);
    }
    EXPECT_TRUE(reconnected);
    EXPECT_TRUE(ftp.Connected());
    EXPECT_EQ("/second", ftp.QueryCurrentDirectory());
}

}  // namespace
