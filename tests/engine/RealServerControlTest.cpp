// The command layer against real servers (pyftpdlib, vsftpd), through the driver: the same
// script runs against each server, and any scenario can be replayed by hand.

#include <gtest/gtest.h>

#include <fstream>

#include "DriverRunner.h"
#include "RealFtpServer.h"

namespace {

using quendtest::Op;
using quendtest::RealFtpServer;

class RealServerControl : public ::testing::TestWithParam<RealFtpServer::Kind> {
protected:
    // Each test starts a fresh server of the parameter's kind, and `srv` owns it for the length of
    // the test.
    void SetUp() override { srv = RealFtpServer::Start(GetParam()); }

    // Builds the connect op for this server. An empty password means the server's own one, and any
    // other text is sent as given.
    std::string connectOp(const std::string& password = {}) const
    {
        return Op({"connect", "127.0.0.1", std::to_string(srv->Port()), srv->User(),
                   password.empty() ? srv->Password() : password});
    }

    std::unique_ptr<RealFtpServer> srv;
};

// Expected lines: exact, or a prefix when they end in "*".
void expectLines(const std::vector<std::string>& expected, const quendtest::DriverResult& r)
{
    // The count is asserted first so the loop never indexes past the driver's lines. The full log
    // is shown on a mismatch.
    ASSERT_EQ(expected.size(), r.lines.size()) << "log:\n" << r.log;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const std::string& e = expected[i];
        // A trailing '*' makes this a prefix check: rfind at position 0 returns 0 only when the
        // line starts with the text before the star. So "error ENetProtocolReplyError *" accepts
        // any reply message.
        if (!e.empty() && e.back() == '*')
            EXPECT_EQ(0u, r.lines[i].rfind(e.substr(0, e.size() - 1), 0)) << "line " << i << ": " << r.lines[i];
        else
            EXPECT_EQ(e, r.lines[i]) << "line " << i;
    }
}

TEST_P(RealServerControl, CommandsOfASession)
{
    const std::string file = srv->Root() + "/f.txt";
    std::ofstream(file) << "hello, ftp\n";
    // Done before the driver runs, since the script sizes and deletes this file.
    srv->GiveToServer(file);

    const auto r = quendtest::RunDriver({"--log"}, {
        connectOp(),
        Op({"syst"}),
        Op({"pwd"}),
        Op({"mkd", "d1"}),
        Op({"cwd", "d1"}),
        Op({"pwd"}),
        Op({"cdup"}),
        Op({"rename", "d1", "d2"}),
        Op({"rename", "missing", "x"}),
        Op({"size", "f.txt"}),
        Op({"size", "missing"}),
        Op({"allo", "100"}),
        Op({"resume-probe"}),
        Op({"raw", "NOOP"}),
        Op({"raw", "ABOR"}),
        Op({"type", "A"}),
        Op({"type", "I"}),
        Op({"cwd", "missing"}),
        Op({"dele", "f.txt"}),
        Op({"rmd", "d2"}),
        Op({"rmd", "d2"}),
        Op({"disconnect"}),
        Op({"pwd"}),
        Op({"quit"}),
    });
    // One line per op. "hello, ftp\n" is 11 bytes. SIZE of a missing file gives -1 rather than an
    // error. The second rmd of d2 fails because the first one removed it. pwd after disconnect
    // raises ENetNotConnected, yet quit still succeeds.
    expectLines({
        "ok",
        "ok UNIX Type: L8",
        "ok /",
        "ok",
        "ok",
        "ok /d1",
        "ok",
        "ok",
        "error ENetProtocolReplyError *",
        "ok 11",
        "ok -1",
        "ok",
        "ok true",
        "ok 200",
        "ok 225",
        "ok",
        "ok",
        "error ENetProtocolReplyError *",
        "ok",
        "ok",
        "error ENetProtocolReplyError *",
        "ok",
        "error ENetNotConnected Not connected.",
        "ok",
    }, r);
    // The log shows the traffic but never the password.
    EXPECT_NE(std::string::npos, r.log.find("sent PASS ***"));
    // The password must not appear anywhere in the log.
    EXPECT_EQ(std::string::npos, r.log.find(srv->Password()));
    EXPECT_NE(std::string::npos, r.log.find("status 7 Connection established"));
    EXPECT_NE(std::string::npos, r.log.find("sent ALLO 100\\r\\n"));
}

TEST_P(RealServerControl, WrongPasswordRaisesAndTheNextConnectWorks)
{
    const auto r = quendtest::RunDriver({}, {
        connectOp("not-the-password"),
        Op({"pwd"}),
        connectOp(),
        Op({"pwd"}),
        Op({"quit"}),
    });
    // A failed login leaves the session unconnected, so pwd raises. A second connect in the same
    // driver run then works.
    expectLines({"error ENetProtocolReplyError *", "error ENetNotConnected Not connected.", "ok", "ok /", "ok"}, r);
}

INSTANTIATE_TEST_SUITE_P(Servers, RealServerControl,
                         ::testing::Values(RealFtpServer::Kind::Pyftpdlib, RealFtpServer::Kind::Vsftpd),
                         [](const auto& info) {
                             // Names each instance after its server.
                             return std::string(info.param == RealFtpServer::Kind::Vsftpd ? "vsftpd" : "pyftpdlib");
                         });

}  // namespace
