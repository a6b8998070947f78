#pragma once

// Fakes of the two sessions the main window talks to. They record every call in one ordered log
// shared by both, so a test can check what reached the site and the document, and in which order.

#include "core/ISiteSession.h"
#include "envelope/IEnvelopeSession.h"

#include <QFuture>
#include <QList>
#include <QMap>
#include <QPromise>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <optional>

namespace quorlet::test {

struct Recorder
{
    // "login:USER", "lookup:CALL", "logout", "abort", "open:NAME", "write:ROW:TEXT" (one cell),
    // rowsWrite(TEXTS) (rows 1-n in one call), ...
    QStringList events;
    QString rows[5];   // the envelope table's rows 1-4 as last written
    WordWindow window; // as last set
    // The rows of each envelope of the last printEnvelopes or exportEnvelopesPdf.
    QList<QStringList> envelopes;
    // Every write call, one entry each.
    QStringList writes() const { return events.filter(QStringLiteral("write:")); }
    // The event of rows 1-n written in one call.
    static QString rowsWrite(const QStringList& texts)
    {
        return QStringLiteral("write:1-%1:%2").arg(texts.size()).arg(texts.join(u'|'));
    }
};

class FakeSite : public ISiteSession
{
public:
    // `name` goes before each of its events ("hamqth:lookup:W1AW"), for a source beside the QRZ page.
    explicit FakeSite(Recorder& recorder, const QString& name = {})
        : m_rec(recorder), m_prefix(name.isEmpty() ? QString() : name + u':')
    {
    }
    ~FakeSite() override
    {
        if (m_finish)
            std::exchange(m_finish, nullptr)(false);
    }

    QList<LoginResult> loginResults; // answered in turn; LoggedIn when none is left
    LookupResult lookupResult;
    QMap<QString, LookupResult> lookupResults; // by callsign, before lookupResult
    // Runs while the request is in flight (the window is busy then).
    std::function<void()> duringRequest;
    // Keeps the request running (with the event loop turning) until abort().
    bool holdUntilAborted = false;

    QFuture<LoginResult> login(const QString& userName, const QString& password) override
    {
        m_rec.events << m_prefix + QStringLiteral("login:%1:%2").arg(userName, password);
        LoginResult answer =
            loginResults.isEmpty() ? LoginResult{LoginResult::Outcome::LoggedIn, {}} : loginResults.takeFirst();
        return run<LoginResult>(answer, cancelledLogin());
    }
    QFuture<void> logout() override
    {
        m_rec.events << m_prefix + QStringLiteral("logout");
        run<bool>(true, false);
        return QtFuture::makeReadyFuture();
    }
    QFuture<LookupResult> lookup(const QString& callsign) override
    {
        m_rec.events << m_prefix + QStringLiteral("lookup:%1").arg(callsign);
        return run<LookupResult>(lookupResults.value(callsign, lookupResult), cancelledLookup());
    }
    bool busy() const override { return m_busy; }
    void abort() override
    {
        m_rec.events << m_prefix + QStringLiteral("abort");
        m_aborted = true;
        if (m_finish)
            std::exchange(m_finish, nullptr)(false);
    }

private:
    // The answer at once, or with holdUntilAborted once aborted (at most 10 s later).
    template <class T> QFuture<T> run(const T& answer, const T& cancelled)
    {
        m_busy = true;
        m_aborted = false;
        if (!holdUntilAborted) {
            if (duringRequest)
                duringRequest();
            m_busy = false;
            return QtFuture::makeReadyFuture(m_aborted ? cancelled : answer);
        }
        auto promise = std::make_shared<QPromise<T>>();
        promise->start();
        m_finish = [this, promise, answer, cancelled](bool answered) {
            m_busy = false;
            promise->addResult(answered ? answer : cancelled);
            promise->finish();
        };
        QTimer::singleShot(0, &m_timers, [this] {
            if (duringRequest)
                duringRequest();
        });
        QTimer::singleShot(10000, &m_timers, [this] {
            if (m_finish)
                std::exchange(m_finish, nullptr)(true);
        });
        return promise->future();
    }

    Recorder& m_rec;
    QString m_prefix;
    bool m_busy = false;
    bool m_aborted = false;
    std::function<void(bool answered)> m_finish;
    QObject m_timers; // ends the timers with the session
};

class FakeEnvelope : public IEnvelopeSession
{
    Q_OBJECT
public:
    explicit FakeEnvelope(Recorder& recorder) : m_rec(recorder) {}

    EnvelopeStart startResult{EnvelopeStart::Status::Started, {}};
    EnvelopeOpen openResult{EnvelopeOpen::Status::Opened, {}};
    QMap<QString, EnvelopeOpen> openResults; // by file name, before openResult
    // Like the real session's, these are reasons ("the printer refused the job"), not sentences:
    // the window puts them into its own.
    QString writeError; // when set, every write fails with it
    QString printError; // when set, printing fails with it
    OfficeLoss lost;    // set by loseOffice(): every call fails with its detail from then on
    // No office runs yet: start() says it starts one (starting()), then runs duringStart.
    bool cold = false;
    std::function<void()> duringStart;
    // Where the window manager put the office window, when not where setWindow asked.
    std::optional<WordWindow> placedWindow;
    // Runs while envelopes are made, told each step as the real session tells it: the copies (one,
    // then all), the addresses (one by one), the output.
    std::function<void(const BatchProgress&)> duringEnvelopes;

