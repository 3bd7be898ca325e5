#pragma once

// The socket layer the FTP component is built on: the idle hook that keeps the caller's event
// loop running while a call waits, status and work events, the command connection's intercept,
// TCP connections (client and one-shot listener) with line, reply and stream I/O.
//
// Every wait is a loop of short polls; after each poll the process-wide idle hook runs. The
// hook may do anything, including disconnecting, reconnecting or aborting the very connection
// that is waiting: every loop re-checks its socket after the hook and then returns or raises
// cleanly. Destroying a connection from inside the hook while one of its calls waits is not
// supported.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "NetException.h"
#include "NetReply.h"
#include "NetSocket.h"
#include "NetStream.h"

enum TNetStatus : std::uint8_t {
    stResolving = 0,
    stConnecting = 1,
    stConnected = 2,
    stDisconnecting = 3,
    stDisconnected = 4,
    stStatusText = 5,
    stTransferStarting = 6,
    stFtpReady = 7,
    stTransferAborted = 8,
};

enum TWorkMode : std::uint8_t { wkRead = 0, wkWrite = 1 };

class TNetComponent;

using TNetStatusEvent = std::function<void(TNetComponent* ASender, TNetStatus AStatus, const std::string& AStatusText)>;
using TNetWorkBeginEvent = std::function<void(TNetComponent* ASender, TWorkMode AWorkMode, std::int64_t AWorkCountMax)>;
using TNetWorkEvent = std::function<void(TNetComponent* ASender, TWorkMode AWorkMode, std::int64_t AWorkCount)>;
using TNetWorkEndEvent = std::function<void(TNetComponent* ASender, TWorkMode AWorkMode)>;
using TNetNotifyEvent = std::function<void(TNetComponent* ASender)>;

// The process-wide idle hook ("anti-freeze"). The client sets it to process its window events.
class TNetAntiFreeze {
public:
    static void SetOnIdle(std::function<void()> hook);
    static bool Active();
    // The poll step in ms (default 20, kept within 1..125).
    static void SetIdleTimeOut(int ms);
    static int IdleTimeOut();
    // Runs the hook once (nothing when none is set).
    static void DoIdle();
    // Runs the hook when at least a few ms have passed since it last ran; for copy loops
    // that never have to wait.
    static void DoIdleIfDue();
};

// Sees every block written to and read from a command connection.
class TNetConnectionIntercept {
public:
    virtual ~TNetConnectionIntercept() = default;
    virtual void Receive(std::string_view block) = 0;
    virtual void Send(std::string_view block) = 0;
};

// An intercept that passes the blocks to two handlers (the status log's).
class TNetLogEvent : public TNetConnectionIntercept {
public:
    std::function<void(const std::string& AText)> OnReceived;
    std::function<void(const std::string& AText)> OnSent;
    void Receive(std::string_view block) override;
    void Send(std::string_view block) override;
};

class TNetComponent {
public:
    virtual ~TNetComponent() = default;
    TNetComponent() = default;
    TNetComponent(const TNetComponent&) = delete;
    TNetComponent& operator=(const TNetComponent&) = delete;

    TNetStatusEvent OnStatus;
    void DoStatus(TNetStatus status, const std::string& text);
};

// A TCP connection: line and reply reading on the command connection, stream copies on data
// connections, work events.
class TNetTCPConnection : public TNetComponent {
public:
    TNetTCPConnection();
    ~TNetTCPConnection() override;

    int RecvBufferSize = 32768;
    int SendBufferSize = 32768;
    TNetWorkBeginEvent OnWorkBegin;
    TNetWorkEvent OnWork;
    TNetWorkEndEvent OnWorkEnd;
    TNetNotifyEvent OnDisconnected;
    std::shared_ptr<TNetConnectionIntercept> Intercept;
    std::size_t MaxLineLength = 16384;

    // The last reply read, and a copy of the greeting; both stay until replaced.
    TNetRFCReply LastCmdResult;
    TNetRFCReply Greeting;

