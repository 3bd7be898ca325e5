// The local pane in the real window on a real folder: browsing, reading again, going to a
// typed folder, making and renaming through the name prompt, the trash, the drag rules, the
// active pane and the Delete command of the active pane. The folder view reads in the
// background: every wait is for its state, never for a fixed time.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <sys/stat.h>

#include "ClientTestUtil.h"
#include "FTPMain.h"
#include "ListClicks.h"
#include "MainWindowViews.h"
#include "ScriptedWindow.h"
#include "TestEnv.h"
#include "dialogs/EnterDir.h"
#include "dialogs/GotoDirForm.h"
#include "work/LocalPane.h"

namespace {

using clienttest::UnixLine;

// An environment variable set for one scope and put back after it.
class TScopedEnv {
public:
    TScopedEnv(const char* name, const std::optional<QByteArray>& value) : FName(name)
    {
        if (qEnvironmentVariableIsSet(name))
            FOld = qgetenv(name);
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    ~TScopedEnv()
    {
        if (FOld)
            qputenv(FName, *FOld);
        else
            qunsetenv(FName);
    }
    TScopedEnv(const TScopedEnv&) = delete;
    TScopedEnv& operator=(const TScopedEnv&) = delete;

private:
    const char* FName;
    std::optional<QByteArray> FOld;
};

// A HOME of its own with no ~/.local/share, and a current folder of its own, for one scope.
class TPrivateHome {
public:
    TPrivateHome()
        : FRoot(QString::fromStdString(quendtest::makeTempDir("home"))),
          FData("XDG_DATA_HOME", std::nullopt),
          FOldCwd(QDir::currentPath())
    {
        QDir().mkpath(Home());
        QDir().mkpath(Cwd());
        QDir::setCurrent(Cwd());
    }
    ~TPrivateHome() { QDir::setCurrent(FOldCwd); }
    QString Home() const { return FRoot + "/home"; }
    QString Cwd() const { return FRoot + "/cwd"; }
    QString Trash() const { return Home() + "/.local/share/Trash"; }

private:
    QString FRoot;
    TScopedEnv FHome{"HOME", FRoot.toUtf8() + "/home"};
    TScopedEnv FData;
    QString FOldCwd;
};

class LocalPaneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clienttest::ResetState();
        window = clienttest::CreateScriptedForms();
        form = MainForm;
        AppState().FirstActivation = false;
        folder = QString::fromStdString(quendtest::makeTempDir("local"));
        QDir().mkpath(folder + "/sub");
        for (const char* name : {"a.txt", "b.txt", ".hidden", "sub/inner.txt"})
            Touch(folder + "/" + name);
    }
    void TearDown() override { DestroyForms(); }

