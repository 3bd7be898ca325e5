#pragma once

#include <QString>

#include <memory>

// The user's credential store (Secret Service on Linux, through QtKeychain), as far as the
// uninstall needs it: removing the one item in which the client keeps the site passwords of a
// data folder.
//
// The client keys that item, under the service "QuendFtp", as "site passwords:" followed by its
// data folder's canonical path (its clean absolute path while it does not exist). Both sides
// must name it exactly so.
namespace setupplatform {

enum class TCredentialRemoval {
    Removed,
    NotFound,      // the store answered: there is no such item
    Unreachable,   // no store, access refused, or no answer in time
};

class ISetupCredentials {
public:
    virtual ~ISetupCredentials() = default;
    // why: the store's own words when it could not be reached.
    virtual TCredentialRemoval Remove(const QString& key, QString* why) = 0;
};

// The platform's store. Runs the store's job to its end or for at most timeoutMs; needs a
// QCoreApplication.
class TKeychainCredentials final : public ISetupCredentials {
public:
    explicit TKeychainCredentials(int timeoutMs = 15000) : timeoutMs_(timeoutMs) {}
    TCredentialRemoval Remove(const QString& key, QString* why) override;

private:
    int timeoutMs_;
};

// The item's key for the client's data folder dataFolder (with or without its final "/").
QString SitePasswordsKey(const QString& dataFolder);

}  // namespace setupplatform
