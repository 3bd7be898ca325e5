#pragma once

// Real FTP servers from Debian, started on a free 127.0.0.1 port with a fresh temporary root
// and a test user, and stopped (with their whole process group) when the object goes.
//
//   auto srv = quendtest::RealFtpServer::Start(quendtest::RealFtpServer::Kind::Vsftpd);
//   ftp.Host = "127.0.0.1"; ftp.Port = srv->Port(); ftp.Username = srv->User(); ...
//
// Start() raises std::runtime_error when the server cannot be started (a missing server is a
// test failure, never a skip). Each server runs in a run folder of its own (its working folder,
// which its user can enter wherever the tests were cloned). When a test fails while servers run,
// the tail of each one's log is printed with it, and what SetFailureContext gives. vsftpd logs in a real Linux user through PAM, proftpd the same
// user through the shadow file, pure-ftpd a virtual user of its own mapped onto it: the user
// comes from tests/support/ftp-test-user.conf and is created by scripts/prepare-test-env.sh.
// pure-ftpd and proftpd run from the packages scripts/install-deps.sh unpacks (they conflict
// with vsftpd as installed packages), under QUEND_FTPSRV_PREFIX or its default.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>

namespace quendtest {

class RealFtpServer {
public:
    enum class Kind { Pyftpdlib, Vsftpd, PureFtpd, Proftpd };

    struct Options {
        // vsftpd only: port_enable=NO, so every PORT is refused (a common setting).
        bool RefusePort = false;
        // pyftpdlib only: the server runs as the test user, as the C servers act on the files,
        // so that a folder's mode holds for it (run as root it could read and delete anything).
        bool AsTestUser = false;
    };

    static std::unique_ptr<RealFtpServer> Start(Kind kind);
    static std::unique_ptr<RealFtpServer> Start(Kind kind, const Options& options);
    ~RealFtpServer();
    RealFtpServer(const RealFtpServer&) = delete;
    RealFtpServer& operator=(const RealFtpServer&) = delete;

    Kind ServerKind() const { return kind_; }
    const char* Name() const { return KindName(kind_); }
    static const char* KindName(Kind kind);
    int Port() const { return port_; }
    // The folder the test user sees as "/" (writable by the server).
    const std::string& Root() const { return root_; }
    const std::string& User() const { return user_; }
    const std::string& Password() const { return password_; }
    // Makes a file in the root as the server's user can read and overwrite it (the C servers
    // act as the test user on the files).
    void GiveToServer(const std::string& path) const;
    // The last maxBytes of each log the server has written (its own log and its output).
    std::string LogTail(std::size_t maxBytes = 4096) const;

    // What a failing test prints besides the servers' logs (the window tests: its status log);
    // empty for nothing. Set by whoever owns that state, cleared with an empty function.
    static void SetFailureContext(std::function<std::string()> context);

private:
    RealFtpServer() = default;
    void launch();
    bool actsAsTestUser() const { return kind_ != Kind::Pyftpdlib || options_.AsTestUser; }

    Kind kind_ = Kind::Pyftpdlib;
    Options options_;
    int port_ = 0;
    pid_t pid_ = -1;
    std::string runDir_;
    std::string root_;
    std::string user_;
    std::string password_;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
};

// A test name part for a server kind ("Vsftpd", "PureFtpd"): letters only.
std::string RealServerTestName(RealFtpServer::Kind kind);

// The test user of the real-server tests: USER and PASSWORD from ftp-test-user.conf.
struct FtpTestUser {
    std::string User;
    std::string Password;
};
FtpTestUser LoadFtpTestUser();

// A free TCP port on 127.0.0.1 (bound and released; the caller binds it soon after).
int FreeLoopbackPort();

// A loopback port that refuses every connection for as long as this lives: bound, never
// listening, so no other process can start listening on it. A port merely found free may by
// the time of the connect be another test's server, or its passive data listener, whose
// transfer the connect would then take over.
class RefusingLoopbackPort {
public:
    RefusingLoopbackPort();
    ~RefusingLoopbackPort();
    RefusingLoopbackPort(const RefusingLoopbackPort&) = delete;
    RefusingLoopbackPort& operator=(const RefusingLoopbackPort&) = delete;
    int Port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace quendtest
