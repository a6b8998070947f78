#pragma once

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

namespace quorlet {

// Requests over HTTPS to one service: the server verified against the system's trust store (plus
// any extra CAs) with its host name checked, m_chain/1.1, nothing decompressed, redirects not followed,
// every request bounded in time and its answer in size. Calls return at once; the answer comes to
// a callback (or a future) on the client's thread. One request runs at a time: a second one while
// the first runs is refused, for ordering them is the caller's business.
class HttpsClient : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        QList<QSslCertificate> extraCaCertificates;
        // Longest time without any progress before a request fails.
        int timeoutMs = 10000;
        // Longest answer taken; a longer one fails as soon as it is seen to be longer.
        qint64 maxReplyBytes = 64 * 1024;
        QByteArray userAgent;
        QByteArray accept = QByteArrayLiteral("text/xml, application/xml, */*");
        // Keeps the cookies of every answer, whatever its status, and sends them with later requests.
        bool keepCookies = false;
    };
    struct Result
    {
        bool ok = false; // a 2xx answer came whole
        int status = 0;  // the m_chain status, 0 when none came
        QByteArray body; // for ok only
        QString error;   // why it failed, in words fit for the user: never the address nor the body sent
        bool cancelled = false;
        bool badStatus = false; // the answer came with a status outside 2xx
    };
    // Called exactly once per request: when the answer is in, the request failed, was aborted, or the
    // client went away (then from its destructor, with a cancelled result).
    using Done = std::function<void(const Result&)>;

    explicit HttpsClient(Options options, QObject* parent = nullptr);
    ~HttpsClient() override;

    void get(const QUrl& url, Done done);
    // A form post; `form` is the encoded body.
    void post(const QUrl& url, const QByteArray& form, Done done);
    QFuture<Result> get(const QUrl& url);
    QFuture<Result> post(const QUrl& url, const QByteArray& form);

    bool busy() const { return m_running != nullptr; }
    // Ends the running request at once; its callback gets a cancelled result before this returns.
    void abort();

private:
    struct Running;
    void send(const QUrl& url, const QByteArray* form, Done done);
    void finish(const std::shared_ptr<Running>& running);
    static QFuture<Result> asFuture(const std::function<void(Done)>& start);

    Options m_options;
    QNetworkAccessManager* m_http = nullptr;
    QSslConfiguration m_ssl;
    std::shared_ptr<Running> m_running;
};

} // namespace quorlet
