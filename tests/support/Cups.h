#pragma once

// Test support for printing: the queues the `cups` CTest fixture sets up on a private scheduler
// (tests/support/cups.sh; the fixture's tests get CUPS_SERVER), and what a job held in its spool contains.

#include <QList>
#include <QSizeF>
#include <QString>

namespace quorlet::test {

// Runs a command-line tool to its end (30 s at most); what it wrote to stdout and stderr.
// `exitCode` is -1 when it crashed or could not start.
QString runTool(const QString& program, const QStringList& arguments, int* exitCode = nullptr);

} // namespace quorlet::test

namespace quorlet::test::cups {

// Takes jobs and prints them to nowhere; the scheduler's default printer.
inline const QString PdfQueue = QStringLiteral("quorlet-pdf");
// Disabled: jobs stay in the spool for takeJob().
inline const QString HeldQueue = QStringLiteral("quorlet-held");
// Known to the office, but takes no jobs.
inline const QString RefusingQueue = QStringLiteral("quorlet-refusing");

// The scheduler's default printer (lpstat -d), empty when there is none.
QString defaultPrinter();
// IDs of the jobs waiting on a queue, oldest first.
QList<int> jobIds(const QString& queue);

struct PrintedJob
{
    int id = 0;
    int pages = 0;   // pages of the document the office sent (pdfinfo)
    QSizeF pageSize; // of its first page, in points
    QString text;    // its text (pdftotext)
};

// Reads the newest job held on `queue` (the document as the office sent it), then cancels it.
bool takeJob(const QString& queue, PrintedJob* job, QString* error = nullptr);
// Cancels every job on `queue`.
void cancelJobs(const QString& queue);
// The copies CUPS was asked for in a job (ipptool); 0 when its attributes cannot be read. A job that
// names none gets the queue's default, which is one on the test queues.
int jobCopies(int jobId);

} // namespace quorlet::test::cups
