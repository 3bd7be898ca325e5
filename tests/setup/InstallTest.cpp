// Installing from a start folder into a private HOME.
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QThread>

#include "SetupFixture.h"
#include "inst.h"
#include "platform/SetupRegistry.h"

using namespace setuptest;

namespace {

// What desktop-file-validate has to say; empty when the file is valid.
QString ValidateDesktopFile(const QString& path)
{
    // desktop-file-validate checks the file, and its result is summed up as one string.
    QProcess validate;
    validate.start("desktop-file-validate", {path});
    // If the tool does not finish within 10 seconds, the result is a non-empty string, which
    // counts as a failure.
    if (!validate.waitForFinished(10000))
        return "desktop-file-validate did not run";
    // Stdout and stderr are read together, since the tool's findings may appear on either.
    const QString out = QString::fromUtf8(validate.readAllStandardOutput() + validate.readAllStandardError());
    if (validate.exitStatus() != QProcess::NormalExit || validate.exitCode() != 0)
        return out.isEmpty() ? "invalid" : out;
    // A zero exit whose output contains "error" still counts as a failure; other output is
    // accepted.
    return out.contains("error", Qt::CaseInsensitive) ? out : QString();
}

QString ClientPathValue()
{
    // Exactly how the client looks its data folder up at start-up.
    return QSettings("QuendFtp", "QuendFtp").value("path").toString();
}

class InstallTest : public SetupTest {
protected:
    // Sets the install folder and boxes, presses "&Install", answers the message boxes.
    QStringList Install(TForm1& form, const QString& folder, bool menu, bool desk, bool run)
    {
        form.findChild<QLineEdit*>("Edit1")->setText(folder);
        form.findChild<QCheckBox*>("CheckBox1")->setChecked(menu);
        form.findChild<QCheckBox*>("CheckBox2")->setChecked(desk);
        form.findChild<QCheckBox*>("CheckBox3")->setChecked(run);
        // The answerer is created before the click, so it catches every message box shown during
        // the install, in order.
        MessageBoxAnswerer answers;
        form.findChild<QPushButton*>("Button1")->click();
        return answers.texts;
    }
    QString menuEntry() const { return applications() + "/QuendFtp/QuendFtp.desktop"; }
    QString desktopEntry() const { return desktop + "/QuendFtp.desktop"; }
    QString uninstallEntry() const { return applications() + "/QuendFtpuninstall.desktop"; }
};

TEST_F(InstallTest, InstallsProgramRecordEntriesAndUninstaller)
{
    // A fixed time on the source file shows that the installed copy keeps it.
    const QDateTime stamp = QDateTime::fromSecsSinceEpoch(1500000000);
    {
        QFile source(dist + "/file.a");
        ASSERT_TRUE(source.open(QIODevice::ReadWrite));
        ASSERT_TRUE(source.setFileTime(stamp, QFileDevice::FileModificationTime));
    }
    const auto form = Open();
    const QString folder = home + "/.local/opt/QuendFtp/";
    // The form proposes ".local/opt/QuendFtp/" under HOME, with the final slash.
    ASSERT_EQ(form->findChild<QLineEdit*>("Edit1")->text(), folder);

    EXPECT_EQ(Install(*form, folder, true, true, false), QStringList{"Instalation completed!"});
    // After a successful install the window is hidden.
    EXPECT_FALSE(form->isVisible());

    const QFileInfo installed(folder + "QuendFtp");
    EXPECT_EQ(ReadAll(installed.filePath()), program);
    EXPECT_TRUE(installed.isExecutable());
    EXPECT_EQ(installed.lastModified(), stamp);

    // The value the installed client reads to find its data folder, in the file a client
    // started with this XDG_CONFIG_HOME opens.
    EXPECT_EQ(ClientPathValue(), folder);
    EXPECT_TRUE(QFileInfo(config + "/QuendFtp/QuendFtp.conf").isFile());

    for (const QString& entry : {menuEntry(), desktopEntry(), uninstallEntry()}) {
        ASSERT_TRUE(QFileInfo(entry).isFile()) << entry.toStdString();
        EXPECT_EQ(ValidateDesktopFile(entry), QString()) << entry.toStdString();
    }
    const QString link = QString::fromUtf8(ReadAll(menuEntry()));
    EXPECT_TRUE(link.contains("\nName=QuendFtp\n"));
    // The program path appears twice: once as the command and once as its first argument, each
    // quoted.
    EXPECT_TRUE(link.contains("\nExec=\"" + folder + "QuendFtp\" \"" + folder + "QuendFtp\"\n")) << link.toStdString();
    EXPECT_TRUE(link.contains("\nPath=" + folder + "\n"));
    // The desktop shortcut is byte-for-byte the menu entry.
    EXPECT_EQ(ReadAll(desktopEntry()), ReadAll(menuEntry()));

    const QString uninstaller = commandFolder() + "/QuendFtpuninstall";
    // The uninstaller is a copy of setup itself, and it is started with the argument "1".
    EXPECT_EQ(ReadAll(uninstaller), setupBytes);
    EXPECT_TRUE(QFileInfo(uninstaller).isExecutable());
    const QString entry = QString::fromUtf8(ReadAll(uninstallEntry()));
    EXPECT_TRUE(entry.contains("\nName=Uninstall QuendFtp\n"));
    EXPECT_TRUE(entry.contains("\nExec=\"" + uninstaller + "\" \"1\"\n")) << entry.toStdString();
    EXPECT_EQ(setupplatform::ReadUninstallValue("DisplayName"), "QuendFtp 1.0");
    EXPECT_EQ(setupplatform::ReadUninstallValue("UninstallString"), uninstaller + " 1");
}

TEST_F(InstallTest, MissingProgramFileChangesNothingAndAllowsAnotherTry)
{
    QFile::remove(dist + "/file.a");
    const auto form = Open();
    const QString folder = root + "/target/";
    MessageBoxAnswerer answers;
    form->findChild<QLineEdit*>("Edit1")->setText(folder);
    form->findChild<QCheckBox*>("CheckBox2")->setChecked(true);
    form->findChild<QCheckBox*>("CheckBox3")->setChecked(false);
    form->findChild<QPushButton*>("Button1")->click();

    // A failed copy reports one question box and installs nothing else.
    EXPECT_EQ(answers.texts, QStringList{"Can not install! Try again."});
    EXPECT_EQ(answers.icons.value(0), QMessageBox::Question);
    EXPECT_TRUE(form->isVisible());
    // The folder may exist, but it must hold nothing.
    EXPECT_TRUE(QDir(folder).isEmpty());  // the folder itself may have been made
    EXPECT_EQ(ClientPathValue(), QString());
    EXPECT_FALSE(QFileInfo(config + "/QuendFtp/QuendFtp.conf").exists());
    EXPECT_FALSE(QFileInfo(applications()).exists());
    EXPECT_FALSE(QFileInfo(desktopEntry()).exists());
    EXPECT_FALSE(QFileInfo(data + "/QuendFtpSetup").exists());
    EXPECT_EQ(setupplatform::ReadUninstallValue("DisplayName"), QString());

    // The choices stay in the window: with the file in place the same press installs.
    WriteFile(dist + "/file.a", program, true);
    form->findChild<QPushButton*>("Button1")->click();
    EXPECT_EQ(answers.texts.value(1), "Instalation completed!");
    EXPECT_EQ(ReadAll(folder + "QuendFtp"), program);
    EXPECT_TRUE(QFileInfo(desktopEntry()).isFile());
}

// Without its final "/" the folder is the same folder: the program goes into it, not beside it,
// and the record ends with the "/".
TEST_F(InstallTest, AFolderTypedWithoutItsFinalSlashIsTheSameFolder)
{
    const auto form = Open();
    const QString typed = root + "/inst";
    EXPECT_EQ(Install(*form, typed, true, false, false), QStringList{"Instalation completed!"});
    // The typed name, without its slash, is the folder that receives the program.
    EXPECT_TRUE(QFileInfo(typed).isDir());
    EXPECT_EQ(ReadAll(typed + "/QuendFtp"), program);
    // root + "/instQuendFtp" would be the file beside the folder, and it must not exist.
    EXPECT_FALSE(QFileInfo(typed + "QuendFtp").exists());
    EXPECT_EQ(ClientPathValue(), typed + "/");
    EXPECT_EQ(ValidateDesktopFile(menuEntry()), QString());
}

TEST_F(InstallTest, NoShortcutBoxTickedMakesNoShortcutButTheRest)
{
    const auto form = Open();
    const QString folder = root + "/plain/";
    // With all three boxes cleared, only the menu and desktop shortcuts are skipped.
    EXPECT_EQ(Install(*form, folder, false, false, false), QStringList{"Instalation completed!"});
    EXPECT_FALSE(QFileInfo(menuEntry()).exists());
    EXPECT_FALSE(QFileInfo(applications() + "/QuendFtp").exists());
    EXPECT_FALSE(QFileInfo(desktopEntry()).exists());
    EXPECT_EQ(ClientPathValue(), folder);
    EXPECT_TRUE(QFileInfo(uninstallEntry()).isFile());
    EXPECT_TRUE(QFileInfo(commandFolder() + "/QuendFtpuninstall").isFile());
}

TEST_F(InstallTest, OddFolderNamesCannotChangeTheEntriesCommand)
{
    const auto form = Open();
    const QString folder = root + "/ my \"odd\" $HOME `id` back\\slash; x/";
    EXPECT_EQ(Install(*form, folder, true, true, false), QStringList{"Instalation completed!"});
    ASSERT_EQ(ReadAll(folder + "QuendFtp"), program);
    EXPECT_EQ(ValidateDesktopFile(menuEntry()), QString());
    const QString link = QString::fromUtf8(ReadAll(menuEntry()));
    // Each layer of escaping adds backslashes. The Exec quoting turns " into \", and the
    // string-value escaping then doubles that backslash, so the file holds \\".
    const QString quoted = "\"" + root + "/ my \\\\\"odd\\\\\" \\\\$HOME \\\\`id\\\\` back\\\\\\\\slash; x/QuendFtp\"";
    EXPECT_TRUE(link.contains("\nExec=" + quoted + " " + quoted + "\n")) << link.toStdString();
    EXPECT_EQ(ClientPathValue(), folder);
}

// The entries as GLib's own loader reads and starts them (what GNOME's launchers use): gio
// launch runs the installed program with its argument, from a folder holding "%" and blanks.
TEST_F(InstallTest, GLibLaunchesTheEntriesOfAFolderHoldingPercent)
{
    const QString marker = root + "/launched";
    // The test program records $0, $1 and its working folder in the marker file.
    program = "#!/bin/sh\nprintf '%s|%s|%s\\n' \"$0\" \"$1\" \"$PWD\" > \"$QUEND_SETUP_MARKER\"\n";
    WriteFile(dist + "/file.a", program, true);
    const auto form = Open();
    // The folder holds "%" and the field codes %f and %%u, which the launcher must not expand.
    const QString folder = root + "/100% sure %f %%u/";
    EXPECT_EQ(Install(*form, folder, true, true, false), QStringList{"Instalation completed!"});
    for (const QString& entry : {menuEntry(), desktopEntry()}) {
        EXPECT_EQ(ValidateDesktopFile(entry), QString()) << entry.toStdString();
        // Removing the marker ensures the check reads what this entry's launch wrote.
        QFile::remove(marker);
        QProcess gio;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QUEND_SETUP_MARKER", marker);
        gio.setProcessEnvironment(env);
        gio.setProcessChannelMode(QProcess::MergedChannels);
        gio.start("gio", {"launch", entry});
        ASSERT_TRUE(gio.waitForFinished(10000));
        EXPECT_EQ(gio.exitCode(), 0) << gio.readAll().toStdString();
        QElapsedTimer waited;
        waited.start();
        // The program may write the marker after gio has exited, so the loop polls for up to 10
        // seconds.
        while (ReadAll(marker).isEmpty() && waited.elapsed() < 10000)
            QThread::msleep(20);
        const QString program = folder + "QuendFtp";
        // The working folder is the install folder without its final slash, as cleanPath gives it.
        EXPECT_EQ(QString::fromUtf8(ReadAll(marker)), program + "|" + program + "|" + QDir::cleanPath(folder) + "\n")
            << entry.toStdString();
    }
}

// A folder typed relative to where setup runs is recorded, and named in the entries, whole.
TEST_F(InstallTest, ARelativeFolderIsMadeAbsoluteBeforeItIsRecorded)
{
    const auto form = Open();
    EXPECT_EQ(Install(*form, "relative/", true, false, false), QStringList{"Instalation completed!"});
    // A relative folder is resolved against dist, the folder setup runs from.
    const QString folder = dist + "/relative/";
    EXPECT_EQ(ReadAll(folder + "QuendFtp"), program);
    EXPECT_EQ(ClientPathValue(), folder);
    const QString link = QString::fromUtf8(ReadAll(menuEntry()));
    EXPECT_TRUE(link.contains("\nExec=\"" + folder + "QuendFtp\" \"" + folder + "QuendFtp\"\n")) << link.toStdString();
    EXPECT_TRUE(link.contains("\nPath=" + folder + "\n"));
    // AbsoluteInstallFolder also adds the final slash.
    EXPECT_EQ(TForm1::AbsoluteInstallFolder("/abs/x"), "/abs/x/");
    EXPECT_EQ(TForm1::AbsoluteInstallFolder("inst"), dist + "/inst/");
}

TEST_F(InstallTest, RunAfterInstallingStartsTheInstalledProgram)
{
    const QString marker = root + "/started";
    // $# prints the argument count, so "0" shows that the program is started without the argument
    // the entries pass.
    program = "#!/bin/sh\nprintf '%s %s\\n' \"$0\" \"$#\" > \"$QUEND_SETUP_MARKER\"\n";
    WriteFile(dist + "/file.a", program, true);
    // The variable is set before the form opens, so the program it starts inherits it.
    qputenv("QUEND_SETUP_MARKER", QFile::encodeName(marker));
    const auto form = Open();
    const QString folder = root + "/runs/";
    EXPECT_EQ(Install(*form, folder, false, false, true), QStringList{"Instalation completed!"});
    qunsetenv("QUEND_SETUP_MARKER");

    QElapsedTimer waited;
    waited.start();
    while (ReadAll(marker).isEmpty() && waited.elapsed() < 10000)
        QThread::msleep(20);
    EXPECT_EQ(ReadAll(marker), (folder + "QuendFtp 0\n").toUtf8());
}

TEST_F(InstallTest, UnwritableRecordEndsTheInstallWithAnError)
{
    // The settings folder below a plain file can never be written.
    WriteFile(root + "/plain", "x");
    // The config folder lies below a plain file and can never be created.
    UseEnvironment(home, data, root + "/plain/config");
    const auto form = Open();
    const QString folder = root + "/target/";
    const QStringList texts = Install(*form, folder, true, true, false);
    ASSERT_EQ(texts.size(), 1);
    // The single message names the "path" setting that could not be written.
    EXPECT_TRUE(texts.first().contains("\"path\"")) << texts.first().toStdString();
    EXPECT_TRUE(form->isVisible());
    // The program was copied before the record failed. The shortcuts and the uninstaller come
    // after the record and are never made.
    EXPECT_EQ(ReadAll(folder + "QuendFtp"), program);  // steps already done stay done
    EXPECT_FALSE(QFileInfo(menuEntry()).exists());
    EXPECT_FALSE(QFileInfo(desktopEntry()).exists());
    EXPECT_FALSE(QFileInfo(commandFolder()).exists());
}

TEST_F(InstallTest, InstallsTheBuiltClientFromTheDistFolder)
{
    // QUEND_BINARY_DIR is the build folder, whose dist folder holds setup and the client as
    // file.a.
    const QString built = QStringLiteral(QUEND_BINARY_DIR) + "/dist";
    ASSERT_TRUE(QFileInfo(built + "/setup").isExecutable());
    ASSERT_EQ(ReadAll(built + "/file.a"), ReadAll(QStringLiteral(QUEND_BINARY_DIR) + "/client/QuendFtp"));
    // Setup reads its files from the current folder, which becomes BaseDir with a final slash.
    ASSERT_TRUE(QDir::setCurrent(built));
    const auto form = Open();
    EXPECT_EQ(form->BaseDir(), built + "/");
    const QString folder = root + "/real/";
    EXPECT_EQ(Install(*form, folder, true, false, false), QStringList{"Instalation completed!"});
    EXPECT_EQ(ReadAll(folder + "QuendFtp"), ReadAll(built + "/file.a"));
    EXPECT_TRUE(QFileInfo(folder + "QuendFtp").isExecutable());
    // The installed uninstaller is the built setup program.
    EXPECT_EQ(ReadAll(commandFolder() + "/QuendFtpuninstall"), ReadAll(built + "/setup"));
    EXPECT_EQ(ClientPathValue(), folder);
}

}  // namespace
