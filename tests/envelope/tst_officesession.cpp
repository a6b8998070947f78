// The envelope session against a real headless LibreOffice of the test's own.

#include "Office.h"

#include <QLocalServer>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <unistd.h>

using namespace quorlet;
using namespace quorlet::test;

Q_DECLARE_METATYPE(EnvelopeOpen::Status)
Q_DECLARE_METATYPE(OfficeLoss::Kind)

namespace {

// css.view.DocumentZoomType
constexpr int WholePage = 2;
constexpr int byValue = 3;

} // namespace

class tst_OfficeSession : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void attachesToTheRunningOffice();
    void attachesToTheUsersOfficeThatDoesNotListenYet();
    void refusesAnOldOffice();
    void reportsAnOfficeThatCannotBeReached_data();
    void reportsAnOfficeThatCannotBeReached();
    void opensAndChecksTheDocument_data();
    void opensAndChecksTheDocument();
    void opensAnOpenDocumentEnvelope();
    void keepsWorkingAfterADamagedDocument();
    void writesEachRow();
    void writesTheRowsAtOnce_data();
    void writesTheRowsAtOnce();
    void reportsARowRemovedSinceTheOpen();
    void refusesAFileInUseElsewhere();
    void acceptsAReadOnlyFile();
    void refusesAFileTheOfficeHasOpenWithChanges();
    void takesOverTheEnvelopeLeftOpen();
    void takesOverTheEnvelopeOfAKilledRun();
    void acceptsAStaleLockOfThisOffice();
    void acceptsALockOfAnOfficeThatNoLongerRuns();
    void reportsALostOfficeAndStartsAnew_data();
    void reportsALostOfficeAndStartsAnew();
    void closesWithoutSavingOrAsking();
    void startsTheOfficeAndQuitsItOnlyWhenNoDocumentIsLeft();

private:
    QString copy(const QString& name, const QString& fileName = QString());

    OfficeProcess office;
    OfficeProbe probe;
    std::unique_ptr<LibreOfficeSession> session;
    QTemporaryDir dir;
    int copies = 0;
};

void tst_OfficeSession::initTestCase()
{
    QString error;
    QVERIFY2(office.start(&error), qPrintable(error));
    QVERIFY2(probe.connect(office.pipeName(), &error), qPrintable(error));
    session = std::make_unique<LibreOfficeSession>(office.sessionOptions());
    QCOMPARE(session->start().status, EnvelopeStart::Status::Started);
}

void tst_OfficeSession::cleanupTestCase()
{
    session.reset();
    probe.disconnect();
    office.stop();
}

void tst_OfficeSession::cleanup()
{
    session->closeDocument();
}

// Each test works on copies in a folder of its own, so that lock files never meet.
QString tst_OfficeSession::copy(const QString& name, const QString& fileName)
{
    const QString folder = dir.filePath(QString::number(++copies));
    return copyTemplate(name, folder, fileName.isEmpty() ? name + QLatin1String(".docx") : fileName);
}

void tst_OfficeSession::attachesToTheRunningOffice()
{
    LibreOfficeSession second(office.sessionOptions());
    QSignalSpy starting(&second, &IEnvelopeSession::starting);
    const EnvelopeStart started = second.start();
    QCOMPARE(starting.size(), 0); // nothing to wait for: no word of starting one
    QCOMPARE(started.status, EnvelopeStart::Status::Started);
    QVERIFY2(started.detail.startsWith(QLatin1String("LibreOffice 7.")), qPrintable(started.detail));
    QVERIFY(second.officeVersion().startsWith(QLatin1String("7.")));
    // Attaching started nothing: the office is the one the fixture runs.
    QTRY_COMPARE(office.processIds(), QList<qint64>{office.pid()});
}

void tst_OfficeSession::attachesToTheUsersOfficeThatDoesNotListenYet()
{
    // The user's office runs on the profile, but not on our pipe: the office we start hands the
    // pipe over to it and goes, and the session works with the user's office.
    auto options = office.sessionOptions();
    options.pipeName = office.pipeName() + QLatin1String("-second");
    LibreOfficeSession attached(options);
    QCOMPARE(attached.start().status, EnvelopeStart::Status::Started);
    QTRY_COMPARE(office.processIds(), QList<qint64>{office.pid()});
    const QString path = copy(QStringLiteral("envelope"));
    const EnvelopeOpen opened = attached.openDocument(path);
    QVERIFY2(opened.status == EnvelopeOpen::Status::Opened, qPrintable(opened.error));
    QVERIFY(probe.isOpen(path));
    attached.closeDocument();
}

