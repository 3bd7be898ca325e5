#include "work/ConnectionControl.h"

#include <algorithm>
#include <exception>
#include <limits>

#include "work/Prompts.h"
#include "ftp/FtpEngine.h"
#include "work/EventSounds.h"
#include "work/LiveQueue.h"
#include "work/RemotePane.h"
#include "work/StatusLog.h"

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

QString ConnectFailedText(int32_t tryNumber, const QString& reason)
{
    return QStringLiteral("Connection attempt %1 failed: %2").arg(tryNumber).arg(reason);
}

QString ConnectEndedText(const QString& label, int32_t tries)
{
    return QStringLiteral("The attempts to connect to FTP server %1 ended after %2 %3.")
        .arg(label)
        .arg(tries)
        .arg(tries == 1 ? QStringLiteral("try") : QStringLiteral("tries"));
}

int RetryIntervalMs(int32_t delay)
{
    if (delay <= 0)
        return 0;
    const int64_t ms = int64_t{delay} * 1000;
    return ms > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(ms);
}

TConnectionControl::TConnectionControl(TClientState& st, TLiveQueue& live, IRemoteEngine& engine,
                                       IConnectionView& view, IStatusLines& log, IRemoteListing& listing,
                                       IEventSounds& sounds, IPrompts& prompts)
    : FState(st), FLive(live), FEngine(engine), FView(view), FLog(log), FListing(listing), FSounds(sounds), FPrompts(prompts)
{
}

void TConnectionControl::StartConnectAttempts()
{
    if (FAttemptRunning && !CancelAttempt(TCancel::NewRun))
        return;
    ++FRunSerial;
    FRunActive = true;
    FState.ConnectTry = 0;
    FState.ConnectSoundPending = true;
    FView.SetStatusPanel0(QStringLiteral("Connecting"));
    if (FState.SelectedSite >= 0 && FState.SelectedSite < MaxSites) {
        const TFTPInfo& site = FState.FTPSites[FState.SelectedSite];
        FEngine.SetSite(site);
        FState.SiteHomeDir = site.HomeDirectory;
    }
    FView.ShowConnectAttempts(true);
    // The first tick follows at once.
    FView.TimerStart(1);
}

bool TConnectionControl::CancelAttempt(TCancel why)
{
    FCancel = why;
    const TAliveToken::TWatch alive = FAlive.Watch();
    // The engine gives up the wait at its next step; an attempt already logging in fires
    // OnDisconnected here. The attempt itself unwinds only after the event that called this.
    FEngine.Disconnect();
    return static_cast<bool>(alive);
}

void TConnectionControl::Connect()
{
    if (FEngine.Connected())
        return;
    FState.ReconnectMode = false;
    FView.ClearRemotePane();
    StartConnectAttempts();
}

void TConnectionControl::ConnectChosenSite()
{
    if (FEngine.Connected()) {
        const TAliveToken::TWatch alive = FAlive.Watch();
        UserDisConnect();
        if (!alive)
            return;
    }
    StartConnectAttempts();
}

void TConnectionControl::ReConnect()
{
    // The engine's disconnect fires OnDisconnected, whose handler shows the disconnected state;
    // no Disconnected sound for a reconnect.
    if (FEngine.Connected()) {
        const TAliveToken::TWatch alive = FAlive.Watch();
        FEngine.Disconnect();
        if (!alive)
            return;
    }
    FState.ReconnectMode = true;
    FView.ClearRemotePane();
    StartConnectAttempts();
}

void TConnectionControl::ReportRunEnded(const QString& label, int32_t tries)
{
    FLog.AppendErrorLine(ConnectEndedText(label, tries));
    FView.SetStatusPanel0(QStringLiteral("Disconnected"));
    FView.ShowConnectAttempts(false);
    // Stop was on for the tries; with them over there is nothing left for it to end, unless
    // a queue run goes on.
    if (!FState.QueueRunActive)
        FView.ShowStopEnabled(false);
}

void TConnectionControl::EndAttempts()
{
    FView.TimerStop();
    if (!FRunActive)
        return;
    FRunActive = false;
    FState.ConnectSoundPending = false;
    if (FAttemptRunning) {
        // The attempt reports its failure and the run's end when it unwinds.
        CancelAttempt(TCancel::ByUser);
        return;
    }
    const QString label = FState.SelectedSite >= 0 && FState.SelectedSite < MaxSites
                              ? FState.FTPSites[FState.SelectedSite].Label
                              : QString();
    ReportRunEnded(label, FState.ConnectTry);
}

void TConnectionControl::DisConnect()
{
    const TAliveToken::TWatch alive = FAlive.Watch();
    EndAttempts();
    if (!alive)
        return;
    ShowDisconnect();
}

void TConnectionControl::ShowDisconnect()
{
    if (FEngine.Connected()) {
        const TAliveToken::TWatch alive = FAlive.Watch();
        // Fires OnDisconnected, which runs this once more, nested: that run finds the
        // connection closed and shows the disconnected state only.
        FEngine.Disconnect();
        if (!alive)
            return;
        FView.ShowStopEnabled(false);
        FView.TimerStop();
        FSounds.PlayEventSound(FState.FTPStatus.PlayDisconnected, FState.FTPStatus.SoundDisconnected);
    }
    // The pane first: the disconnected state's table reads it.
    FState.ActivePane = apLocal;
    FView.ShowDisconnectedState();
    FView.FocusLocalList();
    FView.SetStatusPanel0(QStringLiteral("Disconnected"));
    FView.SetTrayTip(QStringLiteral("Disconnected"));
}

