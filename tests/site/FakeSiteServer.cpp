#include "FakeSiteServer.h"

#include <QFile>
#include <QHostAddress>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#ifndef QUORLET_SITE_TEST_DATA_DIR
#error "QUORLET_SITE_TEST_DATA_DIR must name tests/site/data"
#endif

namespace quorlet::test {

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return file.readAll();
}

QSslConfiguration serverConfiguration(FakeSiteServer::Certificate certificate)
{
    QString name;
    switch (certificate) {
    case FakeSiteServer::Certificate::Good:
        name = QStringLiteral("server");
        break;
    case FakeSiteServer::Certificate::WrongHost:
        name = QStringLiteral("wronghost");
        break;
    case FakeSiteServer::Certificate::SelfSigned:
        name = QStringLiteral("selfsigned");
        break;
    }
    const QString base = FakeSiteServer::dataDir() + u'/' + name;
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(QSslCertificate(readFile(base + QStringLiteral(".pem")), QSsl::Pem));
    config.setPrivateKey(QSslKey(readFile(base + QStringLiteral(".key")), QSsl::Rsa, QSsl::Pem));
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    return config;
}

} // namespace

QByteArray RecordedRequest::header(const QByteArray& name) const
{
    for (const auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

QMap<QByteArray, QByteArray> RecordedRequest::cookies() const
{
    QMap<QByteArray, QByteArray> result;
    for (const auto& h : headers) {
        if (h.first.compare("Cookie", Qt::CaseInsensitive) != 0)
            continue;
        for (const QByteArray& pair : h.second.split(';')) {
            const QByteArray trimmed = pair.trimmed();
            const qsizetype eq = trimmed.indexOf('=');
            if (eq > 0)
                result.insert(trimmed.left(eq), trimmed.mid(eq + 1));
        }
    }
    return result;
}

CannedResponse CannedResponse::page(const QByteArray& body, int status)
{
    CannedResponse r;
    r.status = status;
    r.headers = {{"Content-Type", "text/html; charset=utf-8"}};
    r.body = body;
    return r;
}

CannedResponse CannedResponse::redirect(const QByteArray& location, const QByteArray& setCookie)
{
    CannedResponse r;
    r.status = 302;
    r.headers = {{"Location", location}};
    if (!setCookie.isEmpty())
        r.headers.append({"Set-Cookie", setCookie});
    r.body = "<html><body>Moved</body></html>";
    return r;
}

CannedResponse CannedResponse::silence()
{
    CannedResponse r;
    r.noAnswer = true;
    return r;
}

FakeSiteServer::FakeSiteServer(QObject* parent) : QObject(parent), m_server(new QSslServer(this))
{
    m_server->setSslConfiguration(serverConfiguration(Certificate::Good));
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, &FakeSiteServer::acceptConnections);
}

FakeSiteServer::~FakeSiteServer() = default;

bool FakeSiteServer::listen(quint16 port)
{
    return m_server->listen(QHostAddress::LocalHost, port);
}

void FakeSiteServer::close()
{
    m_server->close();
    closeConnections();
}

quint16 FakeSiteServer::port() const
{
    return m_server->serverPort();
}

QString FakeSiteServer::baseAddress() const
{
    return QStringLiteral("https://127.0.0.1:%1").arg(port());
}

QString FakeSiteServer::errorString() const
{
    return m_server->errorString();
}

void FakeSiteServer::setCertificate(Certificate certificate)
{
    m_server->setSslConfiguration(serverConfiguration(certificate));
}

void FakeSiteServer::setHandler(Handler handler)
{
    m_handler = std::move(handler);
}

void FakeSiteServer::setAnswer(const QByteArray& path, const CannedResponse& response)
{
    m_answers.insert(path, response);
}

void FakeSiteServer::clearAnswers()
{
    m_answers.clear();
    m_handler = nullptr;
}

void FakeSiteServer::closeConnections()
{
    const auto sockets = m_buffers.keys();
    for (QTcpSocket* socket : sockets)
        socket->abort();
}

QString FakeSiteServer::dataDir()
{
    return QStringLiteral(QUORLET_SITE_TEST_DATA_DIR);
}

QString FakeSiteServer::caFile()
{
    return dataDir() + QStringLiteral("/ca.pem");
}

QList<QSslCertificate> FakeSiteServer::caCertificates()
{
    return QSslCertificate::fromPath(caFile(), QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
}

void FakeSiteServer::acceptConnections()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        m_buffers.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
        if (socket->bytesAvailable() > 0)
            readFrom(socket);
    }
}

void FakeSiteServer::readFrom(QTcpSocket* socket)
{
    auto it = m_buffers.find(socket);
    if (it == m_buffers.end())
        return;
    it->append(socket->readAll());
    while (m_buffers.contains(socket)) {
        QByteArray& buffer = m_buffers[socket];
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        RecordedRequest request;
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.path = requestLine.value(1);
        request.version = requestLine.value(2);
        qsizetype contentLength = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            request.headers.append({name, value});
            if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
                contentLength = value.toLongLong();
        }
        const qsizetype total = headEnd + 4 + contentLength;
        if (buffer.size() < total)
            return;
        request.body = buffer.mid(headEnd + 4, contentLength);
        buffer.remove(0, total);
        m_requests.append(request);
        Q_EMIT requestReceived(request);
        respond(socket, request);
    }
}

void FakeSiteServer::respond(QTcpSocket* socket, const RecordedRequest& request)
{
    CannedResponse response;
    if (m_handler)
        response = m_handler(request);
    else if (m_answers.contains(request.path))
        response = m_answers.value(request.path);
    else
        response = CannedResponse::page("<html><body>Not found</body></html>", 404);
    if (response.noAnswer)
        return;

    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    for (const auto& h : response.headers)
        out += h.first + ": " + h.second + "\r\n";
    if (response.untilClose)
        out += "Connection: close\r\n\r\n";
    else
        out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n\r\n";
    out += response.body;
    const bool close = response.untilClose || request.header("Connection").compare("close", Qt::CaseInsensitive) == 0;

    QPointer<QTcpSocket> target(socket);
    auto send = [target, out, close] {
        if (!target)
            return;
        target->write(out);
        if (close)
            target->disconnectFromHost();
    };
    if (response.delayMs > 0)
        QTimer::singleShot(response.delayMs, this, send);
    else
        send();
}

} // namespace quorlet::test
