// The remote pane on a scripted engine that lists Unix lines through the real listing parser:
// the refresh and its failures, navigation, the active pane and the name prompt's openers.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>

#include "EnterDir.h"
#include "NetFTPList.h"
#include "RemotePane.h"
#include "StateTestRecorders.h"

namespace {

std::string UnixLine(char type, int64_t size, const std::string& name)
{
    return std::string(1, type) + "rw-r--r--    1 ftp      ftp      " + std::to_string(size) + " Dec 15 12:00 " + name;
}

struct TScriptedEngine final : IRemoteEngine {
    std::string Cwd = "/";
    std::map<std::string, std::vector<std::string>> Dirs;
    std::string FailOn;
    bool PwdEmpty = false;  // a reply with fewer than two quotes: the engine gives ""
    std::vector<std::string> Commands;
    std::shared_ptr<TNetFTPListItems> Parsed;
    std::vector<std::string> Lines;
    std::function<void()> DuringList;

    void Fail(const std::string& what)
    {
        if (FailOn == what)
            throw std::runtime_error("550 " + what + " failed.");
    }
    bool Connected() override { return true; }
    void ChangeDirectory(const std::string& path) override
    {
        Commands.push_back("CWD " + path);
        Fail("CWD");
        const std::string target = path.starts_with("/") ? path : (Cwd == "/" ? "/" : Cwd + "/") + path;
        if (!Dirs.count(target))
            throw std::runtime_error("550 No such directory.");
        Cwd = target;
    }
    void ChangeToParentDirectory() override
    {
        Commands.push_back("CDUP");
        Fail("CDUP");
        const auto slash = Cwd.rfind('/');
        Cwd = slash == 0 ? "/" : Cwd.substr(0, slash);
    }
    std::string QueryCurrentDirectory() override
    {
        Commands.push_back("PWD");
        Fail("PWD");
        return PwdEmpty ? std::string() : Cwd;
    }
    void ListDirectory(std::vector<std::string>& lines) override
    {
        Commands.push_back("LIST");
        Fail("LIST");
        if (DuringList) {
            auto hook = DuringList;
            DuringList = nullptr;
            hook();
        }
        Lines = Dirs[Cwd];
        lines = Lines;
    }
    TNetFTPListItems* ParsedListing() override
    {
        if (!Parsed) {
            Parsed = std::make_shared<TNetFTPListItems>();
            Parsed->LoadFromLines(Lines);
        }
        return Parsed.get();
    }
    void ClearParsedListing() override { Parsed.reset(); }
};

class RemotePaneTest : public ::testing::Test {
protected:
    RemotePaneTest()
    {
        engine.Dirs["/"] = {UnixLine('d', 4096, "."), UnixLine('d', 4096, ".."), UnixLine('-', 2560, "b.txt"),
                            UnixLine('d', 4096, "pub"), UnixLine('-', 1024, "Abc.txt"),
                            UnixLine('-', 1025, "abd.bin"), UnixLine('d', 4096, "Zeta"),
                            UnixLine('-', 5LL << 30, "big.iso"), UnixLine('-', 0, "empty")};
        engine.Dirs["/pub"] = {UnixLine('-', 7, "in-pub.txt")};
        engine.Dirs["/pub/empty"] = {};
        engine.Dirs["/pub"].push_back(UnixLine('d', 4096, "empty"));
        TRemotePaneWidgets w;
        w.RemoteDirList = &list;
        w.RemoteDirCombo = &combo;
        w.RemoteDirUpButton = &up;
        w.ToolButton6 = &upload;
        w.ToolButton7 = &download;
        w.ToolButton8 = &transfer;
        w.ToolButton15 = &addToQueue;
        w.Download2 = &download2;
        w.Upload2 = &upload2;
        w.TmpListBox = &tmp;
        w.HostSortList = &sorted;
        w.SetStatusPanel0 = [this](const QString& t) { panel0 = t; };
        w.ShowMessage = [this](const QString& t) { messages << t; };
        w.EnterDir = &prompt;
        w.SetMainWindowEnabled = [this](bool on) { mainEnabled = on; };
        combo.setEditable(true);
        list.setColumnCount(3);
        list.setSelectionMode(QAbstractItemView::ExtendedSelection);
        pane = std::make_unique<TRemotePane>(*st, engine, w);
    }
    QStringList Column(int c) const
    {
        QStringList out;
        for (int i = 0; i < list.topLevelItemCount(); ++i)
            out << list.topLevelItem(i)->text(c);
        return out;
    }
    void Select(int row)
    {
        list.clearSelection();
        list.topLevelItem(row)->setSelected(true);
    }
    bool ControlsEnabled() const
    {
        return up.isEnabled() && download.isEnabled() && transfer.isEnabled() && addToQueue.isEnabled();
    }

