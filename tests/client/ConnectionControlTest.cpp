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

#include "Connection.h"
#include "StateTestRecorders.h"

namespace {

class TScriptedWindow final : public IConnectionWindow {
public:
    TClientState* State = nullptr;
    TConnectionControl* Control = nullptr;
    QTimer Timer;
    bool Connected = false;
    // One entry per attempt: true connects; a hook runs inside the attempt (the engine pumps).
    std::deque<bool> Outcomes;
    std::function<void()> DuringAttempt;
    int Attempts = 0;
    int Disconnects = 0;
    QStringList Log;
    QStringList Events;   // state changes and sounds, in order
    QString Tip;
    QString Panel0;
    bool StopEnabled = false;
    QStringList Refreshed;
    bool RefreshFails = false;
    bool HasRows = true;
    TQueueViewRecorder Rows;
    QStringList Errors;

    TScriptedWindow()
    {
        QObject::connect(&Timer, &QTimer::timeout, [this] { Control->Tick(); });
    }
    bool EngineConnected() override { return Connected; }
    void EngineSetSite(const TFTPInfo& site) override { Events << "site " + site.Host; }
    void EngineConnect() override
    {
        ++Attempts;
        if (DuringAttempt) {
            auto hook = DuringAttempt;
            DuringAttempt = nullptr;
            hook();
        }
        const bool ok = Outcomes.empty() ? false : Outcomes.front();
        if (!Outcomes.empty())
            Outcomes.pop_front();
        if (!ok)
            throw std::runtime_error("Connection refused.");
        Connected = true;
    }
    void EngineDisconnect() override
    {
        ++Disconnects;
        Connected = false;
        Control->Disconnected();   // OnDisconnected, fired in between
    }
    void TimerStop() override { Timer.stop(); }
    void TimerStart(int ms) override { Timer.start(ms); }
    bool TimerActive() override { return Timer.isActive(); }
    void AppendStatusLine(const QString& text) override { Log << text; }
    void SetTrayTip(const QString& tip) override { Tip = CutTrayTip(tip); }
    void SetStatusPanel0(const QString& text) override { Panel0 = text; }
    void SetStopEnabled(bool enabled) override { StopEnabled = enabled; }
    void SetConnectedState() override { Events << "connected"; }
    void SetDisconnectedState() override { Events << "disconnected"; }
    void ClearRemotePane() override { Events << "clear remote"; }
    void FocusLocalList() override {}
    void RefreshRemoteDir(const QString& directory) override
    {
        Refreshed << directory;
        if (RefreshFails)
            throw std::runtime_error("550 No such directory.");
    }
    bool RemoteListHasRows() override { return HasRows; }
    void FocusFirstRemoteRow() override { Events << "focus remote"; }
    void PlayEventSound(uint8_t flag, const QString& path) override
    {
        if (flag == 1 && !path.isEmpty())
            Events << "sound " + path;
    }
    IQueueView* QueueRows() override { return &Rows; }
    void ShowErrorReport(const QString& text) override { Errors << text; }
};

class ConnectionControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.State = st.get();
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
        while (window.Attempts < n && !t.hasExpired(ms))
            QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    QStringList TryLines() const { return window.Log.filter("Try "); }
    QStringList WaitLines() const { return window.Log.filter("Waiting "); }

    std::unique_ptr<TClientState> st = NewState();
    TScriptedWindow window;
    TConnectionControl control{*st, window};
};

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
    EXPECT_EQ(window.Attempts, 3);
    EXPECT_EQ(window.Log, QStringList({QString(20, ' ') + "Try 1 of 3 to connect on FTP server home",
                                       "Waiting 1 seconds to try again ...",
                                       QString(20, ' ') + "Try 2 of 3 to connect on FTP server home",
                                       "Waiting 1 seconds to try again ...",
                                       QString(20, ' ') + "Try 3 of 3 to connect on FTP server home"}));
    EXPECT_EQ(window.Tip, "Try 3 of 3 to connect on FTP server home");
    EXPECT_FALSE(window.Timer.isActive());
    // The Connected sound also ends a run whose last try failed, once.
    EXPECT_EQ(window.Events.filter("sound").size(), 1);
    EXPECT_FALSE(st->ConnectSoundPending);
    EXPECT_TRUE(window.StopEnabled);
}

