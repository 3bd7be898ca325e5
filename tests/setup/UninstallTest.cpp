// The uninstall window removing what an install made.
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>

#include "SetupFixture.h"
#include "inst.h"
#include "platform/SetupCredentials.h"
#include "platform/SetupRegistry.h"

// The client's side of the data folder and of its password item, to check that both agree.
#include "model/DataFiles.h"
#include "platform/CredentialStore.h"
#include "platform/RegistryPath.h"

using namespace setuptest;
using setupplatform::TCredentialRemoval;

namespace {

// The credential store as a script: what it answers, and the keys it was asked to remove.
struct TCredentialsRecorder final : setupplatform::ISetupCredentials {
    TCredentialRemoval Answer = TCredentialRemoval::Removed;
    QStringList* Removed = nullptr;
    TCredentialRemoval Remove(const QString& key, QString* why) override
    {
        *Removed << key;
        if (Answer == TCredentialRemoval::Unreachable)
            *why = "The name org.freedesktop.secrets was not provided by any .service files";
        return Answer;
    }
};

class UninstallTest : public SetupTest {
protected:
    void SetUp() override
    {
        SetupTest::SetUp();
        folder = root + "/QuendFtp/";  // one level is made, no more
        Install(folder);
        ASSERT_TRUE(QFileInfo(menuEntry()).isFile());
        ASSERT_TRUE(QFileInfo(desktop + "/QuendFtp.desktop").isFile());
    }

    void Install(const QString& typed)
    {
        QDir::setCurrent(dist);
        const auto form = Open();
        form->findChild<QLineEdit*>("Edit1")->setText(typed);
        form->findChild<QCheckBox*>("CheckBox2")->setChecked(true);
        form->findChild<QCheckBox*>("CheckBox3")->setChecked(false);
        MessageBoxAnswerer answers;
        form->findChild<QPushButton*>("Button1")->click();
        ASSERT_EQ(answers.texts, QStringList{"Instalation completed!"});
        // What the client leaves in its data folder, found as the client finds it.
        const QString data = ClientDataFolder();
        for (const char* name : {"FTPList.dat", "FTPQueueStore.dat", "FtpStstus.dat", "0.tmp"})
            WriteFile(data + name, "data");
        // The uninstall entry starts the copied uninstaller from its own folder.
        ASSERT_TRUE(QDir::setCurrent(commandFolder()));
    }

    // The data folder of the client that the install made: the recorded value as the client's
    // start-up turns it into its folder.
    static QString ClientDataFolder()
    {
        return RegistryPath::DataFolderFor(RegistryPath::ReadDataPath());
    }

    // Runs the uninstall with the scripted store (the real one when real is set); returns the
    // texts of its message boxes.
    QStringList UninstallWith(bool real = false)
    {
        const auto form = Open({"1"});
        if (!real) {
            auto store = std::make_unique<TCredentialsRecorder>();
            store->Answer = storeAnswer;
            store->Removed = &removedKeys;
            form->UseCredentials(std::move(store));
        }
        MessageBoxAnswerer answers;
        form->findChild<QPushButton*>("Button3")->click();
        EXPECT_FALSE(form->isVisible());
        return answers.texts;
    }
    void Uninstall()
    {
        EXPECT_TRUE(UninstallWith().isEmpty());  // the uninstall reports nothing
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
    TCredentialRemoval storeAnswer = TCredentialRemoval::Removed;
    QStringList removedKeys;
};

TEST_F(UninstallTest, RemovesProgramDataFilesFolderEntriesAndRecords)
{
    Uninstall();
    EXPECT_FALSE(QFileInfo(folder).exists());
    ExpectEntriesAndRecordsRemoved();
}

// Typed with or without its final "/", the install folder is one path: the client's data
// folder is, byte for byte, the folder the uninstall cleans, and its data files go with it.
TEST_F(UninstallTest, AFolderTypedWithOrWithoutItsSlashIsTheClientsDataFolderAndIsCleaned)
{
    for (const QString& typed : {root + "/QuendFtp", root + "/QuendFtp/"}) {
        SCOPED_TRACE(typed.toStdString());
        Install(typed);
        EXPECT_EQ(ClientDataFolder(), folder);
        EXPECT_TRUE(QFileInfo(folder + "QuendFtp").isFile());
        {
            const auto form = Open({"1"});
            EXPECT_EQ(form->BaseDir(), ClientDataFolder());
        }
        removedKeys.clear();
        Uninstall();
        EXPECT_FALSE(QFileInfo(folder).exists());
        EXPECT_FALSE(QFileInfo(root + "/QuendFtpQuendFtp").exists());
        EXPECT_FALSE(QFileInfo(root + "/QuendFtpFTPList.dat").exists());
        // The client's own name for the item of this folder's passwords.
        EXPECT_EQ(removedKeys, QStringList{SitePasswordsKey(folder)});
        ExpectEntriesAndRecordsRemoved();
    }
    // A record an older install left without its "/".
    EXPECT_EQ(TForm1::RecordedInstallFolder(root + "/QuendFtp"), root + "/QuendFtp/");
    EXPECT_EQ(TForm1::RecordedInstallFolder(""), "");
}

// The site passwords the client put into the user's credential store for this data folder go
// with the uninstall; the item of another folder stays.
TEST_F(UninstallTest, TheSitePasswordsLeaveTheRealCredentialStore)
{
    if (qEnvironmentVariable("QUEND_IN_KEYRING") != "1")
        GTEST_SKIP() << "needs the private keyring of scripts/run-tests.sh";
    TKeychainCredentialStore client;  // the client's own store, its own service
    const QString other = root + "/other/";
    QDir().mkpath(other);
    QString why;
    ASSERT_EQ(client.Write(SitePasswordsKey(ClientDataFolder()), "{\"sites\":[]}", &why), TCredentialStatus::Ok)
        << why.toStdString();
    ASSERT_EQ(client.Write(SitePasswordsKey(other), "kept", &why), TCredentialStatus::Ok) << why.toStdString();
    EXPECT_TRUE(UninstallWith(true).isEmpty());
    QByteArray value;
    EXPECT_EQ(client.Read(SitePasswordsKey(folder), value, &why), TCredentialStatus::NotFound);
    EXPECT_EQ(client.Read(SitePasswordsKey(other), value, &why), TCredentialStatus::Ok);
    EXPECT_EQ(value, "kept");
    client.Remove(SitePasswordsKey(other));
    ExpectEntriesAndRecordsRemoved();
}

// A store that cannot be reached ends nothing early: every other step runs, and the user is
// told, in the store's own words, that the passwords stayed.
TEST_F(UninstallTest, AStoreThatCannotBeReachedIsReportedAfterEveryOtherStep)
{
    storeAnswer = TCredentialRemoval::Unreachable;
    const QStringList texts = UninstallWith();
    ASSERT_EQ(texts.size(), 1);
    EXPECT_TRUE(texts[0].contains("could not be removed from the password keyring")) << texts[0].toStdString();
    EXPECT_TRUE(texts[0].contains("org.freedesktop.secrets")) << texts[0].toStdString();
    EXPECT_FALSE(QFileInfo(folder).exists());
    ExpectEntriesAndRecordsRemoved();

    // A store with no item for the folder has nothing to say.
    storeAnswer = TCredentialRemoval::NotFound;
    Install(folder);
    EXPECT_TRUE(UninstallWith().isEmpty());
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
    EXPECT_TRUE(removedKeys.isEmpty());  // no data folder, no item of its passwords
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
