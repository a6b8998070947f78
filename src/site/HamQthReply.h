#pragma once

#include "core/ISiteSession.h"

#include <QByteArray>
#include <QString>

namespace quorlet {

// One reply of the HamQTH XML service, as it came: the login's session id, the service's error,
// or a station's record. `problem` says why the reply could not be read (then the rest is empty).
struct HamQthReply
{
    QString problem;
    QString sessionId;
    QString error;
    bool hasRecord = false; // a <search> block came
    QString callsign;
    QString adrName;
    QString adrStreet1;
    QString adrStreet2;
    QString adrStreet3;
    QString adrCity;
    QString adrZip;
    QString usState;
    QString adrCountry;
    QString qslVia;
    QString qslDirect; // Y, N or ?
    QString eqsl;
    QString lotw;
};

// The service's error texts the session acts on.
extern const QString kHamQthWrongPassword;    // "Wrong user name or password"
extern const QString kHamQthSessionExpired;   // "Session does not exist or expired"
extern const QString kHamQthCallsignNotFound; // "Callsign not found"

HamQthReply parseHamQthReply(const QByteArray& reply);

// A record as the envelope and the QSL answers show it: Found with the address when it has a street
// and a city or postcode, else NoFullAddress; the QSL answers either way. A reply without a record is
// NotFound for the service's "Callsign not found", else Unreachable; the session handles the
// login errors before this.
LookupResult hamQthLookupResult(const HamQthReply& reply);

} // namespace quorlet
