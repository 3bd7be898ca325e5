// The real window on data files it cannot read or write: what the start shows, what the close
// asks, and that no file the start could not read is written over behind the user's back.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

#include "ClientTestUtil.h"
#include "FTPMain.h"
#include "ScriptedWindow.h"
#include "StateTestRecorders.h"
#include "TestEnv.h"
#include "model/DataFiles.h"
#include "work/LiveQueue.h"

namespace {

// What stands under a file's name: its bytes, or what kind of thing it is.
QString Contents(const QString& path)
{
    const QFileInfo fi(path);
    if (fi.isSymLink())
        return "link to " + fi.symLinkTarget();
    struct stat sb {};
    if (::lstat(QFile::encodeName(path).constData(), &sb) != 0)
        return "missing";
    if (S_ISDIR(sb.st_mode))
        return "folder";
    if (S_ISFIFO(sb.st_mode))
        return "fifo";
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll().toHex()) : "unreadable";
}

struct TFaultCase {
    const char* Name;
    std::function<void(const QString& dir)> Damage;
    const char* FailingFile;   // named by the error at the start; null: the start reads everything
    QStringList Unread;        // what the close asks about
};

void PrintTo(const TFaultCase& c, std::ostream* os) { *os << c.Name; }
}  // namespace
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
namespace {

void Replace(const QString& path, const std::function<bool(const QByteArray&)>& make)
{
    QFile::remove(path);
    ASSERT_TRUE(make(QFile::encodeName(path)));
}

const TFaultCase kFaults[] = {
    {"Unreadable",  // a link into something that is not there (an unmounted disk)
     [](const QString& d) { Replace(d + SiteFileName, [&](const QByteArray&) { return QFile::link(d + "gone/x", d + SiteFileName); }); },
     SiteFileName, {SiteFileName, StatusFileName, QueueFileName}},
    {"TruncatedSettings",
     [](const QString& d) { ASSERT_TRUE(QFile::resize(d + StatusFileName, 500)); },
     StatusFileName, {StatusFileName, QueueFileName}},
    {"EmptySettings",
     [](const QString& d) { ASSERT_TRUE(QFile::resize(d + StatusFileName, 0)); },
     StatusFileName, {StatusFileName, QueueFileName}},
    {"FolderInPlace",
     [](const QString& d) { Replace(d + SiteFileName, [](const QByteArray& p) { return ::mkdir(p.constData(), 0700) == 0; }); },
     SiteFileName, {SiteFileName, StatusFileName, QueueFileName}},
    {"Fifo",
     [](const QString& d) { Replace(d + SiteFileName, [](const QByteArray& p) { return ::mkfifo(p.constData(), 0600) == 0; }); },
     SiteFileName, {SiteFileName, StatusFileName, QueueFileName}},
    {"EndlessDevice",
     [](const QString& d) { Replace(d + QueueFileName, [&](const QByteArray&) { return QFile::link("/dev/zero", d + QueueFileName); }); },
     QueueFileName, {QueueFileName}},
};

class DataFileFaults : public ::testing::TestWithParam<TFaultCase> {
protected:
    void SetUp() override
    {
        dir = QString::fromStdString(quendtest::makeTempDir("faults")) + "/";
        WriteFiles();
    }
    // Five sites, settings, fifty stored entries: written as a save writes them.
    void WriteFiles()
    {
        auto st = NewState();
        TLiveQueueRecorder shown;
        TLiveQueue live(*st, shown);
        for (int i = 0; i < 5; ++i)
            AddSite(*st, "site" + QString::number(i));
        st->FTPStatus.RecvBufSize = 8192;
        st->FTPStatus.SendBufSize = 1024;
        for (int i = 0; i < 50; ++i)
            PushLive(live, FileEntry("f" + QString::number(i), 1000 + i));
        TMemoryCredentialStore store;
        TDataFiles files(*st, store, live);
        ASSERT_TRUE(files.Save(dir, QString()).Ok);
    }
    void TearDown() override
    {
        if (MainForm)
            DestroyForms();
    }
    // Starts the window on the folder and lets its first activation run.
    void Start()
    {
        clienttest::ResetState();
        window = clienttest::CreateScriptedForms();
        AppState().DataFolder = dir;
        MainForm->show();
        // A desktop activates the window besides showing it: still one first activation.
        QEvent activate(QEvent::WindowActivate);
        QCoreApplication::sendEvent(MainForm, &activate);
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    // What stands under the names (all three files, or those given).
    QStringList Snapshot(const QStringList& names = {SiteFileName, StatusFileName, QueueFileName}) const
    {
        QStringList out;
        for (const QString& name : names)
            out << name + ": " + Contents(dir + name);
        return out;
    }

    QString dir;
    clienttest::TScriptedWindow window;
};

TEST_P(DataFileFaults, TheStartSaysWhatFailedAndTheCloseKeepsWhatItCouldNotRead)
{
    const TFaultCase& c = GetParam();
    c.Damage(dir);
    const QStringList before = Snapshot(c.Unread);
    Start();
    ASSERT_EQ(window.Prompts->Errors().size(), 1);
    EXPECT_TRUE(window.Prompts->Errors()[0].contains(c.FailingFile)) << window.Prompts->Errors()[0].toStdString();
    EXPECT_TRUE(AppState().FirstActivation);

    // Exit: the files that were not read are named, and "No" keeps them.
    window.Prompts->ConfirmAnswers = {false};
    EXPECT_TRUE(MainForm->close());
    ASSERT_EQ(window.Prompts->Confirms().size(), 1);
    EXPECT_EQ(window.Prompts->Confirms()[0],
              "These data files were not read when Quend FTP client started: " + c.Unread.join(", ") +
                  ". Replace them with what the program holds now? (No keeps them as they are.)");
    EXPECT_EQ(Snapshot(c.Unread), before);
    EXPECT_EQ(window.Prompts->Errors().size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Damage, DataFileFaults, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<TFaultCase>& info) { return std::string(info.param.Name); });

// "Yes" replaces what could not be read, with what the program holds.
TEST_F(DataFileFaults, AgreeingToReplaceWritesTheFiles)
{
    ASSERT_TRUE(QFile::resize(dir + StatusFileName, 500));
    Start();
    window.Prompts->ConfirmAnswers = {true};
    EXPECT_TRUE(MainForm->close());
    EXPECT_EQ(QFileInfo(dir + StatusFileName).size(), StatusRecordSize);
    // The queue file was never read, so its fifty entries are gone: the user agreed.
    EXPECT_EQ(QFileInfo(dir + QueueFileName).size(), 0);
}

// A folder that cannot be written: the start reads it all, the close cannot save and offers the
// way out; the files stay as they were.
TEST_F(DataFileFaults, AReadOnlyFolderLetsTheUserCloseWithoutSaving)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a tmpfs needs root";
    clienttest::SmallTmpfs fs(dir, "size=1m");
    ASSERT_TRUE(fs.Ok());
    WriteFiles();  // the files again, on the new file system
    const QStringList before = Snapshot();
    ASSERT_TRUE(fs.RemountReadOnly("size=1m"));
    Start();
    EXPECT_TRUE(window.Prompts->Errors().isEmpty());
    EXPECT_EQ(AppState().LastSiteIndex, 4);
    EXPECT_EQ(MainForm->Parts().Live->Count(), 50);
    AppState().FTPSites[0].Label = "changed";
    window.Prompts->ConfirmAnswers = {false, true};
    EXPECT_FALSE(MainForm->close());
    EXPECT_TRUE(MainForm->isVisible());
    EXPECT_TRUE(MainForm->close());
    ASSERT_EQ(window.Prompts->Confirms().size(), 2);
    EXPECT_TRUE(window.Prompts->Confirms()[1].startsWith("Could not save \"" + dir + SiteFileName))
        << window.Prompts->Confirms()[1].toStdString();
    EXPECT_TRUE(window.Prompts->Confirms()[1].endsWith("\n\nClose Quend FTP client without saving?"));
    EXPECT_EQ(Snapshot(), before);
    DestroyForms();
}

}  // namespace
