// Connection control against a scripted window and engine: tries and waits, the end of a run,
// the connected and disconnected states, the nested disconnect, the queue rows' restore and the
// guard against a second attempt inside a running one.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <stdexcept>

#include "ScriptedFtpEngine.h"
#include "ScriptedPrompts.h"
#include "StateTestRecorders.h"
#include "work/ConnectionControl.h"
#include "work/EventSounds.h"
#include "work/RemotePane.h"
#include "work/LiveQueue.h"
#include "work/StatusLog.h"

namespace {

// The window and the remote pane as connection control sees them, recording what it shows.
class TScriptedWindow final : public IConnectionView, public ILiveQueueView, public IStatusLines, public IRemoteListing, public IEventSounds {
public:
    // Must be set before the timer fires or the engine reports a disconnect, since both call
    // through it.
    TConnectionControl* Control = nullptr;
    clienttest::TScriptedFtpEngine Engine;
    clienttest::TFtpEventSink Events_;
    clienttest::TScriptedPrompts Prompts;
    // A real QTimer whose timeout calls Tick, so tries advance only while a test runs the event
    // loop.
    QTimer Timer;
    QStringList Log;
    QStringList Errors;   // the red lines
    QStringList Events;   // state changes and sounds, in order
    QString Tip;
    QString Panel0;
    bool StopEnabled = false;
    bool DisConnectEnabled = false;
    QStringList Refreshed;
    // The raw bytes passed with each directory open, used to check that no path is re-encoded on
    // its way to the server.
    std::vector<std::string> RefreshedBytes;
    std::string PwdBytes;
    // When set, OpenDirectory throws the way a server refusal would, after recording the
    // directory.
    bool RefreshFails = false;
    bool HasRows = true;
    TQueueViewRecorder Rows;

