// Transfer throughput on loopback, side by side on one local vsftpd: the engine (default and
// 32 KiB buffers, active and passive), curl, lftp, and a raw TCP copy of the same bytes as the
// ceiling. Prints MB/s medians (MB = 10^6 bytes) and the engine's ratios. Then the stop delay of
// a slow upload: a scripted server on loopback that reads 10 or 40 KiB a second, as a slow link
// would take the bytes, and a Stop raised from the idle hook two seconds in, acted on at the next
// progress event as the client does. Not a test: it never fails on speed.
//
// QUEND_BENCH_MB (default 1024) sets the file size, QUEND_BENCH_RUNS (default 3) the runs per case,
// QUEND_BENCH_ONLY (a substring of the case names) picks cases.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/sendfile.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "BenchSupport.h"
#include "FakeFtpServer.h"
#include "NetFTP.h"
#include "RealFtpServer.h"

namespace {

using Clock = std::chrono::steady_clock;

// Returns the size in bytes, or -1 when stat fails, as for a missing output file. Callers compare
// the result with the expected size, so -1 never passes.
std::int64_t fileSize(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
}

// The fixed seed 42 makes every call produce the same bytes for a given size. Writing goes in 1
// MiB chunks with a shorter last one: 2.5 MiB is written as 1, 1 and 0.5 MiB. A short write ends
// the program.
void makeRandomFile(const std::string& path, std::int64_t size)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // 1 << 17 words of 8 bytes each make 1 MiB, the same as the 1 << 20 byte chunk below.
    std::vector<std::uint64_t> buf(1 << 17);  // 1 MiB
    std::mt19937_64 rng(42);
    for (std::int64_t done = 0; done < size;) {
        for (auto& w : buf)
            w = rng();
        const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(size - done, 1 << 20));
        if (::write(fd, buf.data(), n) != static_cast<ssize_t>(n)) {
            std::perror("write");
            std::exit(1);
        }
        done += static_cast<std::int64_t>(n);
    }
    ::close(fd);
}

