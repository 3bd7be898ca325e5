// Transfers against real servers through the driver: byte-exact round trips in both modes and
// with small and large buffers, a resumed download, a resume offset beyond 4 GiB, and the
// stop of a running download and of a running upload.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "DriverRunner.h"
#include "RealFtpServer.h"
#include "TestEnv.h"

namespace {

using quendtest::Op;
using quendtest::RandomBytes;
using quendtest::RealFtpServer;

// Reads a whole file in binary mode, with no newline translation.
std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes the data in binary mode, replacing any existing file.
void spit(const std::string& path, const std::string& data)
{
    std::ofstream(path, std::ios::binary) << data;
}

std::string kindName(RealFtpServer::Kind k)
{
    return k == RealFtpServer::Kind::Vsftpd ? "vsftpd" : "pyftpdlib";
}

// One transfer setup: the server, a passive or active data connection, and the receive and send
// buffer sizes passed to the driver.
struct RoundTripCase {
    RealFtpServer::Kind kind;
    bool passive;
    int recvBuf;
    int sendBuf;
};

class RealServerRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(RealServerRoundTrip, FilesComeBackByteForByte)
{
    const RoundTripCase& c = GetParam();
    auto srv = RealFtpServer::Start(c.kind);
    const std::string dir = quendtest::makeTempDir("roundtrip");
    // The sizes are empty, one 4096-byte block, and 3 MiB + 17 = 3145745 bytes. The last is not a
    // multiple of either buffer size, so the final chunk is partial.
    const std::vector<std::size_t> sizes {0, 4096, 3 * 1024 * 1024 + 17};
    std::vector<std::string> ops {Op({"connect", "127.0.0.1", std::to_string(srv->Port()), srv->User(), srv->Password()})};
    std::vector<std::string> expected {"ok"};
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const std::string name = "f" + std::to_string(i) + ".bin";
        // Seeds i + 1 give each file different content.
        spit(dir + "/" + name, RandomBytes(sizes[i], static_cast<unsigned>(i + 1)));
        // Each file is uploaded and then downloaded under a back- name, so both directions are
        // checked from the same source.
        ops.push_back(Op({"put", dir + "/" + name, name}));
        ops.push_back(Op({"get", name, dir + "/back-" + name}));
        const std::string n = std::to_string(sizes[i]);
        // Expected result: ok, the byte count, and the transfer's status texts joined by '|'. It
        // is the same for put and get.
        expected.push_back("ok " + n + " Starting FTP transfer|Transfer complete");
        expected.push_back("ok " + n + " Starting FTP transfer|Transfer complete");
    }
    ops.push_back(Op({"quit"}));
    expected.push_back("ok");

    std::vector<std::string> args {"--recv-buf", std::to_string(c.recvBuf), "--send-buf", std::to_string(c.sendBuf)};
    // Without --passive the case counts as active, as the instance names show.
    if (c.passive)
        args.push_back("--passive");
    const auto r = quendtest::RunDriver(args, ops);
    EXPECT_EQ(expected, r.lines) << r.log;
    // The server copy and the downloaded copy are each compared with the local original.
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const std::string name = "f" + std::to_string(i) + ".bin";
        const std::string original = slurp(dir + "/" + name);
        EXPECT_EQ(original, slurp(srv->Root() + "/" + name)) << name << " on the server";
        EXPECT_EQ(original, slurp(dir + "/back-" + name)) << name << " downloaded";
    }
}

// Two servers × two modes × two buffer pairs gives eight cases: a small unequal pair of 4096/2048
// and an equal pair of 32768.
std::vector<RoundTripCase> roundTripCases()
{
    std::vector<RoundTripCase> out;
    for (auto kind : {RealFtpServer::Kind::Pyftpdlib, RealFtpServer::Kind::Vsftpd}) {
        for (bool passive : {false, true}) {
            out.push_back({kind, passive, 4096, 2048});
            out.push_back({kind, passive, 32768, 32768});
        }
    }
    return out;
}

// Names look like vsftpd_passive_4096_2048.
INSTANTIATE_TEST_SUITE_P(Servers, RealServerRoundTrip, ::testing::ValuesIn(roundTripCases()), [](const auto& info) {
    const RoundTripCase& c = info.param;
    return kindName(c.kind) + (c.passive ? "_passive_" : "_active_") + std::to_string(c.recvBuf) + "_" +
           std::to_string(c.sendBuf);
});

class RealServerResume : public ::testing::TestWithParam<RealFtpServer::Kind> {};