    std::unique_ptr<TClientState> st = NewState();
    TScriptedEngine engine;
    QTreeWidget list;
    QComboBox combo;
    QPushButton up;
    QToolButton upload, download, transfer, addToQueue;
    QAction download2{nullptr}, upload2{nullptr};
    QListWidget tmp, sorted;
    QString panel0;
    QStringList messages;
    TEnterDirForm prompt{*st, nullptr};
    bool mainEnabled = true;
    std::unique_ptr<TRemotePane> pane;
};

TEST_F(RemotePaneTest, RefreshListsDirectoriesFirstWithSizesAndHidesDotEntries)
{
    pane->RefreshRemoteDir();
    EXPECT_EQ(Column(0), QStringList({"pub", "Zeta", "Abc.txt", "abd.bin", "b.txt", "big.iso", "empty"}))
        << Column(0).join(",").toStdString();
    EXPECT_EQ(Column(1), QStringList({"File Folder", "File Folder", "1024", "1 KB", "2 KB", "5242880 KB", "0"}));
    EXPECT_EQ(st->RemoteLastIndex, 6);
    EXPECT_TRUE(st->RemoteEntries[0].IsDir);
    EXPECT_EQ(st->RemoteEntries[5].Size, 5LL << 30);
    EXPECT_EQ(st->CurrentRemoteDir, "/");
    EXPECT_EQ(combo.currentText(), "/");
    EXPECT_EQ(panel0, "Ready");
    EXPECT_TRUE(ControlsEnabled());
    EXPECT_EQ(tmp.count(), 9);
    EXPECT_EQ(sorted.count(), 7);
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(engine.Commands, (std::vector<std::string>{"PWD", "LIST"}));
    EXPECT_FALSE(list.topLevelItem(0)->icon(0).isNull());
}

TEST_F(RemotePaneTest, DoubleClickEntersADirectoryAndDirUpGoesBack)
{
    pane->RefreshRemoteDir();
    Select(0);
    pane->RemoteDirListDblClick();
    EXPECT_EQ(st->CurrentRemoteDir, "/pub/");
    EXPECT_EQ(Column(0), QStringList({"empty", "in-pub.txt"}));
    Select(1);
    pane->RemoteDirListDblClick();  // a file: nothing
    EXPECT_EQ(st->CurrentRemoteDir, "/pub/");
    Select(0);
    st->TransferActive = true;
    pane->RemoteDirListDblClick();  // during a transfer: nothing
    EXPECT_EQ(st->CurrentRemoteDir, "/pub/");
    st->TransferActive = false;
    pane->RemoteDirListDblClick();
    EXPECT_EQ(st->CurrentRemoteDir, "/pub/empty/");
    EXPECT_EQ(st->RemoteLastIndex, -1);
    EXPECT_EQ(list.topLevelItemCount(), 0);
    EXPECT_EQ(panel0, "Ready");
    pane->RemoteDirUpButtonClick();
    pane->RemoteDirUpButtonClick();
    EXPECT_EQ(st->CurrentRemoteDir, "/");
    EXPECT_EQ(list.topLevelItemCount(), 7);

    // A failing CDUP leaves the pane alone, silently.
    engine.FailOn = "CDUP";
    engine.Commands.clear();
    pane->RemoteDirUpButtonClick();
    EXPECT_EQ(engine.Commands, (std::vector<std::string>{"CDUP"}));
    EXPECT_EQ(list.topLevelItemCount(), 7);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(RemotePaneTest, AFailedDirectoryChangeStopsTheRefreshAndReachesTheCaller)
{
    pane->RefreshRemoteDir();
    st->SiteHomeDir = "/missing";
    EXPECT_THROW(pane->Homedirectory1Click(), std::runtime_error);
    EXPECT_EQ(list.topLevelItemCount(), 0);
    EXPECT_EQ(panel0, "Opening directory");
    EXPECT_FALSE(ControlsEnabled());
    EXPECT_EQ(st->CurrentRemoteDir, "/");
    EXPECT_EQ(st->RemoteLastIndex, 6);
    // The next refresh that completes puts it right.
    pane->Refresh1Click();
    EXPECT_EQ(list.topLevelItemCount(), 7);
    EXPECT_TRUE(ControlsEnabled());
    st->SiteHomeDir = "/pub";
    pane->Homedirectory1Click();
    EXPECT_EQ(st->CurrentRemoteDir, "/pub/");
    pane->RemoteDirComboClick("/");
    EXPECT_EQ(st->CurrentRemoteDir, "/");
}

TEST_F(RemotePaneTest, PwdAndListFailuresAreHandledInsideTheRefresh)
{
    engine.FailOn = "PWD";
    pane->RefreshRemoteDir();
    EXPECT_EQ(messages, QStringList({"Error in transfer!"}));
    EXPECT_EQ(st->CurrentRemoteDir, "/");
    EXPECT_EQ(list.topLevelItemCount(), 7);

    messages.clear();
    engine.FailOn = "LIST";
    pane->RefreshRemoteDir();
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(list.topLevelItemCount(), 0);
    EXPECT_EQ(st->RemoteLastIndex, -1);
    EXPECT_EQ(panel0, "Ready");
    EXPECT_TRUE(ControlsEnabled());

    // A directory reply without a path (fewer than two quotes) gives "/".
    engine.FailOn.clear();
    engine.Cwd = "/pub";
    pane->RefreshRemoteDir();
    EXPECT_EQ(st->CurrentRemoteDir, "/pub/");
    engine.PwdEmpty = true;
    pane->RefreshRemoteDir();
    EXPECT_EQ(st->CurrentRemoteDir, "/");
    EXPECT_EQ(combo.currentText(), "/");
    EXPECT_EQ(list.topLevelItemCount(), 2);
}

TEST_F(RemotePaneTest, ClickAndTabMakeTheRemotePaneActive)
{
    st->ActivePane = apLocal;
    upload.setEnabled(true);
    download.setEnabled(false);
    upload2.setEnabled(true);
    pane->RemoteDirListClick();
    EXPECT_EQ(st->ActivePane, apRemote);
    EXPECT_TRUE(download.isEnabled());
    EXPECT_FALSE(upload.isEnabled());
    EXPECT_TRUE(download2.isEnabled());
    EXPECT_FALSE(upload2.isEnabled());

    // Already remote: a click changes nothing; Tab acts whatever the pane, without the menu.
    upload.setEnabled(true);
    pane->RemoteDirListClick();
    EXPECT_TRUE(upload.isEnabled());
    upload2.setEnabled(true);
    pane->RemoteDirListKeyUp(Qt::Key_Tab);
    EXPECT_FALSE(upload.isEnabled());
    EXPECT_TRUE(upload2.isEnabled());
    EXPECT_TRUE(RemoteListAcceptsDrag(TDragSource::LocalList));
    EXPECT_FALSE(RemoteListAcceptsDrag(TDragSource::ListView));
}

TEST_F(RemotePaneTest, TheOpenersSetModeCaptionAndFieldAndDisableTheMainWindow)
{
    pane->RefreshRemoteDir();
    pane->MakeDir1Click();
    EXPECT_EQ(st->EnterDirMode, edRemoteMakeDir);
    EXPECT_EQ(prompt.windowTitle(), "Make Directory");
    EXPECT_EQ(prompt.Edit1->text(), "");
    EXPECT_TRUE(prompt.isVisible());
    EXPECT_FALSE(mainEnabled);
    prompt.hide();

    list.clearSelection();
    st->EnterDirMode = 0;
    pane->Rename1Click();  // nothing selected: nothing opens
    EXPECT_EQ(st->EnterDirMode, 0);
    list.topLevelItem(4)->setSelected(true);
    list.topLevelItem(3)->setSelected(true);
    pane->Rename1Click();
    EXPECT_EQ(st->EnterDirMode, edRemoteRename);
    EXPECT_EQ(prompt.windowTitle(), "Rename Directory");
    EXPECT_EQ(st->EnterDirOldName, "abd.bin");
    EXPECT_EQ(prompt.Edit1->text(), "abd.bin");
    prompt.hide();

    engine.Cwd = "/pub";
    pane->GotoDirectory1Click();
    EXPECT_EQ(prompt.windowTitle(), "Change Directory");
    EXPECT_EQ(prompt.Edit1->text(), "/pub/");
    prompt.hide();

    mainEnabled = true;
    engine.FailOn = "PWD";
    EXPECT_THROW(pane->GotoDirectory1Click(), std::runtime_error);
    EXPECT_TRUE(mainEnabled);
    EXPECT_FALSE(prompt.isVisible());
}

TEST_F(RemotePaneTest, NoSecondCommandStartsWhileARefreshWaits)
{
    pane->RefreshRemoteDir();
    engine.Commands.clear();
    engine.DuringList = [this] {
        // The engine pumps events while LIST runs: DirUp and another refresh come in.
        pane->RemoteDirUpButtonClick();
        pane->RefreshRemoteDir("pub");
    };
    pane->RefreshRemoteDir();
    EXPECT_EQ(engine.Commands, (std::vector<std::string>{"PWD", "LIST"}));
    EXPECT_EQ(list.topLevelItemCount(), 7);
    // Afterwards the pane takes commands again, also after a failure left a refresh early.
    engine.FailOn = "CWD";
    EXPECT_THROW(pane->RefreshRemoteDir("pub"), std::runtime_error);
    engine.FailOn.clear();
    pane->RefreshRemoteDir("pub");
    EXPECT_EQ(st->CurrentRemoteDir, "/pub/");
}

TEST_F(RemotePaneTest, ANameThatIsNoUtf8GoesBackToTheServerWithItsOwnBytes)
{
    engine.Dirs["/"] = {UnixLine('d', 4096, "caf\xe9")};
    engine.Dirs["/caf\xe9"] = {};
    pane->RefreshRemoteDir();
    EXPECT_EQ(Column(0), QStringList({QString::fromUtf8("café")}));
    Select(0);
    pane->RemoteDirListDblClick();
    EXPECT_EQ(engine.Cwd, "/caf\xe9");
}

}  // namespace
