// The window's stall probe: a stall is in its file while the program still runs, placed on the wall
// clock; without the environment variable nothing ticks.

#include "app/StallProbe.h"

#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <memory>

using namespace quorlet;

namespace {

// Runs a StallProbe on files in temporary folders and checks the lines it leaves there. linesOf is
// the shared reader: it keeps the lines whose first word is the wanted kind, split into words, and
// the tests compare the other fields by position. The tests wait in a running event loop so that
// the probe can tick, then block the thread or enter a nested loop between two clock readings, and
// look for lines that fit those readings. The last test starts the probe through
// QUORLET_STALL_PROBE instead.
QList<QByteArrayList> linesOf(const QString& path, const QByteArray& kind)
{
    QFile file(path);
    QList<QByteArrayList> lines;
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    // split gives at least one element, so first() holds even for the empty piece after the last
    // newline.
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QByteArrayList words = line.split(' ');
        if (words.first() == kind)
            lines.append(words);
    }
    return lines;
}

} // namespace

class TestStallProbe : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writesAStallAsItHappens()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("probe"));
        auto probe = std::make_unique<StallProbe>();
        QVERIFY2(probe->start(path), qPrintable(probe->errorString()));
        QTest::qWait(300);
        const qint64 blockedFrom = QDateTime::currentMSecsSinceEpoch();
        QThread::msleep(150);
        const qint64 blockedTo = QDateTime::currentMSecsSinceEpoch();
        QTest::qWait(300);

        // Read while the probe lives: a killed program leaves the same.
        QList<QByteArrayList> stall;
        for (const QByteArrayList& gap : linesOf(path, "gap")) {
            // Other gaps may be in the file too, so only one that encloses the whole block counts:
            // for a block from 1000 to 1150, a gap from 990 to 1160 matches and one from 1010 to
            // 1160 does not. A missing end reads as 0 and cannot match.
            if (gap.value(1).toLongLong() <= blockedFrom && gap.value(2).toLongLong() >= blockedTo)
                stall.append(gap);
        }
        QCOMPARE(stall.size(), 1);
        QVERIFY2(stall.first().value(3).toDouble() >= 150, stall.first().join(' '));
        const QList<QByteArrayList> beats = linesOf(path, "beat");
        QVERIFY(!beats.isEmpty());
        // The loop has run on for 300 ms since the block, so the last beat must still carry the
        // stall's length and not just a recent short delay.
        QVERIFY2(beats.last().value(3).toDouble() >= 150, beats.last().join(' '));

        QVERIFY(linesOf(path, "end").isEmpty());
        // Destroying the probe adds the end line, which must be absent until then.
        probe.reset();
        const QList<QByteArrayList> end = linesOf(path, "end");
        QCOMPARE(end.size(), 1);
        QVERIFY2(end.first().value(2).toDouble() >= stall.first().value(3).toDouble(), end.first().join(' '));
    }

    // A nested event loop ticks on, so only its depth tells that the thread was waiting in one.
    void writesTheDepthOfANestedLoop()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("probe"));
        StallProbe probe;
        QVERIFY2(probe.start(path), qPrintable(probe.errorString()));
        QTest::qWait(100);
        QEventLoop nested;
        QTimer::singleShot(300, &nested, &QEventLoop::quit);
        const qint64 entered = QDateTime::currentMSecsSinceEpoch();
        nested.exec();
        const qint64 left = QDateTime::currentMSecsSinceEpoch();
        QTest::qWait(100);

        QList<QPair<qint64, int>> levels;
        for (const QByteArrayList& level : linesOf(path, "level"))
            levels.append({level.value(1).toLongLong(), level.value(2).toInt()});
        QCOMPARE(levels.size(), 3);
        // Depths are compared with the first one, since the test's own waiting may already count
        // as a loop.
        QCOMPARE(levels[1].second, levels[0].second + 1);
        QCOMPARE(levels[2].second, levels[0].second);
        QVERIFY(levels[1].first >= entered && levels[1].first < entered + 50);
        QVERIFY(levels[2].first >= left && levels[2].first < left + 50);
        for (const QByteArrayList& gap : linesOf(path, "gap"))
            QVERIFY2(gap.value(3).toDouble() < 100, gap.join(' '));
    }

    void startsOnlyWhenAsked_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("ticks");
        QTest::newRow("unset") << QString() << false;
        QTest::newRow("no such folder") << QStringLiteral("missing/probe") << false;
        QTest::newRow("a file") << QStringLiteral("probe") << true;
    }

    void startsOnlyWhenAsked()
    {
        QFETCH(QString, file);
        QFETCH(bool, ticks);
        QTemporaryDir dir;
        if (file.isEmpty())
            qunsetenv("QUORLET_STALL_PROBE");
        else
            qputenv("QUORLET_STALL_PROBE", dir.filePath(file).toLocal8Bit());
        // The expectation must be set before fromEnvironment runs, and the test fails if the
        // warning does not come. The unset row expects none.
        if (!ticks && !file.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^QUORLET_STALL_PROBE: ")));
        const std::unique_ptr<StallProbe> probe = StallProbe::fromEnvironment();
        // Cleared ahead of the checks, which can return early, so the variable does not leak into
        // the next row.
        qunsetenv("QUORLET_STALL_PROBE");
        QCOMPARE(bool(probe), ticks);
        if (ticks) {
            QTRY_VERIFY(!linesOf(dir.filePath(file), "beat").isEmpty());
            QCOMPARE(linesOf(dir.filePath(file), "start").size(), 1);
        }
    }
};

QTEST_GUILESS_MAIN(TestStallProbe)
#include "tst_stallprobe.moc"
