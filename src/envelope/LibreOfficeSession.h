#pragma once

#include "envelope/DocumentFile.h"
#include "envelope/IEnvelopeSession.h"

#include <QTimer>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace quorlet {

class DeadlineWatch;
class OfficeConnection;
class EnvelopeDocument;
struct CloseNotice;
struct EnvelopeCopies;

// The envelope session over LibreOffice Writer, driven through C++ UNO over a named pipe.
//
// start() attaches to the office that listens on the pipe, or starts one and waits for it (bounded
// by the connect deadline). With the user's own profile that is the LibreOffice the user already
// runs: a second office process on the same profile hands its arguments to the first and exits.
//
// Without a window (the command line, where there may be no display): give the session an office of
// its own, so that it neither needs a display nor disturbs the user's office, and let end() quit it:
//   LibreOfficeSession::Options options;
//   options.headless = true;
//   options.userProfile = profileDir;           // a private temporary folder
//   options.pipeName = QStringLiteral("quorlet-%1").arg(QCoreApplication::applicationPid());
//   LibreOfficeSession session(options);
//   session.start();                            // Started, or the reason in its detail
//   session.openDocument(templatePath);         // Opened
//   session.exportEnvelopesPdf(envelopes, pdfPath, &error);
//   session.end();                              // closes the document and quits that office
class LibreOfficeSession : public IEnvelopeSession
{
    Q_OBJECT
public:
    // Oldest LibreOffice the envelope session works with.
    static constexpr int MinimumMajorVersion = 7;

    // How long the office may take before it counts as hung. Attaching to it, or starting it:
    static constexpr int ConnectDeadlineMs = 30000;
    // One call from the window (a cell, the window's place, closing the document):
    static constexpr int CallDeadlineMs = 10000;
    // Loading the envelope document, and handing page 1 to the printer:
    static constexpr int LongCallDeadlineMs = 60000;
    // Several envelopes at once: a long call, and this much more for each envelope.
    static constexpr int EnvelopeDeadlineMs = 500;

    struct Options
    {
        QString sofficePath = QStringLiteral("/usr/lib/libreoffice/program/soffice");
        QString pipeName = QStringLiteral("quorlet");
        QString userProfile;     // a folder for a private profile; empty: the user's own profile
        QString temporaryFolder; // the office's TMPDIR; empty: the program's own
        bool headless = false;
        int connectDeadlineMs = ConnectDeadlineMs;
        int callDeadlineMs = CallDeadlineMs;
        int longCallDeadlineMs = LongCallDeadlineMs;
        int minimumMajorVersion = MinimumMajorVersion;
    };

    explicit LibreOfficeSession(QObject* parent = nullptr);
    explicit LibreOfficeSession(Options options, QObject* parent = nullptr);
    ~LibreOfficeSession() override;

    EnvelopeStart start() override;
    EnvelopeOpen openDocument(const QString& path) override;
    bool writeCell(int row, const QString& text, QString* error = nullptr) override;
    bool writeRows(const QStringList& texts, QString* error = nullptr) override;
    bool setSender(const QStringList& lines, QString* error = nullptr) override;
    void closeDocument() override;
    void activate() override;
    void setWindow(const WordWindow& window) override;
    bool window(WordWindow* window, QString* error = nullptr) override;
    bool printFirstPage(const QString& printer, QString* error = nullptr) override;
    bool printEnvelopes(const QList<QStringList>& envelopes, const QString& printer, QString* error = nullptr) override;
    bool exportEnvelopesPdf(const QList<QStringList>& envelopes, const QString& pdfPath,
                            QString* error = nullptr) override;
    bool exportFirstPagePdf(const QString& pdfPath, QString* error = nullptr) override;
    void end() override;
    OfficeLoss loss() const override { return lost; }
    void endHungOffice() override;
    void interrupt() override;

    // The office's version text (for example "7.4.7.2"), once started.
    QString officeVersion() const { return version; }
    // The envelope document's path while one is open.
    QString documentPath() const;

private:
    friend struct CloseNotice;
    void closeWasRefused();
    void keepAView();
    bool spawnOffice(qint64* pid, QString* error);
    // Runs `write` on the envelope table under the call deadline and leaves the document unmodified.
    // `write` names the row it works on, for the error when the table has no such row.
    bool writeTable(const std::function<void(int* failedRow)>& write, QString* error);
    // Makes the pages of `envelopes` in a hidden copy of the envelope document and hands it to
    // `use`, then closes the copy whatever happened.
    bool withEnvelopes(const QList<QStringList>& envelopes,
                       const std::function<std::optional<QString>(const EnvelopeCopies& copies)>& use, QString* error);
    // Runs `call` on the open envelope document within `deadlineMs`; `call` returns the reason when
    // it fails.
    bool onEnvelope(int deadlineMs, const std::function<std::optional<QString>()>& call, QString* error);

    class CallBound;
    // Whether the office can still be asked; else `error` gets why.
    bool reachable(QString* error = nullptr);
    // In the handler of a failed call: whether it failed because the office hangs or went away
    // (then noted).
    bool noteLoss(CallBound& bound);

    Options options;
    QString version;
    qint64 officePid = 0; // the office's process, to end it when it hangs
    OfficeLoss lost;
    std::optional<LockOwner> ownLock; // how our office's lock files read
    std::shared_ptr<CloseNotice> notice;
    QTimer viewCheck; // after a refused close: does the document still have its window?
    int viewChecksLeft = 0;
    std::unique_ptr<DeadlineWatch> callWatch; // bounds every call to the office
    std::unique_ptr<OfficeConnection> m_wordApp;
    std::mutex cutMutex; // interrupt() comes from another thread
    std::function<void()> cutBridge;
    std::unique_ptr<EnvelopeDocument> m_wordDoc;
};

} // namespace quorlet
