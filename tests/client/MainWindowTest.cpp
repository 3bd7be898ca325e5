// The main window: creation, layout values, enabled states, routing, first activation, tray
// and close. Runs offscreen; tray availability is pinned where a test needs a tray.
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFont>
#include <QFontMetrics>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QStyle>
#include <QStandardPaths>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QWindow>
#include <gtest/gtest.h>
#include <functional>
#include <stdexcept>

#include <sys/wait.h>
#include <unistd.h>

#include "dialogs/About.h"
#include "dialogs/AllExists.h"
#include "dialogs/Connect.h"
#include "dialogs/EnterDir.h"
#include "dialogs/GotoDirForm.h"
#include "dialogs/Rename.h"
#include "dialogs/ErrorReport.h"
#include "ClientTestUtil.h"
#include "FTPMain.h"
#include "MainWindowViews.h"
#include "ScriptedWindow.h"
#include "StateTestRecorders.h"
#include "model/DataFiles.h"
#include "work/DataFileControl.h"
#include "work/LocalPane.h"
#include "MainWindowParts.h"
#include "dialogs/Settings.h"
#include "TestEnv.h"
#include "platform/RegistryPath.h"
#include "platform/Tray.h"

namespace {

// The real window on a scripted engine, scripted prompts and a data folder of its own.
class MainWindowTest : public ::testing::Test {
protected:
    // Each test starts from reset global state, a fresh set of scripted forms and a temporary data
    // folder of its own, so files saved by one test never reach the load of another.
    void SetUp() override
    {
        clienttest::ResetState();
        window = clienttest::CreateScriptedForms();
        form = MainForm;
        // The trailing slash is needed: Saved and DamageSettingsFile append file names straight
        // onto this path with no separator.
        dataFolder = QString::fromStdString(quendtest::makeTempDir("data")) + "/";
        AppState().DataFolder = dataFolder;
    }
    void TearDown() override
    {
        // The tray override is cleared before the forms go, so a test that pins tray availability
        // leaves the real check in place for the next test.
        TTrayIcon::SetAvailableOverride(std::nullopt);
        DestroyForms();
    }
    // Shows the window and lets the first activation run.
    void ShowAndActivate()
    {
        // The first activation does not run inside show(); StartUpTest shows it still pending
        // until the event loop turns. Two passes also give events posted during the first pass
        // their turn.
        form->show();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    template <typename T>
    T* find(const char* name)
    {
        // Searches every descendant of the main window by objectName; the result is null when no
        // child of that type has the name, which the callers assert against.
        return form->findChild<T*>(QString::fromLatin1(name));
    }
    // The site file appearing in this test's own data folder is the sign that a close ran its
    // save.
    bool Saved() const { return QFile::exists(dataFolder + "FTPList.dat"); }
    // A settings file shorter than its record: the load fails on it.
    void DamageSettingsFile() const
    {
        // Five bytes cannot hold a whole settings record, so the next load stops on this file and
        // reports it by name.
        QFile f(dataFolder + "FtpStstus.dat");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("short");
    }

    // Holds the scripted engine, prompts and credential store that the tests script and inspect;
    // form is a non-owning pointer to the global main window that TearDown destroys.
    clienttest::TScriptedWindow window;
    TMainForm* form = nullptr;
    QString dataFolder;
};

// The bar's actions are read in order and flattened to "|" for a separator and
// "objectName:toolTip" for a button, so one comparison checks the order, the separators and every
// hint, including the trailing space of the last one.
TEST_F(MainWindowTest, ToolBarHasItsFourteenButtonsInOrderWithHintsAndSizes)
{
    auto* bar = find<QToolBar>("ToolBar1");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->height(), 45);
    EXPECT_EQ(bar->iconSize(), QSize(32, 32));
    const QStringList expected = {"|", "ToolButton1:Site list", "ToolButton2:Connect", "ToolButton3:DisConnect",
                                  "ToolButton4:ReConnect", "|", "ToolButton6:Upload", "ToolButton7:Download", "|",
                                  "ToolButton15:Add to queue", "ToolButton16:Remove from queue",
                                  "ToolButton8:Transfer queue", "|", "ToolButton10:Stop transfer",
                                  "ToolButton11:Refresh", "|", "ToolButton13:Rename", "ToolButton18:Delete", "|",
                                  "ToolButton20:Move to system tray "};
    QStringList actual;
    // widgetForAction yields the widget the bar shows for an action; a null cast result means an
    // entry that is not a tool button, and the test stops there.
    for (QAction* action : bar->actions()) {
        if (action->isSeparator()) {
            actual << "|";
            continue;
        }
        auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action));
        ASSERT_NE(button, nullptr);
        actual << button->objectName() + ":" + button->toolTip();
        // Every button, not just the first, must keep the 39 by 38 size, the 32 pixel icon size
        // and a loaded icon.
        EXPECT_EQ(button->size(), QSize(39, 38)) << button->objectName().toStdString();
        EXPECT_EQ(button->iconSize(), QSize(32, 32));
        EXPECT_FALSE(button->icon().isNull()) << button->objectName().toStdString();
    }
    EXPECT_EQ(actual, expected);
}

// The states before any activation or connection: the remote controls are off until a connection
// exists, while the local pane, the queue view and the log are usable at once.
TEST_F(MainWindowTest, EveryControlHasItsEnabledStateAtCreation)
{
    const std::map<std::string, bool> buttons = {
        {"ToolButton1", true},   {"ToolButton2", true},   {"ToolButton3", false},  {"ToolButton4", true},
        {"ToolButton6", false},  {"ToolButton7", false},  {"ToolButton15", false}, {"ToolButton16", false},
        {"ToolButton8", false},  {"ToolButton10", true},  {"ToolButton11", true},  {"ToolButton13", true},
        {"ToolButton18", true},  {"ToolButton20", true}};
    for (const auto& [name, enabled] : buttons) {
        auto* b = find<QToolButton>(name.c_str());
        ASSERT_NE(b, nullptr) << name;
        EXPECT_EQ(b->isEnabled(), enabled) << name;
    }
    for (const char* name : {"RemoteDirList", "RemoteDirCombo", "RemoteDirUpButton"})
        EXPECT_FALSE(find<QWidget>(name)->isEnabled()) << name;
    for (const char* name : {"HomeDirList", "HomeDirCombo", "HomeDirUpButton", "QueueListView", "StatusList"})
        EXPECT_TRUE(find<QWidget>(name)->isEnabled()) << name;
    // These list widgets must exist, because other code reaches them by name, but must stay
    // hidden.
    for (const char* name : {"FileListBox1", "ListBox1", "TmpListBox", "HostSortList", "QueueDirList"}) {
        ASSERT_NE(find<QWidget>(name), nullptr) << name;
        EXPECT_TRUE(find<QWidget>(name)->isHidden()) << name;
    }
    EXPECT_FALSE(find<QListWidget>("HostSortList")->isSortingEnabled());
    // At creation the timer is stopped, the first status panel reads "Disconnected", the log is
    // empty and the first activation has not yet run.
    EXPECT_FALSE(form->Timer1->isActive());
    EXPECT_EQ(form->StatusBar1->PanelText(0), "Disconnected");
    EXPECT_EQ(form->LogLineCount(), 0);
    EXPECT_TRUE(AppState().FirstActivation);
    EXPECT_EQ(AppState().IconExtCount, 1);
    EXPECT_FALSE(AppState().InTray);
    EXPECT_EQ(form->windowTitle(), "Quend FTP client 1.0");
}

