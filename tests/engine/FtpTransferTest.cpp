// Data connections and transfers against the scripted fake server: command order in both modes,
// closing replies, status and work events, abort from OnWork, the file rules of downloads, and
// the safety rules of the data path (foreign peers, hostile PASV replies, bounded waits).

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FifoWatchdog.h"
#include "FtpTestUtil.h"
#include "NetException.h"
#include "TestEnv.h"

namespace {

using enginetest::FakeServerTest;
using enginetest::ScopedIdleHook;
using Commands = std::vector<std::string>;
using quendtest::FakeFtpServer;

// Reads a whole local file as bytes.
std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces the file's contents with data. The temporary stream is closed at the end of the
// statement, so the file is complete before the next line runs.
void spit(const std::string& path, const std::string& data)
{
    std::ofstream(path, std::ios::binary) << data;
}

// Records the work events. Each begin is stored as "begin <mode> <max>" and each end as "end
// <mode>". OnWork adds one to progress, keeps the running total in last, and the begin records its
// sender.
struct WorkLog {
    std::vector<std::string> events;
    std::int64_t last = 0;
    int progress = 0;
    TNetComponent* sender = nullptr;
};

// Every transfer test goes through this fixture, which routes OnWork through the onWork hook so
// that individual tests can abort or record from inside the transfer.
class TransferTest : public FakeServerTest {
protected:
    void SetUp() override
    {
        FakeServerTest::SetUp();
        // Small blocks make the number of events predictable. For example, a 10000-byte upload in
        // 2048-byte blocks gives five OnWork calls, and a download of three 4096-byte blocks plus
        // 100 bytes reports 4096, 8192 and 12288.
        ftp.RecvBufferSize = 4096;
        ftp.SendBufferSize = 2048;
        ftp.OnWorkBegin = [this](TNetComponent* s, TWorkMode m, std::int64_t max) {
            work.sender = s;
            work.events.push_back("begin " + std::to_string(m) + " " + std::to_string(max));
        };
        // Runs the test's hook after bookkeeping, so the hook sees progress and last already
        // updated for this block.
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
        // The closing reply is left to the caller because the tests differ exactly in what the
        // server sends after the data.
        srv.ExpectPort().Expect(command, "150 Opening data connection").DataOpen().DataSend(data).DataClose();
    }

