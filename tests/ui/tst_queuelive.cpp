// The QSL queue window on a log that another program changes while the window is open: a shell
// appends to it, renames a new version over it, truncates it, or writes a record in two goes.

#include "QueueRig.h"
#include "queue/LiveLog.h"

#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

using namespace quorlet;
using namespace quorlet::test;

namespace {

// What the window is to show a change within.
constexpr int kWithin = 1000;

const QByteArray kN0new = record({{"CALL", "N0NEW"}, {"QSO_DATE", "20240501"}, {"TIME_ON", "1000"}, {"QSL_SENT", "R"}});

// Runs `script` in a shell, another process than the window's; $1 is the log, $2 a file of bytes to
// write into it.
void shell(const QString& script, const QString& log, const QByteArray& bytes = {})
{
    static QTemporaryDir side; // not the log's folder: the window watches that
    const QString data = side.filePath(QStringLiteral("bytes"));
    writeFile(data, bytes);
    QProcess sh;
    QSignalSpy finished(&sh, &QProcess::finished);
    sh.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script, QStringLiteral("sh"), log, data});
    // The window's thread turns meanwhile, as it does while a logger writes.
    QVERIFY(finished.wait(10000));
    QVERIFY2(sh.exitStatus() == QProcess::NormalExit && sh.exitCode() == 0, sh.readAllStandardError().constData());
}

QStringList selectedCalls(const QueueWindow& window)
{
    QStringList calls;
    for (const QModelIndex& index :
         window.findChild<QTableView*>(QStringLiteral("tblQueue"))->selectionModel()->selectedRows())
        calls.append(index.data().toString());
    return calls;
}

} // namespace

