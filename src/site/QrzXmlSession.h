#pragma once

#include "site/XmlSourceSession.h"

namespace quorlet {

// The QRZ XML data service: a login gives a session key (full records need a subscription); any
// reply may carry a renewed key, which later requests use.
class QrzXmlSession : public XmlSourceSession
{
    Q_OBJECT
public:
    struct Options : XmlSourceSession::Options
    {
        Options();
    };

    // The build's address of the service (QUORLET_QRZXML_ADDRESS).
    static QString defaultBaseAddress();
    // "Quorlet-<version>": how the program names itself to the service.
    static QString agent();

    explicit QrzXmlSession(QObject* parent = nullptr);
    explicit QrzXmlSession(Options options, QObject* parent = nullptr);

protected:
    QString serviceName() const override;
    FormFields loginQuery(const QString& userName, const QString& password) const override;
    LoginAnswer readLogin(const QByteArray& body) const override;
    FormFields lookupQuery(const QString& token, const QString& callsign) const override;
    LookupAnswer readLookup(const QByteArray& body) const override;
};

} // namespace quorlet
