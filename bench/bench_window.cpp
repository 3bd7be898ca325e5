// The real main window, offscreen, moving files through its queue on a local vsftpd, against the
// program's FTP component alone on the same files: a 1 GiB download and upload with the
// component's default blocks (4096 received, 2048 sent), the delay from Stop to the run's end
// with data flowing, with a stalled server and with a folder's LIST that holds (silent, or a line
// a second), and a resumed 1 GiB tail sent in 4 MiB pieces
// against a plain STOR of the same bytes. Prints figures; never fails on speed.
//
// QUEND_BENCH_MB (default 1024) sets the file size, QUEND_BENCH_RUNS (default 3) the runs,
// QUEND_BENCH_ONLY (one of transfer, stop, stall, stall-list, resume) picks one case.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QTreeWidget>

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
    return v[v.size() / 2];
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

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QApplication app(argc, argv);
    const int64_t size = int64_t(EnvInt("QUEND_BENCH_MB", 1024)) << 20;
    const int runs = std::max(1, EnvInt("QUEND_BENCH_RUNS", 3));
    auto srv = RealFtpServer::Start(RealFtpServer::Kind::Vsftpd);
    const std::string local = quendtest::makeTempDir("bench-local") + "/";
    MakeFile(srv->Root() + "/big.bin", size, 1);
    srv->GiveToServer(srv->Root() + "/big.bin");
    MakeFile(local + "up.bin", size, 2);
    const double mb = double(size) / 1e6;

    // ---- download and upload: the window through its queue against the component alone ----
    std::vector<double> engineDown, windowDown, engineUp, windowUp;
    for (int r = 0; r < runs && Runs("transfer"); ++r) {
        {
            TComponent c(*srv);
            Settle();
            auto t = Clock::now();
            c.ftp.DownloadToFile("/big.bin", local + "engine.bin", true, false);
            engineDown.push_back(Seconds(t));
            Settle();
            t = Clock::now();
            c.ftp.UploadFromFile(local + "up.bin", "/engine-up.bin", false);
            engineUp.push_back(Seconds(t));
        }
        fs::remove(local + "big.bin");
        fs::remove(srv->Root() + "/up.bin");
        TWindow w(*srv, local);
        w.SelectRemote("big.bin");
        Settle();
        auto t = Clock::now();
        MainForm->ToolButton7Click();
        windowDown.push_back(Seconds(t));
        if (fs::file_size(local + "big.bin") != static_cast<uintmax_t>(size))
            std::printf("window download incomplete!\n");
        w.QueueUpload(local + "up.bin", local);
        Settle();
        t = Clock::now();
        MainForm->ToolButton8Click();
        windowUp.push_back(Seconds(t));
        if (fs::file_size(srv->Root() + "/up.bin") != static_cast<uintmax_t>(size))
            std::printf("window upload incomplete!\n");
    }
    if (Runs("transfer"))
        std::printf("download %.0f MB: component %.0f MB/s, window %.0f MB/s, window/component %.2f (goal >= 0.8)\n", mb,
                mb / Median(engineDown), mb / Median(windowDown), Median(engineDown) / Median(windowDown));
    if (Runs("transfer"))
        std::printf("upload   %.0f MB: component %.0f MB/s, window %.0f MB/s, window/component %.2f (goal >= 0.8)\n", mb,
                mb / Median(engineUp), mb / Median(windowUp), Median(engineUp) / Median(windowUp));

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
            MainForm->ToolButton10Click();
        });
        MainForm->ToolButton7Click();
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
        ResetState();
        clienttest::CreateScriptedForms({.Engine = false, .Prompts = true, .MemoryCredentials = true});
        TClientState& st = AppState();
        st.DataFolder = QString::fromStdString(quendtest::makeTempDir("bench-data")) + "/";
        st.FirstActivation = false;
        MainForm->SetLocalFolder(QString::fromStdString(local));
        clienttest::UseStalledSite(st, fake.Port());
        MainForm->show();
        MainForm->ToolButton2Click();
        WaitUntil([] { return MainForm->RemoteDirList->topLevelItemCount() == 1; }, 10000);
        if (MainForm->RemoteDirList->topLevelItemCount() != 1) {
            std::printf("stalled server: no listing (%zu commands:", fake.Commands().size());
            for (const std::string& c : fake.Commands())
                std::printf(" [%s]", c.c_str());
            std::printf(")\n");
            return 1;
        }
        MainForm->RemoteDirList->topLevelItem(0)->setSelected(true);
        Clock::time_point pressed;
        QTimer::singleShot(500, MainForm, [&] {
            pressed = Clock::now();
            MainForm->ToolButton10Click();
        });
        MainForm->ToolButton7Click();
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
        fake.Expect("CWD /", "250 ok").Expect("CWD /tree", "250 ok").ExpectPort().Expect("LIST");
        clienttest::ScriptStalledListing(fake, stall, "-rw-r--r-- 1 u g 3 Dec 15 12:00 y");
        ResetState();
        clienttest::CreateScriptedForms({.Engine = false, .Prompts = true, .MemoryCredentials = true});
        TClientState& st = AppState();
        st.DataFolder = QString::fromStdString(quendtest::makeTempDir("bench-data")) + "/";
        st.FirstActivation = false;
        MainForm->SetLocalFolder(QString::fromStdString(local));
        clienttest::UseStalledSite(st, fake.Port());
        MainForm->show();
        MainForm->ToolButton2Click();
        WaitUntil([] { return MainForm->RemoteDirList->topLevelItemCount() == 1; }, 10000);
        fs::remove_all(local + "tree");
        MainForm->RemoteDirList->topLevelItem(0)->setSelected(true);
        Clock::time_point pressed;
        bool stopped = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            const std::vector<std::string> c = fake.Commands();
            if (stopped || std::count(c.begin(), c.end(), "LIST") < 3)
                return;
            stopped = true;
            // In the stall: a second of silence, or a line or two of the trickle.
            QTimer::singleShot(1200, MainForm, [&] {
                pressed = Clock::now();
                MainForm->ToolButton10Click();
            });
        });
        watch.start(10);
        MainForm->ToolButton7Click();
        watch.stop();
        std::printf("stop, %s LIST in a folder download: %.0f ms from Stop to the run's end (goal <= %d)\n",
                    silent ? "silent" : "trickling", Seconds(pressed) * 1000, silent ? 2000 : 250);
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
        MainForm->ToolButton8Click();
        pieces.push_back(Seconds(t));
        if (fs::file_size(srv->Root() + "/tail.bin") != static_cast<uintmax_t>(size + head))
            std::printf("resumed upload incomplete!\n");
    }
    if (Runs("resume"))
        std::printf("resumed tail of %.0f MB in 4 MiB pieces: %.0f MB/s, plain STOR %.0f MB/s, pieces/plain %.2f (goal >= 0.5)\n",
                mb, mb / Median(pieces), mb / Median(plain), Median(plain) / Median(pieces));
    return 0;
}
