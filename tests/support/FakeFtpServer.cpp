/*
 * A scripted FTP server on a loopback port for tests. The builder methods queue steps, each a
 * closure run on a Session. A background thread started in the constructor accepts one control
 * connection, runs the steps in order, and then records any further commands until the client
 * leaves or the server stops. The Session owns the control, data and passive-listen sockets. A
 * failed expectation records a message and throws ScriptAbort, which ends the script. Results such
 * as commands, received data, failures and counters sit behind mutex_, so the getters can be
 * called while the thread runs, and Join waits for done_.
 */
#include "FakeFtpServer.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quendtest {
namespace {

// The limit, in milliseconds, for waiting on a command, a data connection or incoming data.
constexpr int kWaitMs = 10000;

// Thrown only by Session::Fail after it has recorded the failure, so run catches it without adding
// another.
struct ScriptAbort {
};

void closeFd(int& fd)
{
    // Setting fd to -1 makes a second close harmless and lets callers test for an open descriptor
    // with fd >= 0.
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// Returns false both on timeout and on a poll error.
bool waitFd(int fd, short events, int ms)
{
    pollfd p {fd, events, 0};
    return ::poll(&p, 1, ms) > 0;
}

void sendAll(int fd, const char* p, std::size_t n)
{
    while (n > 0) {
        // With MSG_NOSIGNAL a peer that has gone away yields an error here instead of a SIGPIPE
        // that would end the test process.
        const ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL);
        if (k < 0) {
            if (errno == EINTR)
                continue;
            throw std::runtime_error(std::string("send: ") + std::strerror(errno));
        }
        p += k;
        n -= static_cast<std::size_t>(k);
    }
}

// Port 0 lets the kernel choose a free port, which getsockname reads back into port.
int listenLoopback(int& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sin {};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sin.sin_port = 0;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0 || ::listen(fd, 16) != 0)
        throw std::runtime_error("fake server: cannot listen");
    socklen_t len = sizeof sin;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&sin), &len);
    port = ntohs(sin.sin_port);
    return fd;
}

// Returns -1 when no client connects within ms.
int acceptWithin(int listenFd, int ms)
{
    if (!waitFd(listenFd, POLLIN, ms))
        return -1;
    return ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
}

// Binds the local end to from before connecting, so the peer sees the connection come from that
// address; returns -1 if either the bind or the connect fails.
int connectFrom(const std::string& from, const std::string& host, int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local {};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from.c_str(), &local.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        ::close(fd);
        return -1;
    }
    sockaddr_in sin {};
    sin.sin_family = AF_INET;
    sin.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, host.c_str(), &sin.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

// Each byte depends only on its absolute position p, as (p*7+3)%251, so
// Pattern(0,10)+Pattern(10,5) equals Pattern(0,15); position 0 gives 3 and position 1 gives 10.
std::string FakeFtpServer::Pattern(std::int64_t offset, std::int64_t count)
{
    std::string out(static_cast<std::size_t>(count), '\0');
    for (std::int64_t i = 0; i < count; ++i)
        out[static_cast<std::size_t>(i)] = static_cast<char>(((offset + i) * 7 + 3) % 251);
    return out;
}

FakeFtpServer::FakeFtpServer()
{
    listenFd_ = listenLoopback(port_);
    // The listening socket exists before the thread starts, so a client can connect at once. Steps
    // must be queued before run reaches them, though: once run finds no step at an index, the
    // script is over.
    thread_ = std::thread([this] { run(); });
}

FakeFtpServer::~FakeFtpServer()
{
    // stop_ ends the accept wait, ReadCommand and the trailing command loop, but a step sleeping
    // or inside a 10-second wait finishes first.
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    closeFd(listenFd_);
}

FakeFtpServer& FakeFtpServer::Then(Step step)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The lock is needed because run reads steps_ from its own thread.
    steps_.push_back(std::move(step));
    return *this;
}

FakeFtpServer& FakeFtpServer::Reply(const std::string& line)
{
    return Then([line](Session& s) { s.Send(line + "\r\n"); });
}

FakeFtpServer& FakeFtpServer::SendRaw(const std::string& bytes)
{
    return Then([bytes](Session& s) { s.Send(bytes); });
}