    // The tests depend on attempts failing with "Connection refused" unless Engine.Outcomes
    // scripts a success.
    TScriptedWindow()
    {
        QObject::connect(&Timer, &QTimer::timeout, [this] { Control->Tick(); });
        // The engine's disconnection reaches the control as the window's event would.
        Events_.OnDisconnected = [this] { Control->Disconnected(); };
        Engine.SetEvents(&Events_);
        Engine.ConnectByDefault = false;
    }
    void TimerStop() override { Timer.stop(); }
    void TimerStart(int ms) override { Timer.start(ms); }
    bool TimerActive() override { return Timer.isActive(); }
    void AppendStatusLine(const QString& text) override { Log << text; }
    void AppendErrorLine(const QString& text) override { Errors << text; }
    // DisConnect follows the run state, while Stop is only ever switched on here; only
    // ShowStopEnabled switches it off.
    void ShowConnectAttempts(bool running) override
    {
        DisConnectEnabled = running;
        StopEnabled = StopEnabled || running;
    }
    // The tip is stored after CutTrayTip, so a test sees the text as cut for the tray.
    void SetTrayTip(const QString& tip) override { Tip = CutTrayTip(tip); }
    void SetStatusPanel0(const QString& text) override { Panel0 = text; }
    void ShowStopEnabled(bool enabled) override { StopEnabled = enabled; }
    void ShowConnectedState() override { Events << "connected"; }
    void ShowDisconnectedState() override { Events << "disconnected"; }
    void ClearRemotePane() override { Events << "clear remote"; }
    void FocusLocalList() override {}
    void OpenDirectory(const QString& directory, const std::string& bytes) override
    {
        Refreshed << directory;
        RefreshedBytes.push_back(bytes);
        if (RefreshFails)
            throw std::runtime_error("550 No such directory.");
    }
    std::string CurrentDirBytes() const override { return PwdBytes; }
    bool RemoteListHasRows() override { return HasRows; }
    void FocusFirstRemoteRow() override { Events << "focus remote"; }
    // Only flag 1 with a non-empty path is recorded, so Events lists sounds only for enabled,
    // configured events.
    void PlayEventSound(uint8_t flag, const QString& path) override
    {
        if (flag == 1 && !path.isEmpty())
            Events << "sound " + path;
    }
    IQueueView* QueueRows() override { return &Rows; }
    void SetQueueSummary(const QString&) override {}
};

class ConnectionControlTest : public ::testing::Test {
protected:
    // One site "home" with home folder /pub is selected; both sounds are enabled with file names,
    // so Events shows which of them played.
    void SetUp() override
    {
        window.Control = &control;
        const int i = AddSite(*st, "home");
        st->FTPSites[i].HomeDirectory = "/pub";
        st->SelectedSite = i;
        st->FTPStatus.PlayConnected = 1;
        st->FTPStatus.SoundConnected = "c.wav";
        st->FTPStatus.PlayDisconnected = 1;
        st->FTPStatus.SoundDisconnected = "d.wav";
    }
    TFTPInfo& Site() { return st->FTPSites[0]; }
    // Runs the event loop until the timer has stopped (the run ended) or ms have passed.
    void RunUntilIdle(int ms)
    {
        QElapsedTimer t;
        t.start();
        do
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        while (window.Timer.isActive() && !t.hasExpired(ms));
    }
    void WaitForAttempts(int n, int ms = 2000)
    {
        QElapsedTimer t;
        t.start();
        while (window.Engine.ConnectAttempts < n && !t.hasExpired(ms))
            QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    QStringList TryLines() const { return window.Log.filter("Try "); }
    QStringList WaitLines() const { return window.Log.filter("Waiting "); }

    // Built in declaration order: live needs the state and window, and control needs all of them,
    // so it comes last and is destroyed first.
    std::unique_ptr<TClientState> st = NewState();
    TScriptedWindow window;
    TLiveQueue live{*st, window};
    TConnectionControl control{*st, live, window.Engine, window, window, window, window, window.Prompts};
};

// Three tries one second apart give two waits, so at least about 1900 ms pass; log lines are
// indented by 20 spaces, and the tip is the last try's text without them.
TEST_F(ConnectionControlTest, ThreeTriesWithADelayGiveThreeTryLinesAndTwoWaitingLines)
{
    Site().Retries = 3;
    Site().Delay = 1;
    QElapsedTimer t;
    t.start();
    control.Connect();
    EXPECT_EQ(window.Panel0, "Connecting");
    RunUntilIdle(5000);
    EXPECT_GE(t.elapsed(), 1900);
    EXPECT_EQ(window.Engine.ConnectAttempts, 3);
    EXPECT_EQ(window.Log, QStringList({QString(20, ' ') + "Try 1 of 3 to connect on FTP server home",
                                       "Waiting 1 seconds to try again ...",
                                       QString(20, ' ') + "Try 2 of 3 to connect on FTP server home",
                                       "Waiting 1 seconds to try again ...",
                                       QString(20, ' ') + "Try 3 of 3 to connect on FTP server home"}));
    EXPECT_EQ(window.Tip, "Try 3 of 3 to connect on FTP server home");
    EXPECT_FALSE(window.Timer.isActive());
    // Each failed try says why, and the end of the run is told: no Connected sound for it.
    EXPECT_EQ(window.Errors, QStringList({"Connection attempt 1 failed: Connection refused.",
                                          "Connection attempt 2 failed: Connection refused.",
                                          "Connection attempt 3 failed: Connection refused.",
                                          "The attempts to connect to FTP server home ended after 3 tries."}));
    EXPECT_EQ(window.Panel0, "Disconnected");
    EXPECT_TRUE(window.Events.filter("sound").isEmpty());
    EXPECT_FALSE(st->ConnectSoundPending);
    // With the tries over and no queue run, Stop has nothing left to end.
    EXPECT_FALSE(window.StopEnabled);
    EXPECT_FALSE(window.DisConnectEnabled);
    EXPECT_FALSE(control.RunActive());
}

// A delay of 0 gives an interval of 0: after the first failed try one Waiting line is written and
// the run ends, though five retries were allowed; "1 try" is singular.
TEST_F(ConnectionControlTest, ADelayOfZeroEndsTheRunAfterOneWaitingLine)
{
    Site().Retries = 5;
    Site().Delay = 0;
    control.Connect();
    RunUntilIdle(500);
    QApplication::processEvents();
    EXPECT_EQ(window.Engine.ConnectAttempts, 1);
    EXPECT_EQ(WaitLines(), QStringList({"Waiting 0 seconds to try again ..."}));
    EXPECT_FALSE(window.Timer.isActive());
    EXPECT_TRUE(window.Events.filter("sound").isEmpty());
    EXPECT_EQ(window.Errors.last(), "The attempts to connect to FTP server home ended after 1 try.");
    EXPECT_EQ(window.Panel0, "Disconnected");
}

// Retries 0 means tries without end, and the try line shows the stored 0 as "of 0".
TEST_F(ConnectionControlTest, EndlessTriesShowTheStoredRetriesAndStopEndsThem)
{
    Site().Retries = 0;
    Site().Delay = 1;
    // The waits are sped up: the interval rule has its own test.
    control.Connect();
    QElapsedTimer t;
    t.start();
    while (window.Engine.ConnectAttempts < 3 && !t.hasExpired(5000)) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        // Restarting the timer at 5 ms whenever its interval is longer collapses each one-second
        // wait.
        if (window.Timer.isActive() && window.Timer.interval() > 5)
            window.Timer.start(5);
    }
    ASSERT_EQ(window.Engine.ConnectAttempts, 3);
    EXPECT_EQ(TryLines().last(), QString(20, ' ') + "Try 3 of 0 to connect on FTP server home");
    // Stop between two tries ends the run.
    EXPECT_TRUE(window.DisConnectEnabled);
    // Stop between two tries ends the run: no fourth attempt, the timer stops and the end is
    // reported.
    control.StopRetries();
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(window.Engine.ConnectAttempts, 3);
    EXPECT_FALSE(window.Timer.isActive());
    EXPECT_TRUE(window.Events.filter("sound").isEmpty());
    EXPECT_EQ(window.Errors.last(), "The attempts to connect to FTP server home ended after 3 tries.");
    EXPECT_EQ(window.Panel0, "Disconnected");
    EXPECT_FALSE(window.DisConnectEnabled);
}

// Seconds become milliseconds; zero and negative give 0, and 3000000 s × 1000 = 3e9 exceeds
// 2147483647, so it is clamped to INT32_MAX; the try text prints the total as given, even -1.
TEST(ConnectionRules, RetryInterval)
{
    EXPECT_EQ(RetryIntervalMs(0), 0);
    EXPECT_EQ(RetryIntervalMs(-3), 0);
    EXPECT_EQ(RetryIntervalMs(5), 5000);
    EXPECT_EQ(RetryIntervalMs(3000000), INT32_MAX);
    EXPECT_EQ(ConnectTryText(2, -1, "x"), "Try 2 of -1 to connect on FTP server x");
}

TEST_F(ConnectionControlTest, SuccessShowsTheConnectedStateAndOpensTheHomeDirectory)
{
    Site().Retries = 3;
    // The first attempt fails and the second connects; the loop below cuts the wait between them
    // to 1 ms.
    window.Engine.Outcomes = {false, true};
    Site().Delay = 1;
    control.Connect();
    // Skip the second's wait.
    QElapsedTimer t;
    t.start();
    while (window.Engine.ConnectAttempts < 2 && !t.hasExpired(3000)) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        if (window.Timer.isActive() && window.Timer.interval() > 1)
            window.Timer.start(1);
    }
    ASSERT_EQ(window.Engine.ConnectAttempts, 2);
    EXPECT_FALSE(window.Timer.isActive());
    EXPECT_EQ(window.Tip, "Connected");
    EXPECT_EQ(window.Refreshed, QStringList({"/pub"}));
    EXPECT_EQ(st->ActivePane, apRemote);
    // On success the remote pane is cleared, the Connected sound plays, the connected state shows,
    // and the home folder /pub is opened with the first remote row focused.
    EXPECT_EQ(window.Events, QStringList({"clear remote", "sound c.wav", "connected", "focus remote"}));
    EXPECT_EQ(window.Engine.Host, "127.0.0.1");

