#include "NetTCP.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "NetFTPParse.h"

namespace {

std::function<void()>& idleHook()
{
    static std::function<void()> hook;
    return hook;
}

int g_idleTimeOut = 20;
std::int64_t g_lastIdleMs = 0;

// A copy loop that never waits still runs the hook this often.
constexpr int kIdleDueMs = 5;
// Socket reads and file writes of the data path are made this large, whatever the block size
// of the work events.
constexpr std::size_t kDataChunk = 256 * 1024;

std::string durationText(int ms)
{
    return ms % 1000 == 0 ? std::to_string(ms / 1000) + " seconds" : std::to_string(ms) + " ms";
}

const char* const kClosedGracefully = "Connection Closed Gracefully.";
const char* const kNotConnected = "Not connected.";

}  // namespace

// ---------------------------------------------------------------------------------------------

void TNetAntiFreeze::SetOnIdle(std::function<void()> hook) { idleHook() = std::move(hook); }
bool TNetAntiFreeze::Active() { return static_cast<bool>(idleHook()); }
void TNetAntiFreeze::SetIdleTimeOut(int ms) { g_idleTimeOut = std::clamp(ms, 1, 125); }
int TNetAntiFreeze::IdleTimeOut() { return g_idleTimeOut; }

void TNetAntiFreeze::DoIdle()
{
    g_lastIdleMs = NetNowMs();
    if (idleHook()) {
        // A copy: the hook may replace itself.
        auto hook = idleHook();
        hook();
    }
}

void TNetAntiFreeze::DoIdleIfDue()
{
    if (NetNowMs() - g_lastIdleMs >= std::min(kIdleDueMs, g_idleTimeOut))
        DoIdle();
}

void TNetLogEvent::Receive(std::string_view block)
{
    if (OnReceived)
        OnReceived(std::string(block));
}

void TNetLogEvent::Send(std::string_view block)
{
    if (OnSent)
        OnSent(std::string(block));
}

void TNetComponent::DoStatus(TNetStatus status, const std::string& text)
{
    if (OnStatus)
        OnStatus(this, status, text);
}

// ---------------------------------------------------------------------------------------------

TNetTCPConnection::TNetTCPConnection() = default;
TNetTCPConnection::~TNetTCPConnection() = default;

void TNetTCPConnection::AttachSocket(TNetSocket&& s)
{
    socket_ = std::move(s);
    ++serial_;
    inBuffer_.Clear();
}

void TNetTCPConnection::CloseSocket()
{
    socket_.Close();
    ++serial_;
    inBuffer_.Clear();
}

void TNetTCPConnection::Disconnect()
{
    if (!socket_.Valid())
        return;
    DoStatus(stDisconnecting, "Disconnecting.");
    CloseSocket();
    if (OnDisconnected)
        OnDisconnected(this);
    DoStatus(stDisconnected, "Disconnected.");
}

bool TNetTCPConnection::Connected()
{
    if (!socket_.Valid())
        return false;
    const short re = NetPollOnce(socket_.Fd(), POLLIN, 0);
    if (re & (POLLIN | POLLHUP | POLLERR)) {
        char buf[16384];
        const ssize_t n = ::recv(socket_.Fd(), buf, sizeof buf, 0);
        if (n > 0) {
            inBuffer_.Append(buf, static_cast<std::size_t>(n));
            if (Intercept)
                Intercept->Receive(std::string_view(buf, static_cast<std::size_t>(n)));
        } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            Disconnect();
            return false;
        }
    }
    return socket_.Valid();
}

void TNetTCPConnection::CheckSocket() const
{
    if (!socket_.Valid())
        throw ENetNotConnected(kNotConnected);
}

void TNetTCPConnection::WaitStep(short events, int maxMs)
{
    CheckSocket();
    const std::uint64_t serial = serial_;
    int step = TNetAntiFreeze::IdleTimeOut();
    if (maxMs >= 0 && maxMs < step)
        step = maxMs;
    NetPollOnce(socket_.Fd(), events, step);
    TNetAntiFreeze::DoIdle();
    if (serial != serial_ || !socket_.Valid())
        throw ENetNotConnected(kNotConnected);
}

