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

// How a data connection keeps an eye on the command connection of its transfer while it waits
// for the server's connection or for data to move: Fd gives the socket to wait on as well (-1 for
// none), and Check runs at every wait step (readable: the wait saw bytes there) to take what
// arrived; it raises when that ends the data phase. Replied tells that a whole reply waits there
// (the server has ended the transfer: no data connection will come any more). The component
// that owns both connections fills it in.
struct TNetDataWatch {
    std::function<int()> Fd;
    std::function<void(bool readable)> Check;
    std::function<bool()> Replied;
};

// A TCP connection: line and reply reading on the command connection, stream copies on data
// connections, work events.
//
// One rule keeps a command connection in step with the server: a reply wait that ends by its time
// limit, a line over MaxLineLength, a reply over a mebibyte, or a reply that cannot belong to the
// command closes the connection (Disconnect, with its status reports and OnDisconnected) before
// its exception leaves. Whatever the server sends after such a fault could be taken for the
// answer to the next command; closed, the next command fails at once instead. A reply that is
// well formed but cannot answer the command (a transfer's 226 to a PWD) is a stray one when the
// command's own reply follows it within StrayReplyTimeout: it is dropped; otherwise the
// connection is closed with ENetStrayReply.
class TNetTCPConnection : public TNetComponent {
public:
    TNetTCPConnection();
    ~TNetTCPConnection() override;

    int RecvBufferSize = 32768;
    int SendBufferSize = 32768;
    // The longest wait in ms (0: none) for a reply on a command connection, and for the next byte
    // to move on a data connection; when it passes, ENetReadTimeout "The server sent no reply
    // within N seconds." (ENetDataTimeout on a data connection).
    int ReadTimeout = 0;
    TNetWorkBeginEvent OnWorkBegin;
    TNetWorkEvent OnWork;
    TNetWorkEndEvent OnWorkEnd;
    TNetNotifyEvent OnDisconnected;
    std::shared_ptr<TNetConnectionIntercept> Intercept;
    std::size_t MaxLineLength = 16384;
    // How long a command waits, after a reply that cannot answer it, for the reply that does (ms).
    int StrayReplyTimeout = 5000;
    // Data connections only: the command connection to watch while waiting.
    TNetDataWatch Watch;

    // The larger of the two buffer sizes a data connection accepts; beyond it a transfer is
    // refused before it allocates anything.
    static constexpr int MaxDataBlockSize = 64 << 20;
    // Raises ENetException when RecvBufferSize or SendBufferSize is beyond it.
    void CheckDataBufferSizes() const;

    // The last reply read, and a copy of the greeting; both stay until replaced.
    TNetRFCReply LastCmdResult;
    TNetRFCReply Greeting;

    // True while the socket is open. Finds a peer that has closed (then disconnects, which
    // fires OnDisconnected, and answers false).
    bool Connected();
    // When connected: status 3, close the socket, OnDisconnected, status 4.
    virtual void Disconnect();
    // Marks the connection closed and closes its socket, without events (closing a data
    // connection from inside its own copy loop). An upload that the server has not confirmed
    // (UploadArrived) is reset rather than closed: the kernel drops what it still holds for the
    // server (megabytes on a slow link), and the server learns the upload is incomplete.
    virtual void CloseSocket();
    // The server's closing reply says the upload arrived whole: the connection closes normally.
    void UploadArrived() { sendPending_ = false; }
    bool SocketOpen() const { return socket_.Valid(); }

    // Command connection I/O.
    void WriteLn(const std::string& text);  // text + CR LF, through the intercept; refuses CR or LF in the text
    void WriteBuffer(const void* data, std::size_t len);
    std::string ReadLn();
    // Reads one reply into LastCmdResult and checks its code (empty set: any code but a
    // preliminary 1xx, which only a set that names it accepts, or preliminaryTaken). Bounded by
    // ReadTimeout.
    int GetResponse(std::initializer_list<int> accepted);
    int GetResponse(const std::vector<int>& accepted, bool preliminaryTaken = false);
    // The same with a bound of its own (instead of ReadTimeout); raises ENetDataTimeout with
    // timeoutText when it runs out.
    int GetResponseWithin(const std::vector<int>& accepted, int timeoutMs, const std::string& timeoutText,
                          bool preliminaryTaken = false);
    // Writes a command, after making sure that nothing unread is waiting: a reply that came
    // while no command was waiting answers none, and the connection is closed with it (the late
    // closing reply of a transfer the server ended itself excepted: that one is dropped).
    void WriteCommand(const std::string& command);
    // WriteCommand, then reads and checks its reply; a reply that cannot answer it is dropped
    // when the command's own follows (see above). With refusalsReturned a 4xx or 5xx reply is
    // returned instead of raised (the caller makes a result of it).
    int SendCmd(const std::string& command, std::initializer_list<int> accepted);
    int SendCmd(const std::string& command, const std::vector<int>& accepted, bool refusalsReturned = false);

