// The command connection against the scripted fake server: connect, greeting, login schemes,
// single-reply commands, reply reading on the wire, failures and re-entry from the idle hook.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "FtpTestUtil.h"
#include "NetException.h"
#include "NetFTPParse.h"
#include "RealFtpServer.h"

namespace {

using enginetest::FakeServerTest;
using enginetest::ScopedIdleHook;
using Commands = std::vector<std::string>;

TEST_F(FakeServerTest, LoginReportsStatusAndKeepsGreetingAndSystemType)
{
    ScriptLogin();
    std::size_t commandsAtLoginEvent = 99;
    // The handler records how many commands the fake server has seen at the moment the login event
    // fires. The starting value of 99 stays in place if the handler never runs, so the check below
    // fails.
    ftp.OnAfterClientLogin = [&](TNetFTP*) { commandsAtLoginEvent = srv.Commands().size(); };
    ftp.ConnectToServer(true, -1);

    EXPECT_EQ(3u, commandsAtLoginEvent);  // after USER, PASS, TYPE; before SYST
    EXPECT_EQ("UNIX Type: L8", ftp.SystemType);
    EXPECT_EQ(220, ftp.Greeting.NumericCode);
    EXPECT_EQ(Commands {"fake ready"}, ftp.Greeting.Text);
    // LoginReply keeps the 230 from PASS, while LastCmdResult has moved on to the reply to the
    // last command sent, SYST's 215.
    EXPECT_EQ(230, ftp.LoginReply().NumericCode);
    EXPECT_EQ(215, ftp.LastCmdResult.NumericCode);
    // Statuses are recorded as code and text pairs in order. A literal address gives no resolving
    // step, unlike the localhost case below.
    const std::vector<std::pair<int, std::string>> expected {
        {1, "Connecting to 127.0.0.1."}, {2, "Connected."}, {7, "Connection established"}};
    EXPECT_EQ(expected, statuses);
    EXPECT_TRUE(ftp.Connected());
}

TEST_F(FakeServerTest, LocalhostResolvesToIPv4AndSecondConnectIsRefused)
{
    // A host name is resolved first, and this is reported as its own status before the connect
    // status.
    ftp.Host = "localhost";
    srv.Reply("220 hi");
    // With false as the first argument only the greeting is scripted, so the connection stands
    // without a login.
    ftp.ConnectToServer(false, -1);
    EXPECT_EQ(0, statuses.at(0).first);
    EXPECT_EQ("Resolving hostname localhost.", statuses.at(0).second);
    EXPECT_EQ("Connecting to 127.0.0.1.", statuses.at(1).second);
    // A second connect on a live connection must throw ENetAlreadyConnected with its fixed
    // message. Reaching FAIL means no exception was raised.
    try {
        ftp.ConnectToServer(false, -1);
        FAIL();
    } catch (const ENetAlreadyConnected& e) {
        EXPECT_STREQ("Already connected.", e.what());
    }
}

// A 230 answer to USER completes the login, and the recorded command list shows that PASS never
// goes out.
TEST_F(FakeServerTest, UserAnswered230SendsNoPassword)
{
    srv.Reply("220 hi").Expect("USER bob", "230 no password needed").Expect("TYPE I", "200 ok").Expect("SYST", "215 X");
    ftp.ConnectToServer(true, -1);
    ftp.Disconnect();
    srv.Join();
    EXPECT_EQ((Commands {"USER bob", "TYPE I", "SYST"}), srv.Commands());
}

TEST_F(FakeServerTest, SystemTypeComesFromTheSystReply)
{
    // The first reply is not 2xx and gives "Unknown". Any 2xx reply's text is kept as it stands,
    // even the text of a 200.
    const struct {
        const char* reply;
        const char* systemType;
    } cases[] = {{"500 SYST not understood", "Unknown"}, {"215 UNIX Type: L8", "UNIX Type: L8"}, {"200 Windows_NT", "Windows_NT"}};
    // All three sessions are scripted before the client connects. Each case after the first is
    // queued for a further accepted connection.
    for (const auto& c : cases) {
        if (&c != &cases[0])
            srv.AcceptNext();
        ScriptLogin(c.reply);
    }
    for (const auto& c : cases) {
        ftp.ConnectToServer(true, -1);
        EXPECT_EQ(c.systemType, ftp.SystemType) << c.reply;
        ftp.Disconnect();
    }
}

// One failed-login scenario. script queues the server's replies, code and message are what the
// raised error must carry, and commands is what the server must have received.
struct FailedLoginCase {
    const char* name;
    std::function<void(quendtest::FakeFtpServer&)> script;
    int code;
    // The text of each reply line without its code, each line ending in CRLF. For example,
    // "120-wait" and "120 a while" become "wait\r\na while\r\n".
    std::string message;
    Commands commands;
};

class FailedLogin : public FakeServerTest, public ::testing::WithParamInterface<FailedLoginCase> {};

// Whichever step of the login fails, the client raises the reply as an error, drops the connection
// itself, fires OnDisconnected exactly once and ends the status log with the disconnecting and
// disconnected pair.
TEST_P(FailedLogin, RaisesDisconnectsAndFiresOnDisconnected)
{
    GetParam().script(srv);
    try {
        ftp.ConnectToServer(true, -1);
        FAIL() << "no exception";
    } catch (const ENetProtocolReplyError& e) {
        EXPECT_EQ(GetParam().code, e.ReplyErrorCode);
        EXPECT_EQ(GetParam().message, e.what());
    }
    EXPECT_FALSE(ftp.Connected());
    EXPECT_EQ(1, disconnects);
    ASSERT_GE(statuses.size(), 2u);
    // The last two statuses are checked rather than the whole log, because how many statuses come
    // before them depends on how far the login got.
    EXPECT_EQ((std::pair<int, std::string> {3, "Disconnecting."}), statuses[statuses.size() - 2]);
    EXPECT_EQ((std::pair<int, std::string> {4, "Disconnected."}), statuses.back());
    srv.Join();
    EXPECT_EQ(GetParam().commands, srv.Commands());
}

// A 421 or 120 greeting fails before USER is sent, so a 120 is raised and not waited through. A
// 332 after USER is not answered with an account, and a 530 after PASS fails the login.
INSTANTIATE_TEST_SUITE_P(
    Replies, FailedLogin,
    ::testing::Values(
        FailedLoginCase {"greeting_421", [](auto& s) { s.Reply("421 Too many users"); }, 421, "Too many users\r\n", {}},
        FailedLoginCase {"greeting_120", [](auto& s) { s.Reply("120-wait\r\n120 a while"); }, 120, "wait\r\na while\r\n", {}},
        FailedLoginCase {"user_332", [](auto& s) { s.Reply("220 hi").Expect("USER bob", "332 Need account"); }, 332,
                         "Need account\r\n", {"USER bob"}},
        FailedLoginCase {"wrong_password",
                         [](auto& s) { s.Reply("220 hi").Expect("USER bob", "331 pw").Expect("PASS secret", "530 Login incorrect."); },
                         530, "Login incorrect.\r\n", {"USER bob", "PASS secret"}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- proxy schemes --------------------------------------------------------------------------

struct ProxyCase {
    const char* name;
    // The login scheme under test. The proxy's user name is fixed to "pu" in the test body.
    TNetFtpProxyType type;
    // Only the user_pass scheme shows a difference when this is empty.
    std::string proxyPassword;
    Commands commands;  // the login part, before TYPE and SYST
};

class ProxyLogin : public FakeServerTest, public ::testing::WithParamInterface<ProxyCase> {};

// Gives each scripted command a reply that keeps the login going: 331 to every USER so that PASS
// follows, 230 to PASS, 215 to SYST and 200 to anything else, including TYPE.
std::string cannedReply(const std::string& command)
{
    // rfind with a start position of 0 only matches at the beginning, so this is a prefix test.
    if (command.rfind("USER ", 0) == 0)
        return "331 password please";
    if (command.rfind("PASS ", 0) == 0)
        return "230 in";
    if (command == "SYST")
        return "215 UNIX";
    if (command.rfind("SITE ", 0) == 0 || command.rfind("OPEN ", 0) == 0)
        return "500 Unknown command.";  // any reply will do: the proxy may know neither
    return "200 fine";
}

TEST_P(ProxyLogin, SendsTheSchemesCommandsInOrder)
{
    const ProxyCase& c = GetParam();
    Commands expected = c.commands;
    expected.push_back("TYPE I");
    expected.push_back("SYST");
    srv.Reply("220 proxy");
    for (const auto& cmd : expected)
        srv.Expect(cmd, cannedReply(cmd));

    TNetFtpProxySettings ps;
    ps.ProxyType = c.type;
    ps.UserName = "pu";
    ps.Password = c.proxyPassword;
    ftp.SetProxySettings(ps);  // empty proxy host: connects straight to Host, logs in by the scheme
    ftp.ConnectToServer(true, -1);
    ftp.Disconnect();
    srv.Join();
    EXPECT_EQ(expected, srv.Commands());
}

// user_site puts the site host into the second USER after the proxy login. site and open name the
// host in their own command. user_pass joins user@proxyuser@host and password@proxypassword, and
// drops the @ part when the proxy password is empty. transparent logs into the proxy and then the
// site without naming the host.
INSTANTIATE_TEST_SUITE_P(
    Schemes, ProxyLogin,
    ::testing::Values(
        ProxyCase {"none", fpcmNone, "pp", {"USER bob", "PASS secret"}},
        ProxyCase {"user_site", fpcmUserSite, "pp", {"USER pu", "PASS pp", "USER bob@127.0.0.1", "PASS secret"}},
        ProxyCase {"site", fpcmSite, "pp", {"USER pu", "PASS pp", "SITE 127.0.0.1", "USER bob", "PASS secret"}},
        ProxyCase {"open", fpcmOpen, "pp", {"USER pu", "PASS pp", "OPEN 127.0.0.1", "USER bob", "PASS secret"}},
        ProxyCase {"user_pass", fpcmUserPass, "pp", {"USER bob@pu@127.0.0.1", "PASS secret@pp"}},
        ProxyCase {"user_pass_no_proxy_password", fpcmUserPass, "", {"USER bob@pu@127.0.0.1", "PASS secret"}},
        ProxyCase {"transparent", fpcmTransparent, "pp", {"USER pu", "PASS pp", "USER bob", "PASS secret"}}),
    [](const auto& info) { return std::string(info.param.name); });

// With a proxy host set, the socket goes to the proxy's address and port, and USER names the site
// host. Afterwards Host, Port and the proxy settings all read back as they were set.
TEST_F(FakeServerTest, ProxyHostIsConnectedAndTheSiteHostIsKept)
{
    // The site host appears in USER without its port, even though Port is set to 2121 below.
    srv.Reply("220 proxy").Expect("USER bob@ftp.site.invalid", "331 pw").Expect("PASS secret", "230 ok")
        .Expect("TYPE I", "200 ok").Expect("SYST", "215 X");
    ftp.Host = "ftp.site.invalid";  // never resolved: the proxy takes its place
    ftp.Port = 2121;
    TNetFtpProxySettings ps;
    ps.ProxyType = fpcmUserSite;
    ps.Host = "127.0.0.1";
    ps.Port = srv.Port();
    ftp.SetProxySettings(ps);
    ftp.ConnectToServer(true, -1);
    EXPECT_EQ("ftp.site.invalid", ftp.Host);
    EXPECT_EQ(2121, ftp.Port);
    EXPECT_EQ(srv.Port(), ftp.ProxySettings().Port);
}

// A refused proxy connect raises ENetSocketError and leaves Host and Port as the caller set them.
// A direct connect afterwards, with the proxy settings cleared, still works on the same object.
TEST_F(FakeServerTest, FailedProxyConnectPutsHostAndPortBack)
{
    ftp.Host = "ftp.site.invalid";
    ftp.Port = 2121;
    TNetFtpProxySettings ps;
    ps.ProxyType = fpcmUserSite;
    ps.Host = "127.0.0.1";
    // Supplies a port whose connect the tests expect to be refused, as
    // RefusedConnectIsASocketError below also relies on.
    const quendtest::RefusingLoopbackPort refusing;
    ps.Port = refusing.Port();
    ftp.SetProxySettings(ps);
    EXPECT_THROW(ftp.ConnectToServer(true, -1), ENetSocketError);
    EXPECT_EQ("ftp.site.invalid", ftp.Host);
    EXPECT_EQ(2121, ftp.Port);
    ftp.Host = "127.0.0.1";
    ftp.Port = srv.Port();
    // Default-constructed settings return to a direct connection, as the successful connect to srv
    // shows.
    ftp.SetProxySettings(TNetFtpProxySettings {});
    srv.Reply("220 hi");
    ftp.ConnectToServer(false, -1);
}

// The HTTP proxy scheme is rejected with "Command not supported." and leaves the client
// disconnected. The greeting is scripted, yet the server receives no command at all.
TEST_F(FakeServerTest, HttpProxySchemeIsNotSupported)
{
    srv.Reply("220 hi");
    TNetFtpProxySettings ps;
    ps.ProxyType = fpcmHttpProxyWithFtp;
    ftp.SetProxySettings(ps);
    try {
        ftp.ConnectToServer(true, -1);
        FAIL();
    } catch (const ENetException& e) {
        EXPECT_STREQ("Command not supported.", e.what());
    }
    EXPECT_FALSE(ftp.Connected());
    srv.Join();
    EXPECT_TRUE(srv.Commands().empty());
}

// --- single-reply commands ------------------------------------------------------------------

TEST_F(FakeServerTest, CommandsSendTheirWireTextAndCheckTheirReplies)
{
    ScriptLogin();
    // PWD parsing: the quoted path is returned with a doubled quote collapsed to one, and a 257
    // with no quotes yields an empty string.
    srv.Expect("PWD", "257 \"/home/bob\" is the current directory")
        .Expect("PWD", "257 no quotes")
        .Expect("PWD", "257 \"/a\"\"b\" is current directory")
        .Expect("MKD new dir", "257 \"/home/bob/new dir\" created")
        .Expect("MKD x", "550 exists")
        .Expect("CWD a", "250 ok")
        .Expect("CWD b", "200 ok")
        .Expect("CWD c", "550 no")
        .Expect("CDUP", "200 ok")
        .Expect("RMD d", "250 ok")
        .Expect("DELE f", "250 ok")
        .Expect("DELE g", "450 busy")
        .Expect("SIZE f", "213 1234")
        .Expect("SIZE big", "213 5368709120")
        .Expect("SIZE none", "550 no such file")
        // A hostile server: a 213 whose number is none a file can have.
        .Expect("SIZE m1", "213 -1")
        .Expect("SIZE m5", "213 -5")
        .Expect("SIZE huge", "213 99999999999999999999")
        .Expect("ALLO 100", "200 ok")
        .Expect("ALLO 5368709120", "202 superfluous")
        .Expect("ALLO 1", "500 no")
        .Expect("RNFR old", "350 ready")
        .Expect("RNTO new", "250 renamed")
        .Expect("RNFR missing", "550 no such file")
        .Expect("NOOP", "200 ok")
        .Expect("MKD ", "257 \"\"");
    Login();
    EXPECT_EQ("/home/bob", ftp.QueryCurrentDirectory());
    EXPECT_EQ("", ftp.QueryCurrentDirectory());
    EXPECT_EQ("/a\"b", ftp.QueryCurrentDirectory());
    // A name containing a space is sent as it is after the verb, without quoting.
    ftp.MakeDirectory("new dir");
    EXPECT_THROW(ftp.MakeDirectory("x"), ENetProtocolReplyError);
    ftp.ChangeDirectory("a");
    // CWD accepts 200 as well as 250.
    ftp.ChangeDirectory("b");
    EXPECT_THROW(ftp.ChangeDirectory("c"), ENetProtocolReplyError);
    ftp.ChangeToParentDirectory();
    ftp.RemoveRemoteDirectory("d");
    ftp.DeleteRemoteFile("f");
    EXPECT_THROW(ftp.DeleteRemoteFile("g"), ENetProtocolReplyError);
    // SIZE parses 64-bit values, so 5368709120 survives. A refusal such as 550 gives -1.
    EXPECT_EQ(1234, ftp.QueryFileSize("f"));
    EXPECT_EQ(5368709120LL, ftp.QueryFileSize("big"));
    EXPECT_EQ(-1, ftp.QueryFileSize("none"));
    // Negative numbers and numbers beyond the 64-bit range all come back as NetSizeUnknown.
    for (const char* hostile : {"m1", "m5", "huge"})
        EXPECT_EQ(NetSizeUnknown, ftp.QueryFileSize(hostile)) << hostile;   // there, size unknown
    // ALLO takes both 200 and 202, and the 64-bit count is sent in full.
    ftp.AllocateSpace(100);
    ftp.AllocateSpace(5368709120LL);
    EXPECT_THROW(ftp.AllocateSpace(1), ENetProtocolReplyError);
    // A successful rename is RNFR answered by 350, followed by RNTO answered by 250.
    ftp.RenameEntry("old", "new");
    EXPECT_THROW(ftp.RenameEntry("missing", "other"), ENetProtocolReplyError);  // no RNTO follows
    // SendCommandAnyReply returns the reply code without checking it against any set.
    EXPECT_EQ(200, ftp.SendCommandAnyReply("NOOP"));
    ftp.MakeDirectory("");  // the word and its blank
    EXPECT_TRUE(ftp.Connected());  // refusals leave the connection usable
    ftp.Disconnect();
    srv.Join();
    // Only the commands after the scripted login are compared here.
    const Commands after = CommandsAfterLogin();
    EXPECT_EQ("MKD ", after.back());
    // The refused RNFR must not be followed by RNTO, or the server would rename a file selected
    // earlier.
    EXPECT_EQ(std::count(after.begin(), after.end(), "RNTO other"), 0);
}

TEST_F(FakeServerTest, AborAndTransferCommandsSentAsTheyAreTakeTheirOwnTransferCodes)
{
    // What every server answers: an ABOR with nothing to abort, a RETR without PORT or PASV.
    ScriptLogin();
    srv.Expect("ABOR", "225 No transfer to ABOR.")
        .Expect("ABOR", "226 Abort successful")
        .Expect("RETR a.txt", "425 Use PORT or PASV first.")
        .Expect("NOOP", "200 ok");
    Login();
    ftp.StrayReplyTimeout = 300;
    // Sent through SendCommandAnyReply, the 225 and 226 are taken as ABOR's own answers. In the
    // stray-reply cases below, the same codes are dropped when they arrive before a command's own
    // reply.
    EXPECT_EQ(225, ftp.SendCommandAnyReply("ABOR"));
    EXPECT_EQ(226, ftp.SendCommandAnyReply("ABOR"));
    EXPECT_EQ(425, ftp.SendCommandAnyReply("RETR a.txt"));
    EXPECT_EQ(200, ftp.SendCommandAnyReply("NOOP"));
    // No disconnect happened, so none of these replies was treated as out of step.
    EXPECT_EQ(0, disconnects);
}

// Codes next to the accepted ones, which a looser check would let through.
struct OutsideTheSetCase {
    const char* name;
    const char* command;
    const char* reply;
    // Runs the engine method that sends command.
    std::function<void(TNetFTP&)> call;
};

// gtest uses this overload to print a parameter, so failures show the case name instead of raw
// bytes from the std::function member.
void PrintTo(const OutsideTheSetCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReplyOutsideTheSet : public FakeServerTest, public ::testing::WithParamInterface<OutsideTheSetCase> {};

// A reply code next to the accepted ones raises ENetProtocolReplyError without closing the
// connection. The NOOP that follows gets its own 200, which shows the bad reply was consumed and
// no reply is left pending.
TEST_P(ReplyOutsideTheSet, RaisesAndLeavesTheConnectionInStep)
{
    ScriptLogin();
    srv.Expect(GetParam().command, GetParam().reply).Expect("NOOP", "200 ok");
    Login();
    EXPECT_THROW(GetParam().call(ftp), ENetProtocolReplyError);
    EXPECT_EQ(200, ftp.SendCommandAnyReply("NOOP"));
    ftp.Disconnect();
    srv.Join();
    EXPECT_EQ((Commands {GetParam().command, "NOOP"}), CommandsAfterLogin());  // no RNTO after the RNFR
}

// MKD wants 257 and not 250, RNFR wants 350, and TYPE wants 200 (it refuses 202, unlike ALLO). RMD
// wants 250 and not 257, DELE wants 250 and not 200, and PWD wants 257 and not 250.
INSTANTIATE_TEST_SUITE_P(
    Codes, ReplyOutsideTheSet,
    ::testing::Values(OutsideTheSetCase {"mkd_250", "MKD x", "250 ok", [](TNetFTP& f) { f.MakeDirectory("x"); }},
                      OutsideTheSetCase {"rnfr_250", "RNFR a", "250 ok", [](TNetFTP& f) { f.RenameEntry("a", "b"); }},
                      OutsideTheSetCase {"type_202", "TYPE A", "202 superfluous", [](TNetFTP& f) { f.SetTransferType(ftASCII); }},
                      OutsideTheSetCase {"rmd_257", "RMD d", "257 odd", [](TNetFTP& f) { f.RemoveRemoteDirectory("d"); }},
                      OutsideTheSetCase {"dele_200", "DELE f", "200 odd", [](TNetFTP& f) { f.DeleteRemoteFile("f"); }},
                      OutsideTheSetCase {"pwd_250", "PWD", "250 \"/\"", [](TNetFTP& f) { f.QueryCurrentDirectory(); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FakeServerTest, ReplyErrorCarriesTheReplyText)
{
    ScriptLogin();
    srv.Expect("CWD x", "550-No such\r\n550 directory.");
    Login();
    try {
        ftp.ChangeDirectory("x");
        FAIL();
    } catch (const ENetProtocolReplyError& e) {
        EXPECT_EQ(550, e.ReplyErrorCode);
        // The lines' text is joined with their codes removed, each line ending in CRLF.
        EXPECT_STREQ("No such\r\ndirectory.\r\n", e.what());
    }
    // LastCmdResult is updated even when the command raises.
    EXPECT_EQ(550, ftp.LastCmdResult.NumericCode);
}

// A CR or LF anywhere in an argument raises ENetInvalidCommand before anything is written. The
// server only sees PWD, so both rename names are checked before RNFR goes out, and a bare CR is
// refused as well.
TEST_F(FakeServerTest, LineBreaksInNamesSendNothing)
{
    ScriptLogin();
    srv.Expect("PWD", "257 \"/\"");
    Login();
    EXPECT_THROW(ftp.MakeDirectory("a\r\nDELE important"), ENetInvalidCommand);
    EXPECT_THROW(ftp.RenameEntry("a", "b\nDELE c"), ENetInvalidCommand);
    EXPECT_THROW(ftp.RenameEntry("a\nDELE c", "b"), ENetInvalidCommand);
    EXPECT_THROW(ftp.SendCommandAnyReply("NOOP\rDELE c"), ENetInvalidCommand);
    EXPECT_EQ("/", ftp.QueryCurrentDirectory());
    ftp.Disconnect();
    srv.Join();
    EXPECT_EQ(Commands {"PWD"}, CommandsAfterLogin());
}

// The password is checked before USER is sent, so the server receives no command at all.
TEST_F(FakeServerTest, LineBreakInThePasswordSendsNoLogin)
{
    srv.Reply("220 hi");
    ftp.Password = "x\r\nDELE y";
    EXPECT_THROW(ftp.ConnectToServer(true, -1), ENetInvalidCommand);
    srv.Join();
    EXPECT_TRUE(srv.Commands().empty());
}

// CheckResumeSupport sends REST 1 and then REST 0, which sets the restart offset back. The answer
// is cached in the object and kept across Disconnect and a new session, so the probe happens once
// in total.
TEST_F(FakeServerTest, ResumeProbeRunsOnceInTheComponentsLife)
{
    ScriptLogin();
    srv.Expect("REST 1", "350 Restarting at 1").Expect("REST 0", "350 Restarting at 0");
    srv.AcceptNext();
    ScriptLogin();
    Login();
    EXPECT_TRUE(ftp.CheckResumeSupport());
    EXPECT_TRUE(ftp.CheckResumeSupport());
    ftp.Disconnect();
    ftp.ConnectToServer(true, -1);  // another session: the first answer still holds
    EXPECT_TRUE(ftp.CheckResumeSupport());
    EXPECT_TRUE(ftp.ResumeProbed());
    ftp.Disconnect();
    srv.Join();
    const Commands all = srv.Commands();
    EXPECT_EQ(2, std::count(all.begin(), all.end(), "USER bob"));
    EXPECT_EQ(1, std::count(all.begin(), all.end(), "REST 1"));
}

// Any reply other than 350 counts as no, including a 200. A fresh TNetFTP is used for each refusal
// because the probe's answer stays with the object.
TEST_F(FakeServerTest, ResumeProbeTakesOnly350ForYes)
{
    bool first = true;
    for (const char* refusal : {"500 unknown", "502 Command not implemented.", "200 whatever"}) {
        if (!first)
            srv.AcceptNext();
        first = false;
        // Each session answers both REST commands with the same refusal, so the NOOP afterwards
        // shows the client read both replies even after refusing at the first one.
        srv.Reply("220 hi").Expect("USER bob", "230 in").Expect("TYPE I", "200 ok").Expect("SYST", "215 X")
            .Expect("REST 1", refusal).Expect("REST 0", refusal).Expect("NOOP", "200 ok");
    }
    for (const char* refusal : {"500", "502", "200"}) {
        TNetFTP fresh;  // the probe runs once in a component's life
        fresh.Host = "127.0.0.1";
        fresh.Port = srv.Port();
        fresh.Username = "bob";
        fresh.ConnectToServer(true, -1);
        EXPECT_FALSE(fresh.CheckResumeSupport()) << refusal;
        EXPECT_TRUE(fresh.ResumeProbed());
        EXPECT_EQ(200, fresh.SendCommandAnyReply("NOOP"));  // both REST replies were read
    }
}

TEST_F(FakeServerTest, TransferTypeIsSentAtOnceOrWithTheNextLogin)
{
    ftp.SetTransferType(ftASCII);  // disconnected: stored only
    EXPECT_EQ(ftASCII, ftp.TransferType());
    srv.Reply("220 hi").Expect("USER bob", "331 pw").Expect("PASS secret", "230 ok").Expect("TYPE A", "200 ok")
        .Expect("SYST", "215 X").Expect("TYPE I", "200 ok");
    ftp.ConnectToServer(true, -1);
    ftp.SetTransferType(ftASCII);  // unchanged: nothing sent
    ftp.SetTransferType(ftBinary);
    EXPECT_EQ(ftBinary, ftp.TransferType());
    ftp.Disconnect();
    srv.Join();
    EXPECT_EQ((Commands {"USER bob", "PASS secret", "TYPE A", "SYST", "TYPE I"}), srv.Commands());
}

// --- the wire -------------------------------------------------------------------------------

TEST_F(FakeServerTest, GreetingWithEmptyAndShortLinesIsOneReply)
{
    // Split across many reads, with lines that an early end would take for the next replies.
    srv.SendSplit("220-Welcome\r\n\r\nok\r\n220-to the\r\n220 server\r\n", 3, 2)
        .Expect("USER bob", "331 password please")
        .Expect("PASS secret", "230 logged in")
        .Expect("TYPE I", "200 type set")
        .Expect("SYST", "215 UNIX Type: L8");
    // The greeting arrives in many small reads, and its inner lines, including lines without a
    // code, must not end the reply before the final "220 " line.
    ftp.ConnectToServer(true, -1);
    EXPECT_EQ((Commands {"Welcome", "", "", "to the", "server"}), ftp.Greeting.Text);
    EXPECT_EQ(230, ftp.LoginReply().NumericCode);
    EXPECT_EQ("UNIX Type: L8", ftp.SystemType);
}

TEST_F(FakeServerTest, ReplyLineOfExactlyTheLimitIsAccepted)
{
    ScriptLogin();
    // The line is 5 characters of "257 \"", the path and a closing quote, 16384 in all without the
    // CRLF. A 20000-character line is refused in the fault cases below.
    const std::string path(16384 - 6, 'p');  // 257 "..." is 16384 characters
    srv.Expect("PWD").SendRaw("257 \"" + path + "\"\r\n").Expect("NOOP", "200 ok");
    Login();
    EXPECT_EQ(path, ftp.QueryCurrentDirectory());
    // The NOOP gets its own 200, so the long line was read to its end and nothing is left pending.
    EXPECT_EQ(200, ftp.SendCommandAnyReply("NOOP"));
}

// Faults that leave the connection out of step with the server: each closes it, and the next
// command fails at once as on any closed connection instead of sending or reading anything.
struct OutOfStepCase {
    const char* name;
    // script queues the server's behaviour after PWD.
    std::function<void(quendtest::FakeFtpServer&)> script;  // once PWD has come
    // The ReadTimeout to set for the case, in milliseconds. Only the no-reply case sets it, and
    // its message repeats the value.
    int readTimeout;
    // The exception's class name as a string, handed to ExpectEngineErrorSoon together with
    // message.
    const char* exceptionClass;
    std::string message;
};

void PrintTo(const OutOfStepCase& c, std::ostream* os)
{
    *os << c.name;
}

class OutOfStep : public FakeServerTest, public ::testing::WithParamInterface<OutOfStepCase> {};

// Each fault raises its own error, closes the connection and fires OnDisconnected exactly once.
// The next DELE then throws ENetNotConnected, and the server's log shows it was never sent.
TEST_P(OutOfStep, ClosesTheConnectionAndTheNextCommandFailsAtOnce)
{
    const OutOfStepCase& c = GetParam();
    ScriptLogin();
    srv.Expect("PWD");
    c.script(srv);
    Login();
    ftp.ReadTimeout = c.readTimeout;
    ftp.StrayReplyTimeout = 300;
    enginetest::ExpectEngineErrorSoon([&] { ftp.QueryCurrentDirectory(); }, c.exceptionClass, c.message);
    EXPECT_EQ(1, disconnects);
    ASSERT_GE(statuses.size(), 2u);
    EXPECT_EQ((std::pair<int, std::string> {3, "Disconnecting."}), statuses[statuses.size() - 2]);
    EXPECT_EQ((std::pair<int, std::string> {4, "Disconnected."}), statuses.back());
    EXPECT_THROW(ftp.DeleteRemoteFile("precious"), ENetNotConnected);
    EXPECT_FALSE(ftp.Connected());
    srv.Join();
    EXPECT_EQ(Commands {"PWD"}, CommandsAfterLogin());
}

// A line over the limit is refused even while it has no CRLF yet. A 150 preliminary reply, a line
// with no code and a code running straight into text are each stray for PWD even when a 257
// follows.
INSTANTIATE_TEST_SUITE_P(
    Faults, OutOfStep,
    ::testing::Values(
        // Several MiB of a reply that never ends: refused at a mebibyte, not kept.
        OutOfStepCase {"endless_reply", [](auto& s) { s.Reply("257-\"/\" and then").SendEndless("257-more and more", 16 << 20); }, 0,
                       "ENetReplyTooLong", "Reply too long."},
        OutOfStepCase {"line_over_the_limit", [](auto& s) { s.SendRaw("257 \"" + std::string(20000, 'a') + "\"\r\n"); }, 0,
                       "ENetMaxLineLengthExceeded", "Max line length exceeded."},
        OutOfStepCase {"line_over_the_limit_unended", [](auto& s) { s.SendRaw(std::string(20000, 'a')).Pause(300); }, 0,
                       "ENetMaxLineLengthExceeded", "Max line length exceeded."},
        OutOfStepCase {"no_reply_in_time", [](auto& s) { s.Pause(1000).Reply("257 \"/late\""); }, 300, "ENetReadTimeout",
                       "The server sent no reply within 300 ms."},
        OutOfStepCase {"preliminary_reply", [](auto& s) { s.Reply("150 Here it comes").Reply("257 \"/\""); }, 0,
                       "ENetStrayReply", "The server sent a reply that does not answer PWD: 150 Here it comes"},
        OutOfStepCase {"no_reply_code", [](auto& s) { s.Reply("Hello there").Reply("257 \"/\""); }, 0,
                       "ENetStrayReply", "The server sent a reply that does not answer PWD: Hello there"},
        OutOfStepCase {"code_run_into_its_text", [](auto& s) { s.Reply("2575").Reply("257 \"/\""); }, 0,
                       "ENetStrayReply", "The server sent a reply that does not answer PWD: 2575"},
        // A transfer's closing reply with nothing behind it: whose answer it is cannot be told.
        OutOfStepCase {"transfer_reply_alone", [](auto& s) { s.Reply("226 Transfer complete.").Pause(1000); }, 0,
                       "ENetStrayReply", "The server sent a reply that does not answer PWD: 226 Transfer complete."}),
    [](const auto& info) { return std::string(info.param.name); });

// The client gives up at its own bound. EndlessSent coming in under 64 MiB shows the server was
// cut off rather than drained.
TEST_F(FakeServerTest, EndlessReplyStopsBeingReadAtItsBound)
{
    ScriptLogin();
    srv.Expect("PWD").SendEndless("257-more and more", 64 << 20);
    Login();
    EXPECT_THROW(ftp.QueryCurrentDirectory(), ENetReplyTooLong);
    srv.Join();
    EXPECT_LT(srv.EndlessSent(), 64 << 20) << "the client read on";
}

// The 421 is already buffered when DELE would go out, so it is found first. DELE is named in the
// message but never reaches the server.
TEST_F(FakeServerTest, ReplyNobodyAskedForClosesTheConnectionBeforeTheNextCommand)
{
    ScriptLogin();
    // One send: the stray reply is there by the time the next command would go out.
    srv.Expect("PWD").SendRaw("257 \"/\"\r\n421 Timeout, closing control connection.\r\n");
    Login();
    EXPECT_EQ("/", ftp.QueryCurrentDirectory());
    try {
        ftp.DeleteRemoteFile("precious");
        FAIL();
    } catch (const ENetStrayReply& e) {
        EXPECT_STREQ("The server sent a reply that does not answer DELE precious: 421 Timeout, closing control connection.",
                     e.what());
    }
    EXPECT_EQ(1, disconnects);
    EXPECT_THROW(ftp.DeleteRemoteFile("precious"), ENetNotConnected);
    srv.Join();
    EXPECT_EQ(Commands {"PWD"}, CommandsAfterLogin());
}

// A reply that cannot answer the command (a transfer's, or another command's positive one) with
// the command's own right behind it: dropped, and the command takes its own. Nothing after it
// is one reply behind.
struct StrayCase {
    // One stray-reply case. replies queues the stray reply and the command's own reply, and call
    // returns a string that is compared with result.
    const char* name;
    const char* command;
    std::function<void(quendtest::FakeFtpServer&)> replies;
    std::function<std::string(TNetFTP&)> call;
    std::string result;
};

void PrintTo(const StrayCase& c, std::ostream* os)
{
    *os << c.name;
}

class StrayReply : public FakeServerTest, public ::testing::WithParamInterface<StrayCase> {};

// The stray reply is dropped, the command gets its own reply, and the NOOP after it gets 200, so
// nothing is left one reply behind. No disconnect happens.
TEST_P(StrayReply, IsDroppedWhenTheCommandsOwnFollows)
{
    const StrayCase& c = GetParam();
    ScriptLogin();
    srv.Expect(c.command);
    c.replies(srv);
    srv.Expect("NOOP", "200 ok");
    Login();
    EXPECT_EQ(c.result, c.call(ftp));
    EXPECT_EQ(200, ftp.SendCommandAnyReply("NOOP"));
    EXPECT_EQ(0, disconnects);
    ftp.Disconnect();
    srv.Join();
    EXPECT_EQ((Commands {c.command, "NOOP"}), CommandsAfterLogin());
}

// A 226 before PWD's 257 is dropped whether it comes in the same send or 300 ms earlier. So are a
// 225 before CWD's 250, a 426 before MKD's 257, PWD's 257 before SIZE's 213, and SIZE's 213 before
// ALLO's 202.
INSTANTIATE_TEST_SUITE_P(
    Replies, StrayReply,
    ::testing::Values(
        StrayCase {"pwd_226_then_257", "PWD", [](auto& s) { s.SendRaw("226 Transfer complete.\r\n257 \"/\"\r\n"); },
                   [](TNetFTP& f) { return f.QueryCurrentDirectory(); }, "/"},
        StrayCase {"pwd_226_then_257_later", "PWD", [](auto& s) { s.Reply("226 Transfer complete.").Pause(300).Reply("257 \"/\""); },
                   [](TNetFTP& f) { return f.QueryCurrentDirectory(); }, "/"},
        StrayCase {"cwd_225_then_250", "CWD d", [](auto& s) { s.Reply("225 No transfer in progress.").Reply("250 ok"); },
                   [](TNetFTP& f) { f.ChangeDirectory("d"); return std::string("ok"); }, "ok"},
        StrayCase {"mkd_426_then_257", "MKD d",
                   [](auto& s) { s.Reply("426 Connection closed; transfer aborted.").Reply("257 \"/d\" created"); },
                   [](TNetFTP& f) { f.MakeDirectory("d"); return std::string("ok"); }, "ok"},
        StrayCase {"size_257_then_213", "SIZE f", [](auto& s) { s.SendRaw("257 \"/\" is current\r\n213 1048576\r\n"); },
                   [](TNetFTP& f) { return std::to_string(f.QueryFileSize("f")); }, "1048576"},
        StrayCase {"allo_213_then_202", "ALLO 6", [](auto& s) { s.SendRaw("213 6\r\n202 ALLO is superfluous.\r\n"); },
                   [](TNetFTP& f) { f.AllocateSpace(6); return std::string("ok"); }, "ok"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FakeServerTest, ASizeAnsweredByAnotherCommandsReplyIsNoSize)
{
    // Taken for a refusal, PWD's 257 would read as "no such file", and an upload would append.
    ScriptLogin();
    srv.Expect("SIZE f", "257 \"/\" is current").Expect("NOOP", "200 ok");
    Login();
    // A 257 alone, with no 213 behind it, raises ENetProtocolReplyError instead of returning -1,
    // and the NOOP shows the connection stays in step.
    EXPECT_THROW(ftp.QueryFileSize("f"), ENetProtocolReplyError);
    EXPECT_EQ(200, ftp.SendCommandAnyReply("NOOP"));
}

TEST_F(FakeServerTest, ReadTimeoutIsAReplyBoundNotAnIdleBound)
{
    // A reply that takes longer than the limit in all, however steadily it trickles in.
    ScriptLogin();
    // Four reply lines trickle in slowly, and together they take longer than the 300 ms limit set
    // below.
    srv.Expect("PWD").SendSplit("257-a\r\n257-b\r\n257-c\r\n257 \"/\"\r\n", 4, 60);
    Login();
    ftp.ReadTimeout = 300;
    EXPECT_THROW(ftp.QueryCurrentDirectory(), ENetReadTimeout);
    // A timed-out read closes the connection, as in the fault cases.
    EXPECT_FALSE(ftp.Connected());
}

// When the server closes the connection, the query raises ENetConnClosedGracefully and the client
// ends disconnected. OnDisconnected fires once, and the Connected check afterwards does not fire
// it again.
TEST_F(FakeServerTest, ServerClosingTheConnectionRaisesAndDisconnects)
{
    ScriptLogin();
    srv.Expect("PWD").CloseControl();
    Login();
    try {
        ftp.QueryCurrentDirectory();
        FAIL();
    } catch (const ENetConnClosedGracefully& e) {
        EXPECT_STREQ("Connection Closed Gracefully.", e.what());
    }
    EXPECT_EQ(1, disconnects);
    EXPECT_EQ((std::pair<int, std::string> {4, "Disconnected."}), statuses.back());
    EXPECT_FALSE(ftp.Connected());
    EXPECT_EQ(1, disconnects);  // fired once only
}

TEST_F(FakeServerTest, ConnectedFindsAClosedPeer)
{
    ScriptLogin();
    srv.CloseControl();
    Login();
    // Connected notices the closed peer on its own. The loop polls it up to 200 times at 5 ms,
    // giving about a second, and the close also fires OnDisconnected.
    for (int i = 0; i < 200 && ftp.Connected(); ++i)
        usleep(5000);
    EXPECT_FALSE(ftp.Connected());
    EXPECT_EQ(1, disconnects);
}

// The intercept receives the exact bytes in both directions, CRLF included, and the password
// appears on the sent side.
TEST_F(FakeServerTest, InterceptSeesEveryBlock)
{
    ScriptLogin();
    auto log = std::make_shared<TNetLogEvent>();
    std::string sent, received;
    log->OnSent = [&](const std::string& t) { sent += t; };
    log->OnReceived = [&](const std::string& t) { received += t; };
    ftp.Intercept = log;
    ftp.ConnectToServer(true, -1);
    EXPECT_EQ("USER bob\r\nPASS secret\r\nTYPE I\r\nSYST\r\n", sent);
    EXPECT_EQ("220 fake ready\r\n331 password please\r\n230 logged in\r\n200 type set\r\n215 UNIX Type: L8\r\n", received);
}

// --- re-entry through the idle hook -----------------------------------------------------------

TEST_F(FakeServerTest, DisconnectFromTheIdleHookEndsTheWaitWithAnException)
{
    ScriptLogin();
    srv.Expect("PWD").Pause(500);  // silent: the reply never comes in time
    Login();
    int calls = 0;
    // The idle hook runs while the client waits for PWD's reply. Disconnecting on the third call
    // ends the wait with ENetNotConnected, and OnDisconnected fires once.
    ScopedIdleHook hook([&] {
        if (++calls == 3)
            ftp.Disconnect();
    });
    EXPECT_THROW(ftp.QueryCurrentDirectory(), ENetNotConnected);
    EXPECT_FALSE(ftp.Connected());
    EXPECT_EQ(1, disconnects);
}

TEST_F(FakeServerTest, ReconnectFromTheIdleHookLeavesTheNewConnectionUsable)
{
    ScriptLogin();
    srv.Expect("PWD").Pause(300);
    srv.AcceptNext();
    ScriptLogin();
    srv.Expect("PWD", "257 \"/second\"");
    Login();
    bool reconnected = false;
    {
        // The hook swaps in a new logged-in connection while PWD is pending on the old one. The
        // pending query still fails, and the new session stays connected and answers its own PWD
        // once the hook's scope has ended.
        ScopedIdleHook hook([&] {
            if (!reconnected) {
                reconnected = true;
                ftp.Disconnect();
                ftp.ConnectToServer(true, -1);
            }
        });
        EXPECT_THROW(ftp.QueryCurrentDirectory(), ENetNotConnected);
    }
    EXPECT_TRUE(ftp.Connected());
    EXPECT_EQ("/second", ftp.QueryCurrentDirectory());
}

TEST_F(FakeServerTest, DisconnectFromTheIdleHookCancelsAConnect)
{
    // A listener whose backlog is full drops further handshakes, so the connect hangs.
    const int full = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sin {};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, ::bind(full, reinterpret_cast<sockaddr*>(&sin), sizeof sin));
    // A backlog of 0 together with the four non-blocking connects below fills the listener's
    // queue. The pause lets those handshakes settle before the client tries.
    ASSERT_EQ(0, ::listen(full, 0));
    socklen_t len = sizeof sin;
    ::getsockname(full, reinterpret_cast<sockaddr*>(&sin), &len);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        const int f = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(f, reinterpret_cast<sockaddr*>(&sin), sizeof sin);
        fillers.push_back(f);
    }
    usleep(50000);
    ftp.Port = ntohs(sin.sin_port);
    srv.Reply("220 hi");  // used only at the end
    {
        const auto start = NetNowMs();
        try {
            // With an explicit 300 ms connect timeout, the hanging connect ends in
            // ENetConnectTimeout well within 3 s.
            ftp.ConnectToServer(false, 300);
            FAIL();
        } catch (const ENetConnectTimeout& e) {
            EXPECT_STREQ("Connect timed out.", e.what());
        }
        EXPECT_LT(NetNowMs() - start, 3000);
    }
    {
        int calls = 0;
        ScopedIdleHook hook([&] {
            if (++calls == 2)
                ftp.Disconnect();
        });
        // With -1 there is no bound here, so the hook's Disconnect on its second call is what ends
        // the connect, raising ENetConnectException.
        EXPECT_THROW(ftp.ConnectToServer(false, -1), ENetConnectException);
        EXPECT_FALSE(ftp.Connected());
    }
    for (int f : fillers)
        ::close(f);
    ::close(full);
    ftp.Port = srv.Port();
    // Only the listener and fillers are closed, then the port points at the real fake server,
    // whose greeting was scripted earlier.
    ftp.ConnectToServer(false, -1);  // the component is fine after both failures
}

// A refused connect raises ENetSocketError and leaves the client disconnected, and the same object
// connects normally afterwards.
TEST_F(FakeServerTest, RefusedConnectIsASocketError)
{
    const int port = srv.Port();
    const quendtest::RefusingLoopbackPort refusing;
    ftp.Port = refusing.Port();
    EXPECT_THROW(ftp.ConnectToServer(false, -1), ENetSocketError);
    EXPECT_FALSE(ftp.Connected());
    ftp.Port = port;
    srv.Reply("220 hi");
    ftp.ConnectToServer(false, -1);
}

}  // namespace
