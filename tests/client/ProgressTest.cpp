// The transfer display: its texts and arithmetic, the work events' display with its stop, and
// Stop and the reset.
#include <QLocale>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "ScriptedFtpEngine.h"
#include "ScriptedPrompts.h"
#include "StateTestRecorders.h"
#include "work/ConnectionControl.h"
#include "work/EventSounds.h"
#include "work/LiveQueue.h"
#include "work/Progress.h"
#include "work/ProgressText.h"
#include "work/RunStop.h"
#include "work/RemotePane.h"
#include "work/StatusLog.h"
#include "QuietConnectionSide.h"

namespace {

TEST(ProgressTextTest, TheDisplaysTexts)
{
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(SpeedText(12.5, wkRead), "Download speed 12.50 KB/s");
    EXPECT_EQ(SpeedText(0, wkWrite), "Uploade speed 0.00 KB/s");
    // Never grouped, also where the locale groups thousands; the decimal separator is the user's.
    for (const QLocale& locale : {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::German, QLocale::Germany)}) {
        QLocale::setDefault(locale);
        const bool comma = locale.language() == QLocale::German;
        auto as = [comma](QString text) { return comma ? text.replace('.', ',') : text; };
        const std::pair<double, QString> speeds[] = {{999.99, "Download speed 999.99 KB/s"},
                                                     {1000.0, "Download speed 1000.00 KB/s"},
                                                     {1234.567, "Download speed 1234.57 KB/s"},
                                                     {1975.31, "Download speed 1975.31 KB/s"},
                                                     {123456.78, "Download speed 123456.78 KB/s"},
                                                     {0.004, "Download speed 0.00 KB/s"}};
        for (const auto& [kbs, text] : speeds)
            EXPECT_EQ(SpeedText(kbs, wkRead), as(text)) << locale.name().toStdString() << " " << kbs;
        EXPECT_EQ(ProgressTrayTip(SpeedText(1944.27, wkRead), PercentText(64)),
                  as("Download speed 1944.27 KB/s") + " 64 % done.");
    }
    QLocale::setDefault(QLocale::c());

    const std::pair<int64_t, QString> elapsed[] = {
        {0, "00:00:00 Elapsed"}, {187000, "00:03:07 Elapsed"}, {187999, "00:03:07 Elapsed"},
        {36000000, "10:00:00 Elapsed"}, {36900000, "10:15:00 Elapsed"},
        // A transfer longer than a day goes on counting hours.
        {90000000, "25:00:00 Elapsed"}, {359999000, "99:59:59 Elapsed"}, {360000000, "100:00:00 Elapsed"}};
    for (const auto& [ms, text] : elapsed)
        EXPECT_EQ(ElapsedText(ms), text) << ms;

    const std::pair<int64_t, QString> left[] = {{3723, "01:02:03 Left"}, {360000, "100:00:00 Left"}, {359999, "99:59:59 Left"},
                                                {0, "00:00:00 Left"},    {-3, "00:00:-3 Left"},
                                                {-61, "00:-1:-1 Left"},  {59, "00:00:59 Left"}};
    for (const auto& [seconds, text] : left)
        EXPECT_EQ(TimeLeftText(seconds), text) << seconds;
    EXPECT_EQ(ProgressTrayTip("Download speed 12.50 KB/s", "40 %"), "Download speed 12.50 KB/s 40 % done.");
}

