// The transfer queue in the real main window, offscreen, on the tests' scripted engine:
// select-all on a listing of 4001 entries and "Add to Queue" (which stops at 501 entries with
// its notice), and the data files with a stored queue of 1,002 records per site (the reader
// keeps 1001 of them) loaded and saved, for one site and for 201 sites.
// Prints figures; never fails on speed.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "FTPMain.h"
#include "ScriptedFtpEngine.h"
#include "ScriptedPrompts.h"
#include "dialogs/Connect.h"
#include "model/DataFiles.h"
#include "platform/CredentialStore.h"
#include "work/RemotePane.h"
#include "work/LiveQueue.h"
#include "work/TransferQueue.h"
#include "WaitUntil.h"

using clienttest::WaitUntil;

namespace {

// Each figure is the median of this many rounds.
constexpr int Rounds = 5;

// Every caller passes Rounds values; with an even count v[size / 2] would pick the upper of the
// two middle values.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// FTPList.dat with `sites` sites and FTPQueueStore.dat with 1,002 records for each.
void WriteDataFiles(const QString& folder, int sites)
{
    QByteArray siteFile;
    QByteArray queueFile;
    // Room for sites × 1002 records of QueueRecordSize bytes is reserved up front.
    queueFile.reserve(qsizetype(sites) * 1002 * QueueRecordSize);
    for (int s = 0; s < sites; ++s) {
        TFTPInfo site;
        site.Label = QStringLiteral("site %1").arg(s);
        site.Host = QStringLiteral("127.0.0.1");
        site.Port = 21;
        site.HomeDirectory = QStringLiteral("/");
        siteFile += EncodeSiteRecord(site);
        for (int i = 0; i < 1002; ++i) {
            TQueueInfo e;
            e.FileName = QStringLiteral("file %1 of the queue.bin").arg(i);
            e.LocalPath = QStringLiteral("/home/user/Downloads/some/folder/");
            // Same size formula as the listing benchmark, so sizes go past 32 bits.
            e.Size = (int64_t(i) * 7919) % 6000000000LL;
            e.Process = i % 2 ? QStringLiteral("Upload") : QStringLiteral("Download");
            e.RemotePath = QStringLiteral("/pub/mirror/releases/");
            // Every fifth record (i = 0, 5, 10, ...) is Aborted and every fiftieth a folder of
            // size -1; odd records are uploads, so i = 0 is an aborted download folder.
            e.Status = i % 5 ? TQueueStatus::Ready : TQueueStatus::Aborted;
            e.IsFolder = i % 50 == 0;
            if (e.IsFolder)
                e.Size = -1;
            queueFile += EncodeQueueRecord(SiteFileBytes(site, sfLabel), e);
        }
    }
    // A failed open or a short write ends the run with status 1, since the timings would otherwise
    // read whatever files were there before.
    for (const auto& [name, bytes] : {std::pair{SiteFileName, siteFile}, std::pair{QueueFileName, queueFile}}) {
        QFile f(folder + QLatin1String(name));
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", name);
            std::exit(1);
        }
    }
}

}  // namespace

