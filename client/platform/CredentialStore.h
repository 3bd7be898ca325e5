// The user's credential store (Secret Service on Linux, through QtKeychain), behind a small
// synchronous interface so the data-file code and its tests need no event plumbing.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <map>

enum class TCredentialStatus {
    Ok,
    NotFound,       // the store answered: there is no such item
    Unavailable,    // no store reachable, access refused, or no answer in time
};

class ICredentialStore {
public:
    virtual ~ICredentialStore() = default;
    virtual TCredentialStatus Read(const QString& key, QByteArray& value, QString* error = nullptr) = 0;
    virtual TCredentialStatus Write(const QString& key, const QByteArray& value, QString* error = nullptr) = 0;
    // Removing an item that does not exist gives NotFound, not a failure.
    virtual TCredentialStatus Remove(const QString& key, QString* error = nullptr) = 0;
};

// The platform's store. QtKeychain's jobs are asynchronous; each call here runs a local event
// loop until its job finishes or the wait runs out. The loop leaves user input queued, but
// timers and socket notifiers do run inside it: callers re-check their state afterwards.
// Needs a QCoreApplication. Never falls back to a plain-text file.
class TKeychainCredentialStore final : public ICredentialStore {
public:
    explicit TKeychainCredentialStore(QString service = QStringLiteral("QuendFtp"), int timeoutMs = 15000);
    TCredentialStatus Read(const QString& key, QByteArray& value, QString* error = nullptr) override;
    TCredentialStatus Write(const QString& key, const QByteArray& value, QString* error = nullptr) override;
    TCredentialStatus Remove(const QString& key, QString* error = nullptr) override;

private:
    QString m_service;
    int m_timeoutMs;
};

// A data folder as one name, the same however it was reached: its canonical path (or, while it
// does not exist, its clean absolute one). The keyring item and the notice below are keyed by it.
QString DataFolderIdentity(const QString& dataFolder);

// The user is told once per data folder that the credential store cannot be reached; the
// program's settings remember the folders that have been told.
bool CredentialNoticeGiven(const QString& dataFolder);
void RememberCredentialNotice(const QString& dataFolder);

// A store in memory, for tests: can be switched off to act as an unreachable store.
class TMemoryCredentialStore final : public ICredentialStore {
public:
    TCredentialStatus Read(const QString& key, QByteArray& value, QString* error = nullptr) override;
    TCredentialStatus Write(const QString& key, const QByteArray& value, QString* error = nullptr) override;
    TCredentialStatus Remove(const QString& key, QString* error = nullptr) override;

    bool Available = true;
    int Reads = 0;
    int Writes = 0;
    // Runs at the start of every call, where the real store's wait runs the event loop.
    std::function<void()> WhileWaiting;
    std::map<QString, QByteArray> Items;
};