TEST_F(MainWindowTest, MenusHaveTheirCaptionsKeysStatesAndHandlers)
{
    // One menu entry as the test expects it: the owning menu's objectName, the action's
    // objectName, its caption with the & mnemonic, its enabled state at creation and its shortcut
    // text, empty for none.
    struct Item {
        const char* menu;
        const char* name;
        const char* caption;
        bool enabled;
        const char* key;
    };
    // Captions are compared letter for letter, spellings included, so any change to a caption must
    // be made here as well.
    const Item items[] = {
        {"File1", "Sitelist1", "&Site list", true, ""},
        {"File1", "ReConnect1", "&ReConnect", false, ""},
        {"File1", "DisConnect1", "&DisConnect", false, ""},
        {"File1", "N11", "&Exit", true, ""},
        {"Settings1", "Main1", "Settings", true, ""},
        {"Transfer1", "Download2", "&Download", false, ""},
        {"Transfer1", "Upload2", "&Upload", false, ""},
        {"Transfer1", "ransferqueue1", "&Transfer from queue", false, ""},
        {"Transfer1", "Addtoqueue3", "&Add to queue", false, ""},
        {"Transfer1", "Stop1", "Stop", false, ""},
        {"Commands1", "Refresh3", "&Refresh", true, "F5"},
        {"Commands1", "Rename3", "Re&name", true, "F6"},
        {"Commands1", "Makedirectory2", "&Make directory", true, "F7"},
        {"Commands1", "Delete3", "&Delete", true, "F8"},
        {"Queue1", "Addtoqueue4", "&Add to queue", false, ""},
        {"Queue1", "Removefromqueue3", "&Remove from queue", true, ""},
        {"Queue1", "Removeallfromqueue2", "Remove &all from queue", true, ""},
        {"Queue1", "Resetselectedststus1", "Reset selected &ststus", true, ""},
        {"Queue1", "Resetallststuses2", "R&eset all statuses", true, ""},
        {"Queue1", "Movetotop2", "&Move to top", true, ""},
        {"Queue1", "Moveoneup2", "Move one &up", true, ""},
        {"Queue1", "Moveonedown2", "Move one &down", true, ""},
        {"Help1", "Connecttohomesite1", "&Connect to home site", true, ""},
        {"Help1", "About1", "&About", true, ""},
        {"HostPopupMenu", "Download1", "Do&wnload", false, ""},
        {"HostPopupMenu", "AddtoQueue1", "Add to &Queue", false, ""},
        {"HostPopupMenu", "MakeDir1", "&Make Directory", false, ""},
        {"HostPopupMenu", "Rename1", "&Rename", false, ""},
        {"HostPopupMenu", "Delete1", "&Delete", false, ""},
        {"HostPopupMenu", "ChangeDirUp1", "Change Directory U&p", false, ""},
        {"HostPopupMenu", "GotoDirectory1", "&Goto Directory", false, ""},
        {"HostPopupMenu", "Homedirectory1", "&Home Directory", false, ""},
        {"HostPopupMenu", "Refresh1", "&Refresh", false, ""},
        {"HomePopupMenu", "Upload1", "&Upload", false, ""},
        {"HomePopupMenu", "AddtoQueue2", "Add to &Queue", false, ""},
        {"HomePopupMenu", "MakeDirectory1", "&Make Directory", true, ""},
        {"HomePopupMenu", "Rename2", "&Rename", true, ""},
        {"HomePopupMenu", "Delete2", "&Delete", true, ""},
        {"HomePopupMenu", "ChangeDirectoryUp1", "Change Directory U&p", true, ""},
        {"HomePopupMenu", "GotoDirectory2", "&Goto Directory", true, ""},
        {"HomePopupMenu", "Refresh2", "&Refresh", true, ""},
        {"QueuePopupMenu", "TransferQueue1", "&Transfer Queue", false, ""},
        {"QueuePopupMenu", "RemovefromQueue1", "&Remove from Queue", true, ""},
        {"QueuePopupMenu", "RemoveallFromQueue1", "Remove &all items", true, ""},
        {"QueuePopupMenu", "ResetStetsu1", "Reset selected &statsu", true, ""},
        {"QueuePopupMenu", "Resetallststuses1", "Reset all statuses", true, ""},
        {"QueuePopupMenu", "Movetotop1", "&Move to top", true, ""},
        {"QueuePopupMenu", "Moveoneup1", "Move one &up", true, ""},
        {"QueuePopupMenu", "Moveonedown1", "Move one &down", true, ""},
    };
    QStringList menus;
    // The menu bar's top-level titles must come in exactly this order.
    for (QAction* top : form->menuBar()->actions())
        menus << top->text();
    EXPECT_EQ(menus, QStringList({"&File", "&Settings", "&Transfer", "&Commands", "&Queue", "&Help"}));
    for (const Item& item : items) {
        auto* menu = find<QMenu>(item.menu);
        ASSERT_NE(menu, nullptr) << item.menu;
        // findChild on the menu finds an action the menu owns; the contains check then proves it
        // is also shown in that menu and not merely parented to it.
        auto* action = menu->findChild<QAction*>(QString::fromLatin1(item.name));
        ASSERT_NE(action, nullptr) << item.name;
        EXPECT_TRUE(menu->actions().contains(action)) << item.name;
        EXPECT_EQ(action->text().toStdString(), item.caption) << item.name;
        EXPECT_EQ(action->isEnabled(), item.enabled) << item.name;
        // An empty key sequence converts to an empty string, so the "" entries assert that those
        // items carry no shortcut.
        EXPECT_EQ(action->shortcut().toString().toStdString(), item.key) << item.name;
    }
}

// Each menu and pop-up menu whole, in order: captions, shortcuts and separators ("-").
TEST_F(MainWindowTest, EveryMenuHoldsItsItemsAndSeparatorsInOrder)
{
    // Flattens a menu to one string per entry: "-" for a separator, the caption alone, or the
    // caption followed by its shortcut in brackets.
    auto whole = [](QMenu* menu) {
        QStringList items;
        for (QAction* a : menu->actions()) {
            if (a->isSeparator())
                items << "-";
            else if (a->shortcut().isEmpty())
                items << a->text();
            else
                items << a->text() + " [" + a->shortcut().toString() + "]";
        }
        return items;
    };
    const std::pair<const char*, QStringList> menus[] = {
        {"File1", {"&Site list", "&ReConnect", "&DisConnect", "&Exit"}},
        {"Settings1", {"Settings"}},
        {"Transfer1", {"&Download", "&Upload", "&Transfer from queue", "&Add to queue", "Stop"}},
        {"Commands1", {"&Refresh [F5]", "Re&name [F6]", "&Make directory [F7]", "&Delete [F8]"}},
        {"Queue1",
         {"&Add to queue", "-", "&Remove from queue", "Remove &all from queue", "-", "Reset selected &ststus",
          "R&eset all statuses", "-", "&Move to top", "Move one &up", "Move one &down"}},
        {"Help1", {"&Connect to home site", "&About"}},
        {"HostPopupMenu",
         {"Do&wnload", "Add to &Queue", "-", "&Make Directory", "&Rename", "&Delete", "-", "Change Directory U&p",
          "&Goto Directory", "&Home Directory", "-", "&Refresh"}},
        {"HomePopupMenu",
         {"&Upload", "Add to &Queue", "-", "&Make Directory", "&Rename", "&Delete", "-", "Change Directory U&p",
          "&Goto Directory", "-", "&Refresh"}},
        {"QueuePopupMenu",
         {"&Transfer Queue", "-", "&Remove from Queue", "Remove &all items", "-", "Reset selected &statsu",
          "Reset all statuses", "-", "&Move to top", "Move one &up", "Move one &down"}},
    };
    for (const auto& [name, items] : menus) {
        auto* menu = form->findChild<QMenu*>(QString::fromLatin1(name));
        ASSERT_NE(menu, nullptr) << name;
        // The failure message prints the actual entries joined by " | ", so a wrong order can be
        // read straight from the output.
        EXPECT_EQ(whole(menu), items) << name << ": " << whole(menu).join(" | ").toStdString();
    }
}