class TestQueueLive : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { MessageBox::answerInAdvance(true); }
    void init() { MessageBox::clearShown(); }

    // QSOs appended show; the rows the user chose and what was typed into them stay, though the new
    // station's row stands before them now.
    void appendedQsosShow()
    {
        QueueRig rig;
        QVERIFY(rig.open());
        rig.select({"W1ABC"});
        auto* table = rig.table()->model();
        // A correction of an address the log gives complete: the user's word wins.
        QVERIFY(table->setData(rig.shown("K1A", queue::QueueModel::Address1Column), QStringLiteral("PO Box 9")));
        QSignalSpy reloaded(rig.window.get(), &QueueWindow::reloaded);

        shell(QStringLiteral("cat \"$2\" >> \"$1\""), rig.logPath(),
              kN0new + record({{"CALL", "K1A"}, {"QSO_DATE", "20240601"}, {"QSL_SENT", "R"}}));

        QTRY_COMPARE_WITH_TIMEOUT(rig.rows(), (QStringList{"3D2X via EA5XX", "K1A", "N0NEW", "W1ABC"}), kWithin);
        QCOMPARE(reloaded.count(), 1);
        QCOMPARE(rig.window->model()->destination(rig.rowOf("K1A")).qsos.size(), 2);
        QCOMPARE(rig.window->model()->destination(rig.rowOf("K1A")).address.address1, QStringLiteral("PO Box 9"));
        QCOMPARE(selectedCalls(*rig.window), QStringList{"W1ABC"});
        QCOMPARE(rig.window->selectedDestinations().first().callsign, QStringLiteral("W1ABC"));
        QVERIFY(shownTexts().isEmpty());
    }

    // A new version renamed over the log (as editors and loggers save): the QSO the other program
    // marked sent leaves, and the file under the name is watched from then on. Truncated, the log
    // shows no rows; written again, they come back.
    void replacedAndTruncated()
    {
        QueueRig rig;
        QVERIFY(rig.open());
        QByteArray sent = kLog;
        sent.replace("<QSL_SENT:1>R<ADDRESS", "<QSL_SENT:1>Y<ADDRESS"); // K1A's
        QVERIFY(sent != kLog);

        shell(QStringLiteral("cp \"$2\" \"$1.new\" && mv \"$1.new\" \"$1\""), rig.logPath(), sent);
        QTRY_COMPARE_WITH_TIMEOUT(rig.rows(), (QStringList{"3D2X via EA5XX", "W1ABC"}), kWithin);

        shell(QStringLiteral("cat \"$2\" >> \"$1\""), rig.logPath(), kN0new);
        QTRY_COMPARE_WITH_TIMEOUT(rig.rows(), (QStringList{"3D2X via EA5XX", "N0NEW", "W1ABC"}), kWithin);

        shell(QStringLiteral(": > \"$1\""), rig.logPath());
        QTRY_COMPARE_WITH_TIMEOUT(rig.rows(), QStringList(), kWithin);

        shell(QStringLiteral("cat \"$2\" > \"$1\""), rig.logPath(), kLog);
        QTRY_COMPARE_WITH_TIMEOUT(rig.rows(), (QStringList{"3D2X via EA5XX", "K1A", "W1ABC"}), kWithin);
        QVERIFY(shownTexts().isEmpty());
    }

    // The log changes while the sources are asked: the answer goes to its station's row, which the
    // change has moved, and nobody is asked twice.
    void changeDuringLookups()
    {
        QueueRig rig(true);
        rig.site->lookupResult = station();
        QByteArray sent = kLog;
        sent.replace("<QSL_SENT:1>R<ADDRESS", "<QSL_SENT:1>Y<ADDRESS"); // K1A's, the row before W1ABC's
        bool changed = false;
        rig.site->duringRequest = [&] {
            if (changed || !rig.rec.events.endsWith(QStringLiteral("lookup:W1ABC")))
                return;
            changed = true;
            shell(QStringLiteral("cp \"$2\" \"$1.new\" && mv \"$1.new\" \"$1\""), rig.logPath(), sent);
            QTRY_COMPARE_WITH_TIMEOUT(rig.rows(), (QStringList{"3D2X via EA5XX", "W1ABC"}), kWithin);
        };
        QSignalSpy finished(rig.window.get(), &QueueWindow::lookupsFinished);
        QVERIFY(rig.open());
        QVERIFY(finished.wait(10000));
        QVERIFY(changed);
        QCOMPARE(finished.count(), 1);
        const queue::Destination w1abc = rig.window->model()->destination(rig.rowOf("W1ABC"));
        QCOMPARE(w1abc.address.address1, QStringLiteral("225 Main Street"));
        QCOMPARE(w1abc.source, QStringLiteral("QRZ page"));
        QCOMPARE(rig.rec.events.filter(u"lookup:"), (QStringList{"lookup:EA5XX", "lookup:W1ABC"}));
    }

    // A record written in two goes is not shown half, and the first go is no error.
    void halfWrittenRecordWaits()
    {
        QueueRig rig;
        QVERIFY(rig.open());
        QSignalSpy reloaded(rig.window.get(), &QueueWindow::reloaded);
        const qsizetype cut = kN0new.indexOf("<QSL_SENT") + 5;

        shell(QStringLiteral("cat \"$2\" >> \"$1\""), rig.logPath(), kN0new.first(cut));
        QTRY_COMPARE_WITH_TIMEOUT(reloaded.count(), 1, kWithin);
        QCOMPARE(rig.rows(), (QStringList{"3D2X via EA5XX", "K1A", "W1ABC"}));
        QCOMPARE(child<QLabel>(rig.window.get(), "lblLog")->text(), QStringLiteral("my log.adi"));
        // Marking sent waits for the rest too: the file is not as read.
        rig.select({"K1A"});
        QVERIFY(!rig.window->markSent(adif::SentVia::Direct));

        shell(QStringLiteral("cat \"$2\" >> \"$1\""), rig.logPath(), kN0new.mid(cut));
        QTRY_COMPARE_WITH_TIMEOUT(rig.rows(), (QStringList{"3D2X via EA5XX", "K1A", "N0NEW", "W1ABC"}), kWithin);
        QCOMPARE(rig.window->model()->destination(rig.rowOf("N0NEW")).qsos.size(), 1);
    }

    // A logger writing a QSO every 50 ms makes a few reloads, not one each; every QSO shows.
    void burstIsCoalesced()
    {
        QueueRig rig;
        QVERIFY(rig.open());
        QSignalSpy reloaded(rig.window.get(), &QueueWindow::reloaded);
        QByteArray qsos;
        for (int i = 0; i < 10; ++i)
            qsos += record({{"CALL", "N" + QByteArray::number(i) + "ZZ"}, {"QSO_DATE", "20240501"}, {"QSL_SENT", "R"}});
        // One record a line: the shell appends them one by one.
        shell(
            QStringLiteral("while IFS= read -r line; do printf '%s\\n' \"$line\" >> \"$1\"; sleep 0.05; done < \"$2\""),
            rig.logPath(), qsos.replace("\r\n", "\n"));
        QTRY_COMPARE_WITH_TIMEOUT(rig.rows().size(), 13, kWithin);

        QVERIFY2(reloaded.count() <= 4, qPrintable(QString::number(reloaded.count())));
    }

    // Quorlet's own write-back is no change by another program: the log is read once, as after Open.
    void ownWriteBackIsNoChange()
    {
        QueueRig rig;
        QVERIFY(rig.open());
        rig.select({"K1A"});
        QSignalSpy loaded(rig.window.get(), &QueueWindow::loaded);
        QSignalSpy reloaded(rig.window.get(), &QueueWindow::reloaded);
        QVERIFY(rig.window->markSent(adif::SentVia::Direct));
        QVERIFY(loaded.wait(10000));
        QTest::qWait(3 * queue::LogWatcher::kSettleMs);
        QCOMPARE(reloaded.count(), 0);
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(rig.rows(), (QStringList{"3D2X via EA5XX", "W1ABC"}));
    }

    // A change that comes while the user types in a cell waits until the typing is committed.
    void reloadWaitsForTheEditor()
    {
        QueueRig rig;
        QVERIFY(rig.open());
        const QModelIndex cell = rig.shown("W1ABC", queue::QueueModel::Address1Column);
        rig.table()->setCurrentIndex(cell);
        rig.table()->edit(cell);
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(editor);
        editor->setText(QStringLiteral("2 Elm St"));
        QSignalSpy reloaded(rig.window.get(), &QueueWindow::reloaded);

        shell(QStringLiteral("cat \"$2\" >> \"$1\""), rig.logPath(), kN0new);
        QTest::qWait(3 * queue::LogWatcher::kSettleMs);
        QCOMPARE(reloaded.count(), 0);
        QCOMPARE(QApplication::focusWidget(), editor);

        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(rig.rows(), (QStringList{"3D2X via EA5XX", "K1A", "N0NEW", "W1ABC"}), kWithin);
        QCOMPARE(rig.window->model()->destination(rig.rowOf("W1ABC")).address.address1, QStringLiteral("2 Elm St"));
    }

    // The window closed while its log is read, at Open and at a reload: the read ends on its own and
    // its answer goes nowhere.
    void closedWhileReading()
    {
        QueueRig rig;
        QByteArray big = kLog;
        for (int i = 0; i < 20000; ++i)
            big += record({{"CALL", "DL" + QByteArray::number(i)}, {"QSO_DATE", "20240501"}, {"QSL_SENT", "R"}});
        writeFile(rig.logPath(), big);
        rig.window->show();
        rig.window->openLog(rig.logPath());
        QVERIFY(rig.window->isLoading());
        rig.window.reset();
        QVERIFY(QThreadPool::globalInstance()->waitForDone(60000));

        QueueRig again;
        QVERIFY(again.open());
        shell(QStringLiteral("cat \"$2\" >> \"$1\""), again.logPath(), big);
        QTest::qWait(queue::LogWatcher::kSettleMs + 50); // the reload is under way now
        again.window.reset();
        QVERIFY(QThreadPool::globalInstance()->waitForDone(60000));
    }
};

QTEST_MAIN(TestQueueLive)
#include "tst_queuelive.moc"
