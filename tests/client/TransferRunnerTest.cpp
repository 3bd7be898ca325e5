// The transfer runner in the real window on the scripted engine: the batch rules, the question
// for an existing target with each answer, the upload's probes, Stop at each moment, a server's
// own abort and an engine failure, each entry found by its identity.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QProcess>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <fstream>

#include "ClientTestUtil.h"
#include "FifoWatchdog.h"
#include "MainWindowViews.h"
#include "ScriptedRunWindow.h"
#include "ScriptedWindow.h"
#include "work/LiveQueue.h"
#include "TestEnv.h"
#include "work/ConnectionControl.h"
#include "work/Progress.h"
#include "work/TransferQueue.h"
#include "work/TransferRunner.h"
#include "model/DataFiles.h"
#include "NetFTPParse.h"

namespace {

using clienttest::SelectRemoteRows;
using clienttest::UnixLine;
using Commands = std::vector<std::string>;

TEST(TransferRunnerRules, ResumeOnlyWhereItCanWorkAndAStandingAnswer)
{
    EXPECT_TRUE(ResumeAllowed(0, 10, true));
    EXPECT_TRUE(ResumeAllowed(9, 10, true));
    EXPECT_FALSE(ResumeAllowed(10, 10, true));   // REST at the end sends nothing
    EXPECT_FALSE(ResumeAllowed(11, 10, true));
    EXPECT_FALSE(ResumeAllowed(-1, 10, true));   // no size from the server
    EXPECT_FALSE(ResumeAllowed(3, 10, false));
    EXPECT_EQ(ExistsAnswerToUse(eaNone, true), eaNone);
    EXPECT_EQ(ExistsAnswerToUse(eaOverwrite, true), eaNone);   // a single answer asks again
    EXPECT_EQ(ExistsAnswerToUse(eaSkipAll, false), eaSkipAll);
    EXPECT_EQ(ExistsAnswerToUse(eaResumeAll, true), eaResumeAll);
    EXPECT_EQ(ExistsAnswerToUse(eaResumeAll, false), eaNone);  // asked, with Resume off
}

class TransferRunnerTest : public clienttest::ScriptedRunTest {
protected:
    std::string LocalContent(const QString& name)
    {
        std::ifstream in(QFile::encodeName(local + name).toStdString(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void Browse(const QString& dir)
    {
        form->RefreshRemoteDir(dir);
    }
    QStringList QueueNames() const
    {
        QStringList names;
        for (int i = 0; i < MainForm->Parts().Live->Count(); ++i)
            names << MainForm->Parts().Live->At(i).FileName;
        return names;
    }
    // The sound heard last: the success sound follows a run that ended well, and only that.
    QString LastSound() const { return QFileInfo(form->Parts().Player.OpenedFile()).fileName(); }
    int Count(const std::string& prefix) const
    {
        return static_cast<int>(std::count_if(ftp->Commands.begin(), ftp->Commands.end(),
                                              [&](const std::string& c) { return c.starts_with(prefix); }));
    }

};

TEST_F(TransferRunnerTest, DownloadPutsTheSelectionAtTheHeadAndRunsExactlyIt)
{
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"})
        ServerFile("/pub", name, std::string("content of ") + name);
    Browse("/pub");
    Queue("older.bin", 5, "Download");
    SelectRemoteRows(*form, {"a.txt", "b.txt", "c.txt"});
    // A Download pressed during the run adds behind the batch, in reverse list order.
    bool pressed = false;
    ftp->DuringTransfer = [&](int64_t) {
        if (pressed)
            return;
        pressed = true;
        SelectRemoteRows(*form, {"c.txt", "d.txt"});
        form->Parts().Runner->Download();
        EXPECT_EQ(QueueNames(), QStringList({"a.txt", "b.txt", "c.txt", "d.txt", "c.txt", "older.bin"}));
        EXPECT_EQ(AppState().BatchCount, 3);
    };
    form->Parts().Runner->Download();
    EXPECT_EQ(LocalContent("a.txt"), "content of a.txt");
    EXPECT_EQ(LocalContent("b.txt"), "content of b.txt");
    EXPECT_EQ(LocalContent("c.txt"), "content of c.txt");
    // The three ran; what was added meanwhile and the older entry stay.
    EXPECT_EQ(QueueNames(), QStringList({"d.txt", "c.txt", "older.bin"}));
    EXPECT_EQ(Count("RETR"), 3);
    EXPECT_EQ(AppState().BatchCount, 0);
    EXPECT_EQ(LastSound(), "success.wav");
    EXPECT_FALSE(AppState().QueueRunActive);
    EXPECT_FALSE(form->ToolButton10->isEnabled());
    EXPECT_EQ(form->StatusBar1->PanelText(0), "Ready");
}

TEST_F(TransferRunnerTest, TransferQueuePassesAbortedEntriesAndAnEmptyQueueDoesNothing)
{
    form->Parts().Runner->RunQueue();
    EXPECT_TRUE(ftp->Commands.empty());
    ServerFile("/pub", "two", "2");
    ServerFile("/pub", "three", "3");
    Queue("one", 1, "Download", TQueueStatus::Aborted);
    Queue("two", 1, "Download");
    Queue("three", 1, "Download");
    form->Parts().Runner->RunQueue();
    EXPECT_EQ(QueueNames(), QStringList({"one"}));
    EXPECT_EQ(LocalContent("two"), "2");
    EXPECT_EQ(LocalContent("three"), "3");
    EXPECT_EQ(MainForm->Parts().Live->At(0).Status, TQueueStatus::Aborted);
}

TEST_F(TransferRunnerTest, AnExistingLocalFileAsksAndEachAnswerActs)
{
    ServerFile("/pub", "f", "0123456789");
    struct Case {
        const char* what;
        int32_t answer;
        std::string before;
        QStringList names;   // typed into the rename prompt
        std::string after;
        std::string renamed;  // the content of "g" afterwards
    };
    const Case cases[] = {
        {"overwrite", eaOverwrite, "old", {}, "0123456789", ""},
        {"resume", eaResume, "0123", {}, "0123456789", ""},
        {"skip", eaSkip, "old", {}, "old", ""},
        {"rename", eaRename, "old", {"g"}, "old", "0123456789"},
        {"rename cancelled", eaRename, "old", {""}, "old", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(local + "g");
        LocalFile("f", c.before);
        Queue("f", 10, "Download");
        prompts->ExistsAnswers = {c.answer};
        prompts->NewNames.assign(c.names.begin(), c.names.end());
        form->Parts().Runner->RunQueue();
        EXPECT_EQ(LocalContent("f"), c.after);
        EXPECT_EQ(LocalContent("g"), c.renamed);
        // Transferred, skipped or cancelled: the entry is done.
        EXPECT_EQ(MainForm->Parts().Live->Count(), 0);
        ASSERT_FALSE(prompts->ExistsQuestions.empty());
        EXPECT_EQ(prompts->ExistsQuestions.back().FileName, "f");
        EXPECT_EQ(prompts->ExistsQuestions.back().ExistingSize, QString("%1 bytes").arg(c.before.size()));
        EXPECT_EQ(prompts->ExistsQuestions.back().IncomingSize, "10 bytes");
    }
    // Resume is offered only over a shorter file.
    LocalFile("f", "0123456789ab");
    Queue("f", 10, "Download");
    prompts->ExistsAnswers = {eaSkip};
    form->Parts().Runner->RunQueue();
    EXPECT_FALSE(prompts->ExistsQuestions.back().ResumeEnabled);
}

TEST_F(TransferRunnerTest, AnAnswerForAllFilesHoldsForTheRunAndResumeAllOnlyWhereItCan)
{
    for (const char* name : {"a", "b", "c"})
        ServerFile("/pub", name, "0123456789");
    LocalFile("a", "01");
    LocalFile("b", "0123456789xyz");   // longer: Resume cannot work here
    LocalFile("c", "0123");
    for (const char* name : {"a", "b", "c"})
        Queue(name, 10, "Download");
    prompts->ExistsAnswers = {eaResumeAll, eaOverwrite};
    form->Parts().Runner->RunQueue();
    ASSERT_EQ(prompts->ExistsQuestions.size(), 2u);
    EXPECT_EQ(prompts->ExistsQuestions[1].FileName, "b");
    EXPECT_FALSE(prompts->ExistsQuestions[1].ResumeEnabled);
    EXPECT_EQ(LocalContent("a"), "0123456789");
    EXPECT_EQ(LocalContent("b"), "0123456789");
    EXPECT_EQ(LocalContent("c"), "0123456789");
    EXPECT_EQ(Count("REST 2"), 1);
    EXPECT_EQ(Count("REST 4"), 1);
    // The next run asks again.
    EXPECT_EQ(AppState().ExistsAnswer, eaNone);
}

// A run that transferred nothing reads the local folder again more than once in a row; the
// pane must go on following the file system afterwards: a file another program makes shows
// without Refresh.
TEST_F(TransferRunnerTest, TheLocalPaneFollowsOtherProgramsAfterASkipAllRound)
{
    auto localRows = [&] {
        QStringList names;
        const QModelIndex root = form->HomeDirList->rootIndex();
        for (int r = 0; r < form->HomeDirModel->rowCount(root); ++r)
            names << form->HomeDirModel->index(r, 0, root).data().toString();
        names.sort();
        return names;
    };
    for (const char* name : {"a", "b", "c"}) {
        ServerFile("/pub", name, "0123456789");
        LocalFile(name, "old");
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return localRows() == QStringList({"a", "b", "c"}); }, 5000));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        for (const char* name : {"a", "b", "c"})
            Queue(name, 10, "Download");
        prompts->ExistsAnswers = {eaSkipAll};
        form->Parts().Runner->RunQueue();
        ASSERT_EQ(form->Parts().Live->Count(), 0);
        EXPECT_EQ(LocalContent("a"), "old");
        // Another process makes a file in the folder the pane shows.
        const QString made = QString("made%1.txt").arg(round);
        ASSERT_EQ(QProcess::execute("/bin/sh", {"-c", "echo x > \"$1\"", "sh", local + made}), 0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return localRows().contains(made); }, 3000))
            << localRows().join(",").toStdString();
    }
}