// The dialogs open centred over the main window wherever it stands, also when shown again; those
// without title-bar buttons of their own carry the close button only, the go-to prompt the usual
// ones.
TEST_F(MainWindowTest, DialogsOpenCentredOverTheMainWindowWithACloseButtonOnly)
{
    // Marked as already run, so showing the window below skips the first activation's load and its
    // site-list dialog.
    AppState().FirstActivation = false;
    // Mask of both minimize and maximize hints; no dialog may carry either one.
    const Qt::WindowFlags minMax = Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint;
    const std::pair<const char*, QDialog*> dialogs[] = {
        {"EnterDirForm", EnterDirForm}, {"ConnectForm", ConnectForm},   {"AllExistsForm", AllExistsForm},
        {"RenameBox", RenameBox},       {"SettingsForm", SettingsForm}, {"AboutForm", AboutForm}};
    // Every dialog customises its title bar: a close button, no minimize or maximize, no
    // context-help button.
    for (const auto& [name, dialog] : dialogs) {
        const Qt::WindowFlags flags = dialog->windowFlags();
        EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint)) << name;
        EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint)) << name;
        EXPECT_FALSE(flags & minMax) << name;
        EXPECT_FALSE(flags.testFlag(Qt::WindowContextHelpButtonHint)) << name;
    }
    form->showNormal();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    // Two different positions and sizes of the main window; each dialog must land within 2 pixels
    // (Manhattan distance) of the main window's frame centre at both.
    for (const QRect at : {QRect(40, 30, 700, 500), QRect(110, 90, 640, 480)}) {
        form->setGeometry(at);
        QCoreApplication::processEvents();
        const QPoint centre = form->frameGeometry().center();
        // The go-to prompt takes the About box's place in this loop; the About box is centred on
        // the screen instead, as DialogsDisableTheMainWindowUntilTheyClose checks.
        for (QDialog* dialog : {static_cast<QDialog*>(EnterDirForm), static_cast<QDialog*>(ConnectForm),
                                static_cast<QDialog*>(AllExistsForm), static_cast<QDialog*>(RenameBox),
                                static_cast<QDialog*>(SettingsForm), static_cast<QDialog*>(GotoDirectoryForm)}) {
            dialog->show();
            QCoreApplication::processEvents();
            const QPoint off = dialog->frameGeometry().center() - centre;
            EXPECT_LE(off.manhattanLength(), 2) << dialog->objectName().toStdString() << " at " << at.x();
            // Moved away by the user, it still comes back centred the next time.
            dialog->move(0, 0);
            dialog->hide();
            QCoreApplication::processEvents();
        }
    }
    // Dialogs shown here disable the main window, as DialogsDisableTheMainWindowUntilTheyClose
    // shows; it is enabled again before teardown.
    form->setEnabled(true);
}

// The title bar's close button of every dialog does what its Cancel does: the dialog goes,
// nothing it holds is applied, the main window is usable again; the target-exists question
// answers Skip and the rename box gives no name.
TEST_F(MainWindowTest, EveryDialogsCloseButtonIsItsCancel)
{
    ShowAndActivate();
    AppState().FirstActivation = false;
    // Closing the dialog's QWindow takes the same path as the title bar's close button; processing
    // events lets the close reach the dialog.
    const auto closeByTitleBar = [](QDialog* dialog) {
        ASSERT_NE(dialog->windowHandle(), nullptr) << dialog->objectName().toStdString();
        dialog->windowHandle()->close();
        QCoreApplication::processEvents();
    };
    // Each dialog paired with the command that opens it; the Settings dialog also gets an edited
    // field so the test can prove the close applies nothing.
    const std::pair<QDialog*, std::function<void()>> modeless[] = {
        {EnterDirForm, [] { MainForm->Parts().LocalPane->MakeDirectory(); }},
        {ConnectForm, [] { MainForm->ShowSiteListDialog(); }},
        {SettingsForm,
         [] {
             MainForm->ShowSettings();
             SettingsForm->Edit1->setText("1234");
         }},
        {AboutForm, [] { MainForm->ShowAbout(); }},
        {GotoDirectoryForm, [] { MainForm->Parts().LocalPane->GoToDirectory(); }},
    };
    // The receive buffer setting before the loop; it must be unchanged afterwards although the
    // Settings dialog held an edited value when it was closed.
    const int32_t recv = AppState().FTPStatus.RecvBufSize;
    for (const auto& [dialog, open] : modeless) {
        // Names the dialog in every failure raised inside this round.
        SCOPED_TRACE(dialog->objectName().toStdString());
        open();
        QCoreApplication::processEvents();
        ASSERT_TRUE(dialog->isVisible());
        closeByTitleBar(dialog);
        EXPECT_FALSE(dialog->isVisible());
        // After each close the main window must be usable again, not left disabled behind a
        // vanished dialog.
        EXPECT_TRUE(form->isEnabled());
    }
    EXPECT_EQ(AppState().FTPStatus.RecvBufSize, recv);

    // A close that is ignored would leave the modal loop running: the watchdog ends it, and the
    // checks below fail instead.
    const auto watchdog = [](QDialog* dialog) {
        // Uses the dialog as the timer's context and fires after 3 seconds; if exec() is still
        // running it ends it with Accepted, which differs from the expected answers, so the test
        // fails instead of hanging.
        QTimer::singleShot(3000, dialog, [dialog] {
            if (dialog->isVisible())
                dialog->done(QDialog::Accepted);
        });
    };
    // Cleared first so eaSkip can only come from the title-bar close.
    AppState().ExistsAnswer = eaNone;
    watchdog(AllExistsForm);
    // A zero-delay timer runs once exec() has entered its modal loop, so the close arrives from
    // inside that loop as a real one would.
    QTimer::singleShot(0, AllExistsForm, [&] { closeByTitleBar(AllExistsForm); });
    AllExistsForm->exec();
    EXPECT_FALSE(AllExistsForm->isVisible());
    EXPECT_EQ(AppState().ExistsAnswer, eaSkip);

    // A name is offered before and another typed during the dialog; the close must return Rejected
    // and leave the field empty, so neither name can be taken for a rename.
    RenameBox->Edit1->setText("offered.txt");
    watchdog(RenameBox);
    QTimer::singleShot(0, RenameBox, [&] {
        RenameBox->Edit1->setText("typed.txt");
        closeByTitleBar(RenameBox);
    });
    EXPECT_EQ(RenameBox->exec(), QDialog::Rejected);
    EXPECT_FALSE(RenameBox->isVisible());
    EXPECT_TRUE(RenameBox->Edit1->text().isEmpty());
}

// No settings file names a folder at the first start: the list and the combo box both show the
// home folder, not the root with an empty combo box.
TEST_F(MainWindowTest, TheFirstStartShowsTheHomeFolderInTheListAndTheCombo)
{
    // The fresh data folder holds no settings file, so no stored local folder exists for this
    // start.
    ShowAndActivate();
    EXPECT_FALSE(AppState().FirstActivation);
    // cleanPath removes any trailing slash from the home path: LocalFolder carries exactly one,
    // while the model path and the combo text carry none.
    const QString home = QDir::cleanPath(QDir::homePath());
    EXPECT_EQ(form->LocalFolder(), home + "/");
    EXPECT_EQ(form->HomeDirModel->filePath(form->HomeDirList->rootIndex()), home);
    EXPECT_EQ(form->HomeDirCombo->currentText(), home);
    // The combo's first entry is the root, with the home folder shown as the current text.
    EXPECT_EQ(form->HomeDirCombo->itemText(0), "/");
}

