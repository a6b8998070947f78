#pragma once

#include "addressbook/IAddressBook.h"
#include "core/ISiteSession.h"
#include "core/LookupSource.h"

#include <QFuture>
#include <QList>
#include <QMap>
#include <QPromise>
#include <QString>

#include <algorithm>
#include <functional>
#include <memory>

namespace quorlet::test {

// A source that answers from a script and writes down what it was asked, in a log shared by every
// source of a test (so the order in which sources were asked can be read back). It answers at once,
// unless `hold` is set: then its answer waits for release() (or abort()).
class FakeSourceSession : public ISiteSession
{
public:
    FakeSourceSession(LookupSource source, QList<LookupSource>* asked) : m_source(source), m_asked(asked) {}
    ~FakeSourceSession() override { abort(); }

    QFuture<LoginResult> login(const QString& userName, const QString&) override
    {
        loginNames.append(userName);
        return QtFuture::makeReadyFuture(loginResult);
    }
    QFuture<void> logout() override
    {
        ++logouts;
        return QtFuture::makeReadyFuture();
    }
    QFuture<LookupResult> lookup(const QString& callsign) override
    {
        if (m_asked)
            m_asked->append(m_source);
        lookedUp.append(callsign);
        ++m_running;
        maxRunning = std::max(maxRunning, m_running);
        if (hold) {
            m_held = std::make_shared<QPromise<LookupResult>>();
            m_held->start();
            if (duringLookup)
                duringLookup();
            return m_held ? m_held->future() : QtFuture::makeReadyFuture(cancelled());
        }
        m_aborted = false;
        m_busy = true;
        if (duringLookup)
            duringLookup();
        m_busy = false;
        --m_running;
        if (std::exchange(m_aborted, false))
            return QtFuture::makeReadyFuture(cancelled());
        return QtFuture::makeReadyFuture(result);
    }
    bool busy() const override { return m_busy || m_held; }
    void abort() override
    {
        ++aborts;
        m_aborted = m_busy;
        finishHeld(cancelled());
    }
    // Answers the held lookup with `result`.
    void release() { finishHeld(result); }
    bool holding() const { return bool(m_held); }

    static LookupResult cancelled() { return cancelledLookup(); }

    LoginResult loginResult{LoginResult::Outcome::LoggedIn, {}};
    LookupResult result;
    std::function<void()> duringLookup; // runs while the lookup is "on the wire"
    bool hold = false;
    QStringList loginNames;
    QStringList lookedUp;
    int logouts = 0;
    int aborts = 0;
    int maxRunning = 0; // the most lookups it had running at once

private:
    void finishHeld(const LookupResult& answer)
    {
        if (const auto held = std::exchange(m_held, nullptr)) {
            --m_running;
            held->addResult(answer);
            held->finish();
        }
    }

    LookupSource m_source;
    QList<LookupSource>* m_asked;
    bool m_busy = false;
    bool m_aborted = false;
    int m_running = 0;
    std::shared_ptr<QPromise<LookupResult>> m_held;
};

// An address book in memory; `failWrites` makes every write fail as a locked database would.
class FakeAddressBook : public IAddressBook
{
public:
    bool storeAnswer(const QString& callsign, const StoredAnswer& answer) override
    {
        if (failWrites)
            return false;
        QList<StoredAnswer>& answers = m_answers[key(callsign)];
        answers.removeIf([&](const StoredAnswer& a) { return a.source == answer.source; });
        answers.append(answer);
        return true;
    }
    std::optional<StoredAnswer> lastAnswer(const QString& callsign) const override
    {
        asked.append(key(callsign));
        std::optional<StoredAnswer> newest;
        for (const StoredAnswer& a : m_answers.value(key(callsign))) {
            if (!newest || a.answeredAt > newest->answeredAt)
                newest = a;
        }
        return newest;
    }
    std::optional<StoredAnswer> lastAnswer(const QString& callsign, LookupSource source) const override
    {
        for (const StoredAnswer& a : m_answers.value(key(callsign))) {
            if (a.source == source)
                return a;
        }
        return std::nullopt;
    }
    bool storeCorrection(const QString& callsign, AddressLine line, const QString& text) override
    {
        if (failWrites)
            return false;
        StationCorrection& c = m_corrections[key(callsign)];
        c.lines[static_cast<size_t>(line)] = text;
        c.correctedAt = correctionTime;
        return true;
    }
    StationCorrection correction(const QString& callsign) const override
    {
        asked.append(key(callsign));
        return m_corrections.value(key(callsign));
    }
    bool forget(const QString& callsign) override
    {
        if (failWrites)
            return false;
        m_answers.remove(key(callsign));
        m_corrections.remove(key(callsign));
        return true;
    }
    QString lastError() const override { return failWrites ? QStringLiteral("the database is locked") : QString(); }
    std::optional<QSet<QString>> stations() const override
    {
        if (!tellsStations)
            return std::nullopt;
        QSet<QString> keys;
        for (auto it = m_answers.cbegin(); it != m_answers.cend(); ++it)
            keys.insert(it.key());
        for (auto it = m_corrections.cbegin(); it != m_corrections.cend(); ++it)
            keys.insert(it.key());
        return keys;
    }

    bool failWrites = false;
    bool tellsStations = false; // answers stations(), as the real book does
    mutable QStringList asked;  // the stations lastAnswer() and correction() were asked about
    QDateTime correctionTime = QDateTime::currentDateTimeUtc();

private:
    static QString key(const QString& callsign) { return callsign.trimmed().toUpper(); }
    QMap<QString, QList<StoredAnswer>> m_answers;
    QMap<QString, StationCorrection> m_corrections;
};

} // namespace quorlet::test