TEST_P(RealServerResume, ResumedDownloadAppendsExactlyTheMissingTail)
{
    auto srv = RealFtpServer::Start(GetParam());
    const std::string dir = quendtest::makeTempDir("resume-real");
    // The remote file holds 1000003 bytes and the local one the first 300000. So REST 300000 is
    // expected, and 1000003 − 300000 = 700003 bytes come over.
    const std::string whole = RandomBytes(1000003, 7);
    spit(srv->Root() + "/r.bin", whole);
    srv->GiveToServer(srv->Root() + "/r.bin");
    spit(dir + "/r.bin", whole.substr(0, 300000));
    const auto r = quendtest::RunDriver({"--log"}, {
        Op({"connect", "127.0.0.1", std::to_string(srv->Port()), srv->User(), srv->Password()}),
        Op({"get", "r.bin", dir + "/r.bin", "resume"}),
        Op({"quit"}),
    });
    EXPECT_EQ((std::vector<std::string> {"ok", "ok 700003 Starting FTP transfer|Transfer complete", "ok"}), r.lines);
    EXPECT_NE(std::string::npos, r.log.find("sent REST 300000\\r\\n"));
    // The local file must then equal the whole remote file, with no overlap or gap at the join.
    EXPECT_TRUE(slurp(dir + "/r.bin") == whole);
}

