// The memory a large listing takes in the remote pane: a Unix listing of 1,000,000 lines served
// by the scripted fake server (made as it is sent, so the server holds none of it), opened the
// way the remote pane opens it (the program's own FTP component, TRemotePane's refresh: CWD/PWD,
// LIST, the parsed listing, the sorted keys, the rows). Prints the growth of the peak resident
// size (VmHWM) against the listing's bytes, and the wall time. Not a test: it never fails.
//
// Then a listing of 2,000,000 lines, which is refused at the bound: its growth shows that memory
// stops there. QUEND_BENCH_LINES (default 1000000) sets the first listing's length.
#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "BenchPrompts.h"
#include "FakeFtpServer.h"
#include "RemotePaneRecorder.h"
#include "UnixListing.h"
#include "ftp/FtpSide.h"
#include "model/ClientState.h"
#include "work/RemotePane.h"
#include "work/StatusLog.h"

namespace {

// A field of /proc/self/status in KiB.
long long StatusKiB(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0)
            return std::atoll(line.c_str() + key.size());
    return -1;
}

// Sets the peak (VmHWM) back to the present resident size.
void ResetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// One case in a process of its own, so that no earlier case's freed memory hides this one's.
void Measure(int argc, char** argv, long long lines)
{
    QApplication app(argc, argv);
    const long long bytes = quendtest::UnixListingBytes(lines);
    const bool past = lines > TNetListingLines::DefaultMaxLines;

    quendtest::FakeFtpServer srv;
    srv.Reply("220 fake").Expect("USER *", "331 pw").Expect("PASS *", "230 in").Expect("TYPE I", "200 ok")
        .Expect("SYST", "215 UNIX Type: L8").Expect("PWD", "257 \"/big\"").ExpectPort()
        .Expect("LIST", "150 Here comes the listing").DataOpen().Then(quendtest::SendUnixListing(lines)).DataClose();
    if (past)
        srv.Expect("ABOR").Reply("426 Connection closed; transfer aborted.").Reply("226 ABOR successful");
    else
        srv.Reply("226 Directory send OK.");

    auto st = std::make_unique<TClientState>();
    TFtpSide side;
    clienttest::TViewRecorder view;
    benchsupport::TYesPrompts prompts;
    TStatusLog log(*st, view);
    TRemoteSequence sequence;
    TRemotePane pane(*st, side, view, prompts, view, sequence, log);
    TFTPInfo site;
    site.Host = QStringLiteral("127.0.0.1");
    site.Port = srv.Port();
    site.UserName = QStringLiteral("u");
    site.Password = QStringLiteral("p");
    side.SetSite(site);
    side.ConnectToServer();

    const long long before = StatusKiB("VmRSS");
    ResetPeak();
    const auto start = std::chrono::steady_clock::now();
    pane.RefreshRemoteDir();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long long peak = StatusKiB("VmHWM");
    const long long after = StatusKiB("VmRSS");
    const double growth = static_cast<double>(peak - before) * 1024.0;

    std::printf("A Unix listing of %lld lines (%.1f MiB) opened in the remote pane from the fake server\n", lines,
                static_cast<double>(bytes) / 1048576.0);
    std::printf("  rows shown %d, sort keys %lld, panel \"%s\", messages %d\n", st->RemoteLastIndex + 1,
                static_cast<long long>(view.SortKeys ? view.SortKeys->size() : 0), view.Panel0.toStdString().c_str(),
                prompts.Messages);
    if (past)
        std::printf("  refused: %s\n", view.Log.isEmpty() ? "(no log line)" : view.Log.last().toStdString().c_str());
    std::printf("  peak resident growth (VmHWM) %.1f MiB = %.2f x the listing's bytes%s\n", growth / 1048576.0,
                growth / static_cast<double>(bytes), past ? "" : " (goal <= 3x)");
    std::printf("  resident after the refresh %+.1f MiB; wall time %.2f s\n",
                static_cast<double>(after - before) / 1024.0, seconds);
    std::fflush(stdout);
    side.Disconnect();
    srv.Join();
}

}  // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const char* linesText = std::getenv("QUEND_BENCH_LINES");
    const long long lines = linesText != nullptr && *linesText != '\0' ? std::atoll(linesText) : 1000000;
    // The listing below the bound, and one of twice the bound, which is refused.
    for (const long long n : {lines, static_cast<long long>(2 * TNetListingLines::DefaultMaxLines)}) {
        std::fflush(stdout);
        const pid_t child = ::fork();
        if (child == 0) {
            Measure(argc, argv, n);
            std::fflush(stdout);
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
    }
    return 0;
}