TEST_F(ConnectionControlTest, ADelayOfZeroEndsTheRunAfterOneWaitingLine)
{
    Site().Retries = 5;
    Site().Delay = 0;
    control.Connect();
    RunUntilIdle(500);
    QApplication::processEvents();
    EXPECT_EQ(window.Attempts, 1);
    EXPECT_EQ(WaitLines(), QStringList({"Waiting 0 seconds to try again ..."}));
    EXPECT_FALSE(window.Timer.isActive());
    EXPECT_TRUE(window.Events.filter("sound").isEmpty());
}

TEST_F(ConnectionControlTest, EndlessTriesShowTheStoredRetriesAndStopEndsThem)
{
    Site().Retries = 0;
    Site().Delay = 1;
    // The waits are sped up: the interval rule has its own test.
    control.Connect();
    QElapsedTimer t;
    t.start();
    while (window.Attempts < 3 && !t.hasExpired(5000)) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        if (window.Timer.isActive() && window.Timer.interval() > 5)
            window.Timer.start(5);
    }
    ASSERT_EQ(window.Attempts, 3);
    EXPECT_EQ(TryLines().last(), QString(20, ' ') + "Try 3 of 0 to connect on FTP server home");
    // Stop disables the timer.
    window.TimerStop();
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(window.Attempts, 3);
    EXPECT_TRUE(window.Events.filter("sound").isEmpty());
}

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
    window.Outcomes = {false, true};
    Site().Delay = 1;
    control.Connect();
    // Skip the second's wait.
    QElapsedTimer t;
    t.start();
    while (window.Attempts < 2 && !t.hasExpired(3000)) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        if (window.Timer.isActive() && window.Timer.interval() > 1)
            window.Timer.start(1);
    }
    ASSERT_EQ(window.Attempts, 2);
    EXPECT_FALSE(window.Timer.isActive());
    EXPECT_EQ(window.Tip, "Connected");
    EXPECT_EQ(window.Refreshed, QStringList({"/pub"}));
    EXPECT_EQ(st->ActivePane, apRemote);
    EXPECT_EQ(window.Events, QStringList({"clear remote", "site 127.0.0.1", "sound c.wav", "connected", "focus remote"}));

    // Connect while connected does nothing.
    control.Connect();
    EXPECT_EQ(window.Events.size(), 5);

    // ReConnect: disconnect without the Disconnected sound, then reopen the last directory.
    st->CurrentRemoteDir = "/pub/sub/";
    window.Outcomes = {true};
    window.Events.clear();
    control.ReConnect();
    EXPECT_EQ(window.Disconnects, 1);
    EXPECT_TRUE(st->ReconnectMode);
    RunUntilIdle(1000);
    QApplication::processEvents();
    EXPECT_EQ(window.Refreshed.last(), "/pub/sub/");
    EXPECT_TRUE(window.Events.filter("d.wav").isEmpty());
    EXPECT_EQ(window.Events.filter("disconnected").size(), 1);
}

TEST_F(ConnectionControlTest, DisConnectRunsNestedFromTheEngineEventAndPlaysItsSoundOnce)
{
    window.Connected = true;
    window.StopEnabled = true;
    st->ActivePane = apRemote;
    control.DisConnect();
    EXPECT_EQ(window.Disconnects, 1);
    // The nested run shows the state, then the outer one after its sound.
    EXPECT_EQ(window.Events, QStringList({"disconnected", "sound d.wav", "disconnected"}));
    EXPECT_FALSE(window.StopEnabled);
    EXPECT_EQ(window.Panel0, "Disconnected");
    EXPECT_EQ(window.Tip, "Disconnected");
    EXPECT_EQ(st->ActivePane, apLocal);

    // With nothing connected only the state is shown; a run's timer goes on.
    window.Events.clear();
    window.Timer.start(100000);
    control.DisConnect();
    EXPECT_EQ(window.Events, QStringList({"disconnected"}));
    EXPECT_TRUE(window.Timer.isActive());
}

