// Connection control: the connection run with its retry timer, and the Connect, ReConnect and
// DisConnect commands with the window states they leave.
//
// A run makes one attempt per tick of Timer1 and waits the site's delay between attempts, until
// an attempt succeeds or the site's number of tries is reached (never, for 0 or less; a delay
// of 0 ends the run after its first failed try). The logic lives in TConnectionControl; the main
// window's handlers (ToolButton2Click, Timer1Timer ...) forward to it, and what it needs of the
// window and the engine goes through IConnectionWindow, so it is tested on its own.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ClientState.h"

class TNetFTPListItems;

class IConnectionWindow {
public:
    virtual ~IConnectionWindow() = default;

    // ---- the engine (NetFTP1) ----
    virtual bool EngineConnected() = 0;
    // Host, user name, password and port of the site; nothing else reaches the engine.
    virtual void EngineSetSite(const TFTPInfo& site) = 0;
    // ConnectToServer with automatic login and the platform's connect limit; raises on failure.
    // Pumps window events while it waits.
    virtual void EngineConnect() = 0;
    // Closes the socket without any FTP command; fires OnDisconnected in between.
    virtual void EngineDisconnect() = 0;

    // ---- Timer1 ----
    virtual void TimerStop() = 0;
    virtual void TimerStart(int intervalMs) = 0;
    virtual bool TimerActive() = 0;

    // ---- the window ----
    virtual void AppendStatusLine(const QString& text) = 0;     // a blue line of the status log
    virtual void SetTrayTip(const QString& tip) = 0;             // cut to 63, icon updated
    virtual void SetStatusPanel0(const QString& text) = 0;
    virtual void SetStopEnabled(bool enabled) = 0;               // ToolButton10 and Transfer "Stop"
    virtual void SetConnectedState() = 0;                        // the controls' connected column
    virtual void SetDisconnectedState() = 0;                     // the controls' disconnected column
    virtual void ClearRemotePane() = 0;                          // RemoteDirList, RemoteDirCombo
    virtual void FocusLocalList() = 0;
    // The remote pane's refresh; raises what a failed directory change raises.
    virtual void RefreshRemoteDir(const QString& directory) = 0;
    // The remote list takes the focus and its first row is focused and selected (only called
    // when the list has rows and the window is not in the tray).
    virtual bool RemoteListHasRows() = 0;
    virtual void FocusFirstRemoteRow() = 0;
    virtual void PlayEventSound(uint8_t flag, const QString& path) = 0;
    virtual IQueueView* QueueRows() = 0;
    virtual void ShowErrorReport(const QString& text) = 0;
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
    TConnectionControl(TClientState& st, IConnectionWindow& window);
    ~TConnectionControl();
    TConnectionControl(const TConnectionControl&) = delete;
    TConnectionControl& operator=(const TConnectionControl&) = delete;

    void StartConnectAttempts();
    void Connect();         // ToolButton2Click
    void ReConnect();       // ToolButton4Click
    void DisConnect();      // ToolButton3Click
    void Tick();            // Timer1Timer
    void Disconnected();    // NetFTP1Disconnected (OnDisconnected of the engine)

    // The window closes: no further tick, and an attempt blocked in the engine is cancelled
    // through the engine's disconnect; it fails at its next step and is followed by nothing.
    void EndRun();

    // An attempt is blocked in the engine (a tick that comes now starts no second attempt).
    bool AttemptRunning() const { return FAttemptRunning; }

private:
    TClientState& FState;
    IConnectionWindow& FWindow;
    // Cleared by the destructor: a handler that resumes after the engine pumped events finds
    // out whether the window (and this object) still exist.
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
    bool FAttemptRunning = false;
    bool FAttemptCancelled = false;  // EndRun came while the attempt blocked
    uint64_t FRunSerial = 0;   // counts the runs started, to tell a restart inside an attempt
};

// ---- the main window's side ----------------------------------------------------------------

class TMainForm;
class TRemotePane;
class IRemoteEngine;

// The FTP component (NetFTP1) as connection control, the remote pane and the name prompt use
// it. Names and paths are the server's bytes. Every call blocks, pumping window events, and
// raises the engine's exception on failure.
class IFtpEngine {
public:
    virtual ~IFtpEngine() = default;
    virtual bool Connected() = 0;
    virtual void SetSite(const TFTPInfo& site) = 0;
    virtual void ConnectToServer() = 0;
    virtual void Disconnect() = 0;
    virtual void ChangeDirectory(const std::string& path) = 0;
    virtual void ChangeToParentDirectory() = 0;
    virtual std::string QueryCurrentDirectory() = 0;
    virtual void MakeDirectory(const std::string& path) = 0;
    virtual void RenameEntry(const std::string& oldPath, const std::string& newPath) = 0;
    virtual void ListDirectory(std::vector<std::string>& lines) = 0;
    virtual TNetFTPListItems* ParsedListing() = 0;
    virtual void ClearParsedListing() = 0;
    // Set by the window: the engine's OnDisconnected.
    std::function<void()> OnDisconnected;
};

// Makes the engine a main window uses (NetFTP1), through the factory when one is set (tests
// set a scripted engine; the engine's adapter sets the real one).
using TFtpEngineFactory = std::function<std::unique_ptr<IFtpEngine>(TMainForm&)>;
void SetFtpEngineFactory(TFtpEngineFactory factory);
// The real one: the window's own component, NetFTP1.
std::unique_ptr<IFtpEngine> MakeNetFtpEngine(TMainForm& form);
std::unique_ptr<IFtpEngine> CreateFtpEngine(TMainForm& form);

// What connection control and the remote pane keep per main window: the engine, the two
// controllers and the dialogs' hosts, with the pane's signal wiring. Made on first use, freed
// with the window.
class TMainFormConnection;
TMainFormConnection& ConnectionSide(TMainForm& form);
TConnectionControl& ConnectionControlOf(TMainForm& form);
// The window's connection control when it has been made (nothing is made here, so the
// window's close and destruction can ask).
TConnectionControl* ExistingConnectionControl(const TMainForm& form);
TRemotePane& RemotePaneOf(TMainForm& form);
IFtpEngine& FtpEngineOf(TMainForm& form);

// Creates the site list dialog and the four prompt dialogs for the main window (EnterDirForm,
// ConnectForm, AllExistsForm, RenameBox, GotoDirectoryForm, in this order) and registers the site
// list with it. CreateForms calls this right after the main window; DestroyConnectDialogs frees
// them before the main window goes.
void CreateConnectDialogs(TMainForm& form);
void DestroyConnectDialogs();
