// The real main window, offscreen, moving files through its queue on a local vsftpd, against the
// program's FTP component alone on the same files: a 1 GiB download and upload with the
// component's default blocks (4096 received, 2048 sent), in interleaved pairs, with the median
// and the spread of the window's speed over the component's per direction; the delay from Stop
// to the run's end with data flowing, with a stalled server and with a folder's LIST that holds
// (silent, or a line a second), and a resumed 1 GiB tail sent in 4 MiB pieces against a plain
// STOR of the same bytes. Prints figures; never fails on speed.
//
// QUEND_BENCH_MB (default 1024) sets the file size, QUEND_BENCH_PAIRS (default 7) the transfer
// pairs, QUEND_BENCH_CONTROL=1 puts the component in the window's place there (the pairs' own
// spread), QUEND_BENCH_RUNS (default 3) the runs of the other cases,
// QUEND_BENCH_ONLY (one of transfer, stop, stall, stall-list, resume) picks one case.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QTreeWidget>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "FTPMain.h"
#include "StalledServer.h"
#include "NetFTP.h"
#include "RealFtpServer.h"
#include "RealServerWindow.h"
#include "ScriptedWindow.h"
#include "TestEnv.h"
#include "work/TransferQueue.h"

using clienttest::WaitUntil;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using quendtest::RealFtpServer;

int EnvInt(const char* name, int fallback)
{
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0' ? std::atoi(v) : fallback;
}

bool Runs(const char* name)
{
    const char* only = std::getenv("QUEND_BENCH_ONLY");
    return only == nullptr || *only == '\0' || std::string(only) == name;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void MakeFile(const std::string& path, int64_t size, unsigned seed)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::mt19937_64 rng(seed);
    std::vector<uint64_t> block(1 << 17);
    for (int64_t done = 0; done < size;) {
        for (auto& w : block)
            w = rng();
        const int64_t n = std::min<int64_t>(size - done, 1 << 20);
        out.write(reinterpret_cast<const char*>(block.data()), n);
        done += n;
    }
}

// A fresh client state (the tables are large: built on the heap, moved in).
void ResetState()
{
    auto fresh = std::make_unique<TClientState>();
    AppState() = std::move(*fresh);
}

// Writes back what earlier cases left dirty, so a timed transfer is not throttled by the
// write-back of the one before it.
void Settle()
{
    ::sync();
}

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

using benchsupport::TComponent;

// The CPU seconds (user and system) this process has used: the client's side of a transfer
// without the server's, and without the time spent waiting for a busy machine.
double CpuSeconds()
{
    rusage u {};
    ::getrusage(RUSAGE_SELF, &u);
    auto sec = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return sec(u.ru_utime) + sec(u.ru_stime);
}

// A timed stretch: its wall seconds and the client's CPU seconds.
struct TTimed {
    Clock::time_point Wall = Clock::now();
    double Cpu = CpuSeconds();
};

// The seconds of each side of the interleaved transfer pairs, in pair order, wall and CPU.
struct TPairs {
    std::vector<double> component, window;
    std::vector<double> componentCpu, windowCpu;
    void AddComponent(const TTimed& t)
    {
        component.push_back(Seconds(t.Wall));
        componentCpu.push_back(CpuSeconds() - t.Cpu);
    }
    void AddWindow(const TTimed& t)
    {
        window.push_back(Seconds(t.Wall));
        windowCpu.push_back(CpuSeconds() - t.Cpu);
    }
};

// The median speeds and, per pair, the window's speed over the component's (its time over the
// window's): their median and their spread.
void ReportPairs(const char* direction, double mb, const TPairs& p)
{
    if (p.window.empty())
        return;
    std::vector<double> ratios;
    for (std::size_t i = 0; i < p.window.size(); ++i)
        ratios.push_back(p.component[i] / p.window[i]);
    const auto [lo, hi] = std::minmax_element(ratios.begin(), ratios.end());
    std::printf("%s %.0f MB, %zu pairs: component %.0f MB/s, window %.0f MB/s; window/component median %.2f, "
                "spread %.2f..%.2f (goal >= 0.9)\n",
                direction, mb, ratios.size(), mb / Median(p.component), mb / Median(p.window), Median(ratios), *lo, *hi);
    std::printf("  pairs (component s / window s):");
    for (std::size_t i = 0; i < p.window.size(); ++i)
        std::printf(" %.3f/%.3f", p.component[i], p.window[i]);
    std::printf("\n  client CPU, medians: component %.3f s, window %.3f s\n", Median(p.componentCpu),
                Median(p.windowCpu));
}