// A symbolic link under the name of a download, dangling or not, is a target that exists: the
// question shows the link's own size and offers no Resume; Overwrite replaces the link itself,
// so no file is ever made or changed outside the folder through it; a new name that is a
// dangling link is taken as a name in use.
TEST_F(TransferRunnerTest, ALinkUnderTheNameGetsTheQuestionAndIsNeverWrittenThrough)
{
    ServerFile("/pub", "f", "0123456789");
    const QString outside = QString::fromStdString(quendtest::makeTempDir("outside")) + "/";
    struct Case {
        const char* what;
        bool dangling;
        int32_t answer;
        QStringList names;
        bool fReplaced;   // "f" is a regular file with the download afterwards
        QString renamedTo;
    };
    const Case cases[] = {
        {"dangling, overwrite", true, eaOverwrite, {}, true, ""},
        {"dangling, skip", true, eaSkip, {}, false, ""},
        {"to a file, overwrite", false, eaOverwrite, {}, true, ""},
        {"to a file, resume refused, overwrite all", false, eaOverwriteAll, {}, true, ""},
        {"dangling, rename onto a dangling link then a free name", true, eaRename, {"g", "h"}, false, "h"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AppState().ExistsAnswer = eaNone;
        for (const char* name : {"f", "g", "h"})
            QFile::remove(local + name);
        const QString target = outside + QString("target%1").arg(n++);
        const QString gTarget = target + "-g";
        if (!c.dangling)
            std::ofstream(QFile::encodeName(target).toStdString()) << "old";
        ASSERT_TRUE(QFile::link(target, local + "f"));
        ASSERT_TRUE(QFile::link(gTarget, local + "g"));
        Queue("f", 10, "Download");
        prompts->ExistsAnswers = {c.answer};
        prompts->NewNames.assign(c.names.begin(), c.names.end());
        const size_t asked = prompts->ExistsQuestions.size();
        form->Parts().Runner->RunQueue();
        EXPECT_EQ(form->Parts().Live->Count(), 0);
        ASSERT_EQ(prompts->ExistsQuestions.size(), asked + 1);
        const auto& q = prompts->ExistsQuestions.back();
        EXPECT_EQ(q.FileName, "f");
        EXPECT_EQ(q.ExistingSize, QString("%1 bytes").arg(QFile::encodeName(target).size()));
        EXPECT_FALSE(q.ResumeEnabled);
        // Nothing outside: a dangling target stays missing, an existing one unchanged.
        if (c.dangling) {
            EXPECT_FALSE(QFileInfo::exists(target));
        } else {
            std::ifstream in(QFile::encodeName(target).toStdString());
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
        }
        EXPECT_FALSE(QFileInfo::exists(gTarget));
        const QFileInfo f(local + "f");
        EXPECT_EQ(!f.isSymLink() && f.isFile(), c.fReplaced);
        if (c.fReplaced)
            EXPECT_EQ(LocalContent("f"), "0123456789");
        else
            EXPECT_TRUE(f.isSymLink());
        if (!c.renamedTo.isEmpty()) {
            EXPECT_EQ(LocalContent(c.renamedTo), "0123456789");
            EXPECT_TRUE(QFileInfo(local + "g").isSymLink());
        }
    }
}

TEST_F(TransferRunnerTest, ARenameThatNamesAnExistingFileIsAskedAgain)
{
    ServerFile("/pub", "f", "new");
    LocalFile("f", "old");
    LocalFile("taken", "keep");
    Queue("f", 3, "Download");
    prompts->ExistsAnswers = {eaRename};
    prompts->NewNames = {"taken", "../escape", "free"};
    form->Parts().Runner->RunQueue();
    EXPECT_EQ(prompts->Texts("rename").size(), 3);
    EXPECT_EQ(LocalContent("taken"), "keep");
    EXPECT_EQ(LocalContent("free"), "new");
    EXPECT_FALSE(QFile::exists(local + "../escape"));
}

TEST_F(TransferRunnerTest, ANameAndADirectoryThatAreNoUtf8GoAsTheServerListedThem)
{
    // A Windows-1252 server: RETR, CWD and STOR must carry the listed bytes.
    const std::string dir = "/caf\xe9";
    ftp->Dirs[dir] = {};
    ServerFile(dir, "r\xe9sum\xe9.txt", "old cv");
    form->Parts().RemotePane->OpenDirectory(QString(), dir);
    ASSERT_EQ(AppState().CurrentRemoteDir, QString::fromUtf8("/caf\u00e9/"));
    SelectRemoteRows(*form, {QString::fromUtf8("r\u00e9sum\u00e9.txt")});
    form->Parts().Runner->Download();
    EXPECT_EQ(LocalContent(QString::fromUtf8("r\u00e9sum\u00e9.txt")), "old cv");
    EXPECT_EQ(ftp->LastCommand("RETR"), "RETR /caf\xe9/r\xe9sum\xe9.txt");

    // An upload queued there runs after the pane has moved on: the entry's own bytes.
    LocalFile("up.txt", "new cv");
    ASSERT_EQ(form->Parts().Queue->AddLocalToQueue(local + "up.txt", local, -1), TQueueAdd::Added);
    form->Parts().RemotePane->OpenDirectory("/pub", std::string());
    form->Parts().Runner->RunQueue();
    EXPECT_EQ(ftp->Files[dir + "/up.txt"], "new cv");
    EXPECT_EQ(ftp->LastCommand("CWD"), "CWD " + dir + "/");
}

TEST_F(TransferRunnerTest, UploadsProbeWhatTheListingHides)
{
    LocalFile("new.txt", "12345");
    LocalFile(".hidden", "12345");
    LocalFile("listed.txt", "12345");
    // Not listed and not there: ALLO with the whole size, then APPE.
    Queue("new.txt", 5, "Upload");
    form->Parts().Runner->RunQueue();
    EXPECT_EQ(ftp->Files["/pub/new.txt"], "12345");
    EXPECT_NE(std::find(ftp->Commands.begin(), ftp->Commands.end(), "ALLO 5"), ftp->Commands.end());
    EXPECT_EQ(ftp->LastCommand("APPE"), "APPE /pub/new.txt");

    // A dotfile the listing hides: SIZE finds it, and the question is asked.
    ftp->Files["/pub/.hidden"] = "12";
    ftp->Commands.clear();
    Queue(".hidden", 5, "Upload");
    prompts->ExistsAnswers = {eaSkip};
    form->Parts().Runner->RunQueue();
    EXPECT_EQ(prompts->ExistsQuestions.back().FileName, ".hidden");
    EXPECT_EQ(prompts->ExistsQuestions.back().ExistingSize, "2 bytes");
    EXPECT_EQ(ftp->Files["/pub/.hidden"], "12");
    EXPECT_EQ(Count("APPE"), 0);

    // Listed, bigger on the server, Overwrite: SIZE, ALLO with no negative count, STOR.
    ServerFile("/pub", "LISTED.TXT", "1234567");   // the test ignores the case of ASCII letters
    ftp->Files["/pub/listed.txt"] = "1234567";
    ftp->Commands.clear();
    Queue("listed.txt", 5, "Upload");
    prompts->ExistsAnswers = {eaOverwrite};
    form->Parts().Runner->RunQueue();
    EXPECT_NE(std::find(ftp->Commands.begin(), ftp->Commands.end(), "SIZE /pub/listed.txt"), ftp->Commands.end());
    EXPECT_NE(std::find(ftp->Commands.begin(), ftp->Commands.end(), "ALLO 0"), ftp->Commands.end());
    EXPECT_EQ(ftp->LastCommand("STOR"), "STOR /pub/listed.txt");
    EXPECT_EQ(ftp->Files["/pub/listed.txt"], "12345");
    EXPECT_FALSE(prompts->ExistsQuestions.back().ResumeEnabled);
}

TEST_F(TransferRunnerTest, StopDuringADownloadKeepsTheEntryAbortedWithoutTheSuccessSound)
{
    ServerFile("/pub", "big", std::string(100000, 'x'));
    ServerFile("/pub", "next", "n");
    Queue("big", 100000, "Download");
    Queue("next", 1, "Download");
    ftp->DuringTransfer = [&](int64_t done) {
        if (done >= 8192 && AppState().TransferActive)
            form->Parts().Progress->Stop();
    };
    form->Parts().Runner->RunQueue();
    EXPECT_EQ(Count("ABOR"), 1);
    EXPECT_EQ(QueueNames(), QStringList({"big", "next"}));
    EXPECT_EQ(MainForm->Parts().Live->At(0).Status, TQueueStatus::Aborted);
    EXPECT_EQ(form->QueueListView->topLevelItem(0)->text(5), "Aborted");
    EXPECT_EQ(Count("RETR"), 1);   // the run ended at the stop
    EXPECT_EQ(LastSound(), "begin.wav");
    EXPECT_FALSE(AppState().QueueRunActive);
    EXPECT_EQ(ftp->ConnectAttempts, 0);   // a stopped download needs no reconnect
}

TEST_F(TransferRunnerTest, StopBetweenTwoFilesOrBeforeTheDataEndsTheRunThere)
{
    ServerFile("/pub", "one", "1");
    ServerFile("/other", "two", "2");
    Queue("one", 1, "Download");
    Queue("two", 1, "Download", TQueueStatus::Ready, "/other/");
    // Between the files, while the second's folder is listed: no transfer is under way.
    ftp->DuringCommand = [&](const std::string& command) {
        if (command == "CWD /other/") {
            EXPECT_FALSE(AppState().TransferActive);
            form->Parts().Progress->Stop();
        }
    };
    form->Parts().Runner->RunQueue();
    EXPECT_EQ(Count("RETR"), 1);
    EXPECT_EQ(QueueNames(), QStringList({"two"}));
    EXPECT_EQ(LastSound(), "begin.wav");
    // The entry in hand was stopped in its folder's refresh: it shows "Aborted" like one
    // stopped in its data, and its row says so, not "Downloading".
    EXPECT_EQ(MainForm->Parts().Live->At(0).Status, TQueueStatus::Aborted);
    EXPECT_EQ(form->QueueListView->topLevelItem(0)->text(5), "Aborted");

    // Before the data begins (the resume probe of an existing file): the file is not started.
    MainForm->Parts().Live->ResetStatus(MainForm->Parts().Live->At(0).Id);
    LocalFile("two", "old");
    ftp->Commands.clear();
    ftp->DuringCommand = [&](const std::string& command) {
        if (command == "REST 1") {
            ftp->DuringCommand = nullptr;
            AppState().TransferActive = true;   // the runner has begun the file
            form->Parts().Progress->Stop();
        }
    };
    form->Parts().Runner->RunQueue();
    EXPECT_EQ(Count("RETR"), 0);
    EXPECT_EQ(LocalContent("two"), "old");
    EXPECT_EQ(MainForm->Parts().Live->At(0).Status, TQueueStatus::Aborted);
}

// Stop at each step of one file's transfer, where a command or a question waits, the pane
// showing the entry's folder: nothing more goes to the server (but the ABOR of a transfer in
// flight, or the SIZE that tests a name typed in that moment) and nothing more is asked, and the
// entry reads "Aborted" in a row that otherwise shows it as it was queued (a download of a link's
// row: its size unknown). An empty file's transfer has no data for the ABOR to cut: it ends
// whole, the Stop is met after it, and the pane lists the folder again for what now stands
// there, as after any upload the Stop ended.
struct TStopStep {
    const char* What;
    const char* Process;
    bool ServerFile;    // the file is on the server
    bool Listed;        // and in its folder's listing
    int64_t LocalSize;  // the upload's source, or the download's target there (-1: none)
    int32_t Answer;     // to the question for an existing file
    std::string Press;  // the command during which Stop comes, or the prompt ("exists", "rename")
    std::vector<std::string> After = {};
};

void PrintTo(const TStopStep& step, std::ostream* os)
{
    *os << step.What;
}

class StopInOneFile : public TransferRunnerTest, public ::testing::WithParamInterface<TStopStep> {};

TEST_P(StopInOneFile, EndsTheRunThereAndTheEntryReadsAborted)
{
    const TStopStep& c = GetParam();
    const bool download = std::string(c.Process) == "Download";
    if (c.ServerFile)
        ftp->Files["/pub/f"] = std::string(30000, 's');
    if (c.Listed)
        ftp->Dirs["/pub"].push_back(UnixLine('-', 30000, "f"));
    if (c.LocalSize >= 0)
        LocalFile("f", std::string(static_cast<size_t>(c.LocalSize), 'l'));
    Browse("/pub");
    Queue("f", download ? -1 : c.LocalSize, c.Process);
    prompts->ExistsAnswers = {c.Answer};
    prompts->NewNames = {"g"};
    QStringList queued;
    for (int column = 0; column < 5; ++column)
        queued << form->QueueListView->topLevelItem(0)->text(column);

    size_t commandsAtStop = 0;
    size_t askedAtStop = 0;
    auto stop = [&] {
        if (commandsAtStop != 0)
            return;
        form->Parts().Progress->Stop();
        commandsAtStop = ftp->Commands.size();
        askedAtStop = prompts->Asked.size();
    };
    ftp->DuringCommand = [&](const std::string& command) {
        if (command == c.Press)
            stop();
    };
    prompts->WhileUp = [&] {
        if (prompts->Asked.back().Kind == QString::fromStdString(c.Press))
            stop();
    };
    form->Parts().Runner->RunQueue();
    ftp->DuringCommand = nullptr;
    prompts->WhileUp = nullptr;

    ASSERT_GT(commandsAtStop, 0u) << testing::PrintToString(ftp->Commands);
    const Commands after(ftp->Commands.begin() + static_cast<std::ptrdiff_t>(commandsAtStop), ftp->Commands.end());
    EXPECT_EQ(after, c.After);
    EXPECT_EQ(prompts->Asked.size(), askedAtStop);
    ASSERT_EQ(MainForm->Parts().Live->Count(), 1);
    EXPECT_EQ(MainForm->Parts().Live->At(0).Status, TQueueStatus::Aborted);
    QStringList row;
    for (int column = 0; column < 6; ++column)
        row << form->QueueListView->topLevelItem(0)->text(column);
    EXPECT_EQ(row, queued + QStringList({"Aborted"}));
    EXPECT_EQ(LastSound(), "begin.wav");
    EXPECT_FALSE(AppState().QueueRunActive);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, StopInOneFile,
    ::testing::Values(
        TStopStep{"UploadInTheFoldersListing", "Upload", false, false, 20000, eaSkip, "LIST"},
        TStopStep{"UploadOfANewFileInSize", "Upload", false, false, 20000, eaSkip, "SIZE /pub/f"},
        TStopStep{"UploadOfANewFileInAllo", "Upload", false, false, 20000, eaSkip, "ALLO 20000"},
        TStopStep{"UploadOfANewFileInAppe", "Upload", false, false, 20000, eaSkip, "APPE /pub/f", {"ABOR"}},
        TStopStep{"UploadOfANewEmptyFileInAppe", "Upload", false, false, 0, eaSkip, "APPE /pub/f", {"PWD", "LIST"}},
        TStopStep{"UploadOverAListedFileInSize", "Upload", true, true, 20000, eaOverwrite, "SIZE /pub/f"},
        TStopStep{"UploadOverAListedFileInAllo", "Upload", true, true, 20000, eaOverwrite, "ALLO 0"},
        TStopStep{"UploadOverAHiddenFileInTheResumeProbe", "Upload", true, false, 20000, eaOverwrite, "REST 0"},
        TStopStep{"UploadWhileTheQuestionIsUp", "Upload", true, true, 20000, eaOverwrite, "exists"},
        TStopStep{"UploadWhileTheNewNameIsAsked", "Upload", true, true, 20000, eaRename, "rename", {"SIZE /pub/g"}},
        TStopStep{"UploadInStor", "Upload", true, true, 20000, eaOverwrite, "STOR /pub/f", {"ABOR"}},
        TStopStep{"UploadOfAnEmptyFileInStor", "Upload", true, true, 0, eaOverwrite, "STOR /pub/f", {"PWD", "LIST"}},
        TStopStep{"DownloadInTheResumeProbe", "Download", true, true, 100, eaOverwrite, "REST 0"},
        TStopStep{"DownloadWhileTheQuestionIsUp", "Download", true, true, 100, eaOverwrite, "exists"},
        TStopStep{"DownloadInRetr", "Download", true, true, -1, eaOverwrite, "RETR /pub/f", {"ABOR"}}),
    [](const auto& info) { return std::string(info.param.What); });

TEST_F(TransferRunnerTest, AStoppedUploadReconnectsAndKeepsTheEntry)
{
    LocalFile("up.bin", std::string(50000, 'u'));
    Queue("up.bin", 50000, "Upload");
    ftp->Outcomes = {true};
    ftp->DuringTransfer = [&](int64_t done) {
        if (done >= 4096 && AppState().TransferActive)
            form->Parts().Progress->Stop();
    };
    form->Parts().Runner->RunQueue();
    EXPECT_EQ(QueueNames(), QStringList({"up.bin"}));
    EXPECT_EQ(MainForm->Parts().Live->At(0).Status, TQueueStatus::Aborted);
    // The upload raised: the run ended with a reconnect.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ftp->ConnectAttempts == 1; }, 3000));
}

TEST_F(TransferRunnerTest, AServerAbortAndAnEngineFailureKeepTheEntryAndReconnect)
{
    ServerFile("/pub", "cut", std::string(20000, 'c'));
    Queue("cut", 20000, "Download");
    ftp->ServerAbortAfter = 4096;
    ftp->Outcomes = {true, true};
    form->Parts().Runner->RunQueue();
    EXPECT_EQ(QueueNames(), QStringList({"cut"}));
    EXPECT_EQ(MainForm->Parts().Live->At(0).Status, TQueueStatus::Ready);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ftp->ConnectAttempts == 1; }, 3000));

    ftp->Up = true;
    form->Parts().Views->ShowConnectedState();
    ftp->FailOn = "RETR";
    prompts->ExistsAnswers = {eaOverwrite};   // the cut file is there now
    form->Parts().Runner->RunQueue();
    EXPECT_EQ(QueueNames(), QStringList({"cut"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return ftp->ConnectAttempts == 2; }, 3000));
    QStringList log;
    for (int i = 0; i < form->LogLineCount(); ++i)
        log << form->LogLine(i);
    EXPECT_FALSE(log.filter("The transfer failed: 550").isEmpty()) << log.join("\n").toStdString();
}

