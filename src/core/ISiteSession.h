#pragma once

#include <QFuture>
#include <QString>

#include <optional>

namespace quorlet {

// The envelope fields found on a lookup page.
struct StationAddress
{
    QString name;
    QString address1;
    QString address2;
    QString country;
};

// The four QSL answers found on a lookup page.
struct QslInfo
{
    QString route;
    QString byMail;
    QString byEqsl;
    QString lotw;
};

// What one lookup produced. `address` is set when the answer held the station's address (for the
// lookup page: a calldata block the address pattern matched); `qsl` is set when it held QSL answers
// (for the lookup page: a detail block, whose texts are all empty when the QSL pattern did not match
// it). Both are empty when the request failed.
struct LookupResult
{
    enum class Status {
        Found,         // the source knows the station and gave its address
        NotFound,      // the source answered, but has no address for this callsign
        NoFullAddress, // the source knows the station but gives no full address (to this account)
        Unreachable,   // no usable answer: no connection, time-out, TLS failure, 5xx, cancelled
        NotLoggedIn,   // the source refused the lookup because the login is missing or no longer valid
    };
    Status status = Status::Unreachable;
    // Why, in words fit for the user, for every status but Found. Never holds a password or key.
    QString reason;
    std::optional<StationAddress> address;
    std::optional<QslInfo> qsl;
    // The request was aborted, or cut short because its session went away: Unreachable, and `reason`
    // says so in words; no source answered.
    bool cancelled = false;
};

struct LoginResult
{
    enum class Outcome {
        LoggedIn,    // the site accepted the account (or answered with a redirect)
        Rejected,    // the site answered with its "username or password incorrect" page
        Unreachable, // no usable answer: no connection, time-out, TLS failure, 5xx
    };
    Outcome outcome = Outcome::Unreachable;
    // For Unreachable: why, in words fit for the user. Never holds the password.
    QString reason;
    // As for a lookup: aborted, or cut short because the session went away.
    bool cancelled = false;
};

// A lookup source as the chain sees it. Every call returns at once; its future finishes on the
// session's thread when the request has ended, and always with a result: a request aborted, or cut
// short because the session went away, finishes as cancelled (cancelledLookup(), cancelledLogin()).
// A session runs one request at a time and refuses (Unreachable) one asked for meanwhile.
class ISiteSession
{
public:
    virtual ~ISiteSession() = default;

    virtual QFuture<LoginResult> login(const QString& userName, const QString& password) = 0;
    // Posts the logout where the source has one; the outcome does not matter to the caller.
    virtual QFuture<void> logout() = 0;
    virtual QFuture<LookupResult> lookup(const QString& callsign) = 0;
    // True while a request is running.
    virtual bool busy() const = 0;
    // Ends the running request at once; its future finishes as cancelled before this returns.
    virtual void abort() = 0;
};

// The reason of a request that was aborted or whose session went away, for the user.
QString cancelledReason();
// The results of such a request: Unreachable, cancelled, with that reason.
LookupResult cancelledLookup();
LoginResult cancelledLogin();
inline bool isCancelled(const LookupResult& result)
{
    return result.cancelled;
}
inline bool isCancelled(const LoginResult& result)
{
    return result.cancelled;
}

} // namespace quorlet