TEST_F(MainWindowTest, LayoutHasTheDesignSizesAndPaneRules)
{
    // At the design size the panels must take their design sizes exactly.
    form->resize(TMainForm::DesignWidth, TMainForm::DesignHeight);
    form->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(form->StatusPanel->height(), 100);
    EXPECT_EQ(form->QueuePanel->height(), 129);
    EXPECT_EQ(form->HomeDirPanel->width(), 503);

    // Status bar: eight panels side by side, each at least its design width and as wide as its
    // longest text at the font in use; the progress bar over panel 4; the last panel to the
    // right edge (the queue summary fits there whatever its numbers).
    int left = 0;
    // Least widths of status panels 0 to 6; panel 7 takes the rest of the bar and is checked
    // apart. mustFit lists, per panel, the longest texts it must show whole; empty lists check
    // only the width.
    const int widths[] = {120, 180, 100, 90, 130, 40, 160};
    const QStringList mustFit[] = {{"Disconnected", "Opening directory", "Downloading"},
                                   {},
                                   {"00:00:03 Elapsed", "00:00:00 Elapsed", "23:59:59 Elapsed"},
                                   {"100:00:00 Left", "99:59:59 Left", "00:00:-3 Left"},
                                   {},
                                   {"100 %"},
                                   {"Download speed 99999.99 KB/s", "Uploade speed 99999.99 KB/s",
                                    "Download speed 999.99 KB/s", "Download speed 1000.00 KB/s"}};
    // Panels sit edge to edge: each starts where the widths before it add up to, and left carries
    // that sum on to panel 7.
    for (int i = 0; i < 7; ++i) {
        QLabel* panel = form->StatusBar1->Panel(i);
        EXPECT_EQ(panel->geometry().left(), left) << i;
        EXPECT_GE(panel->width(), widths[i]) << i;
        // The text whole inside the frame and the indent.
        for (const QString& text : mustFit[i])
            EXPECT_GE(panel->contentsRect().width() - panel->indent(), panel->fontMetrics().horizontalAdvance(text))
                << text.toStdString() << " in " << panel->width();
        left += panel->width();
    }
    // Panel 7 starts right after panel 6 and ends at the bar's last pixel, also after a resize to
    // a larger window.
    EXPECT_EQ(form->StatusBar1->Panel(7)->geometry().left(), left);
    EXPECT_EQ(form->StatusBar1->Panel(7)->geometry().right(), form->StatusBar1->width() - 1);
    form->resize(1600, 900);
    QCoreApplication::processEvents();
    EXPECT_EQ(form->StatusBar1->Panel(7)->geometry().right(), form->StatusBar1->width() - 1);
    // The summary for an empty queue must fit in panel 7's contents, at whatever width the bar
    // leaves it.
    form->StatusBar1->SetPanelText(7, QueueSummaryText(0, 0));
    EXPECT_GE(form->StatusBar1->Panel(7)->contentsRect().width(),
              form->StatusBar1->Panel(7)->fontMetrics().horizontalAdvance(QueueSummaryText(0, 0)));
    form->resize(TMainForm::DesignWidth, TMainForm::DesignHeight);
    QCoreApplication::processEvents();
    // Panel 5 centres its text; the progress bar is a child of the status bar laid over panel 4,
    // one pixel in from its left and two down, one pixel narrower than it.
    EXPECT_TRUE(form->StatusBar1->Panel(5)->alignment().testFlag(Qt::AlignHCenter));
    EXPECT_EQ(form->ProgressBar1->parentWidget(), form->StatusBar1);
    EXPECT_EQ(form->ProgressBar1->geometry().topLeft(), QPoint(form->StatusBar1->Panel(4)->x() + 1, 2));
    EXPECT_EQ(form->ProgressBar1->width(), form->StatusBar1->Panel(4)->width() - 1);
    // A larger font widens the panels; the progress bar moves along with panel 4.
    {
        // Doubling the font must widen panel 6 to the speed text at that font and move the
        // progress bar with panel 4. The default font is restored afterwards so later checks
        // measure at the usual size.
        QFont big = form->StatusBar1->font();
        big.setPointSizeF(big.pointSizeF() * 2);
        form->StatusBar1->setFont(big);
        QCoreApplication::processEvents();
        const QString speed = "Download speed 99999.99 KB/s";
        EXPECT_GE(form->StatusBar1->Panel(6)->width(), QFontMetrics(big).horizontalAdvance(speed)) ;
        EXPECT_EQ(form->ProgressBar1->x(), form->StatusBar1->Panel(4)->x() + 1);
        form->StatusBar1->setFont(QFont());
        QCoreApplication::processEvents();
    }
    // The progress bar runs from 0 to 100.
    EXPECT_EQ(form->ProgressBar1->minimum(), 0);
    EXPECT_EQ(form->ProgressBar1->maximum(), 100);

    // Columns.
    auto columns = [](QTreeWidget* view) {
        QStringList c;
        for (int i = 0; i < view->columnCount(); ++i)
            c << view->headerItem()->text(i) + "=" + QString::number(view->columnWidth(i));
        return c;
    };
    EXPECT_EQ(columns(form->RemoteDirList), QStringList({"FileName=265", "Size=90", "Modified=150"}));
    // The remote pane's Size header is right-aligned.
    EXPECT_TRUE(form->RemoteDirList->headerItem()->textAlignment(1) & Qt::AlignRight);
    // The queue's design widths are least widths: "Process" and "Status" fit their longest words.
    auto queueCaptions = [&] {
        QStringList c;
        for (int i = 0; i < form->QueueListView->columnCount(); ++i)
            c << form->QueueListView->headerItem()->text(i);
        return c;
    };
    EXPECT_EQ(queueCaptions(), QStringList({"Filename", "Local path", "Size", "Process", "Remote path", "Status"}));
    // Design widths are floors: columns 0, 1, 2 and 4 keep them exactly, while Process and Status
    // may grow to fit their longest words.
    const int queueWidths[] = {200, 275, 100, 60, 275, 100};
    for (int i = 0; i < 6; ++i)
        EXPECT_GE(form->QueueListView->columnWidth(i), queueWidths[i]) << i;
    for (int i : {0, 1, 2, 4})
        EXPECT_EQ(form->QueueListView->columnWidth(i), queueWidths[i]) << i;
    EXPECT_GE(form->QueueListView->columnWidth(3), ColumnWidthFor(form->QueueListView, "Download"));
    // Rebuilds the width from the font: the word's advance plus the focus-frame margin and one
    // pixel on each side, independent of ColumnWidthFor.
    EXPECT_GE(form->QueueListView->columnWidth(3),
              form->QueueListView->fontMetrics().horizontalAdvance("Download") +
                  2 * (form->QueueListView->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1));
    EXPECT_GE(form->QueueListView->columnWidth(5), ColumnWidthFor(form->QueueListView, "Downloading"));
    // Both panes allow extended selection, and the queue selects whole rows.
    EXPECT_EQ(form->RemoteDirList->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(form->HomeDirList->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(form->QueueListView->selectionBehavior(), QAbstractItemView::SelectRows);

    // Both panes: combo at (4,4), its width fixed at creation; the list fills the rest below.
    for (auto [panel, combo, up, list] :
         {std::tuple<QWidget*, QWidget*, QWidget*, QWidget*>{form->HomeDirPanel, form->HomeDirCombo,
                                                             form->HomeDirUpButton, form->HomeDirList},
          std::tuple<QWidget*, QWidget*, QWidget*, QWidget*>{form->RemoteDirPanel, form->RemoteDirCombo,
                                                             form->RemoteDirUpButton, form->RemoteDirList}}) {
        SCOPED_TRACE(panel->objectName().toStdString());
        EXPECT_EQ(combo->pos(), QPoint(4, 4));
        // The combo starts 4 pixels in; the up button follows it after a 4 pixel gap (4 + combo
        // width + 4) and takes the combo's height.
        EXPECT_EQ(up->geometry().topLeft(), QPoint(combo->width() + 8, 4));
        EXPECT_EQ(up->height(), combo->height());
        // The list fills the panel below the combo: the panel height minus the combo, the 4 pixel
        // top margin and the 4 pixel gap, down to the panel's last row.
        EXPECT_EQ(list->height(), panel->height() - combo->height() - 4 - 4);
        EXPECT_EQ(list->geometry().bottom(), panel->height() - 1);
        EXPECT_EQ(list->width(), panel->width());
    }
    // The local combo fills 503 pixels less the up button and three 4 pixel margins: left, between
    // and right.
    EXPECT_EQ(form->HomeDirCombo->width(), 503 - form->HomeDirUpButton->width() - 12);
    const int comboWidth = form->RemoteDirCombo->width();
    // Growing the window keeps the remote combo's width and lets the list take the new room.
    form->resize(TMainForm::DesignWidth + 200, TMainForm::DesignHeight + 100);
    QCoreApplication::processEvents();
    EXPECT_EQ(form->RemoteDirCombo->width(), comboWidth);
    EXPECT_EQ(form->RemoteDirList->height(), form->RemoteDirPanel->height() - form->RemoteDirCombo->height() - 8);
    EXPECT_EQ(form->RemoteDirList->width(), form->RemoteDirPanel->width());
}

// The site file is written in its real record format so the load goes through the same decoding as
// at a real start.
TEST_F(MainWindowTest, FirstActivationLoadsOnceAndShowsTheSiteListDialog)
{
    // One site in the site file: the load shows it in the site list.
    {
        auto st = NewState();
        AddSite(*st, "stored");
        QFile f(dataFolder + "FTPList.dat");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(EncodeSiteRecord(st->FTPSites[0]));
    }
    // A local folder with one file: once the model has loaded the folder in the background, the
    // activation selects that file, which is why the test waits up to 5 seconds.
    const QString folder = quendtest::makeTempDir("local").c_str();
    QFile(folder + "/a.txt").open(QIODevice::WriteOnly);
    form->SetLocalFolder(folder);
    ShowAndActivate();
    // The load found the single site at index 0; the local pane is active, the tray tip says
    // "Disconnected", and the site-list dialog is up with the main window disabled behind it.
    EXPECT_EQ(AppState().LastSiteIndex, 0);
    EXPECT_FALSE(AppState().FirstActivation);
    EXPECT_EQ(AppState().ActivePane, apLocal);
    EXPECT_EQ(AppState().TrayIconData.Tip, "Disconnected");
    EXPECT_TRUE(ConnectForm->isVisible());
    EXPECT_FALSE(form->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->HomeDirList->selectionModel()->selectedRows().isEmpty(); }, 5000));
    EXPECT_EQ(form->HomeDirList->selectionModel()->selectedRows().first().data().toString(), "a.txt");

    // Later activations do nothing: a site added since is not read over.
    AppState().LastSiteIndex = -1;
    // A second activation must not load again: the -1 written into the state is not replaced by
    // the stored site's index.
    form->FormActivate();
    EXPECT_EQ(AppState().LastSiteIndex, -1);
}

