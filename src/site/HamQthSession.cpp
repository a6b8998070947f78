#include "site/HamQthSession.h"

#include "site/HamQthReply.h"
#include "site/SiteSession.h"
#include "site/XmlReply.h"

#ifndef QUORLET_HAMQTH_ADDRESS
#define QUORLET_HAMQTH_ADDRESS "https://www.hamqth.com/xml.php"
#endif

namespace quorlet {

HamQthSession::Options::Options()
{
    baseAddress = defaultBaseAddress();
    extraCaCertificates = SiteSession::defaultExtraCaCertificates();
}

QString HamQthSession::defaultBaseAddress()
{
    return QStringLiteral(QUORLET_HAMQTH_ADDRESS);
}

HamQthSession::HamQthSession(QObject* parent) : HamQthSession(Options(), parent) {}

HamQthSession::HamQthSession(Options options, QObject* parent)
    : XmlSourceSession(std::move(options), QByteArrayLiteral("Quorlet"), parent)
{
}

QString HamQthSession::serviceName() const
{
    return QStringLiteral("HamQTH");
}

FormFields HamQthSession::loginQuery(const QString& userName, const QString& password) const
{
    return {{QStringLiteral("u"), userName}, {QStringLiteral("p"), password}};
}

XmlSourceSession::LoginAnswer HamQthSession::readLogin(const QByteArray& body) const
{
    const HamQthReply reply = parseHamQthReply(body);
    LoginAnswer answer;
    if (!reply.problem.isEmpty()) {
        answer.result = {LoginResult::Outcome::Unreachable,
                         tr("HamQTH's answer could not be read: %1").arg(reply.problem)};
    } else if (!reply.sessionId.isEmpty()) {
        answer.result.outcome = LoginResult::Outcome::LoggedIn;
        answer.token = reply.sessionId;
    } else if (reply.error.compare(kHamQthWrongPassword, Qt::CaseInsensitive) == 0) {
        answer.result.outcome = LoginResult::Outcome::Rejected;
    } else {
        answer.result = {LoginResult::Outcome::Unreachable,
                         reply.error.isEmpty() ? tr("HamQTH answered without a session")
                                               : tr("HamQTH answered: %1").arg(quotedServiceText(reply.error, {}))};
    }
    return answer;
}

FormFields HamQthSession::lookupQuery(const QString& token, const QString& callsign) const
{
    return {{QStringLiteral("id"), token},
            {QStringLiteral("callsign"), callsign},
            {QStringLiteral("prg"), QStringLiteral("Quorlet")}};
}

XmlSourceSession::LookupAnswer HamQthSession::readLookup(const QByteArray& body) const
{
    const HamQthReply reply = parseHamQthReply(body);
    LookupAnswer answer;
    if (reply.problem.isEmpty() && !reply.hasRecord) {
        if (reply.error.compare(kHamQthSessionExpired, Qt::CaseInsensitive) == 0) {
            answer.expired = true;
            return answer;
        }
        if (reply.error.compare(kHamQthWrongPassword, Qt::CaseInsensitive) == 0) {
            answer.result.status = LookupResult::Status::NotLoggedIn;
            answer.result.reason = tr("HamQTH no longer accepts the user name or password");
            return answer;
        }
    }
    answer.result = hamQthLookupResult(reply);
    return answer;
}

} // namespace quorlet
