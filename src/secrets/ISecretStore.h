#pragma once

#include "core/LookupSource.h"

#include <QString>

#include <optional>

namespace quorlet {

// Where the passwords of the lookup accounts are kept between runs: one password per source and
// user name. Every call returns when the store has answered or given up; nothing is kept in a file.
class ISecretStore
{
public:
    virtual ~ISecretStore() = default;

    // True when a store can be asked at all; when false, unavailableReason() says why in words.
    virtual bool available() const = 0;
    virtual QString unavailableReason() const = 0;

    // The stored password; empty when none is stored (lastError() empty then) or when the store
    // could not be read (lastError() says why).
    virtual std::optional<QString> readPassword(LookupSource source, const QString& userName) = 0;
    // Stores or replaces the password. False with lastError() when it is not stored.
    virtual bool writePassword(LookupSource source, const QString& userName, const QString& password) = 0;
    // Removes a stored password; true also when there was none.
    virtual bool deletePassword(LookupSource source, const QString& userName) = 0;
    // What went wrong in the last call, in words; empty when it went well.
    virtual QString lastError() const = 0;
};

} // namespace quorlet
