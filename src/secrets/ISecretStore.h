#pragma once

#include "core/LookupSource.h"

#include <QFuture>
#include <QString>

#include <optional>

namespace quorlet {

// What reading a password came to: the password, none stored (both empty), or why the store could
// not be read (`error`).
struct SecretRead
{
    std::optional<QString> password;
    QString error;
};

// What storing or removing a password came to; `error` says why it failed.
struct SecretWrite
{
    bool ok = false;
    QString error;
};

// Where the passwords of the lookup accounts are kept between runs: one password per source and
// user name. Calls return at once; their futures finish when the store has answered or given up.
// Nothing is kept in a file.
class ISecretStore
{
public:
    virtual ~ISecretStore() = default;

    // True when a store can be asked at all; when false, unavailableReason() says why in words.
    virtual bool available() const = 0;
    virtual QString unavailableReason() const = 0;

    virtual QFuture<SecretRead> readPassword(LookupSource source, const QString& userName) = 0;
    // Stores or replaces the password.
    virtual QFuture<SecretWrite> writePassword(LookupSource source, const QString& userName,
                                               const QString& password) = 0;
    // Removes a stored password; ok also when there was none.
    virtual QFuture<SecretWrite> deletePassword(LookupSource source, const QString& userName) = 0;
};

} // namespace quorlet
