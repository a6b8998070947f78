// Marks every QSO of a log sent, as the program does, for a parent that kills it part-way.
//   log_write_child LOG YYYYMMDD
// Prints "read" once the log is read and "done" once it is written back.
#include "log/LogReader.h"
#include "log/LogWriter.h"

#include <cstdio>

using namespace quorlet::adif;

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    const ReadResult r = readLog(QString::fromLocal8Bit(argv[1]));
    if (!r.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(r.error));
        return 1;
    }
    QList<qsizetype> all;
    for (qsizetype i = 0; i < r.log.records.size(); ++i)
        all.append(i);
    const QByteArray bytes = applyEdits(
        r.log, markSentEdits(all, QDate::fromString(QString::fromLatin1(argv[2]), QStringLiteral("yyyyMMdd")),
                             SentVia::Direct));
    std::printf("read\n");
    std::fflush(stdout);
    const QString error = writeBack(r.log, bytes);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::printf("done\n");
    return 0;
}