    // Connect while connected does nothing.
    control.Connect();
    EXPECT_EQ(window.Events.size(), 4);

    // ReConnect: disconnect without the Disconnected sound, then reopen the last directory.
    st->CurrentRemoteDir = "/pub/sub/";
    // ReConnect disconnects without the Disconnected sound, sets ReconnectMode and reopens
    // CurrentRemoteDir rather than the home folder.
    window.Engine.Outcomes = {true};
    window.Events.clear();
    control.ReConnect();
    EXPECT_EQ(window.Engine.Disconnects, 1);
    EXPECT_TRUE(st->ReconnectMode);
    RunUntilIdle(1000);
    QApplication::processEvents();
    EXPECT_EQ(window.Refreshed.last(), "/pub/sub/");
    EXPECT_TRUE(window.Events.filter("d.wav").isEmpty());
    EXPECT_EQ(window.Events.filter("disconnected").size(), 1);
}

TEST_F(ConnectionControlTest, TheHomeDirectoryAndTheReopenedDirectoryGoAsTheirOwnBytes)
{
    // A home directory read from a Windows-1252 site file, and a last directory whose PWD
    // answer was no UTF-8: neither may reach the server re-encoded.
    const QByteArray stored("/pr\xe9sent");
    // Bytes is sized to sfFieldCount so the sfHomeDirectory slot exists; it keeps the stored bytes
    // next to the decoded text.
    auto fields = std::make_shared<TStoredFields>();
    fields->Bytes.resize(sfFieldCount);
    fields->Bytes[sfHomeDirectory] = stored;
    Site().HomeDirectory = DecodeFieldText(stored);
    Site().Stored = fields;
    Site().Retries = 1;
    window.Engine.Outcomes = {true};
    control.Connect();
    RunUntilIdle(1000);
    ASSERT_EQ(window.RefreshedBytes.size(), 1u);
    EXPECT_EQ(window.RefreshedBytes[0], stored.toStdString());

    st->CurrentRemoteDir = "/pr\u00e9sent/sub/";
    // The raw answer to PWD; the reopen must send these bytes and not the UTF-8 form of
    // CurrentRemoteDir.
    window.PwdBytes = "/pr\xe9sent/sub/";
    window.Engine.Outcomes = {true};
    control.ReConnect();
    RunUntilIdle(1000);
    ASSERT_EQ(window.RefreshedBytes.size(), 2u);
    EXPECT_EQ(window.RefreshedBytes[1], window.PwdBytes);
}