    // Data connection I/O.
    // Copies everything the peer sends into dest (from its position) until the peer closes or
    // this side closes the socket; OnWork per RecvBufferSize block.
    void ReadStreamUntilClose(TStream& dest);
    // Sends src (from 0 when fromBeginning, else from its position) to its end; OnWork per
    // SendBufferSize block once the socket has taken it, the last block once all is taken.
    // "Connection Closed Gracefully." when this side closes the socket before then. The end of
    // the data goes out as a shutdown of the sending side: the connection stays open (and can
    // still be reset) until the server's closing reply.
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
    // Takes what the socket holds into the line buffer without waiting; false when nothing was
    // there. On end of stream disconnects and raises "Connection Closed Gracefully.".
    bool ReadAvailable();
    // ReadAvailable, or one wait step (of at most maxMs) when nothing is there.
    void ReadFromStack(int maxMs = -1);
    void CheckSocket() const;
    void SendAll(const char* data, std::size_t len);
    // Closes the connection by the rule above.
    void OutOfStep();
    // Hands buffered lines to the reply being read; true once it is complete.
    bool TakeReplyLines();
    // The command side of a data phase, for a data connection's Watch: the socket to wait on
    // (none once a reply is complete), and the check that takes what has arrived. A negative
    // reply ends the data phase (it becomes LastCmdResult and is raised); a positive one is the
    // closing reply come early and waits for the closing read.
    int ReplyWatchFd() const;
    void CheckReplyDuringData(bool readable);
    // One wait of the data path on fd and the watched socket, then the watch's check and the
    // idle hook.
    void WaitData(int fd, short events, int maxMs);
    // A transfer ended by the server's own 426, 450 or 451 (no ABOR): its late 225 or 226 may
    // still come, unread before the next command or as the first reply to it, and is dropped
    // there. The first reply after the transfer ends the expectation.
    void ExpectLateClosingReply() { lateClosingReply_ = true; }
    // Closes the connection and raises ENetStrayReply for a reply that answers no command.
    [[noreturn]] void RaiseStray(const TNetRFCReply& reply);

    TNetSocket socket_;
    // Changes whenever the socket is opened or closed; a wait compares it after the hook.
    std::uint64_t serial_ = 0;
    TNetLineBuffer inBuffer_;
    // The reply being read; it survives between a data phase's watch and the closing read.
    TNetReplyAssembler reply_;

private:
    int ReadReply(const std::vector<int>& accepted, int limitMs, const std::function<void()>& raiseTimeLimit,
                  bool preliminaryTaken);
    // Reads one whole reply into LastCmdResult; a wait that runs out closes the connection, then
    // raiseTimeLimit.
    void TakeReply(int limitMs, const std::function<void()>& raiseTimeLimit);
    // The checks of every reply read: no reply at all, or a preliminary one the command has
    // none of (unless preliminaryTaken), closes the connection; a code outside accepted raises
    // ENetProtocolReplyError.
    int CheckReply(const std::vector<int>& accepted, bool refusalsReturned = false, bool preliminaryTaken = false);
    int ReadCommandReply(const std::vector<int>& accepted, bool refusalsReturned);
    // True (and the expectation over) for the late closing reply ExpectLateClosingReply awaits.
    bool TakeLateClosingReply(const TNetRFCReply& reply);

    int workNest_[2] = {0, 0};
    std::int64_t workCount_[2] = {0, 0};
    // An upload is under way or sent, and the server has not said it arrived whole.
    bool sendPending_ = false;
    // The last command written, for the message about a reply that does not answer it.
    std::string lastCommand_;
    bool lateClosingReply_ = false;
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
    // Only a connection from this address is taken; one from another is closed unread and ends
    // the wait with ENetNoDataConnection. Empty: any address.
    std::string AcceptFromIP;
    // Overall bound of Listen().
    int ListenTimeout = 60000;
    // How long a connection may still come once the server has ended the transfer (ms).
    int LateConnectGrace = 1000;

    // Binds and listens (backlog 15).
    void BeginListening();
    // Waits for the connection, accepts it and closes the listening socket; true then. False
    // when this side closed the listener meanwhile (an abort or a disconnect from the idle hook).
    // Raises ENetNoDataConnection when one comes from another address, or when the watched
    // command connection holds the transfer's end first; ENetDataTimeout when none arrives
    // within ListenTimeout.
    bool Listen();
    TNetSockName ListeningName() const { return NetLocalName(listener_.Fd()); }
    int ListenerHandle() const { return listener_.Fd(); }
    void CloseSocket() override;

private:
    TNetSocket listener_;
};
