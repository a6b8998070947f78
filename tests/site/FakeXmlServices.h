#pragma once

#include "FakeSiteServer.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>

#include <atomic>

namespace quorlet::test {

// One station as a service holds it: its fields in the service's own names, in order.
using StationFields = QList<QPair<QString, QString>>;

// W1ABC as HamQTH holds it: a full US address, paper QSL yes, eQSL no, LoTW yes; `qslVia` when given.
inline StationFields hamQthStation(const QString& qslVia = {})
{
    StationFields fields = {
        {"callsign", "w1abc"}, {"adr_name", "Hiram Maxim"}, {"adr_street1", "225 Main St"},  {"adr_city", "Newington"},
        {"us_state", "CT"},    {"adr_zip", "06111"},        {"adr_country", "United States"}};
    if (!qslVia.isEmpty())
        fields.append({"qsl_via", qslVia});
    fields.append({{"qsldirect", "Y"}, {"eqsl", "N"}, {"lotw", "Y"}});
    return fields;
}

// What the XML stand-ins share: an HTTPS server on loopback (FakeSiteServer, its test CA and
// certificate), accounts, issued tokens, stations, and one-shot canned answers that come before
// the protocol (a hostile reply, silence). Written from the services' documented formats.
class FakeXmlService : public QObject
{
    Q_OBJECT
public:
    explicit FakeXmlService(const QByteArray& path, QObject* parent = nullptr);

    bool listen(quint16 port = 0) { return m_server.listen(port); }
    void close() { m_server.close(); }
    // The base address a session uses, e.g. "https://127.0.0.1:4711/xml.php".
    QString baseAddress() const;
    FakeSiteServer& server() { return m_server; }

    void addAccount(const QString& user, const QString& password) { m_accounts.insert(user, password); }
    void setStation(const QString& callsign, const StationFields& fields) { m_stations.insert(callsign, fields); }
    // Every token issued so far stops working, as after the service's time-out.
    void expireSessions() { m_tokens.clear(); }
    // The next requests are answered with these, in turn, whatever they ask.
    void queueAnswer(const CannedResponse& answer) { m_queued.append(answer); }
    // Every answer says "Connection: close", so each request comes on a new connection. May be set
    // from another thread than the stand-in's.
    void setConnectionClose(bool close) { m_connectionClose = close; }

    // The query of every request received, decoded ("+" as a space), in order.
    QList<QMap<QString, QString>> queries() const;
    int loginCount() const;
    int lookupCount() const;
    const QSet<QString>& tokens() const { return m_tokens; }

protected:
    virtual bool isLogin(const QMap<QString, QString>& query) const = 0;
    virtual QByteArray answer(const QMap<QString, QString>& query) = 0;
    // A new token, valid until the sessions expire.
    QString issueToken();
    bool passwordMatches(const QString& user, const QString& password) const;
    const StationFields* station(const QString& callsign) const;
    static QByteArray escaped(const QString& text);

private:
    FakeSiteServer m_server;
    QByteArray m_path;
    QHash<QString, QString> m_accounts;
    QHash<QString, StationFields> m_stations;
    QSet<QString> m_tokens;
    QList<CannedResponse> m_queued;
    int m_issued = 0;
    std::atomic<bool> m_connectionClose{false};
};

// The HamQTH XML service: "?u=&p=" gives a <session_id>; "?id=&callsign=&prg=" a <search> record;
// errors in <session><error>.
class FakeHamQth : public FakeXmlService
{
    Q_OBJECT
public:
    explicit FakeHamQth(QObject* parent = nullptr) : FakeXmlService("/xml.php", parent) {}

protected:
    bool isLogin(const QMap<QString, QString>& query) const override;
    QByteArray answer(const QMap<QString, QString>& query) override;
};

// The QRZ XML data service: "?username=&password=&agent=" gives a <Key>; "?s=&callsign=" a
// <Callsign> record with the <Session> block; errors in <Session><Error>. A non-subscriber's
// records lack addr1 and zip and carry a <Message> about the subscription.
class FakeQrzXml : public FakeXmlService
{
    Q_OBJECT
public:
    explicit FakeQrzXml(QObject* parent = nullptr) : FakeXmlService("/xml/current/", parent) {}

    void setSubscriber(bool subscriber) { m_subscriber = subscriber; }
    // The next lookup's reply carries a new key; the one it was asked with stops working.
    void renewKeyOnNextLookup() { m_renewKey = true; }

protected:
    bool isLogin(const QMap<QString, QString>& query) const override;
    QByteArray answer(const QMap<QString, QString>& query) override;

private:
    bool m_subscriber = true;
    bool m_renewKey = false;
};

} // namespace quorlet::test