    static void Touch(const QString& path)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    QStringList Rows() const
    {
        QStringList names;
        const QModelIndex root = form->HomeDirList->rootIndex();
        for (int r = 0; r < form->HomeDirModel->rowCount(root); ++r)
            names << form->HomeDirModel->index(r, 0, root).data().toString();
        names.sort();
        return names;
    }
    // Shows dir and waits until the view lists `rows`.
    void Show(const QString& dir, QStringList rows)
    {
        form->SetLocalFolder(dir);
        WaitForRows(std::move(rows));
    }
    void WaitForRows(QStringList rows)
    {
        rows.sort();
        EXPECT_TRUE(QTest::qWaitFor([&] { return Rows() == rows; }, 5000)) << Rows().join(",").toStdString();
    }
    QModelIndex Index(const QString& name) const { return form->HomeDirModel->index(folder + "/" + name); }
    // Exactly these items selected; the current item is `current` (selected or not).
    void Select(const QStringList& names, const QString& current = QString())
    {
        QItemSelectionModel* selection = form->HomeDirList->selectionModel();
        if (!current.isEmpty())
            selection->setCurrentIndex(Index(current), QItemSelectionModel::NoUpdate);
        selection->clearSelection();
        for (const QString& name : names)
            selection->select(Index(name), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    void PressDelete()
    {
        AppState().ActivePane = apLocal;
        form->ToolButton18->setEnabled(true);
        form->ToolButton18->click();
    }

    clienttest::TScriptedWindow window;
    TMainForm* form = nullptr;
    QString folder;
};

TEST_F(LocalPaneTest, BrowsingShowsHiddenItemsAndStopsAtTheRoot)
{
    Show(folder, {".hidden", "a.txt", "b.txt", "sub"});
    form->HomeDirListDblClick(folder + "/a.txt");  // a file: nothing
    EXPECT_EQ(form->LocalFolder(), folder + "/");
    form->HomeDirListDblClick(folder + "/sub");
    WaitForRows({"inner.txt"});
    EXPECT_EQ(form->LocalFolder(), folder + "/sub/");
    // The chooser shows the way down from "/" with the folder chosen.
    EXPECT_EQ(form->HomeDirCombo->currentText(), folder + "/sub");
    EXPECT_EQ(form->HomeDirCombo->itemText(0), "/");
    EXPECT_EQ(form->HomeDirCombo->maxVisibleItems(), 8);

    form->HomeDirUpButton->click();
    WaitForRows({".hidden", "a.txt", "b.txt", "sub"});
    EXPECT_EQ(form->LocalFolder(), folder + "/");
    // An entry chosen in the chooser: the list follows.
    form->HomeDirListDblClick(folder + "/sub");
    const int parentEntry = form->HomeDirCombo->count() - 2;
    EXPECT_EQ(form->HomeDirCombo->itemText(parentEntry), folder);
    emit form->HomeDirCombo->activated(parentEntry);
    EXPECT_EQ(form->LocalFolder(), folder + "/");

    for (int i = 0; i < 40; ++i)
        form->Parts().LocalPane->GoUp();
    EXPECT_EQ(form->LocalFolder(), "/");
    form->HomeDirUpButtonClick();
    EXPECT_EQ(form->LocalFolder(), "/");
    EXPECT_EQ(form->HomeDirCombo->count(), 1);
}

// The settings file keeps 150 bytes of the pane's folder and never a cut one: the pane says so
// when it goes past that, once, not at every step deeper.
TEST_F(LocalPaneTest, GoingPastTheFolderLengthTheSettingsFileKeepsIsTold)
{
    const QString base = folder + "/";
    ASSERT_LT(base.toUtf8().size(), 140);
    const QString fits = base + QString(150 - 1 - base.toUtf8().size(), 'f') + "/";
    const QString over = fits + "g/";
    const QString deeper = over + "h/";
    ASSERT_EQ(fits.toUtf8().size(), 150);
    ASSERT_TRUE(QDir().mkpath(deeper));
    const int before = form->LogLineCount();
    form->HomeDirListDblClick(fits.chopped(1));
    EXPECT_EQ(form->LocalFolder(), fits);
    EXPECT_EQ(form->LogLineCount(), before);
    form->HomeDirListDblClick(over.chopped(1));
    EXPECT_EQ(form->LocalFolder(), over);
    ASSERT_EQ(form->LogLineCount(), before + 1);
    EXPECT_TRUE(form->LogLine(before).contains("is 152 bytes long; the settings file keeps at most 150."))
        << form->LogLine(before).toStdString();
    form->HomeDirListDblClick(deeper.chopped(1));
    form->HomeDirUpButton->click();
    EXPECT_EQ(form->LogLineCount(), before + 1);
}

TEST_F(LocalPaneTest, RefreshReadsTheFolderAgainAndKeepsTheCurrentItem)
{
    // A folder view that does not follow the file system by itself: only a new reading shows
    // what came.
    form->HomeDirModel->setOption(QFileSystemModel::DontWatchForChanges, true);
    Show(folder, {".hidden", "a.txt", "b.txt", "sub"});
    form->HomeDirList->setCurrentIndex(Index("b.txt"));
    Touch(folder + "/new.txt");
    form->Parts().LocalPane->RefreshLocalList();
    WaitForRows({".hidden", "a.txt", "b.txt", "new.txt", "sub"});
    EXPECT_EQ(form->HomeDirList->currentIndex().data().toString(), "b.txt");
}

// Readings asked for back to back (a run reads the folder again after each entry and at its end)
// must leave the folder view following the file system: a file another process makes shows
// without Refresh.
TEST_F(LocalPaneTest, ReadingsBackToBackKeepThePaneFollowingOtherPrograms)
{
    Show(folder, {".hidden", "a.txt", "b.txt", "sub"});
    int made = 0;
    for (const int readings : {1, 2, 3, 5}) {
        SCOPED_TRACE(readings);
        for (int i = 0; i < readings; ++i)
            form->Parts().LocalPane->RefreshLocalList();
        QCoreApplication::processEvents();
        const QString name = QString("made%1.txt").arg(made++);
        ASSERT_EQ(QProcess::execute("/bin/sh", {"-c", "echo x > \"$1\"", "sh", folder + "/" + name}), 0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return Rows().contains(name); }, 3000)) << Rows().join(",").toStdString();
    }
}