    EnvelopeStart start() override
    {
        m_rec.events << QStringLiteral("start");
        if (cold) {
            emit starting();
            if (duringStart)
                duringStart();
        }
        return startResult;
    }
    EnvelopeOpen openDocument(const QString& path) override
    {
        const QString name = path.section(u'/', -1);
        m_rec.events << QStringLiteral("open:%1").arg(name);
        if (lost.kind != OfficeLoss::Kind::None)
            return {EnvelopeOpen::Status::Failed, lost.detail};
        return openResults.value(name, openResult);
    }
    bool writeCell(int row, const QString& text, QString* error) override
    {
        m_rec.events << QStringLiteral("write:%1:%2").arg(row).arg(text);
        return write(row, {text}, error);
    }
    bool writeRows(const QStringList& texts, QString* error) override
    {
        m_rec.events << Recorder::rowsWrite(texts);
        return write(1, texts, error);
    }
    // "sender:LINE|LINE|..." for lines to write; nothing for none.
    bool setSender(const QStringList& lines, QString* error) override
    {
        IEnvelopeSession::setSender(lines);
        if (lines.isEmpty())
            return true;
        m_rec.events << QStringLiteral("sender:%1").arg(lines.join(u'|'));
        const QString why = lost.kind != OfficeLoss::Kind::None ? lost.detail : writeError;
        if (!why.isEmpty() && error)
            *error = why;
        return why.isEmpty();
    }
    void closeDocument() override { m_rec.events << QStringLiteral("close"); }
    void activate() override { m_rec.events << QStringLiteral("activate"); }
    void setWindow(const WordWindow& window) override
    {
        m_rec.events << QStringLiteral("setWindow");
        m_rec.window = window;
    }
    bool window(WordWindow* window, QString*) override
    {
        // Like the real session, a lost office leaves the placement as it was.
        if (lost.kind == OfficeLoss::Kind::None)
            *window = placedWindow.value_or(m_rec.window);
        return true;
    }
    bool printFirstPage(const QString& printer, QString* error) override
    {
        m_rec.events << QStringLiteral("print:%1").arg(printer);
        const QString why = lost.kind != OfficeLoss::Kind::None ? lost.detail : printError;
        if (!why.isEmpty()) {
            if (error)
                *error = why;
            return false;
        }
        return true;
    }
    bool exportFirstPagePdf(const QString& pdfPath, QString* error) override
    {
        m_rec.events << QStringLiteral("pdf:%1").arg(pdfPath.section(u'/', -1));
        return output(error);
    }
    // "printEnvelopes:PRINTER:COUNT", "exportEnvelopesPdf:FILE NAME:COUNT"; the rows in Recorder::envelopes.
    bool printEnvelopes(const QList<QStringList>& envelopes, const QString& printer, QString* error) override
    {
        m_rec.events << QStringLiteral("printEnvelopes:%1:%2").arg(printer).arg(envelopes.size());
        m_rec.envelopes = envelopes;
        return makeEnvelopes(int(envelopes.size()), error);
    }
    bool exportEnvelopesPdf(const QList<QStringList>& envelopes, const QString& pdfPath, QString* error) override
    {
        m_rec.events << QStringLiteral("exportEnvelopesPdf:%1:%2").arg(pdfPath.section(u'/', -1)).arg(envelopes.size());
        m_rec.envelopes = envelopes;
        return makeEnvelopes(int(envelopes.size()), error);
    }
    void end() override { m_rec.events << QStringLiteral("end"); }
    OfficeLoss loss() const override { return lost; }
    void endHungOffice() override { m_rec.events << QStringLiteral("endHungOffice"); }

    void userClosesDocument() { emit closeRefused(); }
    // The office hangs or goes away; the window learns of it at its next call.
    void loseOffice(OfficeLoss::Kind kind)
    {
        lost = {kind, kind == OfficeLoss::Kind::Gone ? QStringLiteral("LibreOffice has gone away")
                                                     : QStringLiteral("LibreOffice did not answer within 10 s")};
    }

private:
    bool makeEnvelopes(int total, QString* error)
    {
        if (duringEnvelopes) {
            QList<BatchProgress> steps{{BatchProgress::Phase::Copying, 1, total},
                                       {BatchProgress::Phase::Copying, total, total}};
            for (int done = 1; done <= total; ++done)
                steps.append({BatchProgress::Phase::Addressing, done, total});
            steps.append({BatchProgress::Phase::Output, total, total});
            for (const BatchProgress& step : steps) {
                if (batchProgress)
                    batchProgress(step);
                duringEnvelopes(step);
                // Once the output has begun the pages are gone, as a print is.
                if (step.phase != BatchProgress::Phase::Output && cancelRequested()) {
                    if (error)
                        *error = QStringLiteral("cancelled");
                    return false;
                }
            }
        }
        return output(error);
    }
    bool output(QString* error) const
    {
        const QString why = lost.kind != OfficeLoss::Kind::None ? lost.detail : printError;
        if (!why.isEmpty() && error)
            *error = why;
        return why.isEmpty();
    }
    bool write(int firstRow, const QStringList& texts, QString* error)
    {
        const QString why = lost.kind != OfficeLoss::Kind::None ? lost.detail : writeError;
        if (!why.isEmpty()) {
            if (error)
                *error = why;
            return false;
        }
        for (int i = 0; i < texts.size(); ++i) {
            if (firstRow + i >= 1 && firstRow + i <= 4)
                m_rec.rows[firstRow + i] = texts.at(i);
        }
        return true;
    }

    Recorder& m_rec;
};

} // namespace quorlet::test