// A resumed upload killed mid-way leaves its piece in the temporary folder; the next start
// removes it, as the data files' leftovers, but never a piece of a program still running (its
// pid alive), nor a file that only looks alike.
TEST_F(MainWindowTest, TheStartRemovesThePieceFilesOfKilledRunsOnly)
{
    // The temporary folder is redirected through TMPDIR to an empty folder, so only the files made
    // here can be removed or kept; the old value is restored after the activation.
    const QByteArray oldTmp = qgetenv("TMPDIR");
    const QString tmp = QString::fromStdString(quendtest::makeTempDir("pieces"));
    qputenv("TMPDIR", QFile::encodeName(tmp));
    // A child that exits at once and is reaped gives a process id known to be dead at the time of
    // the check.
    const pid_t dead = ::fork();
    if (dead == 0)
        ::_exit(0);
    ::waitpid(dead, nullptr, 0);
    const QString deadPiece = QStringLiteral("QuendFtp-piece-%1-Ab12Cd").arg(dead);
    // The parent's and this process's ids are alive, so their pieces must stay.
    const QString livePiece = QStringLiteral("QuendFtp-piece-%1-Ef34Gh").arg(::getppid());
    const QString ownPiece = QStringLiteral("QuendFtp-piece-%1-Ij56Kl").arg(::getpid());
    // Also a name whose id part is not a number, and a file outside the naming pattern that
    // carries the dead id; each gets 4096 bytes.
    for (const QString& name : {deadPiece, livePiece, ownPiece, QStringLiteral("QuendFtp-piece-x-Mn78Op"),
                                QStringLiteral("other-%1").arg(dead)}) {
        QFile f(tmp + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'p'));
    }
    ShowAndActivate();
    qputenv("TMPDIR", oldTmp);
    EXPECT_FALSE(AppState().FirstActivation);
    QStringList left = QDir(tmp).entryList(QDir::Files);
    left.sort();
    QStringList expected {livePiece, ownPiece, QStringLiteral("QuendFtp-piece-x-Mn78Op"), QStringLiteral("other-%1").arg(dead)};
    expected.sort();
    // Of the five files only the dead process's piece is gone.
    EXPECT_EQ(left, expected);
}

TEST_F(MainWindowTest, AFailedLoadLeavesTheFirstActivationToBeRunAgain)
{
    // The damaged settings file makes this activation's load fail: one error naming the file, no
    // site-list dialog, and the first activation left pending.
    DamageSettingsFile();
    ShowAndActivate();
    ASSERT_EQ(window.Prompts->Errors().size(), 1);
    EXPECT_TRUE(window.Prompts->Errors()[0].contains("FtpStstus.dat")) << window.Prompts->Errors()[0].toStdString();
    EXPECT_TRUE(AppState().FirstActivation);
    EXPECT_FALSE(ConnectForm->isVisible());
    // With the damaged file gone the load succeeds, so a later activation runs the first
    // activation in full.
    QFile::remove(dataFolder + "FtpStstus.dat");
    form->FormActivate();
    EXPECT_FALSE(AppState().FirstActivation);
    EXPECT_TRUE(ConnectForm->isVisible());
}

// Showing and an explicit activation event arrive together, and three passes run everything
// queued; the failing load must still be reported only once.
TEST_F(MainWindowTest, AFailingLoadIsReportedOnceWhenShowingAndActivationComeTogether)
{
    DamageSettingsFile();
    form->show();
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(form, &activate);
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(window.Prompts->Errors().size(), 1);
}

// The stored site makes the load ask the credential store, whose wait then runs the scripted
// WhileWaiting below.
TEST_F(MainWindowTest, TheKeyringsWaitRunsNeitherTheFirstActivationNorASecondClose)
{
    {
        // A site for the load to ask the keyring about, and settings it then fails on.
        auto st = NewState();
        AddSite(*st, "stored");
        QFile f(dataFolder + "FTPList.dat");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(EncodeSiteRecord(st->FTPSites[0]));
    }
    DamageSettingsFile();
    int waits = 0;
    bool closing = false;
    // What a desktop may deliver while the keyring is waited for: the window activated again
    // (the box of the question closing), and the window manager's close.
    window.Credentials->WhileWaiting = [&] {
        ++waits;
        QEvent activate(QEvent::WindowActivate);
        QCoreApplication::sendEvent(form, &activate);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        if (closing)
            form->close();
    };
    ShowAndActivate();
    ASSERT_EQ(window.Prompts->Errors().size(), 1);  // the activation inside the load's wait ran nothing
    ASSERT_TRUE(AppState().FirstActivation);
    QTest::qWait(600);  // past the hold that follows the failed load's box
    const int waitsAtLoad = waits;
    // From here every credential wait also issues a second close.
    closing = true;
    EXPECT_TRUE(form->close());
    QCoreApplication::processEvents();
    EXPECT_GT(waits, waitsAtLoad);              // the save waited for the keyring too
    EXPECT_EQ(window.Prompts->Errors().size(), 1);   // no load inside the save
    EXPECT_EQ(window.Prompts->Confirms().size(), 1); // one close, one question
    EXPECT_FALSE(form->isVisible());
}

TEST_F(MainWindowTest, AnUnreachableKeyringIsToldOncePerDataFolderAtTheLoadInPlainWords)
{
    // The scripted credential store reports itself unreachable, so the load shows the notice and
    // logs the store's own text.
    window.Credentials->Available = false;
    ShowAndActivate();
    EXPECT_EQ(window.Prompts->Messages(), QStringList({CredentialNoticeText}));
    // The store's own words go to the log, in red.
    const int last = form->LogLineCount() - 1;
    ASSERT_GE(last, 0);
    EXPECT_EQ(form->LogLine(last), "The password keyring cannot be reached: No credential store.");
    EXPECT_EQ(form->LogLineColour(last), QColor(255, 0, 0));
    EXPECT_TRUE(ConnectForm->isVisible());

    // The next start on the same folder says nothing more; another folder is told again.
    for (const bool sameFolder : {true, false}) {
        DestroyForms();
        clienttest::ResetState();
        window = clienttest::CreateScriptedForms();
        form = MainForm;
        window.Credentials->Available = false;
        AppState().DataFolder =
            sameFolder ? dataFolder : QString::fromStdString(quendtest::makeTempDir("other-data")) + "/";
        ShowAndActivate();
        EXPECT_EQ(window.Prompts->Messages().size(), sameFolder ? 0 : 1) << sameFolder;
    }
}

// Skips the first activation, lists the empty remote root and shows the connected state, then
// makes the local pane active so the click must switch it.
TEST_F(MainWindowTest, AClickBelowTheRowsMakesTheRemotePaneActive)
{
    AppState().FirstActivation = false;
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    window.Ftp->Up = true;
    form->RefreshRemoteDir();  // an empty folder
    form->Parts().Views->ShowConnectedState();
    AppState().ActivePane = apLocal;
    form->Parts().Views->ShowActivePane(apLocal, true);
    ASSERT_EQ(form->RemoteDirList->topLevelItemCount(), 0);
    // A click inside the remote viewport where no row exists must still make the remote pane
    // active and swap download on and upload off.
    QTest::mouseClick(form->RemoteDirList->viewport(), Qt::LeftButton, {}, QPoint(30, 30));
    EXPECT_EQ(AppState().ActivePane, apRemote);
    EXPECT_TRUE(form->ToolButton7->isEnabled());
    EXPECT_FALSE(form->ToolButton6->isEnabled());
    EXPECT_TRUE(form->Download2->isEnabled());
    // F5 now refreshes the remote pane.
    window.Ftp->Commands.clear();
    QTest::keyClick(form, Qt::Key_F5);
    EXPECT_EQ(window.Ftp->CountOf("LIST"), 1);
}

