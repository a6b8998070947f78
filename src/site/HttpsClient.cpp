#include "site/HttpsClient.h"

#include "site/HttpsCommon.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslError>
#include <QSslSocket>

#include <memory>

namespace quorlet {

HttpsClient::HttpsClient(Options options, QObject* parent) : QObject(parent), FOptions(std::move(options))
{
    HTTP = new QNetworkAccessManager(this);
    HTTP->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    HTTP->setTransferTimeout(FOptions.timeoutMs);
    HTTP->setAutoDeleteReplies(false);

    SSL = verifiedTlsConfiguration(FOptions.extraCaCertificates);
}

HttpsClient::~HttpsClient()
{
    abort();
}

void HttpsClient::abort()
{
    if (!FReply)
        return;
    FAborted = true;
    FReply->abort();
    if (FLoop)
        FLoop->quit();
}

HttpsClient::Result HttpsClient::get(const QUrl& url)
{
    Result result;
    if (busy()) {
        result.error = tr("another request to the service is still running");
        return result;
    }
    if (!url.isValid() || url.scheme() != QLatin1String("https")) {
        result.error = tr("the service's address is not an HTTPS address");
        return result;
    }
    if (!QSslSocket::supportsSsl()) {
        result.error = tr("secure connections are not available on this system (OpenSSL is missing)");
        return result;
    }
    FAborted = false;
    FTooLarge = false;
    FSslErrors.clear();

    QNetworkRequest request(url);
    if (!FOptions.userAgent.isEmpty())
        request.setHeader(QNetworkRequest::UserAgentHeader, FOptions.userAgent);
    request.setRawHeader(QByteArrayLiteral("Accept"), QByteArrayLiteral("text/xml, application/xml, */*"));
    // Naming an encoding ourselves also stops Qt from asking for (and unpacking) gzip.
    request.setRawHeader(QByteArrayLiteral("Accept-Encoding"), QByteArrayLiteral("identity"));
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(FOptions.timeoutMs);
    request.setSslConfiguration(SSL);

    std::unique_ptr<QNetworkReply> reply(HTTP->get(request));
    FReply = reply.get();
    QNetworkReply* raw = reply.get();
    connect(raw, &QNetworkReply::sslErrors, this, [this](const QList<QSslError>& errors) {
        for (const QSslError& error : errors)
            FSslErrors.append(error.errorString());
    });
    boundReplySize(raw, FOptions.maxReplyBytes, [this] { FTooLarge = true; });

    QEventLoop loop;
    connect(raw, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QPointer<HttpsClient> alive(this);
    FLoop = &loop;
    if (!reply->isFinished())
        loop.exec();
    if (!alive) {
        // The client went away while the call waited; the reply went with it.
        (void)reply.release();
        result.cancelled = true;
        result.error = tr("the request was cancelled");
        return result;
    }
    FLoop = nullptr;
    FReply = nullptr;

    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    result.status = statusAttribute.isValid() ? statusAttribute.toInt() : 0;
    if (FAborted) {
        result.cancelled = true;
        result.error = tr("the request was cancelled");
    } else if (FTooLarge) {
        result.error = tooLargeText(FOptions.maxReplyBytes);
    } else if (result.status != 0 && (result.status < 200 || result.status > 299)) {
        result.error = tr("the service answered with HTTP status %1").arg(result.status);
    } else if (reply->error() != QNetworkReply::NoError || result.status == 0) {
        result.error = networkErrorText(reply->error(), FOptions.timeoutMs, FSslErrors);
    } else {
        result.body = reply->readAll();
        if (result.body.size() > FOptions.maxReplyBytes) {
            result.body.clear();
            result.error = tooLargeText(FOptions.maxReplyBytes);
        } else {
            result.ok = true;
        }
    }
    return result;
}

} // namespace quorlet