TEST_F(LocalPaneTest, GotoTakesFoldersOnlyAndKeepsTheWindowUsable)
{
    Show(folder, {".hidden", "a.txt", "b.txt", "sub"});
    form->Parts().LocalPane->GoToDirectory();
    ASSERT_TRUE(GotoDirectoryForm->isVisible());
    EXPECT_EQ(GotoDirectoryForm->Edit1->text(), folder);
    EXPECT_TRUE(form->isEnabled());

    GotoDirectoryForm->Edit1->setText(folder + "/a.txt");
    GotoDirectoryForm->Button1->click();
    EXPECT_EQ(window.Prompts->Messages(), QStringList({"Directory " + folder + "/a.txt does not exists"}));
    EXPECT_TRUE(GotoDirectoryForm->isVisible());

    GotoDirectoryForm->Edit1->setText(folder + "/sub");
    GotoDirectoryForm->Button1->click();
    EXPECT_FALSE(GotoDirectoryForm->isVisible());
    EXPECT_EQ(form->LocalFolder(), folder + "/sub/");
}

TEST_F(LocalPaneTest, MakeAndRenameThroughTheNamePromptInAFolderAndInTheRoot)
{
    Show(folder, {".hidden", "a.txt", "b.txt", "sub"});
    form->Parts().LocalPane->MakeDirectory();
    ASSERT_TRUE(EnterDirForm->isVisible());
    EXPECT_EQ(EnterDirForm->windowTitle(), "Make Directory");
    EnterDirForm->Edit1->setText("made");
    EnterDirForm->Button1->click();
    WaitForRows({".hidden", "a.txt", "b.txt", "made", "sub"});

    Select({"b.txt"}, "b.txt");
    form->Parts().LocalPane->RenameSelected();
    ASSERT_TRUE(EnterDirForm->isVisible());
    EXPECT_EQ(EnterDirForm->windowTitle(), "Rename");
    EXPECT_EQ(EnterDirForm->Edit1->text(), "b.txt");
    EnterDirForm->Edit1->setText("c.txt");
    EnterDirForm->Button1->click();
    WaitForRows({".hidden", "a.txt", "c.txt", "made", "sub"});
    EXPECT_TRUE(form->isEnabled());

    // In place: F2 on the one selected item, the caption edited, renames the item.
    Select({"c.txt"}, "c.txt");
    QTest::keyClick(form->HomeDirList, Qt::Key_F2);
    auto* editor = form->HomeDirList->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText("d.txt");
    QTest::keyClick(editor, Qt::Key_Return);
    WaitForRows({".hidden", "a.txt", "d.txt", "made", "sub"});

    // In the root the item's name follows the one "/".
    form->SetLocalFolder("/");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Rows().contains("tmp"); }, 5000));
    const QModelIndex tmp = form->HomeDirModel->index("/tmp");
    form->HomeDirList->setCurrentIndex(tmp);
    form->HomeDirList->selectionModel()->select(tmp, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    form->Parts().LocalPane->RenameSelected();
    EXPECT_EQ(EnterDirForm->Edit1->text(), "tmp");
    EXPECT_EQ(AppState().EnterDirOldName, "tmp");
    EnterDirForm->Button2->click();
}