TEST(ProgressTextTest, TheArithmeticIn64Bits)
{
    // A resumed download of 10 MB from 4 MB on starts at 40; halves go to the even neighbour.
    EXPECT_EQ(PercentDone(4'000'000, 0, 10'000'000), 40);
    EXPECT_EQ(PercentDone(0, 5, 200), 2);    // 2.5
    EXPECT_EQ(PercentDone(0, 7, 200), 4);    // 3.5
    const int64_t big = (5LL << 30) + 1;      // beyond 32 bits
    EXPECT_EQ(PercentDone(big - (1 << 20), 1 << 20, big), 100);
    EXPECT_EQ(PercentDone(0, big / 2, big), 50);
    // Speed: the mean of the average since the start and the last value; no time, no change.
    EXPECT_DOUBLE_EQ(SmoothedSpeed(0, 10240, 1.0), 5.0);
    EXPECT_DOUBLE_EQ(SmoothedSpeed(5, 20480, 2.0), 7.5);
    EXPECT_DOUBLE_EQ(SmoothedSpeed(3, 999, 0), 3);
    // Time left: the whole size less what came, at the speed; none without a speed.
    EXPECT_EQ(SecondsLeft(10 * 1024, 0, 1.0), 10);
    EXPECT_EQ(SecondsLeft(1000, 0, 0), 0);
    EXPECT_EQ(SecondsLeft(1000, 4072, 1.0), -3);
    EXPECT_EQ(SecondsLeft(big, 0, 1024.0), 5120);
}

// The window's side of the display, recorded.
struct TProgressRecorder final : clienttest::TQuietConnectionSide, IProgressView, ILiveQueueView, IEventSounds {
    QString Panels[8];
    int PanelWrites = 0;
    int Position = -1;
    QString Tip;
    QStringList Sounds;
    QTimer Timer;

    void SetStatusPanel(int index, const QString& text) override
    {
        Panels[index] = text;
        ++PanelWrites;
    }
    void SetProgressPosition(int percent) override { Position = percent; }
    IQueueView* QueueRows() override { return nullptr; }
    // As the window has it: the summary is panel 7.
    void SetQueueSummary(const QString& text) override { SetStatusPanel(7, text); }
    void SetTrayTip(const QString& tip) override { Tip = tip; }
    void PlayEventSound(uint8_t flag, const QString& path) override
    {
        if (flag == 1)
            Sounds << path;
    }
    // Connection control's side: only its timer is looked at here.
    void TimerStop() override { Timer.stop(); }
    void TimerStart(int ms) override { Timer.start(ms); }
    bool TimerActive() override { return Timer.isActive(); }
    void SetStatusPanel0(const QString& text) override { Panels[0] = text; }
};

class ProgressTest : public ::testing::Test {
protected:
    std::unique_ptr<TClientState> st = NewState();
    clienttest::TScriptedFtpEngine engine;
    clienttest::TScriptedPrompts prompts;
    TProgressRecorder view;
    TLiveQueue live{*st, view};
    TConnectionControl connection{*st, live, engine, view, view, view, view, prompts};
    TRunStop stop;
    TProgress progress{*st, live, view, view, connection, engine, engine, stop};
};

TEST_F(ProgressTest, WorkEventsShowSpeedPercentElapsedAndTimeLeftAndTheEndResets)
{
    st->TransferSize = 8192;
    st->StopRequested = true;
    st->TransferSpeed = 99;
    progress.NetFTP1WorkBegin(wkRead, 0);
    EXPECT_FALSE(st->StopRequested);
    EXPECT_EQ(st->TransferSpeed, 0);
    QTest::qWait(20);
    progress.NetFTP1Work(wkRead, 4096);
    EXPECT_TRUE(view.Panels[6].startsWith("Download speed "));
    EXPECT_EQ(view.Panels[5], "50 %");
    EXPECT_EQ(view.Position, 50);
    EXPECT_EQ(view.Panels[2], "00:00:00 Elapsed");
    EXPECT_TRUE(view.Panels[3].endsWith(" Left"));
    EXPECT_GT(st->TransferSpeed, 0);

    // The widgets are written at most every 100 ms; the speed goes on being smoothed.
    const int writes = view.PanelWrites;
    const double speed = st->TransferSpeed;
    progress.NetFTP1Work(wkRead, 6144);
    EXPECT_EQ(view.PanelWrites, writes);
    EXPECT_NE(st->TransferSpeed, speed);
    QTest::qWait(110);
    progress.NetFTP1Work(wkRead, 8192);
    EXPECT_EQ(view.Panels[5], "100 %");

    st->TransferActive = true;
    progress.NetFTP1WorkEnd(wkRead);
    EXPECT_FALSE(st->TransferActive);
    EXPECT_EQ(view.Panels[0], "Ready");
    for (int i = 1; i <= 7; ++i)
        EXPECT_TRUE(view.Panels[i].isEmpty()) << i;
    EXPECT_EQ(view.Position, 0);
}