// Sends bytes in pieces of piece bytes with a pause after each; 10 bytes with piece 4 go out as 4,
// 4 and 2.
FakeFtpServer& FakeFtpServer::SendSplit(const std::string& bytes, std::size_t piece, int pauseMs)
{
    return Then([bytes, piece, pauseMs](Session& s) {
        for (std::size_t i = 0; i < bytes.size(); i += piece) {
            // A client that has given up (a time limit) ends the trickle quietly.
            if (s.ctrl < 0 || ::send(s.ctrl, bytes.data() + i, std::min(piece, bytes.size() - i), MSG_NOSIGNAL) < 0)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        }
    });
}

// Repeats line into a chunk of at least 64 KiB and sends it until total is reached or the client
// stops reading. The non-blocking send after POLLOUT turns a full buffer into EAGAIN and a retry
// instead of a hang. The count sent, which can exceed total by part of a chunk, is left for
// EndlessSent.
FakeFtpServer& FakeFtpServer::SendEndless(const std::string& line, std::int64_t total)
{
    return Then([line, total](Session& s) {
        std::string chunk;
        while (chunk.size() < 65536)
            chunk += line + "\r\n";
        std::int64_t sent = 0;
        while (sent < total && s.ctrl >= 0 && waitFd(s.ctrl, POLLOUT, kWaitMs)) {
            const ssize_t k = ::send(s.ctrl, chunk.data(), chunk.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (k < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            if (k <= 0)
                break;  // the client gave up reading: that is the point
            sent += k;
        }
        std::lock_guard<std::mutex> lock(s.owner_.mutex_);
        s.owner_.endlessSent_ = sent;
    });
}

FakeFtpServer& FakeFtpServer::Expect(const std::string& command)
{
    return Then([command](Session& s) {
        const std::string got = s.ReadCommand();
        const bool wild = !command.empty() && command.back() == '*';
        // A trailing "*" makes command a prefix, so "RETR *" matches "RETR a.txt"; without it the
        // line must match exactly.
        const bool ok = wild ? got.compare(0, command.size() - 1, command, 0, command.size() - 1) == 0 : got == command;
        if (!ok)
            s.Fail("expected \"" + command + "\", got \"" + got + "\"");
    });
}

FakeFtpServer& FakeFtpServer::Pause(int ms)
{
    return Then([ms](Session&) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); });
}

FakeFtpServer& FakeFtpServer::CloseControl()
{
    return Then([](Session& s) { s.CloseControl(); });
}

// Drops the current connections and waits on the same listening socket for the client's next
// control connection, on which later steps run.
FakeFtpServer& FakeFtpServer::AcceptNext()
{
    return Then([](Session& s) {
        s.CloseControl();
        closeFd(s.data);
        closeFd(s.pasvListen);
        if (!s.AcceptControl())
            s.Fail("no second control connection");
    });
}

FakeFtpServer& FakeFtpServer::ExpectPort()
{
    return Then([](Session& s) {
        const std::string got = s.ReadCommand();
        int f[6];
        if (got.rfind("PORT ", 0) != 0 ||
            std::sscanf(got.c_str() + 5, "%d,%d,%d,%d,%d,%d", &f[0], &f[1], &f[2], &f[3], &f[4], &f[5]) != 6)
            s.Fail("expected PORT, got \"" + got + "\"");
        s.portHost = std::to_string(f[0]) + "." + std::to_string(f[1]) + "." + std::to_string(f[2]) + "." + std::to_string(f[3]);
        s.portPort = f[4] * 256 + f[5];
        s.Send("200 PORT command successful.\r\n");
    });
}

// Opens a fresh listener and puts its port into the first "%p1" and "%p2" of format; port 40000
// gives 156 and 64, since 156*256+64 = 40000.
FakeFtpServer& FakeFtpServer::ExpectPasv(const std::string& format)
{
    return Then([format](Session& s) {
        const std::string got = s.ReadCommand();
        if (got != "PASV")
            s.Fail("expected PASV, got \"" + got + "\"");
        closeFd(s.pasvListen);
        int port = 0;
        s.pasvListen = listenLoopback(port);
        std::string reply = format;
        auto put = [&](const std::string& key, int value) {
            const std::size_t at = reply.find(key);
            if (at != std::string::npos)
                reply.replace(at, key.size(), std::to_string(value));
        };
        put("%p1", port / 256);
        put("%p2", port % 256);
        s.Send(reply + "\r\n");
    });
}

// A pending PASV listener means passive mode: accept on it, then close it. Otherwise, in active
// mode, connect from fromAddress to the address taken from PORT.
FakeFtpServer& FakeFtpServer::DataOpen(const std::string& fromAddress)
{
    return Then([fromAddress](Session& s) {
        closeFd(s.data);
        if (s.pasvListen >= 0) {
            s.data = acceptWithin(s.pasvListen, kWaitMs);
            closeFd(s.pasvListen);
        } else {
            s.data = connectFrom(fromAddress, s.portHost, s.portPort);
        }
        if (s.data < 0)
            s.Fail("data connection could not be made");
    });
}

