/*
 * Thin wrappers over POSIX socket calls, plus a host-name resolver. TNetSocket owns one descriptor
 * and closes it either normally or with a reset. The free functions create non-blocking IPv4
 * stream sockets, turn errno into ENetSocketError, convert addresses to and from text, read socket
 * names and run a single poll. TNetResolver and the detached thread it starts share one State
 * through shared_ptr: the thread stores the addresses or an error text, sets done under the mutex,
 * then notifies. Done, WaitDone, Addresses and Error read under the same mutex, and the results
 * mean something only once done is true.
 */
#include "NetSocket.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "NetException.h"

void TNetSocket::Close()
{
    // Setting fd_ to -1 makes a second Close, and the destructor after it, do nothing.
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

void TNetSocket::Abort()
{
    if (fd_ >= 0) {
        // A linger that is on with zero seconds is what turns the following close into a reset;
        // the setsockopt result is not checked, so if it fails the close is an ordinary one.
        const linger reset {1, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        Close();
    }
}

TNetSocket NetNewStreamSocket()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        NetRaiseSocketError(errno);
    return TNetSocket(fd);
}

void NetRaiseSocketError(int err)
{
    throw ENetSocketError(err, "Socket Error # " + std::to_string(err) + "\r\n" + std::strerror(err));
}

bool NetParseIPv4(const std::string& text, in_addr& out)
{
    // inet_pton returns 1 only for dotted-quad text, so a host name gives false and the caller
    // goes on to resolve it.
    return ::inet_pton(AF_INET, text.c_str(), &out) == 1;
}

std::string NetIPv4ToText(const in_addr& addr)
{
    char buf[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &addr, buf, sizeof buf);
    return buf;
}

namespace {

TNetSockName fromSockaddr(const sockaddr_storage& ss)
{
    TNetSockName out;
    // Any family other than AF_INET keeps the defaults: an empty Address and Port 0.
    if (ss.ss_family == AF_INET) {
        const auto& sin = reinterpret_cast<const sockaddr_in&>(ss);
        out.Address = NetIPv4ToText(sin.sin_addr);
        out.Port = ntohs(sin.sin_port);
    }
    return out;
}

}  // namespace

TNetSockName NetLocalName(int fd)
{
    sockaddr_storage ss {};
    socklen_t len = sizeof ss;
    // A negative fd or a failed call gives the same empty name instead of raising.
    if (fd < 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len) != 0)
        return {};
    return fromSockaddr(ss);
}

TNetSockName NetPeerName(int fd)
{
    sockaddr_storage ss {};
    socklen_t len = sizeof ss;
    if (fd < 0 || ::getpeername(fd, reinterpret_cast<sockaddr*>(&ss), &len) != 0)
        return {};
    return fromSockaddr(ss);
}

short NetPollOnce(int fd, short events, int timeoutMs)
{
    pollfd p {fd, events, 0};
    const int r = ::poll(&p, 1, timeoutMs);
    // A poll error, EINTR included, is reported the same as a time-out: 0.
    if (r <= 0)
        return 0;
    return p.revents;
}

std::int64_t NetNowMs()
{
    using namespace std::chrono;
    // The steady clock never jumps with wall-clock changes; its epoch is arbitrary, so only
    // differences of these values mean anything.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// ---------------------------------------------------------------------------------------------

struct TNetResolver::State {
    // Mutable so that the const readers can lock and wait.
    mutable std::mutex mutex;
    mutable std::condition_variable cv;
    bool done = false;
    std::vector<in_addr> addresses;
    std::string error;
};

TNetResolver::TNetResolver(const std::string& host) : state_(std::make_shared<State>())
{
    // The thread owns a reference to the state, so a caller that gives up (time-out, cancel)
    // can drop its own at once.
    auto resolve = [state = state_, host]() {
        addrinfo hints {};
        hints.ai_family = AF_INET;  // PORT and PASV speak IPv4 only
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* res = nullptr;
        const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &res);
        std::vector<in_addr> found;
        std::string error;
        if (rc != 0) {
            error = ::gai_strerror(rc);
        } else {
            for (addrinfo* ai = res; ai != nullptr; ai = ai->ai_next) {
                if (ai->ai_family == AF_INET)
                    found.push_back(reinterpret_cast<sockaddr_in*>(ai->ai_addr)->sin_addr);
            }
            ::freeaddrinfo(res);
            // A lookup that succeeds with no IPv4 entries still sets an error text, so an empty
            // Addresses always comes with an Error.
            if (found.empty())
                error = "No IPv4 address.";
        }
        // The lookup runs without the lock; the lock only publishes, so a reader never sees done
        // without the addresses and error that go with it.
        std::lock_guard<std::mutex> lock(state->mutex);
        state->addresses = std::move(found);
        state->error = std::move(error);
        state->done = true;
        state->cv.notify_all();
    };
    try {
        // std::thread raises system_error when no thread can be started; it becomes
        // ENetConnectException here.
        std::thread(std::move(resolve)).detach();
    } catch (const std::system_error& e) {
        throw ENetConnectException("Cannot resolve host name " + host + ": " + e.what());
    }
}

bool TNetResolver::Done() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->done;
}

bool TNetResolver::WaitDone(int ms) const
{
    std::unique_lock<std::mutex> lock(state_->mutex);
    // The predicate form checks done before waiting and after each wake, so an earlier result or a
    // spurious wake-up is handled; the return is done's value at the end, and an ms of 0 or less
    // just reads it.
    return state_->cv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return state_->done; });
}

std::vector<in_addr> TNetResolver::Addresses() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    // A copy is returned, taken under the lock.
    return state_->addresses;
}

std::string TNetResolver::Error() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->error;
}
