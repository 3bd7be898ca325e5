#pragma once

// Low-level pieces of the socket layer: an owning socket handle, IPv4 address helpers, the
// error texts, and the name resolver that runs on a short-lived thread (getaddrinfo blocks and
// cannot be cancelled, so the caller keeps polling and may walk away from it).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <netinet/in.h>

class TNetSocket {
public:
    TNetSocket() = default;
    explicit TNetSocket(int fd) : fd_(fd) {}
    ~TNetSocket() { Close(); }
    TNetSocket(TNetSocket&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    TNetSocket& operator=(TNetSocket&& o) noexcept
    {
        if (this != &o) {
            Close();
            fd_ = o.fd_;
            o.fd_ = -1;
        }
        return *this;
    }
    TNetSocket(const TNetSocket&) = delete;
    TNetSocket& operator=(const TNetSocket&) = delete;

    int Fd() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    void Close();
    // Closes with a reset: bytes still queued for sending are dropped, and the peer's next read
    // fails instead of finding a clean end of data.
    void Abort();

private:
    int fd_ = -1;
};

// A new non-blocking, close-on-exec IPv4 stream socket; raises ENetSocketError.
TNetSocket NetNewStreamSocket();

// "Socket Error # <errno>\r\n<text>" as ENetSocketError.
[[noreturn]] void NetRaiseSocketError(int err);

bool NetParseIPv4(const std::string& text, in_addr& out);
std::string NetIPv4ToText(const in_addr& addr);

struct TNetSockName {
    std::string Address;
    int Port = 0;
};
TNetSockName NetLocalName(int fd);
TNetSockName NetPeerName(int fd);

// Waits up to timeoutMs for the events on fd; returns poll's revents (0 on time-out).
short NetPollOnce(int fd, short events, int timeoutMs);

// Resolution of a host name to its IPv4 addresses on a short-lived detached thread.
class TNetResolver {
public:
    explicit TNetResolver(const std::string& host);
    bool Done() const;
    // Waits up to ms for the result; true when it is there.
    bool WaitDone(int ms) const;
    // Valid once Done(): the addresses, or an error text when there are none.
    std::vector<in_addr> Addresses() const;
    std::string Error() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

// Monotonic milliseconds.
std::int64_t NetNowMs();
