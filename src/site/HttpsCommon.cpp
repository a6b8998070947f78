#include "site/HttpsCommon.h"

#include <QCoreApplication>
#include <QNetworkRequest>
#include <QSslSocket>

namespace quorlet {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("HttpsCommon", text);
}

} // namespace

QSslConfiguration verifiedTlsConfiguration(const QList<QSslCertificate>& extraCaCertificates)
{
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    // Adding CAs switches off Qt's on-demand loading of the system store, so it is named too.
    if (!extraCaCertificates.isEmpty())
        ssl.setCaCertificates(QSslConfiguration::systemCaCertificates() + extraCaCertificates);
    return ssl;
}

QString durationText(int ms)
{
    if (ms == 1000)
        return tr("1 second");
    if (ms % 1000 == 0)
        return tr("%1 seconds").arg(ms / 1000);
    return tr("%1 ms").arg(ms);
}

QString tooLargeText(qint64 maxBytes)
{
    constexpr qint64 kMiB = 1024 * 1024;
    return maxBytes % kMiB == 0 ? tr("the answer is larger than %1 MiB").arg(maxBytes / kMiB)
                                : tr("the answer is larger than %1 KiB").arg(maxBytes / 1024);
}

void boundReplySize(QNetworkReply* reply, qint64 maxBytes, const std::function<void()>& onTooLarge)
{
    const auto check = [reply, maxBytes, onTooLarge](qint64 received) {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (received > maxBytes || (length.isValid() && length.toLongLong() > maxBytes)) {
            onTooLarge();
            reply->abort();
        }
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [check] { check(0); });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [check](qint64 received, qint64) { check(received); });
}

QString networkErrorText(QNetworkReply::NetworkError error, int timeoutMs, const QStringList& sslErrors)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return tr("the connection was refused");
    case QNetworkReply::RemoteHostClosedError:
        return tr("the server closed the connection");
    case QNetworkReply::HostNotFoundError:
        return tr("the server's name could not be found");
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError: // the transfer time-out; an abort of our own is told apart by the
                                                // caller
        return tr("no answer within %1").arg(durationText(timeoutMs));
    case QNetworkReply::SslHandshakeFailedError:
        return sslErrors.isEmpty() ? tr("the secure connection failed")
                                   : tr("the secure connection failed: %1").arg(sslErrors.join(QStringLiteral("; ")));
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return tr("the network is not available");
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return tr("the proxy server failed");
    case QNetworkReply::NoError:
        return tr("the answer was incomplete");
    default:
        return tr("network error %1").arg(int(error));
    }
}

} // namespace quorlet
