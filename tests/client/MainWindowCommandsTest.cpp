// Every tool button and menu item of the window, clicked once in a scripted window: each runs
// the command it is wired to, seen by what that command does (commands to the scripted server,
// the queue, a dialog answered to its end, a question asked through the prompts), each effect
// one that no other command has. And no control is left out.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "ClientTestUtil.h"
#include "ScriptedWindow.h"
#include "SiteListConnect.h"
#include "TestEnv.h"
#include "WaitUntil.h"
#include "dialogs/About.h"
#include "dialogs/Connect.h"
#include "dialogs/EnterDir.h"
#include "dialogs/GotoDirForm.h"
#include "dialogs/Settings.h"
#include "platform/Browser.h"

using clienttest::UnixLine;
using clienttest::WaitUntil;

namespace {

// Waits for done (the command may pump events through a scripted reply), then answers it.
bool Eventually(const std::function<bool()>& done, int ms = 3000)
{
    WaitUntil(done, ms);
    return done();
}

class MainWindowCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clienttest::ResetState();
        window = clienttest::CreateScriptedForms();
        ftp = window.Ftp;
        prompts = window.Prompts;
        ftp->Dirs["/"] = {UnixLine('d', 4096, "pub"), UnixLine('-', 5, "zz.txt")};
        ftp->Dirs["/pub"] = {UnixLine('d', 4096, "deep")};
        ftp->Dirs["/pub/deep"] = {};
        ftp->Files["/zz.txt"] = "zzzzz";
        form = MainForm;
        AppState().DataFolder = QString::fromStdString(quendtest::makeTempDir("commands-data")) + "/";
        local = QString::fromStdString(quendtest::makeTempDir("commands-pane"));
        for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
            QFile f(local + "/" + name);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("12345");
        }
        Browser::SetOpenerForTesting([this](const QString& url) {
            opened << url;
            return true;
        });
    }
    void TearDown() override
    {
        Browser::SetOpenerForTesting({});
        DestroyForms();
    }

    // The first activation opens the site list; a site is added and connected to.
    void Connect()
    {
        clienttest::AddSiteAndConnect(*form, *ftp, 2);
        ASSERT_EQ(form->RemoteDirList->topLevelItemCount(), 2);
        form->SetLocalFolder(local);
        WaitUntil([this] { return form->HomeDirModel->rowCount(form->HomeDirList->rootIndex()) == 3; });
    }
    int Count(const std::string& prefix) const
    {
        return static_cast<int>(std::count_if(ftp->Commands.begin(), ftp->Commands.end(),
                                              [&](const std::string& c) { return c.starts_with(prefix); }));
    }
    // Files sent up: a new file goes as APPE after its ALLO, as this client sends it.
    int Uploads() const { return Count("STOR") + Count("APPE"); }
    TLiveQueue& Live() { return *form->Parts().Live; }
    // The last commands the server saw and the log's last lines, for a failure's message.
    std::string Tail() const
    {
        std::string out;
        for (size_t i = ftp->Commands.size() > 6 ? ftp->Commands.size() - 6 : 0; i < ftp->Commands.size(); ++i)
            out += ftp->Commands[i] + " | ";
        for (int i = std::max(0, form->LogLineCount() - 4); i < form->LogLineCount(); ++i)
            out += form->LogLine(i).toStdString() + " | ";
        return out;
    }
    // The remote pane shows the root, connected, with zz.txt the only selected row.
    void RemoteZz()
    {
        if (!ftp->Up) {
            form->Parts().Connection->Connect();
            WaitUntil([this] { return ftp->Up; });
        }
        if (AppState().CurrentRemoteDir != "/" || !clienttest::RemoteRow(*form, "zz.txt"))
            form->RefreshRemoteDir("/");
        clienttest::SelectRemoteRows(*form, {"zz.txt"});
        AppState().ActivePane = apRemote;
        QFile::remove(local + "/zz.txt");
    }
    // The server as it began: what an upload sent before is gone, so the next one goes whole.
    void FreshServer()
    {
        ftp->Dirs["/"] = {UnixLine('d', 4096, "pub"), UnixLine('-', 5, "zz.txt")};
        ftp->Files.erase("/a.txt");
        ftp->Files.erase("/b.txt");
    }
    // The local pane shows its folder with a.txt the only selected and current item.
    void LocalA()
    {
        if (form->LocalFolder() != local + "/")
            form->SetLocalFolder(local);
        WaitUntil([this] { return form->HomeDirModel->rowCount(form->HomeDirList->rootIndex()) >= 2; });
        const QModelIndex a = form->HomeDirModel->index(local + "/a.txt");
        form->HomeDirList->clearSelection();
        form->HomeDirList->setCurrentIndex(a);
        form->HomeDirList->selectionModel()->select(a, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        AppState().ActivePane = apLocal;
    }
    // The queue holds those files of the local folder (uploads) in that order, the given row selected.
    void QueueOf(const QStringList& names, int selected = 0)
    {
        Live().Reset();
        for (const QString& name : names)
            form->Parts().Queue->AddLocalToQueue(local + "/" + name, local, -1);
        form->QueueListView->setCurrentItem(form->QueueListView->topLevelItem(selected));
        form->QueueListView->topLevelItem(selected)->setSelected(true);
    }
    // Each entry's status, "R" for Ready and "A" for Aborted, in queue order.
    QString Statuses()
    {
        QString statuses;
        for (int i = 0; i < Live().Count(); ++i)
            statuses += Live().At(i).Status == TQueueStatus::Aborted ? "A" : "R";
        return statuses;
    }
    // The commands the server saw since the mark.
    std::vector<std::string> Since(size_t mark) const
    {
        return {ftp->Commands.begin() + static_cast<std::ptrdiff_t>(std::min(mark, ftp->Commands.size())),
                ftp->Commands.end()};
    }
    // The name prompt is up with that title and text: it is answered with name and OK, and has
    // closed once the command ended.
    bool Answer(const QString& title, const QString& shown, const QString& name)
    {
        if (!Eventually([] { return EnterDirForm->isVisible(); }, 2000))
            return false;
        const bool asked = EnterDirForm->windowTitle() == title && EnterDirForm->Edit1->text() == shown;
        EnterDirForm->Edit1->setText(name);
        EnterDirForm->Button1->click();
        const bool closed = Eventually([] { return !EnterDirForm->isVisible(); }, 2000);
        if (!closed)
            EnterDirForm->close();
        form->setEnabled(true);
        return asked && closed;
    }
    QString QueueNames()
    {
        QString names;
        for (int i = 0; i < Live().Count(); ++i)
            names += Live().At(i).FileName.left(1);
        return names;
    }
    bool Shows(QWidget* dialog)
    {
        const bool shown = Eventually([dialog] { return dialog->isVisible(); }, 2000);
        dialog->close();
        form->setEnabled(true);
        return shown;
    }

    clienttest::TScriptedWindow window;
    clienttest::TScriptedFtpEngine* ftp = nullptr;
    clienttest::TScriptedPrompts* prompts = nullptr;
    TMainForm* form = nullptr;
    QString local;
    QStringList opened;
};

