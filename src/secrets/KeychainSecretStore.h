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
    QFuture<SecretRead> readPassword(LookupSource source, const QString& userName) override;
    QFuture<SecretWrite> writePassword(LookupSource source, const QString& userName, const QString& password) override;
    QFuture<SecretWrite> deletePassword(LookupSource source, const QString& userName) override;

    // The entry name of a source's account: "<source id>:<user name>".
    static QString keyOf(LookupSource source, const QString& userName);

private:
    struct Outcome;
    // Starts `job`; the future finishes when it has, or after the time-out.
    QFuture<Outcome> run(QKeychain::Job* job) const;

    std::chrono::milliseconds m_jobTimeout;
};

} // namespace quorlet
