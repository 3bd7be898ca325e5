#pragma once

// A scripted FTP server on 127.0.0.1 for exact protocol sequences and faults. It runs on its
// own thread, accepts one control connection (or more, with AcceptNext), and plays its script:
// expect a command, send canned replies (whole, multi-line, split into pieces, or nothing),
// open or accept data connections and send or collect data, close. Every command it receives is
// recorded (also after the script has ended, until the client closes), so a test can assert
// the exact sequence and what must not follow.
//
//   FakeFtpServer srv;
//   srv.Reply("220 hi").Expect("USER bob").Reply("230 in").Expect("TYPE I").Reply("200 ok");
//   ... ftp.Port = srv.Port(); ftp.ConnectToServer(...); ...
//   srv.Join();   // after the client has disconnected
//   EXPECT_EQ(srv.Commands(), (std::vector<std::string>{"USER bob", "TYPE I"}));

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quendtest {

class FakeFtpServer {
public:
    class Session;
    using Step = std::function<void(Session&)>;

    FakeFtpServer();
    ~FakeFtpServer();
    FakeFtpServer(const FakeFtpServer&) = delete;
    FakeFtpServer& operator=(const FakeFtpServer&) = delete;

    int Port() const { return port_; }

    // --- script (call before the client connects; steps run in order) ---------------------
    FakeFtpServer& Then(Step step);
    // A reply line; CR LF is added.
    FakeFtpServer& Reply(const std::string& line);
    // Bytes exactly as given.
    FakeFtpServer& SendRaw(const std::string& bytes);
    // Bytes in pieces of `piece` bytes with a pause between them; stops quietly when the client
    // has closed.
    FakeFtpServer& SendSplit(const std::string& bytes, std::size_t piece, int pauseMs);
    // `line` + CR LF again and again, up to `total` bytes or until the client closes; what went
    // out is in EndlessSent().
    FakeFtpServer& SendEndless(const std::string& line, std::int64_t total);
    // The next command must equal `command` (a trailing "*" matches any rest).
    FakeFtpServer& Expect(const std::string& command);
    FakeFtpServer& Expect(const std::string& command, const std::string& replyLine)
    {
        return Expect(command).Reply(replyLine);
    }
    FakeFtpServer& Pause(int ms);
    FakeFtpServer& CloseControl();
    // Waits for the next control connection (a new session of the same script).
    FakeFtpServer& AcceptNext();

    // Data connections.
    // Expects "PORT h1,h2,h3,h4,p1,p2", remembers the address, replies 200.
    FakeFtpServer& ExpectPort();
    // Expects "PASV", opens a data listener on 127.0.0.1 and replies with `format`, in which
    // "%p1" and "%p2" become the two port fields.
    FakeFtpServer& ExpectPasv(const std::string& format = "227 Entering Passive Mode (127,0,0,1,%p1,%p2).");
    // Active mode: connect to the address of the last PORT (from `fromAddress`); passive mode:
    // accept the client's connection on the PASV listener.
    FakeFtpServer& DataOpen(const std::string& fromAddress = "127.0.0.1");
    FakeFtpServer& DataSend(const std::string& bytes);
    // Sends `total` pattern bytes (byte i is i*7+3 mod 251), stopping quietly when the client
    // closes the data connection.
    FakeFtpServer& DataSendPattern(std::int64_t total);
    // Reads the data connection until the client closes it; kept in DataReceived().
    FakeFtpServer& DataReceiveAll();
    // The same at bytesPerSecond, without a look at the control connection meanwhile (a server
    // that acts on ABOR only once its data has ended); it ends at the client's end of data or
    // reset. DataCount() and LastDataTime() follow it as it reads.
    FakeFtpServer& DataReceiveSlowly(std::int64_t bytesPerSecond);
    FakeFtpServer& DataClose();
    // Closes the data connection with a reset (the client's next read fails).
    FakeFtpServer& DataReset();
    // Active mode: connects to the client's listener from `foreignAddress` (another loopback
    // address), sends a probe, and records whether any byte came back; see ForeignResult().
    FakeFtpServer& ForeignDataAttempt(const std::string& foreignAddress = "127.0.0.2");

    // --- results ------------------------------------------------------------------------------
    std::vector<std::string> Commands() const;
    std::string DataReceived() const;
    // What the data connections have brought so far, counted as it is read, and when the last
    // of it came.
    std::int64_t DataCount() const { return dataCount_; }
    std::chrono::steady_clock::time_point LastDataTime() const;
    // Failures of the script (an unexpected command, a time-out); empty when it all went well.
    std::vector<std::string> Failures() const;
    // "refused", "closed-unread" (accepted, then closed without a byte) or "got-bytes".
    std::string ForeignResult() const;
    std::int64_t EndlessSent() const;
    // Waits until the script has run and the client has closed the control connection.
    bool Join(int timeoutMs = 10000);

    // Pattern bytes as DataSendPattern sends them (for comparing).
    static std::string Pattern(std::int64_t offset, std::int64_t count);

private:
    void run();

    int listenFd_ = -1;
    int port_ = 0;
    std::vector<Step> steps_;
    std::thread thread_;
    std::atomic<bool> started_{false};
    std::atomic<bool> done_{false};
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> commands_;
    std::vector<std::string> failures_;
    std::string dataReceived_;
    std::string foreignResult_;
    std::int64_t endlessSent_ = 0;
    std::atomic<std::int64_t> dataCount_{0};
    std::chrono::steady_clock::time_point lastData_ {};
    void noteData(std::int64_t n);

    friend class Session;

public:
    class Session {
    public:
        explicit Session(FakeFtpServer& owner) : owner_(owner) {}
        ~Session();
        bool AcceptControl();
        std::string ReadCommand();  // throws on time-out or close
        void Send(const std::string& bytes);
        void Fail(const std::string& what);
        void CloseControl();

        FakeFtpServer& owner_;
        int ctrl = -1;
        int data = -1;
        int pasvListen = -1;
        std::string portHost;
        int portPort = 0;
        std::string inbuf;
        bool failed = false;
    };
};

}  // namespace quendtest