void TConnectionControl::UserDisConnect()
{
    ++FUserDisconnects;
    DisConnect();
}

void TConnectionControl::EndRun()
{
    FView.TimerStop();
    FRunActive = false;
    if (!FAttemptRunning)
        return;
    // May fire OnDisconnected (an attempt already logging in), which shows the disconnected
    // state.
    CancelAttempt(TCancel::Closing);
}

void TConnectionControl::StopRetries()
{
    const TAliveToken::TWatch alive = FAlive.Watch();
    EndAttempts();
    // No run and no attempt: Stop has nothing more to end. (An attempt still unwinding turns it
    // off when it reports the run's end.)
    if (alive && !FRunActive && !FAttemptRunning && !FState.QueueRunActive)
        FView.ShowStopEnabled(false);
}

void TConnectionControl::Disconnected()
{
    // A row that shows "Downloading" or "Uploading" for an entry still marked "Ready" shows
    // "Ready" again; rows of aborted entries stay as they are.
    FLive.RestoreReadyRows();
    // Not DisConnect: a refused login drops the connection in the middle of a run, which goes
    // on with its next try.
    ShowDisconnect();
}

void TConnectionControl::Tick()
{
    if (FAttemptRunning) {
        // A tick re-armed while an attempt blocks in the engine: the component carries one
        // attempt at a time. The attempt in progress decides what follows when it returns.
        FView.TimerStop();
        return;
    }
    if (!FRunActive || FState.SelectedSite < 0 || FState.SelectedSite >= MaxSites) {
        FView.TimerStop();
        return;
    }
    // A copy: the site list may be edited while the attempt waits.
    const TFTPInfo site = FState.FTPSites[FState.SelectedSite];
    FView.TimerStop();
    const int interval = RetryIntervalMs(site.Delay);

    ++FState.ConnectTry;
    const int32_t tryNumber = FState.ConnectTry;
    const QString text = ConnectTryText(tryNumber, site.Retries, site.Label);
    FLog.AppendStatusLine(TryLineIndent + text);
    FView.SetTrayTip(text);
    FView.ShowConnectAttempts(true);

    const TAliveToken::TWatch alive = FAlive.Watch();
    const uint64_t run = FRunSerial;
    bool connected = false;
    QString reason;
    FAttemptRunning = true;
    FCancel = TCancel::None;
    try {
        FEngine.ConnectToServer();
        connected = true;
    } catch (const std::exception& e) {
        // Every failure of an attempt (name, refusal, time-out, greeting, login) counts as a
        // failed try; the log already holds the engine's status texts and the traffic.
        reason = StatusLog::FailureReason(e);
    } catch (...) {
        reason = QStringLiteral("unknown error");
    }
    if (!alive)
        return;
    FAttemptRunning = false;
    const TCancel cancel = FCancel;
    FCancel = TCancel::None;
    if (cancel == TCancel::Closing) {
        // The window closed meanwhile: no further try, no waiting line, no refresh.
        FView.TimerStop();
        return;
    }
    if (!connected)
        FLog.AppendErrorLine(ConnectFailedText(tryNumber, cancel == TCancel::None ? reason : QStringLiteral("cancelled")));

    if (FRunSerial != run) {
        // Connect or ReConnect started a new run while this attempt blocked. Its outcome no
        // longer counts against that run's tries: a failure hands over to the new run's first
        // tick, a success ends the new run too.
        if (!connected) {
            FView.TimerStart(1);
            return;
        }
        FView.TimerStop();
    } else if (cancel == TCancel::ByUser) {
        // DisConnect or Stop ended the run while this attempt blocked.
        ReportRunEnded(site.Label, tryNumber);
        return;
    }

    if (connected) {
        FRunActive = false;
        if (FState.ConnectSoundPending)
            FSounds.PlayEventSound(FState.FTPStatus.PlayConnected, FState.FTPStatus.SoundConnected);
        FState.ConnectSoundPending = false;
    } else if (FState.ConnectTry == site.Retries) {
        FRunActive = false;
        FState.ConnectSoundPending = false;
        ReportRunEnded(site.Label, tryNumber);
        return;
    } else {
        FLog.AppendStatusLine(ConnectWaitingText(site.Delay));
        // A refused login showed the disconnected state meanwhile; the run goes on.
        FView.ShowConnectAttempts(true);
        // A delay of 0 arms no timer: the run ends here, after its message.
        if (interval > 0) {
            FView.TimerStart(interval);
        } else {
            FRunActive = false;
            FState.ConnectSoundPending = false;
            ReportRunEnded(site.Label, tryNumber);
        }
        return;
    }

    FView.SetTrayTip(QStringLiteral("Connected"));
    FState.ActivePane = apRemote;
    FView.ShowConnectedState();
    try {
        // The directory goes to the server as its bytes: the last PWD answer's, or the home
        // directory's as the site file holds them.
        if (FState.ReconnectMode)
            FListing.OpenDirectory(FState.CurrentRemoteDir, FListing.CurrentDirBytes());
        else
            FListing.OpenDirectory(FState.SiteHomeDir, SiteServerBytes(site, FState.SiteHomeDir, sfHomeDirectory));
    } catch (const std::exception& e) {
        // Not protected on purpose: a refused home directory leaves the connection up with an
        // empty pane after the error report.
        if (alive)
            FPrompts.ShowErrorReport(QString::fromUtf8(e.what()));
        return;
    }
    if (!alive)
        return;
    if (FListing.RemoteListHasRows() && !FState.InTray)
        FListing.FocusFirstRemoteRow();
}