TEST_P(RealServerResume, ResumeOffsetBeyondFourGiB)
{
    auto srv = RealFtpServer::Start(GetParam());
    const std::string dir = quendtest::makeTempDir("sparse-real");
    // 5 GiB + 12345 = 5368721465 bytes. The offset, one MiB before the end, is 5367672889, which
    // is above 4294967296 and so cannot fit in 32 bits.
    const std::int64_t size = (5LL << 30) + 12345;
    const std::int64_t offset = size - (1 << 20);
    const std::string tail = RandomBytes(1 << 20, 9);
    // Both files are sparse: only the last MiB is ever written, read or sent.
    {
        const std::string remote = srv->Root() + "/huge.bin";
        const int fd = ::open(remote.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        // Writing the tail at the offset makes the remote file exactly `size` bytes long.
        ASSERT_EQ(static_cast<ssize_t>(tail.size()), ::pwrite(fd, tail.data(), tail.size(), offset));
        ::close(fd);
        srv->GiveToServer(remote);
        const std::string local = dir + "/huge.bin";
        const int lfd = ::open(local.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(lfd, 0);
        // Truncating to the offset makes the local file look like a download that stopped there,
        // so the resume asks for REST at the offset.
        ASSERT_EQ(0, ::ftruncate(lfd, offset));
        ::close(lfd);
    }
    const auto r = quendtest::RunDriver({"--log", "--recv-buf", "32768"}, {
        Op({"connect", "127.0.0.1", std::to_string(srv->Port()), srv->User(), srv->Password()}),
        Op({"size", "huge.bin"}),
        Op({"get", "huge.bin", dir + "/huge.bin", "resume"}),
        Op({"quit"}),
    });
    // SIZE must report the full 64-bit size, and only the last 1048576 bytes may be transferred.
    EXPECT_EQ((std::vector<std::string> {"ok", "ok " + std::to_string(size),
                                         "ok 1048576 Starting FTP transfer|Transfer complete", "ok"}),
              r.lines);
    EXPECT_NE(std::string::npos, r.log.find("sent REST " + std::to_string(offset) + "\\r\\n"));
    struct stat st {};
    ASSERT_EQ(0, ::stat((dir + "/huge.bin").c_str(), &st));
    // The local file reaches the full size, and its last MiB equals the remote tail.
    EXPECT_EQ(size, static_cast<std::int64_t>(st.st_size));
    std::string got(tail.size(), '\0');
    const int fd = ::open((dir + "/huge.bin").c_str(), O_RDONLY);
    ASSERT_EQ(static_cast<ssize_t>(got.size()), ::pread(fd, got.data(), got.size(), offset));
    ::close(fd);
    EXPECT_TRUE(got == tail);
}

INSTANTIATE_TEST_SUITE_P(Servers, RealServerResume,
                         ::testing::Values(RealFtpServer::Kind::Pyftpdlib, RealFtpServer::Kind::Vsftpd),
                         [](const auto& info) { return kindName(info.param); });

// Every server's answers to the stop of a running download.
class RealServerAbort : public ::testing::TestWithParam<RealFtpServer::Kind> {};

TEST_P(RealServerAbort, AbortedDownloadKeepsItsBytesAndTheSessionGoesOn)
{
    auto srv = RealFtpServer::Start(GetParam());
    const std::string dir = quendtest::makeTempDir("abort-real");
    // The file is 64 MiB, so the transfer is still running when the driver stops it after 100000
    // bytes.
    const std::string data = RandomBytes(64 << 20, 11);
    spit(srv->Root() + "/big.bin", data);
    srv->GiveToServer(srv->Root() + "/big.bin");
    const auto r = quendtest::RunDriver({}, {
        Op({"connect", "127.0.0.1", std::to_string(srv->Port()), srv->User(), srv->Password()}),
        Op({"abort-after", "100000"}),
        Op({"get", "big.bin", dir + "/big.bin"}),
        Op({"pwd"}),
        Op({"quit"}),
    });
    ASSERT_EQ(5u, r.lines.size()) << r.log;
    // Each server ends the transfer and then answers ABOR (426 and 226 or 225; pure-ftpd at times
    // its rate line under the 150 and then 226): status 8, and nothing is left unread for the
    // next command.
    EXPECT_EQ(" Starting FTP transfer|Transfer complete|Transfer aborted", r.lines[2].substr(r.lines[2].find(' ', 3)));
    EXPECT_EQ("ok /", r.lines[3]);
    const std::string got = slurp(dir + "/big.bin");
    // The local file keeps what arrived: at least 100000 bytes, fewer than the whole, and an exact
    // prefix of the source.
    EXPECT_GE(got.size(), 100000u);
    EXPECT_LT(got.size(), data.size());
    EXPECT_TRUE(got == data.substr(0, got.size()));
}

// This suite adds two server kinds to the two used by the other suites, and RealServerTestName
// supplies the names.
INSTANTIATE_TEST_SUITE_P(Servers, RealServerAbort,
                         ::testing::Values(RealFtpServer::Kind::Pyftpdlib, RealFtpServer::Kind::Vsftpd,
                                           RealFtpServer::Kind::PureFtpd, RealFtpServer::Kind::Proftpd),
                         [](const auto& info) { return quendtest::RealServerTestName(info.param); });

// Server kind and data-connection mode for the stopped-upload test.
struct StopCase {
    RealFtpServer::Kind kind;
    bool passive;
};

class RealServerStop : public ::testing::TestWithParam<StopCase> {};

TEST_P(RealServerStop, StoppedUploadRaisesAndTheSessionGoesOn)
{
    auto srv = RealFtpServer::Start(GetParam().kind);
    const std::string dir = quendtest::makeTempDir("stop-real");
    const std::string data = RandomBytes(64 << 20, 12);
    spit(dir + "/big.bin", data);
    std::vector<std::string> args;
    if (GetParam().passive)
        args.push_back("--passive");
    const auto r = quendtest::RunDriver(args, {
        Op({"connect", "127.0.0.1", std::to_string(srv->Port()), srv->User(), srv->Password()}),
        Op({"abort-after", "100000"}),
        Op({"put", dir + "/big.bin", "up.bin"}),
        Op({"pwd"}),
        Op({"size", "up.bin"}),
        Op({"quit"}),
    });
    ASSERT_EQ(6u, r.lines.size()) << r.log;
    // The stopped put raises ENetConnClosedGracefully.
    EXPECT_EQ("error ENetConnClosedGracefully Connection Closed Gracefully.", r.lines[2]);
    // Both replies to the stop (the transfer's end and the answer to ABOR) were read.
    EXPECT_EQ("ok /", r.lines[3]) << r.log;
    // substr(3) skips "ok " to read the SIZE reply for up.bin.
    const std::int64_t stored = std::atoll(r.lines[4].substr(3).c_str());
    EXPECT_LT(stored, static_cast<std::int64_t>(data.size())) << "the server took the cut-short upload for whole";
}

// Both servers in both modes, giving four instances.
INSTANTIATE_TEST_SUITE_P(Servers, RealServerStop,
                         ::testing::Values(StopCase {RealFtpServer::Kind::Pyftpdlib, false},
                                           StopCase {RealFtpServer::Kind::Pyftpdlib, true},
                                           StopCase {RealFtpServer::Kind::Vsftpd, false},
                                           StopCase {RealFtpServer::Kind::Vsftpd, true}),
                         [](const auto& info) {
                             return kindName(info.param.kind) + (info.param.passive ? "_passive" : "_active");
                         });

}  // namespace