FakeFtpServer& FakeFtpServer::DataSend(const std::string& bytes)
{
    return Then([bytes](Session& s) { sendAll(s.data, bytes.data(), bytes.size()); });
}

// Sends the position pattern in 64 KiB chunks, and stops quietly when the client closes the
// connection.
FakeFtpServer& FakeFtpServer::DataSendPattern(std::int64_t total)
{
    return Then([total](Session& s) {
        std::int64_t sent = 0;
        while (sent < total) {
            const std::int64_t n = std::min<std::int64_t>(65536, total - sent);
            const std::string chunk = Pattern(sent, n);
            const ssize_t k = ::send(s.data, chunk.data(), chunk.size(), MSG_NOSIGNAL);
            if (k <= 0)
                return;  // the client closed the data connection: that is the point
            sent += k;
        }
    });
}

// Reads until the client closes the connection, and fails after 10 seconds without data. noteData
// runs on every read so that LastDataTime moves while the transfer is still going.
FakeFtpServer& FakeFtpServer::DataReceiveAll()
{
    return Then([](Session& s) {
        std::string got;
        char buf[65536];
        for (;;) {
            if (!waitFd(s.data, POLLIN, kWaitMs)) {
                s.Fail("data connection not closed by the client");
                break;
            }
            const ssize_t n = ::recv(s.data, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            got.append(buf, static_cast<std::size_t>(n));
            s.owner_.noteData(n);
        }
        std::lock_guard<std::mutex> lock(s.owner_.mutex_);
        s.owner_.dataReceived_ += got;
    });
}

// Caps reading at bytesPerSecond: due = elapsed_ms*rate/1000 - received. At 1000 B/s, after 250 ms
// with 200 bytes in, up to 50 more may be read; at 0 or below it sleeps 5 ms instead.
FakeFtpServer& FakeFtpServer::DataReceiveSlowly(std::int64_t bytesPerSecond)
{
    return Then([bytesPerSecond](Session& s) {
        std::string got;
        char buf[16384];
        const auto start = std::chrono::steady_clock::now();
        for (;;) {
            const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
            const std::int64_t due = elapsed.count() * bytesPerSecond / 1000 - static_cast<std::int64_t>(got.size());
            if (due <= 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            if (!waitFd(s.data, POLLIN, kWaitMs)) {
                s.Fail("data connection not ended by the client");
                break;
            }
            const ssize_t n = ::recv(s.data, buf, static_cast<std::size_t>(std::min<std::int64_t>(due, sizeof buf)), 0);
            if (n <= 0)
                break;  // the end of the data, or a reset
            got.append(buf, static_cast<std::size_t>(n));
            s.owner_.noteData(n);
        }
        std::lock_guard<std::mutex> lock(s.owner_.mutex_);
        s.owner_.dataReceived_ += got;
    });
}

void FakeFtpServer::noteData(std::int64_t n)
{
    std::lock_guard<std::mutex> lock(mutex_);
    dataCount_ += n;
    lastData_ = std::chrono::steady_clock::now();
}

std::chrono::steady_clock::time_point FakeFtpServer::LastDataTime() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return lastData_;
}

FakeFtpServer& FakeFtpServer::DataClose()
{
    return Then([](Session& s) { closeFd(s.data); });
}

// SO_LINGER with a zero time makes close send a reset rather than a normal end, so the client sees
// an abort.
FakeFtpServer& FakeFtpServer::DataReset()
{
    return Then([](Session& s) {
        if (s.data >= 0) {
            const linger reset {1, 0};
            ::setsockopt(s.data, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        }
        closeFd(s.data);
    });
}

// Connects to the client's PORT address from another local address and records one result:
// "refused", "still-open" if nothing happens within 10 seconds, "got-bytes", or "closed-unread".
FakeFtpServer& FakeFtpServer::ForeignDataAttempt(const std::string& foreignAddress)
{
    return Then([foreignAddress](Session& s) {
        int fd = connectFrom(foreignAddress, s.portHost, s.portPort);
        std::string result;
        if (fd < 0) {
            result = "refused";
        } else {
            // A probe the client must never read as data.
            const std::string probe = "FOREIGN-DATA";
            ::send(fd, probe.data(), probe.size(), MSG_NOSIGNAL);
            char c;
            if (!waitFd(fd, POLLIN, kWaitMs))
                result = "still-open";
            else
                result = ::recv(fd, &c, 1, 0) > 0 ? "got-bytes" : "closed-unread";
            closeFd(fd);
        }
        std::lock_guard<std::mutex> lock(s.owner_.mutex_);
        s.owner_.foreignResult_ = result;
    });
}

std::vector<std::string> FakeFtpServer::Commands() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return commands_;
}

std::string FakeFtpServer::DataReceived() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return dataReceived_;
}

