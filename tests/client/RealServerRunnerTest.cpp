// The window's transfers against the four real servers on loopback, byte for byte:
// downloads and uploads of 0 bytes, 11 bytes and 3 MiB + 17 through the queue, a resumed
// download of the last MiB of a sparse 5 GiB file, and a resumed upload in pieces.
#include <QApplication>
#include <QElapsedTimer>
#include <QDateTime>
#include <QFile>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "ClientTestUtil.h"
#include "FTPMain.h"
#include "MainWindowViews.h"
#include "RealFtpServer.h"
#include "RealServerWindow.h"
#include "work/LiveQueue.h"
#include "ScriptedWindow.h"
#include "StalledServer.h"
#include "TestEnv.h"
#include "work/RemoteListing.h"
#include "work/TransferQueue.h"
#include "work/TransferRunner.h"
#include "ftp/FtpSide.h"

namespace {

using quendtest::RealFtpServer;
namespace fs = std::filesystem;

using quendtest::RandomBytes;

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

using quendtest::ReadFile;

// The bytes of a file from offset on (count of them).
std::string ReadAt(const std::string& path, int64_t offset, size_t count)
{
    std::ifstream in(path, std::ios::binary);
    in.seekg(offset);
    std::string s(count, '\0');
    in.read(s.data(), static_cast<std::streamsize>(count));
    s.resize(static_cast<size_t>(in.gcount()));
    return s;
}

class RealServerRunner : public ::testing::TestWithParam<RealFtpServer::Kind> {
protected:
    void SetUp() override
    {
        srv = RealFtpServer::Start(GetParam());
        fs::create_directory(fs::path(srv->Root()) / "pub");
        srv->GiveToServer(srv->Root() + "/pub");
        local = quendtest::makeTempDir("local") + "/";
        ASSERT_TRUE(clienttest::ConnectRealServerWindow(window, *srv, local, "/pub"));
        form = MainForm;
    }
    void TearDown() override { DestroyForms(); }

    std::string ServerPath(const std::string& name) const { return srv->Root() + "/pub/" + name; }
    void ServerFile(const std::string& name, const std::string& bytes)
    {
        WriteFile(ServerPath(name), bytes);
        srv->GiveToServer(ServerPath(name));
    }

    void ExpectDownloadedWhole(const std::string& name, size_t size) const
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(ReadFile(local + name), ReadFile(ServerPath(name)));
        EXPECT_EQ(fs::file_size(local + name), size);
    }

    std::unique_ptr<RealFtpServer> srv;
    clienttest::TScriptedWindow window;
    TMainForm* form = nullptr;
    std::string local;
};

const std::pair<const char*, size_t> Sizes[] = {{"empty.bin", 0}, {"eleven.txt", 11}, {"big.bin", (3u << 20) + 17}};

TEST_P(RealServerRunner, DownloadsAndUploadsAreByteExact)
{
    unsigned seed = 1;
    for (const auto& [name, size] : Sizes)
        ServerFile(name, RandomBytes(size, seed++));
    form->RefreshRemoteDir();
    form->RemoteDirList->selectAll();
    form->Parts().Runner->Download();
    for (const auto& [name, size] : Sizes)
        ExpectDownloadedWhole(name, size);
    EXPECT_EQ(MainForm->Parts().Live->Count(), 0);

    for (const auto& [name, size] : Sizes)
        WriteFile(local + "up-" + name, RandomBytes(size, seed++));
    for (const auto& [name, size] : Sizes)
        form->Parts().Queue->AddLocalToQueue(QString::fromStdString(local + "up-" + name), QString::fromStdString(local), -1);
    form->Parts().Runner->RunQueue();
    for (const auto& [name, size] : Sizes) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ReadFile(ServerPath(std::string("up-") + name)), ReadFile(local + "up-" + name));
    }
    EXPECT_EQ(MainForm->Parts().Live->Count(), 0);
    QStringList log;
    for (int i = 0; i < form->LogLineCount(); ++i)
        log << form->LogLine(i);
    EXPECT_TRUE(log.filter("failed").isEmpty()) << log.join("\n").toStdString();
}

