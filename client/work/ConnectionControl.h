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
class TLiveQueue;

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
    // A connection run makes its tries: Stop and DisConnect end it (on), or it has ended
    // (DisConnect off; Stop as the last moment left it).
    virtual void ShowConnectAttempts(bool running) = 0;
    virtual void ShowConnectedState() = 0;                       // the controls' connected column
    virtual void ShowDisconnectedState() = 0;                    // the controls' disconnected column
    virtual void ClearRemotePane() = 0;                          // RemoteDirList, RemoteDirCombo
    virtual void FocusLocalList() = 0;
};

// "Try <n> of <retries> to connect on FTP server <label>" (the tray tip; the log line has 20
// blanks before it).
QString ConnectTryText(int32_t tryNumber, int32_t retries, const QString& label);
// "Waiting <delay> seconds to try again ..."
QString ConnectWaitingText(int32_t delay);
// "Connection attempt <n> failed: <reason>"
QString ConnectFailedText(int32_t tryNumber, const QString& reason);
// "The attempts to connect to FTP server <label> ended after <n> tries."
QString ConnectEndedText(const QString& label, int32_t tries);
// The timer interval after a failed try: delay seconds in ms, 0 (no further tick) for a delay
// of 0 or less, and at most the longest interval a timer takes.
int RetryIntervalMs(int32_t delay);

class TConnectionControl {
public:
    TConnectionControl(TClientState& st, TLiveQueue& live, IRemoteEngine& engine, IConnectionView& view, IStatusLines& log,
                       IRemoteListing& listing, IEventSounds& sounds, IPrompts& prompts);
    TConnectionControl(const TConnectionControl&) = delete;
    TConnectionControl& operator=(const TConnectionControl&) = delete;

    // A new run; an attempt of an earlier run still blocked in the engine is cancelled first, so
    // it cannot go on to log in with the new site's name and password.
    void StartConnectAttempts();
    void Connect();         // ToolButton2
    // The site list's Connect: it does not ask whether a connection is open, so an open one is
    // ended first as the user's DisConnect ends it (a queue run on it does not reconnect); then
    // the chosen site's run starts. The engine would refuse a second connection.
    void ConnectChosenSite();
    void ReConnect();       // ToolButton4, ReConnect1
    // ToolButton3, DisConnect1: also ends a connection run in progress, an attempt blocked in
    // the engine at once.
    void DisConnect();
    // The user's DisConnect (ToolButton3): counted, so a queue run that fails because of it
    // does not reconnect.
    void UserDisConnect();
    uint64_t UserDisconnects() const { return FUserDisconnects; }
    void Tick();            // Timer1Timer
    // NetFTP1Disconnected (OnDisconnected of the engine): the disconnected state; a run whose
    // login was refused goes on with its next try.
    void Disconnected();
    // Stop without a transfer: the run ends, an attempt blocked in the engine at once.
    void StopRetries();

    // The window closes: no further tick, and an attempt blocked in the engine is cancelled
    // through the engine's disconnect; it fails at its next step and is followed by nothing.
    void EndRun();

    // An attempt is blocked in the engine (a tick that comes now starts no second attempt).
    bool AttemptRunning() const { return FAttemptRunning; }
    // A run is making its tries (from its set-up to its success or its end).
    bool RunActive() const { return FRunActive; }

private:
    // Why an attempt blocked in the engine was cancelled.
    enum class TCancel { None, NewRun, ByUser, Closing };

    // The disconnect and the disconnected state (Disconnect's own steps).
    void ShowDisconnect();
    // The user ends the run (DisConnect, Stop).
    void EndAttempts();
    // Cancels the attempt blocked in the engine; false when this object went meanwhile.
    bool CancelAttempt(TCancel why);
    // A run that ended without a connection says so.
    void ReportRunEnded(const QString& label, int32_t tries);

    TClientState& FState;
    TLiveQueue& FLive;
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
    TCancel FCancel = TCancel::None;  // set while the attempt blocks
    bool FRunActive = false;
    uint64_t FRunSerial = 0;   // counts the runs started, to tell a restart inside an attempt
    uint64_t FUserDisconnects = 0;
};