std::int64_t FakeFtpServer::EndlessSent() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return endlessSent_;
}

std::vector<std::string> FakeFtpServer::Failures() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return failures_;
}

std::string FakeFtpServer::ForeignResult() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return foreignResult_;
}

// Polls done_ every 5 ms; returns false if the thread is still running at the deadline.
bool FakeFtpServer::Join(int timeoutMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done_) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void FakeFtpServer::run()
{
    Session s(*this);
    try {
        if (!s.AcceptControl()) {
            done_ = true;
            return;
        }
        // Each step is copied under the lock but run outside it, because steps themselves take
        // mutex_ through noteData, Fail and the result fields.
        for (std::size_t i = 0;; ++i) {
            Step step;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (i >= steps_.size())
                    break;
                step = steps_[i];
            }
            step(s);
        }
        // The script is over: record what else comes until the client goes away.
        while (!stop_ && s.ctrl >= 0) {
            if (!waitFd(s.ctrl, POLLIN, 50))
                continue;
            char buf[4096];
            const ssize_t n = ::recv(s.ctrl, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            s.inbuf.append(buf, static_cast<std::size_t>(n));
            std::size_t lf;
            while ((lf = s.inbuf.find('\n')) != std::string::npos) {
                std::string line = s.inbuf.substr(0, lf);
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                s.inbuf.erase(0, lf + 1);
                std::lock_guard<std::mutex> lock(mutex_);
                commands_.push_back(line);
            }
        }
    } catch (const ScriptAbort&) {
    } catch (const std::exception& e) {
        std::lock_guard<std::mutex> lock(mutex_);
        failures_.push_back(e.what());
    }
    // done_ is set on every way out, so Join cannot wait forever once run has ended.
    done_ = true;
}

// ---------------------------------------------------------------------------------------------

FakeFtpServer::Session::~Session()
{
    closeFd(ctrl);
    closeFd(data);
    closeFd(pasvListen);
}

// Waits in 50 ms slices so that stop_ can end it, and returns false only when stopping.
bool FakeFtpServer::Session::AcceptControl()
{
    while (!owner_.stop_) {
        const int fd = acceptWithin(owner_.listenFd_, 50);
        if (fd >= 0) {
            ctrl = fd;
            inbuf.clear();
            return true;
        }
    }
    return false;
}

std::string FakeFtpServer::Session::ReadCommand()
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    for (;;) {
        // A line may already be waiting in inbuf from an earlier recv, so the buffer is checked
        // before reading more.
        const std::size_t lf = inbuf.find('\n');
        if (lf != std::string::npos) {
            std::string line = inbuf.substr(0, lf);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            inbuf.erase(0, lf + 1);
            std::lock_guard<std::mutex> lock(owner_.mutex_);
            owner_.commands_.push_back(line);
            return line;
        }
        // Fails if the connection is closed, the server is stopping, or 10 seconds pass without a
        // full line.
        if (ctrl < 0 || owner_.stop_ || std::chrono::steady_clock::now() > until)
            Fail("no command arrived");
        if (!waitFd(ctrl, POLLIN, 50))
            continue;
        char buf[4096];
        const ssize_t n = ::recv(ctrl, buf, sizeof buf, 0);
        if (n <= 0)
            Fail("control connection closed while a command was expected");
        inbuf.append(buf, static_cast<std::size_t>(n));
    }
}

void FakeFtpServer::Session::Send(const std::string& bytes)
{
    // A closed connection is recorded as a failure instead of sending on -1.
    if (ctrl < 0)
        Fail("send on a closed control connection");
    sendAll(ctrl, bytes.data(), bytes.size());
}

void FakeFtpServer::Session::Fail(const std::string& what)
{
    {
        std::lock_guard<std::mutex> lock(owner_.mutex_);
        owner_.failures_.push_back(what);
    }
    // Fail always throws, so code after a call to Fail in a step never runs.
    throw ScriptAbort {};
}

void FakeFtpServer::Session::CloseControl()
{
    closeFd(ctrl);
}

}  // namespace quendtest
