#include "Cups.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

namespace quorlet::test {

QString runTool(const QString& program, const QStringList& arguments, int* exitCode)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(30000);
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromLocal8Bit(process.readAllStandardOutput() + process.readAllStandardError());
}

} // namespace quorlet::test

namespace quorlet::test::cups {

namespace {

// The private scheduler's socket (tests/support/cups.sh); its folder holds the spool.
QString serverSocket()
{
    return qEnvironmentVariable("CUPS_SERVER");
}

} // namespace

QString defaultPrinter()
{
    // "system default destination: NAME", or "no system default destination".
    const QString output = runTool(QStringLiteral("lpstat"), {QStringLiteral("-d")});
    const auto match = QRegularExpression(QStringLiteral("system default destination: (\\S+)")).match(output);
    return match.hasMatch() ? match.captured(1) : QString();
}

QList<int> jobIds(const QString& queue)
{
    // One line per job: "QUEUE-ID USER SIZE DATE".
    QList<int> ids;
    const QString output = runTool(QStringLiteral("lpstat"), {QStringLiteral("-o"), queue});
    const QRegularExpression line(QStringLiteral("^%1-(\\d+)\\s").arg(QRegularExpression::escape(queue)),
                                  QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(output); it.hasNext();)
        ids << it.next().captured(1).toInt();
    std::sort(ids.begin(), ids.end());
    return ids;
}

bool takeJob(const QString& queue, PrintedJob* job, QString* error)
{
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const auto ids = jobIds(queue);
    if (ids.isEmpty())
        return fail(QStringLiteral("no job waits on %1").arg(queue));
    job->id = ids.last();
    if (!serverSocket().startsWith(u'/'))
        return fail(QStringLiteral("CUPS_SERVER does not name the private scheduler's socket (the cups fixture)"));
    const QString spool = QFileInfo(serverSocket()).absolutePath() + QStringLiteral("/spool/");
    QFile document(spool + QStringLiteral("d%1-001").arg(job->id, 5, 10, QLatin1Char('0')));
    if (!document.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("%1: %2").arg(document.fileName(), document.errorString()));
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("job.pdf"));
    {
        QFile copy(pdf);
        if (!copy.open(QIODevice::WriteOnly) || copy.write(document.readAll()) < 0)
            return fail(QStringLiteral("%1: %2").arg(pdf, copy.errorString()));
    }

    int exitCode = 0;
    const QString info = runTool(QStringLiteral("pdfinfo"), {pdf}, &exitCode);
    const auto pages =
        QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption).match(info);
    if (exitCode != 0 || !pages.hasMatch())
        return fail(QStringLiteral("job %1 is no PDF: %2").arg(job->id).arg(info));
    job->pages = pages.captured(1).toInt();
    const auto size = QRegularExpression(QStringLiteral("^Page size:\\s+([\\d.]+) x ([\\d.]+) pts"),
                                         QRegularExpression::MultilineOption)
                          .match(info);
    if (size.hasMatch())
        job->pageSize = QSizeF(size.captured(1).toDouble(), size.captured(2).toDouble());
    job->text = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    runTool(QStringLiteral("cancel"), {QString::number(job->id)});
    return true;
}

void cancelJobs(const QString& queue)
{
    runTool(QStringLiteral("cancel"), {QStringLiteral("-a"), queue});
}

int jobCopies(int jobId)
{
    // ipptool goes where the address says, not to CUPS_SERVER: the socket is the address's host.
    const QString host = QString::fromLatin1(QUrl::toPercentEncoding(serverSocket()));
    int exitCode = 0;
    const QString said =
        runTool(QStringLiteral("ipptool"),
                {QStringLiteral("-tv"), QStringLiteral("ipp://%1/jobs/%2").arg(host, QString::number(jobId)),
                 QStringLiteral("get-job-attributes.test")},
                &exitCode);
    if (exitCode != 0 || !said.contains(QLatin1String("job-state"))) {
        qWarning("%s", qPrintable(said));
        return 0;
    }
    const auto copies = QRegularExpression(QStringLiteral("copies \\(integer\\) = (\\d+)")).match(said);
    return copies.hasMatch() ? copies.captured(1).toInt() : 1;
}

} // namespace quorlet::test::cups