void tst_OfficeSession::refusesAnOldOffice()
{
    auto options = office.sessionOptions();
    options.minimumMajorVersion = 99;
    LibreOfficeSession demanding(options);
    const EnvelopeStart started = demanding.start();
    QCOMPARE(started.status, EnvelopeStart::Status::TooOld);
    QVERIFY2(started.detail.contains(QLatin1String("99")), qPrintable(started.detail));
    // Nothing was opened with it.
    QCOMPARE(demanding.openDocument(copy(QStringLiteral("envelope"))).status, EnvelopeOpen::Status::Failed);
}

void tst_OfficeSession::reportsAnOfficeThatCannotBeReached_data()
{
    QTest::addColumn<QString>("script"); // the stand-in for soffice; empty: no program at all
    QTest::addColumn<bool>("frozen");    // something listens on the pipe but never answers
    QTest::addColumn<int>("deadlineMs");
    QTest::addColumn<QString>("detail");
    QTest::newRow("not installed") << QString() << false << 30000 << "not installed";
    QTest::newRow("exits at once") << "exit 1" << false << 30000 << "exited without answering";
    QTest::newRow("never answers") << "exec sleep 5" << false << 1000 << "did not answer within";
    // A hung office: the pipe takes the connection, then nothing comes back.
    QTest::newRow("frozen") << "exit 1" << true << 1000 << "did not answer within";
}

void tst_OfficeSession::reportsAnOfficeThatCannotBeReached()
{
    QFETCH(QString, script);
    QFETCH(bool, frozen);
    QFETCH(int, deadlineMs);
    QFETCH(QString, detail);
    LibreOfficeSession::Options options;
    options.pipeName = QStringLiteral("quorlet-test-nobody-%1").arg(QCoreApplication::applicationPid());
    QLocalServer silent;
    if (frozen) {
        // Where the office's pipe of that name lives.
        const QString path = QStringLiteral("/tmp/OSL_PIPE_%1_%2").arg(getuid()).arg(options.pipeName);
        QLocalServer::removeServer(path);
        QVERIFY2(silent.listen(path), qPrintable(silent.errorString()));
    }
    options.userProfile = dir.filePath(QStringLiteral("unused-profile"));
    options.connectDeadlineMs = deadlineMs;
    options.sofficePath = dir.filePath(QStringLiteral("no-such-soffice"));
    if (!script.isEmpty()) {
        options.sofficePath = dir.filePath(QStringLiteral("soffice-%1").arg(QTest::currentDataTag()).replace(' ', '-'));
        QFile file(options.sofficePath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + script.toUtf8() + "\n");
        file.close();
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    LibreOfficeSession lost(options);
    const EnvelopeStart started = lost.start();
    QCOMPARE(started.status, EnvelopeStart::Status::NotFound);
    QVERIFY2(started.detail.contains(detail), qPrintable(started.detail));
}

void tst_OfficeSession::opensAndChecksTheDocument_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<EnvelopeOpen::Status>("status");
    QTest::addColumn<bool>("staysOpen"); // in the office, whatever the session thinks of it
    QTest::newRow("envelope") << "envelope" << EnvelopeOpen::Status::Opened << true;
    QTest::newRow("three rows") << "three-rows" << EnvelopeOpen::Status::ShortTable << true;
    QTest::newRow("no table") << "no-table" << EnvelopeOpen::Status::NoTable << true;
    QTest::newRow("damaged") << "damaged" << EnvelopeOpen::Status::Failed << false;
}

void tst_OfficeSession::opensAndChecksTheDocument()
{
    QFETCH(QString, name);
    QFETCH(EnvelopeOpen::Status, status);
    QFETCH(bool, staysOpen);
    const QString path = copy(name);
    const EnvelopeOpen opened = session->openDocument(path);
    QCOMPARE(opened.status, status);
    QCOMPARE(probe.isOpen(path), staysOpen);
    QCOMPARE(session->documentPath(), status == EnvelopeOpen::Status::Opened ? path : QString());
    if (status == EnvelopeOpen::Status::Failed)
        QVERIFY2(!opened.error.isEmpty(), qPrintable(opened.error));
    if (staysOpen) {
        QVERIFY(!probe.isModified(path));
        // The whole page in view, so that the table is never half off a small screen.
        QCOMPARE(probe.zoomType(path), WholePage);
    }
    // Only the envelope document is the session's: the others are the user's to close.
    QString error;
    if (staysOpen && status != EnvelopeOpen::Status::Opened)
        QVERIFY2(probe.close(path, &error), qPrintable(error));
}