// The ceiling: the kernel sends the file (sendfile), the receiver reads 256 KiB pieces into a file.
double rawTcpCopy(const std::string& src, const std::string& dst)
{
    // The port in sin is left at 0, so bind picks a free one. getsockname then reads it back into
    // sin, and connect uses that.
    const int lfd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sin {};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(lfd, reinterpret_cast<sockaddr*>(&sin), sizeof sin);
    ::listen(lfd, 1);
    socklen_t len = sizeof sin;
    ::getsockname(lfd, reinterpret_cast<sockaddr*>(&sin), &len);
    // The clock starts before the sender thread and the connect, so the setup time counts.
    const auto start = Clock::now();
    std::thread sender([&] {
        const int c = ::accept(lfd, nullptr, nullptr);
        const int in = ::open(src.c_str(), O_RDONLY);
        off_t off = 0;
        const off_t total = fileSize(src);
        // sendfile moves off forward by itself. A zero or error return stops the sender early, and
        // the receiver sees the close; main's size check then fails the case.
        while (off < total) {
            if (::sendfile(c, in, &off, static_cast<std::size_t>(total - off)) <= 0)
                break;
        }
        ::close(in);
        ::close(c);
    });
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ::connect(s, reinterpret_cast<sockaddr*>(&sin), sizeof sin);
    const int out = ::open(dst.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char> buf(256 * 1024);
    for (;;) {
        // recv returns 0 once the sender closes its end, which ends the copy.
        const ssize_t n = ::recv(s, buf.data(), buf.size(), 0);
        if (n <= 0)
            break;
        if (::write(out, buf.data(), static_cast<std::size_t>(n)) != n)
            break;
    }
    ::close(out);
    ::close(s);
    // Joining happens after the receiving socket is closed, so the sender has already finished or
    // failed on its side.
    sender.join();
    ::close(lfd);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// CPU seconds (user + system) of this process and its waited-for children.
double cpuSeconds()
{
    // Children's time counts only after they have been waited for.
    double total = 0;
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage ru {};
        ::getrusage(who, &ru);
        // Seconds and microseconds are summed apart: 1 s 600000 µs user plus 0 s 500000 µs system
        // gives 1 + 1.1 = 2.1.
        total += static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                 static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    }
    return total;
}

// An even count gives the upper middle value, and an empty vector gives 0.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double msSince(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The data connection of an active-mode upload, read like a slow link: a small receive window
// and segments of an ordinary network's size, so the sender's socket takes the bytes a little at
// a time, `rate` bytes a second. Ends when a command (the ABOR) arrives on the control connection.
void throttledReceive(quendtest::FakeFtpServer::Session& s, int rate)
{
    // The small receive buffer and segment size are set before connect, so the connection starts
    // with them.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int rcvbuf = 8192;
    const int mss = 1460;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
    ::setsockopt(fd, IPPROTO_TCP, TCP_MAXSEG, &mss, sizeof mss);
    sockaddr_in sin {};
    sin.sin_family = AF_INET;
    // In active mode the server side connects out, to the address and port the client's PORT
    // command gave, as the session recorded them.
    sin.sin_port = htons(static_cast<std::uint16_t>(s.portPort));
    ::inet_pton(AF_INET, s.portHost.c_str(), &sin.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0) {
        ::close(fd);
        s.Fail("data connection could not be made");
    }
    s.data = fd;
    constexpr int tickMs = 20;
    // This is the number of bytes read each 20 ms tick: 10 KiB/s gives 10240·20/1000 = 204 bytes,
    // and 40 KiB/s gives 819. The buffer is that size, so each recv takes at most one tick's
    // share.
    const std::size_t perTick = static_cast<std::size_t>(rate) * tickMs / 1000;
    std::vector<char> buf(perTick);
    // A cap of 120 seconds, in case no command ever arrives.
    const auto until = Clock::now() + std::chrono::seconds(120);
    while (Clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(tickMs));
        // A poll with zero timeout on the control socket. Any readable command ends the receive
        // without reading it, which leaves it for the script's Expect("ABOR").
        pollfd ctrl {s.ctrl, POLLIN, 0};
        if (::poll(&ctrl, 1, 0) > 0)
            return;
        const ssize_t n = ::recv(fd, buf.data(), buf.size(), MSG_DONTWAIT);
        // End of stream or a real error ends the receive. EAGAIN (no data yet under MSG_DONTWAIT)
        // and EINTR just wait for the next tick.
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
            return;
    }
}

// Both values stay -1 when the Stop never came.
struct StopFigures {
    double actedMs = -1;     // from the Stop to the AbortTransfer in OnWork
    double returnedMs = -1;  // from the Stop to the upload's return (its exception)
};