    WorkLog work;
    // Empty unless a test sets it. TransferTimeLimit's setup also receives it, so a case can
    // install an action.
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
    // StatusNumbers(5) drops the login's reports and keeps the transfer's: 6 is the start and 7
    // the end.
    EXPECT_EQ((std::vector<int> {6, 7}), StatusNumbers(5));
    EXPECT_EQ((std::vector<std::pair<int, std::string>> {{6, "Starting FTP transfer"}, {7, "Transfer complete"}}), statuses);
    EXPECT_EQ((Commands {"begin 0 0", "end 0"}), work.events);
    // Ten bytes is less than one 4096-byte block.
    EXPECT_EQ(0, work.progress);  // less than one block: no progress event
    EXPECT_NE(static_cast<TNetComponent*>(&ftp), work.sender);  // the data connection reports
    // The data connection is freed once the transfer returns.
    EXPECT_FALSE(ftp.DataConnection());
    ftp.Disconnect();
    srv.Join();
    const Commands after = CommandsAfterLogin();
    ASSERT_EQ(2u, after.size());
    // The PORT argument starts with the client's address 127,0,0,1. The two port fields vary, so
    // only the prefix is compared.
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
            connectedAtRetr = ftp.DataConnection() && ftp.DataConnection()->SocketOpen();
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
    // Here the STOR comes before DataOpen, so the script expects the upload's command first, then
    // the connection, and only then the 150.
    srv.ExpectPasv().Expect("STOR up.bin").DataOpen().Reply("150 ok").DataReceiveAll().Reply("226 ok");
    Login();
    ftp.Passive = true;
    bool dataAtStor = true;
    auto log = std::make_shared<TNetLogEvent>();
    log->OnSent = [&](const std::string& t) {
        if (t.rfind("STOR", 0) == 0)
            dataAtStor = static_cast<bool>(ftp.DataConnection());
    };
    ftp.Intercept = log;
    const std::string payload = FakeFtpServer::Pattern(0, 10000);
    TStringStream src(payload);
    ftp.UploadFromStream(src, "up.bin", false);
    // No data connection object existed yet when STOR was written.
    EXPECT_FALSE(dataAtStor);
    ftp.Disconnect();
    srv.Join();
    EXPECT_EQ(payload, srv.DataReceived());
    EXPECT_EQ((Commands {"begin 1 10000", "end 1"}), work.events);
    EXPECT_EQ(10000, work.last);
    // 10000 bytes in 2048-byte blocks is four full blocks and one of 1808, which makes five
    // progress events. The last count is the total, 10000.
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
    // With append, the upload starts at the stream's position 4 and sends "456789".
    ftp.UploadFromStream(src, "a.txt", true);  // from the position
    src.SetPosition(4);
    // Without append, the stream is rewound and all ten bytes are sent. Together the two uploads
    // give "4567890123456789" at the server.
    ftp.UploadFromStream(src, "s.txt", false);  // always the whole stream
    ftp.Disconnect();
    srv.Join();
    EXPECT_EQ("4567890123456789", srv.DataReceived());
}

TEST_F(TransferTest, EmptyUploadAndStouWithoutAName)
{
    ScriptLogin();
    // An empty remote name turns the command into STOU, with the space still written after it.
    srv.ExpectPort().Expect("STOU ", "150 FILE: unique.1").DataOpen().DataReceiveAll().Reply("226 ok");
    Login();
    TStringStream src;
    ftp.UploadFromStream(src, "", false);
    // The empty stream still brings a begin and an end, with a maximum of 0 and no progress
    // events.
    EXPECT_EQ((Commands {"begin 1 0", "end 1"}), work.events);
    EXPECT_EQ(0, work.progress);
    EXPECT_EQ(226, ftp.LastCmdResult.NumericCode);
    ftp.Disconnect();
    srv.Join();
    EXPECT_EQ("", srv.DataReceived());
}

// --- closing replies ------------------------------------------------------------------------

struct ClosingCase {
    // The test name.
    const char* name;
    // The lines the server sends after the data connection closes, in order.
    std::vector<std::string> replies;
    // Whether the download must raise ENetProtocolReplyError.
    bool raises;
    // The expected status numbers from 5 upward; an 8 appears when the transfer was reported as
    // aborted.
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
    // The data arrives whole in every case, even when the closing reply fails the download.
    EXPECT_EQ("data", dest.DataString());
}

INSTANTIATE_TEST_SUITE_P(
    Codes, ClosingReplies,
    ::testing::Values(ClosingCase {"c225", {"225 closing"}, false, {6, 7}},
                      ClosingCase {"c226", {"226 done"}, false, {6, 7}},
                      ClosingCase {"c250", {"250 done"}, false, {6, 7}},
                      ClosingCase {"pure_ftpd_two_lines", {"226-File successfully transferred", "226 0.000 seconds"}, false, {6, 7}},
                      ClosingCase {"c426", {"426 aborted"}, false, {6, 7, 8}},
                      ClosingCase {"c450", {"450 busy"}, false, {6, 7, 8}},
                      ClosingCase {"c451", {"451 local error"}, true, {6, 7}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TransferTest, RefusedCommandStillReportsTransferComplete)
{
    ScriptLogin();
    // PORT is accepted, and the RETR is refused outright with no data connection. The PWD
    // afterwards shows that nothing was left unread.
    srv.ExpectPort().Expect("RETR missing", "550 No such file").Expect("PWD", "257 \"/\"");
    Login();
    TStringStream dest;
    EXPECT_THROW(ftp.DownloadToStream("missing", dest, false), ENetProtocolReplyError);
    // A refused command still brings both the start and the end report.
    EXPECT_EQ((std::vector<int> {6, 7}), StatusNumbers(5));
    EXPECT_FALSE(ftp.DataConnection());
    EXPECT_EQ("/", ftp.QueryCurrentDirectory());  // nothing left unread
}

// --- local files that are no files ------------------------------------------------------------

// A named pipe where a local file is expected (a download's target with Overwrite, one inside a
// folder download's target, an upload's source) is refused at once, before any command: the
// engine's open never waits for the pipe's other end. Each pipe has its own watchdog, so a
// blocking open fails the test instead of hanging it.
TEST_F(TransferTest, ANamedPipeForALocalFileIsRefusedWithoutWaiting)
{
    const std::string dir = quendtest::makeTempDir("pipes");
    ::mkdir((dir + "/tree").c_str(), 0700);
    // Each case has the pipe's location, the call that meets it, and the class of exception the
    // call must raise: a create error for download targets and an open error for upload sources.
    struct Case {
        const char* what;
        std::string path;
        std::function<void(TNetFTP&, const std::string&)> call;
        const char* exceptionClass;
    };
    const Case cases[] = {
        {"download, overwrite", dir + "/target", [](TNetFTP& f, const std::string& p) { f.DownloadToFile("f", p, true, false); },
         "EFCreateError"},
        {"inside a folder download's target", dir + "/tree/file",
         [](TNetFTP& f, const std::string& p) { f.DownloadToFile("tree/file", p, true, false); }, "EFCreateError"},
        {"upload", dir + "/source", [](TNetFTP& f, const std::string& p) { f.UploadFromFile(p, "f", false); },
         "EFOpenError"},
        {"appended upload", dir + "/tail", [](TNetFTP& f, const std::string& p) { f.UploadFromFile(p, "f", true); },
         "EFOpenError"},
    };
    ScriptLogin();
    for (std::size_t i = 0; i < std::size(cases); ++i)
        srv.Expect("PWD", "257 \"/\"");
    Login();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh pipe at this case's path, with its own 5000 ms watchdog.
        quendtest::TFifoWatchdog pipe(c.path, 5000);
        ASSERT_TRUE(pipe.Made());
        try {
            c.call(ftp, c.path);
            ADD_FAILURE() << "no exception";
        } catch (const ENetException& e) {
            EXPECT_STREQ(c.exceptionClass, e.ClassName());
            EXPECT_EQ(c.path + ": it is a named pipe, not a regular file.", std::string(e.what()));
        }
        EXPECT_FALSE(pipe.Fired()) << "the open waited on the pipe";
        // The refusal must not replace or remove the pipe.
        EXPECT_TRUE(pipe.StillAPipe());
        EXPECT_EQ("/", ftp.QueryCurrentDirectory());  // nothing was sent for the file
    }
    // Only the PWDs reached the server, so no transfer command went out for any pipe.
    EXPECT_EQ(Commands(std::size(cases), "PWD"), CommandsAfterLogin());
    // The shared helper: a regular file opens (blocking again), a pipe is refused at once.
    spit(dir + "/plain", "x");
    // The helper is called directly, outside any transfer, to check its two outcomes.
    const int fd = OpenRegularFileForReading(dir + "/plain");
    ASSERT_GE(fd, 0);
    // The file descriptor comes back in blocking mode, with O_NONBLOCK cleared, whatever the open
    // used internally.
    EXPECT_EQ(0, ::fcntl(fd, F_GETFL) & O_NONBLOCK);
    ::close(fd);
    quendtest::TFifoWatchdog pipe(dir + "/reader", 5000);
    EXPECT_THROW(OpenRegularFileForReading(dir + "/reader"), EFOpenError);
    EXPECT_FALSE(pipe.Fired());
}

// A symbolic link at a download's name, dangling or not, is refused before any command, with
// Overwrite and with Resume alike: nothing is made or changed where it points.
TEST_F(TransferTest, ADownloadNeverWritesThroughASymbolicLink)
{
    const std::string dir = quendtest::makeTempDir("links");
    // A second folder that the links point into, so the checks can see whether anything was
    // created or changed there.
    const std::string outside = quendtest::makeTempDir("outside");
    spit(outside + "/kept", "old");
    struct Case {
        const char* what;
        std::string target;
        bool overwrite, resume;
    };
    // The first two cases point at a name that does not exist. The last two point at an existing
    // file and must leave "old" in it.
    const Case cases[] = {
        {"dangling, new file", outside + "/made", false, false},
        {"dangling, overwrite", outside + "/made", true, false},
        {"to a file, overwrite", outside + "/kept", true, false},
        {"to a file, resume", outside + "/kept", false, true},
    };
    ScriptLogin();
    // One PWD for each of the first three cases.
    srv.Expect("PWD", "257 \"/\"").Expect("PWD", "257 \"/\"").Expect("PWD", "257 \"/\"");
    // Only the resume case probes the server, with REST 1 and then REST 0. The probe comes before
    // the link is refused, and the fourth PWD follows it.
    srv.Expect("REST 1", "350 ok").Expect("REST 0", "350 ok");  // the resume probe before the last
    srv.Expect("PWD", "257 \"/\"");
    Login();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The link is made anew for each case. The unlink before it clears the previous case's
        // link, and it fails quietly on the first round.
        const std::string link = dir + "/f";
        ::unlink(link.c_str());
        ASSERT_EQ(0, ::symlink(c.target.c_str(), link.c_str()));
        try {
            ftp.DownloadToFile("f", link, c.overwrite, c.resume);
            ADD_FAILURE() << "no exception";
        } catch (const ENetException& e) {
            EXPECT_EQ(link + ": it is a symbolic link, not a regular file.", std::string(e.what()));
        }
        EXPECT_EQ("/", ftp.QueryCurrentDirectory());  // nothing was sent for the file
        struct stat made {};
        // lstat must fail: neither dangling case created the file the link points to.
        EXPECT_NE(0, ::lstat((outside + "/made").c_str(), &made));
        EXPECT_EQ("old", slurp(outside + "/kept"));
    }
}

// --- resume and the file rules ----------------------------------------------------------------

TEST_F(TransferTest, ResumedDownloadSendsRestAndAppends)
{
    // A three-byte partial file, so the resume offset is 3.
    const std::string path = quendtest::makeTempDir("resume") + "/part.bin";
    spit(path, "abc");
    ScriptLogin();
    // The first resumed download probes with REST 1 and REST 0. Then comes PORT, then REST with
    // the local size, then RETR. The four bytes received are appended after "abc", giving
    // "abcdefg".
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
    // Both probe commands are refused, so this session treats the server as one that cannot
    // resume.
    srv.Expect("REST 1", "500 no").Expect("REST 0", "500 no");
    ScriptActiveDownload("RETR x", "new");  // overwrite + resume on this server: from the start
    srv.Reply("226 ok");
    ScriptActiveDownload("RETR y", "fresh");  // a new file with resume: no REST on this server
    srv.Reply("226 ok");
    Login();
    // The file exists and Overwrite is off. On this server a resume is not possible, so the file
    // is refused as already existing.
    try {
        ftp.DownloadToFile("x", dir + "/x", false, true);
        FAIL();
    } catch (const ENetFTPFileAlreadyExists& e) {
        EXPECT_STREQ("Destination file already exists.", e.what());
    }
    // Without resume it is refused too, and the content stays.
    EXPECT_THROW(ftp.DownloadToFile("x", dir + "/x", false, false), ENetFTPFileAlreadyExists);
    EXPECT_EQ("old content", slurp(dir + "/x"));
    // Overwrite together with resume on this server downloads from the start and replaces the
    // file.
    ftp.DownloadToFile("x", dir + "/x", true, true);
    EXPECT_EQ("new", slurp(dir + "/x"));
    // A file that does not exist yet downloads normally, with no REST sent.
    ftp.DownloadToFile("y", dir + "/y", false, true);
    EXPECT_EQ("fresh", slurp(dir + "/y"));
    // The target's folder does not exist. The create error carries the system's error text.
    try {
        ftp.DownloadToFile("z", dir + "/no/such/dir/z", true, false);
        FAIL();
    } catch (const EFCreateError& e) {
        EXPECT_EQ("Cannot create file " + dir + "/no/such/dir/z: No such file or directory", std::string(e.what()));
    }
    try {
        ftp.UploadFromFile(dir + "/missing", "m", false);
        FAIL();
    } catch (const EFOpenError& e) {
        EXPECT_EQ("Cannot open file " + dir + "/missing: No such file or directory", std::string(e.what()));
    }
    ftp.Disconnect();
    srv.Join();
    const Commands after = CommandsAfterLogin();
    // The six commands are REST 1, REST 0, then PORT and RETR for x, then PORT and RETR for y.
    EXPECT_EQ(6u, after.size());  // the probe and two downloads; the refused calls sent nothing
}

TEST_F(TransferTest, NewFileWithResumeOnAResumingServerSendsRestZero)
{
    const std::string path = quendtest::makeTempDir("rest0") + "/n.bin";
    ScriptLogin();
    // The target does not exist, but the server can resume, so a REST 0 goes before the RETR.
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
    // The 227 reply text. The placeholders %p1 and %p2 stand for the two port fields of the
    // server's data port.
    std::string format;
};

class PasvReplies : public TransferTest, public ::testing::WithParamInterface<PasvCase> {};

TEST_P(PasvReplies, ConnectToTheControlPeer)
{
    ScriptLogin();
    // DataOpen comes first because in passive mode the client connects before it sends RETR.
    srv.ExpectPasv(GetParam().format).DataOpen().Expect("RETR f", "150 ok").DataSend("pasv!").DataClose()
        .Reply("226 ok");
    Login();
    ftp.Passive = true;
    TStringStream dest;
    ftp.DownloadToStream("f", dest, false);
    EXPECT_EQ("pasv!", dest.DataString());
}

// All three formats must end with a connection to the control connection's peer. In the
// foreign-host case, only connecting there reaches the fake server.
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
    // The port field 300 is over 255. The reply is rejected, and the PWD after it must still get
    // its own answer.
    srv.Expect("PASV", "227 Entering Passive Mode (127,0,0,1,300,1)").Expect("PWD", "257 \"/\"");
    Login();
    ftp.Passive = true;
    TStringStream dest;
    EXPECT_THROW(ftp.DownloadToStream("f", dest, false), ENetException);
    // The failure still reports both the start and the end.
    EXPECT_EQ((std::vector<int> {6, 7}), StatusNumbers(5));
    EXPECT_EQ("/", ftp.QueryCurrentDirectory());
}

