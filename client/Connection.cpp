#include "Connection.h"

#include <algorithm>
#include <exception>
#include <limits>

namespace {

// The log's try lines stand out by their indent.
const QString TryLineIndent(20, QLatin1Char(' '));

}  // namespace

QString ConnectTryText(int32_t tryNumber, int32_t retries, const QString& label)
{
    return QStringLiteral("Try %1 of %2 to connect on FTP server ").arg(tryNumber).arg(retries) + label;
}

QString ConnectWaitingText(int32_t delay)
{
    return QStringLiteral("Waiting %1 seconds to try again ...").arg(delay);
}

int RetryIntervalMs(int32_t delay)
{
    if (delay <= 0)
        return 0;
    const int64_t ms = int64_t{delay} * 1000;
    return ms > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(ms);
}

TConnectionControl::TConnectionControl(TClientState& st, IConnectionWindow& window) : FState(st), FWindow(window) {}

TConnectionControl::~TConnectionControl()
{
    *FAlive = false;
}

void TConnectionControl::StartConnectAttempts()
{
    ++FRunSerial;
    FState.ConnectTry = 0;
    FState.ConnectSoundPending = true;
    FWindow.SetStatusPanel0(QStringLiteral("Connecting"));
    if (FState.SelectedSite >= 0 && FState.SelectedSite < MaxSites) {
        const TFTPInfo& site = FState.FTPSites[FState.SelectedSite];
        FWindow.EngineSetSite(site);
        FState.SiteHomeDir = site.HomeDirectory;
    }
    // The first tick follows at once.
    FWindow.TimerStart(1);
}

void TConnectionControl::Connect()
{
    if (FWindow.EngineConnected())
        return;
    FState.ReconnectMode = false;
    FWindow.ClearRemotePane();
    StartConnectAttempts();
}

void TConnectionControl::ReConnect()
{
    // The engine's disconnect fires OnDisconnected, whose handler shows the disconnected state;
    // no Disconnected sound for a reconnect.
    if (FWindow.EngineConnected()) {
        const std::shared_ptr<bool> alive = FAlive;
        FWindow.EngineDisconnect();
        if (!*alive)
            return;
    }
    FState.ReconnectMode = true;
    FWindow.ClearRemotePane();
    StartConnectAttempts();
}

void TConnectionControl::DisConnect()
{
    if (FWindow.EngineConnected()) {
        const std::shared_ptr<bool> alive = FAlive;
        // Fires OnDisconnected, which runs this once more, nested: that run finds the
        // connection closed and shows the disconnected state only.
        FWindow.EngineDisconnect();
        if (!*alive)
            return;
        FWindow.SetStopEnabled(false);
        FWindow.TimerStop();
        FWindow.PlayEventSound(FState.FTPStatus.PlayDisconnected, FState.FTPStatus.SoundDisconnected);
    }
    FWindow.SetDisconnectedState();
    FState.ActivePane = apLocal;
    FWindow.FocusLocalList();
    FWindow.SetStatusPanel0(QStringLiteral("Disconnected"));
    FWindow.SetTrayTip(QStringLiteral("Disconnected"));
}

void TConnectionControl::Disconnected()
{
    // A row that shows "Downloading" or "Uploading" for an entry still marked "Ready" shows
    // "Ready" again; rows of aborted entries stay as they are.
    if (IQueueView* rows = FWindow.QueueRows()) {
        const int count = std::clamp(FState.QueueCount, 0, MaxQueueItems);
        for (int i = 0; i < count; ++i)
            if (FState.QueueItems[i].Status == QLatin1String("Ready"))
                rows->ReplaceRow(i, QueueRowColumns(FState.QueueItems[i], TFolderTest::BySize));
    }
    DisConnect();
}

void TConnectionControl::Tick()
{
    if (FAttemptRunning) {
        // Connect or ReConnect was pressed while an attempt blocks in the engine and re-armed
        // the timer: the component carries one attempt at a time. The attempt in progress
        // decides what follows when it returns.
        FWindow.TimerStop();
        return;
    }
    if (FState.SelectedSite < 0 || FState.SelectedSite >= MaxSites) {
        FWindow.TimerStop();
        return;
    }
    // A copy: the site list may be edited while the attempt waits.
    const TFTPInfo site = FState.FTPSites[FState.SelectedSite];
    FWindow.TimerStop();
    const int interval = RetryIntervalMs(site.Delay);

    ++FState.ConnectTry;
    const QString text = ConnectTryText(FState.ConnectTry, site.Retries, site.Label);
    FWindow.AppendStatusLine(TryLineIndent + text);
    FWindow.SetTrayTip(text);
    FWindow.SetStopEnabled(true);

    const std::shared_ptr<bool> alive = FAlive;
    const uint64_t run = FRunSerial;
    bool connected = false;
    FAttemptRunning = true;
    try {
        FWindow.EngineConnect();
        connected = true;
    } catch (...) {
        // Every failure of an attempt (name, refusal, time-out, greeting, login) only counts as
        // a failed try; the log already holds the engine's status texts and the traffic.
    }
    if (!*alive)
        return;
    FAttemptRunning = false;

    if (FRunSerial != run) {
        // Connect or ReConnect started a new run while this attempt blocked. Its outcome no
        // longer counts against that run's tries: a failure hands over to the new run's first
        // tick, a success ends the new run too.
        if (!connected) {
            FWindow.TimerStart(1);
            return;
        }
        FWindow.TimerStop();
    }

    if (FState.ConnectTry == site.Retries || connected) {
        if (FState.ConnectSoundPending)
            FWindow.PlayEventSound(FState.FTPStatus.PlayConnected, FState.FTPStatus.SoundConnected);
        FState.ConnectSoundPending = false;
    } else {
        FWindow.AppendStatusLine(ConnectWaitingText(site.Delay));
        // A delay of 0 arms no timer: the run ends here, after its message.
        if (interval > 0)
            FWindow.TimerStart(interval);
    }
    if (!connected)
        return;

    FWindow.SetTrayTip(QStringLiteral("Connected"));
    FWindow.SetConnectedState();
    FState.ActivePane = apRemote;
    try {
        FWindow.RefreshRemoteDir(FState.ReconnectMode ? FState.CurrentRemoteDir : FState.SiteHomeDir);
    } catch (const std::exception& e) {
        // Not protected on purpose: a refused home directory leaves the connection up with an
        // empty pane after the error report.
        if (*alive)
            FWindow.ShowErrorReport(QString::fromUtf8(e.what()));
        return;
    }
    if (!*alive)
        return;
    if (FWindow.RemoteListHasRows() && !FState.InTray)
        FWindow.FocusFirstRemoteRow();
}