// One slow upload, stopped two seconds after it began.
StopFigures slowUploadStop(int rate, std::int64_t& hookCalls)
{
    // The script runs in this order: greeting, USER, TYPE I, SYST, PORT, then STOR answered with
    // 150. Throttled reading follows until ABOR arrives, which is answered with 426 and then 226.
    quendtest::FakeFtpServer srv;
    srv.Reply("220 bench").Expect("USER bench", "230 in").Expect("TYPE I", "200 ok").Expect("SYST", "215 UNIX")
        .ExpectPort().Expect("STOR slow.bin", "150 ok")
        .Then([rate](quendtest::FakeFtpServer::Session& s) { throttledReceive(s, rate); })
        .Expect("ABOR").Reply("426 Transfer aborted").Reply("226 ABOR command successful");
    TNetFTP ftp;
    ftp.Host = "127.0.0.1";
    ftp.Port = srv.Port();
    ftp.Username = "bench";
    ftp.RecvBufferSize = 4096;
    ftp.SendBufferSize = 2048;  // the client's settings
    ftp.ConnectToServer(true, -1);

    StopFigures out;
    bool stopRequested = false;
    bool stopped = false;
    Clock::time_point start;
    Clock::time_point stopAt;
    // The stop flag is looked at only here, on a progress event, so actedMs is the wait from the
    // flag to the next event. The stopped guard keeps AbortTransfer to one call.
    ftp.OnWork = [&](TNetComponent*, TWorkMode, std::int64_t) {
        if (stopRequested && !stopped) {
            stopped = true;
            out.actedMs = msSince(stopAt, Clock::now());
            ftp.AbortTransfer();
        }
    };
    // hookCalls comes from main by reference, so these calls add to the total printed there.
    TNetAntiFreeze::SetOnIdle([&] {
        ++hookCalls;
        if (!stopRequested && Clock::now() - start >= std::chrono::seconds(2)) {
            stopRequested = true;  // what the Stop button does
            stopAt = Clock::now();
        }
    });
    // 64 MiB is far more than either rate moves in the 120 s cap (40 KiB/s for 120 s is about 4.9
    // MB), so the upload is still running when the Stop comes.
    TStringStream src(std::string(64 << 20, 'x'));
    start = Clock::now();
    try {
        ftp.UploadFromStream(src, "slow.bin", false);
    } catch (const ENetException&) {
        // a stopped upload raises
    }
    // If the upload ended before the two seconds, the flag was never set and returnedMs stays -1.
    if (stopRequested)
        out.returnedMs = msSince(stopAt, Clock::now());
    // The hook captures this function's locals by reference, so it is cleared before they go out
    // of scope.
    TNetAntiFreeze::SetOnIdle(nullptr);
    ftp.Disconnect();
    srv.Join(5000);
    return out;
}

}  // namespace