void TNetTCPConnection::ReadFromStack()
{
    CheckSocket();
    char buf[65536];
    for (;;) {
        const ssize_t n = ::recv(socket_.Fd(), buf, sizeof buf, 0);
        if (n > 0) {
            // The buffer first: the intercept is the application's code and may disconnect.
            inBuffer_.Append(buf, static_cast<std::size_t>(n));
            if (Intercept)
                Intercept->Receive(std::string_view(buf, static_cast<std::size_t>(n)));
            return;
        }
        if (n == 0) {
            Disconnect();
            throw ENetConnClosedGracefully(kClosedGracefully);
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            WaitStep(POLLIN);
            return;
        }
        const int err = errno;
        Disconnect();
        NetRaiseSocketError(err);
    }
}

std::string TNetTCPConnection::ReadLn()
{
    inBuffer_.SetMaxLineLength(MaxLineLength);
    for (;;) {
        if (auto line = inBuffer_.NextLine())
            return *line;
        ReadFromStack();
    }
}

int TNetTCPConnection::GetResponse(std::initializer_list<int> accepted)
{
    return GetResponse(std::vector<int>(accepted));
}

int TNetTCPConnection::GetResponse(const std::vector<int>& accepted)
{
    return GetResponseWithin(accepted, -1, std::string());
}

int TNetTCPConnection::GetResponseWithin(const std::vector<int>& accepted, int timeoutMs,
                                         const std::string& timeoutText)
{
    const std::int64_t deadline = timeoutMs >= 0 ? NetNowMs() + timeoutMs : -1;
    inBuffer_.SetMaxLineLength(MaxLineLength);
    TNetReplyAssembler assembler;
    for (;;) {
        if (auto line = inBuffer_.NextLine()) {
            if (assembler.AddLine(*line))
                break;
            continue;
        }
        if (deadline >= 0 && NetNowMs() >= deadline)
            throw ENetDataTimeout(timeoutText);
        ReadFromStack();
    }
    LastCmdResult = assembler.Reply();
    const int code = LastCmdResult.NumericCode;
    if (!NetReplyAccepted(code, accepted))
        throw ENetProtocolReplyError(code, LastCmdResult.JoinedText());
    return code;
}

int TNetTCPConnection::SendCmd(const std::string& command, std::initializer_list<int> accepted)
{
    return SendCmd(command, std::vector<int>(accepted));
}

int TNetTCPConnection::SendCmd(const std::string& command, const std::vector<int>& accepted)
{
    WriteLn(command);
    return GetResponse(accepted);
}

void TNetTCPConnection::WriteLn(const std::string& text)
{
    CheckCommandText(text);
    WriteBuffer((text + "\r\n").data(), text.size() + 2);
}

void TNetTCPConnection::WriteBuffer(const void* data, std::size_t len)
{
    CheckSocket();
    if (Intercept) {
        Intercept->Send(std::string_view(static_cast<const char*>(data), len));
        CheckSocket();
    }
    SendAll(static_cast<const char*>(data), len, false);
}

void TNetTCPConnection::SendAll(const char* p, std::size_t len, bool notConnectedIsClosed)
{
    auto closed = [&]() {
        if (notConnectedIsClosed)
            throw ENetConnClosedGracefully(kClosedGracefully);
        throw ENetNotConnected(kNotConnected);
    };
    while (len > 0) {
        if (!socket_.Valid())
            closed();
        const ssize_t n = ::send(socket_.Fd(), p, len, MSG_NOSIGNAL);
        if (n > 0) {
            p += n;
            len -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const std::uint64_t serial = serial_;
            NetPollOnce(socket_.Fd(), POLLOUT, TNetAntiFreeze::IdleTimeOut());
            TNetAntiFreeze::DoIdle();
            if (serial != serial_ || !socket_.Valid())
                closed();
            continue;
        }
        NetRaiseSocketError(n < 0 ? errno : EPIPE);
    }
}

// ---------------------------------------------------------------------------------------------

void TNetTCPConnection::BeginWork(TWorkMode mode, std::int64_t max)
{
    if (workNest_[mode]++ == 0) {
        workCount_[mode] = 0;
        if (OnWorkBegin)
            OnWorkBegin(this, mode, max);
    }
}

void TNetTCPConnection::DoWork(TWorkMode mode, std::int64_t count)
{
    if (workNest_[mode] > 0) {
        workCount_[mode] += count;
        if (OnWork)
            OnWork(this, mode, workCount_[mode]);
    }
}

void TNetTCPConnection::EndWork(TWorkMode mode)
{
    if (workNest_[mode] > 0 && --workNest_[mode] == 0) {
        if (OnWorkEnd)
            OnWorkEnd(this, mode);
    }
}

