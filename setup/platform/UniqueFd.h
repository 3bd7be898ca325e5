#pragma once

#include <unistd.h>

namespace setupplatform {

// Owns one POSIX file descriptor; closes it on every path out.
class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) noexcept : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const noexcept { return fd_; }
    explicit operator bool() const noexcept { return fd_ >= 0; }

    // Closes now and reports whether the close succeeded (a write error may only show here).
    bool close() noexcept
    {
        if (fd_ < 0)
            return true;
        const int rc = ::close(fd_);
        fd_ = -1;
        return rc == 0;
    }
    void reset() noexcept { close(); }

private:
    int fd_;
};

}  // namespace setupplatform