// What a pane command did, told by its effects: the refresh lists, the openers show the name
// prompt in their mode.
QStringList PaneCommandEffects(const clienttest::TScriptedFtpEngine& ftp)
{
    // Maps a pane command's visible effects to the handler it stands for: a LIST sent means the
    // remote refresh, and a visible name prompt is read by its mode. An empty result means the key
    // did nothing seen from here.
    QStringList calls;
    if (ftp.CountOf("LIST") > 0)
        calls << "RefreshRemoteDir";
    if (EnterDirForm->isVisible()) {
        switch (AppState().EnterDirMode) {
        case edLocalRename: calls << "Rename2Click"; break;
        case edLocalMakeDir: calls << "MakeDirectory1Click"; break;
        case edRemoteRename: calls << "Rename1Click"; break;
        case edRemoteMakeDir: calls << "MakeDir1Click"; break;
        default: calls << "prompt"; break;
        }
    }
    return calls;
}

TEST_F(MainWindowTest, PaneCommandsFollowTheActivePane)
{
    // A local folder with one file, made current once the model has loaded it, and a remote
    // listing with one row, so both renames have a target.
    const QString folder = quendtest::makeTempDir("local").c_str();
    QFile(folder + "/a.txt").open(QIODevice::WriteOnly);
    form->SetLocalFolder(folder);
    AppState().FirstActivation = false;
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    // A selected local item and a listed, selected remote row for the renames.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->HomeDirModel->rowCount(form->HomeDirList->rootIndex()) > 0; }, 5000));
    form->HomeDirList->setCurrentIndex(form->HomeDirModel->index(0, 0, form->HomeDirList->rootIndex()));
    clienttest::TScriptedFtpEngine& ftp = *window.Ftp;
    ftp.Dirs["/"] = {clienttest::UnixLine('-', 10, "r.txt")};
    ftp.Up = true;
    form->RefreshRemoteDir();
    // One key press: the active pane, whether the scripted engine is connected, whether a transfer
    // runs, the key, and the effects expected.
    struct Case {
        int pane;
        bool connected;
        bool transfer;
        Qt::Key key;
        QStringList calls;
    };
    // Local commands work with or without a connection and even during a transfer; local F5 shows
    // no remote effect. Remote commands need a connection and no transfer. Pane 0 is neither pane,
    // so nothing happens.
    const Case cases[] = {
        {apLocal, false, false, Qt::Key_F6, {"Rename2Click"}},
        {apLocal, false, true, Qt::Key_F7, {"MakeDirectory1Click"}},
        {apLocal, false, false, Qt::Key_F5, {}},
        {apRemote, true, false, Qt::Key_F5, {"RefreshRemoteDir"}},
        {apRemote, true, false, Qt::Key_F6, {"Rename1Click"}},
        {apRemote, true, false, Qt::Key_F7, {"MakeDir1Click"}},
        {apRemote, false, false, Qt::Key_F5, {}},
        {apRemote, false, false, Qt::Key_F6, {}},
        {apRemote, false, false, Qt::Key_F7, {}},
        {apRemote, true, true, Qt::Key_F5, {}},
        {apRemote, true, true, Qt::Key_F6, {}},
        {apRemote, true, true, Qt::Key_F7, {}},
        {0, true, false, Qt::Key_F5, {}},
        {0, true, false, Qt::Key_F6, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pane " << c.pane << " key " << c.key << " connected " << c.connected
                                        << " transfer " << c.transfer);
        // Every case starts alike: the remote row selected, no recorded commands and no prompt
        // mode left from the case before.
        form->RemoteDirList->topLevelItem(0)->setSelected(true);
        ftp.Commands.clear();
        AppState().EnterDirMode = 0;
        AppState().ActivePane = c.pane;
        AppState().TransferActive = c.transfer;
        ftp.Up = c.connected;
        QTest::keyClick(form, c.key);
        EXPECT_EQ(PaneCommandEffects(ftp), c.calls);
        // A prompt opened by this case is dismissed through its Button2Click handler; the assert
        // then checks the main window was enabled again, as the next case needs it.
        if (EnterDirForm->isVisible())
            EnterDirForm->Button2Click();
        ASSERT_TRUE(form->isEnabled());
    }
}

TEST_F(MainWindowTest, RemoteRefreshSelectsTheFirstRowAndLocalRefreshFocusesTheList)
{
    // The window must be active for the focus check at the end.
    AppState().FirstActivation = false;
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    AppState().ActivePane = apRemote;
    clienttest::TScriptedFtpEngine& ftp = *window.Ftp;
    ftp.Up = true;
    // An empty listing still sends LIST but has no row to select.
    form->Parts().PaneCommands->Refresh();  // no rows: passed over
    EXPECT_EQ(ftp.CountOf("LIST"), 1);
    EXPECT_EQ(form->RemoteDirList->topLevelItemCount(), 0);
    ftp.Dirs["/"] = {clienttest::UnixLine('-', 1, "a"), clienttest::UnixLine('-', 1, "b")};
    form->Parts().PaneCommands->Refresh();
    ASSERT_EQ(form->RemoteDirList->topLevelItemCount(), 2);
    // With two rows the refresh selects the first.
    EXPECT_TRUE(form->RemoteDirList->topLevelItem(0)->isSelected());

    AppState().ActivePane = apLocal;
    form->Parts().PaneCommands->Refresh();
    // The local refresh moves keyboard focus to the local list.
    EXPECT_TRUE(form->HomeDirList->hasFocus());
}

// The busy moments of the remote pane, by objectName: a listing waits (it holds the server),
// a run works.
TEST_F(MainWindowTest, ListingAndRunStatesSwitchTheirControls)
{
    // A connected, remote-active window, so every control named below starts enabled.
    TMainWindowViews& views = *form->Parts().Views;
    TRemoteSequence& sequence = form->Parts().RemoteSequence;
    window.Ftp->Up = true;
    AppState().ActivePane = apRemote;
    views.ShowConnectedState();
    // Transfer queue's menu items follow its button: no run can start while the server is held.
    const char* queueRun[] = {"ransferqueue1", "TransferQueue1"};
    const char* listing[] = {"RemoteDirUpButton", "RemoteDirCombo", "ToolButton7", "ToolButton8", "ToolButton15"};
    // Holding a lease from the remote sequence stands for a running listing; resetting the
    // optional gives the lease back.
    std::optional<TRemoteSequence::TLease> lease = sequence.TryBegin();
    for (const char* name : listing)
        EXPECT_FALSE(find<QWidget>(name)->isEnabled()) << name;
    for (const char* name : queueRun)
        EXPECT_FALSE(find<QAction>(name)->isEnabled()) << name;
    // Removing from the queue stays possible while the server is held.
    EXPECT_TRUE(find<QWidget>("ToolButton16")->isEnabled());
    lease.reset();
    for (const char* name : listing)
        EXPECT_TRUE(find<QWidget>(name)->isEnabled()) << name;
    for (const char* name : queueRun)
        EXPECT_TRUE(find<QAction>(name)->isEnabled()) << name;

    const char* navigation[] = {"MakeDir1", "Rename1", "Delete1", "ChangeDirUp1", "GotoDirectory1", "Homedirectory1",
                                "Refresh1", "Makedirectory2", "Rename3", "Refresh3", "Delete3"};
    // A queue run: the run flag, a lease and the run view together. Navigation and the remote
    // folder controls are off, while download and adding to the queue stay on.
    AppState().QueueRunActive = true;
    std::optional<TRemoteSequence::TLease> run = sequence.TryBegin();
    views.ShowRunInProgress(true);
    EXPECT_FALSE(find<QWidget>("RemoteDirCombo")->isEnabled());
    EXPECT_FALSE(find<QWidget>("RemoteDirUpButton")->isEnabled());
    EXPECT_FALSE(find<QWidget>("ToolButton8")->isEnabled());
    for (const char* name : queueRun)
        EXPECT_FALSE(find<QAction>(name)->isEnabled()) << name;
    for (const char* name : navigation)
        EXPECT_FALSE(form->findChild<QAction*>(name)->isEnabled()) << name;
    EXPECT_TRUE(form->Download1->isEnabled());
    EXPECT_TRUE(form->AddtoQueue1->isEnabled());
    EXPECT_TRUE(form->ToolButton7->isEnabled());
    // The pane-routed commands act on the local pane meanwhile.
    AppState().ActivePane = apLocal;
    views.ShowActivePane(apLocal, true);
    EXPECT_TRUE(form->Makedirectory2->isEnabled());
    EXPECT_TRUE(form->ToolButton6->isEnabled());
    // The run ends in reverse: the flags, then the lease, then the run view, after which every
    // navigation action is enabled again.
    AppState().ActivePane = apRemote;
    AppState().QueueRunActive = false;
    run.reset();
    views.ShowRunInProgress(false);
    EXPECT_TRUE(find<QWidget>("RemoteDirCombo")->isEnabled());
    for (const char* name : navigation)
        EXPECT_TRUE(form->findChild<QAction*>(name)->isEnabled()) << name;
}

