/*
 * Starts a real FTP server (vsftpd, pure-ftpd, proftpd or a small pyftpdlib script) as a child
 * process on a loopback port, with its own temporary run folder and a root folder inside it, and
 * stops it and removes the folder again. Start checks the test user and the binaries, makes the
 * folders, then calls launch up to five times, each with a newly picked port, because a picked
 * port can be taken before the server binds it. launch writes the server's configuration, forks
 * and execs it in its own process group with its output in stdout.log, and waits until /proc shows
 * that process listening on the port and a connect succeeds. Running servers sit in a
 * mutex-guarded set, so a gtest listener, registered once, can print their log tails and an
 * optional context at a test's first failure.
 */
#include "RealFtpServer.h"
#include "TestEnv.h"

#include <cerrno>
#include <cstdio>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <crypt.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace quendtest {
namespace {

// Gives the whole file as text; launch uses it to put a log into its exception messages.
std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The servers that run now, for the report of a failing test.
std::mutex& liveMutex()
{
    // Function-local statics are built on first use, and C++ makes that first use thread-safe, so
    // Start, the destructor and the listener can share them in any order.
    static std::mutex m;
    return m;
}

std::set<const RealFtpServer*>& liveServers()
{
    // Start adds a server only after launch succeeded, and the destructor removes it before
    // stopping the process, so every pointer here is to an object that still exists.
    static std::set<const RealFtpServer*> servers;
    return servers;
}

std::function<std::string()>& failureContext()
{
    // Empty until SetFailureContext sets it; its text goes before the log tails.
    static std::function<std::string()> context;
    return context;
}

// At the first failure of a test, the state behind it: a test that only says "never reached
// /pub/" has its reason in the server's log, which the server's run folder takes with it.
class FailureReport final : public ::testing::EmptyTestEventListener {
public:
    // Reset for each test, so a test reports only once, at its first failed part.
    void OnTestStart(const ::testing::TestInfo&) override { printed_ = false; }
    void OnTestPartResult(const ::testing::TestPartResult& result) override
    {
        if (!result.failed() || printed_)
            return;
        printed_ = true;
        std::string report;
        {
            // The lock is held while the tails are read, so a destructor on another thread cannot
            // take a server out of the set in the middle of the walk.
            std::lock_guard<std::mutex> lock(liveMutex());
            for (const RealFtpServer* server : liveServers())
                report += server->LogTail();
        }
        if (report.empty())
            return;  // no real server behind this test
        if (failureContext())
            report = failureContext()() + report;
        std::cout << report << std::flush;
    }

private:
    bool printed_ = false;
};

void registerFailureReport()
{
    // Start calls this every time; call_once appends the listener once, and gtest owns it from
    // then on.
    static std::once_flag once;
    std::call_once(once, [] { ::testing::UnitTest::GetInstance()->listeners().Append(new FailureReport); });
}

std::string fileTail(const std::string& path, std::size_t maxBytes)
{
    // Opened at the end, so tellg gives the file size.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return std::string();
    const std::streamoff size = in.tellg();
    // For a 10000-byte log and maxBytes 4096, reading starts at 5904; a 100-byte log is read from
    // 0.
    const std::streamoff from = size > static_cast<std::streamoff>(maxBytes) ? size - static_cast<std::streamoff>(maxBytes) : 0;
    in.seekg(from);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool canConnect(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sin {};
    sin.sin_family = AF_INET;
    sin.sin_port = htons(static_cast<std::uint16_t>(port));
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin) == 0;
    ::close(fd);
    return ok;
}

// Whether the socket listening on the loopback port belongs to process pid. The port was free
// when it was picked, but until the server has bound it another test's server, or a passive
// data listener, may take it: a connect would then reach a stranger with another root, or take
// over another test's transfer. Where /proc cannot tell, the connect has to do.
bool listensOn(pid_t pid, int port)
{
    // Without /proc/net/tcp this answers true, so the connect alone decides.
    std::ifstream tcp("/proc/net/tcp");
    if (!tcp)
        return true;
    char wanted[16];
    std::snprintf(wanted, sizeof wanted, "0100007F:%04X", port);
    std::string line, inode;
    std::getline(tcp, line);  // the header
    while (std::getline(tcp, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
        // The tenth field is the socket's inode.
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
        // State 0A is a listening socket.
        if (local == wanted && state == "0A")
            break;
        // Cleared so that, after the loop, inode is non-empty only when a listening line was
        // found.
        inode.clear();
    }
    // Nothing listens yet; launch polls again.
    if (inode.empty())
        return false;
    std::error_code ec;
    const std::string target = "socket:[" + inode + "]";
    // The socket belongs to pid when one of its descriptors links to socket:[inode]; a folder that
    // cannot be listed leaves the answer to the connect.
    fs::directory_iterator fds("/proc/" + std::to_string(pid) + "/fd", ec);
    if (ec)
        return true;
    for (const auto& fd : fds)
        if (fs::read_symlink(fd.path(), ec).string() == target)
            return true;
    return false;
}

const char* const kPyServer = R"PY(
import sys, logging
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
port, root, user, log = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
pw = sys.stdin.readline().rstrip("\n")
logging.basicConfig(filename=log, level=logging.INFO)
a = DummyAuthorizer()
a.add_user(user, pw, root, perm="elradfmwMT")
FTPHandler.authorizer = a
srv = FTPServer(("127.0.0.1", port), FTPHandler)
srv.max_cons = 256
srv.serve_forever()
)PY";

std::string serverPrefix()
{
    const char* prefix = std::getenv("QUEND_FTPSRV_PREFIX");
    // An empty variable counts as unset.
    return prefix != nullptr && *prefix != '\0' ? prefix : "/opt/quendftp-test-servers";
}

std::string pureFtpdDir() { return serverPrefix() + "/pure-ftpd/usr"; }
std::string proftpdBinary() { return serverPrefix() + "/proftpd/usr/sbin/proftpd"; }

// A SHA-512 crypt hash: pure-pw would store argon2id, whose cost makes every login take seconds.
std::string sha512Crypt(const std::string& password)
{
    // "$6$" selects SHA-512 crypt; 16 salt characters follow, and since 256 is a multiple of 64,
    // byte % 64 picks each character of the alphabet equally often.
    std::string salt = "$6$";
    const char* alphabet = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    std::ifstream random("/dev/urandom", std::ios::binary);
    for (int i = 0; i < 16; ++i)
        salt += alphabet[static_cast<unsigned char>(random.get()) % 64];
    salt += '$';
    crypt_data data {};
    const char* hash = ::crypt_r(password.c_str(), salt.c_str(), &data);
    // crypt_r signals failure with a null pointer or a string that starts with '*'.
    if (hash == nullptr || hash[0] == '*')
        throw std::runtime_error("crypt of the pure-ftpd password failed");
    return hash;
}

int runQuietly(const std::vector<std::string>& args, const std::string& logPath)
{
    // A copy, because execv needs char* and data() of a const string gives only const char*.
    std::vector<std::string> owned = args;
    std::vector<char*> argv;
    for (auto& a : owned)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // execv does no PATH search, so args[0] must be a full path; the result is the exit code, 127
    // when exec failed, and -1 when the fork failed or the child died of a signal.
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (log >= 0) {
            ::dup2(log, 1);
            ::dup2(log, 2);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

const char* RealFtpServer::KindName(Kind kind)
{
    // Pyftpdlib breaks out to the return after the switch, so every path returns a name.
    switch (kind) {
    case Kind::Vsftpd:
        return "vsftpd";
    case Kind::PureFtpd:
        return "pure-ftpd";
    case Kind::Proftpd:
        return "proftpd";
    case Kind::Pyftpdlib:
        break;
    }
    return "pyftpdlib";
}

std::string RealServerTestName(RealFtpServer::Kind kind)
{
    // The same mapping as KindName, with names that have no hyphen.
    switch (kind) {
    case RealFtpServer::Kind::Vsftpd:
        return "Vsftpd";
    case RealFtpServer::Kind::PureFtpd:
        return "PureFtpd";
    case RealFtpServer::Kind::Proftpd:
        return "Proftpd";
    case RealFtpServer::Kind::Pyftpdlib:
        break;
    }
    return "Pyftpdlib";
}

FtpTestUser LoadFtpTestUser()
{
    // The file sits in the source tree; a later USER= or PASSWORD= line overrides an earlier one,
    // other lines are ignored, and a missing file ends in the throw below.
    std::ifstream in(std::string(QUEND_SOURCE_DIR) + "/tests/support/ftp-test-user.conf");
    FtpTestUser u;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("USER=", 0) == 0)
            u.User = line.substr(5);
        else if (line.rfind("PASSWORD=", 0) == 0)
            u.Password = line.substr(9);
    }
    if (u.User.empty() || u.Password.empty())
        throw std::runtime_error("tests/support/ftp-test-user.conf holds no USER/PASSWORD");
    return u;
}

RefusingLoopbackPort::RefusingLoopbackPort()
{
    // Bound to loopback port 0, so the kernel picks a free port, and never listened on, so a
    // connect to it is refused while this object lives.
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sin {};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sin;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sin), &len) != 0) {
        if (fd_ >= 0)
            ::close(fd_);
        throw std::runtime_error("no free loopback port");
    }
    // The chosen port, read back through getsockname.
    port_ = ntohs(sin.sin_port);
}