TEST_F(ConnectionControlTest, DisConnectRunsNestedFromTheEngineEventAndPlaysItsSoundOnce)
{
    // Engine.Up makes DisConnect disconnect the engine, whose OnDisconnected calls Disconnected
    // from inside the call, hence two "disconnected" events around one sound.
    window.Engine.Up = true;
    window.StopEnabled = true;
    st->ActivePane = apRemote;
    control.DisConnect();
    EXPECT_EQ(window.Engine.Disconnects, 1);
    // The nested run shows the state, then the outer one after its sound.
    EXPECT_EQ(window.Events, QStringList({"disconnected", "sound d.wav", "disconnected"}));
    EXPECT_FALSE(window.StopEnabled);
    EXPECT_EQ(window.Panel0, "Disconnected");
    EXPECT_EQ(window.Tip, "Disconnected");
    EXPECT_EQ(st->ActivePane, apLocal);

    // With nothing connected the state is shown, and a run waiting for its next try ends.
    window.Events.clear();
    // With a 60-second delay the run is still waiting after its first try when DisConnect comes:
    // the state shows once, the timer stops and the end of the run is reported.
    Site().Retries = 3;
    Site().Delay = 60;
    control.Connect();
    WaitForAttempts(1);
    ASSERT_TRUE(window.Timer.isActive());
    window.Events.clear();
    control.DisConnect();
    EXPECT_EQ(window.Events, QStringList({"disconnected"}));
    EXPECT_FALSE(window.Timer.isActive());
    EXPECT_FALSE(control.RunActive());
    EXPECT_EQ(window.Errors.last(), "The attempts to connect to FTP server home ended after 1 try.");
}