TEST_F(LocalPaneTest, TheSelectedItemsGoToTheTrashWhereTheyCanBeRestored)
{
    const TPrivateHome home;
    ASSERT_FALSE(QFileInfo::exists(home.Home() + "/.local/share"));
    Show(folder, {".hidden", "a.txt", "b.txt", "sub"});
    clienttest::TScriptedPrompts& prompts = *window.Prompts;

    // Nothing selected: nothing asked.
    Select({});
    PressDelete();
    EXPECT_TRUE(prompts.Asked.empty());

    // One selected, another current: the selected one goes.
    prompts.ConfirmAnswers = {true};
    Select({"a.txt"}, "b.txt");
    PressDelete();
    EXPECT_EQ(prompts.Confirms(), QStringList({"Are you sure want to send: \"a.txt\" to the Recycle bin?"}));
    WaitForRows({".hidden", "b.txt", "sub"});
    EXPECT_TRUE(QFileInfo::exists(home.Trash() + "/files/a.txt"));
    QFile info(home.Trash() + "/info/a.txt.trashinfo");
    ASSERT_TRUE(info.open(QIODevice::ReadOnly));
    EXPECT_TRUE(info.readAll().contains(QUrl::toPercentEncoding(folder + "/a.txt", "/")));
    // Nothing went to the current folder instead.
    EXPECT_TRUE(QDir(home.Cwd()).isEmpty());
    // The user can put it back.
    ASSERT_TRUE(QFile::rename(home.Trash() + "/files/a.txt", folder + "/a.txt"));
    WaitForRows({".hidden", "a.txt", "b.txt", "sub"});

    // No: it stays.
    prompts.Asked.clear();
    prompts.ConfirmAnswers = {false};
    Select({"b.txt"});
    PressDelete();
    EXPECT_EQ(prompts.Confirms().size(), 1);
    EXPECT_TRUE(QFileInfo::exists(folder + "/b.txt"));

    // Three: a file, a hidden one and a folder with what it holds.
    prompts.Asked.clear();
    prompts.ConfirmAnswers = {true};
    Select({"b.txt", ".hidden", "sub"});
    PressDelete();
    EXPECT_EQ(prompts.Confirms(), QStringList({"Are you sure want to send these 3 items to the Recycle bin?"}));
    WaitForRows({"a.txt"});
    EXPECT_TRUE(QFileInfo::exists(home.Trash() + "/files/sub/inner.txt"));
    EXPECT_TRUE(QFileInfo::exists(home.Trash() + "/files/.hidden"));
    EXPECT_TRUE(QFileInfo::exists(home.Trash() + "/files/b.txt"));
    EXPECT_TRUE(prompts.Messages().isEmpty());
    EXPECT_TRUE(QDir(home.Cwd()).isEmpty());
}

TEST_F(LocalPaneTest, WhatCannotGoToTheTrashStaysWithAMessage)
{
    const TPrivateHome home;
    ASSERT_EQ(::mkfifo((folder + "/pipe").toLocal8Bit().constData(), 0600), 0);
    Show(folder, {".hidden", "a.txt", "b.txt", "pipe", "sub"});
    clienttest::TScriptedPrompts& prompts = *window.Prompts;
    prompts.ConfirmDefault = true;

    // A FIFO is never opened nor moved.
    Select({"pipe"});
    PressDelete();
    EXPECT_EQ(prompts.Messages(), QStringList({"Can not send \"pipe\" to the Recycle bin!"}));
    EXPECT_TRUE(QFileInfo(folder + "/pipe").exists());

    // A data folder that cannot be made: no trash, and no permanent delete either.
    Touch(home.Home() + "/file");
    const TScopedEnv data("XDG_DATA_HOME", (home.Home() + "/file/share").toUtf8());
    prompts.Asked.clear();
    Select({"a.txt", "b.txt"});
    PressDelete();
    EXPECT_EQ(prompts.Messages(), QStringList({"Can not send 2 items to the Recycle bin!"}));
    EXPECT_TRUE(QFileInfo::exists(folder + "/a.txt"));
    EXPECT_TRUE(QFileInfo::exists(folder + "/b.txt"));
    EXPECT_TRUE(QDir(home.Cwd()).isEmpty());
}

