// Folder transfers: a tree of 1,000 files of 4 KiB in 20 folders, down and up through the real
// window's queue (offscreen, the program's own FTP component, active mode) on a local vsftpd,
// beside lftp's "mirror" and "mirror -R" of the same tree on one connection from the same server
// in the same run, and the component alone fetching and sending the same files by their paths.
// Prints the median wall time and rate of each and the window's share of lftp's rate in the
// same mode. Not a test: it never fails on speed.
//
// The window's time runs from the press of Download (or Transfer queue) to the run's end, with
// the connection already up; lftp's from its start to its exit, its login included.
//
// Every case starts once the loopback's TIME_WAIT sockets of the case before have gone (up to a
// minute each). QUEND_BENCH_RUNS (default 1) sets the runs per case; QUEND_BENCH_ONLY=window
// leaves out lftp and the component; QUEND_BENCH_NODRAIN runs the cases back to back.
#include <QApplication>
#include <QElapsedTimer>
#include <QTreeWidget>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "FTPMain.h"
#include "NetFTP.h"
#include "RealFtpServer.h"
#include "RealServerWindow.h"
#include "ScriptedWindow.h"
#include "TestEnv.h"
#include "work/LiveQueue.h"
#include "work/TransferQueue.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using quendtest::RealFtpServer;

constexpr int Folders = 20;
constexpr int FilesPerFolder = 50;
constexpr int FileSize = 4096;
constexpr double TreeMB = double(Folders) * FilesPerFolder * FileSize / 1e6;

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void MakeTree(const fs::path& root, const RealFtpServer* giveTo)
{
    std::mt19937 rng(7);
    std::string block(FileSize, '\0');
    for (int d = 0; d < Folders; ++d) {
        const fs::path dir = root / ("d" + std::to_string(d));
        fs::create_directories(dir);
        for (int f = 0; f < FilesPerFolder; ++f) {
            for (char& c : block)
                c = static_cast<char>(rng());
            std::ofstream(dir / ("f" + std::to_string(f) + ".bin"), std::ios::binary) << block;
        }
    }
    if (giveTo != nullptr) {
        giveTo->GiveToServer(root.string());
        for (const auto& entry : fs::recursive_directory_iterator(root))
            giveTo->GiveToServer(entry.path().string());
    }
}

// Whether root holds the whole tree, every file of its full size.
bool TreeComplete(const fs::path& root)
{
    int files = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator(); ++it)
        if (it->is_regular_file() && it->file_size() == static_cast<uintmax_t>(FileSize))
            ++files;
    return files == Folders * FilesPerFolder;
}

// lftp's mirror on one connection, one transfer at a time.
double Lftp(const RealFtpServer& srv, const std::string& command, bool passive)
{
    return benchsupport::LftpSeconds(srv, "set net:connection-limit 1; set mirror:parallel-transfer-count 1; " + command,
                                     passive);
}

// The real window connected to the server, its questions answered by script.
class TWindow {
public:
    TWindow(const RealFtpServer& srv, const std::string& localFolder)
    {
        clienttest::ConnectRealServerWindow(FParts, srv, localFolder, "/");
    }
    ~TWindow() { DestroyForms(); }
    TWindow(const TWindow&) = delete;
    TWindow& operator=(const TWindow&) = delete;

    double Download(const QString& folder)
    {
        MainForm->RefreshRemoteDir();
        for (int i = 0; i < MainForm->RemoteDirList->topLevelItemCount(); ++i)
            MainForm->RemoteDirList->topLevelItem(i)->setSelected(MainForm->RemoteDirList->topLevelItem(i)->text(0) ==
                                                                  folder);
        const auto start = Clock::now();
        MainForm->Parts().Runner->Download();
        return MainForm->Parts().Live->Count() == 0 ? Seconds(start) : -1;
    }
    double Upload(const std::string& localParent, const std::string& name)
    {
        MainForm->RefreshRemoteDir();
        MainForm->Parts().Queue->AddLocalToQueue(QString::fromStdString(localParent + "/" + name),
                                                 QString::fromStdString(localParent), -1);
        const auto start = Clock::now();
        MainForm->Parts().Runner->RunQueue();
        return MainForm->Parts().Live->Count() == 0 ? Seconds(start) : -1;
    }

private:
    clienttest::TScriptedWindow FParts;
};

// The program's FTP component alone, as the window configures it, fetching the same files by
// their paths: what the protocol costs without the window.
double ComponentDownload(const RealFtpServer& srv, const fs::path& into)
{
    benchsupport::TComponent component(srv);
    TNetFTP& ftp = component.ftp;
    const auto start = Clock::now();
    for (int d = 0; d < Folders; ++d) {
        const std::string dir = "d" + std::to_string(d);
        fs::create_directories(into / dir);
        for (int f = 0; f < FilesPerFolder; ++f) {
            const std::string name = dir + "/f" + std::to_string(f) + ".bin";
            ftp.DownloadToFile("/tree/" + name, (into / name).string(), true, false);
        }
    }
    return Seconds(start);
}

double ComponentUpload(const RealFtpServer& srv, const fs::path& from, const std::string& to)
{
    benchsupport::TComponent component(srv);
    TNetFTP& ftp = component.ftp;
    const auto start = Clock::now();
    ftp.MakeDirectory(to);
    for (int d = 0; d < Folders; ++d) {
        const std::string dir = "d" + std::to_string(d);
        ftp.MakeDirectory(to + "/" + dir);
        for (int f = 0; f < FilesPerFolder; ++f) {
            const std::string name = dir + "/f" + std::to_string(f) + ".bin";
            ftp.UploadFromFile((from / name).string(), to + "/" + name, true);
        }
    }
    return Seconds(start);
}

