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
    // Speed: the bytes over the time; none without time.
    EXPECT_DOUBLE_EQ(AverageSpeed(10240, 1.0), 10.0);
    EXPECT_DOUBLE_EQ(AverageSpeed(20480, 4.0), 5.0);
    EXPECT_DOUBLE_EQ(AverageSpeed(999, 0), 0);
    // Time left: the whole size less what is done, at the speed; none without a speed.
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
    void SetUp() override { progress.UseClock([this] { return nowNs; }); }
    void At(double seconds) { nowNs = static_cast<qint64>(seconds * 1e9); }

    std::unique_ptr<TClientState> st = NewState();
    clienttest::TScriptedFtpEngine engine;
    clienttest::TScriptedPrompts prompts;
    TProgressRecorder view;
    TLiveQueue live{*st, view};
    TConnectionControl connection{*st, live, engine, view, view, view, view, prompts};
    TRunStop stop;
    TProgress progress{*st, live, view, view, connection, engine, engine, stop};
    qint64 nowNs = 0;
};

TEST_F(ProgressTest, WorkEventsShowPercentAndElapsedAtOnceTheSpeedAfterASecondAndTheEndResets)
{
    st->TransferSize = 8192;
    st->TransferActive = true;
    st->StopRequested = true;
    st->TransferSpeed = 99;
    progress.NetFTP1WorkBegin(wkRead, 0);
    EXPECT_FALSE(st->StopRequested);
    EXPECT_EQ(st->TransferSpeed, 0);
    At(0.02);
    progress.NetFTP1Work(wkRead, 4096);
    // A first block over a few ms is no rate: no speed and no time left yet.
    EXPECT_EQ(view.Panels[6], "");
    EXPECT_EQ(view.Panels[3], "");
    EXPECT_EQ(view.Panels[5], "50 %");
    EXPECT_EQ(view.Position, 50);
    EXPECT_EQ(view.Panels[2], "00:00:00 Elapsed");

    // The widgets are written at most every 100 ms.
    const int writes = view.PanelWrites;
    At(0.05);
    progress.NetFTP1Work(wkRead, 6144);
    EXPECT_EQ(view.PanelWrites, writes);
    At(2.0);
    progress.NetFTP1Work(wkRead, 8192);
    EXPECT_EQ(view.Panels[5], "100 %");
    EXPECT_EQ(view.Panels[6], "Download speed 4.00 KB/s");
    EXPECT_EQ(view.Panels[3], "00:00:00 Left");
    EXPECT_EQ(view.Panels[2], "00:00:02 Elapsed");

    st->TransferActive = true;
    progress.NetFTP1WorkEnd(wkRead);
    EXPECT_FALSE(st->TransferActive);
    EXPECT_EQ(view.Panels[0], "Ready");
    for (int i = 1; i <= 7; ++i)
        EXPECT_TRUE(view.Panels[i].isEmpty()) << i;
    EXPECT_EQ(view.Position, 0);
}

// A transfer fed at a known rate, in blocks of 4 KiB as they come: the texts at a few moments.
struct TRateCase {
    const char* name;
    int64_t size;
    int64_t resumedFrom;   // a partial local file, 0 for none
    int64_t bytesPerSecond;
    struct TAt {
        double seconds;
        const char* percent;
        const char* speed;
        const char* left;
    } at[2];
};

TEST_F(ProgressTest, AtAKnownRateSpeedAndTimeLeftAreThoseOfThisTransfer)
{
    const int64_t MiB = 1 << 20;
    const TRateCase cases[] = {
        {"2 MB/s", 48 * MiB, 0, 2 * MiB,
         {{2.0, "8 %", "Download speed 2048.00 KB/s", "00:00:22 Left"},
          {10.0, "42 %", "Download speed 2048.00 KB/s", "00:00:14 Left"}}},
        {"100 KB/s", MiB, 0, 100 * 1024,
         {{2.0, "20 %", "Download speed 100.00 KB/s", "00:00:08 Left"},
          {6.0, "59 %", "Download speed 100.00 KB/s", "00:00:04 Left"}}},
        // Resumed at 59 %: the offset was there before, so it is no part of the rate, and the
        // time left is what is still to come: 37 MiB, then 21 MiB at 2 MiB/s.
        {"resumed from 59 %", 100 * MiB, 59 * MiB, 2 * MiB,
         {{2.0, "63 %", "Download speed 2048.00 KB/s", "00:00:18 Left"},
          {10.0, "79 %", "Download speed 2048.00 KB/s", "00:00:10 Left"}}},
    };
    for (const TRateCase& c : cases) {
        SCOPED_TRACE(c.name);
        progress.ResetStatusBar();
        At(0);
        st->TransferSize = c.size;
        st->TransferActive = true;
        st->DownloadResumed = c.resumedFrom > 0;
        st->DownloadResumeOffset = c.resumedFrom;
        progress.NetFTP1WorkBegin(wkRead, 0);
        const double blockSeconds = 4096.0 / static_cast<double>(c.bytesPerSecond);
        int64_t count = 0;
        double t = 0;
        bool checkedEarly = false;
        for (const TRateCase::TAt& moment : c.at) {
            while (t + blockSeconds <= moment.seconds + 1e-9) {
                t += blockSeconds;
                count += 4096;
                At(t);
                progress.NetFTP1Work(wkRead, count);
                if (!checkedEarly && t >= 0.5) {
                    checkedEarly = true;
                    progress.Beat();
                    EXPECT_EQ(view.Panels[6], "");
                    EXPECT_EQ(view.Panels[3], "");
                    EXPECT_FALSE(view.Panels[5].isEmpty());
                }
            }
            At(moment.seconds);
            progress.Beat();
            EXPECT_EQ(view.Panels[5], moment.percent) << moment.seconds;
            EXPECT_EQ(view.Panels[6], moment.speed) << moment.seconds;
            EXPECT_EQ(view.Panels[3], moment.left) << moment.seconds;
        }
    }
}