TEST_F(MainWindowCommandsTest, EveryControlRunsItsCommand)
{
    Connect();
    // What each command leaves behind, measured from just before the click.
    int before = 0;
    int rootChanges = 0;
    QObject::connect(form->HomeDirModel, &QFileSystemModel::rootPathChanged, form, [&] { ++rootChanges; });
    struct Case {
        std::vector<const char*> controls;
        std::function<void()> prepare;
        std::function<bool()> ran;
    };
    const std::vector<Case> cases = {
        {{"ToolButton1", "Sitelist1"}, [] {}, [&] { return Shows(ConnectForm); }},
        {{"ToolButton3", "DisConnect1"}, [&] { RemoteZz(); }, [&] { return !ftp->Up; }},
        {{"ToolButton2"},
         [&] { form->Parts().Connection->UserDisConnect(); },
         [&] { return Eventually([&] { return ftp->Up; }); }},
        {{"ToolButton4", "ReConnect1"},
         [&] { RemoteZz(), before = ftp->ConnectAttempts; },
         [&] { return Eventually([&] { return ftp->ConnectAttempts > before && ftp->Up; }); }},
        {{"ToolButton6", "Upload2", "Upload1"}, [&] { FreshServer(), LocalA(), before = Uploads(); }, [&] { return Uploads() == before + 1; }},
        {{"ToolButton7", "Download2", "Download1"},
         [&] { RemoteZz(), before = Count("RETR"); },
         [&] { return Count("RETR") == before + 1; }},
        {{"ToolButton15", "Addtoqueue3", "AddtoQueue1"},
         [&] { Live().Reset(), RemoteZz(); },
         [&] { return Live().Count() == 1 && Live().At(0).Process == "Download"; }},
        {{"AddtoQueue2"}, [&] { Live().Reset(), LocalA(); }, [&] { return QueueNames() == "a"; }},
        {{"ToolButton16", "Removefromqueue3", "RemovefromQueue1"},
         [&] { QueueOf({"a.txt", "b.txt"}, 1), form->StatusBar1->SetPanelText(7, "kept"); },
         [&] { return QueueNames() == "a" && form->StatusBar1->PanelText(7) != "kept"; }},
        {{"Removeallfromqueue2", "RemoveallFromQueue1"}, [&] { QueueOf({"a.txt", "b.txt"}); }, [&] { return Live().Count() == 0; }},
        // Reset selected status and Reset all statuses, told apart by the entry not selected.
        {{"Resetselectedststus1", "ResetStetsu1"},
         [&] { QueueOf({"a.txt", "b.txt"}, 1), Live().MarkAborted(Live().At(0).Id), Live().MarkAborted(Live().At(1).Id); },
         [&] { return Statuses() == "AR"; }},
        {{"Resetallststuses2", "Resetallststuses1"},
         [&] { QueueOf({"a.txt", "b.txt"}, 1), Live().MarkAborted(Live().At(0).Id), Live().MarkAborted(Live().At(1).Id); },
         [&] { return Statuses() == "RR"; }},
        // Move to top and Move one up, told apart by the third entry.
        {{"Movetotop2", "Movetotop1"}, [&] { QueueOf({"a.txt", "b.txt", "c.txt"}, 2); }, [&] { return QueueNames() == "cab"; }},
        {{"Moveoneup2", "Moveoneup1"}, [&] { QueueOf({"a.txt", "b.txt", "c.txt"}, 2); }, [&] { return QueueNames() == "acb"; }},
        {{"Moveonedown2", "Moveonedown1"}, [&] { QueueOf({"a.txt", "b.txt", "c.txt"}, 0); }, [&] { return QueueNames() == "bac"; }},
        {{"ToolButton8", "ransferqueue1", "TransferQueue1"},
         [&] { FreshServer(), RemoteZz(), QueueOf({"a.txt", "b.txt"}), before = Uploads(); },
         [&] { return Live().Count() == 0 && Uploads() == before + 2; }},
        {{"ToolButton10", "Stop1"},
         [&] { form->StatusBar1->SetPanelText(0, "x"); },
         [&] { return form->StatusBar1->PanelText(0) == "Ready"; }},
        {{"ToolButton11", "Refresh3", "Refresh1"}, [&] { RemoteZz(), before = Count("LIST"); }, [&] { return Count("LIST") == before + 1; }},
        // Each name prompt answered: Rename renames, Make Directory makes one, Go To goes there.
        {{"ToolButton13", "Rename3", "Rename1"},
         [&] { RemoteZz(), before = ftp->CountOf("RNTO /yy.txt"); },
         [&] {
             return Answer("Rename Directory", "zz.txt", "yy.txt") && ftp->LastCommand("RNFR") == "RNFR /zz.txt" &&
                    ftp->CountOf("RNTO /yy.txt") == before + 1;
         }},
        {{"Makedirectory2", "MakeDir1"},
         [&] { FreshServer(), ftp->Dirs.erase("/made"), RemoteZz(), before = ftp->CountOf("MKD /made"); },
         [&] { return Answer("Make Directory", "", "made") && ftp->CountOf("MKD /made") == before + 1; }},
        {{"GotoDirectory1"},
         [&] { RemoteZz(); },
         [&] { return Answer("Change Directory", "/", "/pub") && AppState().CurrentRemoteDir == "/pub/"; }},
        {{"MakeDirectory1"},
         [&] { QDir(local).rmdir("made"), LocalA(); },
         [&] { return Answer("Make Directory", "", "made") && QFileInfo(local + "/made").isDir(); }},
        {{"Rename2"},
         [&] { LocalA(); },
         [&] {
             const bool renamed = Answer("Rename", "a.txt", "d.txt") && QFile::exists(local + "/d.txt") &&
                                  !QFile::exists(local + "/a.txt");
             QFile::rename(local + "/d.txt", local + "/a.txt");
             return renamed;
         }},
        // The active pane's Delete: the delete, then one more listing.
        {{"ToolButton18", "Delete3"},
         [&] { FreshServer(), RemoteZz(), prompts->ConfirmDefault = true, before = int(ftp->Commands.size()); },
         [&] {
             return Since(size_t(before)) ==
                    std::vector<std::string>{"PWD", "DELE /zz.txt", "PWD", "LIST", "PWD", "LIST"};
         }},
        {{"Delete2"},
         [&] { LocalA(), prompts->ConfirmDefault = false, before = static_cast<int>(prompts->Confirms().size()); },
         [&] {
             return prompts->Confirms().size() == before + 1 && prompts->Confirms().last().contains("a.txt") &&
                    QFile::exists(local + "/a.txt");
         }},
        // The remote pane's pop-up Delete: the delete alone, and a first PWD that fails reaches the
        // error report.
        {{"Delete1"},
         [&] { FreshServer(), RemoteZz(), prompts->ConfirmDefault = true, before = int(ftp->Commands.size()); },
         [&] { return Since(size_t(before)) == std::vector<std::string>{"PWD", "DELE /zz.txt", "PWD", "LIST"}; }},
        {{"Delete1"},
         [&] { FreshServer(), RemoteZz(), ftp->FailOn = "PWD", before = int(ftp->Commands.size()); },
         [&] {
             ftp->FailOn.clear();
             const bool reported = prompts->Errors() == QStringList({"550 PWD failed."});
             std::erase_if(prompts->Asked, [](const auto& a) { return a.Kind == "error"; });
             return reported && Since(size_t(before)) == std::vector<std::string>{"PWD"};
         }},
        // Up and Home from two levels down: the parent, and the site's home directory.
        {{"ChangeDirUp1"},
         [&] { RemoteZz(), form->RefreshRemoteDir("/pub/deep"); },
         [&] { return AppState().CurrentRemoteDir == "/pub/"; }},
        {{"Homedirectory1"},
         [&] { RemoteZz(), form->RefreshRemoteDir("/pub/deep"); },
         [&] { return AppState().CurrentRemoteDir == "/"; }},
        {{"GotoDirectory2"}, [&] { LocalA(); }, [&] { return Shows(GotoDirectoryForm); }},
        {{"ChangeDirectoryUp1"}, [&] { LocalA(); }, [&] { return form->LocalFolder() != local + "/"; }},
        {{"Refresh2"},
         [&] { LocalA(), before = rootChanges; },
         [&] { return rootChanges >= before + 2 && form->LocalFolder() == local + "/"; }},   // away and back
        {{"Main1"}, [] {}, [&] { return Shows(SettingsForm); }},
        {{"About1"}, [] {}, [&] { return Shows(AboutForm); }},
        {{"Connecttohomesite1"}, [&] { opened.clear(); }, [&] { return opened.size() == 1; }},
        {{"ToolButton20"},
         [] {},
         [&] {
             const bool away = form->isMinimized() || !form->isVisible();
             form->showNormal();
             AppState().InTray = false;
             return away;
         }},
        {{"N11"}, [&] { prompts->ConfirmDefault = true; }, [&] { return !form->isVisible(); }},
    };

    std::set<QString> covered;
    for (const Case& c : cases) {
        for (const char* name : c.controls) {
            SCOPED_TRACE(name);
            covered.insert(name);
            c.prepare();
            QApplication::processEvents();
            // Enabled for the click: which states turn a control off is tested elsewhere.
            if (auto* b = form->findChild<QToolButton*>(name)) {
                b->setEnabled(true);
                b->click();
            } else if (auto* a = form->findChild<QAction*>(name)) {
                a->setEnabled(true);
                a->trigger();
            } else {
                ADD_FAILURE() << "no control";
                continue;
            }
            QApplication::processEvents();
            EXPECT_TRUE(c.ran()) << Tail();
            EXPECT_TRUE(prompts->Errors().isEmpty()) << prompts->Errors().join("; ").toStdString();
        }
    }
    // No control of the window is left out, but the one the Queue menu shows without a command.
    QStringList missing;
    for (QToolButton* b : form->ToolBar1->findChildren<QToolButton*>())
        if (!b->objectName().isEmpty() && !b->objectName().startsWith("qt_") && !covered.count(b->objectName()))
            missing << b->objectName();
    for (QAction* a : form->findChildren<QAction*>())
        if (!a->objectName().isEmpty() && !a->menu() && !a->isSeparator() && !a->objectName().startsWith("qt_") &&
            a->objectName() != "Addtoqueue4" && !covered.count(a->objectName()))
            missing << a->objectName();
    EXPECT_TRUE(missing.isEmpty()) << missing.join(", ").toStdString();
}

}  // namespace