int main(int argc, char* argv[])
{
    // Offscreen, and a private home: nothing here may touch the user's files or settings.
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("HOME", QFile::encodeName(home.path()).constData(), 1);
    ::setenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + "/config").constData(), 1);
    ::setenv("XDG_DATA_HOME", QFile::encodeName(home.path() + "/data").constData(), 1);
    // Qt expects a runtime directory readable only by its owner, hence the mode set here.
    QDir().mkpath(home.path() + "/runtime");
    QFile::setPermissions(home.path() + "/runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ::setenv("XDG_RUNTIME_DIR", QFile::encodeName(home.path() + "/runtime").constData(), 1);
    // Created only after the environment is set, so Qt sees the private paths.
    QApplication app(argc, argv);

    // The window gets the scripted engine, scripted prompts and an in-memory credential store, so
    // the run touches no network and no system keyring.
    TMainFormOptions options;
    auto engine = std::make_unique<clienttest::TScriptedFtpEngine>();
    clienttest::TScriptedFtpEngine* ftp = engine.get();
    options.Engine = std::move(engine);
    options.Prompts = std::make_unique<clienttest::TScriptedPrompts>();
    options.Credentials = std::make_unique<TMemoryCredentialStore>();
    CreateForms(std::move(options));
    TMainForm& form = *MainForm;
    // An empty data folder means the window starts with no stored sites or queue.
    const QString empty = home.path() + "/empty/";
    QDir().mkpath(empty);
    AppState().DataFolder = empty;
    form.show();
    // Waits up to 5000 ms for the first activation to finish, then hides the Connect form and
    // enables the window so its actions can run.
    WaitUntil([] { return !AppState().FirstActivation; }, 5000);
    ConnectForm->hide();
    form.setEnabled(true);

    // ---- select-all on 4001 entries, then "Add to Queue" ----
    ftp->Up = true;
    // Every tenth entry is a directory; the numbers from 100000 keep every name the same length.
    for (int i = 0; i < MaxRemoteEntries; ++i)
        ftp->Dirs["/"].push_back(clienttest::UnixLine(i % 10 ? '-' : 'd', int64_t(i) * 7919,
                                                      "entry " + std::to_string(100000 + i) + ".dat"));
    // One refresh fills the list; every round selects from the same rows.
    form.Parts().RemotePane->RefreshRemoteDir(QString());
    QAction* addToQueue = form.findChild<QAction*>(QStringLiteral("AddtoQueue1"));
    std::vector<double> selectMs, addMs;
    for (int r = 0; r < Rounds; ++r) {
        // Emptying the queue and the selection first gives every round the same starting point.
        form.Parts().Queue->RemoveAll();
        form.RemoteDirList->clearSelection();
        QElapsedTimer t;
        t.start();
        form.RemoteDirList->selectAll();
        selectMs.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        addToQueue->trigger();
        addMs.push_back(t.nsecsElapsed() / 1e6);
        // Lets posted events from the trigger run between rounds, outside the timing.
        QApplication::processEvents();
    }
    // Counts and panels printed are those left by the last round.
    std::printf("listing of %d rows, %d selected\n", form.RemoteDirList->topLevelItemCount(),
                int(form.RemoteDirList->selectedItems().size()));
    std::printf("  select all:                 %8.2f ms (median of %d)\n", Median(selectMs), Rounds);
    std::printf("  Add to Queue:               %8.2f ms (median of %d); %d entries, %d rows\n", Median(addMs),
                Rounds, form.Parts().Live->Count(), form.QueueListView->topLevelItemCount());
    std::printf("  panel 0: \"%s\"\n", qPrintable(form.StatusBar1->PanelText(0)));
    std::printf("  panel 7: \"%s\"\n", qPrintable(form.StatusBar1->PanelText(7)));

    // ---- the data files with 1,002 stored records per site ----
    for (int sites : {1, MaxSites}) {
        const QString folder = home.path() + QStringLiteral("/data-%1/").arg(sites);
        QDir().mkpath(folder);
        std::vector<double> loadMs, saveMs;
        qint64 bytes = 0;
        int stored = 0;
        for (int r = 0; r < Rounds; ++r) {
            // Each round reads the same files: a save replaces the owner's store by the live queue.
            WriteDataFiles(folder, sites);
            // The size read here is of the file as written, before the save below replaces it.
            bytes = QFileInfo(folder + QueueFileName).size();
            AppState().DataFolder = folder;
            QElapsedTimer t;
            t.start();
            form.LoadDataFiles();
            loadMs.push_back(t.nsecsElapsed() / 1e6);
            // The first site's stored count, kept from the last round; the save keeps no effect on
            // it since the next round rewrites the files.
            stored = AppState().QueueStores[0].Count;
            t.restart();
            form.SaveDataFiles();
            saveMs.push_back(t.nsecsElapsed() / 1e6);
        }
        std::printf("queue file of %d site(s) x 1002 records (%.1f MB)\n", sites, bytes / 1e6);
        std::printf("  load:                       %8.2f ms (median of %d); %d stored per site, %d live, %d rows\n",
                    Median(loadMs), Rounds, stored, form.Parts().Live->Count(), form.QueueListView->topLevelItemCount());
        // This size is after the save, so it reflects the live queue rather than the 1002 written
        // records.
        std::printf("  save:                       %8.2f ms (median of %d); written %.1f MB\n", Median(saveMs), Rounds,
                    QFileInfo(folder + QueueFileName).size() / 1e6);
    }

    // Forms are destroyed while the QApplication still exists.
    DestroyForms();
    return 0;
}
