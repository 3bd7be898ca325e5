// The transfer display of the status bar (and of the tray tip while the window is in the tray),
// fed by the engine's work events, and the user's Stop.
//
// The work events come synchronously from inside an engine call, one per block moved: the
// handlers write the widgets only when a text changes and at most every 100 ms, and they never
// pump events, open a dialog or call the engine other than to abort. Data that comes in bursts
// (a server that throttles by sending a block and then waiting) brings no events between them:
// a beat of its own (Beat, every BeatMs) keeps the elapsed time, the speed and the time left
// going meanwhile.
//
// The speed is the bytes this transfer moved over its own time, shown once a second has passed
// (before that, no figure, and no time left); the time left follows from it and what is still to
// come, a resumed transfer's offset counted as there.
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>

#include "NetTCP.h"
#include "model/ClientState.h"
#include "work/Reentry.h"

class IEventSounds;
class IRemoteEngine;
class ITransferEngine;
class TConnectionControl;
class TLiveQueue;
class TRunStop;

class IProgressView {
public:
    virtual ~IProgressView() = default;
    virtual void SetStatusPanel(int index, const QString& text) = 0;
    virtual void SetProgressPosition(int percent) = 0;
    virtual void SetTrayTip(const QString& tip) = 0;
};

class TProgress {
public:
    TProgress(TClientState& st, TLiveQueue& live, IProgressView& view, IEventSounds& sounds, TConnectionControl& connection,
              IRemoteEngine& session, ITransferEngine& engine, TRunStop& stop);

    // Stop: during a queue run or a tree delete (in any phase: a file's data, a listing, a
    // refresh, the commands before the data) the stop latched for the run, a stop request for
    // the running transfer, and a listing's data connection cut at once; otherwise the end of
    // the connection retries. The display is reset at once in both cases.
    void Stop();

    // How long a stopped transfer may go on without a work event before it is cut: a stalled
    // server, or the wait for its data connection, sends none.
    static constexpr int StopFallbackMs = 1500;
    // Clears the transfer display and TransferActive.
    void ResetStatusBar();

    void NetFTP1WorkBegin(TWorkMode mode, int64_t workCountMax);
    void NetFTP1Work(TWorkMode mode, int64_t workCount);
    void NetFTP1WorkEnd(TWorkMode mode);

    // One clock for a transfer made of several data connections (a resumed upload in pieces):
    // started here, then left alone by the pieces' work begins.
    void StartClock();

    // The display's beat while a transfer is shown: what the time changes is shown again.
    void Beat();
    static constexpr int BeatMs = 250;
    // No speed before this much of the transfer's time: a first block over a few ms is no rate.
    static constexpr qint64 SpeedShownAfterMs = 1000;
    // The clock the display reads, in ns (tests set one of their own).
    void UseClock(std::function<qint64()> nowNs) { FNowNs = std::move(nowNs); }

private:
    // A queue run or a tree delete is under way.
    bool RunGoing() const;

    struct TShown {
        QString Panels[7];
        int Position = -1;
        QString TrayTip;
    };
    void Show(int panel, const QString& text);
    void Paint(TWorkMode mode, int64_t workCount);

    TClientState& FState;
    TLiveQueue& FLive;
    IProgressView& FView;
    IEventSounds& FSounds;
    TConnectionControl& FConnection;
    IRemoteEngine& FSession;
    ITransferEngine& FEngine;
    TRunStop& FStop;
    QTimer FStopFallback;
    QTimer FBeat;
    QElapsedTimer FClock;
    std::function<qint64()> FNowNs;
    qint64 Now() const { return FNowNs ? FNowNs() : FClock.nsecsElapsed(); }
    // When the transfer began, and what of it was on the other side then (a resumed upload in
    // pieces counts from its base).
    qint64 FStartNs = 0;
    int64_t FStartBase = 0;
    // When the widgets were written last, -1 before the first write: one clock read per work
    // event serves the paint interval, and an upload brings half a million events a GiB.
    qint64 FLastPaintNs = -1;
    TShown FShown;
    int64_t FLastCount = 0;
    TWorkMode FLastMode = wkRead;
    bool FPaintPending = false;
    TAliveToken FAlive;
};