// A server that cannot open a passive port refuses PASV with 425 (no transfer is under way):
// that is PASV's own refusal, raised at once, and the session goes on.
TEST_F(TransferTest, PasvRefusedWith425IsARefusalAndTheSessionGoesOn)
{
    ScriptLogin();
    srv.Expect("PASV", "425 Can't open passive connection: Address already in use.").Expect("PWD", "257 \"/\"");
    Login();
    ftp.Passive = true;
    TStringStream dest;
    try {
        ftp.DownloadToStream("f", dest, false);
        ADD_FAILURE() << "no refusal";
    } catch (const ENetProtocolReplyError& e) {
        // The exception carries the PASV reply's own code.
        EXPECT_EQ(425, e.ReplyErrorCode);
    }
    // The control connection stays up after the refusal.
    EXPECT_TRUE(ftp.Connected());
    EXPECT_EQ("/", ftp.QueryCurrentDirectory());
}

// --- the active data connection's peer and bounded waits -----------------------------------

// No data connection comes from the server: a connection from another address is turned away
// unread (a multi-homed server opens its data connections from another of its addresses, and
// anyone may race for the port), and a closing reply means none will come. Either ends the
// transfer at once, not at the 60 s bound, and the connection is in step.
struct NoDataCase {
    const char* name;
    // The server's part of the transfer. The test adds the PWD after it.
    std::function<void(FakeFtpServer&)> script;  // after the login, up to the transfer's end
    // The transfer call that must fail.
    std::function<void(TNetFTP&)> call;
    // Only the start of the message is compared, because the listing case's text goes on with the
    // client's port number.
    std::string message;  // its start
    // What the fake server must report about its connection from the other address. It is empty
    // when no such attempt is scripted.
    const char* foreign;
};

// Gives the case's name when gtest prints the parameter, instead of raw bytes.
void PrintTo(const NoDataCase& c, std::ostream* os)
{
    *os << c.name;
}

class NoDataConnection : public TransferTest, public ::testing::WithParamInterface<NoDataCase> {};

TEST_P(NoDataConnection, FailsAtOnceAndTheSessionGoesOn)
{
    const NoDataCase& c = GetParam();
    ScriptLogin();
    c.script(srv);
    srv.Expect("PWD", "257 \"/\"");
    Login();
    // The 2000 ms bound shows the failure does not wait for the 60 s accept bound.
    const std::int64_t start = NetNowMs();
    try {
        c.call(ftp);
        ADD_FAILURE() << "no exception";
    } catch (const ENetNoDataConnection& e) {
        EXPECT_EQ(c.message, std::string(e.what()).substr(0, c.message.size())) << e.what();
    }
    EXPECT_LT(NetNowMs() - start, 2000);
    EXPECT_EQ("/", ftp.QueryCurrentDirectory());
    // The failed transfer does not drop the control connection.
    EXPECT_EQ(0, disconnects);
    ftp.Disconnect();
    srv.Join();
    // The foreign connection was closed without being read.
    EXPECT_EQ(c.foreign, srv.ForeignResult());
}

