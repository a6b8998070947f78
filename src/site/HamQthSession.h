#pragma once

#include "site/XmlSourceSession.h"

namespace quorlet {

// The HamQTH XML service: a free account's login gives a session id valid for an hour; lookups
// name the program ("prg=Quorlet").
class HamQthSession : public XmlSourceSession
{
    Q_OBJECT
public:
    struct Options : XmlSourceSession::Options
    {
        Options();
    };

    // The build's address of the service (QUORLET_HAMQTH_ADDRESS).
    static QString defaultBaseAddress();

    explicit HamQthSession(QObject* parent = nullptr);
    explicit HamQthSession(Options options, QObject* parent = nullptr);

protected:
    QString serviceName() const override;
    FormFields loginQuery(const QString& userName, const QString& password) const override;
    LoginAnswer readLogin(const QByteArray& body) const override;
    FormFields lookupQuery(const QString& token, const QString& callsign) const override;
    LookupAnswer readLookup(const QByteArray& body) const override;
};

} // namespace quorlet
