#pragma once

// An in-memory secret store for the window tests: it can be unavailable, fail its writes, and
// says what it was asked.

#include "secrets/ISecretStore.h"

#include <QMap>
#include <QStringList>

namespace quorlet::test {

class FakeSecretStore : public ISecretStore
{
public:
    bool isAvailable = true;
    QString reason;          // when not available
    bool failWrites = false; // writes and deletes fail with `failure`
    QString failure = QStringLiteral("The password could not be stored: the keyring is locked");
    QMap<QString, QString> stored; // "<source id>:<user name>" -> password
    QStringList calls;             // "read:hamqth:W1AW", "write:...", "delete:..."

    static QString keyOf(LookupSource source, const QString& userName)
    {
        return lookupSourceId(source) + u':' + userName;
    }

    bool available() const override { return isAvailable; }
    QString unavailableReason() const override { return isAvailable ? QString() : reason; }
    QFuture<SecretRead> readPassword(LookupSource source, const QString& userName) override
    {
        calls << "read:" + keyOf(source, userName);
        SecretRead read;
        if (stored.contains(keyOf(source, userName)))
            read.password = stored.value(keyOf(source, userName));
        return QtFuture::makeReadyFuture(read);
    }
    QFuture<SecretWrite> writePassword(LookupSource source, const QString& userName, const QString& password) override
    {
        calls << "write:" + keyOf(source, userName);
        if (!failWrites)
            stored.insert(keyOf(source, userName), password);
        return QtFuture::makeReadyFuture(SecretWrite{!failWrites, failWrites ? failure : QString()});
    }
    QFuture<SecretWrite> deletePassword(LookupSource source, const QString& userName) override
    {
        calls << "delete:" + keyOf(source, userName);
        if (!failWrites)
            stored.remove(keyOf(source, userName));
        return QtFuture::makeReadyFuture(SecretWrite{!failWrites, failWrites ? failure : QString()});
    }
};

} // namespace quorlet::test
