#include "SetupCredentials.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include <qt6keychain/keychain.h>

namespace setupplatform {

TCredentialRemoval TKeychainCredentials::Remove(const QString& key, QString* why)
{
    if (QCoreApplication::instance() == nullptr) {
        *why = "No application object.";
        return TCredentialRemoval::Unreachable;
    }
    auto* job = new QKeychain::DeletePasswordJob("QuendFtp");
    job->setKey(key);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    // The job deletes itself when it finishes, maybe after the wait ran out: the handler is bound
    // to a guard that goes with this frame.
    QObject guard;
    bool finished = false;
    QKeychain::Error error = QKeychain::OtherError;
    QString message;
    QObject::connect(job, &QKeychain::Job::finished, &guard, [&](QKeychain::Job* done) {
        finished = true;
        error = done->error();
        message = done->errorString();
    });
    QTimer wake;  // ends each wait below, so the deadline is looked at
    wake.start(20);
    const QDeadlineTimer deadline(timeoutMs_);
    job->start();
    while (!finished && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::ExcludeUserInputEvents);
    if (!finished) {
        *why = "The credential store did not answer in time.";
        return TCredentialRemoval::Unreachable;
    }
    if (error == QKeychain::NoError)
        return TCredentialRemoval::Removed;
    if (error == QKeychain::EntryNotFound)
        return TCredentialRemoval::NotFound;
    *why = message;
    return TCredentialRemoval::Unreachable;
}

QString SitePasswordsKey(const QString& dataFolder)
{
    const QFileInfo fi(dataFolder);
    const QString canonical = fi.canonicalFilePath();
    return "site passwords:" + (canonical.isEmpty() ? QDir::cleanPath(fi.absoluteFilePath()) : canonical);
}

}  // namespace setupplatform
