#include "site/QrzXmlSession.h"

#include "site/QrzXmlReply.h"
#include "site/SiteSession.h"
#include "site/XmlReply.h"

#ifndef QUORLET_QRZXML_ADDRESS
#define QUORLET_QRZXML_ADDRESS "https://xmldata.qrz.com/xml/current/"
#endif
#ifndef QUORLET_VERSION
#error "QUORLET_VERSION must name the project's version"
#endif

namespace quorlet {

QrzXmlSession::Options::Options()
{
    baseAddress = defaultBaseAddress();
    extraCaCertificates = SiteSession::defaultExtraCaCertificates();
}

QString QrzXmlSession::defaultBaseAddress()
{
    return QStringLiteral(QUORLET_QRZXML_ADDRESS);
}

QString QrzXmlSession::agent()
{
    return QStringLiteral("Quorlet-" QUORLET_VERSION);
}

QrzXmlSession::QrzXmlSession(QObject* parent) : QrzXmlSession(Options(), parent) {}

QrzXmlSession::QrzXmlSession(Options options, QObject* parent)
    : XmlSourceSession(std::move(options), agent().toUtf8(), parent)
{
}

QString QrzXmlSession::serviceName() const
{
    return QStringLiteral("QRZ XML");
}

FormFields QrzXmlSession::loginQuery(const QString& userName, const QString& password) const
{
    return {{QStringLiteral("username"), userName},
            {QStringLiteral("password"), password},
            {QStringLiteral("agent"), agent()}};
}

XmlSourceSession::LoginAnswer QrzXmlSession::readLogin(const QByteArray& body) const
{
    const QrzXmlReply reply = parseQrzXmlReply(body);
    LoginAnswer answer;
    if (!reply.problem.isEmpty()) {
        answer.result = {LoginResult::Outcome::Unreachable,
                         tr("QRZ XML's answer could not be read: %1").arg(reply.problem)};
    } else if (!reply.key.isEmpty()) {
        answer.result.outcome = LoginResult::Outcome::LoggedIn;
        answer.token = reply.key;
    } else if (isQrzWrongPassword(reply.error)) {
        answer.result.outcome = LoginResult::Outcome::Rejected;
    } else {
        answer.result = {LoginResult::Outcome::Unreachable,
                         reply.error.isEmpty() ? tr("QRZ XML answered without a session key")
                                               : tr("QRZ XML answered: %1").arg(quotedServiceText(reply.error, {}))};
    }
    return answer;
}

FormFields QrzXmlSession::lookupQuery(const QString& token, const QString& callsign) const
{
    return {{QStringLiteral("s"), token}, {QStringLiteral("callsign"), callsign}};
}

XmlSourceSession::LookupAnswer QrzXmlSession::readLookup(const QByteArray& body) const
{
    const QrzXmlReply reply = parseQrzXmlReply(body);
    LookupAnswer answer;
    if (!reply.problem.isEmpty()) {
        answer.result = qrzXmlLookupResult(reply);
        return answer;
    }
    answer.token = reply.key;
    if (!reply.hasRecord && isQrzSessionExpired(reply.error)) {
        answer.expired = true;
        return answer;
    }
    answer.result = qrzXmlLookupResult(reply);
    return answer;
}

} // namespace quorlet
