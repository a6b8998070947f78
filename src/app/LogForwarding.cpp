/*
 * Both ends of handing a log's path to the running instance. forwardLog() blocks while it
 * connects, sends one line and waits for one line back. LogForwardServer works from the event
 * loop: it gathers each client's bytes until the line is complete, checks the path, answers, and
 * passes an accepted path to the handler or keeps it until there is one.
 */
#include "app/LogForwarding.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStringDecoder>
#include <QTimer>

namespace quorlet {

namespace {

// One line each way: the path, then "ok" or "error: <why>".
const QByteArray kOk = QByteArrayLiteral("ok");
const QByteArray kError = QByteArrayLiteral("error: ");

} // namespace

QString logForwardingSocket(const QString& lockFilePath)
{
    return lockFilePath + QLatin1String(".socket");
}

QString forwardLog(const QString& socketPath, const QString& logPath, int timeoutMs)
{
    // The running instance may have another current folder, so a relative path would mean a
    // different file there.
    const QString path = QFileInfo(logPath).absoluteFilePath();
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(timeoutMs))
        return QStringLiteral("the running Quorlet does not answer (%1)").arg(socket.errorString());
    socket.write(path.toUtf8() + '\n');
    if (!socket.waitForBytesWritten(timeoutMs))
        return QStringLiteral("the running Quorlet does not take the log (%1)").arg(socket.errorString());
    QByteArray reply;
    // The answer may come in pieces. The timeout holds for each wait, not for the whole exchange.
    while (!reply.contains('\n')) {
        if (!socket.waitForReadyRead(timeoutMs))
            return QStringLiteral("the running Quorlet gave no answer (%1)").arg(socket.errorString());
        reply += socket.readAll();
    }
    reply = reply.left(reply.indexOf('\n'));
    if (reply == kOk)
        return {};
    if (reply.startsWith(kError))
        return QString::fromUtf8(reply.mid(kError.size()));
    return QStringLiteral("the running Quorlet gave an answer not understood");
}

LogForwardServer::LogForwardServer(QObject* parent) : QObject(parent) {}

LogForwardServer::~LogForwardServer() = default;

QString LogForwardServer::listen(const QString& socketPath)
{
    delete m_server;
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // The caller holds the instance lock, so a socket file there is a dead instance's.
    QLocalServer::removeServer(socketPath);
    if (!m_server->listen(socketPath))
        return m_server->errorString();
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readMessage(socket); });
            // A client that never finishes its line is let go.
            QTimer::singleShot(10000, socket, [socket] { socket->abort(); });
        }
    });
    return {};
}

void LogForwardServer::setHandler(std::function<void(const QString&)> handler)
{
    m_handler = std::move(handler);
    // The list is emptied before the paths are delivered, because deliver() appends to it again
    // when the handler is empty.
    const QStringList pending = std::exchange(m_pending, {});
    for (const QString& path : pending)
        deliver(path);
}

void LogForwardServer::readMessage(QLocalSocket* socket)
{
    // Bytes sent after the line was answered are ignored, so one connection delivers at most one
    // path.
    if (socket->property("answered").toBool())
        return;
    QByteArray message = socket->property("message").toByteArray() + socket->readAll();
    const qsizetype end = message.indexOf('\n');
    // An unfinished line is kept on the socket itself, so clients do not mix. A line end at index
    // 8192 is still accepted; 8193 bytes without one are refused.
    if (end < 0 && message.size() <= MaxMessageBytes) {
        socket->setProperty("message", message);
        return;
    }
    socket->setProperty("answered", true);
    QString why;
    QString path;
    if (end < 0 || end > MaxMessageBytes) {
        why = QStringLiteral("the message is too long for a path");
    } else {
        message.truncate(end);
        QStringDecoder utf8(QStringDecoder::Utf8);
        path = utf8.decode(message);
        const QFileInfo file(path);
        if (utf8.hasError() || path.isEmpty() || path.contains(QChar(0)))
            why = QStringLiteral("the message is not a file's path");
        else if (!file.isAbsolute())
            why = QStringLiteral("'%1' is not an absolute path").arg(path);
        else if (!file.isFile())
            why = QStringLiteral("there is no file '%1'").arg(path);
    }
    // The answer goes out before the handler runs, so the client does not wait for the log to
    // open: "ok" means the path was accepted, not that the log could be read.
    socket->write(why.isEmpty() ? kOk + '\n' : kError + why.toUtf8() + '\n');
    socket->disconnectFromServer();
    if (why.isEmpty())
        deliver(QDir::cleanPath(path));
}

void LogForwardServer::deliver(const QString& path)
{
    if (m_handler)
        m_handler(path);
    else
        m_pending.append(path);
}

} // namespace quorlet