TEST_F(TransferRunnerTest, TheUsersDisConnectDuringARunIsNotAnsweredWithAReconnect)
{
    ServerFile("/pub", "f", std::string(20000, 'f'));
    Queue("f", 20000, "Download");
    ftp->DuringTransfer = [&](int64_t) {
        ftp->DuringTransfer = nullptr;
        form->Parts().Connection->UserDisConnect();
        throw std::runtime_error("Not connected.");
    };
    form->Parts().Runner->RunQueue();
    QTest::qWait(50);
    EXPECT_EQ(ftp->ConnectAttempts, 0);
    EXPECT_EQ(QueueNames(), QStringList({"f"}));
}

// A pipe where the queue expects a file (the download's target, with Overwrite standing; an
// upload whose source was replaced after it was queued) would hold the engine's open() for
// good, and the window with it. Checked right before the transfer: the run ends with a red line,
// nothing goes to the server, the entry stays, no reconnect.
TEST_F(TransferRunnerTest, APipeWhereAFileShouldBeEndsTheRunAndChangesNothing)
{
    for (const char* process : {"Download", "Upload"}) {
        SCOPED_TRACE(process);
        ServerFile("/pub", "pipe", "data");
        const std::string path = QFile::encodeName(local + "pipe").toStdString();
        std::remove(path.c_str());
        quendtest::TFifoWatchdog pipe(path, 5000);
        ASSERT_TRUE(pipe.Made());
        MainForm->Parts().Live->Reset();
        form->QueueListView->clear();
        Queue("pipe", 4, process);
        prompts->ExistsAnswers = {eaOverwrite};
        AppState().ExistsAnswer = eaOverwriteAll;
        ftp->Commands.clear();
        const int logBefore = form->LogLineCount();
        form->Parts().Runner->RunQueue();
        EXPECT_FALSE(pipe.Fired()) << "the run waited on the pipe";
        EXPECT_EQ(Count("RETR") + Count("STOR") + Count("APPE") + Count("ALLO"), 0);
        EXPECT_TRUE(pipe.StillAPipe());
        ASSERT_EQ(MainForm->Parts().Live->Count(), 1);
        EXPECT_EQ(MainForm->Parts().Live->At(0).Status, TQueueStatus::Ready);
        EXPECT_FALSE(AppState().QueueRunActive);
        ASSERT_GT(form->LogLineCount(), logBefore);
        EXPECT_TRUE(form->LogLine(form->LogLineCount() - 1).contains("is a named pipe"))
            << form->LogLine(form->LogLineCount() - 1).toStdString();
        QTest::qWait(20);
        EXPECT_EQ(ftp->ConnectAttempts, 0);
        AppState().ExistsAnswer = eaNone;
        std::remove(path.c_str());
    }
}

