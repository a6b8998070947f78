#pragma once

// Test support for the envelope session: a private LibreOffice per test class, a second UNO client
// that looks at the office as the user would, and the test templates.

#include "envelope/LibreOfficeSession.h"

#include <QProcess>
#include <QRect>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace quorlet {
class OfficeConnection;
}

namespace quorlet::test {

// A LibreOffice of its own for a test: a private profile in a temporary folder and a unique pipe.
// Visible when DISPLAY is set (tests registered with DISPLAY run under the shared Xvfb), headless
// otherwise. The destructor kills, by PID, every office process that uses the profile — also one
// that a session under test started itself — and the office dies with the test process if the test
// crashes.
class OfficeProcess
{
public:
    OfficeProcess();
    ~OfficeProcess();
    OfficeProcess(const OfficeProcess&) = delete;
    OfficeProcess& operator=(const OfficeProcess&) = delete;

    // Starts the office and waits (up to 90 s) until it answers on the pipe.
    bool start(QString* error = nullptr);
    // Kills every process of this profile and waits for them to go.
    void stop();

    bool isVisible() const { return visible; }
    QString pipeName() const { return pipe; }
    QString profileDir() const;
    // Options for a LibreOfficeSession that attaches to this office (or starts it on this profile).
    LibreOfficeSession::Options sessionOptions() const;

    // PID of the office this fixture started.
    qint64 pid() const { return process.processId(); }
    // PIDs of the processes running on this profile.
    QList<qint64> processIds() const;
    // Waits until no process of this profile is left.
    bool waitForExit(int timeoutMs);

private:
    bool visible;
    QString pipe;
    QTemporaryDir profile;
    QProcess process;
};

// A second UNO client of an office: opens, inspects and closes documents as the user would in the
// office window. Documents are named by their local file path.
class OfficeProbe
{
public:
    OfficeProbe();
    ~OfficeProbe();

    bool connect(const QString& pipeName, QString* error = nullptr);
    void disconnect();

    // Local paths of the documents (models) open in the office; an untitled one counts as "".
    QStringList documents();
    bool isOpen(const QString& path) { return documents().contains(canonical(path)); }
    // Column 1 of the first table of an open document, one text per row.
    QStringList tableTexts(const QString& path, QString* error = nullptr);
    // Every cell of the document's table `index` (0: the first) as "A1=text", in the table's order.
    QStringList cellTexts(const QString& path, int index = 0, QString* error = nullptr);
    // The paragraphs a bookmark of the document covers, and whether each begins in bold.
    QStringList bookmarkParagraphs(const QString& path, const QString& bookmark, QList<bool>* bold = nullptr,
                                   QString* error = nullptr);
    // The whole text of the document's body (tables included), paragraphs on lines of their own.
    QString bodyText(const QString& path, QString* error = nullptr);
    // Saves a copy of the document at `target` with the office's filter `filter` ("writer8",
    // "MS Word 2007 XML"), as File > Save a Copy would.
    bool saveCopy(const QString& path, const QString& target, const QString& filter, QString* error = nullptr);
    // Removes rows of the first table, as the user could.
    bool removeRows(const QString& path, int first, int count, QString* error = nullptr);
    bool isModified(const QString& path);
    // Types `text` into the first cell of the first table, as the user would.
    bool edit(const QString& path, const QString& text, QString* error = nullptr);
    // Opens a document in a new window, as the user would.
    bool open(const QString& path, QString* error = nullptr);
    // close(true) on the document; false when it was refused or failed.
    bool close(const QString& path, QString* error = nullptr);
    // Saves a copy of the open document `path` as `target`, in the format of the filter named
    // ("writer8" for .odt); `path` stays open and unchanged.
    bool storeCopy(const QString& path, const QString& target, const QString& filter, QString* error = nullptr);
    // Runs a command of the document's window, as its menu would (".uno:CloseDoc", ...), and waits
    // until it is done unless `wait` is false (as when the user clicks while we do something else).
    // Returns false when the command could not be run.
    bool dispatch(const QString& path, const QString& command, QString* error = nullptr, bool wait = true);
    // Whether the document has a window, whether the office shows it, and where it is.
    bool hasWindow(const QString& path);
    // The dialogs and message boxes the office shows.
    int dialogCount();
    // Cancels them (as Escape would); how many there were.
    int cancelDialogs();
    bool isWindowVisible(const QString& path);
    QRect windowRect(const QString& path);
    // The name of the printer the document would print on.
    QString printerName(const QString& path);
    // The zoom type of the document's view (css.view.DocumentZoomType), -1 without a view.
    int zoomType(const QString& path);
    // Zooms the document's view as the user would.
    bool setZoom(const QString& path, int zoomType, int percent = 100);

    static QString canonical(const QString& path);

private:
    std::unique_ptr<OfficeConnection> connection;
};

// The test templates, built from tests/support/templates: "envelope" (the shipped one), "three-rows",
// "no-table", "two-pages", "damaged", "wide-table", "unmarked-sender" (a sender block of its own, no bookmark).
QString templatePath(const QString& name);
// Copies a template into `dir` as `fileName` and returns the copy's path (empty on failure).
QString copyTemplate(const QString& name, const QString& dir, const QString& fileName);

} // namespace quorlet::test
