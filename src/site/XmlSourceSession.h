#pragma once

#include "core/ISiteSession.h"
#include "site/FormEncoding.h"
#include "site/HttpsClient.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPromise>
#include <QSslCertificate>
#include <QString>

#include <functional>
#include <memory>

namespace quorlet {

// What the HamQTH and QRZ XML sessions share: a login that gives a token (session id, key), GET
// lookups of the home callsign with that token, and one silent login again, with the account
// given at login, when the service says the token expired. The service-specific parts (queries,
// reading the replies) are the subclasses'. Nothing the user sees holds the password or the token.
class XmlSourceSession : public QObject, public ISiteSession
{
    Q_OBJECT
public:
    struct Options
    {
        // The service's address, the part in front of "?".
        QString baseAddress;
        // Trusted in addition to the system store (a loopback stand-in of the service, say).
        QList<QSslCertificate> extraCaCertificates;
        // Longest time without any progress (connecting, sending or receiving) before a request fails.
        int timeoutMs = 10000;
        qint64 maxReplyBytes = 64 * 1024;
    };

    ~XmlSourceSession() override;

    QFuture<LoginResult> login(const QString& userName, const QString& password) override;
    // Forgets the token and the account; the services have no logout request.
    QFuture<void> logout() override;
    QFuture<LookupResult> lookup(const QString& callsign) override;
    bool busy() const override;
    void abort() override;

    bool loggedIn() const { return !m_token.isEmpty(); }
    QString baseAddress() const { return m_options.baseAddress; }

protected:
    XmlSourceSession(Options options, const QByteArray& userAgent, QObject* parent);

    struct LoginAnswer
    {
        LoginResult result;
        QString token; // for LoggedIn
    };
    struct LookupAnswer
    {
        bool expired = false; // the service says the token is no longer valid
        QString token;        // a renewed token the reply carried, else empty
        LookupResult result;  // when not expired
    };

    // "HamQTH", "QRZ XML": the name the reasons use.
    virtual QString serviceName() const = 0;
    virtual FormFields loginQuery(const QString& userName, const QString& password) const = 0;
    virtual LoginAnswer readLogin(const QByteArray& body) const = 0;
    virtual FormFields lookupQuery(const QString& token, const QString& callsign) const = 0;
    virtual LookupAnswer readLookup(const QByteArray& body) const = 0;

private:
    // Logs in with the account given; the session's state follows the answer.
    void requestToken(const QString& userName, const QString& password, std::function<void(const LoginResult&)> done);
    // Asks for `home` with the token; `attempt` 1 is the one after a silent login again.
    void askLookup(const QString& home, int attempt, const std::shared_ptr<QPromise<LookupResult>>& promise);
    void get(const FormFields& query, HttpsClient::Done done);
    void forget();
    // `text` without the password and the token.
    QString withoutSecrets(const QString& text) const;

    Options m_options;
    HttpsClient* m_http = nullptr;
    QString m_userName;
    QString m_password; // kept for the silent login again, and only while logged in
    QString m_token;
};

} // namespace quorlet