// While the reconnect after a failed run makes its tries, Transfer queue runs nothing (every
// entry would fail on the closed connection and start yet another reconnect) and says why; Stop
// stays on for the tries and goes off once they have ended.
TEST_F(TransferRunnerTest, TransferQueueDuringTheRunsReconnectSaysWhyAndStopGoesOffAfterTheTries)
{
    ServerFile("/pub", "f", "f");
    Queue("f", 1, "Download");
    ftp->FailOn = "RETR";
    ftp->Outcomes = {false};
    bool pressed = false;
    ftp->DuringConnect = [&] {
        ftp->FailOn.clear();
        ftp->Commands.clear();
        form->Parts().Runner->RunQueue();
        pressed = true;
        EXPECT_TRUE(ftp->Commands.empty()) << testing::PrintToString(ftp->Commands);
        EXPECT_TRUE(form->ToolButton10->isEnabled());
        form->Parts().Progress->Stop();
    };
    form->Parts().Runner->RunQueue();
    EXPECT_TRUE(QTest::qWaitFor([&] { return pressed && !form->Parts().Connection->RunActive(); }, 3000));
    QStringList log;
    for (int i = 0; i < form->LogLineCount(); ++i)
        log << form->LogLine(i);
    EXPECT_EQ(log.filter(QueueWaitsForConnectionText()).size(), 1) << log.join("\n").toStdString();
    EXPECT_EQ(MainForm->Parts().Live->Count(), 1);
    EXPECT_FALSE(form->ToolButton10->isEnabled());
    EXPECT_FALSE(form->Stop1->isEnabled());
}