RefusingLoopbackPort::~RefusingLoopbackPort()
{
    ::close(fd_);
}

int FreeLoopbackPort()
{
    // The temporary closes its socket at the end of this statement, so the port is free but not
    // reserved, which is why Start retries.
    return RefusingLoopbackPort().Port();
}

std::unique_ptr<RealFtpServer> RealFtpServer::Start(Kind kind)
{
    return Start(kind, Options{});
}

void RealFtpServer::SetFailureContext(std::function<std::string()> context)
{
    failureContext() = std::move(context);
}

std::string RealFtpServer::LogTail(std::size_t maxBytes) const
{
    // Missing or empty files are skipped; each tail gets a header with the server and file name
    // and ends in a newline.
    std::string out;
    for (const char* name : {"stdout.log", "pyftpdlib.log", "vsftpd.log", "proftpd.log"}) {
        const std::string tail = fileTail(runDir_ + "/" + name, maxBytes);
        if (!tail.empty())
            out += "--- the end of " + std::string(Name()) + "'s " + name + " ---\n" + tail + (tail.back() == '\n' ? "" : "\n");
    }
    return out;
}

std::unique_ptr<RealFtpServer> RealFtpServer::Start(Kind kind, const Options& options)
{
    // Registered here, so only test programs that start a real server get the listener.
    registerFailureReport();
    std::unique_ptr<RealFtpServer> s(new RealFtpServer());
    s->kind_ = kind;
    s->options_ = options;
    const FtpTestUser u = LoadFtpTestUser();
    s->user_ = u.User;
    s->password_ = u.Password;
    // The Linux test user must exist for every kind except pyftpdlib without AsTestUser.
    if (kind != Kind::Pyftpdlib || options.AsTestUser) {
        const passwd* pw = ::getpwnam(u.User.c_str());
        if (pw == nullptr)
            throw std::runtime_error(std::string(KindName(kind)) + ": Linux user " + u.User +
                                     " is missing; run scripts/prepare-test-env.sh as root");
        s->uid_ = pw->pw_uid;
        s->gid_ = pw->pw_gid;
        const std::string binary = kind == Kind::Vsftpd     ? std::string("/usr/sbin/vsftpd")
                                   : kind == Kind::PureFtpd ? pureFtpdDir() + "/sbin/pure-ftpd"
                                                            : proftpdBinary();
        if (::access(binary.c_str(), X_OK) != 0)
            throw std::runtime_error(std::string(KindName(kind)) + " is not there (" + binary +
                                     "); run scripts/install-deps.sh");
    }
    if (kind == Kind::Pyftpdlib && ::access("/usr/bin/python3", X_OK) != 0) {
        throw std::runtime_error("/usr/bin/python3 is missing");
    }

    // mkdtemp fills in the XXXXXX and makes the folder 0700; 0755 lets a server running as another
    // user go through it.
    std::string pattern = (fs::path(systemTempDir()) / "quend-ftpsrv-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    s->runDir_ = pattern;
    ::chmod(s->runDir_.c_str(), 0755);
    s->root_ = s->runDir_ + "/root";
    fs::create_directories(s->root_);
    fs::create_directories(s->runDir_ + "/empty");
    ::chmod(s->root_.c_str(), 0755);
    // pyftpdlib runs as the current user, so handing it the root needs root; for the other kinds a
    // failed chown throws.
    const bool canHandOver = kind != Kind::Pyftpdlib || ::geteuid() == 0;
    if (s->actsAsTestUser() && canHandOver && ::chown(s->root_.c_str(), s->uid_, s->gid_) != 0)
        throw std::runtime_error("cannot hand the root to " + u.User);

    std::string lastError;
    // Each attempt gets a new port; only the last error is thrown.
    for (int attempt = 0; attempt < 5; ++attempt) {
        s->port_ = FreeLoopbackPort();
        try {
            s->launch();
            std::lock_guard<std::mutex> lock(liveMutex());
            liveServers().insert(s.get());
            return s;
        } catch (const std::exception& e) {
            lastError = e.what();
        }
    }
    throw std::runtime_error(lastError);
}

void RealFtpServer::launch()
{
    std::vector<std::string> args;
    std::string stdinText;
    if (kind_ == Kind::Pyftpdlib) {
        // Rewritten on every attempt.
        std::ofstream(runDir_ + "/server.py") << kPyServer;
        // Its log is written as the user it runs as.
        if (options_.AsTestUser && ::geteuid() == 0 && ::chown(runDir_.c_str(), uid_, gid_) != 0)
            throw std::runtime_error("cannot hand the run folder to " + user_);
        args = {"/usr/bin/python3", runDir_ + "/server.py", std::to_string(port_), root_, user_, runDir_ + "/pyftpdlib.log"};
        stdinText = password_ + "\n";  // not on the command line, where every user could read it
    } else if (kind_ == Kind::PureFtpd) {
        // A virtual user in a puredb file, mapped onto the test user's uid and gid, at home
        // (and chrooted) in the root.
        {
            std::ofstream passwd(runDir_ + "/pureftpd.passwd");
            passwd << user_ << ':' << sha512Crypt(password_) << ':' << uid_ << ':' << gid_ << "::" << root_
                   << "/./::::::::::::\n";
        }
        ::chmod((runDir_ + "/pureftpd.passwd").c_str(), 0600);
        // pure-pw mkdb turns the text file into the puredb file the server reads; its output is
        // shown when it fails.
        if (runQuietly({pureFtpdDir() + "/bin/pure-pw", "mkdb", runDir_ + "/pureftpd.pdb", "-f",
                        runDir_ + "/pureftpd.passwd"},
                       runDir_ + "/stdout.log") != 0)
            throw std::runtime_error("pure-pw mkdb failed: " + readFile(runDir_ + "/stdout.log"));
        // -E no anonymous, -H no DNS, -A chroot everyone, -Y 0 no TLS; dotfiles stay hidden
        // from a plain LIST, as the packaged server has them.
        args = {pureFtpdDir() + "/sbin/pure-ftpd", "-S", "127.0.0.1," + std::to_string(port_), "-l",
                "puredb:" + runDir_ + "/pureftpd.pdb", "-E", "-H", "-A", "-g", runDir_ + "/pure-ftpd.pid",
                "-U", "022:022", "-c", "100", "-C", "100", "-Y", "0"};
    } else if (kind_ == Kind::Proftpd) {
        std::ofstream conf(runDir_ + "/proftpd.conf");
        conf << "ServerType standalone\nServerName \"quend test\"\nDefaultServer on\nPort " << port_ << "\n"
             << "DefaultAddress 127.0.0.1\nSocketBindTight on\nUseIPv6 off\nUser nobody\nGroup nogroup\n"
             << "PidFile " << runDir_ << "/proftpd.pid\nScoreboardFile " << runDir_ << "/proftpd.scoreboard\n"
             << "DelayTable none\nSystemLog " << runDir_ << "/proftpd.log\nTransferLog " << runDir_ << "/xferlog\n"
             << "WtmpLog off\nUseReverseDNS off\nAuthOrder mod_auth_unix.c\nRequireValidShell off\n"
             << "DefaultRoot " << root_ << "\nUmask 022\nAllowOverwrite on\nAllowStoreRestart on\n"
             << "AllowRetrieveRestart on\nMaxInstances 100\nTimesGMT on\n";
        // Closed explicitly so the file is complete before the server reads it.
        conf.close();
        ::chmod((runDir_ + "/proftpd.conf").c_str(), 0644);
        // -n keeps proftpd in the foreground, so the forked pid stays the server.
        args = {proftpdBinary(), "-n", "-q", "-c", runDir_ + "/proftpd.conf"};
    } else {
        std::ofstream conf(runDir_ + "/vsftpd.conf");
        // background=NO keeps vsftpd in the foreground; RefusePort turns off the PORT command.
        conf << "listen=YES\nlisten_ipv6=NO\nlisten_address=127.0.0.1\nlisten_port=" << port_ << "\n"
             << "background=NO\nseccomp_sandbox=NO\nisolate=NO\nisolate_network=NO\n"
             << "secure_chroot_dir=" << runDir_ << "/empty\npam_service_name=vsftpd\n"
             << "local_enable=YES\nwrite_enable=YES\nlocal_umask=022\nlocal_root=" << root_ << "\n"
             << "chroot_local_user=YES\nallow_writeable_chroot=YES\nanonymous_enable=NO\n"
             << "pasv_enable=YES\nport_enable=" << (options_.RefusePort ? "NO" : "YES") << "\nconnect_from_port_20=NO\n"
             << "xferlog_enable=YES\nvsftpd_log_file=" << runDir_ << "/vsftpd.log\ndual_log_enable=NO\n"
             << "use_localtime=NO\nhide_ids=NO\nutf8_filesystem=NO\n";
        conf.close();
        ::chmod((runDir_ + "/vsftpd.conf").c_str(), 0600);
        args = {"/usr/sbin/vsftpd", runDir_ + "/vsftpd.conf"};
    }

    // With O_CLOEXEC both ends close at exec, but dup2 onto fd 0 clears the flag, so the server
    // keeps only its stdin.
    int in[2];
    if (::pipe2(in, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    const std::string logPath = runDir_ + "/stdout.log";
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    // The child in order: new session, stdin, then for pyftpdlib as the test user setgroups,
    // setgid and setuid, which must come before setuid removes the right to change groups; 126,
    // 125 and 127 tell the failures apart.
    if (pid == 0) {
        ::setsid();  // its own process group, so the sessions it forks go with it
        ::dup2(in[0], 0);
        if (kind_ == Kind::Pyftpdlib && options_.AsTestUser && ::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(gid_) != 0 || ::setuid(uid_) != 0))
            ::_exit(126);
        // Never the test's working folder: under a private folder (a clone in root's home) a
        // server that has dropped to the test user could not enter it, and pyftpdlib goes back
        // there after every CWD.
        if (::chdir(runDir_.c_str()) != 0)
            ::_exit(125);
        // O_TRUNC gives each attempt a fresh stdout.log.
        const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (log >= 0) {
            ::dup2(log, 1);
            ::dup2(log, 2);
        }
        // args is the child's own copy after fork, so data() gives writable pointers.
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    // Closing the write end after the password lets the script's readline end; for the other kinds
    // stdin is at end of file at once.
    if (!stdinText.empty())
        (void)!::write(in[1], stdinText.data(), stdinText.size());
    ::close(in[1]);
    pid_ = pid;

    // Up to 15 seconds, checked every 20 ms.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < until) {
        int status = 0;
        // The child has already exited; pid_ is cleared so the destructor does not signal a reused
        // pid.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            throw std::runtime_error(std::string(Name()) + " exited at start: " + readFile(logPath));
        }
        // Looked up before the connect: a connect to a stranger's passive listener would be taken
        // as the data connection of that transfer.
        if (listensOn(pid_, port_) && canConnect(port_))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(-pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    // The group has been killed and reaped; the throw lets Start try another port.
    pid_ = -1;
    throw std::runtime_error(std::string(Name()) + " did not answer on port " + std::to_string(port_));
}

RealFtpServer::~RealFtpServer()
{
    {
        // Removed first, so a failure report cannot read logs from a folder that is being deleted.
        std::lock_guard<std::mutex> lock(liveMutex());
        liveServers().erase(this);
    }
    // The negative pid signals the whole group that setsid made.
    if (pid_ > 0) {
        ::kill(-pid_, SIGTERM);
        // SIGTERM gets three seconds, polled every 10 ms, before SIGKILL.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        bool gone = false;
        while (std::chrono::steady_clock::now() < until) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                gone = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!gone) {
            ::kill(-pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::kill(-pid_, SIGKILL);  // session processes that outlived their parent
    }
    std::error_code ec;
    // QUEND_KEEP_TEST_FILES keeps the run folder for inspection; errors of the removal are ignored
    // through ec.
    if (!runDir_.empty() && std::getenv("QUEND_KEEP_TEST_FILES") == nullptr)
        fs::remove_all(runDir_, ec);
}

void RealFtpServer::GiveToServer(const std::string& path) const
{
    // The result of chown is ignored.
    if (actsAsTestUser())
        (void)!::chown(path.c_str(), uid_, gid_);
}

}  // namespace quendtest
