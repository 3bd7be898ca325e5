// The credential store against the real Secret Service. scripts/run-tests.sh runs the tests in a
// private D-Bus session with an unlocked gnome-keyring; outside it these tests are skipped.
#include "model/DataFiles.h"
#include "StateTestRecorders.h"
#include "TestEnv.h"
#include "platform/CredentialStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

// Every test that talks to the real Secret Service checks this first and skips when the variable
// is not exactly "1".
bool inPrivateKeyring() { return qEnvironmentVariable("QUEND_IN_KEYRING") == "1"; }

QString uniqueKey(const char* tag)
{
    // The process id and a random 64-bit value in hex keep keys apart between runs and between
    // processes that share one keyring.
    return QStringLiteral("test %1 %2 %3")
        .arg(tag)
        .arg(QCoreApplication::applicationPid())
        .arg(QRandomGenerator::global()->generate64(), 0, 16);
}

TEST(KeychainStore, RoundTripInTheRealSecretService)
{
    if (!inPrivateKeyring())
        GTEST_SKIP() << "needs the private keyring of scripts/run-tests.sh";
    TKeychainCredentialStore store(QStringLiteral("QuendFtp-test"));
    const QString key = uniqueKey("roundtrip");
    // The explicit length of 11 keeps the bytes after the embedded zero byte, so the round trip
    // shows that binary values are not cut short at a NUL.
    const QByteArray value("p\xC3\xA4ss\0word\xFF", 11);
    QString error;
    ASSERT_EQ(store.Write(key, value, &error), TCredentialStatus::Ok) << error.toStdString();
    QByteArray back;
    ASSERT_EQ(store.Read(key, back, &error), TCredentialStatus::Ok) << error.toStdString();
    EXPECT_EQ(back, value);
    EXPECT_EQ(store.Remove(key, &error), TCredentialStatus::Ok) << error.toStdString();
    // After Remove, a read must answer NotFound rather than Ok with the old bytes.
    EXPECT_EQ(store.Read(key, back, &error), TCredentialStatus::NotFound);
}

TEST(KeychainStore, DataFilesKeepThePasswordsThere)
{
    if (!inPrivateKeyring())
        GTEST_SKIP() << "needs the private keyring of scripts/run-tests.sh";
    TKeychainCredentialStore store(QStringLiteral("QuendFtp-test"));
    const QString dir = QString::fromStdString(quendtest::makeTempDir("keychain")) + "/";
    auto st = NewState();
    AddSite(*st, "one", "127.0.0.1");
    // Both sites share the label "one", yet the load must give each one its own password, matched
    // by position.
    AddSite(*st, "one", "127.0.0.2");
    st->FTPSites[0].Password = "Secret-One";
    st->FTPSites[1].Password = "Secret-Two";
    {
        // The block ends the saving objects before the load starts, the way a restart would.
        TLiveQueueRecorder shownst;
        TLiveQueue livest(*st, shownst);
        TDataFiles files(*st, store, livest);
        const TDataFilesResult r = files.Save(dir, QString());
        ASSERT_TRUE(r.Ok) << r.Error.toStdString();
        EXPECT_FALSE(r.CredentialsUnavailable) << r.CredentialError.toStdString();
    }
    // No data file may hold the passwords in plain text; "Secret-" is the prefix shared by both.
    for (const char* name : {SiteFileName, StatusFileName, QueueFileName}) {
        QFile f(dir + name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_FALSE(f.readAll().contains("Secret-")) << name;
    }
    auto back = NewState();
    TLiveQueueRecorder shownback;
    TLiveQueue liveback(*back, shownback);
    TDataFiles files(*back, store, liveback);
    const TDataFilesResult r = files.Load(dir, nullptr);
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    EXPECT_FALSE(r.CredentialsUnavailable) << r.CredentialError.toStdString();
    EXPECT_EQ(back->FTPSites[0].Password, "Secret-One");
    EXPECT_EQ(back->FTPSites[1].Password, "Secret-Two");
    // The cleanup removes the keyring entry under the folder's SitePasswordsKey so that test
    // passwords do not build up in the keyring.
    store.Remove(SitePasswordsKey(dir));
}

// The site file keeps 100 bytes of a label; the password must be found again under them.
TEST(KeychainStore, ALabelOf150CharactersKeepsItsPasswordAcrossARestart)
{
    if (!inPrivateKeyring())
        GTEST_SKIP() << "needs the private keyring of scripts/run-tests.sh";
    TKeychainCredentialStore store(QStringLiteral("QuendFtp-test"));
    const QString dir = QString::fromStdString(quendtest::makeTempDir("keychain-long")) + "/";
    // This makes 145 characters: 140 'L' and five non-ASCII ones.
    const QString label = QString(140, QChar('L')) + QString::fromUtf8("ääääé");
    {
        auto st = NewState();
        AddSite(*st, label, "127.0.0.1");
        st->FTPSites[0].UserName = QString(120, QChar('u'));
        st->FTPSites[0].Password = "Long-Label-Secret";
        TLiveQueueRecorder shownst;
        TLiveQueue livest(*st, shownst);
        TDataFiles files(*st, store, livest);
        ASSERT_TRUE(files.Save(dir, QString()).Ok);
    }
    auto back = NewState();
    TLiveQueueRecorder shownback;
    TLiveQueue liveback(*back, shownback);
    TDataFiles files(*back, store, liveback);
    const TDataFilesResult r = files.Load(dir, nullptr);
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    EXPECT_FALSE(r.CredentialsUnavailable) << r.CredentialError.toStdString();
    // The first 140 characters are ASCII 'L', so the first 100 bytes of the label are exactly its
    // first 100 characters, and left(100) is what the site file keeps.
    EXPECT_EQ(back->FTPSites[0].Label, label.left(100));
    EXPECT_EQ(back->FTPSites[0].Password, "Long-Label-Secret");
    store.Remove(SitePasswordsKey(dir));
}

// Runs only as the child of the test below, in a process whose session bus leads nowhere.
TEST(KeychainStore, UnreachableChild)
{
    // A normal run skips this test; only the parent below sets the variable.
    if (qEnvironmentVariable("QUEND_KEYCHAIN_CHILD") != "1")
        GTEST_SKIP() << "runs as the child of NoStoreReachableIsAnAnswerNotAHang";
    TKeychainCredentialStore store(QStringLiteral("QuendFtp-test"), 20000);
    QByteArray value;
    // With no bus to reach, both Read and Write must answer Unavailable instead of blocking.
    EXPECT_EQ(store.Read(uniqueKey("none"), value), TCredentialStatus::Unavailable);
    EXPECT_EQ(store.Write(uniqueKey("none"), "x"), TCredentialStatus::Unavailable);
}

TEST(KeychainStore, NoStoreReachableIsAnAnswerNotAHang)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QUEND_KEYCHAIN_CHILD", "1");
    // The session bus address points at a socket path that does not exist, so every Secret Service
    // call in the child fails.
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quend-no-bus");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The test binary runs itself again, filtered to the child test alone.
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=KeychainStore.UnreachableChild"});
    // The parent allows the whole child 60000 ms before it counts a hang.
    ASSERT_TRUE(child.waitForFinished(60000)) << "the child hung";
    const QByteArray out = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    // Exit code 0 alone would also follow from a skipped child, so the OK line must appear as
    // well.
    EXPECT_TRUE(out.contains("[       OK ] KeychainStore.UnreachableChild")) << out.toStdString();
}

}  // namespace
