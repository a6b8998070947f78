#pragma once

#include "addressbook/IAddressBook.h"
#include "core/ISiteSession.h"
#include "core/LookupSource.h"

#include <QDateTime>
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
};

// The lookup sources in the user's order, with the address book behind them: each source that is
// logged in is asked in turn until one gives an address; that answer is kept in the book, and the
// user's corrections are laid over it. When no source gives one, the book's last answer stands in.
// Calls block like the sessions' own (the event loop keeps running); the window keeps input away.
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

    // Logs in to one source; the others stay as they are. A source without a session is Unreachable.
    LoginResult login(LookupSource source, const QString& userName, const QString& password);
    void logout(LookupSource source);
    void logoutAll();
    bool loggedIn(LookupSource source) const;
    bool anyLoggedIn() const;

    // True while a lookup or login runs.
    bool busy() const;
    // Ends the running source call; the running lookup returns at once, as cancelled.
    void abort();

    // What the book holds for the callsign (the last stored answer, the corrections over it), for
    // showing at once after Enter while the sources are asked; none without a book or when it holds
    // nothing for the callsign.
    std::optional<ChainAnswer> remembered(const QString& callsign) const;
    // Asks the sources in order, skipping those not logged in. Refused (not Found) while another
    // lookup runs, as when input reaches the window during one.
    ChainAnswer lookup(const QString& callsign);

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
        std::unique_ptr<ISiteSession> session;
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
    // Records one source's result; true when it gave the station's address.
    bool note(Attempts& attempts, LookupSource source, const LookupResult& result);
    ChainAnswer answerFrom(const QString& callsign, LookupSource source, const LookupResult& result,
                           const Attempts& attempts);
    ChainAnswer answerWithoutSource(const QString& callsign, const Attempts& attempts) const;
    ISiteSession* runningSession() const;
    void setLoggedIn(LookupSource source, bool loggedIn);

    std::map<LookupSource, Source> m_sources;
    IAddressBook* m_book = nullptr;
    QList<LookupSource> m_order{LookupSource::QrzPage};
    QSet<int> m_noFullAddressSaid; // sources whose subscription note this run has shown
    std::optional<LookupSource> m_running;
    bool m_busy = false;
    bool m_aborted = false;
};

} // namespace quorlet
