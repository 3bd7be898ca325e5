// The remote recursive delete of a tree of 1,000 files in 50 folders on one local vsftpd: the
// client's delete (its controller on the program's own FTP component, active mode) beside
// lftp's "rm -r" (active and passive) on the same tree in the same run. Prints the median wall
// time of each. Not a test: it never fails on speed.
//
// QUEND_BENCH_RUNS (default 3) sets the runs per case.

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "BenchPrompts.h"
#include "BenchSupport.h"
#include "RealFtpServer.h"
#include "RemotePaneRecorder.h"
#include "ftp/FtpSide.h"
#include "model/ClientState.h"
#include "work/NamePrompt.h"
#include "work/RemoteDelete.h"
#include "work/RemotePane.h"
#include "work/StatusLog.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int Folders = 50;
constexpr int FilesPerFolder = 20;

// Builds tree/d0 to tree/d49 under the server's root, each folder holding f0.txt to f19.txt of ten
// bytes. It then passes the top folder and every entry below it to GiveToServer.
void MakeTree(const quendtest::RealFtpServer& srv)
{
    const fs::path tree = fs::path(srv.Root()) / "tree";
    for (int d = 0; d < Folders; ++d) {
        const fs::path dir = tree / ("d" + std::to_string(d));
        fs::create_directories(dir);
        for (int f = 0; f < FilesPerFolder; ++f)
            std::ofstream(dir / ("f" + std::to_string(f) + ".txt")) << "0123456789";
    }
    // recursive_directory_iterator yields only what lies below tree, so the top folder is given on
    // its own first.
    srv.GiveToServer(tree.string());
    for (const auto& entry : fs::recursive_directory_iterator(tree))
        srv.GiveToServer(entry.path().string());
}

// Both delete paths are judged here: the folder must be gone from the local directory that is the
// server's root.
bool TreeGone(const quendtest::RealFtpServer& srv)
{
    return !fs::exists(fs::path(srv.Root()) / "tree");
}

// The client's delete of "tree", from logging in to the refresh after it; seconds, or -1.
double ClientDelete(const quendtest::RealFtpServer& srv)
{
    auto st = std::make_unique<TClientState>();
    TFtpSide side;
    clienttest::TViewRecorder view;
    benchsupport::TYesPrompts prompts;
    TStatusLog log(*st, view);
    TRemoteSequence sequence;
    // The pane and the delete share one side, recorder, prompt set, log and sequence. The recorder
    // fills two of the pane's parameters.
    TRemotePane pane(*st, side, view, prompts, view, sequence, log);
    TRemoteDelete remoteDelete(side, side, pane, prompts, log, sequence);
    TFTPInfo site;
    site.Host = QStringLiteral("127.0.0.1");
    site.Port = srv.Port();
    site.UserName = QString::fromStdString(srv.User());
    site.Password = QString::fromStdString(srv.Password());
    side.SetSite(site);
    // The clock starts before the login and the first listing, so both count in the figure.
    // Disconnect comes after the clock stops.
    const auto start = Clock::now();
    side.ConnectToServer();
    pane.RefreshRemoteDir();
    // The row whose raw name is "tree" becomes the only selection. If no row matches, Selected
    // stays as it was and the run is caught by the TreeGone check below.
    for (int r = 0; r <= st->RemoteLastIndex; ++r)
        if (pane.RowRawName(r) == "tree")
            view.Selected = {r};
    remoteDelete.DeleteSelected();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    side.Disconnect();
    // The run returns -1 if any message went through the prompts or if the tree is still there;
    // otherwise it returns the seconds.
    return prompts.Messages == 0 && TreeGone(srv) ? seconds : -1;
}

double Lftp(const quendtest::RealFtpServer& srv, bool passive)
{
    // A negative result from LftpSeconds counts as a failure, and so does a tree that is left
    // behind.
    const double seconds = benchsupport::LftpSeconds(srv, "rm -r tree", passive);
    return seconds >= 0 && TreeGone(srv) ? seconds : -1;
}

// The vector is taken by value, so sorting leaves the caller's copy alone. With an even count this
// takes the upper of the two middle values: {1,2,3,4} gives v[2] = 3. An empty vector gives 0.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The platform variable above is set without overwriting, so a value already in the
    // environment wins. It has to be set before this construction.
    QApplication app(argc, argv);
    const char* runsText = std::getenv("QUEND_BENCH_RUNS");
    // When the variable is unset, 3 runs are used. atoi gives 0 for "0" or "abc", and max raises
    // that to 1 run.
    const int runs = std::max(1, runsText != nullptr ? std::atoi(runsText) : 3);
    auto srv = quendtest::RealFtpServer::Start(quendtest::RealFtpServer::Kind::Vsftpd);

    // run is a plain function pointer. Only captureless lambdas convert to it, so each lftp mode
    // gets a lambda of its own with the flag fixed.
    struct TCase {
        const char* name;
        double (*run)(const quendtest::RealFtpServer&);
    };
    const TCase cases[] = {
        {"QuendFtp delete (active)", ClientDelete},
        {"lftp rm -r (active)", [](const quendtest::RealFtpServer& s) { return Lftp(s, false); }},
        {"lftp rm -r (passive)", [](const quendtest::RealFtpServer& s) { return Lftp(s, true); }},
    };
    std::printf("Deleting %d files in %d folders from vsftpd on loopback, %d runs each\n", Folders * FilesPerFolder,
                Folders, runs);
    for (const TCase& c : cases) {
        std::vector<double> times;
        bool failed = false;
        for (int i = 0; i < runs; ++i) {
            // Each run rebuilds the tree, since a run that works deletes it.
            MakeTree(*srv);
            const double t = c.run(*srv);
            if (t < 0) {
                failed = true;
                // A failed run can leave part of the tree behind. It is removed directly so the
                // next MakeTree starts empty. The failed run's time is dropped, and the whole case
                // reports failure even if other runs worked.
                fs::remove_all(fs::path(srv->Root()) / "tree");
            } else {
                times.push_back(t);
            }
        }
        // min_element and max_element are reached only when no run failed, and runs is at least 1,
        // so times is never empty there.
        if (failed)
            std::printf("  %-28s did not delete the whole tree\n", c.name);
        else
            std::printf("  %-28s median %.3f s (min %.3f, max %.3f)\n", c.name, Median(times),
                        *std::min_element(times.begin(), times.end()), *std::max_element(times.begin(), times.end()));
    }
    return 0;
}
