/*
 * Starts the netftp-drive tool as a child process, feeds it a script of operations on its standard
 * input, and collects its output under a time limit. The whole script is written and the input is
 * closed before any output is read. Then both output pipes are drained together until each reaches
 * end of file or the deadline passes. Standard output is split into lines, and standard error is
 * kept whole as the log.
 */
#include "DriverRunner.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace quendtest {

// Op({"GET", "a b"}) gives "GET\ta b"; the fields themselves are taken as they are.
std::string Op(std::initializer_list<std::string> fields)
{
    std::string out;
    for (const auto& f : fields) {
        if (!out.empty())
            out += '\t';
        out += f;
    }
    return out;
}

DriverResult RunDriver(const std::vector<std::string>& args, const std::vector<std::string>& operations, int timeoutMs)
{
    const std::string exe = std::string(QUEND_BINARY_DIR) + "/tests/netftp-drive";
    int in[2], out[2], err[2];
    // With close-on-exec, the child keeps only the descriptors dup2 puts at 0, 1 and 2, so the
    // driver sees end of file once the parent closes its end.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        std::vector<std::string> all {exe};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(exe.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    std::string script;
    for (const auto& op : operations)
        script += op + "\n";
    // The script is small: it fits the pipe, so writing it all first cannot block for long.
    std::size_t off = 0;
    while (off < script.size()) {
        const ssize_t n = ::write(in[1], script.data() + off, script.size() - off);
        if (n <= 0)
            break;
        off += static_cast<std::size_t>(n);
    }
    ::close(in[1]);

    std::string stdoutText, stderrText;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool outOpen = true, errOpen = true;
    // Both pipes are read in one loop so that neither one fills up and blocks the child.
    while (outOpen || errOpen) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        // On timeout the child is killed; waitpid below still reaps it, and exitCode stays -1
        // because the child did not exit normally.
        if (left <= 0) {
            ::kill(pid, SIGKILL);
            stdoutText += "\n<driver timed out>";
            break;
        }
        pollfd p[2] = {{outOpen ? out[0] : -1, POLLIN, 0}, {errOpen ? err[0] : -1, POLLIN, 0}};
        // Each wait is capped at one second and at the time left; an interrupted poll simply goes
        // round again.
        if (::poll(p, 2, static_cast<int>(std::min<long long>(left, 1000))) < 0 && errno != EINTR)
            break;
        char buf[65536];
        for (int i = 0; i < 2; ++i) {
            if (p[i].fd < 0 || !(p[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t n = ::read(p[i].fd, buf, sizeof buf);
            // A read of 0 means end of file on that pipe, which then drops out of the next poll.
            if (n <= 0) {
                (i == 0 ? outOpen : errOpen) = false;
                continue;
            }
            (i == 0 ? stdoutText : stderrText).append(buf, static_cast<std::size_t>(n));
        }
    }
    ::close(out[0]);
    ::close(err[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);

    DriverResult r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.log = stderrText;
    std::istringstream lines(stdoutText);
    std::string line;
    while (std::getline(lines, line))
        r.lines.push_back(line);
    return r;
}

}  // namespace quendtest