void TNetTCPConnection::ReadStreamUntilClose(TStream& dest)
{
    BeginWork(wkRead, 0);
    try {
        const std::size_t block = static_cast<std::size_t>(std::max(1, RecvBufferSize));
        std::vector<char> buf(std::max(kDataChunk, block * 2));
        std::size_t have = inBuffer_.TakeRaw(buf.data(), buf.size());
        bool open = true;
        while (open) {
            // Hand out the complete blocks: progress first, then the bytes, as the copy loop
            // has always done (an abort from OnWork still keeps the block it was told of).
            std::size_t off = 0;
            while (have - off >= block) {
                if (!socket_.Valid()) {
                    open = false;
                    break;
                }
                DoWork(wkRead, static_cast<std::int64_t>(block));
                dest.Write(buf.data() + off, static_cast<std::int64_t>(block));
                off += block;
            }
            if (!open || !socket_.Valid())
                break;  // closed from this side: end quietly, the rest is dropped
            if (off > 0) {
                std::memmove(buf.data(), buf.data() + off, have - off);
                have -= off;
            }
            const ssize_t n = ::recv(socket_.Fd(), buf.data() + have, buf.size() - have, 0);
            if (n > 0) {
                have += static_cast<std::size_t>(n);
                TNetAntiFreeze::DoIdleIfDue();
                continue;
            }
            if (n == 0) {
                // The peer has finished: the partial block goes out without a progress event.
                if (have > 0)
                    dest.Write(buf.data(), static_cast<std::int64_t>(have));
                CloseSocket();
                break;
            }
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                NetPollOnce(socket_.Fd(), POLLIN, TNetAntiFreeze::IdleTimeOut());
                TNetAntiFreeze::DoIdle();
                continue;
            }
            NetRaiseSocketError(errno);
        }
    } catch (...) {
        EndWork(wkRead);
        throw;
    }
    EndWork(wkRead);
}

void TNetTCPConnection::WriteStream(TStream& src, bool fromBeginning)
{
    if (fromBeginning)
        src.SetPosition(0);
    std::int64_t pos = src.Position();
    const std::int64_t end = src.Size();
    BeginWork(wkWrite, std::max<std::int64_t>(0, end - pos));
    try {
        const std::size_t block = static_cast<std::size_t>(std::max(1, SendBufferSize));
        const std::size_t cap = std::max(kDataChunk, block);
        std::vector<char> out(cap);
        std::size_t have = 0;
        while (pos < end) {
            const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(block), end - pos));
            std::size_t got = 0;
            while (got < want) {
                const std::int64_t n = src.Read(out.data() + have + got, static_cast<std::int64_t>(want - got));
                if (n <= 0)
                    throw EReadError("No data to read.");
                got += static_cast<std::size_t>(n);
            }
            if (!socket_.Valid())
                throw ENetConnClosedGracefully(kClosedGracefully);
            have += got;
            pos += static_cast<std::int64_t>(got);
            // The socket gets large sends; the last block is sent before its progress event,
            // so a stop that comes with the last block finds the upload complete.
            if (have + block > cap || pos >= end) {
                SendAll(out.data(), have, true);
                have = 0;
                TNetAntiFreeze::DoIdle();
            }
            DoWork(wkWrite, static_cast<std::int64_t>(got));
        }
    } catch (...) {
        EndWork(wkWrite);
        throw;
    }
    EndWork(wkWrite);
}

// ---------------------------------------------------------------------------------------------

void TNetTCPClient::Disconnect()
{
    if (connecting_)
        ++serial_;  // a connect waiting inside the idle hook gives up at its next step
    TNetTCPConnection::Disconnect();
}

