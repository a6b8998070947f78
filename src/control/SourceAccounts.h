#pragma once

#include "core/ISiteSession.h"
#include "core/LookupSource.h"
#include "settings/StoredSettings.h"

#include <QFuture>
#include <QList>
#include <QMap>
#include <QString>

namespace quorlet {

class ISecretStore;
class LookupChain;

// Which account each lookup source logs in with: the user name the settings keep for that source,
// and the password the secret store keeps under the source and that name. The window and the
// command line both switch accounts per source through this, so that what one stores the other finds.
class SourceAccounts
{
public:
    SourceAccounts() = default;
    // The names as the settings keep them; the QRZ page's in capitals, as its login dialog types it.
    explicit SourceAccounts(const StoredSettings& settings);
    void storeIn(StoredSettings& settings) const;

    // As typed, surrounding spaces kept (the source is sent them as typed); empty when none is kept.
    QString userName(LookupSource source) const;
    void setUserName(LookupSource source, const QString& userName);
    // Every source's, empty ones included.
    QMap<LookupSource, QString> userNames() const;
    // Whether a source of `order` has a user name.
    bool anyIn(const QList<LookupSource>& order) const;

private:
    QMap<LookupSource, QString> m_userNames;
};

// The name a source's password is kept under in the secret store: the user name without the blanks
// and control characters around it.
QString secretStoreName(const QString& userName);

// How logging in to one source with its stored password went.
struct StoredLogin
{
    enum class Outcome {
        NoPassword,       // none kept for this account
        StoreUnavailable, // no secret store to ask
        StoreFailed,      // the store could not be read; `error` says why
        Answered,         // the source answered the login: `login`
    };
    LookupSource source = LookupSource::QrzPage;
    QString userName;
    Outcome outcome = Outcome::NoPassword;
    QString error;
    LoginResult login;
};

// Logs in to each source of `order` that has a session in `chain` and a user name in `accounts`,
// with the password `secrets` keeps for it (may be null: none is kept). The sources are asked side by
// side. Returns at once; the future finishes, on the chain's thread, once each of them is done, with
// one entry per source asked, in the order's order.
QFuture<QList<StoredLogin>> logInWithStoredPasswords(LookupChain& chain, const QList<LookupSource>& order,
                                                     const SourceAccounts& accounts, ISecretStore* secrets);

} // namespace quorlet
