#include "work/Progress.h"

#include <algorithm>

#include "ftp/FtpEngine.h"
#include "work/ConnectionControl.h"
#include "work/EventSounds.h"
#include "work/LiveQueue.h"
#include "work/ProgressText.h"
#include "work/RunStop.h"

namespace {

// The widgets are written at most this often while data flows.
constexpr qint64 PaintIntervalMs = 100;

}  // namespace

TProgress::TProgress(TClientState& st, TLiveQueue& live, IProgressView& view, IEventSounds& sounds,
                     TConnectionControl& connection, IRemoteEngine& session, ITransferEngine& engine, TRunStop& stop)
    : FState(st), FLive(live), FView(view), FSounds(sounds), FConnection(connection), FSession(session), FEngine(engine), FStop(stop)
{
    FClock.start();
    QObject::connect(&FBeat, &QTimer::timeout, [this] { Beat(); });
    FStopFallback.setSingleShot(true);
    QObject::connect(&FStopFallback, &QTimer::timeout, [this] {
        // The run would have ended once the ABOR sent at Stop was answered: still latched, it
        // waits on a server that holds (no answer, no data). Cut the transfer, then the
        // connection; the run reconnects when it has ended.
        if (!RunGoing() || !FStop.Latched())
            return;
        const TAliveToken::TWatch alive = FAlive.Watch();
        try {
            FEngine.AbortTransfer();
            if (!alive)
                return;
            FStop.NoteConnectionCut();
            FSession.Disconnect();
        } catch (...) {
            // Whatever the engine raises here, the waiting call fails at its next step.
        }
    });
}

bool TProgress::RunGoing() const
{
    return FState.QueueRunActive || FStop.Active();
}

void TProgress::Stop()
{
    // A run waits inside the engine in every phase, and TransferActive covers only a file's
    // data: a listing, a refresh, an NLST before a folder's first file or the commands before
    // the data begin are the run's too, and the Stop must end them.
    const bool inRun = RunGoing();
    if (inRun)
        FStop.Latch();
    if (FState.TransferActive || inRun) {
        if (FState.TransferActive || FState.QueueRunActive)
            FSounds.PlayEventSound(FState.FTPStatus.PlayTransferInterrupted, FState.FTPStatus.SoundTransferInterrupted);
        FState.StopRequested = true;
        // The entry in flight shows and keeps "Aborted": later runs pass it over.
        FLive.MarkAborted(FStop.EntryInHand);
        if (inRun)
            FStopFallback.start(StopFallbackMs);
        ResetStatusBar();
        if (inRun) {
            // Work events come per full block only: a listing that trickles short lines, one
            // that sends nothing after its 150, and an upload to a slow server (the socket
            // takes data only once a third of its buffer is free: seconds apart) would reach
            // the abort in the work handler late or never. Cut the data connection now (ABOR;
            // outside a transfer this does nothing); the fallback cuts the connection when the
            // server does not answer it.
            const TAliveToken::TWatch alive = FAlive.Watch();
            try {
                FEngine.AbortTransfer();
            } catch (...) {
                // The waiting listing ends at its next step all the same.
            }
            if (!alive)
                return;
        }
        return;
    }
    // The reset first: a connection run that Stop ends shows "Disconnected", not "Ready".
    ResetStatusBar();
    FConnection.StopRetries();
}

void TProgress::Show(int panel, const QString& text)
{
    if (FShown.Panels[panel] == text)
        return;
    FShown.Panels[panel] = text;
    FView.SetStatusPanel(panel, text);
}

void TProgress::ResetStatusBar()
{
    FState.TransferActive = false;
    FPaintPending = false;
    FView.SetStatusPanel(0, QStringLiteral("Ready"));
    for (int panel = 1; panel <= 6; ++panel) {
        FShown.Panels[panel].clear();
        FView.SetStatusPanel(panel, QString());
    }
    FLive.ClearSummaryIfEmpty();
    FShown.Position = 0;
    FView.SetProgressPosition(0);
    FBeat.stop();
}

