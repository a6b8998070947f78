#pragma once

#include "addressbook/IAddressBook.h"
#include "core/ISiteSession.h"
#include "core/LookupSource.h"
#include "lookup/SourceScheduler.h"

#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>

namespace quorlet {

// What a lookup through the chain came to, ready for the window.
struct ChainAnswer
{
    // Found when lines came from a source or the book; otherwise the most telling failure of the
    // sources asked (NoFullAddress, then NotFound, Unreachable, NotLoggedIn).
    LookupResult::Status status = LookupResult::Status::Unreachable;
    std::optional<StationAddress> address; // the user's corrections applied over it
    std::optional<QslInfo> qsl;
    std::optional<LookupSource> answeredBy; // the source whose answer this is (also for a stored one)
    bool fromAddressBook = false;           // a stored answer: remembered(), or no source answered
    QDateTime storedAt;                     // when that stored answer was given (UTC)
    bool corrected = false;                 // at least one line is the user's correction
    QString statusText;                     // the status line's words
    QString addressBookError;               // why the book could not keep this answer; empty when it did
    bool cancelled = false;                 // cancelled before an answer came; nothing else is set then
    bool sourcesUnreachable = false;        // sources were asked and none could be reached (offline)
};

// The lookup sources in the user's order, with the address book behind them: each source that is
// logged in is asked in turn until one gives an address; that answer is kept in the book, and the
// user's corrections are laid over it. When no source gives one, the book's last answer stands in.
// Every call returns at once; the chain moves from source to source as their answers come. Each
// source has a scheduler of its own, so lookups run side by side: the user's ahead of the queue's.
class LookupChain : public QObject
{
    Q_OBJECT
public:
    explicit LookupChain(QObject* parent = nullptr);
    ~LookupChain() override;

    LookupChain(const LookupChain&) = delete;
    LookupChain& operator=(const LookupChain&) = delete;

    // Replaces the source's session; the new one starts logged out.
    void setSession(LookupSource source, std::unique_ptr<ISiteSession> session);
    ISiteSession* session(LookupSource source) const;
    // Not owned; may be null: lookups go on without it.
    void setAddressBook(IAddressBook* book);
    IAddressBook* addressBook() const { return m_book; }
    // Repeats are dropped; an empty order is the default one, the QRZ page alone.
    void setOrder(const QList<LookupSource>& order);
    QList<LookupSource> order() const { return m_order; }
    // Between the starts of two background lookups at one source.
    void setBackgroundInterval(int milliseconds);
    int backgroundInterval() const { return m_backgroundIntervalMs; }

    // Logs in to one source; the others stay as they are. A source without a session is Unreachable.
    QFuture<LoginResult> login(LookupSource source, const QString& userName, const QString& password);
    // Counts as logged out at once; the future finishes once the source has been told.
    QFuture<void> logout(LookupSource source);
    QFuture<void> logoutAll();
    bool loggedIn(LookupSource source) const;
    bool anyLoggedIn() const;

    // True while a lookup, login or logout runs or waits.
    bool busy() const;
    // Cancels every lookup of that priority; their futures finish as cancelled.
    void cancel(LookupPriority priority);
    // Cancels the source's login, waiting or running (the user closed the login dialog).
    void cancelLogin(LookupSource source);
    // Cancels everything, logins included.
    void abort();

    // What the book holds for the callsign (the last stored answer, the corrections over it), for
    // showing at once after Enter while the sources are asked; none without a book or when it holds
    // nothing for the callsign.
    std::optional<ChainAnswer> remembered(const QString& callsign) const;
    // Asks the sources in order, skipping those not logged in.
    QFuture<ChainAnswer> lookup(const QString& callsign, LookupPriority priority = LookupPriority::Interactive);

    // The user's own text for one line of the station; false without a book or when it could not
    // keep it (the book's lastError() says why).
    bool correct(const QString& callsign, AddressLine line, const QString& text);
    // Removes the station's answers and corrections from the book.
    bool forget(const QString& callsign);

signals:
    // A source was logged in or out: by login(), logout(), a new session, or a lookup it refused.
    void loginChanged(quorlet::LookupSource source, bool loggedIn);

private:
    struct Source
    {
        std::unique_ptr<SourceScheduler> scheduler;
        bool loggedIn = false;
    };

    // What the sources asked so far said, for the status line.
    struct Attempts
    {
        bool asked = false;
        LookupResult::Status failure = LookupResult::Status::NotLoggedIn;
        QStringList notFound;
        QStringList noFullAddress; // only those whose note an earlier lookup of this run has given
        QStringList unreachable;
        QStringList notes; // said whatever the outcome
    };
    struct Run;
    // Asks the next source of the run's order that is logged in, or ends the run.
    void step(const std::shared_ptr<Run>& run);
    void finish(const std::shared_ptr<Run>& run, const ChainAnswer& answer);
    // Records one source's result; true when it gave the station's address.
    bool note(Attempts& attempts, LookupSource source, const LookupResult& result);
    ChainAnswer answerFrom(const QString& callsign, LookupSource source, const LookupResult& result,
                           const Attempts& attempts);
    ChainAnswer answerWithoutSource(const QString& callsign, const Attempts& attempts) const;
    SourceScheduler* scheduler(LookupSource source) const;
    void setLoggedIn(LookupSource source, bool loggedIn);

    std::map<LookupSource, Source> m_sources;
    IAddressBook* m_book = nullptr;
    QList<LookupSource> m_order{LookupSource::QrzPage};
    QSet<int> m_noFullAddressSaid; // sources whose subscription note this run has shown
    QList<std::shared_ptr<Run>> m_runs;
    int m_backgroundIntervalMs = SourceScheduler::kDefaultBackgroundIntervalMs;
    bool m_closing = false;
};

} // namespace quorlet