TEST_F(ProgressTest, ResumeOffsetsAndTheUploadBaseLiftThePercent)
{
    st->TransferSize = 10'000'000;
    st->DownloadResumed = true;
    st->DownloadResumeOffset = 4'000'000;
    progress.NetFTP1WorkBegin(wkRead, 0);
    // A speed that a first event of 0 bytes halves to exactly 1000 KB/s.
    st->TransferSpeed = 2000;
    QTest::qWait(5);
    progress.NetFTP1Work(wkRead, 0);
    EXPECT_EQ(view.Panels[5], "40 %");
    // The time left counts the whole size, the resume offset not taken off:
    // 10,000,000 / (1000 * 1024) = 9.77 s.
    EXPECT_EQ(view.Panels[3], "00:00:10 Left");

    // A resumed upload in pieces: the pieces' begins and ends change nothing, the base counts.
    st->ChunkedUploadState = cuFirstPiece;
    st->UploadedBase = 3 << 20;
    st->TransferSize = 10 << 20;
    st->TransferSpeed = 7;
    QTest::qWait(110);
    progress.NetFTP1WorkBegin(wkWrite, 0);
    EXPECT_EQ(st->TransferSpeed, 7);
    progress.NetFTP1Work(wkWrite, 2 << 20);
    EXPECT_EQ(view.Panels[5], "50 %");
    EXPECT_TRUE(view.Panels[6].startsWith("Uploade speed "));
    progress.NetFTP1WorkEnd(wkWrite);
    EXPECT_EQ(view.Panels[5], "50 %");
    // No size known: percent and bar are left alone.
    st->ChunkedUploadState = cuNone;
    st->TransferSize = 0;
    view.Panels[5] = "kept";
    QTest::qWait(110);
    progress.NetFTP1Work(wkRead, 100);
    EXPECT_EQ(view.Panels[5], "kept");
}

TEST_F(ProgressTest, AStopRequestAbortsAtTheNextWorkEventAndShowsInTheTray)
{
    st->TransferSize = 100;
    progress.NetFTP1WorkBegin(wkRead, 0);
    st->TransferActive = true;
    st->InTray = true;
    st->FTPStatus.PlayTransferInterrupted = 1;
    st->FTPStatus.SoundTransferInterrupted = "stop.wav";
    progress.Stop();
    EXPECT_TRUE(st->StopRequested);
    EXPECT_FALSE(st->TransferActive);   // the display resets at once
    EXPECT_EQ(view.Panels[0], "Ready");
    EXPECT_EQ(view.Sounds, QStringList({"stop.wav"}));
    EXPECT_EQ(engine.CountOf("ABOR"), 0);
    progress.NetFTP1Work(wkRead, 10);
    EXPECT_EQ(engine.CountOf("ABOR"), 1);
    EXPECT_EQ(view.Tip, "Aborted");
    // The request stands for further events of the same connection.
    progress.NetFTP1Work(wkRead, 20);
    EXPECT_EQ(engine.CountOf("ABOR"), 2);
}

TEST_F(ProgressTest, StopWithoutATransferEndsTheConnectionRetries)
{
    view.Timer.start(100000);
    progress.Stop();
    EXPECT_FALSE(view.Timer.isActive());
    EXPECT_FALSE(st->StopRequested);
    EXPECT_TRUE(view.Sounds.isEmpty());
    // The queue summary stays while the queue holds bytes.
    live.Insert(FileEntry("f", 10), -1);
    view.Panels[7] = "Queue: 10   B in 1 file(s)";
    progress.ResetStatusBar();
    EXPECT_EQ(view.Panels[7], "Queue: 10   B in 1 file(s)");
}

}  // namespace
