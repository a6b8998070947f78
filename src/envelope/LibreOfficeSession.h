#pragma once

#include "envelope/DocumentFile.h"
#include "envelope/IEnvelopeSession.h"

#include <QTimer>

#include <memory>
#include <optional>

namespace quorlet {

class OfficeConnection;
class EnvelopeDocument;
struct CloseNotice;

// The envelope session over LibreOffice Writer, driven through C++ UNO over a named pipe.
//
// start() attaches to the office that listens on the pipe, or starts one and waits for it (bounded
// by the connect deadline). With the user's own profile that is the LibreOffice the user already
// runs: a second office process on the same profile hands its arguments to the first and exits.
class LibreOfficeSession : public IEnvelopeSession
{
    Q_OBJECT
public:
    // Oldest LibreOffice the envelope session works with.
    static constexpr int MinimumMajorVersion = 7;

    struct Options
    {
        QString sofficePath = QStringLiteral("/usr/lib/libreoffice/program/soffice");
        QString pipeName = QStringLiteral("quorlet");
        QString userProfile; // a folder for a private profile; empty: the user's own profile
        bool headless = false;
        int connectDeadlineMs = 30000;
        int minimumMajorVersion = MinimumMajorVersion;
    };

    explicit LibreOfficeSession(QObject* parent = nullptr);
    explicit LibreOfficeSession(Options options, QObject* parent = nullptr);
    ~LibreOfficeSession() override;

    EnvelopeStart start() override;
    EnvelopeOpen openDocument(const QString& path) override;
    bool writeCell(int row, const QString& text, QString* error = nullptr) override;
    void closeDocument() override;
    void activate() override;
    void setWindow(const WordWindow& window) override;
    bool window(WordWindow* window, QString* error = nullptr) override;
    bool printFirstPage(const QString& printer, QString* error = nullptr) override;
    void end() override;

    // The office's version text (for example "7.4.7.2"), once started.
    QString officeVersion() const { return version; }
    // The envelope document's path while one is open.
    QString documentPath() const;

private:
    friend struct CloseNotice;
    void closeWasRefused();
    void keepAView();
    bool spawnOffice(qint64* pid, QString* error);
    // Whether a document window of the office shows the file at `path` (the user's, then).
    bool isOpenInOffice(const QString& path);

    Options options;
    QString version;
    std::optional<LockOwner> ownLock; // how our office's lock files read
    std::shared_ptr<CloseNotice> notice;
    QTimer viewCheck; // after a refused close: does the document still have its window?
    int viewChecksLeft = 0;
    std::unique_ptr<OfficeConnection> WordApp;
    std::unique_ptr<EnvelopeDocument> WordDoc;
};

} // namespace quorlet