TEST_F(LocalPaneTest, DragsAndDropsFollowTheirRules)
{
    Show(folder, {".hidden", "a.txt", "b.txt", "sub"});
    // Where a drag comes from.
    TMainWindowViews& views = *form->Parts().Views;
    EXPECT_EQ(views.DragSourceOf(form->HomeDirList), TDragSource::LocalList);
    EXPECT_EQ(views.DragSourceOf(form->HomeDirList->viewport()), TDragSource::LocalList);
    EXPECT_EQ(views.DragSourceOf(form->RemoteDirList), TDragSource::ListView);
    EXPECT_EQ(views.DragSourceOf(nullptr), TDragSource::Other);
    // Remote rows are taken, the list's own items refused, others the platform's default.
    EXPECT_TRUE(form->HomeDirListDragOver(TDragSource::ListView));
    EXPECT_FALSE(form->HomeDirListDragOver(TDragSource::LocalList));
    EXPECT_TRUE(form->HomeDirListDragOver(TDragSource::Other));

    // Drops reach the Download and Upload commands once the drop is over.
    views.ShowConnectedState();
    QSignalSpy downloads(form->Download1, &QAction::triggered);
    QSignalSpy uploads(form->Upload1, &QAction::triggered);
    form->HomeDirListDragDrop(TDragSource::ListView);
    form->HomeDirListDragDrop(TDragSource::LocalList);
    form->HomeDirListDragDrop(TDragSource::Other);
    form->RemoteDirListDragDrop(TDragSource::LocalList);
    form->RemoteDirListDragDrop(TDragSource::ListView);
    EXPECT_EQ(downloads.count() + uploads.count(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(downloads.count(), 1);
    EXPECT_EQ(uploads.count(), 1);

    // Files dropped from elsewhere are the window's: the folder model never moves them.
    const QString elsewhere = QString::fromStdString(quendtest::makeTempDir("elsewhere"));
    Touch(elsewhere + "/dropped.txt");
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(elsewhere + "/dropped.txt")});
    const QPoint at = form->HomeDirList->visualRect(Index("sub")).center();
    QDragEnterEvent enter(at, Qt::MoveAction | Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form->HomeDirList->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::MoveAction | Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form->HomeDirList->viewport(), &drop);
    EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
    QCoreApplication::processEvents();
    EXPECT_TRUE(QFileInfo::exists(elsewhere + "/dropped.txt"));
    EXPECT_FALSE(QFileInfo::exists(folder + "/sub/dropped.txt"));
    EXPECT_EQ(downloads.count(), 1);
}

TEST_F(LocalPaneTest, ADragStartsOnlyWhileConnectedAndClicksAndTabMakeThePaneActive)
{
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    Show(folder, {".hidden", "a.txt", "b.txt", "sub"});
    form->HomeDirList->setCurrentIndex(Index("a.txt"));
    QWidget* viewport = form->HomeDirList->viewport();
    const QPoint onItem = form->HomeDirList->visualRect(Index("a.txt")).center();
    QTest::mousePress(viewport, Qt::LeftButton, {}, onItem);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, onItem);
    EXPECT_FALSE(form->HomeDirList->dragEnabled());
    window.Ftp->Up = true;
    QTest::mousePress(viewport, Qt::RightButton, {}, onItem);
    QTest::mouseRelease(viewport, Qt::RightButton, {}, onItem);
    EXPECT_FALSE(form->HomeDirList->dragEnabled());
    QTest::mousePress(viewport, Qt::LeftButton, {}, onItem);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, onItem);
    EXPECT_TRUE(form->HomeDirList->dragEnabled());

    // A click anywhere in the list, below the last item too.
    form->Parts().Views->ShowConnectedState();
    AppState().ActivePane = apRemote;
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(5, viewport->height() - 5));
    EXPECT_EQ(AppState().ActivePane, apLocal);
    EXPECT_TRUE(form->ToolButton6->isEnabled());
    EXPECT_FALSE(form->ToolButton7->isEnabled());
    EXPECT_TRUE(form->Upload2->isEnabled());
    EXPECT_FALSE(form->Download2->isEnabled());

    AppState().ActivePane = apRemote;
    // Only Tab: another key released in the list leaves the active pane as it is.
    for (const Qt::Key key : {Qt::Key_A, Qt::Key_Return, Qt::Key_Escape}) {
        QKeyEvent other(QEvent::KeyRelease, key, Qt::NoModifier);
        QCoreApplication::sendEvent(form->HomeDirList, &other);
    }
    EXPECT_EQ(AppState().ActivePane, apRemote);
    QKeyEvent tab(QEvent::KeyRelease, Qt::Key_Tab, Qt::NoModifier);
    QCoreApplication::sendEvent(form->HomeDirList, &tab);
    EXPECT_EQ(AppState().ActivePane, apLocal);
    // Shift+Tab, which Qt reports as Backtab, is the Tab key too: Upload on, Download off.
    form->Parts().Views->ShowConnectedState();
    AppState().ActivePane = apRemote;
    form->Parts().Views->ShowActivePane(apRemote, false);
    ASSERT_FALSE(form->ToolButton6->isEnabled());
    QKeyEvent backtab(QEvent::KeyRelease, Qt::Key_Backtab, Qt::ShiftModifier);
    QCoreApplication::sendEvent(form->HomeDirList, &backtab);
    EXPECT_EQ(AppState().ActivePane, apLocal);
    EXPECT_TRUE(form->ToolButton6->isEnabled());
    EXPECT_FALSE(form->ToolButton7->isEnabled());
}