void tst_OfficeSession::opensAnOpenDocumentEnvelope()
{
    // The envelope saved as .odt by the user's own LibreOffice.
    const QString docx = copy(QStringLiteral("envelope"));
    const QString odt = QFileInfo(docx).absolutePath() + QLatin1String("/My envelope.odt");
    QString error;
    QVERIFY2(probe.open(docx, &error), qPrintable(error));
    QVERIFY2(probe.storeCopy(docx, odt, QStringLiteral("writer8"), &error), qPrintable(error));
    QVERIFY2(probe.close(docx, &error), qPrintable(error));

    QCOMPARE(session->openDocument(odt).status, EnvelopeOpen::Status::Opened);
    const QStringList lines = {QStringLiteral("Jörg Ørsted"), QStringLiteral("Hauptstraße 1"),
                               QStringLiteral("12345 Köln"), QStringLiteral("GERMANY")};
    QVERIFY2(session->writeRows(lines, &error), qPrintable(error));
    QCOMPARE(probe.tableTexts(odt).mid(0, 4), lines);
    QVERIFY(!probe.isModified(odt));
}

void tst_OfficeSession::keepsWorkingAfterADamagedDocument()
{
    QCOMPARE(session->openDocument(copy(QStringLiteral("damaged"))).status, EnvelopeOpen::Status::Failed);
    const QString path = copy(QStringLiteral("envelope"));
    QCOMPARE(session->openDocument(path).status, EnvelopeOpen::Status::Opened);
    QVERIFY(session->writeCell(1, QStringLiteral("DL1ABC")));
    QCOMPARE(probe.tableTexts(path).value(0), QStringLiteral("DL1ABC"));
}

void tst_OfficeSession::writesEachRow()
{
    const QString path = copy(QStringLiteral("envelope"), QStringLiteral("Envelope D2U.docx"));
    QCOMPARE(session->openDocument(path).status, EnvelopeOpen::Status::Opened);
    const QStringList lines{QStringLiteral("Jörg Ørsted, DL1ABC"), QStringLiteral("Hauptstraße 1"),
                            QStringLiteral("12345 Köln"), QStringLiteral("GERMANY")};
    // A longer text first: a write replaces the whole cell.
    for (int row = 1; row <= 4; ++row)
        QVERIFY(session->writeCell(row, QStringLiteral("a previous, much longer text in row %1").arg(row)));
    for (int row = 1; row <= 4; ++row) {
        QString error;
        QVERIFY2(session->writeCell(row, lines[row - 1], &error), qPrintable(error));
    }
    QCOMPARE(probe.tableTexts(path), lines);
    QVERIFY(!probe.isModified(path));
    QVERIFY(session->writeCell(3, QString()));
    QCOMPARE(probe.tableTexts(path).value(2), QString());

    QString error;
    QVERIFY(!session->writeCell(5, QStringLiteral("no such row"), &error));
    QCOMPARE(error, QStringLiteral("the envelope table has no row 5"));
}

void tst_OfficeSession::writesTheRowsAtOnce_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("accented Latin") << QStringList{QStringLiteral("Jörg Ørsted, DL1ABC"),
                                                   QStringLiteral("Hauptstraße 1"), QStringLiteral("12345 Köln"),
                                                   QStringLiteral("GERMANY")};
    QTest::newRow("all empty") << QStringList{QString(), QString(), QString(), QString()};
    QTest::newRow("long and empty mixed")
        << QStringList{QStringLiteral("Long name ").repeated(300), QString(), QStringLiteral("x"), QString()};
    QTest::newRow("non-Latin scripts") << QStringList{
        QStringLiteral("Иван Петров"), QStringLiteral("東京都千代田区丸の内1-1"), QStringLiteral("القاهرة 11511"),
        QStringLiteral("Ελλάδα \U0001F1EC\U0001F1F7")};
}