void TProgress::StartClock()
{
    FState.TransferStart = DateTimeNow();
    FStartNs = Now();
    FStartBase = FState.UploadedBase;
    FLastPaintNs = -1;
    FLastCount = 0;
    FBeat.start(BeatMs);
}

void TProgress::Beat()
{
    Paint(FLastMode, FLastCount);
}

void TProgress::NetFTP1WorkBegin(TWorkMode mode, int64_t /*workCountMax*/)
{
    if (FState.ChunkedUploadState != cuNone)
        return;
    StartClock();
    FLastMode = mode;
    // A stop latched for the run outlives the data connection it was pressed in: a transfer
    // that begins after it stops at once.
    FState.StopRequested = FStop.Latched();
    FState.TransferSpeed = 0;
}

void TProgress::Paint(TWorkMode mode, int64_t workCount)
{
    FPaintPending = false;
    const qint64 nowNs = Now();
    FLastPaintNs = nowNs;
    const qint64 elapsedMs = std::max<qint64>(0, (nowNs - FStartNs) / 1000000);
    const bool pieces = FState.ChunkedUploadState != cuNone;
    int64_t base = 0;
    if (pieces)
        base = FState.UploadedBase;
    else if (FState.DownloadResumed)
        base = FState.DownloadResumeOffset;
    const int64_t done = base + workCount;
    // What this transfer moved: a resumed offset was there before it began.
    const int64_t moved = pieces ? done - FStartBase : workCount;
    const bool rated = elapsedMs >= SpeedShownAfterMs;
    FState.TransferSpeed = rated ? AverageSpeed(moved, double(elapsedMs) / 1000.0) : 0;
    Show(6, rated ? SpeedText(FState.TransferSpeed, mode) : QString());
    // Percent and time left are a file's: a listing (the refresh after a file, a walk's LIST)
    // would be measured against the last file's size, past 100 % and into negative time, and a
    // file of unknown size has nothing to measure against.
    const bool sized = FState.TransferActive && FState.TransferSize > 0;
    if (sized) {
        const int64_t percent = PercentDone(base, workCount, FState.TransferSize);
        Show(5, PercentText(percent));
        // The bar shows values outside 0..100 at the nearer end.
        const int position = static_cast<int>(std::clamp<int64_t>(percent, 0, 100));
        if (FShown.Position != position) {
            FShown.Position = position;
            FView.SetProgressPosition(position);
        }
    }
    Show(2, ElapsedText(elapsedMs));
    Show(3, rated && sized ? TimeLeftText(SecondsLeft(FState.TransferSize, done, FState.TransferSpeed)) : QString());
    if (FState.InTray) {
        const QString tip = ProgressTrayTip(FShown.Panels[6], FShown.Panels[5]);
        if (tip != FShown.TrayTip) {
            FShown.TrayTip = tip;
            FView.SetTrayTip(tip);
        }
    }
}

void TProgress::NetFTP1Work(TWorkMode mode, int64_t workCount)
{
    const qint64 nowNs = Now();
    FLastCount = workCount;
    FLastMode = mode;
    FPaintPending = true;
    if (FLastPaintNs < 0 || nowNs - FLastPaintNs >= PaintIntervalMs * 1000000)
        Paint(mode, workCount);

    if (!FState.StopRequested)
        return;
    const TAliveToken::TWatch alive = FAlive.Watch();
    try {
        FEngine.AbortTransfer();
        if (!alive)
            return;
        if (FState.InTray)
            FView.SetTrayTip(QStringLiteral("Aborted"));
        FState.TransferActive = false;
    } catch (...) {
        // The transfer in progress ends as an aborted data connection does; its caller handles
        // that outcome.
    }
}

void TProgress::NetFTP1WorkEnd(TWorkMode /*mode*/)
{
    if (FState.ChunkedUploadState == cuNone) {
        ResetStatusBar();
        return;
    }
    // Between the pieces of a resumed upload the display stays, showing the last piece's end.
    if (FPaintPending)
        Paint(FLastMode, FLastCount);
}