TEST(ListClicksTest, OnlyASlowPlainSecondClickOnTheOneSelectedRowRenames)
{
    using ListClicks::TPress;
    struct Case {
        const char* what;
        TPress press;
        bool sameRow;
        bool alone;
        bool renames;
    };
    const int dbl = 400;
    const Case cases[] = {
        {"second slow click on the only selected row", {true, true, 1, true, 900}, true, true, true},
        {"first click after keys selected it", {true, true, 1, true, -1}, true, true, true},
        {"click into a multi-selection", {true, true, 2, true, 900}, true, true, false},
        {"click on a row not selected", {true, true, 1, false, -1}, true, true, false},
        {"second half of a double click", {true, true, 1, true, 150}, true, true, false},
        {"Ctrl or Shift held", {true, false, 1, true, 900}, true, false, false},
        {"released on another row (a drag)", {true, true, 1, true, 900}, false, false, false},
        {"below the rows", {false, true, 1, false, -1}, false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ListClicks::SelectsRowAlone(c.press, c.sameRow), c.alone) << c.what;
        EXPECT_EQ(ListClicks::StartsRename(c.press, c.sameRow, dbl), c.renames) << c.what;
    }
    EXPECT_TRUE(ListClicks::KeyStartsRename(Qt::Key_F2, Qt::NoModifier, 1, true));
    EXPECT_FALSE(ListClicks::KeyStartsRename(Qt::Key_F2, Qt::NoModifier, 2, true));
    EXPECT_FALSE(ListClicks::KeyStartsRename(Qt::Key_F2, Qt::NoModifier, 1, false));
    EXPECT_FALSE(ListClicks::KeyStartsRename(Qt::Key_F2, Qt::ShiftModifier, 1, true));
    EXPECT_FALSE(ListClicks::KeyStartsRename(Qt::Key_F3, Qt::NoModifier, 1, true));
}

