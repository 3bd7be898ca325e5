// The two windows and the install window's folder choice.
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "SetupFixture.h"
#include "inst.h"
#include "platform/FileControls.h"

using namespace setuptest;
using setupplatform::TDirectoryListBox;
using setupplatform::TDriveComboBox;

namespace {

// One row of the argument table: the name given to the instance, the arguments after the program
// name, and whether the uninstall window is expected.
struct ModeCase {
    const char* name;
    QStringList arguments;
    bool uninstall;
};
// gtest calls this to print a parameter in failure output, so a failing row shows its name rather
// than its raw bytes.
void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class WindowModeTest : public SetupTest, public ::testing::WithParamInterface<ModeCase> {};

// Only an exact first argument "1" gives the uninstall window: " 1" and "01" give the install
// window, and a second argument, as in "1" then "x", does not change the choice.
TEST_P(WindowModeTest, FirstArgumentExactlyOneSelectsTheUninstallWindow)
{
    const auto form = Open(GetParam().arguments);
    const bool uninstall = GetParam().uninstall;
    EXPECT_EQ(form->UninstallMode(), uninstall);
    EXPECT_EQ(form->windowTitle(), uninstall ? "QuendFtp 1.0 uninstall window" : "QuendFtp 1.0 setup");
    EXPECT_EQ(form->size(), uninstall ? QSize(260, 200) : QSize(530, 355));
    // The uninstall controls must be shown only in uninstall mode, and the install controls in the
    // next loop only in install mode, so each row checks both halves of the window.
    for (const char* name : {"Button3", "Button4", "Label5"})
        EXPECT_EQ(form->findChild<QWidget*>(name)->isVisible(), uninstall) << name;
    for (const char* name : {"Bevel1", "Bevel4", "DriveComboBox1", "DirectoryListBox1", "Label1", "Label4",
                             "Edit1", "CheckBox1", "CheckBox2", "CheckBox3", "Button1", "Button2"})
        EXPECT_EQ(form->findChild<QWidget*>(name)->isVisible(), !uninstall) << name;
    // No close box: the window ends through its own buttons.
    EXPECT_FALSE(form->windowFlags() & Qt::WindowCloseButtonHint);
}

// The lambda names each instance after its row, so a run lists
// Arguments/WindowModeTest.FirstArgumentExactlyOneSelectsTheUninstallWindow/OneThenMore and so on.
INSTANTIATE_TEST_SUITE_P(Arguments, WindowModeTest,
                         ::testing::Values(ModeCase{"None", {}, false}, ModeCase{"One", {"1"}, true},
                                           ModeCase{"Two", {"2"}, false}, ModeCase{"SpaceOne", {" 1"}, false},
                                           ModeCase{"ZeroOne", {"01"}, false},
                                           ModeCase{"OneThenMore", {"1", "x"}, true}),
                         [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

TEST_F(SetupTest, InstallWindowStartsInTheUsersProgramFolder)
{
    // The parent folder is made here so that the list can open on it directly; the program folder
    // below it must still not exist.
    QDir().mkpath(home + "/.local/opt");
    const auto form = Open();
    // SetUp makes dist the current folder, so the window's start folder is dist with a trailing
    // "/".
    EXPECT_EQ(form->BaseDir(), dist + "/");
    EXPECT_FALSE(QFileInfo(home + "/.local/opt/QuendFtp").exists());  // made by the install only
    EXPECT_EQ(form->findChild<QLineEdit*>("Edit1")->text(), home + "/.local/opt/QuendFtp/");
    EXPECT_EQ(form->findChild<TDirectoryListBox*>("DirectoryListBox1")->Directory(), home + "/.local/opt");
    EXPECT_TRUE(form->findChild<QCheckBox*>("CheckBox1")->isChecked());
    EXPECT_FALSE(form->findChild<QCheckBox*>("CheckBox2")->isChecked());
    EXPECT_TRUE(form->findChild<QCheckBox*>("CheckBox3")->isChecked());
    EXPECT_EQ(form->findChild<QPushButton*>("Button1")->text(), "&Install");

    const QString drive = form->findChild<TDriveComboBox*>("DriveComboBox1")->Drive();
    EXPECT_EQ(drive, setupplatform::DriveOf(home));
    const QString free = form->findChild<QLabel*>("Label2")->text();
    // The free space is read back from Label2 rather than computed, because the real drive's free
    // space can change between two reads. Label3 must then show exactly one less: "... free space:
    // 2048 Mbytes" requires "After instalation: 2047 Mbytes".
    const QRegularExpression pattern("^Drive (.+) free space: (\\d+) Mbytes$");
    const auto match = pattern.match(free);
    ASSERT_TRUE(match.hasMatch()) << free.toStdString();
    EXPECT_EQ(match.captured(1), drive);
    EXPECT_EQ(form->findChild<QLabel*>("Label3")->text(),
              "After instalation: " + QString::number(match.captured(2).toLongLong() - 1) + " Mbytes");
}

// Cancel must leave ".local" absent afterwards, which shows that opening the window made no
// folder.
TEST_F(SetupTest, AMissingProgramFolderIsNamedButNotMadeBeforeInstall)
{
    // The window opens on the nearest folder that exists and still offers the program folder.
    ASSERT_FALSE(QFileInfo(home + "/.local").exists());
    {
        const auto form = Open();
        EXPECT_EQ(form->findChild<TDirectoryListBox*>("DirectoryListBox1")->Directory(), home);
        EXPECT_EQ(form->findChild<QLineEdit*>("Edit1")->text(), home + "/.local/opt/QuendFtp/");
        form->findChild<QPushButton*>("Button2")->click();  // Cancel
    }
    EXPECT_FALSE(QFileInfo(home + "/.local").exists());

    // A home below a plain file: the folder can never be there, whoever runs the test.
    WriteFile(root + "/plain", "x");
    UseEnvironment(root + "/plain/home", data, config);
    const auto form = Open();
    // Below root, "plain" is a file, so "plain/home" cannot exist and the list falls back to root,
    // the nearest existing folder, while the typed folder still names the unreachable home.
    EXPECT_EQ(form->findChild<TDirectoryListBox*>("DirectoryListBox1")->Directory(), root);
    EXPECT_EQ(form->findChild<QLineEdit*>("Edit1")->text(), root + "/plain/home/.local/opt/QuendFtp/");
}

TEST_F(SetupTest, FolderListChangeReplacesTheTypedInstallFolder)
{
    const auto form = Open();
    auto* list = form->findChild<TDirectoryListBox*>("DirectoryListBox1");
    auto* edit = form->findChild<QLineEdit*>("Edit1");
    QDir().mkpath(root + "/apps/sub");

    // Any change in the folder list overwrites this hand-typed text with the list's folder plus
    // "QuendFtp/".
    edit->setText("typed by hand");
    ASSERT_TRUE(list->SetDirectory(root + "/apps"));
    EXPECT_EQ(edit->text(), root + "/apps/QuendFtp/");

    ASSERT_TRUE(list->SetDirectory("/"));
    EXPECT_EQ(edit->text(), "/QuendFtp/");  // a root gets no doubled "/"

    // A missing folder is refused, and the list keeps the folder it had, here the root "/".
    EXPECT_FALSE(list->SetDirectory(root + "/missing"));
    EXPECT_EQ(list->Directory(), "/");

    // Activating a listed subfolder opens it.
    ASSERT_TRUE(list->SetDirectory(root + "/apps"));
    const auto items = list->findItems("sub", Qt::MatchEndsWith);
    ASSERT_EQ(items.size(), 1);
    // Emitting itemActivated goes through the same handler as a double-click, without driving the
    // mouse.
    emit list->itemActivated(items.first());
    EXPECT_EQ(list->Directory(), root + "/apps/sub");
    EXPECT_EQ(edit->text(), root + "/apps/sub/QuendFtp/");
}

TEST_F(SetupTest, DriveChangeToTheSameDriveKeepsTheFolder)
{
    const auto form = Open();
    auto* list = form->findChild<TDirectoryListBox*>("DirectoryListBox1");
    auto* drives = form->findChild<TDriveComboBox*>("DriveComboBox1");
    ASSERT_GT(drives->count(), 0);
    const QString before = list->Directory();
    // The change handler is called with the drive left unchanged, to show that it does not jump
    // back to the drive's own root.
    form->DriveComboBox1Change();
    EXPECT_EQ(list->Directory(), before);

    // Another mounted file system, when there is one, moves the list to its mount point.
    for (int i = 0; i < drives->count(); ++i) {
        const QString other = drives->itemText(i);
        // This skips the current drive, entries that are not folders, and paths that are not their
        // own mount point, so the list only moves to a real mount root.
        if (other == drives->Drive() || !QFileInfo(other).isDir() || setupplatform::DriveOf(other) != other)
            continue;
        drives->SetDrive(other);
        EXPECT_EQ(list->Directory(), QDir::cleanPath(other));
        EXPECT_EQ(form->findChild<QLineEdit*>("Edit1")->text(), TForm1::InstallFolderFor(QDir::cleanPath(other)));
        EXPECT_TRUE(form->findChild<QLabel*>("Label2")->text().startsWith("Drive " + other + " free space: "));
        // One other drive is enough; without one, only the same-drive case is tested.
        break;
    }
}

}  // namespace