TEST_F(ConnectionControlTest, TheDisconnectEventGivesReadyRowsBackTheirStatus)
{
    PushLive(*st, FileEntry("a", 10));
    TQueueInfo aborted = FileEntry("b", 20);
    aborted.Status = "Aborted";
    PushLive(*st, aborted);
    PushLive(*st, FileEntry("failedsize", -1));
    window.Rows.Rows = {{"a", "", "", "", "", "Downloading"}, {"b", "", "", "", "", "Aborted"}, {"x"}};
    control.Disconnected();
    EXPECT_EQ(window.Rows.Rows[0], QueueRowColumns(st->QueueItems[0], TFolderTest::BySize));
    EXPECT_EQ(window.Rows.Rows[0][5], "Ready");
    EXPECT_EQ(window.Rows.Rows[1][0], "b");
    EXPECT_EQ(window.Rows.Rows[1][1], "");
    EXPECT_EQ(window.Rows.Rows[2][2], "File Folder");  // the disconnect handler tests by size
}

TEST_F(ConnectionControlTest, ARefusedLoginShowsTheDisconnectedStateAndTheRunGoesOn)
{
    Site().Retries = 2;
    Site().Delay = 1;
    // The engine was up for the login: its drop fires OnDisconnected before the failure.
    window.DuringAttempt = [this] { control.Disconnected(); };
    control.Connect();
    WaitForAttempts(1);
    EXPECT_EQ(window.Attempts, 1);
    EXPECT_EQ(window.Panel0, "Disconnected");
    EXPECT_TRUE(window.Timer.isActive());
    EXPECT_EQ(window.Timer.interval(), 1000);
}

TEST_F(ConnectionControlTest, ATickInsideARunningAttemptStartsNoSecondAttempt)
{
    Site().Retries = 3;
    Site().Delay = 60;
    window.DuringAttempt = [this] {
        // The user presses Connect while the attempt blocks; the engine keeps pumping.
        control.Connect();
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_TRUE(control.AttemptRunning());
        EXPECT_EQ(window.Attempts, 1);
    };
    control.Connect();
    WaitForAttempts(1);
    ASSERT_EQ(window.Attempts, 1);
    // The failed attempt hands over to the new run, whose first try follows at once.
    EXPECT_TRUE(window.Timer.isActive());
    EXPECT_EQ(window.Timer.interval(), 1);
    WaitForAttempts(2);
    EXPECT_EQ(window.Attempts, 2);
    EXPECT_EQ(TryLines(), QStringList({QString(20, ' ') + "Try 1 of 3 to connect on FTP server home",
                                       QString(20, ' ') + "Try 1 of 3 to connect on FTP server home"}));
    EXPECT_EQ(window.Timer.interval(), 60000);
}

TEST_F(ConnectionControlTest, ALongLabelCutsTheTipButNotTheLogLine)
{
    Site().Label = QString(60, 'x');
    Site().Retries = 1;
    control.Connect();
    RunUntilIdle(500);
    QApplication::processEvents();
    EXPECT_EQ(window.Tip.size(), 63);
    EXPECT_TRUE(window.Log[0].endsWith(QString(60, 'x')));
}

TEST_F(ConnectionControlTest, ARefusedHomeDirectoryGoesToTheErrorReportAndStaysConnected)
{
    Site().Retries = 1;
    window.Outcomes = {true};
    window.RefreshFails = true;
    control.Connect();
    RunUntilIdle(500);
    QApplication::processEvents();
    EXPECT_EQ(window.Errors, QStringList({"550 No such directory."}));
    EXPECT_TRUE(window.Connected);
    EXPECT_TRUE(window.Events.filter("focus remote").isEmpty());
}

TEST(ConnectionControlLifetime, TheWindowClosingInsideAnAttemptEndsTheTickCleanly)
{
    auto st = NewState();
    AddSite(*st, "s");
    st->FTPSites[0].Retries = 2;
    TScriptedWindow window;
    auto control = std::make_unique<TConnectionControl>(*st, window);
    window.State = st.get();
    window.Control = control.get();
    window.DuringAttempt = [&] { control.reset(); };
    window.Control->StartConnectAttempts();
    QElapsedTimer t;
    t.start();
    while (window.Attempts < 1 && !t.hasExpired(2000))
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(window.Attempts, 1);
    EXPECT_TRUE(window.Log.filter("Waiting").isEmpty());
}

}  // namespace
