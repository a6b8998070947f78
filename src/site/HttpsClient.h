#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <QUrl>

class QEventLoop;
class QNetworkAccessManager;
class QNetworkReply;

namespace quorlet {

// GET requests over HTTPS for the XML services: the server verified against the system's trust
// store (plus any extra CAs) with its host name checked, HTTP/1.1, nothing decompressed, redirects
// not followed, every request bounded in time and its answer in size. A call waits in a local event
// loop, so the GUI thread keeps painting; keeping the user's input away meanwhile is the window's job.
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
    };
    struct Result
    {
        bool ok = false; // a 2xx answer came whole
        int status = 0;  // the HTTP status, 0 when none came
        QByteArray body; // for ok only
        QString error;   // why it failed, in words fit for the user: never the address
        bool cancelled = false;
    };

    explicit HttpsClient(Options options, QObject* parent = nullptr);
    ~HttpsClient() override;

    // When the client is destroyed while the call waits, the result says cancelled and the caller
    // must not touch what owned the client.
    Result get(const QUrl& url);
    bool busy() const { return FLoop != nullptr; }
    // Ends a running request at once; its call returns cancelled.
    void abort();

private:
    Options FOptions;
    QNetworkAccessManager* HTTP = nullptr;
    QSslConfiguration SSL;
    QPointer<QNetworkReply> FReply;
    QEventLoop* FLoop = nullptr;
    bool FAborted = false;
    bool FTooLarge = false;
    QStringList FSslErrors;
};

} // namespace quorlet
