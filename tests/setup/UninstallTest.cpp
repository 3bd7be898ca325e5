// The uninstall window removing what an install made.
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>

#include "SetupFixture.h"
#include "inst.h"
#include "platform/SetupRegistry.h"

using namespace setuptest;

namespace {

class UninstallTest : public SetupTest {
protected:
    void SetUp() override
    {
        SetupTest::SetUp();
        folder = root + "/QuendFtp/";  // one level is made, no more
        const auto form = Open();
        form->findChild<QLineEdit*>("Edit1")->setText(folder);
        form->findChild<QCheckBox*>("CheckBox2")->setChecked(true);
        form->findChild<QCheckBox*>("CheckBox3")->setChecked(false);
        MessageBoxAnswerer answers;
        form->findChild<QPushButton*>("Button1")->click();
        ASSERT_EQ(answers.texts, QStringList{"Instalation completed!"});
        // What the client leaves in its data folder.
        for (const char* name : {"FTPList.dat", "FTPQueueStore.dat", "FtpStstus.dat", "0.tmp"})
            WriteFile(folder + name, "data");
        ASSERT_TRUE(QFileInfo(menuEntry()).isFile());
        ASSERT_TRUE(QFileInfo(desktop + "/QuendFtp.desktop").isFile());
        // The uninstall entry starts the copied uninstaller from its own folder.
        ASSERT_TRUE(QDir::setCurrent(commandFolder()));
    }

    void Uninstall()
    {
        const auto form = Open({"1"});
        MessageBoxAnswerer answers;
        form->findChild<QPushButton*>("Button3")->click();
        EXPECT_TRUE(answers.texts.isEmpty());  // the uninstall reports nothing
        EXPECT_FALSE(form->isVisible());
    }

    // Everything outside the install folder is gone, but the uninstaller itself.
    void ExpectEntriesAndRecordsRemoved()
    {
        EXPECT_FALSE(QFileInfo(menuEntry()).exists());
        EXPECT_FALSE(QFileInfo(applications() + "/QuendFtp").exists());
        EXPECT_FALSE(QFileInfo(desktop + "/QuendFtp.desktop").exists());
        EXPECT_FALSE(QFileInfo(applications() + "/QuendFtpuninstall.desktop").exists());
        EXPECT_EQ(QSettings("QuendFtp", "QuendFtp").value("path").toString(), QString());
        EXPECT_FALSE(QFileInfo(config + "/QuendFtp/QuendFtp.conf").exists());
        EXPECT_EQ(setupplatform::ReadUninstallValue("UninstallString"), QString());
        EXPECT_TRUE(QFileInfo(commandFolder() + "/QuendFtpuninstall").isFile());
    }

    QString menuEntry() const { return applications() + "/QuendFtp/QuendFtp.desktop"; }
    QString folder;
};

TEST_F(UninstallTest, RemovesProgramDataFilesFolderEntriesAndRecords)
{
    Uninstall();
    EXPECT_FALSE(QFileInfo(folder).exists());
    ExpectEntriesAndRecordsRemoved();
}

TEST_F(UninstallTest, FolderWithOtherFilesStays)
{
    WriteFile(folder + "notes.txt", "mine");
    Uninstall();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"notes.txt"});
    ExpectEntriesAndRecordsRemoved();
}

TEST_F(UninstallTest, WithoutRecordedPathTouchesNoFileOfTheFolder)
{
    QSettings("QuendFtp", "QuendFtp").remove("path");
    {
        const auto form = Open({"1"});
        EXPECT_EQ(form->BaseDir(), QString());
    }
    Uninstall();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 5);
    ExpectEntriesAndRecordsRemoved();
}

TEST_F(UninstallTest, CancelLeavesEverything)
{
    const auto form = Open({"1"});
    EXPECT_EQ(form->BaseDir(), folder);
    form->findChild<QPushButton*>("Button4")->click();
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(QFileInfo(folder + "QuendFtp").isFile());
    EXPECT_TRUE(QFileInfo(menuEntry()).isFile());
    EXPECT_EQ(QSettings("QuendFtp", "QuendFtp").value("path").toString(), folder);
}

}  // namespace
