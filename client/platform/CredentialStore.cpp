/*
 * Turns QtKeychain's asynchronous jobs into blocking calls. Read, Write and Remove each build a
 * job for the service and key and hand it to runJob, which pumps events until the job signals that
 * it has finished or the deadline passes, then maps the job's error to a TCredentialStatus. The
 * notice functions keep, in the program's QSettings, a list of DataFolderIdentity names. The
 * memory store gives the same statuses from a map, runs WhileWaiting first in each call and counts
 * reads and writes.
 */
#include "platform/CredentialStore.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QSettings>
#include <QTimer>

#include <qt6keychain/keychain.h>

namespace {

TCredentialStatus statusOf(QKeychain::Error e)
{
    // Any other error (no backend, access refused and so on) is Unavailable.
    switch (e) {
    case QKeychain::NoError:
        return TCredentialStatus::Ok;
    case QKeychain::EntryNotFound:
        return TCredentialStatus::NotFound;
    default:
        return TCredentialStatus::Unavailable;
    }
}

// Runs one job to its end or to the time-out. The job deletes itself whenever it finishes: a
// job that outlives a time-out must not call back into a frame that is gone, so the handler is
// bound to a local guard object, whose destruction cuts the connection.
template <typename Job, typename OnDone>
TCredentialStatus runJob(Job* job, int timeoutMs, QString* error, OnDone onDone)
{
    if (QCoreApplication::instance() == nullptr) {
        // The job never started, and auto-delete is not yet set, so it is deleted here.
        delete job;
        if (error)
            *error = QStringLiteral("No application object.");
        return TCredentialStatus::Unavailable;
    }
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    // A nested QEventLoop returns at once while the application is quitting; pumping with a
    // deadline works at any point, including a save from the close of the main window.
    QObject guard;
    bool finished = false;
    TCredentialStatus status = TCredentialStatus::Unavailable;
    QString message;
    // The lambda captures locals by reference; it is bound to guard, which is destroyed when
    // runJob returns, so a job that finishes after a time-out finds no connection.
    QObject::connect(job, &QKeychain::Job::finished, &guard, [&](QKeychain::Job*) {
        finished = true;
        status = statusOf(job->error());
        message = job->errorString();
        // onDone runs only on Ok, so Read never copies data out of a failed job.
        if (status == TCredentialStatus::Ok)
            onDone(job);
    });
    QTimer wake;  // ends each wait below, so the deadline is looked at regularly
    wake.start(20);
    const QDeadlineTimer deadline(timeoutMs);
    job->start();
    while (!finished && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::ExcludeUserInputEvents);
    // A job still running is left to finish and delete itself later.
    if (!finished) {
        message = QStringLiteral("The credential store did not answer in time.");
        status = TCredentialStatus::Unavailable;
    }
    if (error)
        *error = message;
    return status;
}

}  // namespace

TKeychainCredentialStore::TKeychainCredentialStore(QString service, int timeoutMs)
    : m_service(std::move(service)), m_timeoutMs(timeoutMs)
{
}

TCredentialStatus TKeychainCredentialStore::Read(const QString& key, QByteArray& value, QString* error)
{
    auto* job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(key);
    QByteArray data;
    const TCredentialStatus s =
        runJob(job, m_timeoutMs, error, [&](QKeychain::Job* j) { data = static_cast<QKeychain::ReadPasswordJob*>(j)->binaryData(); });
    // On NotFound or Unavailable the caller's value keeps what it held.
    if (s == TCredentialStatus::Ok)
        value = data;
    return s;
}

TCredentialStatus TKeychainCredentialStore::Write(const QString& key, const QByteArray& value, QString* error)
{
    auto* job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(key);
    job->setBinaryData(value);
    return runJob(job, m_timeoutMs, error, [](QKeychain::Job*) {});
}

TCredentialStatus TKeychainCredentialStore::Remove(const QString& key, QString* error)
{
    auto* job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(key);
    return runJob(job, m_timeoutMs, error, [](QKeychain::Job*) {});
}

namespace {

const QString kNoticeKey = QStringLiteral("credentialNoticeGiven");

}  // namespace

QString DataFolderIdentity(const QString& dataFolder)
{
    const QFileInfo fi(dataFolder);
    const QString canonical = fi.canonicalFilePath();
    // canonicalFilePath is empty while the folder does not exist.
    return canonical.isEmpty() ? QDir::cleanPath(fi.absoluteFilePath()) : canonical;
}

bool CredentialNoticeGiven(const QString& dataFolder)
{
    const QSettings settings(QStringLiteral("QuendFtp"), QStringLiteral("QuendFtp"));
    return settings.value(kNoticeKey).toStringList().contains(DataFolderIdentity(dataFolder));
}

void RememberCredentialNotice(const QString& dataFolder)
{
    QSettings settings(QStringLiteral("QuendFtp"), QStringLiteral("QuendFtp"));
    QStringList folders = settings.value(kNoticeKey).toStringList();
    const QString folder = DataFolderIdentity(dataFolder);
    // A folder that is already listed is not added again; the list is written back either way.
    if (!folders.contains(folder))
        folders << folder;
    settings.setValue(kNoticeKey, folders);
}

TCredentialStatus TMemoryCredentialStore::Read(const QString& key, QByteArray& value, QString* error)
{
    // The count includes calls made while the store is switched off, and is raised before
    // WhileWaiting runs.
    ++Reads;
    if (WhileWaiting)
        WhileWaiting();
    if (!Available) {
        if (error)
            *error = QStringLiteral("No credential store.");
        return TCredentialStatus::Unavailable;
    }
    const auto it = Items.find(key);
    if (it == Items.end())
        return TCredentialStatus::NotFound;
    value = it->second;
    return TCredentialStatus::Ok;
}

TCredentialStatus TMemoryCredentialStore::Write(const QString& key, const QByteArray& value, QString* error)
{
    ++Writes;
    if (WhileWaiting)
        WhileWaiting();
    if (!Available) {
        if (error)
            *error = QStringLiteral("No credential store.");
        return TCredentialStatus::Unavailable;
    }
    Items[key] = value;
    return TCredentialStatus::Ok;
}

TCredentialStatus TMemoryCredentialStore::Remove(const QString& key, QString* error)
{
    // Removals are not counted.
    if (WhileWaiting)
        WhileWaiting();
    if (!Available) {
        if (error)
            *error = QStringLiteral("No credential store.");
        return TCredentialStatus::Unavailable;
    }
    // erase returns how many items it removed, here 0 or 1.
    return Items.erase(key) ? TCredentialStatus::Ok : TCredentialStatus::NotFound;
}
