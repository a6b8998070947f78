#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QLocalServer;
class QLocalSocket;

namespace quorlet {

// `quorlet --log FILE` while Quorlet runs already: the second start hands the log's path to the
// running instance over a local socket beside its lock file, and the running window opens it.

// The socket's path for the lock file at `lockFilePath` (the same name with ".socket" added).
QString logForwardingSocket(const QString& lockFilePath);

// Sends `logPath` (made absolute against the current folder) to the instance listening at
// `socketPath` and waits for its answer. An empty text when it took the log, else why not.
QString forwardLog(const QString& socketPath, const QString& logPath, int timeoutMs = 5000);

// The running instance's end. Listens only for the user (owner-only socket); a message that is not
// the absolute path of an existing file is refused. Paths that arrive before a handler is set are
// kept for it.
class LogForwardServer : public QObject
{
    Q_OBJECT
public:
    explicit LogForwardServer(QObject* parent = nullptr);
    ~LogForwardServer() override;

    // Listens at `socketPath`, replacing a socket a dead instance left; call it only while holding
    // the instance lock. An error text, or an empty one.
    QString listen(const QString& socketPath);
    // Where logs forwarded from now on go; paths already received are handed over at once.
    void setHandler(std::function<void(const QString& path)> handler);

    // The longest message taken: a path, and its line end.
    static constexpr int MaxMessageBytes = 8192;

private:
    void readMessage(QLocalSocket* socket);
    void deliver(const QString& path);

    QLocalServer* m_server = nullptr;
    std::function<void(const QString&)> m_handler;
    QStringList m_pending;
};

} // namespace quorlet
