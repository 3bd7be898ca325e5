// The transfer display of the status bar (and of the tray tip while the window is in the tray),
// fed by the engine's work events, and the user's Stop.
//
// The work events come synchronously from inside an engine call, one per block moved: the
// handlers do the display's arithmetic for every event but write the widgets only when a text
// changes and at most every 100 ms, and they never pump events, open a dialog or call the engine
// other than to abort.
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QTimer>

#include <cstdint>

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
    QElapsedTimer FClock;  // since the transfer began
    // FClock's reading in ns when the widgets were written last, -1 before the first write: one
    // clock read per work event serves both the speed and the paint interval, and an upload
    // brings half a million events a GiB.
    qint64 FLastPaintNs = -1;
    TShown FShown;
    int64_t FLastCount = 0;
    TWorkMode FLastMode = wkRead;
    bool FPaintPending = false;
    TAliveToken FAlive;
};