void tst_OfficeSession::writesTheRowsAtOnce()
{
    QFETCH(QStringList, texts);
    const QString path = copy(QStringLiteral("wide-table"));
    QCOMPARE(session->openDocument(path).status, EnvelopeOpen::Status::Opened);
    QStringList expected = probe.cellTexts(path);
    QCOMPARE(expected.size(), 10);
    const QStringList secondTable = probe.cellTexts(path, 1);
    QCOMPARE(secondTable, QStringList{QStringLiteral("A1=Second table")});

    QString error;
    QVERIFY2(session->writeRows(texts, &error), qPrintable(error));
    // Column 1 of rows 1-4 holds the texts; the cells beside and below, and the other table, are untouched.
    for (int row = 1; row <= 4; ++row) {
        const QString name = QStringLiteral("A%1=").arg(row);
        const auto at =
            std::find_if(expected.begin(), expected.end(), [&](const QString& cell) { return cell.startsWith(name); });
        QVERIFY(at != expected.end());
        *at = name + texts.at(row - 1);
    }
    QCOMPARE(probe.cellTexts(path), expected);
    QCOMPARE(probe.cellTexts(path, 1), secondTable);
    QVERIFY(!probe.isModified(path));
}

void tst_OfficeSession::reportsARowRemovedSinceTheOpen()
{
    const QString path = copy(QStringLiteral("wide-table"));
    QCOMPARE(session->openDocument(path).status, EnvelopeOpen::Status::Opened);
    QString error;
    QVERIFY2(probe.removeRows(path, 2, 3, &error), qPrintable(error));

    QVERIFY(!session->writeRows({QStringLiteral("John Smith"), QStringLiteral("225 Main Street"),
                                 QStringLiteral("Newington, CT 06111"), QStringLiteral("United States")},
                                &error));
    QCOMPARE(error, QStringLiteral("the envelope table has no row 3"));
    // The rows that are there are written, as the user sees them.
    QCOMPARE(probe.cellTexts(path), QStringList({QStringLiteral("A1=John Smith"), QStringLiteral("B1=Sender 1"),
                                                 QStringLiteral("A2=225 Main Street"), QStringLiteral("B2=Sender 2")}));
}

void tst_OfficeSession::refusesAFileInUseElsewhere()
{
    const QString path = copy(QStringLiteral("envelope"));
    // What another user's office leaves beside a document it has open.
    QFile lock(lockFilePath(path));
    QVERIFY(lock.open(QIODevice::WriteOnly));
    lock.write(",someone,elsewhere,01.02.2024 10:20,file:///home/someone/.config/libreoffice/4;");
    lock.close();
    const EnvelopeOpen opened = session->openDocument(path);
    QCOMPARE(opened.status, EnvelopeOpen::Status::InUse);
    QCOMPARE(opened.error, QStringLiteral("someone has it open on elsewhere"));
    QVERIFY(!probe.isOpen(path));
    QVERIFY(session->documentPath().isEmpty());
}

void tst_OfficeSession::acceptsAReadOnlyFile()
{
    const QString path = copy(QStringLiteral("envelope"));
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    QCOMPARE(session->openDocument(path).status, EnvelopeOpen::Status::Opened);
    QVERIFY(session->writeCell(2, QStringLiteral("Main Street 1")));
    QCOMPARE(probe.tableTexts(path).value(1), QStringLiteral("Main Street 1"));
}

void tst_OfficeSession::refusesAFileTheOfficeHasOpenWithChanges()
{
    // The user works on the envelope in the office, with changes not saved yet.
    const QString path = copy(QStringLiteral("envelope"));
    QString error;
    QVERIFY2(probe.open(path, &error), qPrintable(error));
    QVERIFY2(probe.edit(path, QStringLiteral("my own edit"), &error), qPrintable(error));
    QVERIFY(probe.isModified(path));

    QCOMPARE(session->openDocument(path).status, EnvelopeOpen::Status::Modified);
    QVERIFY(session->documentPath().isEmpty());
    // Left alone: still open, still modified, and our close does not touch it.
    session->closeDocument();
    QVERIFY(probe.isOpen(path));
    QVERIFY(probe.isModified(path));
    QCOMPARE(probe.tableTexts(path).value(0), QStringLiteral("my own edit"));
    QVERIFY2(probe.close(path, &error), qPrintable(error));
}