// The real window connected to the server, its questions answered by script.
class TWindow {
public:
    TWindow(const RealFtpServer& srv, const std::string& localFolder)
    {
        clienttest::ConnectRealServerWindow(FParts, srv, localFolder, "/");
    }
    ~TWindow() { DestroyForms(); }
    clienttest::TScriptedPrompts& Prompts() { return *FParts.Prompts; }
    void SelectRemote(const QString& name)
    {
        MainForm->RefreshRemoteDir();
        for (int i = 0; i < MainForm->RemoteDirList->topLevelItemCount(); ++i)
            MainForm->RemoteDirList->topLevelItem(i)->setSelected(MainForm->RemoteDirList->topLevelItem(i)->text(0) == name);
    }
    void QueueUpload(const std::string& path, const std::string& folder)
    {
        MainForm->RefreshRemoteDir();
        MainForm->Parts().Queue->AddLocalToQueue(QString::fromStdString(path), QString::fromStdString(folder), -1);
    }

private:
    clienttest::TScriptedWindow FParts;
};

// The window on a scripted server's one site, connected, its first listing of rows rows in.
bool OpenScriptedSiteWindow(const quendtest::FakeFtpServer& fake, const std::string& local, int rows)
{
    ResetState();
    clienttest::CreateScriptedForms({.Engine = false, .Prompts = true, .MemoryCredentials = true});
    TClientState& st = AppState();
    st.DataFolder = QString::fromStdString(quendtest::makeTempDir("bench-data")) + "/";
    st.FirstActivation = false;
    MainForm->SetLocalFolder(QString::fromStdString(local));
    clienttest::UseStalledSite(st, fake.Port());
    MainForm->show();
    MainForm->Parts().Connection->Connect();
    WaitUntil([rows] { return MainForm->RemoteDirList->topLevelItemCount() == rows; }, 10000);
    return MainForm->RemoteDirList->topLevelItemCount() == rows;
}