TEST_P(RealServerRunner, TheLastMiBOfASparse5GiBFileResumesAndAnUploadResumesInPieces)
{
    constexpr int64_t MiB = 1 << 20;
    const int64_t size = 5LL << 30;
    const std::string tail = RandomBytes(2 * MiB, 7);
    {
        std::ofstream out(ServerPath("huge.iso"), std::ios::binary);
        out.seekp(size - 2 * MiB);
        out.write(tail.data(), static_cast<std::streamsize>(tail.size()));
    }
    srv->GiveToServer(ServerPath("huge.iso"));
    {
        std::ofstream out(local + "huge.iso", std::ios::binary);
        out.seekp(size - 2 * MiB);
        out.write(tail.data(), static_cast<std::streamsize>(MiB));
    }
    ASSERT_EQ(static_cast<int64_t>(fs::file_size(local + "huge.iso")), size - MiB);
    form->RefreshRemoteDir();
    window.Prompts->ExistsAnswers = {eaResume};
    clienttest::SelectRemoteRows(*form, {"huge.iso"});
    form->Parts().Runner->Download();
    ASSERT_EQ(window.Prompts->ExistsQuestions.size(), 1u);
    EXPECT_TRUE(window.Prompts->ExistsQuestions[0].ResumeEnabled);
    EXPECT_EQ(static_cast<int64_t>(fs::file_size(local + "huge.iso")), size);
    EXPECT_EQ(ReadAt(local + "huge.iso", size - 2 * MiB, 2 * MiB), tail);

    // 10 MiB here, 3 MiB there: the rest goes as two pieces.
    const std::string whole = RandomBytes(10 * MiB, 9);
    WriteFile(local + "ten.bin", whole);
    ServerFile("ten.bin", whole.substr(0, 3 * MiB));
    form->RefreshRemoteDir();
    window.Prompts->ExistsAnswers = {eaResume};
    form->Parts().Queue->AddLocalToQueue(QString::fromStdString(local + "ten.bin"), QString::fromStdString(local), -1);
    form->Parts().Runner->RunQueue();
    EXPECT_EQ(ReadFile(ServerPath("ten.bin")), whole);
    QStringList log;
    for (int i = 0; i < form->LogLineCount(); ++i)
        log << form->LogLine(i);
    // The first piece's APPE shows; the second's does not.
    EXPECT_EQ(log.filter("Command:   APPE /pub/ten.bin").size(), 1) << log.join("\n").toStdString();
}

// Stop in the middle of an upload: the server keeps at most what arrived before the stop (a
// prefix of the file, not all of it), and the upload resumed from the server's size makes it
// whole, byte for byte. vsftpd acts on ABOR only once the data has ended: the reset is what
// stops it.
TEST_P(RealServerRunner, AStoppedUploadKeepsAPrefixAndResumesByteExact)
{
    constexpr size_t Size = 64u << 20;
    const std::string whole = RandomBytes(Size, 21);
    WriteFile(local + "stop.bin", whole);
    form->Parts().Queue->AddLocalToQueue(QString::fromStdString(local + "stop.bin"), QString::fromStdString(local), -1);
    // Stop once the socket has taken 1 MiB of it: from the component's own progress event, so
    // the press comes mid-way however fast the loopback is.
    auto* side = dynamic_cast<TFtpSide*>(form->Parts().Engine.get());
    ASSERT_NE(side, nullptr);
    const TNetWorkEvent forward = side->Component().OnWork;
    bool pressed = false;
    side->Component().OnWork = [&](TNetComponent* sender, TWorkMode mode, std::int64_t count) {
        forward(sender, mode, count);
        if (!pressed && mode == wkWrite && count >= (1 << 20)) {
            pressed = true;
            form->Parts().Progress->Stop();
        }
    };
    form->Parts().Runner->RunQueue();
    side->Component().OnWork = forward;
    ASSERT_TRUE(pressed);
    ASSERT_EQ(MainForm->Parts().Live->Count(), 1);
    EXPECT_EQ(MainForm->Parts().Live->At(0).Status, TQueueStatus::Aborted);
    const std::string part = ReadFile(ServerPath("stop.bin"));
    ASSERT_LT(part.size(), Size) << "the whole file went through after Stop";
    // pyftpdlib drops the data at ABOR; vsftpd reads on until the reset, so it keeps a part.
    if (GetParam() == RealFtpServer::Kind::Vsftpd) {
        EXPECT_GT(part.size(), 0u);
    }
    testing::Test::RecordProperty("BytesBeforeTheStop", static_cast<int>(part.size()));
    EXPECT_TRUE(part == whole.substr(0, part.size()));
    const QStringList log = clienttest::LogLines(*form);
    EXPECT_FALSE(log.filter(RunStoppedText()).isEmpty()) << log.join("\n").toStdString();

    // The run reconnects after a stopped upload; then the entry goes again, resumed.
    clienttest::WaitUntil([&] { return form->Parts().Engine->Connected() && AppState().CurrentRemoteDir == "/pub/"; },
                          20000);
    ASSERT_TRUE(MainForm->Parts().Live->ResetStatus(MainForm->Parts().Live->At(0).Id));
    form->RefreshRemoteDir();
    window.Prompts->ExistsAnswers = {eaResume};
    form->Parts().Runner->RunQueue();
    EXPECT_EQ(MainForm->Parts().Live->Count(), 0);
    EXPECT_TRUE(ReadFile(ServerPath("stop.bin")) == whole) << "resumed from " << part.size();
}

TEST_P(RealServerRunner, ARefusedDownloadLeavesNoFileAndKeepsTheEntry)
{
    ServerFile("gone.bin", "x");
    form->RefreshRemoteDir();
    form->RemoteDirList->topLevelItem(0)->setSelected(true);
    fs::remove(ServerPath("gone.bin"));
    form->Parts().Runner->Download();
    EXPECT_FALSE(fs::exists(local + "gone.bin"));
    ASSERT_EQ(MainForm->Parts().Live->Count(), 1);
    EXPECT_EQ(MainForm->Parts().Live->At(0).FileName, "gone.bin");
}

