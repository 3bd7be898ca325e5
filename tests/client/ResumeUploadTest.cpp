// The resumed upload in pieces: the pieces and their bytes, the base of the display, the log's
// silence, and every way out leaving the temporary file gone and the state normal.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <cerrno>
#include <iostream>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "FifoWatchdog.h"
#include "ScriptedFtpEngine.h"
#include "ScriptedPrompts.h"
#include "StateTestRecorders.h"
#include "TestEnv.h"
#include "work/ConnectionControl.h"
#include "work/EventSounds.h"
#include "work/Progress.h"
#include "work/RemotePane.h"
#include "work/ResumeUpload.h"
#include "work/RunStop.h"
#include "work/LiveQueue.h"
#include "work/TransferSteps.h"
#include "work/StatusLog.h"
#include "QuietConnectionSide.h"

namespace {

struct TQuietWindow final : clienttest::TQuietConnectionSide, IProgressView, ILiveQueueView, IEventSounds {
    QString Panels[8];
    void SetStatusPanel(int index, const QString& text) override { Panels[index] = text; }
    void SetProgressPosition(int) override {}
    IQueueView* QueueRows() override { return nullptr; }
    void SetQueueSummary(const QString& text) override { Panels[7] = text; }
    void SetTrayTip(const QString&) override {}
    void PlayEventSound(uint8_t, const QString&) override {}
};

// The temporary files of this process's pieces still in the temporary folder.
QStringList PieceFiles()
{
    return QDir(QDir::tempPath()).entryList({"QuendFtp-piece-*"}, QDir::Files);
}

// The resumed upload on the scripted engine, with the parts it reports to.
struct TResumeParts {
    std::unique_ptr<TClientState> st = NewState();
    clienttest::TScriptedFtpEngine engine;
    clienttest::TScriptedPrompts prompts;
    TQuietWindow view;
    TRunStop stop;
    TLiveQueue live{*st, view};
    TConnectionControl connection{*st, live, engine, view, view, view, view, prompts};
    TProgress progress{*st, live, view, view, connection, engine, engine, stop};
    TResumeUpload upload{*st, engine, progress, stop};
};

class ResumeUploadTest : public ::testing::Test, protected TResumeParts {
protected:
    void SetUp() override
    {
        for (const QString& f : PieceFiles())
            QFile::remove(QDir::tempPath() + "/" + f);
    }
    // A local file of size bytes whose byte i is i % 251.
    QString LocalFile(int64_t size)
    {
        const QString path = QString::fromStdString(quendtest::makeTempDir("resume")) + "/big.bin";
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray bytes(static_cast<qsizetype>(size), 0);
        for (qsizetype i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(i % 251);
        f.write(bytes);
        content = bytes.toStdString();
        return path;
    }

    std::string content;
};

TEST_F(ResumeUploadTest, TheTailGoesInPiecesOfFourMiBWithTheBaseRising)
{
    constexpr int64_t MiB = 1 << 20;
    const QString local = LocalFile(10 * MiB);
    std::vector<int64_t> bases;
    std::vector<int32_t> states;
    engine.DuringUpload = [&] {
        bases.push_back(st->UploadedBase);
        states.push_back(st->ChunkedUploadState);
    };
    upload.ResumeUpload(local, "/up/big.bin", 10 * MiB, 3 * MiB);
    ASSERT_EQ(engine.Uploads.size(), 2u);
    EXPECT_EQ(engine.Commands, (std::vector<std::string>{"APPE /up/big.bin", "APPE /up/big.bin"}));
    EXPECT_EQ(engine.Uploads[0].Bytes, content.substr(3 * MiB, 4 * MiB));
    EXPECT_EQ(engine.Uploads[1].Bytes, content.substr(7 * MiB));
    EXPECT_EQ(bases, (std::vector<int64_t>{3 * MiB, 7 * MiB}));
    // The first piece's commands are logged without replies, the later ones not at all.
    EXPECT_EQ(states, (std::vector<int32_t>{cuFirstPiece, cuLaterPieces}));
    EXPECT_EQ(st->ChunkedUploadState, cuNone);
    EXPECT_EQ(view.Panels[0], "Ready");
    EXPECT_TRUE(PieceFiles().isEmpty());
}

TEST_F(ResumeUploadTest, ExactlyOnePieceLeftEndsWithAnEmptyOneAndNothingLeftSendsNothing)
{
    constexpr int64_t MiB = 1 << 20;
    const QString local = LocalFile(5 * MiB);
    upload.ResumeUpload(local, "/a", 5 * MiB, 1 * MiB);
    ASSERT_EQ(engine.Uploads.size(), 2u);
    EXPECT_EQ(engine.Uploads[0].Bytes.size(), 4u * MiB);
    EXPECT_EQ(engine.Uploads[1].Bytes, "");

    engine.Uploads.clear();
    for (const int64_t remote : {5 * MiB, 6 * MiB}) {
        upload.ResumeUpload(local, "/a", 5 * MiB, remote);
        EXPECT_TRUE(engine.Uploads.empty());
        EXPECT_EQ(st->ChunkedUploadState, cuNone);
    }
    // A file of 4 GiB + 1 and more: every size is 64-bit (a sparse file, one byte sent).
    const QString sparse = QString::fromStdString(quendtest::makeTempDir("sparse")) + "/huge.bin";
    QFile f(sparse);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const int64_t huge = (4LL << 30) + 1;
    ASSERT_TRUE(f.resize(huge));
    f.close();
    upload.ResumeUpload(sparse, "/huge", huge, huge - 1);
    ASSERT_EQ(engine.Uploads.size(), 1u);
    EXPECT_EQ(engine.Uploads[0].Bytes, std::string(1, '\0'));
}

TEST_F(ResumeUploadTest, EveryFailureLeavesNoTemporaryFileAndTheStateNormal)
{
    constexpr int64_t MiB = 1 << 20;
    const QString local = LocalFile(9 * MiB);
    struct Case {
        const char* what;
        std::function<void()> arrange;
        int64_t remote;
    };
    const Case cases[] = {
        {"APPE refused", [&] { engine.FailOn = "APPE"; }, 1 * MiB},
        {"Stop during a piece", [&] { engine.DuringUpload = [&] { stop.Latch(); }; }, 1 * MiB},
        {"the server aborts a piece", [&] { engine.DuringUpload = [&] { engine.TransferAborted = true; }; }, 1 * MiB},
        {"no size from the server", [] {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine.FailOn.clear();
        engine.DuringUpload = nullptr;
        engine.Uploads.clear();
        stop.Clear();
        c.arrange();
        EXPECT_THROW(upload.ResumeUpload(local, "/a", 9 * MiB, c.remote), std::runtime_error);
        EXPECT_EQ(st->ChunkedUploadState, cuNone);
        EXPECT_TRUE(PieceFiles().isEmpty());
        // Nothing after the failing piece.
        EXPECT_LE(engine.Uploads.size(), 1u);
    }
    EXPECT_THROW(upload.ResumeUpload("/no/such/file", "/a", 10, 1), std::runtime_error);
    EXPECT_EQ(st->ChunkedUploadState, cuNone);
    // A named pipe where the file was: refused at once as a local fault, no piece sent.
    const std::string pipePath = quendtest::makeTempDir("resume-pipe") + "/pipe";
    quendtest::TFifoWatchdog pipe(pipePath, 5000);
    ASSERT_TRUE(pipe.Made());
    engine.Uploads.clear();
    EXPECT_THROW(upload.ResumeUpload(QString::fromStdString(pipePath), "/a", 10, 1), ELocalNotAFile);
    EXPECT_FALSE(pipe.Fired()) << "the open waited on the pipe";
    EXPECT_TRUE(engine.Uploads.empty());
    EXPECT_TRUE(PieceFiles().isEmpty());
    EXPECT_EQ(st->ChunkedUploadState, cuNone);
}

// Runs only as the child of the test below: a client whose resumed upload waits inside its first
// piece, its piece file in the folder the parent named, until its standard input closes.
TEST(ResumeUploadPieces, AClientInItsFirstPieceChild)
{
    const QString folder = qEnvironmentVariable("QUEND_PIECE_CHILD_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "runs as the child of TheStartsSweepLeavesTheRunningClientsPiece";
    qputenv("TMPDIR", QFile::encodeName(folder));
    TResumeParts parts;
    const QString local = QString::fromStdString(quendtest::makeTempDir("child")) + "/big.bin";
    QFile f(local);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(5 << 20));
    f.close();
    parts.engine.DuringUpload = [] {
        std::cout << "in the first piece" << std::endl;
        std::string line;
        std::getline(std::cin, line);
    };
    parts.upload.ResumeUpload(local, "/big.bin", 5 << 20, 1);
}

// Two clients share the temporary folder: one is inside a resumed upload, its piece named with
// its own pid and locked; the other starts and sweeps the folder. The running client's piece
// stays, and so does a piece whose pid this process cannot see (a program in another pid
// namespace) while its lock is held; a killed run's piece goes, the running client's too once it
// is killed.
TEST(ResumeUploadPieces, TheStartsSweepLeavesTheRunningClientsPiece)
{
    const QString folder = QString::fromStdString(quendtest::makeTempDir("shared-temp"));
    const pid_t dead = ::fork();
    if (dead == 0)
        ::_exit(0);
    ::waitpid(dead, nullptr, 0);
    const QString killedRun = QStringLiteral("QuendFtp-piece-%1-Ab12Cd").arg(dead);
    const QString otherNamespace = QStringLiteral("QuendFtp-piece-%1-Ef34Gh").arg(dead);
    for (const QString& name : {killedRun, otherNamespace}) {
        QFile f(folder + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("piece");
    }
    const int held = ::open(QFile::encodeName(folder + "/" + otherNamespace).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QUEND_PIECE_CHILD_DIR", folder);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=ResumeUploadPieces.AClientInItsFirstPieceChild"});
    ASSERT_TRUE(child.waitForStarted(20000));
    QByteArray out;
    while (!out.contains("in the first piece") && child.waitForReadyRead(20000))
        out += child.readAllStandardOutput();
    ASSERT_TRUE(out.contains("in the first piece")) << out.toStdString() << child.readAllStandardError().toStdString();

    QStringList live = QDir(folder).entryList({"QuendFtp-piece-*"}, QDir::Files);
    live.removeAll(killedRun);
    live.removeAll(otherNamespace);
    ASSERT_EQ(live.size(), 1) << live.join(", ").toStdString();
    const QString piece = live.front();
    EXPECT_EQ(PieceFileOwner(piece), child.processId());
    // Locked while in use: a sweep that cannot see the client's pid finds it taken.
    {
        const int fd = ::open(QFile::encodeName(folder + "/" + piece).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0);
        EXPECT_EQ(errno, EWOULDBLOCK);
        ::close(fd);
    }

    EXPECT_EQ(RemoveLeftoverPieceFiles(folder), 1);
    QStringList left = QDir(folder).entryList(QDir::Files);
    left.sort();
    QStringList expected{otherNamespace, piece};
    expected.sort();
    EXPECT_EQ(left, expected);

    // Killed in the middle of its upload, the client leaves its piece: the next start takes it.
    child.kill();
    ASSERT_TRUE(child.waitForFinished(20000));
    ASSERT_TRUE(QFile::exists(folder + "/" + piece));
    EXPECT_EQ(RemoveLeftoverPieceFiles(folder), 1);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList({otherNamespace}));
    ::close(held);
    EXPECT_EQ(RemoveLeftoverPieceFiles(folder), 1);
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
}

}  // namespace
