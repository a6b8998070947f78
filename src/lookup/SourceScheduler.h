#pragma once

#include "core/ISiteSession.h"

#include <QElapsedTimer>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

namespace quorlet {

// Who a lookup is for: the user waiting at the window, or the queue filling addresses meanwhile.
enum class LookupPriority {
    Interactive,
    Background,
};

// The requests to one source's session, in order: one at a time (the session runs no more), the
// user's ahead of the background ones, background lookups no more often than the interval allows
// (the services are shared by everyone), and a callsign asked for while a lookup of it waits or runs
// shares that lookup's answer instead of a second request. Every future it gives finishes, also
// when a request is cancelled or the scheduler goes (then as cancelled).
class SourceScheduler : public QObject
{
    Q_OBJECT
public:
    static constexpr int kDefaultBackgroundIntervalMs = 400;

    explicit SourceScheduler(std::unique_ptr<ISiteSession> session, QObject* parent = nullptr);
    ~SourceScheduler() override;

    SourceScheduler(const SourceScheduler&) = delete;
    SourceScheduler& operator=(const SourceScheduler&) = delete;

    ISiteSession* session() const { return m_session.get(); }

    // Between the starts of two background lookups; 0 asks as fast as the source answers.
    void setBackgroundInterval(int milliseconds);
    int backgroundInterval() const { return m_backgroundIntervalMs; }

    QFuture<LookupResult> lookup(const QString& callsign, LookupPriority priority);
    // Logins and logouts are the user's: they go ahead of background lookups.
    QFuture<LoginResult> login(const QString& userName, const QString& password);
    QFuture<void> logout();

    // Cancels the lookups of that priority, waiting or running; a request shared with a lookup of the
    // other priority goes on for it.
    void cancel(LookupPriority priority);
    // Cancels the logins, waiting or running.
    void cancelLogins();
    // Cancels everything, the running request included.
    void abort();

    // True while a request runs or waits.
    bool busy() const;

private:
    struct Request;
    void pump();
    void start(const std::shared_ptr<Request>& request);
    void finishLookup(const std::shared_ptr<Request>& request, const LookupResult& result);
    // Drops a request no one waits for any more; a running one is aborted.
    void dropIfUnwanted(const std::shared_ptr<Request>& request);

    std::unique_ptr<ISiteSession> m_session;
    QList<std::shared_ptr<Request>> m_waiting;
    std::shared_ptr<Request> m_running;
    int m_backgroundIntervalMs = kDefaultBackgroundIntervalMs;
    QElapsedTimer m_sinceBackground;
    QTimer m_timer;
    bool m_closing = false;
};

} // namespace quorlet
