/*
 * Reads a HamQTH XML answer into a flat record and then judges that record as a lookup result.
 * Parsing only collects texts and notes whether a record was there. The verdict falls afterwards:
 * a read problem is looked at first, then the absence of a record, then the completeness of the
 * address. The session id stays in the record, as the lookup result is not given it.
 */
#include "site/HamQthReply.h"

#include "site/PostalOrder.h"
#include "site/XmlReply.h"

#include <QCoreApplication>
#include <QStringList>

namespace quorlet {

const QString kHamQthWrongPassword = QStringLiteral("Wrong user name or password");
const QString kHamQthSessionExpired = QStringLiteral("Session does not exist or expired");
const QString kHamQthCallsignNotFound = QStringLiteral("Callsign not found");

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("HamQthReply", text);
}

} // namespace

HamQthReply parseHamQthReply(const QByteArray& reply)
{
    HamQthReply r;
    const auto field = [&r](QStringView group, QStringView name, const QString& text) {
        if (group.compare(u"session", Qt::CaseInsensitive) == 0) {
            storeField({{u"session_id", &r.sessionId}, {u"error", &r.error}}, name, text);
            return;
        }
        if (group.compare(u"search", Qt::CaseInsensitive) != 0)
            return;
        // Set before the name is looked at, so any field reported in the search group counts as a
        // record, even one that is not stored.
        r.hasRecord = true;
        storeField({{u"callsign", &r.callsign},
                    {u"adr_name", &r.adrName},
                    {u"adr_street1", &r.adrStreet1},
                    {u"adr_street2", &r.adrStreet2},
                    {u"adr_street3", &r.adrStreet3},
                    {u"adr_city", &r.adrCity},
                    {u"adr_zip", &r.adrZip},
                    {u"us_state", &r.usState},
                    {u"adr_country", &r.adrCountry},
                    {u"qsl_via", &r.qslVia},
                    {u"qsldirect", &r.qslDirect},
                    {u"eqsl", &r.eqsl},
                    {u"lotw", &r.lotw}},
                   name, text);
    };
    const QString problem = readXmlReply(reply, u"HamQTH", field);
    if (!problem.isEmpty()) {
        // The callback may have filled part of r before the reader met the problem, so a fresh
        // reply carries the problem alone.
        HamQthReply refused;
        refused.problem = problem;
        return refused;
    }
    return r;
}

LookupResult hamQthLookupResult(const HamQthReply& reply)
{
    LookupResult result;
    if (!reply.problem.isEmpty()) {
        result.status = LookupResult::Status::Unreachable;
        result.reason = tr("HamQTH's answer could not be read: %1").arg(reply.problem);
        return result;
    }
    if (!reply.hasRecord) {
        // Only this one text means the callsign is unknown; others, an expired session among them,
        // say nothing about the station and count as Unreachable.
        if (reply.error.compare(kHamQthCallsignNotFound, Qt::CaseInsensitive) == 0) {
            result.status = LookupResult::Status::NotFound;
            result.reason = tr("HamQTH does not know this callsign");
        } else {
            result.status = LookupResult::Status::Unreachable;
            result.reason = reply.error.isEmpty() ? tr("HamQTH answered without a record")
                                                  : tr("HamQTH answered: %1").arg(quotedServiceText(reply.error, {}));
        }
        return result;
    }

    // Filled before the address check, so a station without a full address still brings its QSL
    // details.
    result.qsl = QslInfo{reply.qslVia, yesNoWord(reply.qslDirect), yesNoWord(reply.eqsl), yesNoWord(reply.lotw)};
    const QString street = joinNonEmpty({reply.adrStreet1, reply.adrStreet2, reply.adrStreet3}, QStringLiteral(", "));
    // A street plus either a city or a postal code is enough; an empty name does not matter.
    if (street.isEmpty() || (reply.adrCity.isEmpty() && reply.adrZip.isEmpty())) {
        result.status = LookupResult::Status::NoFullAddress;
        result.reason = tr("HamQTH has no full postal address for this station");
        return result;
    }
    result.status = LookupResult::Status::Found;
    result.address =
        StationAddress{reply.adrName, street, cityLine(reply.adrCountry, reply.adrCity, reply.usState, reply.adrZip),
                       reply.adrCountry};
    return result;
}

} // namespace quorlet
