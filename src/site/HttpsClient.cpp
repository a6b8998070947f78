#include "site/HttpsClient.h"

#include "core/ISiteSession.h"
#include "site/HttpsCommon.h"

#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QSslError>
#include <QSslSocket>
#include <QStringList>

namespace quorlet {

struct HttpsClient::Running
{
    Done done;
    QPointer<QNetworkReply> reply;
    bool aborted = false;
    bool tooLarge = false;
    bool finished = false;
    QStringList sslErrors;
};

HttpsClient::HttpsClient(Options options, QObject* parent) : QObject(parent), m_options(std::move(options))
{
    m_http = new QNetworkAccessManager(this);
    if (m_options.keepCookies)
        m_http->setCookieJar(new QNetworkCookieJar(m_http));
    m_http->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    m_http->setTransferTimeout(m_options.timeoutMs);
    m_http->setAutoDeleteReplies(false);

    m_ssl = verifiedTlsConfiguration(m_options.extraCaCertificates);
}

HttpsClient::~HttpsClient()
{
    // Whoever waits for the running request hears of it now, while the client is still whole.
    abort();
}

void HttpsClient::abort()
{
    const std::shared_ptr<Running> running = m_running;
    if (!running)
        return;
    running->aborted = true;
    if (running->reply)
        running->reply->abort(); // emits finished, which ends the request
    if (!running->finished)
        finish(running);
}

void HttpsClient::get(const QUrl& url, Done done)
{
    send(url, nullptr, std::move(done));
}

void HttpsClient::post(const QUrl& url, const QByteArray& form, Done done)
{
    send(url, &form, std::move(done));
}

QFuture<HttpsClient::Result> HttpsClient::asFuture(const std::function<void(Done)>& start)
{
    auto promise = std::make_shared<QPromise<Result>>();
    promise->start();
    QFuture<Result> future = promise->future();
    start([promise](const Result& result) {
        promise->addResult(result);
        promise->finish();
    });
    return future;
}

QFuture<HttpsClient::Result> HttpsClient::get(const QUrl& url)
{
    return asFuture([this, &url](Done done) { get(url, std::move(done)); });
}

QFuture<HttpsClient::Result> HttpsClient::post(const QUrl& url, const QByteArray& form)
{
    return asFuture([this, &url, &form](Done done) { post(url, form, std::move(done)); });
}

void HttpsClient::send(const QUrl& url, const QByteArray* form, Done done)
{
    Result refused;
    if (busy())
        refused.error = tr("another request to the service is still running");
    else if (!url.isValid() || url.scheme() != QLatin1String("https"))
        refused.error = tr("the service's address is not an HTTPS address");
    else if (!QSslSocket::supportsSsl())
        refused.error = tr("secure connections are not available on this system (OpenSSL is missing)");
    if (!refused.error.isEmpty()) {
        done(refused);
        return;
    }

    QNetworkRequest request(url);
    if (!m_options.userAgent.isEmpty())
        request.setHeader(QNetworkRequest::UserAgentHeader, m_options.userAgent);
    if (form)
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setRawHeader(QByteArrayLiteral("Accept"), m_options.accept);
    // Naming an encoding ourselves also stops Qt from asking for (and unpacking) gzip.
    request.setRawHeader(QByteArrayLiteral("Accept-Encoding"), QByteArrayLiteral("identity"));
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(m_options.timeoutMs);
    request.setSslConfiguration(m_ssl);

    auto running = std::make_shared<Running>();
    running->done = std::move(done);
    m_running = running;
    // A login's body holds the password: it goes to the reply and nowhere else.
    QNetworkReply* reply = form ? m_http->post(request, *form) : m_http->get(request);
    running->reply = reply;
    connect(reply, &QNetworkReply::sslErrors, this, [running](const QList<QSslError>& errors) {
        for (const QSslError& error : errors)
            running->sslErrors.append(error.errorString());
    });
    boundReplySize(reply, m_options.maxReplyBytes, [running] { running->tooLarge = true; });
    connect(reply, &QNetworkReply::finished, this, [this, running] { finish(running); });
    if (reply->isFinished())
        finish(running);
}

void HttpsClient::finish(const std::shared_ptr<Running>& running)
{
    if (running->finished)
        return;
    running->finished = true;
    if (m_running == running)
        m_running.reset();

    Result result;
    QNetworkReply* reply = running->reply;
    if (reply) {
        reply->disconnect(this);
        const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        result.status = statusAttribute.isValid() ? statusAttribute.toInt() : 0;
    }
    if (running->aborted || !reply) {
        result.cancelled = true;
        result.error = cancelledReason();
    } else if (running->tooLarge) {
        result.error = tooLargeText(m_options.maxReplyBytes);
    } else if (result.status != 0 && (result.status < 200 || result.status > 299)) {
        result.badStatus = true;
        result.error = tr("the service answered with HTTP status %1").arg(result.status);
    } else if (reply->error() != QNetworkReply::NoError || result.status == 0) {
        result.error = networkErrorText(reply->error(), m_options.timeoutMs, running->sslErrors);
    } else {
        result.body = reply->readAll();
        if (result.body.size() > m_options.maxReplyBytes) {
            result.body.clear();
            result.error = tooLargeText(m_options.maxReplyBytes);
        } else {
            result.ok = true;
        }
    }
    if (reply)
        reply->deleteLater();
    // The callback may start the next request, or even end the client.
    const Done done = std::move(running->done);
    if (done)
        done(result);
}

} // namespace quorlet