// Disconnected rewrites the rows from the live queue: the first becomes "Ready", the aborted one
// keeps its name with an empty second column, and a size of -1 shows "unknown" rather than a
// folder.
TEST_F(ConnectionControlTest, TheDisconnectEventGivesReadyRowsBackTheirStatus)
{
    PushLive(live, FileEntry("a", 10));
    TQueueInfo aborted = FileEntry("b", 20);
    aborted.Status = TQueueStatus::Aborted;
    PushLive(live, aborted);
    PushLive(live, FileEntry("failedsize", -1));
    window.Rows.Rows = {{"a", "", "", "", "", "Downloading"}, {"b", "", "", "", "", "Aborted"}, {"x"}};
    control.Disconnected();
    EXPECT_EQ(window.Rows.Rows[0], QueueRowColumns(live.At(0), TFolderTest::BySize));
    EXPECT_EQ(window.Rows.Rows[0][5], "Ready");
    EXPECT_EQ(window.Rows.Rows[1][0], "b");
    EXPECT_EQ(window.Rows.Rows[1][1], "");
    // A file of unknown size is no folder.
    EXPECT_EQ(window.Rows.Rows[2][2], "unknown");
}

TEST_F(ConnectionControlTest, ARefusedLoginShowsTheDisconnectedStateAndTheRunGoesOn)
{
    Site().Retries = 2;
    Site().Delay = 1;
    // The engine was up for the login: its drop fires OnDisconnected before the failure.
    window.Engine.DuringConnect = [this] { control.Disconnected(); };
    control.Connect();
    WaitForAttempts(1);
    EXPECT_EQ(window.Engine.ConnectAttempts, 1);
    EXPECT_EQ(window.Panel0, "Disconnected");
    EXPECT_TRUE(window.Timer.isActive());
    EXPECT_EQ(window.Timer.interval(), 1000);
}

TEST_F(ConnectionControlTest, ATickInsideARunningAttemptStartsNoSecondAttempt)
{
    Site().Retries = 3;
    Site().Delay = 60;
    // Connect pressed inside a blocked attempt starts no second attempt while it runs;
    // AttemptRunning stays true and only one attempt is counted.
    window.Engine.DuringConnect = [this] {
        // The user presses Connect while the attempt blocks; the engine keeps pumping.
        control.Connect();
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_TRUE(control.AttemptRunning());
        EXPECT_EQ(window.Engine.ConnectAttempts, 1);
    };
    control.Connect();
    WaitForAttempts(1);
    ASSERT_EQ(window.Engine.ConnectAttempts, 1);
    // The failed attempt hands over to the new run, whose first try follows at once.
    EXPECT_TRUE(window.Timer.isActive());
    // An interval of 1 ms: the new run's first try follows at once, giving a second "Try 1 of 3"
    // line, and then the 60-second delay is used.
    EXPECT_EQ(window.Timer.interval(), 1);
    WaitForAttempts(2);
    EXPECT_EQ(window.Engine.ConnectAttempts, 2);
    EXPECT_EQ(TryLines(), QStringList({QString(20, ' ') + "Try 1 of 3 to connect on FTP server home",
                                       QString(20, ' ') + "Try 1 of 3 to connect on FTP server home"}));
    EXPECT_EQ(window.Timer.interval(), 60000);
}

TEST_F(ConnectionControlTest, DisConnectAndStopEndAnAttemptBlockedInTheEngineAtOnce)
{
    Site().Retries = 3;
    Site().Delay = 1;
    // Both ways of ending are run against a connect that never returns; HangConnect is set again
    // on each pass.
    for (const std::string how : {"DisConnect", "Stop"}) {
        SCOPED_TRACE(how);
        window.Errors.clear();
        window.Log.clear();
        window.Engine.HangConnect = true;
        const int cancelled = window.Engine.CancelledConnects;
        bool wasEnabled = false;
        // Pressed while the attempt waits for a server that never answers.
        QTimer::singleShot(50, [&, how] {
            wasEnabled = control.AttemptRunning() && window.DisConnectEnabled;
            if (how == "Stop")
                control.StopRetries();
            else
                control.DisConnect();
        });
        control.Connect();
        RunUntilIdle(5000);
        EXPECT_TRUE(wasEnabled);
        EXPECT_FALSE(control.AttemptRunning());
        EXPECT_EQ(window.Engine.CancelledConnects, cancelled + 1);
        EXPECT_EQ(window.Errors, QStringList({"Connection attempt 1 failed: cancelled",
                                              "The attempts to connect to FTP server home ended after 1 try."}));
        EXPECT_EQ(window.Panel0, "Disconnected");
        EXPECT_FALSE(window.DisConnectEnabled);
        // No further try follows the delay.
        const int attempts = window.Engine.ConnectAttempts;
        QElapsedTimer t;
        t.start();
        while (!t.hasExpired(1300))
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_EQ(window.Engine.ConnectAttempts, attempts);
        EXPECT_TRUE(WaitLines().isEmpty());
    }
}