INSTANTIATE_TEST_SUITE_P(Servers, RealServerRunner,
                         ::testing::Values(RealFtpServer::Kind::Pyftpdlib, RealFtpServer::Kind::Vsftpd,
                                           RealFtpServer::Kind::PureFtpd, RealFtpServer::Kind::Proftpd),
                         [](const auto& info) { return quendtest::RealServerTestName(info.param); });


// Names a sort key split back would misread, listed by a real server: each row shows the size
// and date the listing gives, and each file comes down whole, the size check passing.
class RealServerListedNames : public RealServerRunner {};

TEST_P(RealServerListedNames, NamesWithABackslashABlankOrALeadingBlankKeepTheirSizesAndComeDown)
{
    const std::pair<std::string, size_t> files[] = {{"a\\ b.txt", 123}, {"x\\ 5 y.bin", 5000}, {" lead.txt", 7}};
    const QDate date(2020, 12, 16);
    unsigned seed = 3;
    for (const auto& [name, size] : files) {
        ServerFile(name, RandomBytes(size, seed++));
        QFile file(QString::fromStdString(ServerPath(name)));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime(date, QTime(12, 0), Qt::UTC), QFileDevice::FileModificationTime));
    }
    // The day as the pane writes it, one either side for the listing's time zone.
    const qint64 day = QDate(1899, 12, 30).daysTo(date);
    const QStringList dates = {RemoteDateText(day - 1), RemoteDateText(day), RemoteDateText(day + 1)};
    form->RefreshRemoteDir();
    ASSERT_EQ(form->RemoteDirList->topLevelItemCount(), 3);
    form->RemoteDirList->clearSelection();
    for (const auto& [name, size] : files) {
        SCOPED_TRACE(name);
        QTreeWidgetItem* row = clienttest::RemoteRow(*form, QString::fromStdString(name));
        ASSERT_NE(row, nullptr);
        THostDirInfo shown;
        shown.Size = static_cast<int64_t>(size);
        EXPECT_EQ(row->text(1), RemoteSizeText(shown));
        EXPECT_TRUE(dates.contains(row->text(2))) << row->text(2).toStdString();
        row->setSelected(true);
    }
    form->Parts().Runner->Download();
    for (const auto& [name, size] : files)
        ExpectDownloadedWhole(name, size);
    EXPECT_EQ(MainForm->Parts().Live->Count(), 0);
    const QStringList log = clienttest::LogLines(*form);
    EXPECT_TRUE(log.filter("ended at").isEmpty()) << log.join("\n").toStdString();
    EXPECT_TRUE(log.filter("failed").isEmpty()) << log.join("\n").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Pyftpdlib, RealServerListedNames, ::testing::Values(RealFtpServer::Kind::Pyftpdlib),
                         [](const auto& info) { return quendtest::RealServerTestName(info.param); });

// A server that takes RETR and then sends nothing: Stop still ends the run, through its fallback
// (abort, then disconnect), long before any of the engine's own time limits.
TEST(StalledServerRunner, StopEndsARunWhoseServerSendsNothing)
{
    quendtest::FakeFtpServer fake;
    clienttest::ScriptStalledDownload(fake);
    clienttest::ResetState();
    clienttest::CreateScriptedForms({.Engine = false, .Prompts = true, .MemoryCredentials = true});
    TClientState& st = AppState();
    st.DataFolder = QString::fromStdString(quendtest::makeTempDir("data")) + "/";
    st.FirstActivation = false;
    MainForm->SetLocalFolder(QString::fromStdString(quendtest::makeTempDir("local")));
    clienttest::UseStalledSite(st, fake.Port());
    MainForm->show();
    MainForm->Parts().Connection->Connect();
    clienttest::WaitUntil([] { return MainForm->RemoteDirList->topLevelItemCount() == 1; }, 10000);
    ASSERT_EQ(MainForm->RemoteDirList->topLevelItemCount(), 1);
    MainForm->RemoteDirList->topLevelItem(0)->setSelected(true);
    QElapsedTimer sincePress;
    QTimer::singleShot(300, MainForm, [&] {
        sincePress.start();
        MainForm->Parts().Progress->Stop();
    });
    MainForm->Parts().Runner->Download();
    ASSERT_TRUE(sincePress.isValid());
    // A generous bound: without the fallback the run would wait for the engine's own limits.
    EXPECT_LT(sincePress.elapsed(), 10000);
    EXPECT_FALSE(AppState().QueueRunActive);
    ASSERT_EQ(MainForm->Parts().Live->Count(), 1);
    EXPECT_EQ(MainForm->Parts().Live->At(0).Status, TQueueStatus::Aborted);
    DestroyForms();
}

}  // namespace
