/*
 * Builds the results of a request that ended without an answer; both take their reason from
 * cancelledReason(), and the cancelled flag sets them apart from other Unreachable results.
 */
#include "core/ISiteSession.h"

#include <QCoreApplication>

namespace quorlet {

QString cancelledReason()
{
    return QCoreApplication::translate("ISiteSession", "the request was cancelled");
}

LookupResult cancelledLookup()
{
    LookupResult result;
    result.status = LookupResult::Status::Unreachable;
    result.reason = cancelledReason();
    result.cancelled = true;
    return result;
}

LoginResult cancelledLogin()
{
    LoginResult result;
    result.outcome = LoginResult::Outcome::Unreachable;
    result.reason = cancelledReason();
    result.cancelled = true;
    return result;
}

} // namespace quorlet