TEST_F(ConnectionControlTest, ANewRunCancelsTheAttemptThatBlocksBeforeItTakesTheOtherSite)
{
    Site().Retries = 3;
    const int other = AddSite(*st, "other", "127.0.0.2");
    st->FTPSites[other].Retries = 1;
    st->FTPSites[other].UserName = "other-user";
    window.Engine.HangConnect = true;
    window.Engine.Outcomes = {true};
    // The site list's Connect to another site while the first attempt waits.
    QTimer::singleShot(50, [&] {
        st->SelectedSite = other;
        control.StartConnectAttempts();
    });
    control.Connect();
    WaitForAttempts(2, 5000);
    QApplication::processEvents();
    // The waiting attempt went before the engine took the other site's name and password.
    EXPECT_EQ(window.Engine.CancelledConnects, 1);
    // One cancelled connect, then the second site's connect, which succeeds; one connected state
    // results, with the other site's user.
    EXPECT_EQ(window.Engine.Commands, (std::vector<std::string>{"connect 127.0.0.1", "connect 127.0.0.2"}));
    EXPECT_TRUE(window.Engine.Up);
    EXPECT_EQ(window.Engine.User, "other-user");
    EXPECT_EQ(window.Events.filter("connected").size(), 1);
}

TEST_F(ConnectionControlTest, ALongLabelCutsTheTipButNotTheLogLine)
{
    Site().Label = QString(60, 'x');
    Site().Retries = 1;
    control.Connect();
    RunUntilIdle(500);
    QApplication::processEvents();
    // A 60-character label makes a longer tip, which is cut to 63 characters, while the log line
    // keeps the whole label.
    EXPECT_EQ(window.Tip.size(), 63);
    EXPECT_TRUE(window.Log[0].endsWith(QString(60, 'x')));
}

// The home folder's open throws: the message goes to the error report, the engine stays up and the
// first remote row is not focused.
TEST_F(ConnectionControlTest, ARefusedHomeDirectoryGoesToTheErrorReportAndStaysConnected)
{
    Site().Retries = 1;
    window.Engine.Outcomes = {true};
    window.RefreshFails = true;
    control.Connect();
    RunUntilIdle(500);
    QApplication::processEvents();
    EXPECT_EQ(window.Prompts.Errors(), QStringList({"550 No such directory."}));
    EXPECT_TRUE(window.Engine.Up);
    EXPECT_TRUE(window.Events.filter("focus remote").isEmpty());
}

TEST(ConnectionControlLifetime, TheWindowClosingInsideAnAttemptEndsTheTickCleanly)
{
    auto st = NewState();
    AddSite(*st, "s");
    st->FTPSites[0].Retries = 2;
    TScriptedWindow window;
    TLiveQueue live(*st, window);
    auto control = std::make_unique<TConnectionControl>(*st, live, window.Engine, window, window, window, window,
                                                        window.Prompts);
    window.Control = control.get();
    // The control is destroyed from inside its own attempt; the test expects exactly one attempt
    // and no Waiting line afterwards.
    window.Engine.DuringConnect = [&] { control.reset(); };
    window.Control->StartConnectAttempts();
    QElapsedTimer t;
    t.start();
    while (window.Engine.ConnectAttempts < 1 && !t.hasExpired(2000))
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(window.Engine.ConnectAttempts, 1);
    EXPECT_TRUE(window.Log.filter("Waiting").isEmpty());
}

}  // namespace