// A case that raised counts as not done, with its reason.
double Guarded(const std::function<double()>& run)
{
    try {
        return run();
    } catch (const std::exception& e) {
        std::printf("  (failed: %s)\n", e.what());
        return -1;
    }
}

// Every data connection leaves a TIME_WAIT socket on loopback, and each bind of an active-mode
// listener (the window's and lftp's alike) searches past them: a case run after another would
// pay for the one before. Waits until they have gone (at most 65 s).
int TimeWaitSockets()
{
    int count = 0;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, localAddress, remoteAddress, state;
            fields >> slot >> localAddress >> remoteAddress >> state;
            count += state == "06" ? 1 : 0;
        }
    }
    return count;
}

void DrainTimeWait()
{
    const auto start = Clock::now();
    while (TimeWaitSockets() > 100 && Seconds(start) < 65)
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
}

struct TFigure {
    explicit TFigure(const char* name) : Name(name) {}
    const char* Name;
    std::vector<double> Times;
    bool Failed = false;
    void Add(double t)
    {
        if (t < 0)
            Failed = true;
        else
            Times.push_back(t);
    }
    void Print(double reference) const
    {
        if (Failed || Times.empty()) {
            std::printf("  %-26s did not transfer the whole tree\n", Name);
            return;
        }
        const double t = Median(Times);
        std::printf("  %-26s median %.3f s, %6.0f files/s, %5.1f MB/s", Name, t, Folders * FilesPerFolder / t,
                    TreeMB / t);
        if (reference > 0)
            std::printf(", %.2f x lftp (active)", reference / t);
        std::printf("\n");
    }
};

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QApplication app(argc, argv);
    const char* runsText = std::getenv("QUEND_BENCH_RUNS");
    const int runs = std::max(1, runsText != nullptr ? std::atoi(runsText) : 1);
    const char* only = std::getenv("QUEND_BENCH_ONLY");
    const bool peers = only == nullptr || std::string(only) != "window";
    const bool drain = std::getenv("QUEND_BENCH_NODRAIN") == nullptr;
    auto srv = RealFtpServer::Start(RealFtpServer::Kind::Vsftpd);
    const fs::path root(srv->Root());
    const fs::path local(quendtest::makeTempDir("bench-folders"));
    MakeTree(root / "tree", srv.get());
    MakeTree(local / "up", nullptr);

    struct TCase {
        TFigure Figure;
        std::function<double()> Run;
        bool Peer;
    };
    auto fresh = [](const fs::path& p) {
        fs::remove_all(p);
        return p;
    };
    auto lftpDown = [&](bool passive) {
        const double t = Lftp(*srv, "mirror tree " + fresh(local / "lftp-tree").string(), passive);
        return TreeComplete(local / "lftp-tree") ? t : -1;
    };
    auto lftpUp = [&](bool passive) {
        fresh(root / "up-lftp");
        const double t = Lftp(*srv, "mirror -R " + (local / "up").string() + " up-lftp", passive);
        return TreeComplete(root / "up-lftp") ? t : -1;
    };
    TCase down[] = {
        {TFigure("QuendFtp (active)"),
         [&] {
             fresh(local / "tree");
             TWindow w(*srv, local.string());
             const double t = w.Download("tree");
             return TreeComplete(local / "tree") ? t : -1;
         },
         false},
        {TFigure("lftp mirror (active)"), [&] { return lftpDown(false); }, true},
        {TFigure("lftp mirror (passive)"), [&] { return lftpDown(true); }, true},
        {TFigure("component alone (active)"),
         [&] {
             const double t = Guarded([&] { return ComponentDownload(*srv, fresh(local / "component")); });
             return TreeComplete(local / "component") ? t : -1;
         },
         true},
    };
    TCase up[] = {
        {TFigure("QuendFtp (active)"),
         [&] {
             fresh(root / "up");
             TWindow w(*srv, local.string());
             const double t = w.Upload(local.string(), "up");
             return TreeComplete(root / "up") ? t : -1;
         },
         false},
        {TFigure("lftp mirror -R (active)"), [&] { return lftpUp(false); }, true},
        {TFigure("lftp mirror -R (passive)"), [&] { return lftpUp(true); }, true},
        {TFigure("component alone (active)"),
         [&] {
             fresh(root / "up-component");
             const double t = Guarded([&] { return ComponentUpload(*srv, local / "up", "/up-component"); });
             return TreeComplete(root / "up-component") ? t : -1;
         },
         true},
    };
    for (int r = 0; r < runs; ++r)
        for (TCase* cases : {down, up})
            for (int c = 0; c < 4; ++c) {
                if (cases[c].Peer && !peers)
                    continue;
                if (drain)
                    DrainTimeWait();
                cases[c].Figure.Add(cases[c].Run());
            }

    std::printf("A tree of %d files of %d bytes in %d folders, vsftpd on loopback, %d run(s) each%s (goal >= 0.5 x lftp)\n",
                Folders * FilesPerFolder, FileSize, Folders, runs,
                drain ? ", each after the loopback's TIME_WAIT sockets have gone" : "");
    for (TCase* cases : {down, up}) {
        std::printf(cases == down ? "download:\n" : "upload:\n");
        const TFigure& lftp = cases[1].Figure;
        const double reference = lftp.Failed || lftp.Times.empty() ? 0 : Median(lftp.Times);
        for (int c = 0; c < 4; ++c)
            if (!cases[c].Peer || peers)
                cases[c].Figure.Print(c == 1 ? 0 : reference);
    }
    return 0;
}