// A plain click selects the clicked item alone, also inside a multi-selection; the in-place
// editor opens only on F2 or on a second slow click of the one selected item, never on a
// multi-selection and never from a double click.
TEST_F(LocalPaneTest, APlainClickSelectsTheItemAloneAndOnlyASlowSecondClickRenames)
{
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    Show(folder, {".hidden", "a.txt", "b.txt", "sub"});
    QWidget* viewport = form->HomeDirList->viewport();
    auto at = [&](const QString& name) { return form->HomeDirList->visualRect(Index(name)).center(); };
    auto selected = [&] {
        QStringList names;
        for (const QModelIndex& i : form->HomeDirList->selectionModel()->selectedRows())
            names << i.data().toString();
        names.sort();
        return names;
    };
    auto editor = [&]() -> QLineEdit* {
        for (QLineEdit* e : viewport->findChildren<QLineEdit*>())
            if (e->isVisible())
                return e;
        return nullptr;
    };
    const int slow = QApplication::doubleClickInterval() + 150;
    auto settle = [&] { QTest::qWait(slow); };

    QTest::mouseClick(viewport, Qt::LeftButton, {}, at("a.txt"));
    settle();
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, at("b.txt"));
    EXPECT_EQ(selected(), QStringList({"a.txt", "b.txt"}));
    settle();
    // The click into the selection: a.txt alone, and no editor on it.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, at("a.txt"));
    EXPECT_EQ(selected(), QStringList({"a.txt"}));
    settle();
    EXPECT_EQ(editor(), nullptr);

    // F2 on a multi-selection does nothing; on one item it edits that item.
    Select({"a.txt", "b.txt"}, "a.txt");
    QTest::keyClick(form->HomeDirList, Qt::Key_F2);
    EXPECT_EQ(editor(), nullptr);
    Select({"b.txt"}, "b.txt");
    QTest::keyClick(form->HomeDirList, Qt::Key_F2);
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(editor()->text(), "b.txt");
    QTest::keyClick(editor(), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor() == nullptr; }, 2000));

    // A slow second click on the one selected item edits it; a double click never does.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, at("a.txt"));
    settle();
    EXPECT_EQ(editor(), nullptr);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, at("a.txt"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor() != nullptr; }, slow + 1000));
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(editor()->text(), "a.txt");
    QTest::keyClick(editor(), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor() == nullptr; }, 2000));
    settle();
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, at("a.txt"));
    settle();
    EXPECT_EQ(editor(), nullptr);
    EXPECT_EQ(selected(), QStringList({"a.txt"}));
    // Ctrl keeps its meaning, and a Ctrl click never edits.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, at("b.txt"));
    EXPECT_EQ(selected(), QStringList({"a.txt", "b.txt"}));
    settle();
    EXPECT_EQ(editor(), nullptr);
}

TEST_F(LocalPaneTest, DeleteActsInTheActivePane)
{
    clienttest::TScriptedFtpEngine& ftp = *window.Ftp;
    ftp.Dirs["/"] = {UnixLine('-', 1, "r.txt")};
    ftp.Up = true;
    form->RefreshRemoteDir();
    clienttest::TScriptedPrompts& prompts = *window.Prompts;
    prompts.ConfirmDefault = true;
    struct Case {
        int pane;
        bool connected;
        bool transfer;
        void (*command)(TMainForm&);   // the control, as the user clicks it
        bool remoteDelete;
    };
    const Case cases[] = {
        {apRemote, true, false, [](TMainForm& f) { f.ToolButton18->click(); }, true},
        {apRemote, true, false, [](TMainForm& f) { f.Delete2->trigger(); }, true},  // the local pop-up's item too
        {apRemote, true, false, [](TMainForm& f) { f.Delete3->trigger(); }, true},
        {apRemote, false, false, [](TMainForm& f) { f.ToolButton18->click(); }, false},
        {apRemote, true, true, [](TMainForm& f) { f.ToolButton18->click(); }, false},
        {apLocal, true, false, [](TMainForm& f) { f.ToolButton18->click(); }, false},
        {0, true, false, [](TMainForm& f) { f.ToolButton18->click(); }, false},
        {apLocal, true, false, [](TMainForm& f) { f.Delete1->trigger(); }, true},  // the remote pop-up's own delete
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pane " << c.pane << " connected " << c.connected << " transfer "
                                        << c.transfer);
        ftp.Dirs["/"] = {UnixLine('-', 1, "r.txt")};
        ftp.Up = true;
        form->RefreshRemoteDir();
        form->RemoteDirList->topLevelItem(0)->setSelected(true);
        ftp.Commands.clear();
        AppState().ActivePane = c.pane;
        AppState().TransferActive = c.transfer;
        ftp.Up = c.connected;
        c.command(*form);
        EXPECT_EQ(ftp.CountOf("DELE /r.txt"), c.remoteDelete ? 1 : 0);
        AppState().TransferActive = false;
    }
    // The routed one refreshes once more after the delete's own refresh.
    AppState().ActivePane = apRemote;
    ftp.Dirs["/"] = {UnixLine('-', 1, "r.txt")};
    form->RefreshRemoteDir();
    form->RemoteDirList->topLevelItem(0)->setSelected(true);
    ftp.Commands.clear();
    form->Parts().PaneCommands->Delete();
    EXPECT_EQ(ftp.Commands, (std::vector<std::string>{"PWD", "DELE /r.txt", "PWD", "LIST", "PWD", "LIST"}));
}

}  // namespace
