// A Unix listing of any length, made line by line as it is sent, so that a fake server can serve
// millions of entries without holding them: for the listing bound's tests and the memory
// benchmark.
#pragma once

#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

#include "FakeFtpServer.h"

namespace quendtest {

// Line i of the listing (without its CR LF): every tenth a directory, the rest files.
inline std::string UnixListingLine(std::int64_t i)
{
    char line[160];
    if (i % 10 == 9)
        std::snprintf(line, sizeof line, "drwxr-xr-x    2 ftp      ftp          4096 Dec 15 08:58 dir_%07lld",
                      static_cast<long long>(i));
    else
        std::snprintf(line, sizeof line, "-rw-r--r--    1 ftp      ftp      %10lld Dec 15 08:58 file_%07lld.txt",
                      static_cast<long long>(i * 7919 % 100000000), static_cast<long long>(i));
    return line;
}

// The bytes of the first `lines` lines with their CR LF.
inline std::int64_t UnixListingBytes(std::int64_t lines)
{
    std::int64_t total = 0;
    for (std::int64_t i = 0; i < lines; ++i)
        total += static_cast<std::int64_t>(UnixListingLine(i).size()) + 2;
    return total;
}

// A script step that sends `lines` lines on the data connection, stopping quietly when the
// client closes it; the lines that went out whole are counted in *sent when given.
inline FakeFtpServer::Step SendUnixListing(std::int64_t lines, std::atomic<std::int64_t>* sent = nullptr)
{
    return [lines, sent](FakeFtpServer::Session& s) {
        std::string block;
        std::int64_t i = 0;
        while (i < lines) {
            block.clear();
            const std::int64_t first = i;
            while (i < lines && block.size() < 60000)
                block.append(UnixListingLine(i++)).append("\r\n");
            std::size_t off = 0;
            while (off < block.size()) {
                const ssize_t n = ::send(s.data, block.data() + off, block.size() - off, MSG_NOSIGNAL);
                if (n <= 0)
                    return;
                off += static_cast<std::size_t>(n);
            }
            if (sent != nullptr)
                *sent += i - first;
        }
    };
}

}  // namespace quendtest
