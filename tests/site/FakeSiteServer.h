#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QSslCertificate>
#include <QString>

#include <functional>

class QSslServer;
class QTcpSocket;

namespace quorlet::test {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// One request as it reached the server.
struct RecordedRequest
{
    QByteArray method;
    QByteArray path;
    QByteArray version;
    HeaderList headers; // in the order received, names as sent
    QByteArray body;

    // The first value of a header, its name compared without regard to case; empty when absent.
    QByteArray header(const QByteArray& name) const;
    // The cookies the client sent, name → value.
    QMap<QByteArray, QByteArray> cookies() const;
};

// How the server answers one request.
struct CannedResponse
{
    int status = 200;
    HeaderList headers; // Content-Length is added
    QByteArray body;
    int delayMs = 0;       // wait this long before answering
    bool noAnswer = false; // keep the connection open and never answer
    // No Content-Length: the body ends where the server closes the connection, so only its bytes
    // tell the client how long it is.
    bool untilClose = false;

    static CannedResponse page(const QByteArray& body, int status = 200);
    static CannedResponse redirect(const QByteArray& location, const QByteArray& setCookie = {});
    static CannedResponse silence();
};

// A stand-in for the callsign site: an HTTPS/1.1 server on 127.0.0.1 (any free port) inside the
// test process, with certificates of a test CA kept in tests/site/data. It records every request
// and answers each from the handler, else from the answer set for its path, else with 404.
// It runs on the thread that made it: a client on the same thread must keep the event loop
// running while it waits (the site session does).
class FakeSiteServer : public QObject
{
    Q_OBJECT
public:
    enum class Certificate {
        Good,       // 127.0.0.1 and localhost, issued by the test CA
        WrongHost,  // wrong.example.invalid, issued by the test CA
        SelfSigned, // 127.0.0.1 and localhost, signed by itself
    };
    using Handler = std::function<CannedResponse(const RecordedRequest&)>;

    explicit FakeSiteServer(QObject* parent = nullptr);
    ~FakeSiteServer() override;

    // Listens on 127.0.0.1; false when that failed (see errorString()).
    bool listen(quint16 port = 0);
    // Stops listening and drops every connection.
    void close();
    quint16 port() const;
    // "https://127.0.0.1:<port>", the base address a session uses to reach this server.
    QString baseAddress() const;
    QString errorString() const;

    // Certificate for connections accepted from now on.
    void setCertificate(Certificate certificate);
    void setHandler(Handler handler);
    void setAnswer(const QByteArray& path, const CannedResponse& response);
    void clearAnswers();
    // Drops every open connection (kept-alive ones included).
    void closeConnections();

    const QList<RecordedRequest>& requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }

    // The folder with the test CA and the server certificates, and the CA's PEM file in it.
    static QString dataDir();
    static QString caFile();
    static QList<QSslCertificate> caCertificates();

Q_SIGNALS:
    void requestReceived(const quorlet::test::RecordedRequest& request);

private:
    void acceptConnections();
    void readFrom(QTcpSocket* socket);
    void respond(QTcpSocket* socket, const RecordedRequest& request);

    QSslServer* m_server = nullptr;
    QList<RecordedRequest> m_requests;
    QHash<QByteArray, CannedResponse> m_answers;
    Handler m_handler;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};

} // namespace quorlet::test