int main()
{
    // The size is given in MiB (mb << 20), but the rates are in MB of 10^6 bytes: 1024 gives
    // 1,073,741,824 bytes.
    const std::int64_t mb = std::getenv("QUEND_BENCH_MB") ? std::atoll(std::getenv("QUEND_BENCH_MB")) : 1024;
    const int runs = std::max(1, std::getenv("QUEND_BENCH_RUNS") ? std::atoi(std::getenv("QUEND_BENCH_RUNS")) : 3);
    const std::int64_t size = mb << 20;

    std::unique_ptr<quendtest::RealFtpServer> srv;
    // If the server cannot start, the reason goes to stderr and the program exits with 1.
    try {
        srv = quendtest::RealFtpServer::Start(quendtest::RealFtpServer::Kind::Vsftpd);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_transfer: %s\n", e.what());
        return 1;
    }
    const std::string root = srv->Root();
    std::string work = root + "-client";
    ::mkdir(work.c_str(), 0755);
    const std::string big = root + "/big.bin";
    const std::string local = work + "/big.bin";
    std::printf("bench_transfer: %lld MiB of random bytes, vsftpd on 127.0.0.1:%d, %d runs per case\n",
                static_cast<long long>(mb), srv->Port(), runs);
    std::fflush(stdout);
    // The download source and the upload source come from the same seed, so both hold the same
    // bytes.
    makeRandomFile(big, size);
    srv->GiveToServer(big);
    makeRandomFile(local, size);  // the upload source
    {
        // Credentials for curl's --netrc-file. The file is then limited to its owner.
        std::ofstream netrc(work + "/.netrc");
        netrc << "machine 127.0.0.1 login " << srv->User() << " password " << srv->Password() << "\n";
    }
    ::chmod((work + "/.netrc").c_str(), 0600);
    const std::string url = "ftp://127.0.0.1:" + std::to_string(srv->Port()) + "/";
    const std::string out = work + "/out.bin";

    std::int64_t hookCalls = 0;
    // This hook counts calls across every case, including curl and lftp, which do not use the
    // engine.
    TNetAntiFreeze::SetOnIdle([&] { ++hookCalls; });  // as the client sets it, minus the window work

    struct Case {
        std::string name;
        bool download;
        std::function<bool()> run;
    };
    // Each case captures its flags by value and srv, out, local, size and root by reference. A
    // bufSize of 0 keeps 4096 received and 2048 sent; 32768 sets both.
    auto engineCase = [&](bool download, bool passive, int bufSize) {
        return [&, download, passive, bufSize]() {
            TNetFTP ftp;
            ftp.Host = "127.0.0.1";
            ftp.Port = srv->Port();
            ftp.Username = srv->User();
            ftp.Password = srv->Password();
            ftp.Passive = passive;
            ftp.RecvBufferSize = bufSize ? bufSize : 4096;
            ftp.SendBufferSize = bufSize ? bufSize : 2048;
            std::int64_t last = 0;
            ftp.OnWork = [&](TNetComponent*, TWorkMode, std::int64_t c) { last = c; };
            ftp.ConnectToServer(true, -1);
            if (download)
                ftp.DownloadToFile("big.bin", out, true, false);
            else
                ftp.UploadFromFile(local, "up.bin", false);
            ftp.Disconnect();
            // Success is judged by the file's size alone.
            return download ? fileSize(out) == size : fileSize(root + "/up.bin") == size;
        };
    };
    std::vector<Case> cases = {
        {"engine get active 4096", true, engineCase(true, false, 0)},
        {"engine get passive 4096", true, engineCase(true, true, 0)},
        {"engine get active 32768", true, engineCase(true, false, 32768)},
        {"engine get passive 32768", true, engineCase(true, true, 32768)},
        {"curl get (passive)", true, [&] {
             return benchsupport::RunQuiet({"curl", "-s", "--netrc-file", work + "/.netrc", "-o", out, url + "big.bin"}, "") &&
                    fileSize(out) == size;
         }},
        {"lftp get (passive)", true, [&] {
             return benchsupport::RunQuiet({"lftp", "-p", std::to_string(srv->Port()), "-e",
                                "set ftp:ssl-allow no; set net:max-retries 1; get big.bin -o " + out + "; bye", "127.0.0.1"},
                               work) && fileSize(out) == size;
         }},
        {"raw TCP sendfile -> file", true, [&] { rawTcpCopy(big, out); return fileSize(out) == size; }},
        {"engine put active 2048", false, engineCase(false, false, 0)},
        {"engine put passive 2048", false, engineCase(false, true, 0)},
        {"engine put active 32768", false, engineCase(false, false, 32768)},
        {"engine put passive 32768", false, engineCase(false, true, 32768)},
        {"curl put (passive)", false, [&] {
             return benchsupport::RunQuiet({"curl", "-s", "--netrc-file", work + "/.netrc", "-T", local, url + "up.bin"}, "") &&
                    fileSize(root + "/up.bin") == size;
         }},
        {"lftp put (passive)", false, [&] {
             return benchsupport::RunQuiet({"lftp", "-p", std::to_string(srv->Port()), "-e",
                                "set ftp:ssl-allow no; set net:max-retries 1; put " + local + " -o up.bin; bye", "127.0.0.1"},
                               work) && fileSize(root + "/up.bin") == size;
         }},
    };

    std::map<std::string, double> result;
    std::printf("\n%-28s %10s %10s %10s %12s\n", "case", "median", "min", "max", "client CPU s");
    const char* only = std::getenv("QUEND_BENCH_ONLY");
    for (const auto& c : cases) {
        // QUEND_BENCH_ONLY matches as a substring, so "put" picks all eight upload cases.
        if (only != nullptr && c.name.find(only) == std::string::npos)
            continue;
        std::vector<double> rates;
        std::vector<double> cpus;
        bool failed = false;
        // Before each run the outputs are removed and sync writes back dirty data, so the timed
        // run does not start with the previous run's write-back.
        for (int i = 0; i < runs; ++i) {
            ::unlink(out.c_str());
            ::unlink((root + "/up.bin").c_str());
            ::sync();
            const auto start = Clock::now();
            const double cpuStart = cpuSeconds();
            bool ok = false;
            // An exception counts as a failure, with its message on stderr.
            try {
                ok = c.run();
            } catch (const std::exception& e) {
                std::fprintf(stderr, "%s: %s\n", c.name.c_str(), e.what());
            }
            const double secs = std::chrono::duration<double>(Clock::now() - start).count();
            // The first failure skips the case's remaining runs; the case prints FAILED and gets
            // no median.
            if (!ok) {
                failed = true;
                break;
            }
            // For example, 1 GiB in 2 s gives 1073.74 / 2, about 537 MB/s.
            rates.push_back(static_cast<double>(size) / 1e6 / secs);
            // This includes reaped children, so curl's and lftp's CPU time shows in their cases.
            cpus.push_back(cpuSeconds() - cpuStart);
            if (std::getenv("QUEND_BENCH_VERBOSE") != nullptr)
                std::fprintf(stderr, "  %s run %d: %.0f MB/s, client CPU %.2f s\n", c.name.c_str(), i + 1, rates.back(), cpus.back());
        }
        if (failed) {
            std::printf("%-28s %10s\n", c.name.c_str(), "FAILED");
            continue;
        }
        // Only cases that finished enter result, so the ratios below show n/a for a case that
        // failed or was skipped.
        result[c.name] = median(rates);
        std::printf("%-28s %7.0f MB/s %6.0f %10.0f %12.2f\n", c.name.c_str(), median(rates),
                    *std::min_element(rates.begin(), rates.end()), *std::max_element(rates.begin(), rates.end()), median(cpus));
        std::fflush(stdout);
    }
    ::unlink(out.c_str());
    ::unlink(local.c_str());
    ::unlink((work + "/.netrc").c_str());
    ::rmdir(work.c_str());

    // The ratio of the medians, a over b: 600 against 800 gives 0.75.
    auto ratio = [&](const std::string& a, const std::string& b) {
        char buf[32];
        if (result.count(a) && result.count(b) && result[b] > 0)
            std::snprintf(buf, sizeof buf, "%.2f", result[a] / result[b]);
        else
            std::snprintf(buf, sizeof buf, "n/a");
        return std::string(buf);
    };
    std::printf("\nratios (median against median)\n");
    // Only gets have a raw TCP ceiling; there is no raw case for puts.
    for (const char* e : {"engine get active 4096", "engine get passive 4096", "engine get active 32768", "engine get passive 32768"}) {
        std::printf("%-28s engine/curl %s  engine/lftp %s  engine/raw %s\n", e, ratio(e, "curl get (passive)").c_str(),
                    ratio(e, "lftp get (passive)").c_str(), ratio(e, "raw TCP sendfile -> file").c_str());
    }
    for (const char* e : {"engine put active 2048", "engine put passive 2048", "engine put active 32768", "engine put passive 32768"}) {
        std::printf("%-28s engine/curl %s  engine/lftp %s\n", e, ratio(e, "curl put (passive)").c_str(),
                    ratio(e, "lftp put (passive)").c_str());
    }
    // The count is printed before the stop cases, which still add to the same counter.
    std::printf("idle hook calls during the run: %lld\n", static_cast<long long>(hookCalls));

    std::printf("\nstop delay of a slow upload (2048-byte blocks, active mode, Stop from the idle hook 2 s in)\n");
    std::printf("%-28s %16s %22s\n", "case", "Stop acted after", "upload returned after");
    // The rates are 10240 and 40960 bytes a second.
    for (const int kib : {10, 40}) {
        const std::string name = "stop delay " + std::to_string(kib) + " KiB/s";
        if (only != nullptr && name.find(only) == std::string::npos)
            continue;
        std::vector<double> acted;
        std::vector<double> returned;
        for (int i = 0; i < runs; ++i) {
            // A run where the Stop never came adds -1 to both lists, and that value enters the
            // medians.
            const StopFigures f = slowUploadStop(kib * 1024, hookCalls);
            acted.push_back(f.actedMs);
            returned.push_back(f.returnedMs);
            if (std::getenv("QUEND_BENCH_VERBOSE") != nullptr)
                std::fprintf(stderr, "  %s run %d: acted %.0f ms, returned %.0f ms\n", name.c_str(), i + 1, f.actedMs, f.returnedMs);
        }
        // Both columns are medians in milliseconds from the moment the flag was set.
        std::printf("%-28s %13.0f ms %19.0f ms\n", name.c_str(), median(acted), median(returned));
        std::fflush(stdout);
    }
    return 0;
}
