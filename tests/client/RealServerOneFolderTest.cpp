// The real window on each of the four servers (pyftpdlib, vsftpd, pure-ftpd, proftpd), where they
// differ: which dotfiles a plain LIST shows, what "LIST -a" does, what a link is. Every walk
// that ends early (a tree delete that fails on a folder it cannot list or on a file it cannot
// remove, Stop in a folder download or upload) leaves the server in the folder the pane shows:
// the pop-up Delete that follows removes the shown file, never its namesake in the folder where
// the walk ended. A tree with a dotfile and a dot folder comes down byte for byte, and a link to
// a file downloads as the file.
#include <QApplication>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "ClientTestUtil.h"
#include "FTPMain.h"
#include "MainWindowParts.h"
#include "RealFtpServer.h"
#include "RealServerWindow.h"
#include "work/LiveQueue.h"
#include "ScriptedWindow.h"
#include "TestEnv.h"
#include "WaitUntil.h"
#include "work/TransferQueue.h"

namespace {

using quendtest::RealFtpServer;
namespace fs = std::filesystem;

using quendtest::ReadFile;

void WriteFile(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

class RealServerOneFolder : public ::testing::TestWithParam<RealFtpServer::Kind> {
protected:
    void SetUp() override
    {
        // pyftpdlib as the test user too: run as root, a folder's mode would not hold for it.
        RealFtpServer::Options options;
        options.AsTestUser = true;
        srv = RealFtpServer::Start(GetParam(), options);
        pub = fs::path(srv->Root()) / "pub";
        fs::create_directory(pub);
        srv->GiveToServer(pub.string());
        local = quendtest::makeTempDir("local");
        ASSERT_TRUE(clienttest::ConnectRealServerWindow(window, *srv, local, "/pub"));
        form = MainForm;
        window.Prompts->ConfirmDefault = true;
    }
    void TearDown() override { DestroyForms(); }

    // Everything below the root as the server's user has it.
    void GiveAll() const
    {
        for (const auto& entry : fs::recursive_directory_iterator(srv->Root()))
            if (!entry.is_symlink())
                srv->GiveToServer(entry.path().string());
    }
    void Refresh() { form->RefreshRemoteDir(); }
    bool SelectRows(const QStringList& names)
    {
        int selected = 0;
        form->RemoteDirList->clearSelection();
        for (int i = 0; i < form->RemoteDirList->topLevelItemCount(); ++i) {
            QTreeWidgetItem* row = form->RemoteDirList->topLevelItem(i);
            row->setSelected(names.contains(row->text(0)));
            selected += row->isSelected() ? 1 : 0;
        }
        return selected == names.size();
    }
    // Stop is pressed as soon as the file of that name is under way.
    void StopDuring(const QString& name)
    {
        auto* poll = new QTimer(form);
        QObject::connect(poll, &QTimer::timeout, form, [this, poll, name] {
            if (AppState().TransferActive && form->StatusBar1->PanelText(1) == name) {
                poll->stop();
                form->Parts().Progress->Stop();
            }
        });
        poll->start(1);
    }
    // After a run that may have reconnected: until the pane is listed again.
    void WaitForPane()
    {
        clienttest::WaitUntil(
            [&] {
                return form->Parts().Engine->Connected() && form->RemoteDirList->topLevelItemCount() > 0 &&
                       form->StatusBar1->PanelText(0) == "Ready";
            },
            20000);
    }
    // The pop-up Delete of notes.txt in the pane's folder, which must be /pub/.
    void DeleteShownNotes()
    {
        ASSERT_EQ(AppState().CurrentRemoteDir, "/pub/");
        ASSERT_TRUE(SelectRows({"notes.txt"})) << LogText().toStdString();
        window.Prompts->Asked.clear();
        form->Parts().RemoteDelete->DeleteSelected();
        EXPECT_TRUE(window.Prompts->Messages().isEmpty()) << window.Prompts->Messages().join(",").toStdString();
    }

    QString LogText() const
    {
        return clienttest::LogLines(*form).join("\n");
    }

    std::unique_ptr<RealFtpServer> srv;
    fs::path pub;
    clienttest::TScriptedWindow window;
    TMainForm* form = nullptr;
    std::string local;
};

TEST_P(RealServerOneFolder, AfterEveryWalkThatEndsEarlyTheNextDeleteActsInTheShownFolder)
{
    struct Case {
        const char* what;
        fs::path walksLast;   // below /pub: the folder the walk ends in, which holds a namesake
        std::function<void()> walk;
    };
    const Case cases[] = {
        {"a tree delete that cannot list a folder", "t/sub",
         [&] {
             // Write and search but no read: CWD takes it, LIST cannot show what it holds.
             ::chmod((pub / "t" / "sub").c_str(), 0333);
             ASSERT_TRUE(SelectRows({"t"}));
             form->Parts().RemoteDelete->DeleteSelected();
             EXPECT_EQ(window.Prompts->Messages(), QStringList({"Can not delete file or directory!"}));
             ::chmod((pub / "t" / "sub").c_str(), 0755);
         }},
        {"a tree delete that cannot remove a dotfile", "h",
         [&] {
             // A sticky folder of root's: the server's user may remove none of root's files.
             WriteFile(pub / "h" / ".hidden", "root's");
             ::chown((pub / "h").c_str(), 0, 0);
             ::chown((pub / "h" / ".hidden").c_str(), 0, 0);
             ::chown((pub / "h" / "notes.txt").c_str(), 0, 0);
             ::chmod((pub / "h").c_str(), 01777);
             ASSERT_TRUE(SelectRows({"h"}));
             form->Parts().RemoteDelete->DeleteSelected();
             EXPECT_EQ(window.Prompts->Messages(), QStringList({"Can not delete file or directory!"}));
             EXPECT_TRUE(fs::exists(pub / "h" / ".hidden"));
         }},
        {"Stop in a folder download", "d/last",
         [&] {
             fs::resize_file(pub / "d" / "last" / "zbig.bin", 1 << 28);
             ASSERT_TRUE(SelectRows({"d"}));
             StopDuring("zbig.bin");
             form->Parts().Runner->Download();
             ASSERT_EQ(MainForm->Parts().Live->Count(), 1);
             EXPECT_EQ(MainForm->Parts().Live->At(0).Status, TQueueStatus::Aborted);
             // pure-ftpd answers the aborted RETR with a second 150 line, which the engine takes
             // for a failure, and the run reconnects.
             WaitForPane();
         }},
        {"Stop in a folder upload", "u/last",
         [&] {
             WriteFile(fs::path(local) / "u" / "last" / "notes.txt", "the walk's");
             WriteFile(fs::path(local) / "u" / "last" / "zbig.bin", "");
             fs::resize_file(fs::path(local) / "u" / "last" / "zbig.bin", 1 << 28);
             form->Parts().Queue->AddLocalToQueue(QString::fromStdString(local + "/u"), QString::fromStdString(local),
                                                  -1);
             StopDuring("zbig.bin");
             form->Parts().Runner->RunQueue();
             ASSERT_EQ(MainForm->Parts().Live->Count(), 1);
             // A stopped upload raises and the run reconnects.
             WaitForPane();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MainForm->Parts().Live->Reset();
        form->QueueListView->clear();
        WriteFile(pub / "notes.txt", "shown");
        const std::string walkDir = c.walksLast.string();
        const bool upload = walkDir.starts_with("u/");
        if (!upload)
            WriteFile(pub / c.walksLast / "notes.txt", "the walk's");
        if (walkDir.starts_with("d/"))
            WriteFile(pub / c.walksLast / "zbig.bin", "");
        GiveAll();
        Refresh();
        c.walk();
        if (::testing::Test::HasFatalFailure())
            return;
        if (upload) {
            ASSERT_TRUE(fs::exists(pub / c.walksLast / "notes.txt"));
        }
        DeleteShownNotes();
        EXPECT_FALSE(fs::exists(pub / "notes.txt"));
        EXPECT_EQ(ReadFile(pub / c.walksLast / "notes.txt"), "the walk's");
        ::chmod((pub / c.walksLast).c_str(), 0755);
        fs::remove_all(pub / fs::path(walkDir).begin()->string());
        fs::remove_all(fs::path(local) / fs::path(walkDir).begin()->string());
    }
}

TEST_P(RealServerOneFolder, DotfilesAndALinkToAFileComeDownByteForByte)
{
    WriteFile(pub / "tree" / "seen.txt", "seen");
    WriteFile(pub / "tree" / ".hidden", std::string("\0hidden\r\n", 9));
    WriteFile(pub / "tree" / ".hiddendir" / "x", "x in a dot folder");
    WriteFile(pub / "normal.txt", "hello, ftp\n");
    fs::create_symlink("normal.txt", pub / "link.txt");
    GiveAll();
    Refresh();
    ASSERT_TRUE(SelectRows({"tree", "link.txt"}));
    form->Parts().Runner->Download();
    const fs::path got = fs::path(local);
    EXPECT_EQ(ReadFile(got / "tree" / "seen.txt"), "seen");
    EXPECT_EQ(ReadFile(got / "tree" / ".hidden"), std::string("\0hidden\r\n", 9));
    EXPECT_EQ(ReadFile(got / "tree" / ".hiddendir" / "x"), "x in a dot folder");
    // The link's listed size is its own (10): what comes is the file it names.
    EXPECT_FALSE(fs::is_symlink(got / "link.txt"));
    EXPECT_EQ(ReadFile(got / "link.txt"), "hello, ftp\n");
    EXPECT_EQ(MainForm->Parts().Live->Count(), 0);
    EXPECT_EQ(AppState().CurrentRemoteDir, "/pub/");
}

INSTANTIATE_TEST_SUITE_P(Servers, RealServerOneFolder,
                         ::testing::Values(RealFtpServer::Kind::Pyftpdlib, RealFtpServer::Kind::Vsftpd,
                                           RealFtpServer::Kind::PureFtpd, RealFtpServer::Kind::Proftpd),
                         [](const auto& info) { return quendtest::RealServerTestName(info.param); });

}  // namespace