// A menu command whose engine call fails ends in the error report at the command's own boundary.
TEST_F(MainWindowTest, AFailedCommandEndsInTheErrorReportAndNotInTheEventLoop)
{
    // Connected, with a home folder the scripted engine refuses: triggering the menu item must end
    // in one error prompt carrying the server's reply.
    AppState().FirstActivation = false;
    form->show();
    window.Ftp->Up = true;
    form->Parts().Views->ShowConnectedState();
    AppState().SiteHomeDir = "/missing";
    form->Homedirectory1->trigger();
    EXPECT_EQ(window.Prompts->Errors(), QStringList({"550 Failed to change directory."}));
}

TEST_F(MainWindowTest, CloseWithoutTransferSavesWithoutAQuestion)
{
    ShowAndActivate();
    EXPECT_TRUE(form->close());
    EXPECT_TRUE(Saved());
    EXPECT_TRUE(window.Prompts->Confirms().isEmpty());
    EXPECT_FALSE(AppState().StopRequested);
}

TEST_F(MainWindowTest, CloseDuringTransferAsksAndOnlyYesStopsAndSaves)
{
    // A transfer is marked active and the first answer is No: the close is refused, nothing is
    // saved, nothing stopped, and the window stays.
    ShowAndActivate();
    AppState().TransferActive = true;
    window.Prompts->ConfirmAnswers = {false};
    EXPECT_FALSE(form->close());
    EXPECT_EQ(window.Prompts->Confirms(), QStringList({"File transfer in process! Close Quend FTP client?"}));
    EXPECT_FALSE(Saved());
    EXPECT_FALSE(AppState().StopRequested);
    EXPECT_TRUE(form->isVisible());

    // A Yes asks a second time, stops the transfer, clears the active flag, and saves before
    // closing.
    window.Prompts->ConfirmAnswers = {true};
    EXPECT_TRUE(form->close());
    EXPECT_EQ(window.Prompts->Confirms().size(), 2);
    // Yes stops the transfer first.
    EXPECT_TRUE(AppState().StopRequested);
    EXPECT_FALSE(AppState().TransferActive);
    EXPECT_TRUE(Saved());
}

TEST_F(MainWindowTest, AFailedSaveOffersToCloseWithoutSaving)
{
    // The save's target folder is really a file, so writing fails and the close asks whether to
    // quit unsaved.
    ShowAndActivate();
    // A file stands where the data folder should be: nothing can be written into it.
    const QString blocked = dataFolder + "not-a-folder";
    QFile(blocked).open(QIODevice::WriteOnly);
    AppState().DataFolder = blocked + "/";
    window.Prompts->ConfirmAnswers = {false};
    EXPECT_FALSE(form->close());
    ASSERT_EQ(window.Prompts->Confirms().size(), 1);
    const QString asked = window.Prompts->Confirms()[0];
    EXPECT_TRUE(asked.startsWith("Could not save")) << asked.toStdString();
    EXPECT_TRUE(asked.endsWith("Close Quend FTP client without saving?")) << asked.toStdString();
    EXPECT_TRUE(form->isVisible());
    // The way out.
    window.Prompts->ConfirmAnswers = {true};
    EXPECT_TRUE(form->close());
    EXPECT_FALSE(form->isVisible());
}

TEST_F(MainWindowTest, TrayHidesAndComesBackAndRightClicksGrowTheTipTo63)
{
    // The tray is pinned available, so hiding shows the icon with the status text as its tip.
    TTrayIcon::SetAvailableOverride(true);
    ShowAndActivate();
    form->HideToTray();
    EXPECT_TRUE(AppState().InTray);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(form->TrayIcon()->Shown());
    EXPECT_EQ(form->TrayIcon()->Tip(), "Disconnected");

    // Each right click appends " da", capped at 63 characters: "Disconnected" has 12, so 17 clicks
    // reach 63 (12 + 17 * 3) and the other 13 change nothing, left(63) trimming each append.
    for (int i = 0; i < 30; ++i) {
        const QString before = AppState().TrayIconData.Tip;
        emit form->TrayIcon()->RightButtonDown();
        EXPECT_EQ(AppState().TrayIconData.Tip, (before + " da").left(63));
    }
    EXPECT_EQ(AppState().TrayIconData.Tip.size(), 63);
    EXPECT_EQ(form->TrayIcon()->Tip(), AppState().TrayIconData.Tip);

    // A left click brings the window back and removes the icon; the grown tip is kept for the next
    // use.
    emit form->TrayIcon()->LeftButtonDown();
    EXPECT_FALSE(AppState().InTray);
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->TrayIcon()->Shown());
    // The tip stays between uses.
    EXPECT_EQ(AppState().TrayIconData.Tip.size(), 63);
}

TEST_F(MainWindowTest, WithoutATrayTheWindowIsNotHidden)
{
    // With the tray pinned unavailable, hiding to the tray does nothing: no icon, no tray flag,
    // and the window stays visible.
    TTrayIcon::SetAvailableOverride(false);
    ShowAndActivate();
    form->HideToTray();
    EXPECT_FALSE(AppState().InTray);
    EXPECT_FALSE(form->TrayIcon()->Shown());
    EXPECT_FALSE(form->isHidden());
}

TEST_F(MainWindowTest, MinimizeFollowsTheTraySetting)
{
    TTrayIcon::SetAvailableOverride(true);
    ShowAndActivate();
    // With the setting at 0 a minimize stays a plain minimize.
    AppState().FTPStatus.MinimizeToTray = 0;
    form->setWindowState(Qt::WindowMinimized);
    QCoreApplication::processEvents();
    EXPECT_FALSE(AppState().InTray);
    EXPECT_FALSE(form->TrayIcon()->Shown());
    EXPECT_FALSE(form->isHidden());

    // The window is restored first so the next minimize is a real state change.
    form->setWindowState(Qt::WindowNoState);
    QCoreApplication::processEvents();
    AppState().FTPStatus.MinimizeToTray = 2;  // any nonzero byte
    form->setWindowState(Qt::WindowMinimized);
    QCoreApplication::processEvents();
    EXPECT_TRUE(AppState().InTray);
    EXPECT_TRUE(form->TrayIcon()->Shown());
    EXPECT_TRUE(form->isHidden());
    // Back from the tray it is a normal window again, not a minimized one.
    form->TrayIconMessage(true);
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->windowState().testFlag(Qt::WindowMinimized));
    EXPECT_FALSE(AppState().InTray);
}

TEST_F(MainWindowTest, DestroyRemovesTheTrayIcon)
{
    // Destroying the form removes an icon that is shown.
    TTrayIcon::SetAvailableOverride(true);
    ShowAndActivate();
    form->HideToTray();
    ASSERT_TRUE(form->TrayIcon()->Shown());
    form->FormDestroy();
    EXPECT_FALSE(form->TrayIcon()->Shown());
}