void PrintCommands(const quendtest::FakeFtpServer& fake)
{
    for (const std::string& c : fake.Commands())
        std::printf(" [%s]", c.c_str());
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QApplication app(argc, argv);
    const int64_t size = int64_t(EnvInt("QUEND_BENCH_MB", 1024)) << 20;
    const int runs = std::max(1, EnvInt("QUEND_BENCH_RUNS", 3));
    const int pairs = std::max(1, EnvInt("QUEND_BENCH_PAIRS", 7));
    auto srv = RealFtpServer::Start(RealFtpServer::Kind::Vsftpd);
    const std::string local = quendtest::makeTempDir("bench-local") + "/";
    MakeFile(srv->Root() + "/big.bin", size, 1);
    srv->GiveToServer(srv->Root() + "/big.bin");
    MakeFile(local + "up.bin", size, 2);
    const double mb = double(size) / 1e6;

    // ---- download and upload: the window through its queue against the component alone ----
    // Interleaved pairs: the machine is shared, and its load drifts within seconds; the two
    // runs of a pair follow each other at once, and which goes first flips from pair to pair and
    // between the directions. Both sides move the same files under the same names, each removed
    // first: with a name of its own, the component's download ran twice as fast as the same call
    // into the window's file (the control showed it), whatever the page cache and the file
    // system made of each file's history. The component runs while no window exists: the
    // window's idle hook is process-wide.
    TPairs down, up;
    const bool control = EnvInt("QUEND_BENCH_CONTROL", 0) != 0;
    auto fresh = [&] {
        fs::remove(local + "big.bin");
        fs::remove(srv->Root() + "/up.bin");
    };
    // The component alone, its figures taken as the window's in the control.
    auto componentRun = [&](bool download, bool inWindowsPlace) {
        fresh();
        TComponent c(*srv);
        Settle();
        const TTimed t;
        if (download)
            c.ftp.DownloadToFile("/big.bin", local + "big.bin", true, false);
        else
            c.ftp.UploadFromFile(local + "up.bin", "/up.bin", false);
        TPairs& p = download ? down : up;
        inWindowsPlace ? p.AddWindow(t) : p.AddComponent(t);
    };
    auto windowRun = [&](bool download) {
        if (control)
            return componentRun(download, true);
        fresh();
        TWindow w(*srv, local);
        if (download) {
            w.SelectRemote("big.bin");
            Settle();
            const TTimed t;
            MainForm->Parts().Runner->Download();
            down.AddWindow(t);
            if (!fs::exists(local + "big.bin") || fs::file_size(local + "big.bin") != static_cast<uintmax_t>(size))
                std::printf("window download incomplete!\n");
        } else {
            w.QueueUpload(local + "up.bin", local);
            Settle();
            const TTimed t;
            MainForm->Parts().Runner->RunQueue();
            up.AddWindow(t);
            if (!fs::exists(srv->Root() + "/up.bin") || fs::file_size(srv->Root() + "/up.bin") != static_cast<uintmax_t>(size))
                std::printf("window upload incomplete!\n");
        }
    };
    for (int r = 0; r < pairs && Runs("transfer"); ++r) {
        for (const bool download : {true, false}) {
            if ((r + (download ? 0 : 1)) % 2 == 0) {
                componentRun(download, false);
                windowRun(download);
            } else {
                windowRun(download);
                componentRun(download, false);
            }
        }
    }
    if (Runs("transfer")) {
        if (control)
            std::printf("control: the component on both sides of each pair\n");
        ReportPairs("download", mb, down);
        ReportPairs("upload  ", mb, up);
    }

    // ---- Stop with data flowing: from the press to the run's end ----
    std::vector<double> stops;
    for (int r = 0; r < runs && Runs("stop"); ++r) {
        fs::remove(local + "big.bin");
        TWindow w(*srv, local);
        w.SelectRemote("big.bin");
        Clock::time_point pressed;
        bool stopped = false;
        // Pressed once the data flows; the timer goes with the window.
        QTimer::singleShot(50, MainForm, [&] {
            stopped = AppState().TransferActive;
            pressed = Clock::now();
            MainForm->Parts().Progress->Stop();
        });
        MainForm->Parts().Runner->Download();
        if (stopped)
            stops.push_back(Seconds(pressed) * 1000);
    }
    if (Runs("stop") && stops.empty())
        std::printf("stop, data flowing: the transfer ended before the stop (use a larger QUEND_BENCH_MB)\n");
    else if (Runs("stop"))
        std::printf("stop, data flowing: %.0f ms from Stop to the run's end (goal <= 250)\n", Median(stops));

    // ---- Stop with a stalled server: it answers RETR and sends nothing ----
    if (Runs("stall")) {
        quendtest::FakeFtpServer fake;
        clienttest::ScriptStalledDownload(fake);
        if (!OpenScriptedSiteWindow(fake, local, 1)) {
            std::printf("stalled server: no listing (%zu commands:", fake.Commands().size());
            PrintCommands(fake);
            std::printf(")\n");
            return 1;
        }
        MainForm->RemoteDirList->topLevelItem(0)->setSelected(true);
        Clock::time_point pressed;
        QTimer::singleShot(500, MainForm, [&] {
            pressed = Clock::now();
            MainForm->Parts().Progress->Stop();
        });
        MainForm->Parts().Runner->Download();
        std::printf("stop, stalled server: %.0f ms from Stop to the run's end (goal <= 2000)\n",
                    Seconds(pressed) * 1000);
        DestroyForms();
    }

    // ---- Stop in a folder download whose LIST holds: silent after its 150, or a line a second ----
    for (const clienttest::TListingStall stall : {clienttest::TListingStall::Silent, clienttest::TListingStall::Trickle}) {
        if (!Runs("stall-list"))
            break;
        const bool silent = stall == clienttest::TListingStall::Silent;
        const std::string rootLines = "drwxr-xr-x 1 u g 0 Dec 15 12:00 tree\r\n";
        quendtest::FakeFtpServer fake;
        clienttest::ScriptLogin(fake, rootLines);
        fake.Expect("CWD /", "250 ok").Expect("PWD", "257 \"/\"").ExpectPort().Expect("LIST", "150 here");
        fake.DataOpen().DataSend(rootLines).DataClose().Reply("226 done");
        // The walk lists with "LIST -a".
        fake.Expect("CWD /", "250 ok").Expect("CWD /tree", "250 ok").ExpectPort().Expect("LIST -a");
        clienttest::ScriptStalledListing(fake, stall, "-rw-r--r-- 1 u g 3 Dec 15 12:00 y");
        if (silent) {
            // The stop cut the connection; the run takes it up again.
            fake.AcceptNext();
            clienttest::ScriptLogin(fake, rootLines);
        } else {
            // Stopped in step: the walk takes the server back to the pane's folder.
            fake.Expect("CWD /", "250 ok").Expect("PWD", "257 \"/\"");
        }
        OpenScriptedSiteWindow(fake, local, 1);
        fs::remove_all(local + "tree");
        MainForm->RemoteDirList->topLevelItem(0)->setSelected(true);
        Clock::time_point pressed;
        bool stopped = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            const std::vector<std::string> c = fake.Commands();
            if (stopped || std::count(c.begin(), c.end(), "LIST -a") < 1)
                return;
            stopped = true;
            // In the stall: a second of silence, or a line or two of the trickle.
            QTimer::singleShot(1200, MainForm, [&] {
                pressed = Clock::now();
                MainForm->Parts().Progress->Stop();
            });
        });
        watch.start(10);
        MainForm->Parts().Runner->Download();
        watch.stop();
        const char* kind = silent ? "silent" : "trickling";
        if (pressed == Clock::time_point()) {
            std::printf("stop, %s LIST in a folder download: the run ended before the stop (commands:", kind);
            PrintCommands(fake);
            std::printf(")\n");
        } else {
            std::printf("stop, %s LIST in a folder download: %.0f ms from Stop to the run's end (goal <= %d)\n", kind,
                        Seconds(pressed) * 1000, silent ? 2000 : 250);
        }
        DestroyForms();
    }

    // ---- a resumed tail in pieces against a plain STOR of the same bytes ----
    std::vector<double> plain, pieces;
    const int64_t head = 1 << 20;
    if (Runs("resume"))
        MakeFile(local + "tail.bin", size + head, 3);
    for (int r = 0; r < runs && Runs("resume"); ++r) {
        {
            TComponent c(*srv);
            Settle();
            auto t = Clock::now();
            c.ftp.UploadFromFile(local + "up.bin", "/plain.bin", false);
            plain.push_back(Seconds(t));
        }
        {
            std::ifstream in(local + "tail.bin", std::ios::binary);
            std::string first(head, '\0');
            in.read(first.data(), head);
            std::ofstream(srv->Root() + "/tail.bin", std::ios::binary | std::ios::trunc) << first;
            srv->GiveToServer(srv->Root() + "/tail.bin");
        }
        TWindow w(*srv, local);
        w.Prompts().ExistsAnswers = {eaResume};
        w.QueueUpload(local + "tail.bin", local);
        Settle();
        auto t = Clock::now();
        MainForm->Parts().Runner->RunQueue();
        pieces.push_back(Seconds(t));
        if (fs::file_size(srv->Root() + "/tail.bin") != static_cast<uintmax_t>(size + head))
            std::printf("resumed upload incomplete!\n");
    }
    if (Runs("resume"))
        std::printf("resumed tail of %.0f MB in 4 MiB pieces: %.0f MB/s, plain STOR %.0f MB/s, pieces/plain %.2f (goal >= 0.5)\n",
                mb, mb / Median(pieces), mb / Median(plain), Median(plain) / Median(pieces));
    return 0;
}
