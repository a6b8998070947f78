#pragma once

#include "core/ISiteSession.h"

#include <QByteArray>
#include <QString>

namespace quorlet {

// One reply of the QRZ XML data service, as it came: the session block (key, error, message) and
// a station's record. `problem` says why the reply could not be read (then the rest is empty).
struct QrzXmlReply
{
    QString problem;
    QString key;
    QString error;
    QString message;
    bool hasRecord = false; // a <Callsign> block came
    QString call;
    QString fname;
    QString name;
    QString nameFmt;
    QString attn;
    QString addr1;
    QString addr2;
    QString state;
    QString zip;
    QString country;
    QString qslmgr;
    QString mqsl; // 1, 0 or blank
    QString eqsl;
    QString lotw;
};

QrzXmlReply parseQrzXmlReply(const QByteArray& reply);

// The service's errors the session acts on.
// "Session Timeout" and "Invalid session key": log in again.
bool isQrzSessionExpired(const QString& error);
// "Not found: W1ABC".
bool isQrzNotFound(const QString& error);
// "Username/password incorrect" and the like, on a login.
bool isQrzWrongPassword(const QString& error);

// A record as the envelope and the QSL answers show it: Found with the address when it has addr1
// and a city or postcode; else NoFullAddress (a non-subscriber's record lacks addr1 and zip, and the
// message says a subscription is required). The name line holds `attn` only when it names someone
// else, once, after the name ("Fred Lloyd, c/o QRZ LLC"). The QSL answers either way. A reply
// without a record is NotFound for "Not found", else Unreachable; the session handles the session
// errors before this.
LookupResult qrzXmlLookupResult(const QrzXmlReply& reply);

} // namespace quorlet