TEST_F(ProgressTest, DataInBurstsKeepsTheDisplayGoingBetweenThem)
{
    // A throttled server: each second's 200 KiB in one go, then nothing until the next second.
    st->TransferSize = 2 << 20;
    st->TransferActive = true;
    progress.NetFTP1WorkBegin(wkRead, 0);
    int64_t count = 0;
    for (int second = 0; second < 6; ++second) {
        At(second + 0.01);
        count += 200 * 1024;
        progress.NetFTP1Work(wkRead, count);
        // The beat, every 250 ms, writes what the time changed, with no event in between.
        for (int beat = 1; beat <= 3; ++beat) {
            At(second + beat * 0.25);
            progress.Beat();
            EXPECT_EQ(view.Panels[2], ElapsedText(static_cast<int64_t>((second + beat * 0.25) * 1000)));
        }
    }
    // At 5.75 s: 1200 KiB over 5.75 s is 208.70 KB/s, near the 200 KB/s the server gives.
    EXPECT_EQ(view.Panels[6], "Download speed 208.70 KB/s");
    EXPECT_EQ(view.Panels[5], "59 %");
    EXPECT_EQ(view.Panels[3], "00:00:04 Left");

    // The beat runs by itself from the transfer's begin to its end: the time goes on in the
    // panels without an event, and stops with the reset at the end.
    At(7.5);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.Panels[2] == ElapsedText(7500); }, 5000));
    progress.NetFTP1WorkEnd(wkRead);
    At(9.0);
    QTest::qWait(3 * TProgress::BeatMs);
    EXPECT_TRUE(view.Panels[2].isEmpty()) << view.Panels[2].toStdString();
}

TEST_F(ProgressTest, AResumedUploadInPiecesCountsItsBaseInThePercentNotInTheSpeed)
{
    // The pieces share one clock, started before the first; their begins and ends change
    // nothing.
    st->UploadedBase = 3 << 20;
    st->TransferSize = 10 << 20;
    st->TransferActive = true;
    progress.StartClock();
    st->ChunkedUploadState = cuFirstPiece;
    At(0.5);
    progress.NetFTP1WorkBegin(wkWrite, 0);
    At(2.0);
    progress.NetFTP1Work(wkWrite, 2 << 20);
    EXPECT_EQ(view.Panels[5], "50 %");
    EXPECT_EQ(view.Panels[6], "Uploade speed 1024.00 KB/s");
    progress.NetFTP1WorkEnd(wkWrite);
    EXPECT_EQ(view.Panels[5], "50 %");
    st->ChunkedUploadState = cuLaterPieces;
    st->UploadedBase += 2 << 20;
    progress.NetFTP1WorkBegin(wkWrite, 0);
    At(4.0);
    progress.NetFTP1Work(wkWrite, 2 << 20);
    EXPECT_EQ(view.Panels[5], "70 %");
    EXPECT_EQ(view.Panels[6], "Uploade speed 1024.00 KB/s");
    EXPECT_EQ(view.Panels[3], "00:00:03 Left");
    // No size known: percent and bar are left alone.
    st->ChunkedUploadState = cuNone;
    progress.ResetStatusBar();
    progress.NetFTP1WorkBegin(wkRead, 0);
    st->TransferSize = 0;
    view.Panels[5] = "kept";
    At(5.0);
    progress.NetFTP1Work(wkRead, 100);
    EXPECT_EQ(view.Panels[5], "kept");
}

TEST_F(ProgressTest, AListingAndAFileOfUnknownSizeShowNoPercentAndNoTimeLeft)
{
    const struct {
        const char* name;
        int64_t size;
        bool fileTransfer;
        int64_t bytesIn2s;
        const char* speed;
    } cases[] = {
        // The refresh after a 1000-byte file lists 40 KiB: measured against the file it would
        // read 4096 % and a negative time left.
        {"listing after a file", 1000, false, 40 * 1024, "Download speed 20.00 KB/s"},
        {"a link's file", -1, true, 20 * 1024, "Download speed 10.00 KB/s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view.Position = -1;
        At(0);
        st->TransferSize = c.size;
        st->TransferActive = c.fileTransfer;
        progress.NetFTP1WorkBegin(wkRead, 0);
        At(2.0);
        progress.NetFTP1Work(wkRead, c.bytesIn2s);
        EXPECT_EQ(view.Panels[6], c.speed);
        EXPECT_EQ(view.Panels[2], "00:00:02 Elapsed");
        EXPECT_EQ(view.Panels[5], "");
        EXPECT_EQ(view.Panels[3], "");
        EXPECT_EQ(view.Position, -1);  // the bar is not written
        progress.ResetStatusBar();
    }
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