void tst_OfficeSession::takesOverTheEnvelopeLeftOpen()
{
    // Open and unchanged, as a run that ended without closing it leaves it; the user zoomed it since.
    const QString path = copy(QStringLiteral("envelope"));
    QString error;
    QVERIFY2(probe.open(path, &error), qPrintable(error));
    QVERIFY(probe.setZoom(path, byValue, 150));

    const EnvelopeOpen opened = session->openDocument(path);
    QCOMPARE(opened.status, EnvelopeOpen::Status::Opened);
    QVERIFY(opened.takenOver);
    QCOMPARE(probe.documents().count(OfficeProbe::canonical(path)), 1);
    QCOMPARE(probe.zoomType(path), byValue);
    QVERIFY(session->writeCell(1, QStringLiteral("DL1ABC")));
    QCOMPARE(probe.tableTexts(path).value(0), QStringLiteral("DL1ABC"));
    // Ours now: guarded, and closed without saving at the end.
    QVERIFY(!probe.close(path));
    session->closeDocument();
    QVERIFY(!probe.isOpen(path));
}

void tst_OfficeSession::takesOverTheEnvelopeOfAKilledRun()
{
    // A run killed with the envelope open leaves it open in the office, with its close guard
    // registered from a process that is gone.
    const QString path = copy(QStringLiteral("envelope"));
    QProcess holder;
    holder.start(QStringLiteral(QUORLET_ENVELOPE_HOLDER), {office.pipeName(), office.profileDir(), path});
    QVERIFY(holder.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(holder.canReadLine(), 60000);
    QCOMPARE(holder.readLine().trimmed(), QByteArray("open"));
    holder.kill();
    QVERIFY(holder.waitForFinished());
    QVERIFY(probe.isOpen(path));

    const EnvelopeOpen opened = session->openDocument(path);
    QCOMPARE(opened.status, EnvelopeOpen::Status::Opened);
    QVERIFY(opened.takenOver);
    QVERIFY(session->writeCell(4, QStringLiteral("JAPAN")));
    QCOMPARE(probe.tableTexts(path).value(3), QStringLiteral("JAPAN"));
    // The dead run's guard does not keep it open.
    session->closeDocument();
    QTRY_VERIFY(!probe.isOpen(path));
}

void tst_OfficeSession::acceptsAStaleLockOfThisOffice()
{
    // What a crash of the office leaves behind: its own lock file, and no window with the file.
    const QString path = copy(QStringLiteral("envelope"));
    QString error;
    QVERIFY2(probe.open(path, &error), qPrintable(error));
    QFile lock(lockFilePath(path));
    QVERIFY(lock.open(QIODevice::ReadOnly));
    const QByteArray own = lock.readAll();
    lock.close();
    QVERIFY2(probe.close(path, &error), qPrintable(error));
    QVERIFY(lock.open(QIODevice::WriteOnly));
    lock.write(own);
    lock.close();

    QCOMPARE(session->openDocument(path).status, EnvelopeOpen::Status::Opened);
    QCOMPARE(probe.documents().count(OfficeProbe::canonical(path)), 1);
}

void tst_OfficeSession::acceptsALockOfAnOfficeThatNoLongerRuns()
{
    // Left by an office of this machine that crashed, on a profile no office uses now.
    const QString path = copy(QStringLiteral("envelope"));
    QFile lock(lockFilePath(path));
    QVERIFY(lock.open(QIODevice::WriteOnly));
    lock.write(",me," + QSysInfo::machineHostName().toUtf8() + ",01.02.2024 10:20,file://" +
               dir.filePath(QStringLiteral("crashed-profile")).toUtf8() + ";");
    lock.close();
    QCOMPARE(session->openDocument(path).status, EnvelopeOpen::Status::Opened);
}

void tst_OfficeSession::reportsALostOfficeAndStartsAnew_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<OfficeLoss::Kind>("kind");
    QTest::newRow("hangs") << int(SIGSTOP) << OfficeLoss::Kind::NotAnswering;
    QTest::newRow("crashes") << int(SIGKILL) << OfficeLoss::Kind::Gone;
}

