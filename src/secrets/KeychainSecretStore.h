#pragma once

#include "secrets/ISecretStore.h"

#include <chrono>

namespace QKeychain {
class Job;
}

namespace quorlet {

// The desktop's secret store (GNOME Keyring, KWallet, any Secret Service) through QtKeychain, as
// service "Quorlet" with one entry per source and user name. QtKeychain's plain-text fallback is
// never switched on: without a store nothing is kept.
class KeychainSecretStore : public ISecretStore
{
public:
    // `jobTimeout` bounds each call: a store that hangs (a stopped daemon, an unlock prompt nobody
    // answers) costs at most that long. The default leaves a person time to type the keyring's
    // password into its unlock prompt.
    explicit KeychainSecretStore(std::chrono::milliseconds jobTimeout = std::chrono::seconds(30));

    bool available() const override;
    QString unavailableReason() const override;
    std::optional<QString> readPassword(LookupSource source, const QString& userName) override;
    bool writePassword(LookupSource source, const QString& userName, const QString& password) override;
    bool deletePassword(LookupSource source, const QString& userName) override;
    QString lastError() const override { return FLastError; }

    // The entry name of a source's account: "<source id>:<user name>".
    static QString keyOf(LookupSource source, const QString& userName);

private:
    struct Outcome;
    // Starts `job` and waits for it in a local event loop, at most the time-out.
    Outcome run(QKeychain::Job* job);

    std::chrono::milliseconds FJobTimeout;
    QString FLastError;
};

} // namespace quorlet