void TNetTCPClient::Connect(int timeoutMs)
{
    if (socket_.Valid() || connecting_)
        throw ENetAlreadyConnected("Already connected.");
    connecting_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset {connecting_};

    const std::int64_t limit = timeoutMs > 0 ? timeoutMs : DefaultConnectTimeout;
    const std::int64_t deadline = NetNowMs() + limit;
    const std::uint64_t serial = serial_;
    auto checkCancel = [&]() {
        if (serial_ != serial)
            throw ENetConnectException("Connect cancelled.");
    };
    auto stepMs = [&]() {
        const std::int64_t left = deadline - NetNowMs();
        if (left <= 0)
            throw ENetConnectTimeout("Connect timed out.");
        return static_cast<int>(std::min<std::int64_t>(left, TNetAntiFreeze::IdleTimeOut()));
    };
    if (Port < 0 || Port > 65535)
        throw ENetConnectException("Invalid port " + std::to_string(Port) + ".");

    std::vector<in_addr> addresses;
    in_addr numeric {};
    if (NetParseIPv4(Host, numeric)) {
        addresses.push_back(numeric);
    } else {
        DoStatus(stResolving, "Resolving hostname " + Host + ".");
        checkCancel();
        TNetResolver resolver(Host);
        while (!resolver.WaitDone(stepMs())) {
            TNetAntiFreeze::DoIdle();
            checkCancel();
        }
        TNetAntiFreeze::DoIdle();
        checkCancel();
        addresses = resolver.Addresses();
        if (addresses.empty())
            throw ENetConnectException("Cannot resolve host name " + Host + ": " + resolver.Error());
    }

    int lastError = ECONNREFUSED;
    for (const in_addr& addr : addresses) {
        DoStatus(stConnecting, "Connecting to " + NetIPv4ToText(addr) + ".");
        checkCancel();
        TNetSocket s = NetNewStreamSocket();
        sockaddr_in sin {};
        sin.sin_family = AF_INET;
        sin.sin_port = htons(static_cast<std::uint16_t>(Port));
        sin.sin_addr = addr;
        if (::connect(s.Fd(), reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0) {
            if (errno != EINPROGRESS) {
                lastError = errno;
                continue;
            }
            for (;;) {
                const short re = NetPollOnce(s.Fd(), POLLOUT, stepMs());
                TNetAntiFreeze::DoIdle();
                checkCancel();
                if (re != 0)
                    break;
            }
            int err = 0;
            socklen_t len = sizeof err;
            ::getsockopt(s.Fd(), SOL_SOCKET, SO_ERROR, &err, &len);
            if (err != 0) {
                lastError = err;
                continue;
            }
        }
        int one = 1;
        ::setsockopt(s.Fd(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        AttachSocket(std::move(s));
        DoStatus(stConnected, "Connected.");
        return;
    }
    NetRaiseSocketError(lastError);
}

// ---------------------------------------------------------------------------------------------

void TNetSimpleServer::BeginListening()
{
    TNetSocket s = NetNewStreamSocket();
    sockaddr_in sin {};
    sin.sin_family = AF_INET;
    sin.sin_port = htons(static_cast<std::uint16_t>(BoundPort));
    if (BoundIP.empty())
        sin.sin_addr.s_addr = htonl(INADDR_ANY);
    else if (!NetParseIPv4(BoundIP, sin.sin_addr))
        NetRaiseSocketError(EINVAL);
    if (::bind(s.Fd(), reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0) {
        if (errno == EADDRINUSE)
            throw ENetCouldNotBindSocket("Could not bind socket. Address and port are already in use.");
        NetRaiseSocketError(errno);
    }
    if (::listen(s.Fd(), 15) != 0)
        NetRaiseSocketError(errno);
    listener_ = std::move(s);
    ++serial_;
}

void TNetSimpleServer::Listen()
{
    if (!listener_.Valid())
        throw ENetNotConnected(kNotConnected);
    const std::uint64_t serial = serial_;
    const std::int64_t deadline = NetNowMs() + std::max(1, ListenTimeout);
    for (;;) {
        sockaddr_in peer {};
        socklen_t len = sizeof peer;
        const int fd = ::accept4(listener_.Fd(), reinterpret_cast<sockaddr*>(&peer), &len,
                                 SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            TNetSocket conn(fd);
            // Only the server we talk to may deliver the data; anyone else who races for the
            // port is turned away unread.
            if (!AcceptFromIP.empty() && NetIPv4ToText(peer.sin_addr) != AcceptFromIP)
                continue;
            listener_.Close();
            AttachSocket(std::move(conn));
            return;
        }
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            NetRaiseSocketError(errno);
        const std::int64_t left = deadline - NetNowMs();
        if (left <= 0)
            throw ENetDataTimeout("The server did not open the data connection within " + durationText(ListenTimeout) + ".");
        NetPollOnce(listener_.Fd(), POLLIN, static_cast<int>(std::min<std::int64_t>(left, TNetAntiFreeze::IdleTimeOut())));
        TNetAntiFreeze::DoIdle();
        if (serial != serial_ || !listener_.Valid())
            throw ENetNotConnected(kNotConnected);
    }
}

void TNetSimpleServer::CloseSocket()
{
    listener_.Close();
    TNetTCPConnection::CloseSocket();
}
