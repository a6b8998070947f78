#include "core/ISiteSession.h"

#include <QCoreApplication>

namespace quorlet {

QString cancelledReason()
{
    return QCoreApplication::translate("ISiteSession", "the request was cancelled");
}

bool isCancelled(const LookupResult& result)
{
    return result.status == LookupResult::Status::Unreachable && result.reason == cancelledReason();
}

bool isCancelled(const LoginResult& result)
{
    return result.outcome == LoginResult::Outcome::Unreachable && result.reason == cancelledReason();
}

} // namespace quorlet
