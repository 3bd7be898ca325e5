// A named pipe that cannot hold a test for good. The thread under test is the one that would block
// in open() on it, so no timer of the window can help: after limitMs a thread of its own opens
// the pipe for reading and writing (which never blocks on Linux), so an open() that waits for
// its peer returns, drains what is written for a moment and closes again, so a reader sees the
// end. Fired() then tells the test that it had to.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace quendtest {

class TFifoWatchdog {
public:
    // Makes the pipe at path (which must not exist).
    TFifoWatchdog(std::string path, int limitMs) : FPath(std::move(path))
    {
        // A writer whose reader went must fail, not end the test program.
        ::signal(SIGPIPE, SIG_IGN);
        FMade = ::mkfifo(FPath.c_str(), 0600) == 0;
        FThread = std::thread([this, limitMs] {
            std::unique_lock<std::mutex> lock(FMutex);
            if (FDone.wait_for(lock, std::chrono::milliseconds(limitMs), [this] { return FStop; }))
                return;
            lock.unlock();
            FFired = true;
            const int fd = ::open(FPath.c_str(), O_RDWR | O_NONBLOCK);
            if (fd < 0)
                return;
            char buf[65536];
            for (int i = 0; i < 20; ++i) {
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, 10) > 0)
                    (void)!::read(fd, buf, sizeof buf);
            }
            ::close(fd);
        });
    }
    ~TFifoWatchdog()
    {
        {
            std::lock_guard<std::mutex> lock(FMutex);
            FStop = true;
        }
        FDone.notify_all();
        FThread.join();
    }
    TFifoWatchdog(const TFifoWatchdog&) = delete;
    TFifoWatchdog& operator=(const TFifoWatchdog&) = delete;

    bool Made() const { return FMade; }
    bool Fired() const { return FFired; }
    // The pipe is still a pipe (nothing replaced or removed it).
    bool StillAPipe() const
    {
        struct stat sb {};
        return ::lstat(FPath.c_str(), &sb) == 0 && S_ISFIFO(sb.st_mode);
    }

private:
    std::string FPath;
    bool FMade = false;
    std::atomic<bool> FFired{false};
    std::mutex FMutex;
    std::condition_variable FDone;
    bool FStop = false;
    std::thread FThread;
};

}  // namespace quendtest
