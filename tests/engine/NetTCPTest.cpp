// Pieces of the socket layer that the FTP tests do not reach on their own.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "NetTCP.h"

namespace {

// BeginWork and EndWork nest separately for read and write. Only the outermost pair of each mode
// reaches OnWorkBegin and OnWorkEnd, and OnWork receives the running total for its mode.
TEST(NetTCP, WorkEventsNestPerMode)
{
    TNetTCPConnection c;
    std::vector<std::string> log;
    c.OnWorkBegin = [&](TNetComponent*, TWorkMode m, std::int64_t max) { log.push_back("begin " + std::to_string(m) + " " + std::to_string(max)); };
    c.OnWork = [&](TNetComponent*, TWorkMode m, std::int64_t n) { log.push_back("work " + std::to_string(m) + " " + std::to_string(n)); };
    c.OnWorkEnd = [&](TNetComponent*, TWorkMode m) { log.push_back("end " + std::to_string(m)); };
    c.BeginWork(wkRead, 10);
    c.BeginWork(wkRead, 99);  // inner: not reported
    c.BeginWork(wkWrite, 5);  // the other mode has its own nesting
    c.DoWork(wkRead, 3000000000LL);
    c.DoWork(wkRead, 3000000000LL);  // 64-bit running total
    c.EndWork(wkRead);
    c.EndWork(wkWrite);
    c.EndWork(wkRead);
    c.EndWork(wkRead);  // unbalanced: ignored
    c.DoWork(wkRead, 1);  // outside a begin: ignored
    // Read prints as 0 and write as 1. The second total, 6000000000, exceeds 32 bits. The write
    // end is logged first because the first EndWork(wkRead) only closes the inner read.
    EXPECT_EQ((std::vector<std::string> {"begin 0 10", "begin 1 5", "work 0 3000000000", "work 0 6000000000", "end 1",
                                         "end 0"}),
              log);
}

TEST(NetTCP, ListenerOnAPortInUseRaisesTheBindError)
{
    // Binding to port 0 lets the system pick a free port, and getsockname reads it back so the
    // server can try the same one.
    const int taken = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sin {};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, ::bind(taken, reinterpret_cast<sockaddr*>(&sin), sizeof sin));
    ASSERT_EQ(0, ::listen(taken, 1));
    socklen_t len = sizeof sin;
    ::getsockname(taken, reinterpret_cast<sockaddr*>(&sin), &len);

    TNetSimpleServer s;
    s.BoundIP = "127.0.0.1";
    s.BoundPort = ntohs(sin.sin_port);
    try {
        // The port is held by `taken`, so BeginListening must raise the bind error.
        s.BeginListening();
        FAIL();
    } catch (const ENetCouldNotBindSocket& e) {
        EXPECT_STREQ("Could not bind socket. Address and port are already in use.", e.what());
    }
    ::close(taken);

    // With no BoundPort set, listening succeeds and ListeningName reports the address and a
    // nonzero port.
    TNetSimpleServer any;
    any.BoundIP = "127.0.0.1";
    any.BeginListening();
    EXPECT_EQ("127.0.0.1", any.ListeningName().Address);
    EXPECT_GT(any.ListeningName().Port, 0);
}

TEST(NetTCP, IdleStepIsKeptWithinBounds)
{
    // SetIdleTimeOut clamps its input: 500 becomes 125, 0 becomes 1, and 20 is kept as it lies
    // within bounds.
    TNetAntiFreeze::SetIdleTimeOut(500);
    EXPECT_EQ(125, TNetAntiFreeze::IdleTimeOut());
    TNetAntiFreeze::SetIdleTimeOut(0);
    EXPECT_EQ(1, TNetAntiFreeze::IdleTimeOut());
    TNetAntiFreeze::SetIdleTimeOut(20);
    EXPECT_EQ(20, TNetAntiFreeze::IdleTimeOut());
}

TEST(NetTCP, WritesWithoutAConnectionRaise)
{
    TNetTCPClient c;
    // Reads and writes on a client that never connected raise ENetNotConnected.
    EXPECT_THROW(c.WriteLn("NOOP"), ENetNotConnected);
    EXPECT_THROW(c.ReadLn(), ENetNotConnected);
    EXPECT_FALSE(c.Connected());
    c.Disconnect();  // nothing to do, no events
}

}  // namespace
