// Connection control: the connection run with its retry timer, and the Connect, ReConnect and
// DisConnect commands with the window states they leave.
//
// A run makes one attempt per tick of Timer1 and waits the site's delay between attempts, until
// an attempt succeeds or the site's number of tries is reached (never, for 0 or less; a delay
// of 0 ends the run after its first failed try).
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/ClientState.h"
#include "work/Reentry.h"

class IEventSounds;
class IPrompts;
class IRemoteEngine;
class IRemoteListing;
class IStatusLines;

class IConnectionView {
public:
    virtual ~IConnectionView() = default;
    // Timer1: one tick per attempt.
    virtual void TimerStop() = 0;
    virtual void TimerStart(int intervalMs) = 0;
    virtual bool TimerActive() = 0;
    virtual void SetTrayTip(const QString& tip) = 0;             // cut to 63, icon updated
    virtual void SetStatusPanel0(const QString& text) = 0;
    virtual void ShowStopEnabled(bool enabled) = 0;              // ToolButton10 and Transfer "Stop"
    virtual void ShowConnectedState() = 0;                       // the controls' connected column
    virtual void ShowDisconnectedState() = 0;                    // the controls' disconnected column
    virtual void ClearRemotePane() = 0;                          // RemoteDirList, RemoteDirCombo
    virtual void FocusLocalList() = 0;
    virtual IQueueView* QueueRows() = 0;
};

// "Try <n> of <retries> to connect on FTP server <label>" (the tray tip; the log line has 20
// blanks before it).
QString ConnectTryText(int32_t tryNumber, int32_t retries, const QString& label);
// "Waiting <delay> seconds to try again ..."
QString ConnectWaitingText(int32_t delay);
// The timer interval after a failed try: delay seconds in ms, 0 (no further tick) for a delay
// of 0 or less, and at most the longest interval a timer takes.
int RetryIntervalMs(int32_t delay);

class TConnectionControl {
public:
    TConnectionControl(TClientState& st, IRemoteEngine& engine, IConnectionView& view, IStatusLines& log,
                       IRemoteListing& listing, IEventSounds& sounds, IPrompts& prompts);
    TConnectionControl(const TConnectionControl&) = delete;
    TConnectionControl& operator=(const TConnectionControl&) = delete;

    void StartConnectAttempts();
    void Connect();         // ToolButton2Click
    void ReConnect();       // ToolButton4Click
    void DisConnect();
    // The user's DisConnect (ToolButton3Click): counted, so a queue run that fails because of it
    // does not reconnect.
    void UserDisConnect();
    uint64_t UserDisconnects() const { return FUserDisconnects; }
    void Tick();            // Timer1Timer
    void Disconnected();    // NetFTP1Disconnected (OnDisconnected of the engine)
    // Stop without a transfer: no further tick (an attempt in progress still runs to its end).
    void StopRetries();

    // The window closes: no further tick, and an attempt blocked in the engine is cancelled
    // through the engine's disconnect; it fails at its next step and is followed by nothing.
    void EndRun();

    // An attempt is blocked in the engine (a tick that comes now starts no second attempt).
    bool AttemptRunning() const { return FAttemptRunning; }

private:
    TClientState& FState;
    IRemoteEngine& FEngine;
    IConnectionView& FView;
    IStatusLines& FLog;
    IRemoteListing& FListing;
    IEventSounds& FSounds;
    IPrompts& FPrompts;
    // A handler that resumes after the engine pumped events finds out whether this object
    // still exists.
    TAliveToken FAlive;
    bool FAttemptRunning = false;
    bool FAttemptCancelled = false;  // EndRun came while the attempt blocked
    uint64_t FRunSerial = 0;
    uint64_t FUserDisconnects = 0;   // counts the runs started, to tell a restart inside an attempt
};
