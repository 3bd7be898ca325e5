// What several benchmarks share: running a peer program quietly, and lftp on a real server.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "NetFTP.h"
#include "RealFtpServer.h"

namespace benchsupport {

// Runs a command (found on PATH) with its input and output on /dev/null, HOME set to home when
// given; true when it exits with 0.
inline bool RunQuiet(std::vector<std::string> args, const std::string& home = {})
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int devnull = ::open("/dev/null", O_RDWR);
        ::dup2(devnull, 0);
        ::dup2(devnull, 1);
        ::dup2(devnull, 2);
        if (!home.empty())
            ::setenv("HOME", home.c_str(), 1);
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// lftp logged in to srv on loopback, in active or passive mode, running commands (separated by
// ";") and then quitting: its wall time from start to exit in seconds, -1 when it failed.
inline double LftpSeconds(const quendtest::RealFtpServer& srv, const std::string& commands, bool passive)
{
    const std::string script = std::string("set ftp:passive-mode ") + (passive ? "on" : "off") +
                               "; set net:max-retries 1; " + commands + "; quit";
    const auto start = std::chrono::steady_clock::now();
    const bool ok = RunQuiet({"lftp", "-u", srv.User() + "," + srv.Password(), "-e", script,
                              "ftp://127.0.0.1:" + std::to_string(srv.Port())});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return ok ? seconds : -1;
}

// The program's FTP component alone, as the window configures it, logged in to srv.
struct TComponent {
    TNetFTP ftp;
    explicit TComponent(const quendtest::RealFtpServer& srv)
    {
        ftp.Host = "127.0.0.1";
        ftp.Port = srv.Port();
        ftp.Username = srv.User();
        ftp.Password = srv.Password();
        ftp.RecvBufferSize = 4096;
        ftp.SendBufferSize = 2048;
        ftp.ConnectToServer(true, -1);
    }
};

}  // namespace benchsupport