    // True while the socket is open. Finds a peer that has closed (then disconnects, which
    // fires OnDisconnected, and answers false).
    bool Connected();
    // When connected: status 3, close the socket, OnDisconnected, status 4.
    virtual void Disconnect();
    // Marks the connection closed and closes its socket, without events (closing a data
    // connection from inside its own copy loop).
    virtual void CloseSocket();
    bool SocketOpen() const { return socket_.Valid(); }

    // Command connection I/O.
    void WriteLn(const std::string& text);  // text + CR LF, through the intercept
    void WriteBuffer(const void* data, std::size_t len);
    std::string ReadLn();
    // Reads one reply into LastCmdResult and checks its code (empty set: any code).
    int GetResponse(std::initializer_list<int> accepted);
    int GetResponse(const std::vector<int>& accepted);
    // The same with an overall bound; raises ENetDataTimeout with timeoutText when it runs out.
    int GetResponseWithin(const std::vector<int>& accepted, int timeoutMs, const std::string& timeoutText);
    // Writes the command, then reads and checks its reply.
    int SendCmd(const std::string& command, std::initializer_list<int> accepted);
    int SendCmd(const std::string& command, const std::vector<int>& accepted);

    // Data connection I/O.
    // Copies everything the peer sends into dest (from its position) until the peer closes or
    // this side closes the socket; OnWork per RecvBufferSize block.
    void ReadStreamUntilClose(TStream& dest);
    // Sends src (from 0 when fromBeginning, else from its position) to its end in
    // SendBufferSize blocks; OnWork per block.
    void WriteStream(TStream& src, bool fromBeginning);

    // Work events, nested per mode: only the outermost begin and end are reported.
    void BeginWork(TWorkMode mode, std::int64_t max);
    void DoWork(TWorkMode mode, std::int64_t count);
    void EndWork(TWorkMode mode);

    TNetSockName LocalName() const { return NetLocalName(socket_.Fd()); }
    TNetSockName PeerName() const { return NetPeerName(socket_.Fd()); }

protected:
    void AttachSocket(TNetSocket&& s);
    // One bounded wait for the socket's events, then the idle hook. Raises ENetNotConnected
    // when the socket was closed or replaced meanwhile.
    void WaitStep(short events, int maxMs = -1);
    // Reads what the socket holds into the line buffer (waiting one step when nothing is
    // there); on end of stream disconnects and raises "Connection Closed Gracefully.".
    void ReadFromStack();
    void CheckSocket() const;
    void SendAll(const char* data, std::size_t len, bool notConnectedIsClosed);

    TNetSocket socket_;
    // Changes whenever the socket is opened or closed; a wait compares it after the hook.
    std::uint64_t serial_ = 0;
    TNetLineBuffer inBuffer_;

private:
    int workNest_[2] = {0, 0};
    std::int64_t workCount_[2] = {0, 0};
};

class TNetTCPClient : public TNetTCPConnection {
public:
    std::string Host;
    int Port = 0;
    std::string Username;
    std::string Password;

    static constexpr int DefaultConnectTimeout = 120000;

    // Resolves Host (IPv4), connects with the time-out (-1 or 0: 120000 ms), reports status
    // 0 to 2. "Already connected." when connected; "Connect timed out." when the limit passes.
    void Connect(int timeoutMs = -1);
    void Disconnect() override;

private:
    bool connecting_ = false;
};

// A listener for one connection (the data connection of active mode).
class TNetSimpleServer : public TNetTCPConnection {
public:
    std::string BoundIP;
    int BoundPort = 0;
    // Only a connection from this address is taken; others are closed at once and the wait
    // goes on. Empty: any address.
    std::string AcceptFromIP;
    // Overall bound of Listen().
    int ListenTimeout = 60000;

    // Binds and listens (backlog 15).
    void BeginListening();
    // Waits for the connection, accepts it and closes the listening socket. Raises
    // ENetDataTimeout when none arrives within ListenTimeout.
    void Listen();
    TNetSockName ListeningName() const { return NetLocalName(listener_.Fd()); }
    int ListenerHandle() const { return listener_.Fd(); }
    void CloseSocket() override;

private:
    TNetSocket listener_;
};