void tst_OfficeSession::reportsALostOfficeAndStartsAnew()
{
    QFETCH(int, signal);
    QFETCH(OfficeLoss::Kind, kind);
    OfficeProcess own;
    QString error;
    QVERIFY2(own.start(&error), qPrintable(error));
    auto options = own.sessionOptions();
    options.callDeadlineMs = 2000;
    LibreOfficeSession lost(options);
    QCOMPARE(lost.start().status, EnvelopeStart::Status::Started);
    const QString path = copy(QStringLiteral("envelope"));
    QCOMPARE(lost.openDocument(path).status, EnvelopeOpen::Status::Opened);
    QVERIFY(lost.writeCell(1, QStringLiteral("DL1ABC")));

    QCOMPARE(::kill(pid_t(own.pid()), signal), 0);
    QVERIFY(!lost.writeCell(2, QStringLiteral("Main Street 1"), &error));
    QVERIFY2(lost.loss().kind == kind, qPrintable(error));
    QCOMPARE(error, lost.loss().detail);
    // From now on nothing waits for the office.
    QVERIFY(!lost.printFirstPage(QStringLiteral("any"), &error));
    QCOMPARE(error, lost.loss().detail);
    WordWindow placement{WordWindow::Normal, 1, 2, 3, 4};
    QVERIFY(lost.window(&placement, &error));
    QCOMPARE(QRect(placement.left, placement.top, placement.width, placement.height), QRect(2, 1, 4, 3));

    // A hung office is ended on request; then a new one starts on the profile and reopens the
    // envelope, the lock of the lost one no obstacle.
    lost.endHungOffice();
    QVERIFY(own.waitForExit(10000));
    LibreOfficeSession fresh(own.sessionOptions());
    const EnvelopeStart started = fresh.start();
    QVERIFY2(started.status == EnvelopeStart::Status::Started, qPrintable(started.detail));
    QCOMPARE(fresh.openDocument(path).status, EnvelopeOpen::Status::Opened);
    QVERIFY(fresh.writeCell(2, QStringLiteral("Main Street 1")));
    lost.end();
    fresh.end();
    QVERIFY(own.waitForExit(30000));
}

void tst_OfficeSession::closesWithoutSavingOrAsking()
{
    const QString path = copy(QStringLiteral("envelope"));
    const QByteArray before = [&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    QCOMPARE(session->openDocument(path).status, EnvelopeOpen::Status::Opened);
    QVERIFY(session->writeCell(1, QStringLiteral("Not to be saved")));
    session->closeDocument();
    QVERIFY(!probe.isOpen(path));
    QVERIFY(!QFile::exists(lockFilePath(path)));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
    QVERIFY(!session->writeCell(1, QStringLiteral("closed")));
    session->closeDocument(); // twice is harmless
}

void tst_OfficeSession::startsTheOfficeAndQuitsItOnlyWhenNoDocumentIsLeft()
{
    // No office runs on this profile: the session starts one itself, through the launcher.
    OfficeProcess cold;
    LibreOfficeSession first(cold.sessionOptions());
    QSignalSpy starting(&first, &IEnvelopeSession::starting);
    QCOMPARE(first.start().status, EnvelopeStart::Status::Started);
    QCOMPARE(starting.size(), 1); // said before the wait for the new office
    QVERIFY(!cold.processIds().isEmpty());
    // No document, no window: the placement stays what the settings said.
    WordWindow placement{WordWindow::Maximized, 12, 34, 456, 789};
    QString error;
    QVERIFY2(first.window(&placement, &error), qPrintable(error));
    QCOMPARE(placement.state, quint32(WordWindow::Maximized));
    QCOMPARE(QRect(placement.left, placement.top, placement.width, placement.height), QRect(34, 12, 789, 456));
    const QString envelope = copy(QStringLiteral("envelope"));
    const QString other = copy(QStringLiteral("no-table"), QStringLiteral("letter.docx"));
    QCOMPARE(first.openDocument(envelope).status, EnvelopeOpen::Status::Opened);

    OfficeProbe user;
    QVERIFY2(user.connect(cold.pipeName(), &error), qPrintable(error));
    QVERIFY2(user.open(other, &error), qPrintable(error));

    // The user still works on a letter: the office stays, with the letter and without the envelope.
    first.end();
    QVERIFY(!cold.waitForExit(1000));
    QCOMPARE(user.documents(), QStringList{OfficeProbe::canonical(other)});

    // The next run attaches to it; when the letter is gone, ending quits the office.
    LibreOfficeSession second(cold.sessionOptions());
    QCOMPARE(second.start().status, EnvelopeStart::Status::Started);
    QCOMPARE(second.openDocument(envelope).status, EnvelopeOpen::Status::Opened);
    QVERIFY2(user.close(other, &error), qPrintable(error));
    user.disconnect();
    second.end();
    QVERIFY(cold.waitForExit(30000));
}

QTEST_GUILESS_MAIN(tst_OfficeSession)
#include "tst_officesession.moc"
