#include "site/QrzXmlReply.h"

#include "site/PostalOrder.h"
#include "site/XmlReply.h"

#include <QCoreApplication>

namespace quorlet {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("QrzXmlReply", text);
}

} // namespace

QrzXmlReply parseQrzXmlReply(const QByteArray& reply)
{
    QrzXmlReply r;
    const auto field = [&r](QStringView group, QStringView name, const QString& text) {
        if (group.compare(u"Session", Qt::CaseInsensitive) == 0) {
            storeField({{u"Key", &r.key}, {u"Error", &r.error}, {u"Message", &r.message}}, name, text);
            return;
        }
        if (group.compare(u"Callsign", Qt::CaseInsensitive) != 0)
            return;
        r.hasRecord = true;
        storeField({{u"call", &r.call},
                    {u"fname", &r.fname},
                    {u"name", &r.name},
                    {u"name_fmt", &r.nameFmt},
                    {u"attn", &r.attn},
                    {u"addr1", &r.addr1},
                    {u"addr2", &r.addr2},
                    {u"state", &r.state},
                    {u"zip", &r.zip},
                    {u"country", &r.country},
                    {u"qslmgr", &r.qslmgr},
                    {u"mqsl", &r.mqsl},
                    {u"eqsl", &r.eqsl},
                    {u"lotw", &r.lotw}},
                   name, text);
    };
    const QString problem = readXmlReply(reply, u"QRZDatabase", field);
    if (!problem.isEmpty()) {
        QrzXmlReply refused;
        refused.problem = problem;
        return refused;
    }
    return r;
}

bool isQrzSessionExpired(const QString& error)
{
    return error.contains(QStringLiteral("Session Timeout"), Qt::CaseInsensitive) ||
           error.contains(QStringLiteral("Invalid session key"), Qt::CaseInsensitive);
}

bool isQrzNotFound(const QString& error)
{
    return error.startsWith(QStringLiteral("Not found"), Qt::CaseInsensitive);
}

bool isQrzWrongPassword(const QString& error)
{
    return error.contains(QStringLiteral("password"), Qt::CaseInsensitive) ||
           error.contains(QStringLiteral("username"), Qt::CaseInsensitive);
}

LookupResult qrzXmlLookupResult(const QrzXmlReply& reply)
{
    LookupResult result;
    if (!reply.problem.isEmpty()) {
        result.reason = tr("QRZ XML's answer could not be read: %1").arg(reply.problem);
        return result;
    }
    if (!reply.hasRecord) {
        if (isQrzNotFound(reply.error)) {
            result.status = LookupResult::Status::NotFound;
            result.reason = tr("QRZ XML does not know this callsign");
        } else {
            result.reason = reply.error.isEmpty() ? tr("QRZ XML answered without a record")
                                                  : tr("QRZ XML answered: %1").arg(quotedServiceText(reply.error, {}));
        }
        return result;
    }

    result.qsl = QslInfo{reply.qslmgr, yesNoWord(reply.mqsl), yesNoWord(reply.eqsl), yesNoWord(reply.lotw)};
    if (reply.addr1.isEmpty() || (reply.addr2.isEmpty() && reply.zip.isEmpty())) {
        result.status = LookupResult::Status::NoFullAddress;
        result.reason = reply.message.contains(QStringLiteral("subscription"), Qt::CaseInsensitive)
                            ? tr("no full address without a subscription")
                            : tr("QRZ XML has no full postal address for this station");
        return result;
    }
    const QString person =
        reply.nameFmt.isEmpty() ? joinNonEmpty({reply.fname, reply.name}, QStringLiteral(" ")) : reply.nameFmt;
    result.status = LookupResult::Status::Found;
    result.address = StationAddress{joinNonEmpty({reply.attn, person}, QStringLiteral(" ")), reply.addr1,
                                    cityLine(reply.country, reply.addr2, reply.state, reply.zip), reply.country};
    return result;
}

} // namespace quorlet
