#include "NetTCP.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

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

bool contains(const std::vector<int>& codes, int code)
{
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

std::size_t dataBlockSize(int size, const char* which)
{
    if (size > TNetTCPConnection::MaxDataBlockSize)
        throw ENetException(std::string("The ") + which + " buffer size of " + std::to_string(size) +
                            " bytes is too large (at most " + std::to_string(TNetTCPConnection::MaxDataBlockSize) + ").");
    return static_cast<std::size_t>(std::max(1, size));
}

std::vector<char> newDataBuffer(std::size_t size, const char* which)
{
    try {
        return std::vector<char>(size);
    } catch (const std::bad_alloc&) {
        throw ENetException(std::string("Not enough memory for a ") + which + " buffer of " + std::to_string(size) + " bytes.");
    }
}

// What is left of a time limit that started at `since`, for the next wait: -1 without a limit,
// 0 once it has run out.
int remainingMs(int limitMs, std::int64_t since)
{
    if (limitMs <= 0)
        return -1;
    return static_cast<int>(std::max<std::int64_t>(0, since + limitMs - NetNowMs()));
}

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

TNetTCPConnection::~TNetTCPConnection()
{
    if (sendPending_)
        socket_.Abort();
}

void TNetTCPConnection::CheckDataBufferSizes() const
{
    dataBlockSize(RecvBufferSize, "receive");
    dataBlockSize(SendBufferSize, "send");
}

void TNetTCPConnection::AttachSocket(TNetSocket&& s)
{
    socket_ = std::move(s);
    ++serial_;
    inBuffer_.Clear();
    reply_.Reset();
    lastCommand_.clear();
    lateClosingReply_ = false;
}

void TNetTCPConnection::CloseSocket()
{
    if (sendPending_)
        socket_.Abort();
    else
        socket_.Close();
    sendPending_ = false;
    ++serial_;
    inBuffer_.Clear();
    reply_.Reset();
    lateClosingReply_ = false;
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

void TNetTCPConnection::OutOfStep()
{
    inBuffer_.Clear();
    reply_.Reset();
    Disconnect();
}

bool TNetTCPConnection::Connected()
{
    if (!socket_.Valid())
        return false;
    try {
        ReadAvailable();
    } catch (const ENetConnClosedGracefully&) {
        return false;  // the peer has gone: disconnected, with its events
    } catch (const ENetSocketError&) {
        return false;
    }
    return socket_.Valid();
}

void TNetTCPConnection::CheckSocket() const
{
    if (!socket_.Valid())
        throw ENetNotConnected(kNetNotConnectedText);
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
        throw ENetNotConnected(kNetNotConnectedText);
}

bool TNetTCPConnection::ReadAvailable()
{
    CheckSocket();
    char buf[65536];
    for (;;) {
        const ssize_t n = ::recv(socket_.Fd(), buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) {
            // The buffer first: the intercept is the application's code and may disconnect.
            inBuffer_.Append(buf, static_cast<std::size_t>(n));
            if (Intercept)
                Intercept->Receive(std::string_view(buf, static_cast<std::size_t>(n)));
            return true;
        }
        if (n == 0) {
            Disconnect();
            throw ENetConnClosedGracefully(kNetClosedGracefullyText);
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return false;
        const int err = errno;
        Disconnect();
        NetRaiseSocketError(err);
    }
}

void TNetTCPConnection::ReadFromStack(int maxMs)
{
    if (!ReadAvailable())
        WaitStep(POLLIN, maxMs);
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

bool TNetTCPConnection::TakeReplyLines()
{
    inBuffer_.SetMaxLineLength(MaxLineLength);
    try {
        while (!reply_.Complete()) {
            const std::optional<std::string> line = inBuffer_.NextLine();
            if (!line)
                return false;
            reply_.AddLine(*line);
        }
        return true;
    } catch (const ENetMaxLineLengthExceeded&) {
        // The rest of that line, and so where the next reply begins, can no longer be found.
        OutOfStep();
        throw;
    } catch (const ENetReplyTooLong&) {
        OutOfStep();
        throw;
    }
}

int TNetTCPConnection::GetResponse(std::initializer_list<int> accepted)
{
    return GetResponse(std::vector<int>(accepted));
}

namespace {

// What a command's wait for its reply raises when ReadTimeout runs out.
std::function<void()> ReadTimeoutRaiser(int limitMs)
{
    return [limitMs] { throw ENetReadTimeout("The server sent no reply within " + NetDurationText(limitMs) + "."); };
}

}  // namespace

int TNetTCPConnection::GetResponse(const std::vector<int>& accepted, bool preliminaryTaken)
{
    return ReadReply(accepted, ReadTimeout, ReadTimeoutRaiser(ReadTimeout), preliminaryTaken);
}

int TNetTCPConnection::GetResponseWithin(const std::vector<int>& accepted, int timeoutMs,
                                         const std::string& timeoutText, bool preliminaryTaken)
{
    return ReadReply(accepted, std::max(1, timeoutMs), [&timeoutText] { throw ENetDataTimeout(timeoutText); },
                     preliminaryTaken);
}

int TNetTCPConnection::ReadReply(const std::vector<int>& accepted, int limitMs,
                                 const std::function<void()>& raiseTimeLimit, bool preliminaryTaken)
{
    TakeReply(limitMs, raiseTimeLimit);
    return CheckReply(accepted, false, preliminaryTaken);
}

void TNetTCPConnection::TakeReply(int limitMs, const std::function<void()>& raiseTimeLimit)
{
    CheckSocket();
    const std::int64_t start = NetNowMs();
    while (!TakeReplyLines()) {
        const int wait = remainingMs(limitMs, start);
        if (wait == 0) {
            OutOfStep();
            raiseTimeLimit();
        }
        ReadFromStack(wait);
    }
    LastCmdResult = reply_.Reply();
    reply_.Reset();
}

int TNetTCPConnection::CheckReply(const std::vector<int>& accepted, bool refusalsReturned, bool preliminaryTaken)
{
    const int code = LastCmdResult.NumericCode;
    // A reply that cannot belong to the command: no reply code at all, or a preliminary reply
    // to a command that has none, which another reply follows that the next command would take
    // for its own.
    if (!NetReplyCodeWellFormed(LastCmdResult) || (code < 200 && !preliminaryTaken && !contains(accepted, code)))
        RaiseStray(LastCmdResult);
    if (!NetReplyAccepted(code, accepted) && !(refusalsReturned && code >= 400))
        throw ENetProtocolReplyError(code, LastCmdResult.JoinedText());
    return code;
}

void TNetTCPConnection::RaiseStray(const TNetRFCReply& reply)
{
    OutOfStep();
    // Before any command it is the greeting's place: a 120 ("ready in a while") or no reply at
    // all, raised as the refusal it is.
    if (lastCommand_.empty())
        throw ENetProtocolReplyError(reply.NumericCode, reply.JoinedText());
    throw ENetStrayReply(StrayReplyText(lastCommand_, reply));
}

bool TNetTCPConnection::TakeLateClosingReply(const TNetRFCReply& reply)
{
    const bool awaited = lateClosingReply_;
    lateClosingReply_ = false;
    return awaited && NetReplyCodeWellFormed(reply) && (reply.NumericCode == 225 || reply.NumericCode == 226);
}

int TNetTCPConnection::ReadCommandReply(const std::vector<int>& accepted, bool refusalsReturned)
{
    const int limit = ReadTimeout;
    const std::function<void()> raiseTimeLimit = ReadTimeoutRaiser(limit);
    TakeReply(limit, raiseTimeLimit);
    if (TakeLateClosingReply(LastCmdResult))
        TakeReply(limit, raiseTimeLimit);  // dropped (the wire log shows it): the command's own follows
    const int code = LastCmdResult.NumericCode;
    if (NetReplyCodeWellFormed(LastCmdResult) && IsTransferOnlyReplyTo(lastCommand_, code)) {
        // A transfer's reply to a command that is none: another command's, and the command's own
        // follows it, or the server's state is unknown.
        const TNetRFCReply stray = LastCmdResult;
        TakeReply(std::max(1, StrayReplyTimeout), [&] { throw ENetStrayReply(StrayReplyText(lastCommand_, stray)); });
        if (NetReplyCodeWellFormed(LastCmdResult) && IsTransferOnlyReplyTo(lastCommand_, LastCmdResult.NumericCode))
            RaiseStray(stray);
    } else if (NetReplyCodeWellFormed(LastCmdResult) && code >= 200 && !ReplyCanAnswer(lastCommand_, code, accepted) &&
               TakeReplyLines()) {
        // A positive reply the command does not accept, with another one right behind it: the
        // first answered something else (a second answer to the command before). Alone it is
        // the command's own odd answer, raised below as a refusal.
        TakeReply(limit, raiseTimeLimit);
    }
    return CheckReply(accepted, refusalsReturned);
}

void TNetTCPConnection::WriteCommand(const std::string& command)
{
    CheckSocket();
    while (!inBuffer_.Empty() || !reply_.Empty() || (ReadAvailable() && socket_.Valid())) {
        // Something came while no command was waiting: a reply an earlier command was given up
        // on, or a notice before the server closes (421). The command about to go out would take
        // it for its own answer.
        const bool complete = TakeReplyLines();
        if (!complete && !reply_.HasLines() && inBuffer_.Empty()) {
            reply_.Reset();  // blank lines only: they belong to no reply
            break;
        }
        if (!complete) {
            OutOfStep();
            throw ENetStrayReply("The server sent text that answers no command.");
        }
        const TNetRFCReply unread = reply_.Reply();
        reply_.Reset();
        if (TakeLateClosingReply(unread))
            continue;  // dropped: it is on the wire log
        lastCommand_ = command;
        LastCmdResult = unread;
        RaiseStray(unread);
    }
    lastCommand_ = command;
    WriteLn(command);
}

int TNetTCPConnection::SendCmd(const std::string& command, std::initializer_list<int> accepted)
{
    return SendCmd(command, std::vector<int>(accepted));
}

int TNetTCPConnection::SendCmd(const std::string& command, const std::vector<int>& accepted, bool refusalsReturned)
{
    WriteCommand(command);
    return ReadCommandReply(accepted, refusalsReturned);
}

void TNetTCPConnection::WriteLn(const std::string& text)
{
    // The one place every command line passes: a CR or LF inside would put a second command on
    // the wire.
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
    SendAll(static_cast<const char*>(data), len);
}

void TNetTCPConnection::SendAll(const char* p, std::size_t len)
{
    while (len > 0) {
        CheckSocket();
        const ssize_t n = ::send(socket_.Fd(), p, len, MSG_NOSIGNAL);
        if (n > 0) {
            p += n;
            len -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            WaitStep(POLLOUT);
            continue;
        }
        NetRaiseSocketError(n < 0 ? errno : EPIPE);
    }
}

// ---------------------------------------------------------------------------------------------

int TNetTCPConnection::ReplyWatchFd() const
{
    return socket_.Valid() && !reply_.Complete() ? socket_.Fd() : -1;
}

void TNetTCPConnection::CheckReplyDuringData(bool readable)
{
    if (!socket_.Valid() || reply_.Complete())
        return;
    if (readable)
        ReadAvailable();
    if (!TakeReplyLines())
        return;
    const TNetRFCReply reply = reply_.Reply();
    const bool wellFormed = NetReplyCodeWellFormed(reply);
    // A 226 may well come before the last data has been read: it waits for the closing read.
    if (wellFormed && reply.NumericCode >= 200 && reply.NumericCode < 400)
        return;
    LastCmdResult = reply;
    reply_.Reset();
    if (!wellFormed || reply.NumericCode < 200)
        RaiseStray(reply);
    throw ENetProtocolReplyError(reply.NumericCode, reply.JoinedText());
}

void TNetTCPConnection::WaitData(int fd, short events, int maxMs)
{
    pollfd p[2] = {{fd, events, 0}, {-1, POLLIN, 0}};
    nfds_t count = 1;
    if (Watch.Fd) {
        p[1].fd = Watch.Fd();
        if (p[1].fd >= 0)
            count = 2;
    }
    int step = TNetAntiFreeze::IdleTimeOut();
    if (maxMs >= 0 && maxMs < step)
        step = maxMs;
    ::poll(p, count, step);
    // Every step, not only when the poll saw bytes: lines may already sit in the command
    // connection's buffer, read there together with the 1xx reply.
    if (Watch.Check)
        Watch.Check(count == 2 && (p[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0);
    TNetAntiFreeze::DoIdle();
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
    const std::size_t block = dataBlockSize(RecvBufferSize, "receive");
    std::vector<char> buf = newDataBuffer(std::max(kDataChunk, block * 2), "receive");
    const int idleLimit = ReadTimeout;
    BeginWork(wkRead, 0);
    try {
        std::size_t have = inBuffer_.TakeRaw(buf.data(), buf.size());
        std::int64_t lastData = NetNowMs();
        for (;;) {
            // Hand out the complete blocks: progress first, then the bytes, as the copy loop
            // has always done (an abort from OnWork still keeps the block it was told of).
            std::size_t off = 0;
            while (have - off >= block && socket_.Valid()) {
                DoWork(wkRead, static_cast<std::int64_t>(block));
                dest.Write(buf.data() + off, static_cast<std::int64_t>(block));
                off += block;
            }
            if (!socket_.Valid())
                break;  // closed from this side: end quietly, the rest is dropped
            if (off > 0) {
                std::memmove(buf.data(), buf.data() + off, have - off);
                have -= off;
            }
            const ssize_t n = ::recv(socket_.Fd(), buf.data() + have, buf.size() - have, 0);
            if (n > 0) {
                have += static_cast<std::size_t>(n);
                lastData = NetNowMs();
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
                const int wait = remainingMs(idleLimit, lastData);
                if (wait == 0)
                    throw ENetDataTimeout("The server sent no data within " + NetDurationText(idleLimit) + ".");
                WaitData(socket_.Fd(), POLLIN, wait);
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
    const std::int64_t total = std::max<std::int64_t>(0, end - pos);
    const std::size_t block = dataBlockSize(SendBufferSize, "send");
    std::vector<char> buf = newDataBuffer(std::max(kDataChunk, block), "send");
    const int idleLimit = ReadTimeout;
    BeginWork(wkWrite, total);
    try {
        // Progress is told for what the socket has taken, not for what was handed to it: the
        // kernel's send buffer can hold seconds of a slow link, and a Stop acts at the next
        // progress event. The sends themselves stay large and take whatever the kernel accepts.
        std::int64_t taken = 0;
        std::int64_t reported = 0;
        std::size_t have = 0;
        std::size_t sent = 0;
        std::int64_t lastTaken = NetNowMs();
        // Until the server confirms it, whatever the kernel still holds is dropped at a close.
        sendPending_ = total > 0;
        while (reported < total) {
            if (!socket_.Valid())
                throw ENetConnClosedGracefully(kNetClosedGracefullyText);
            if (sent == have) {
                const auto want = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(buf.size()), end - pos));
                have = 0;
                sent = 0;
                while (have < want) {
                    const std::int64_t n = src.Read(buf.data() + have, static_cast<std::int64_t>(want - have));
                    if (n <= 0)
                        throw EReadError("No data to read.");
                    have += static_cast<std::size_t>(n);
                }
                pos += static_cast<std::int64_t>(have);
            }
            const ssize_t n = ::send(socket_.Fd(), buf.data() + sent, have - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                sent += static_cast<std::size_t>(n);
                taken += n;
                lastTaken = NetNowMs();
                while (reported < taken && (taken - reported >= static_cast<std::int64_t>(block) || taken == total)) {
                    const std::int64_t part = std::min<std::int64_t>(static_cast<std::int64_t>(block), taken - reported);
                    reported += part;
                    DoWork(wkWrite, part);
                    // Stopped, also at the last block: what the socket took may not have reached
                    // the server, and the reset dropped it.
                    if (!socket_.Valid())
                        throw ENetConnClosedGracefully(kNetClosedGracefullyText);
                }
                TNetAntiFreeze::DoIdleIfDue();
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                const int wait = remainingMs(idleLimit, lastTaken);
                if (wait == 0)
                    throw ENetDataTimeout("The server took no data within " + NetDurationText(idleLimit) + ".");
                WaitData(socket_.Fd(), POLLOUT, wait);
                continue;
            }
            NetRaiseSocketError(n < 0 ? errno : EPIPE);
        }
        // The end of the data, not a close: until the closing reply a Stop can still reset the
        // connection, so what the kernel holds never reaches the server.
        if (socket_.Valid())
            ::shutdown(socket_.Fd(), SHUT_WR);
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

bool TNetSimpleServer::Listen()
{
    if (!listener_.Valid())
        return false;
    const std::int64_t start = NetNowMs();
    const int limit = std::max(1, ListenTimeout);
    std::int64_t repliedAt = -1;  // when the watched connection was first seen holding the transfer's end
    for (;;) {
        sockaddr_in peer {};
        socklen_t len = sizeof peer;
        const int fd = ::accept4(listener_.Fd(), reinterpret_cast<sockaddr*>(&peer), &len,
                                 SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            TNetSocket conn(fd);
            // Only the server we talk to may deliver the data; anyone else who races for the
            // port is turned away unread. A server that opens its data connections from another
            // of its addresses would have nothing more to send: the transfer ends here.
            const std::string from = NetIPv4ToText(peer.sin_addr);
            if (!AcceptFromIP.empty() && from != AcceptFromIP)
                throw ENetNoDataConnection("The data connection came from " + from + ", not from the server's address " +
                                           AcceptFromIP + ", and was refused.");
            listener_.Close();
            AttachSocket(std::move(conn));
            return true;
        }
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            NetRaiseSocketError(errno);
        int wait = remainingMs(limit, start);
        if (wait == 0)
            throw ENetDataTimeout("The server did not open the data connection within " + NetDurationText(limit) + ".");
        if (repliedAt >= 0) {
            // A server connects before it sends its data and its 226, so its connection is
            // normally queued by now; only a handshake whose last packet was lost (and is sent
            // again) can still be on its way, and that takes a retransmission, not longer.
            const int grace = remainingMs(std::max(0, LateConnectGrace), repliedAt);
            if (grace == 0) {
                const TNetSockName name = ListeningName();
                throw ENetNoDataConnection("The server ended the transfer without opening the data connection to " +
                                           name.Address + ":" + std::to_string(name.Port) + ".");
            }
            wait = std::min(wait, grace);
        }
        WaitData(listener_.Fd(), POLLIN, wait);
        if (!listener_.Valid())
            return false;
        if (repliedAt < 0 && Watch.Replied && Watch.Replied())
            repliedAt = NetNowMs();
    }
}

void TNetSimpleServer::CloseSocket()
{
    listener_.Close();
    TNetTCPConnection::CloseSocket();
}