TEST_F(TransferRunnerTest, EntriesWithUnusableNamesAreNeverTransferred)
{
    for (const char* bad : {"..", "a/b", ""})
        Queue(bad, 1, "Download");
    form->Parts().Runner->RunQueue();
    EXPECT_EQ(Count("RETR"), 0);
    EXPECT_EQ(MainForm->Parts().Live->Count(), 3);
}

}  // namespace

namespace {

// Closing the window in the middle of a run: the question, the stop, one save with the entry in
// flight stored as "Aborted", and no further transfer after the close.
TEST_F(TransferRunnerTest, ClosingTheWindowDuringARunStopsItAndSavesWhatIsLeft)
{
    AppState().LastSiteIndex = 0;
    AppState().FTPSites[0] = NewSiteRecord(AppState());
    AppState().FTPSites[0].Label = "site";
    AppState().QueueStores[0].Name = "site";
    ServerFile("/pub", "first", std::string(100000, '1'));
    ServerFile("/pub", "second", "2");
    Queue("first", 100000, "Download");
    Queue("second", 1, "Download");
    prompts->ConfirmAnswers = {true};
    bool closed = false;
    ftp->DuringTransfer = [&](int64_t done) {
        if (done >= 8192 && !closed)
            closed = form->close();
    };
    form->Parts().Runner->RunQueue();
    EXPECT_TRUE(closed);
    EXPECT_EQ(prompts->Confirms(), QStringList({"File transfer in process! Close Quend FTP client?"}));
    EXPECT_EQ(Count("RETR"), 1);
    EXPECT_FALSE(AppState().QueueRunActive);
    EXPECT_EQ(ftp->ConnectAttempts, 0);   // no reconnect after a close
    // The close saved the queue as it stood: the entry in flight "Aborted", the other "Ready".
    QFile stored(AppState().DataFolder + "FTPQueueStore.dat");
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    const QByteArray bytes = stored.readAll();
    ASSERT_EQ(bytes.size(), 2 * QueueRecordSize);
    EXPECT_EQ(DecodeQueueRecord(bytes.constData()).Entry.Status, TQueueStatus::Aborted);
    EXPECT_EQ(DecodeQueueRecord(bytes.constData() + QueueRecordSize).Entry.Status, TQueueStatus::Ready);
}

TEST_F(TransferRunnerTest, A213WhoseNumberCannotBeReadIsAFileThereAndNeverAppendedTo)
{
    // Not listed (a dotfile, say), and SIZE answers 213 with -1, -5 or a number beyond 64 bits:
    // the engine reads each as "there, size unknown".
    LocalFile(".hidden", "local bytes");
    ftp->Files["/pub/.hidden"] = "remote";
    ftp->SizeAnswers["/pub/.hidden"] = NetSizeUnknown;
    for (const int32_t answer : {eaSkip, eaOverwrite}) {
        ftp->Commands.clear();
        Queue(".hidden", 11, "Upload");
        prompts->ExistsAnswers = {answer};
        form->Parts().Runner->RunQueue();
        ASSERT_FALSE(prompts->ExistsQuestions.empty());
        EXPECT_FALSE(prompts->ExistsQuestions.back().ResumeEnabled);
        EXPECT_EQ(Count("APPE"), 0);
        EXPECT_EQ(ftp->Files["/pub/.hidden"], answer == eaSkip ? "remote" : "local bytes");
    }
    // A 550 still means none is there: APPE makes it.
    ftp->SizeAnswers.clear();
    LocalFile("fresh.txt", "f");
    Queue("fresh.txt", 1, "Upload");
    form->Parts().Runner->RunQueue();
    EXPECT_EQ(ftp->LastCommand("APPE"), "APPE /pub/fresh.txt");
}

TEST_F(TransferRunnerTest, ALinkRowComesDownAsTheFileItNamesAndAShortFileFailsWithoutTheSuccessSound)
{
    // The link's own size is listed (10), RETR sends the file it names (11 bytes).
    ftp->Dirs["/pub"] = {"lrwxrwxrwx    1 1001     1001           10 Dec 15 08:58 link.txt -> normal.txt"};
    ftp->Files["/pub/link.txt"] = "hello, ftp\n";
    ServerFile("/pub", "short.txt", "0123456789");
    Browse("/pub");
    SelectRemoteRows(*form, {"link.txt"});
    form->Parts().Queue->AddRemoteSelection();
    ASSERT_EQ(MainForm->Parts().Live->Count(), 1);
    EXPECT_EQ(MainForm->Parts().Live->At(0).Size, -1);
    EXPECT_FALSE(MainForm->Parts().Live->At(0).IsFolder);
    EXPECT_NE(form->QueueListView->topLevelItem(0)->text(2), "File Folder");
    form->Parts().Runner->RunQueue();
    EXPECT_EQ(LocalContent("link.txt"), "hello, ftp\n");
    EXPECT_EQ(MainForm->Parts().Live->Count(), 0);
    EXPECT_EQ(LastSound(), "success.wav");

    // A file that comes short of its listed size is a failure: kept, a reconnect, no success.
    ftp->Files["/pub/short.txt"] = "01234";
    ftp->Outcomes = {true};
    Queue("short.txt", 10, "Download");
    form->Parts().Runner->RunQueue();
    EXPECT_EQ(QueueNames(), QStringList({"short.txt"}));
    EXPECT_EQ(form->QueueListView->topLevelItem(0)->text(5), "Ready");
    EXPECT_EQ(LastSound(), "begin.wav");
    QStringList log;
    for (int i = 0; i < form->LogLineCount(); ++i)
        log << form->LogLine(i);
    EXPECT_FALSE(log.filter("ended at 5 of 10 bytes").isEmpty()) << log.join("\n").toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return ftp->ConnectAttempts == 1; }, 3000));
}