TEST_F(MainWindowTest, DialogsDisableTheMainWindowUntilTheyClose)
{
    ShowAndActivate();
    // While the Settings dialog is up the main window is disabled but the dialog itself works; its
    // Button2 closes it and enables the window again.
    form->ShowSettings();
    EXPECT_FALSE(form->isEnabled());
    EXPECT_TRUE(SettingsForm->isVisible());
    EXPECT_TRUE(SettingsForm->isEnabled());
    SettingsForm->Button2->click();
    EXPECT_TRUE(form->isEnabled());
    EXPECT_FALSE(SettingsForm->isVisible());

    form->ShowAbout();
    EXPECT_FALSE(form->isEnabled());
    EXPECT_TRUE(AboutForm->isVisible());
    const QRect screen = form->screen()->geometry();
    // The About box is centred on the screen, not on the main window, with halves rounded to the
    // even neighbour: for example 512 - 150.5 = 361.5 rounds to 362.
    EXPECT_EQ(AboutForm->pos(), QPoint(RoundHalfEven(screen.width() / 2.0 - AboutForm->width() / 2.0),
                                       RoundHalfEven(screen.height() / 2.0 - AboutForm->height() / 2.0)));
    AboutForm->Button1->click();
    EXPECT_TRUE(form->isEnabled());
    EXPECT_FALSE(AboutForm->isVisible());

    // Escape in a dialog is its Cancel: the main window never stays disabled.
    form->ShowSettings();
    // Escape must close the dialog as Cancel does and enable the main window again.
    QTest::keyClick(SettingsForm, Qt::Key_Escape);
    EXPECT_TRUE(form->isEnabled());
}

TEST(RoundHalfEvenTest, HalvesGoToTheEvenNeighbour)
{
    // Exact halves go to the even whole number (2.5 to 2, 3.5 to 4, -0.5 to 0); other values go to
    // the nearest one.
    EXPECT_EQ(RoundHalfEven(2.5), 2);
    EXPECT_EQ(RoundHalfEven(3.5), 4);
    EXPECT_EQ(RoundHalfEven(-0.5), 0);
    EXPECT_EQ(RoundHalfEven(10.4), 10);
    EXPECT_EQ(RoundHalfEven(10.6), 11);
}

TEST(StartUpTest, CreateFormsMakesEachWindowOnceMainWindowFirstAndActivatesLater)
{
    // The real start-up creation, not the scripted one; each global form pointer is set.
    clienttest::ResetState();
    CreateForms();
    ASSERT_NE(MainForm, nullptr);
    ASSERT_NE(AboutForm, nullptr);
    ASSERT_NE(SettingsForm, nullptr);
    // The application title names the boxes. Qt's display name stays unset: the platform would
    // append it to every window title.
    EXPECT_EQ(ApplicationTitle(), "Quend FTP client");
    // Equal here means no separate display name was set, so window titles carry only their own
    // text.
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
    // No children of the main window (its disabling would disable them), but kept above it.
    EXPECT_EQ(SettingsForm->parentWidget(), nullptr);
    EXPECT_EQ(AboutForm->parentWidget(), nullptr);
    // The first activation is pending until events are processed; it then shows the site-list
    // dialog as a transient of the main window.
    MainForm->show();
    EXPECT_TRUE(AppState().FirstActivation);  // the activation waits for the message loop
    QCoreApplication::processEvents();
    EXPECT_FALSE(AppState().FirstActivation);
    ASSERT_TRUE(ConnectForm->isVisible());
    EXPECT_EQ(ConnectForm->windowHandle()->transientParent(), MainForm->windowHandle());
    DestroyForms();
    // Destroying the forms resets the global pointer to null.
    EXPECT_EQ(MainForm, nullptr);
}

TEST(DataFolderTest, RecordedPathGetsOneTrailingSlashAndEmptyFallsBack)
{
    // One trailing slash is added when missing and never doubled; an empty path falls back to a
    // folder ending in "/QuendFtp/" that exists after the call.
    EXPECT_EQ(RegistryPath::DataFolderFor("/opt/quend"), "/opt/quend/");
    EXPECT_EQ(RegistryPath::DataFolderFor("/opt/quend/"), "/opt/quend/");
    const QString fallback = RegistryPath::DataFolderFor("");
    EXPECT_TRUE(fallback.endsWith("/QuendFtp/"));
    EXPECT_TRUE(QDir(fallback).exists());

    {
        // The settings object is scoped so it is destroyed, and what it wrote is stored, before
        // the path is read back.
        QSettings settings("QuendFtp", "QuendFtp");
        settings.setValue("path", "/srv/quend-data");
    }
    EXPECT_EQ(RegistryPath::ReadDataPath(), "/srv/quend-data");
    clienttest::ResetState();
    {
        // A main window built directly picks up the stored path with the slash added; it is
        // destroyed at the end of the block.
        TMainForm window;
        EXPECT_EQ(AppState().DataFolder, "/srv/quend-data/");
    }
    {
        QSettings settings("QuendFtp", "QuendFtp");
        // The key is removed again so later tests see no stored path.
        settings.remove("path");
    }
    EXPECT_EQ(RegistryPath::ReadDataPath(), "");
}

}  // namespace

namespace {

// The whole window renders; with QUEND_SCREENSHOT=<file.png> the picture is also saved (for
// looking at the window under a virtual display).
TEST(MainWindowPictureTest, TheWindowRendersAndCanBeSaved)
{
    // The real forms at a fixed size, enabled again after the first activation's dialog, then fed
    // received and sent protocol lines and a status change so the log and status bar hold content.
    clienttest::ResetState();
    CreateForms();
    MainForm->resize(1280, 800);
    MainForm->show();
    QCoreApplication::processEvents();
    MainForm->setEnabled(true);
    for (const char* line : {"220 pyftpdlib ready.\r\n", "331 Username ok, send password.\r\n"})
        MainForm->NetLogEvent1Received(line);
    MainForm->NetLogEvent1Sent("USER anonymous\r\n");
    MainForm->NetFTP1Status(0, "Connected.");
    QCoreApplication::processEvents();
    // grab() renders the whole window into a pixmap of the window's own size; the file is written
    // only when QUEND_SCREENSHOT names one.
    const QPixmap picture = MainForm->grab();
    EXPECT_EQ(picture.size(), MainForm->size());
    const QByteArray target = qgetenv("QUEND_SCREENSHOT");
    if (!target.isEmpty()) {
        EXPECT_TRUE(picture.save(QString::fromLocal8Bit(target)));
    }
    DestroyForms();
}

}  // namespace

namespace {

// The real data files behind the window: what the close writes, the next start reads back.
TEST(MainWindowDataFilesTest, TheCloseSavesAndTheNextFirstActivationLoads)
{
    // The stored path points the real start-up at this folder; no trailing slash is given, since
    // one is added on reading.
    const QString folder = QString::fromStdString(quendtest::makeTempDir("data"));
    const QString local = QString::fromStdString(quendtest::makeTempDir("localpane"));
    {
        QSettings settings("QuendFtp", "QuendFtp");
        settings.setValue("path", folder);
    }
    // The credential store may be unreachable outside the keyring wrapper: its notice is answered.
    QTimer closer;
    // Every 20 ms an active modal message box is answered with Ok, so a notice never blocks the
    // start or the close.
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->done(QMessageBox::Ok);
    });
    closer.start(20);

    clienttest::ResetState();
    CreateForms();
    MainForm->show();
    QCoreApplication::processEvents();
    ASSERT_FALSE(AppState().FirstActivation);
    // Values changed before the close; the close must write the settings file they are stored in.
    AppState().FTPStatus.RecvBufSize = 8192;
    AppState().FTPStatus.SendBufSize = 1024;
    AppState().FTPStatus.MinimizeToTray = 1;
    MainForm->SetLocalFolder(local);
    MainForm->setEnabled(true);
    EXPECT_TRUE(MainForm->close());
    DestroyForms();
    EXPECT_TRUE(QFile::exists(folder + "/FtpStstus.dat"));

    // A second real start in the same folder: the first activation loads the values back, and the
    // engine takes its buffer sizes from them.
    clienttest::ResetState();
    CreateForms();
    MainForm->show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(AppState().FirstActivation);
    EXPECT_EQ(AppState().FTPStatus.MinimizeToTray, 1);
    EXPECT_EQ(MainForm->Parts().Engine->RecvBufferSize(), 8192);
    EXPECT_EQ(MainForm->Parts().Engine->SendBufferSize(), 1024);
    EXPECT_EQ(MainForm->LocalFolder(), local + "/");
    DestroyForms();
    // Removes the stored path so other tests use the fallback folder again.
    QSettings("QuendFtp", "QuendFtp").remove("path");
}

}  // namespace