INSTANTIATE_TEST_SUITE_P(
    Transfers, NoDataConnection,
    ::testing::Values(
        NoDataCase {"download_from_another_address",
                    [](auto& s) {
                        s.ExpectPort().Expect("RETR f", "150 ok").ForeignDataAttempt("127.0.0.2").Reply("226 Transfer complete.");
                    },
                    [](TNetFTP& f) { TStringStream dest; f.DownloadToStream("f", dest, false); },
                    "The data connection came from 127.0.0.2, not from the server's address 127.0.0.1, and was refused.",
                    "closed-unread"},
        NoDataCase {"upload_from_another_address",
                    [](auto& s) {
                        // The upload gets the same refusal. Here the server ends the transfer with
                        // 426.
                        s.ExpectPort().Expect("STOR f", "150 ok").ForeignDataAttempt("127.0.0.2").Reply("426 Connection closed.");
                    },
                    [](TNetFTP& f) { TStringStream src("data"); f.UploadFromStream(src, "f", false); },
                    "The data connection came from 127.0.0.2, not from the server's address 127.0.0.1, and was refused.",
                    "closed-unread"},
        NoDataCase {"listing_ended_without_one",
                    [](auto& s) { s.ExpectPort().Expect("LIST", "150 ok").Reply("226 Transfer complete."); },
                    [](TNetFTP& f) { f.ListDirectory(nullptr, "", true); },
                    "The server ended the transfer without opening the data connection to 127.0.0.1:", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The 226 can overtake the data connection whose handshake lost its last packet on the way: a
// connection that comes a moment after the reply is still the transfer's.
TEST_F(TransferTest, ADataConnectionJustAfterTheClosingReplyIsTaken)
{
    ScriptLogin();
    // The data connection opens 300 ms after the 226. The download must still accept it and read
    // "late" before it returns.
    srv.ExpectPort().Expect("RETR f", "150 ok").Reply("226 Transfer complete.").Pause(300).DataOpen().DataSend("late")
        .DataClose().Expect("PWD", "257 \"/\"");
    Login();
    TStringStream dest;
    ftp.DownloadToStream("f", dest, false);
    EXPECT_EQ("late", dest.DataString());
    EXPECT_EQ("/", ftp.QueryCurrentDirectory());
}

// A download of a known size that the server never ends: it stops just past the size, whose
// bytes stay, instead of filling the disk; the connection is in step.
TEST_F(TransferTest, ADownloadNeverOutgrowsItsKnownSize)
{
    ScriptLogin();
    srv.ExpectPort().Expect("RETR a.txt", "150 ok").DataOpen().DataSend(FakeFtpServer::Pattern(0, 1000)).DataClose()
        .Reply("226 ok");
    // The server sends a stream of 2^40 bytes. The known size of 1000 makes the client stop past
    // it, send ABOR, and read the 426 and the 226. The PWD then checks that the control connection
    // is in step.
    srv.ExpectPort().Expect("RETR b.txt", "150 ok").DataOpen().DataSendPattern(1LL << 40).DataClose()
        .Expect("ABOR", "426 Transfer aborted").Reply("226 ABOR successful").Expect("PWD", "257 \"/\"");
    Login();
    const std::string dir = quendtest::makeTempDir("bounded");
    // The fifth argument is the known size. A download that is exactly that size succeeds.
    ftp.DownloadToFile("a.txt", dir + "/a.txt", true, false, 1000);  // exactly its size
    EXPECT_EQ(FakeFtpServer::Pattern(0, 1000), slurp(dir + "/a.txt"));
    try {
        ftp.DownloadToFile("b.txt", dir + "/b.txt", true, false, 1000);
        FAIL() << "no exception";
    } catch (const ENetDownloadTooLong& e) {
        EXPECT_STREQ("The server sent more than the 1000 bytes of b.txt; the download was stopped there.", e.what());
    }
    // The first 1000 bytes stay in the file after the stop.
    EXPECT_EQ(FakeFtpServer::Pattern(0, 1000), slurp(dir + "/b.txt"));
    EXPECT_EQ("/", ftp.QueryCurrentDirectory());
}

// --- bounded waits: each one that runs out closes the command connection --------------------

void getInto(TNetFTP& ftp, bool passive)
{
    // Sets the mode and downloads "f" into memory; the caller scripts the server's side.
    ftp.Passive = passive;
    TStringStream dest;
    ftp.DownloadToStream("f", dest, false);
}

void putFrom(TNetFTP& ftp, bool passive)
{
    ftp.Passive = passive;
    // 64 MiB, more than the socket buffers hold, so the upload is still writing when the server
    // stalls.
    TStringStream src(FakeFtpServer::Pattern(0, 64 << 20));  // more than the socket buffers hold
    ftp.UploadFromStream(src, "f", false);
}

struct TimeLimitCase {
    const char* name;
    std::function<void(FakeFtpServer&)> script;  // after the login
    // Gets the fixture's onWork, so that a case can set a hook that runs inside the transfer, as
    // the ABOR case does.
    std::function<void(TNetFTP&, std::function<void(std::int64_t)>&)> setup;
    std::function<void(TNetFTP&)> call;
    // The class of exception that must come within 5 s.
    const char* exceptionClass;
    // The expected exception message, compared in full.
    std::string message;
};

void PrintTo(const TimeLimitCase& c, std::ostream* os)
{
    *os << c.name;
}

class TransferTimeLimit : public TransferTest, public ::testing::WithParamInterface<TimeLimitCase> {};

TEST_P(TransferTimeLimit, ClosesTheConnectionAndTheNextCommandFailsAtOnce)
{
    const TimeLimitCase& c = GetParam();
    ScriptLogin();
    c.script(srv);
    Login();
    c.setup(ftp, onWork);
    // ExpectEngineErrorSoon also checks that the error comes within 5000 ms.
    enginetest::ExpectEngineErrorSoon([&] { c.call(ftp); }, c.exceptionClass, c.message);
    EXPECT_EQ((std::vector<int> {6, 7}), StatusNumbers(5));
    // A timeout that runs out closes the control connection exactly once.
    EXPECT_EQ(1, disconnects);
    EXPECT_FALSE(ftp.DataConnection());
    // With the connection closed, the next command fails at once instead of sending anything.
    EXPECT_THROW(ftp.QueryCurrentDirectory(), ENetNotConnected);
    ftp.Disconnect();
    srv.Join();
    // No PWD reached the server, so the failed command's QueryCurrentDirectory never went out.
    for (const auto& cmd : srv.Commands())
        EXPECT_NE("PWD", cmd);
}

INSTANTIATE_TEST_SUITE_P(
    Waits, TransferTimeLimit,
    ::testing::Values(
        TimeLimitCase {"server_never_connects", [](auto& s) { s.ExpectPort().Expect("RETR f", "150 ok"); },
                       [](TNetFTP& f, auto&) { f.DataAcceptTimeout = 300; }, [](TNetFTP& f) { getInto(f, false); },
                       "ENetDataTimeout", "The server did not open the data connection within 300 ms."},
        TimeLimitCase {"no_data", [](auto& s) { s.ExpectPasv().DataOpen().Expect("RETR f", "150 ok").Pause(1500); },
                       [](TNetFTP& f, auto&) { f.ReadTimeout = 300; }, [](TNetFTP& f) { getInto(f, true); },
                       "ENetDataTimeout", "The server sent no data within 300 ms."},
        TimeLimitCase {"no_data_taken",
                       [](auto& s) { s.ExpectPasv().Expect("STOR f").DataOpen().Reply("150 ok").Pause(1000); },
                       [](TNetFTP& f, auto&) { f.ReadTimeout = 300; }, [](TNetFTP& f) { putFrom(f, true); },
                       "ENetDataTimeout", "The server took no data within 300 ms."},
        TimeLimitCase {"no_closing_reply",
                       [](auto& s) { s.ExpectPort().Expect("RETR f", "150 ok").DataOpen().DataSend("d").DataClose().Pause(1500); },
                       [](TNetFTP& f, auto&) { f.ReadTimeout = 300; }, [](TNetFTP& f) { getInto(f, false); },
                       "ENetReadTimeout", "The server sent no reply within 300 ms."},
        TimeLimitCase {"no_answer_to_abor",
                       [](auto& s) {
                           // The server has already ended the transfer with 226. It then leaves
                           // the ABOR unanswered for 1500 ms.
                           s.ExpectPort().Expect("RETR f", "150 ok").DataOpen().DataSendPattern(20000).DataClose()
                               .Reply("226 Transfer complete").Expect("ABOR").Pause(1500);
                       },
                       [](TNetFTP& f, auto& onWork) {
                           f.AbortAnswerTimeout = 300;
                           // Aborts at the first block, while the data is still being read.
                           onWork = [&f](std::int64_t) { f.AbortTransfer(); };
                       },
                       [](TNetFTP& f) { getInto(f, false); }, "ENetDataTimeout",
                       "The server sent no answer to ABOR within 300 ms."}),
    [](const auto& info) { return std::string(info.param.name); });

// --- abort from OnWork, the idle hook during a transfer -------------------------------------

// What servers send after the ABOR of a running download: the transfer's end, then the answer to
// ABOR. pure-ftpd ends the transfer with its rate line under the 150 it began with.
struct AbortedDownloadCase {
    const char* name;
    // The reply that answers ABOR by ending the transfer, or, in the second case, a 150 rate line.
    const char* transferEnd;
    // The answer to the ABOR itself, which comes last.
    const char* aborAnswer;
};

void PrintTo(const AbortedDownloadCase& c, std::ostream* os)
{
    *os << c.name;
}

class AbortedDownload : public TransferTest, public ::testing::WithParamInterface<AbortedDownloadCase> {};

TEST_P(AbortedDownload, ReturnsKeepsWhatArrivedAndTheSessionGoesOn)
{
    ScriptLogin();
    // The server sends 64 MiB, far more than is read before the abort. After the ABOR it sends two
    // replies, and then the PWD follows.
    srv.ExpectPort().Expect("RETR big", "150 ok").DataOpen().DataSendPattern(64 << 20).DataClose()
        .Expect("ABOR", GetParam().transferEnd).Reply(GetParam().aborAnswer).Expect("PWD", "257 \"/\"");
    Login();
    // Aborts from the first progress event at or past 100000 bytes.
    onWork = [&](std::int64_t count) {
        if (count >= 100000)
            ftp.AbortTransfer();
    };
    bool afterGet = false;
    ftp.OnAfterGet = [&](TNetFTP*, TStream&) { afterGet = true; };
    TStringStream dest;
    ftp.DownloadToStream("big", dest, false);
    const std::int64_t got = dest.Size();
    // At least 100000 bytes arrived before the stop. Bytes already read after the abort request
    // may add to that, so only a lower bound is exact.
    EXPECT_GE(got, 100000);
    EXPECT_LT(got, 64 << 20);
    // What arrived is an unbroken prefix of the pattern.
    EXPECT_EQ(FakeFtpServer::Pattern(0, got), dest.DataString());
    // The stop adds status 8 to the start and the end.
    EXPECT_EQ((std::vector<int> {6, 7, 8}), StatusNumbers(5));
    // OnAfterGet still runs for a download that was stopped.
    EXPECT_TRUE(afterGet);
    EXPECT_EQ("/", ftp.QueryCurrentDirectory());
    EXPECT_EQ(0, disconnects);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, AbortedDownload,
    ::testing::Values(AbortedDownloadCase {"proftpd", "426 Transfer aborted. Data connection closed", "226 Abort successful"},
                      AbortedDownloadCase {"pure_ftpd", "150 0.001 seconds (measured here), 2755.54 Mbytes per second",
                                           "226 Since you see this ABOR must've succeeded"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TransferTest, AbortedUploadRaisesAfterTransferComplete)
{
    ScriptLogin();
    // Passive upload: STOR first, then the connection, then 150. After the ABOR come a 426 and
    // then a 226, and both must be read before the PWD.
    srv.ExpectPasv().Expect("STOR big").DataOpen().Reply("150 ok").DataReceiveAll().Expect("ABOR")
        .Reply("426 Transfer aborted").Reply("226 ABOR command successful").Expect("PWD", "257 \"/\"");
    Login();
    ftp.Passive = true;
    onWork = [&](std::int64_t count) {
        if (count >= 100000)
            ftp.AbortTransfer();
    };
    // 8 MiB, well past the 100000-byte point where the abort is requested.
    TStringStream src(FakeFtpServer::Pattern(0, 8 << 20));
    try {
        ftp.UploadFromStream(src, "big", false);
        FAIL();
    } catch (const ENetConnClosedGracefully& e) {
        EXPECT_STREQ("Connection Closed Gracefully.", e.what());
    }
    EXPECT_EQ((std::vector<int> {6, 7, 8}), StatusNumbers(5));
    // 8 << 20 is 8388608, the stream's size, reported as the begin's maximum.
    EXPECT_EQ((Commands {"begin 1 8388608", "end 1"}), work.events);
    EXPECT_EQ("/", ftp.QueryCurrentDirectory());  // both replies to the stop were read
    ftp.Disconnect();
    srv.Join();
    // The server received less than the whole 8 MiB.
    EXPECT_LT(srv.DataReceived().size(), 8u << 20);  // reset, not finished: the server knows it is cut short
}

TEST_F(TransferTest, StopDuringTheLastBlockStillStopsTheUpload)
{
    // All of it taken by the socket is not all of it at the server: the stop resets what is
    // left, and the upload is a stopped one. Both replies it brings are read.
    ScriptLogin();
    // The server reads everything and sends 226. The ABOR then gets 225, the single reply of a
    // server with no transfer left to abort.
    srv.ExpectPort().Expect("STOR f", "150 ok").DataOpen().DataReceiveAll().Reply("226 ok")
        .Expect("ABOR", "225 No transfer to ABOR").Expect("PWD", "257 \"/\"");
    Login();
    // The 3000 bytes go out in blocks of 2048 and 952. Only the second progress event reaches
    // 3000, so the stop comes during the last block.
    onWork = [&](std::int64_t count) {
        if (count >= 3000)
            ftp.AbortTransfer();
    };
    TStringStream src(FakeFtpServer::Pattern(0, 3000));
    EXPECT_THROW(ftp.UploadFromStream(src, "f", false), ENetConnClosedGracefully);
    EXPECT_EQ("/", ftp.QueryCurrentDirectory());
    EXPECT_EQ(0, disconnects);
}

// The server reads slowly: when the socket has taken the last byte, most of the file is still in
// the kernel. The end of the data must let it all arrive (no reset), and the 226 then ends it.
TEST_F(TransferTest, AnUploadToASlowServerArrivesWhole)
{
    // 4 MiB, far more than the socket buffers hold at once.
    constexpr std::int64_t Size = 4 << 20;
    ScriptLogin();
    // The argument sets how slowly the server reads. The 226 follows only once everything was
    // received.
    srv.ExpectPort().Expect("STOR f", "150 ok").DataOpen().DataReceiveSlowly(256 << 10).Reply("226 ok")
        .Expect("PWD", "257 \"/\"");
    Login();
    TStringStream src(FakeFtpServer::Pattern(0, Size));
    ftp.UploadFromStream(src, "f", false);
    EXPECT_EQ("/", ftp.QueryCurrentDirectory());
    ftp.Disconnect();
    // Waits up to 30000 ms, because a slow reader takes longer than the default wait.
    srv.Join(30000);
    // Only the byte count is printed on failure, since the payload itself is several megabytes.
    EXPECT_TRUE(srv.DataReceived() == FakeFtpServer::Pattern(0, Size)) << srv.DataReceived().size();
}

TEST_F(TransferTest, IdleHookRunsDuringAFastTransferSoStopWorks)
{
    ScriptLogin();
    // 256 MiB, so the transfer is still running when the stop is requested.
    srv.ExpectPort().Expect("RETR big", "150 ok").DataOpen().DataSendPattern(256 << 20).DataClose()
        .Expect("ABOR", "426 aborted").Reply("226 ok");
    Login();
    int hookCalls = 0;
    bool stopRequested = false;
    // Sets a stop request on the 20th idle call, standing in for a user's stop. The transfer
    // itself only aborts from OnWork.
    ScopedIdleHook hook([&] {
        if (++hookCalls == 20)
            stopRequested = true;  // what the Stop button does
    });
    // The first progress event after the request clears it and aborts, so AbortTransfer runs only
    // once.
    onWork = [&](std::int64_t) {
        if (stopRequested) {
            stopRequested = false;
            ftp.AbortTransfer();
        }
        // Called on every block. The type must stay binary and no TYPE A may be sent while the
        // transfer runs.
        ftp.SetTransferType(ftASCII);  // ignored while the transfer runs
    };
    TStringStream dest;
    ftp.DownloadToStream("big", dest, false);
    EXPECT_GE(hookCalls, 20);
    EXPECT_LT(dest.Size(), 256 << 20);
    EXPECT_EQ(ftBinary, ftp.TransferType());
    ftp.Disconnect();
    srv.Join();
    // No command that starts with TYPE A was ever sent.
    for (const auto& c : srv.Commands())
        EXPECT_NE(0u, c.rfind("TYPE A", 0));
}

TEST_F(TransferTest, DisconnectFromTheIdleHookDuringADownloadRaisesCleanly)
{
    ScriptLogin();
    // The server sends 64 MiB and never ends the transfer. The disconnect from the hook is what
    // ends the call.
    srv.ExpectPort().Expect("RETR big", "150 ok").DataOpen().DataSendPattern(64 << 20);
    Login();
    int hookCalls = 0;
    // Disconnects on the 5th idle call, in the middle of the transfer.
    ScopedIdleHook hook([&] {
        if (++hookCalls == 5)
            ftp.Disconnect();
    });
    TStringStream dest;
    // The call raises ENetNotConnected and leaves no data connection behind.
    EXPECT_THROW(ftp.DownloadToStream("big", dest, false), ENetNotConnected);
    EXPECT_FALSE(ftp.DataConnection());
    EXPECT_FALSE(ftp.Connected());
    EXPECT_EQ(1, disconnects);
}

}  // namespace

namespace {

TEST_F(TransferTest, ReconnectFromTheIdleHookDuringADownloadLeavesTheNewSessionInStep)
{
    ScriptLogin();
    srv.ExpectPort().Expect("RETR big", "150 ok").DataOpen().DataSendPattern(64 << 20);
    // The fake server accepts a second connection, which has its own login script and its own PWD.
    srv.AcceptNext();
    ScriptLogin();
    // A different directory on the new session, so a reply left over from the old session cannot
    // pass as the new one's.
    srv.Expect("PWD", "257 \"/second\"");
    Login();
    int hookCalls = 0;
    bool reconnected = false;
    {
        // The hook is in its own scope so it is gone before the checks below send PWD.
        ScopedIdleHook hook([&] {
            // Reconnects only once, even though the reconnect's own idle calls also run through
            // this hook.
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
    // The PWD reads the new session's own reply.
    EXPECT_EQ("/second", ftp.QueryCurrentDirectory());
}

}  // namespace

namespace {

// --- the command connection during the data phase -----------------------------------------

struct DataPhaseErrorCase {
    const char* name;
    // Whether the transfer runs in passive mode.
    bool passive;
    // Whether the transfer is an upload rather than a download.
    bool upload;
    // The server's part of the transfer, up to the error reply. The test adds the PWD after it.
    std::function<void(FakeFtpServer&)> script;  // up to the error reply
    // The reply code the exception must carry.
    int code;
};

void PrintTo(const DataPhaseErrorCase& c, std::ostream* os)
{
    *os << c.name;
}

class ErrorReplyDuringTheDataPhase : public TransferTest, public ::testing::WithParamInterface<DataPhaseErrorCase> {};

// In every case an error reply arrives on the control connection while the data phase waits. It
// must end the call with that code.
TEST_P(ErrorReplyDuringTheDataPhase, EndsItAtOnceWithThatReply)
{
    const DataPhaseErrorCase& c = GetParam();
    ScriptLogin();
    c.script(srv);
    srv.Expect("PWD", "257 \"/\"");
    Login();
    const auto start = NetNowMs();
    try {
        if (c.upload)
            putFrom(ftp, c.passive);
        else
            getInto(ftp, c.passive);
        FAIL() << "no exception";
    } catch (const ENetProtocolReplyError& e) {
        EXPECT_EQ(c.code, e.ReplyErrorCode);
    }
    EXPECT_LT(NetNowMs() - start, 5000);  // not after the 60 s accept wait, not never
    EXPECT_EQ((std::vector<int> {6, 7}), StatusNumbers(5));
    EXPECT_EQ("/", ftp.QueryCurrentDirectory());  // that reply was the command's last: in step
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ErrorReplyDuringTheDataPhase,
    ::testing::Values(
        DataPhaseErrorCase {"passive_get", true, false,
                            [](auto& s) {
                                // Passive: the data connection is open but stays silent, and the
                                // 425 on the control connection must end the read.
                                s.ExpectPasv().DataOpen().Expect("RETR f", "150 ok").Reply("425 Can't open data connection.");
                            },
                            425},
        DataPhaseErrorCase {"active_get", false, false,
                            [](auto& s) { s.ExpectPort().Expect("RETR f", "150 ok").Reply("425 Can't open data connection."); }, 425},
        // Both in one read: the error sits in the buffer behind the 1xx before any wait.
        DataPhaseErrorCase {"active_get_same_read", false, false,
                            [](auto& s) { s.ExpectPort().Expect("RETR f").SendRaw("150 ok\r\n451 Local error\r\n"); }, 451},
        DataPhaseErrorCase {"passive_put", true, true,
                            [](auto& s) { s.ExpectPasv().Expect("STOR f").DataOpen().Reply("150 ok").Reply("552 Disk full"); },
                            552},
        DataPhaseErrorCase {"active_put", false, true,
                            [](auto& s) { s.ExpectPort().Expect("STOR f", "150 ok").Reply("425 Can't open data connection."); },
                            425}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TransferTest, ClosingReplyBeforeTheLastDataWaitsForIt)
{
    ScriptLogin();
    const std::string first = FakeFtpServer::Pattern(0, 50000);
    const std::string rest = FakeFtpServer::Pattern(50000, 30000);
    // The 226 is sent when only the first 50000 bytes have been sent. The last 30000 follow 200 ms
    // later, and the download must wait for the data to close rather than end at the reply.
    srv.ExpectPasv().DataOpen().Expect("RETR f", "150 ok").DataSend(first).Reply("226 Transfer complete").Pause(200)
        .DataSend(rest).DataClose().Expect("PWD", "257 \"/\"");
    Login();
    ftp.Passive = true;
    TStringStream dest;
    ftp.DownloadToStream("f", dest, false);
    // 50000 plus 30000 bytes, in order.
    EXPECT_EQ(first + rest, dest.DataString());
    EXPECT_EQ(226, ftp.LastCmdResult.NumericCode);
    EXPECT_EQ("/", ftp.QueryCurrentDirectory());
}

TEST_F(TransferTest, DataConnectionResetMidFileReadsTheClosingReply)
{
    ScriptLogin();
    // 10000 bytes, then a reset of the data connection. The 426 comes 200 ms later on the control
    // connection.
    srv.ExpectPort().Expect("RETR f", "150 ok").DataOpen().DataSend(FakeFtpServer::Pattern(0, 10000)).Pause(50)
        .DataReset().Pause(200).Reply("426 Connection closed; transfer aborted.").Expect("PWD", "257 \"/\"");
    Login();
    TStringStream dest;
    // The reset raises a socket error, but only after the 426 was read, so the PWD gets its own
    // reply.
    EXPECT_THROW(ftp.DownloadToStream("f", dest, false), ENetSocketError);
    EXPECT_EQ((std::vector<int> {6, 7, 8}), StatusNumbers(5));  // the 426 was read
    EXPECT_EQ("/", ftp.QueryCurrentDirectory());  // not the 426
}

// A download that fails here (a full disk) cuts the data connection without ABOR: the server's
// end is read whatever its code (pure-ftpd's is its rate line under the 150), and the session goes on.
class FullDiskStream : public TStringStream {
public:
    // room is the most bytes the stream takes before it refuses a write.
    explicit FullDiskStream(std::int64_t room) : room_(room) {}
    void Write(const void* buffer, std::int64_t count) override
    {
        // Refuses a whole write that would pass the room, so no part of it is stored. With
        // 4096-byte writes and room 100000, the 24th write brings the size to 98304, and the 25th
        // would make 102400, so it throws.
        if (Size() + count > room_)
            throw EWriteError("No space left on device.");
        TStringStream::Write(buffer, count);
    }

private:
    std::int64_t room_;
};

class LocalFailureMidDownload : public TransferTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(LocalFailureMidDownload, ReadsTheServersEndAndTheSessionGoesOn)
{
    ScriptLogin();
    // The server sends 64 MiB, then its end reply, which is the test's parameter. The client must
    // read that reply whatever its code before the PWD.
    srv.ExpectPort().Expect("RETR f", "150 ok").DataOpen().DataSendPattern(64 << 20).DataClose().Reply(GetParam())
        .Expect("PWD", "257 \"/\"");
    Login();
    FullDiskStream dest(100000);
    // The local write error is what propagates, not the server's reply.
    EXPECT_THROW(ftp.DownloadToStream("f", dest, false), EWriteError);
    EXPECT_EQ("/", ftp.QueryCurrentDirectory());
    // The failure does not drop the control connection.
    EXPECT_EQ(0, disconnects);
}

// The parameters are reply strings, so the names come from the index.
INSTANTIATE_TEST_SUITE_P(Servers, LocalFailureMidDownload,
                         ::testing::Values("426 Failure writing network stream.",
                                           "150 0.000 seconds (measured here), 288.70 Mbytes per second"),
                         [](const auto& info) { return std::string(info.index == 0 ? "vsftpd" : "pure_ftpd"); });

// A server that cuts the transfer of its own accord: its 426 (450, 451) is the command's final
// reply when no ABOR went out, and nothing more is read. The server answers PWD only after it
// has seen it, so a client that still waited for a second reply would time out here.
TEST(ServerEndedTransfer, WithoutAborItsReplyIsFinalAndTheNextCommandGoesAtOnce)
{
    struct Case {
        const char* reply;
        bool raises;
    };
    // 426 and 450 return, while 451 raises, as the ClosingReplies cases also show.
    for (const Case c : {Case {"426 Connection closed; transfer aborted.", false}, Case {"450 Transfer aborted", false},
                         Case {"451 Local error in processing", true}}) {
        SCOPED_TRACE(c.reply);
        // Each case has its own server and its own client, so nothing carries over between
        // replies.
        FakeFtpServer server;
        // USER * and PASS * match any argument, so the login here does not depend on the
        // credentials.
        server.Reply("220 hi").Expect("USER *", "331 pw").Expect("PASS *", "230 ok").Expect("TYPE I", "200 ok")
            .Expect("SYST", "215 UNIX").ExpectPasv().DataOpen().Expect("RETR f", "150 ok").DataSend("part").DataClose()
            .Reply(c.reply).Expect("PWD", "257 \"/\"");
        TNetFTP f;
        f.Host = "127.0.0.1";
        f.Port = server.Port();
        f.Username = "u";
        f.Password = "p";
        f.Passive = true;
        // Both bounds are 10 s. A client that waited for a second reply after the server's own 426
        // would take that long, and fail the 1 s check.
        f.ReadTimeout = 10000;
        f.AbortReplyTimeout = 10000;
        f.ConnectToServer(true, -1);
        TStringStream dest;
        const auto start = std::chrono::steady_clock::now();
        if (c.raises)
            EXPECT_THROW(f.DownloadToStream("f", dest, false), ENetProtocolReplyError);
        else
            EXPECT_NO_THROW(f.DownloadToStream("f", dest, false));
        EXPECT_EQ("/", f.QueryCurrentDirectory());
        // Measured from just before the download to after the PWD's answer.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
        // The data sent before the cut stays.
        EXPECT_EQ("part", dest.DataString());
        f.Disconnect();
        server.Join();
        EXPECT_TRUE(server.Failures().empty());
    }
}

// The server cuts the transfer of its own accord (426, no ABOR went out) and then sends its 226
// all the same, late: with the 426, before the next command's reply, or after a 426 that came
// during the data. Dropped each time: every command after it reads its own answer.
struct LateCase {
    const char* name;
    // The server's side up to the point where the PWD's reply is due. The test adds that reply and
    // the later commands.
    std::function<void(FakeFtpServer&)> script;  // the transfer up to the PWD's reply
};

void PrintTo(const LateCase& c, std::ostream* os)
{
    *os << c.name;
}

class LateClosingReply : public TransferTest, public ::testing::WithParamInterface<LateCase> {};

TEST_P(LateClosingReply, IsDroppedAndTheNextCommandsReadTheirOwn)
{
    ScriptLogin();
    GetParam().script(srv);
    // The reply to the PWD comes after the late 226 in two of the three cases. Each later command
    // must skip the stale 226 and read its own answer.
    srv.Reply("257 \"/\"").Expect("SIZE a", "213 1048576").Expect("CWD d", "250 ok");
    Login();
    TStringStream dest;
    // Only the third case may raise, with a 426 that arrives while the data connection is still
    // open. The other two return.
    try {
        ftp.DownloadToStream("f", dest, false);
    } catch (const ENetProtocolReplyError& e) {
        EXPECT_EQ(426, e.ReplyErrorCode);  // the 426 came while the data was still read
    }
    EXPECT_EQ("/", ftp.QueryCurrentDirectory());
    // The SIZE reply must be its own, not the late 226.
    EXPECT_EQ(1048576, ftp.QueryFileSize("a"));
    ftp.ChangeDirectory("d");
    EXPECT_EQ(0, disconnects);
    ftp.Disconnect();
    srv.Join();
    EXPECT_EQ((Commands {"PORT", "RETR f", "PWD", "SIZE a", "CWD d"}), [&] {
        Commands c = CommandsAfterLogin();
        // The PORT argument carries a changing port, so only its first four characters, the
        // command word, are compared.
        c[0] = c[0].substr(0, 4);
        return c;
    }());
}

INSTANTIATE_TEST_SUITE_P(
    Transfers, LateClosingReply,
    ::testing::Values(
        LateCase {"with_the_426",
                  [](auto& s) {
                      // The 426 and the late 226 arrive in one write.
                      s.ExpectPort().Expect("RETR f", "150 ok").DataOpen().DataSend("whole").DataClose()
                          .SendRaw("426 Connection closed; transfer aborted.\r\n226 Transfer complete (late reply).\r\n")
                          .Expect("PWD");
                  }},
        LateCase {"before_the_next_reply",
                  [](auto& s) {
                      // The late 226 arrives after the PWD has gone out, ahead of its 257.
                      s.ExpectPort().Expect("RETR f", "150 ok").DataOpen().DataSend("whole").DataClose()
                          .Reply("426 Connection closed; transfer aborted.").Expect("PWD")
                          .Reply("226 Transfer complete (late reply).");
                  }},
        LateCase {"after_a_426_during_the_data",
                  [](auto& s) {
                      // The 426 arrives 200 ms before the data connection closes. Then, as in the
                      // second case, the 226 arrives after the PWD.
                      s.ExpectPort().Expect("RETR f", "150 ok").DataOpen().DataSend("part")
                          .Reply("426 Connection closed; transfer aborted.").Pause(200).DataClose().Expect("PWD")
                          .Reply("226 Transfer complete (late reply).");
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TransferTest, AbortAfterTheServerFinishedReadsTheAnswerToAbor)
{
    ScriptLogin();
    // The 40000 bytes and the 226 are all sent at once. The ABOR that arrives after that is
    // answered with a lone 225.
    srv.ExpectPort().Expect("RETR f", "150 ok").DataOpen().DataSendPattern(40000).DataClose()
        .Reply("226 Transfer complete").Expect("ABOR", "225 No transfer to ABOR.").Expect("PWD", "257 \"/\"");
    Login();
    // Asks for an abort on every block; the 225 shows it came too late to stop anything.
    onWork = [&](std::int64_t) { ftp.AbortTransfer(); };
    TStringStream dest;
    ftp.DownloadToStream("f", dest, false);
    // No status 8: the transfer had already completed.
    EXPECT_EQ((std::vector<int> {6, 7}), StatusNumbers(5));  // the transfer had completed
    EXPECT_EQ("/", ftp.QueryCurrentDirectory());
}

TEST_F(TransferTest, AbortOutsideATransferSendsNothing)
{
    ScriptLogin();
    srv.Expect("PWD", "257 \"/\"");
    Login();
    ftp.AbortTransfer();
    EXPECT_EQ("/", ftp.QueryCurrentDirectory());
    ftp.Disconnect();
    srv.Join();
    // Nothing was sent before the PWD.
    EXPECT_EQ(Commands {"PWD"}, CommandsAfterLogin());
}

// --- stop and disconnect from the idle hook while nothing flows ----------------------------

struct StalledCase {
    const char* name;
    bool passive;
    bool upload;
    // The server's side up to where it stalls. Each test adds what comes after.
    std::function<void(FakeFtpServer&)> script;  // up to where the server stalls
};

void PrintTo(const StalledCase& c, std::ostream* os)
{
    *os << c.name;
}

class StalledTransfer : public TransferTest, public ::testing::WithParamInterface<StalledCase> {
protected:
    // Runs the transfer with a hook that calls `act` once the transfer command has gone out and
    // the transfer has waited a while.
    void RunStalled(const std::function<void()>& act)
    {
        bool commandSent = false;
        auto log = std::make_shared<TNetLogEvent>();
        // Records that a transfer command has been written. Once true it stays true.
        log->OnSent = [&](const std::string& t) {
            commandSent = commandSent || t.rfind("RETR", 0) == 0 || t.rfind("STOR", 0) == 0;
        };
        ftp.Intercept = log;
        int calls = 0;
        ScopedIdleHook hook([&] {
            // Counts only the idle calls after the command went out, while a data connection
            // exists. On the 10th of these it runs act.
            if (commandSent && ftp.DataConnection() && ++calls == 10)
                act();
        });
        const auto start = NetNowMs();
        try {
            if (GetParam().upload)
                putFrom(ftp, GetParam().passive);
            else
                getInto(ftp, GetParam().passive);
            // The transfer finished without an exception.
            outcome = "returned";
        } catch (const ENetException& e) {
            // The name of the exception class that ended the call.
            outcome = e.ClassName();
        }
        EXPECT_LT(NetNowMs() - start, 5000);
        // At least ten counted idle calls, so act ran from the hook.
        EXPECT_GE(calls, 10);
    }

    // Written by RunStalled for the test to check.
    std::string outcome;
};

TEST_P(StalledTransfer, AbortFromTheIdleHookEndsTheWaitAndTheSessionGoesOn)
{
    ScriptLogin();
    GetParam().script(srv);
    // The server answers the ABOR with a 426 and then a 226, and both must be read before the PWD.
    srv.Expect("ABOR").Reply("426 Transfer aborted").Reply("226 ABOR command successful").Expect("PWD", "257 \"/\"");
    Login();
    RunStalled([&] { ftp.AbortTransfer(); });
    // A stopped download returns; a stopped upload raises as if the connection had closed.
    EXPECT_EQ(GetParam().upload ? "ENetConnClosedGracefully" : "returned", outcome);
    EXPECT_EQ((std::vector<int> {6, 7, 8}), StatusNumbers(5));
    EXPECT_EQ("/", ftp.QueryCurrentDirectory());
}

TEST_P(StalledTransfer, DisconnectFromTheIdleHookEndsTheWait)
{
    ScriptLogin();
    GetParam().script(srv);
    Login();
    RunStalled([&] { ftp.Disconnect(); });
    // After the disconnect the call cannot end normally.
    EXPECT_NE("returned", outcome);
    EXPECT_FALSE(ftp.Connected());
    EXPECT_EQ(1, disconnects);
    EXPECT_FALSE(ftp.DataConnection());
}

TEST_P(StalledTransfer, AbortAnsweredAloneWith225LeavesNothingOwed)
{
    // "No transfer in progress": the server dropped the transfer and owes the command nothing.
    ScriptLogin();
    GetParam().script(srv);
    // A single 225 answers the ABOR. Nothing more is read before the PWD, and the PWD's answer
    // shows that.
    srv.Expect("ABOR", "225 ABOR command successful; data channel closed.").Expect("PWD", "257 \"/\"");
    Login();
    RunStalled([&] { ftp.AbortTransfer(); });
    EXPECT_EQ(GetParam().upload ? "ENetConnClosedGracefully" : "returned", outcome);
    EXPECT_EQ((std::vector<int> {6, 7, 8}), StatusNumbers(5));
    EXPECT_EQ("/", ftp.QueryCurrentDirectory());
}

// Each stall is run by all three tests: abort with two replies, disconnect, and abort answered by
// a lone 225.
INSTANTIATE_TEST_SUITE_P(
    Waits, StalledTransfer,
    ::testing::Values(
        // The server never connects: the wait in the accept.
        StalledCase {"active_accept", false, false, [](auto& s) { s.ExpectPort().Expect("RETR f", "150 ok"); }},
        StalledCase {"active_accept_upload", false, true, [](auto& s) { s.ExpectPort().Expect("STOR f", "150 ok"); }},
        // Connected, but no byte flows.
        StalledCase {"passive_read", true, false, [](auto& s) { s.ExpectPasv().DataOpen().Expect("RETR f", "150 ok"); }},
        StalledCase {"active_write", false, true, [](auto& s) { s.ExpectPort().Expect("STOR f", "150 ok").DataOpen(); }}),
    [](const auto& info) { return std::string(info.param.name); });

// --- codes of the transfer commands -----------------------------------------------------------

TEST_F(TransferTest, TransferCommandsTakeEachOfTheirPreliminaryCodes)
{
    ScriptLogin();
    // 154 on RETR must start the download like 150.
    srv.ExpectPort().Expect("RETR f", "154 File status okay").DataOpen().DataSend("x").DataClose().Reply("226 ok");
    // 125 on an active STOR must start the upload.
    srv.ExpectPort().Expect("STOR a", "125 Data connection already open").DataOpen().DataReceiveAll().Reply("226 ok");
    // In passive mode the 110 arrives after the data connection is open and still counts as the
    // start.
    srv.ExpectPasv().Expect("STOR p").DataOpen().Reply("110 Restart marker").DataReceiveAll().Reply("226 ok");
    Login();
    TStringStream dest;
    ftp.DownloadToStream("f", dest, false);
    EXPECT_EQ("x", dest.DataString());
    TStringStream a("active");
    ftp.UploadFromStream(a, "a", false);
    ftp.Passive = true;
    TStringStream p("passive");
    ftp.UploadFromStream(p, "p", false);
    ftp.Disconnect();
    srv.Join();
    // The two uploads arrive in order.
    EXPECT_EQ("activepassive", srv.DataReceived());
}

TEST_F(TransferTest, RefusedPortOrRestSendsNoTransferCommand)
{
    const std::string path = quendtest::makeTempDir("refused") + "/part.bin";
    spit(path, "abc");
    ScriptLogin();
    // PORT with any argument is refused. The download fails without any RETR.
    srv.Expect("PORT*", "500 Illegal PORT command.");
    // The resume probe passes, but the REST 3 before the transfer is refused, so again no RETR
    // follows.
    srv.Expect("REST 1", "350 ok").Expect("REST 0", "350 ok").ExpectPort().Expect("REST 3", "502 REST not implemented.");
    srv.Expect("PWD", "257 \"/\"");
    Login();
    TStringStream dest;
    EXPECT_THROW(ftp.DownloadToStream("f", dest, false), ENetProtocolReplyError);
    EXPECT_THROW(ftp.DownloadToFile("part.bin", path, false, true), ENetProtocolReplyError);
    // The refused resume left the local file as it was.
    EXPECT_EQ("abc", slurp(path));
    EXPECT_EQ("/", ftp.QueryCurrentDirectory());
    ftp.Disconnect();
    srv.Join();
    // Not a single RETR was sent in either attempt.
    for (const auto& cmd : srv.Commands())
        EXPECT_NE(0u, cmd.rfind("RETR", 0)) << cmd;
}

TEST_F(TransferTest, PassiveResumeSendsRestOnceTheDataConnectionIsUp)
{
    ScriptLogin();
    // The REST comes after DataOpen and before RETR. The offset 2 is the stream's position.
    srv.ExpectPasv().DataOpen().Expect("REST 2", "350 Restarting at 2").Expect("RETR f", "150 ok").DataSend("cd")
        .DataClose().Reply("226 ok");
    Login();
    ftp.Passive = true;
    bool connectedAtRest = false;
    auto log = std::make_shared<TNetLogEvent>();
    log->OnSent = [&](const std::string& t) {
        if (t.rfind("REST", 0) == 0)
            connectedAtRest = ftp.DataConnection() && ftp.DataConnection()->SocketOpen();
    };
    ftp.Intercept = log;
    // The stream starts with "ab" and is positioned at its end, so the resume offset is 2.
    TStringStream dest("ab");
    dest.Seek(0, TSeekOrigin::soEnd);
    // ReceiveData is called directly with resume set. The bytes "cd" are written after "ab".
    ftp.ReceiveData("RETR f", dest, true);
    EXPECT_EQ("abcd", dest.DataString());
    EXPECT_TRUE(connectedAtRest);
}

// --- the local file of a download -------------------------------------------------------------

TEST_F(TransferTest, OverwriteEmptiesTheFileOnlyOnceRetrIsAccepted)
{
    const std::string path = quendtest::makeTempDir("overwrite") + "/x";
    spit(path, "old content");
    ScriptLogin();
    // The first RETR is refused, and the file must keep its content.
    srv.ExpectPort().Expect("RETR x", "550 Permission denied.");
    ScriptActiveDownload("RETR x", "new");
    srv.Reply("226 ok");
    Login();
    bool emptyAtFirstData = false;
    // Replaces the fixture's begin handler to look at the local file when the data starts
    // arriving.
    ftp.OnWorkBegin = [&](TNetComponent*, TWorkMode, std::int64_t) {
        struct stat st {};
        emptyAtFirstData = ::stat(path.c_str(), &st) == 0 && st.st_size == 0;
    };
    // Overwrite with a refused RETR leaves the old bytes in place.
    EXPECT_THROW(ftp.DownloadToFile("x", path, true, false), ENetProtocolReplyError);
    EXPECT_EQ("old content", slurp(path));
    ftp.DownloadToFile("x", path, true, false);
    // The file was emptied before the first data, and only after the server had accepted RETR.
    EXPECT_TRUE(emptyAtFirstData);
    EXPECT_EQ("new", slurp(path));
}

TEST_F(TransferTest, BothFlagsOnAResumingServerRefuseAnExistingFile)
{
    const std::string path = quendtest::makeTempDir("both") + "/x";
    spit(path, "old content");
    ScriptLogin();
    // The probe shows a server that can resume. The download with both flags is then refused
    // without a transfer command.
    srv.Expect("REST 1", "350 ok").Expect("REST 0", "350 ok");
    Login();
    EXPECT_THROW(ftp.DownloadToFile("x", path, true, true), ENetFTPFileAlreadyExists);
    EXPECT_EQ("old content", slurp(path));
    ftp.Disconnect();
    srv.Join();
    // Only the two probe commands went out.
    EXPECT_EQ((Commands {"REST 1", "REST 0"}), CommandsAfterLogin());
}

TEST_F(TransferTest, OversizedBufferIsRefusedBeforeAnythingIsSent)
{
    ScriptLogin();
    srv.Expect("PWD", "257 \"/\"");
    Login();
    // The largest signed 32-bit value. The download is refused before any command, because the
    // limit is 64 MiB, 67108864 bytes.
    ftp.RecvBufferSize = 0x7fffffff;
    TStringStream dest;
    try {
        ftp.DownloadToStream("f", dest, false);
        FAIL();
    } catch (const ENetException& e) {
        EXPECT_STREQ("The receive buffer size of 2147483647 bytes is too large (at most 67108864).", e.what());
    }
    // The buffer size is set back to 4096 before the session continues with the PWD.
    ftp.RecvBufferSize = 4096;
    EXPECT_EQ("/", ftp.QueryCurrentDirectory());
    ftp.Disconnect();
    srv.Join();
    EXPECT_EQ(Commands {"PWD"}, CommandsAfterLogin());
}

}  // namespace