TEST_F(TransferRunnerTest, ALocalFileRemovedDuringItsDownloadIsSaidToBeGone)
{
    ServerFile("/pub", "gone.txt", "0123456789");
    Browse("/pub");
    ftp->Outcomes = {true};
    ftp->DuringTransfer = [&](int64_t) {
        ftp->DuringTransfer = nullptr;
        QFile::remove(local + "gone.txt");
    };
    Queue("gone.txt", 10, "Download");
    form->Parts().Runner->RunQueue();
    const QStringList log = clienttest::LogLines(*form);
    const std::string path = QFile::encodeName(local + "gone.txt").toStdString();
    EXPECT_FALSE(log.filter(QString::fromStdString("The local file " + path + " is gone")).isEmpty())
        << log.join("\n").toStdString();
    EXPECT_TRUE(log.filter("ended at").isEmpty());
    EXPECT_EQ(QueueNames(), QStringList({"gone.txt"}));
}

TEST_F(TransferRunnerTest, DuringAListingTheMenusFollowTheirButtonsAndNoRunStarts)
{
    ServerFile("/pub", "a.txt", "a");
    Browse("/pub");
    SelectRemoteRows(*form, {"a.txt"});
    bool checked = false;
    ftp->DuringList = [&] {
        checked = true;
        EXPECT_FALSE(form->ToolButton7->isEnabled());
        for (QAction* item : {form->Download1, form->Download2, form->Upload1, form->Upload2})
            EXPECT_FALSE(item->isEnabled()) << item->objectName().toStdString();
        // Pressed anyway (a drop, a shortcut): nothing is queued and Stop stays off.
        form->Parts().Runner->Download();
        form->Parts().Runner->Upload();
        EXPECT_EQ(MainForm->Parts().Live->Count(), 0);
        EXPECT_FALSE(form->ToolButton10->isEnabled());
        EXPECT_FALSE(form->Stop1->isEnabled());
    };
    form->RefreshRemoteDir(QString());
    EXPECT_TRUE(checked);
    EXPECT_EQ(Count("RETR"), 0);
    // After it, the Transfer menu's items are their buttons' again, and the pop-ups are on.
    EXPECT_EQ(form->Download2->isEnabled(), form->ToolButton7->isEnabled());
    EXPECT_EQ(form->Upload2->isEnabled(), form->ToolButton6->isEnabled());
    EXPECT_TRUE(form->Download1->isEnabled());
    EXPECT_TRUE(form->Upload1->isEnabled());
}

}  // namespace
