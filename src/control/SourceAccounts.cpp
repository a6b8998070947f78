/*
 * Keeps one user name per lookup source and logs the sources in with their stored passwords. The
 * constructor and storeIn() move the names from and to the settings. logInWithStoredPasswords()
 * starts a chain of continuations for each source, reading the password first and logging in
 * second, and joins them into one future. A failure along the way becomes that source's outcome
 * and does not stop the others.
 */
#include "control/SourceAccounts.h"

#include "lookup/LookupChain.h"
#include "secrets/ISecretStore.h"
#include "site/LookupExtraction.h"

#include <QPromise>

#include <memory>

namespace quorlet {

SourceAccounts::SourceAccounts(const StoredSettings& settings)
{
    setUserName(LookupSource::QrzPage, settings.userName.toUpper());
    setUserName(LookupSource::QrzXml, settings.qrzXmlUserName);
    setUserName(LookupSource::HamQth, settings.hamQthUserName);
}

void SourceAccounts::storeIn(StoredSettings& settings) const
{
    settings.userName = userName(LookupSource::QrzPage);
    settings.qrzXmlUserName = userName(LookupSource::QrzXml);
    settings.hamQthUserName = userName(LookupSource::HamQth);
}

QString SourceAccounts::userName(LookupSource source) const
{
    // A source without an entry gives an empty string.
    return m_userNames.value(source);
}

void SourceAccounts::setUserName(LookupSource source, const QString& userName)
{
    m_userNames.insert(source, userName);
}

QMap<LookupSource, QString> SourceAccounts::userNames() const
{
    QMap<LookupSource, QString> names;
    for (LookupSource source : allLookupSources())
        names.insert(source, userName(source));
    return names;
}

bool SourceAccounts::anyIn(const QList<LookupSource>& order) const
{
    for (LookupSource source : order) {
        // A name of blanks alone counts as none, the same test that the login below applies.
        if (!secretStoreName(userName(source)).isEmpty())
            return true;
    }
    return false;
}

QString secretStoreName(const QString& userName)
{
    // As the login dialog has always keyed it: the keys already in users' keyrings stay valid.
    return trim(userName);
}

QFuture<QList<StoredLogin>> logInWithStoredPasswords(LookupChain& chain, const QList<LookupSource>& order,
                                                     const SourceAccounts& accounts, ISecretStore* secrets)
{
    QList<QFuture<StoredLogin>> logins;
    for (LookupSource source : order) {
        StoredLogin entry;
        entry.source = source;
        entry.userName = accounts.userName(source);
        // A source skipped here gets no entry in the result at all.
        if (secretStoreName(entry.userName).isEmpty() || !chain.session(source))
            continue;
        if (!secrets || !secrets->available()) {
            entry.outcome = StoredLogin::Outcome::StoreUnavailable;
            // Already finished, but still appended, so that the entry keeps its place in the
            // order.
            logins.append(QtFuture::makeReadyFuture(entry));
            continue;
        }
        // Shared because a QPromise cannot be copied, while `finish` is copied into both
        // continuations.
        auto promise = std::make_shared<QPromise<StoredLogin>>();
        promise->start();
        logins.append(promise->future());
        const auto finish = [promise](const StoredLogin& done) {
            promise->addResult(done);
            promise->finish();
        };
        // The chain is the context object, so the continuation runs on its thread. `entry` is
        // captured by value, as the loop has moved on by then.
        secrets->readPassword(source, secretStoreName(entry.userName))
            .then(&chain, [&chain, entry, finish](const SecretRead& read) mutable {
                if (!read.error.isEmpty()) {
                    entry.outcome = StoredLogin::Outcome::StoreFailed;
                    entry.error = read.error;
                    finish(entry);
                    return;
                }
                if (!read.password || read.password->isEmpty()) {
                    // The outcome is still the default, NoPassword.
                    finish(entry);
                    return;
                }
                // The source gets the name as typed; only the store is asked with the trimmed one.
                chain.login(entry.source, entry.userName, *read.password)
                    .then(&chain, [entry, finish](const LoginResult& login) mutable {
                        entry.outcome = StoredLogin::Outcome::Answered;
                        entry.login = login;
                        finish(entry);
                    });
            });
    }
    if (logins.isEmpty())
        return QtFuture::makeReadyFuture(QList<StoredLogin>());
    return QtFuture::whenAll(logins.begin(), logins.end()).then([](const QList<QFuture<StoredLogin>>& done) {
        QList<StoredLogin> results;
        for (const QFuture<StoredLogin>& login : done) {
            // A promise dropped before finish() ran leaves a cancelled future without a result, so
            // that source is passed over instead of being read.
            if (login.resultCount() > 0)
                results.append(login.result());
        }
        return results;
    });
}

} // namespace quorlet
