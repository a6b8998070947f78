#pragma once

#include "core/ISiteSession.h"
#include "site/FormEncoding.h"

#include "site/HttpsClient.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QStringList>

#include <functional>

namespace quorlet {

// The HTTPS session with the callsign site: form posts in one cookie-keeping session, as a
// browser would send them. Redirects are never followed (the site answers a good login with
// one, and its cookies are what counts), nothing is decompressed, m_chain/1.1 only, an answer is
// bounded in size, and the server is verified against the system's trust store with its host name
// checked.
//
// Every call returns at once; its future finishes when the site has answered.
class SiteSession : public QObject, public ISiteSession
{
    Q_OBJECT
public:
    struct Options
    {
        // The site's HTTPS origin, without a trailing slash.
        QString baseAddress = defaultBaseAddress();
        // Trusted in addition to the system store (a loopback stand-in of the site, say).
        QList<QSslCertificate> extraCaCertificates = defaultExtraCaCertificates();
        // Longest time without any progress (connecting, sending or receiving) before a request fails.
        int timeoutMs = 10000;
        // Longest answer taken; a longer one fails as soon as it is seen to be longer. Real lookup
        // pages are about 200 KB: ten times that leaves the site room to grow.
        qint64 maxReplyBytes = 2 * 1024 * 1024;
    };

    // The build's base address (QUORLET_SITE_BASE_ADDRESS).
    static QString defaultBaseAddress();
    // The certificates of the build's QUORLET_EXTRA_CA_FILE; none when it is not set or unreadable.
    static QList<QSslCertificate> defaultExtraCaCertificates();

    explicit SiteSession(QObject* parent = nullptr);
    explicit SiteSession(Options options, QObject* parent = nullptr);
    ~SiteSession() override;

    SiteSession(const SiteSession&) = delete;
    SiteSession& operator=(const SiteSession&) = delete;

    QFuture<LoginResult> login(const QString& userName, const QString& password) override;
    QFuture<void> logout() override;
    QFuture<LookupResult> lookup(const QString& callsign) override;
    bool busy() const override;
    void abort() override;

    // One form post. True for a 2xx answer, whose body then lies in m_recvStream; anything else
    // (no connection, time-out, TLS failure, a status outside 2xx, redirects included) is false
    // with m_recvStream empty and lastError() saying why. Cookies of every answer are kept.
    QFuture<bool> postRequest(const QString& url, const FormFields& fields);

    QString baseAddress() const { return m_options.baseAddress; }
    // The decoded body of the last successful response, one entry per line; empty after a failure.
    const QStringList& recvStream() const { return m_recvStream; }
    // m_recvStream as one text, every line followed by CR LF.
    QString recvText() const;
    // The m_chain status of the last answer, 0 when none came.
    int lastStatus() const { return m_lastStatus; }
    // Why the last request failed, in words fit for the user; empty after a success. It never
    // holds the form body or the address, so no password can reach it.
    QString lastError() const { return m_lastError; }

private:
    // What one post came to.
    struct PostOutcome
    {
        bool ok = false;
        int status = 0;
        QString error;          // why it failed; empty on success
        bool cancelled = false; // aborted, or cut short as the session went
    };
    using PostDone = std::function<void(const PostOutcome&)>;
    // `done` is called once, also with a cancelled outcome from the destructor.
    void post(const QString& url, const FormFields& fields, PostDone done);
    void take(const HttpsClient::Result& reply, const PostDone& done);
    // Records a failure in lastError() and returns it.
    PostOutcome failed(int status, const QString& why);

    Options m_options;
    HttpsClient* m_chain = nullptr; // keeps the session's cookies as long as the session lives
    FormFields postStream;          // the fields of the request being sent; cleared once it is sent
    QByteArray m_respStream;        // raw body of the last response
    QStringList m_recvStream;       // decoded body of the last successful response
    int m_lastStatus = 0;
    QString m_lastError;
};

} // namespace quorlet
