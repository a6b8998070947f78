// The version record: made at build time, embedded in the executable, read back from any file.

#include "Harness.h"
#include "ui/MessageBoxes.h"
#include "version/VersionInfo.h"
#include "version/VersionRecord.h"

#include <QLabel>
#include <QProcess>
#include <QStandardPaths>

using namespace quorlet;
using namespace quorlet::test;

namespace {

// Follows the version record along its whole path: built as bytes from string tables, carried in
// an executable and read back by index. versionInfoString takes a file and gives an empty string
// when it finds no usable record, while versionRecordString takes the bare bytes and throws
// VersionInfoError when they are damaged or hold no table. The tests go from the built program,
// through files without a record and records made in memory, to a record added to another program
// with objcopy, and end at the label in the main window.
const QString kExecutable = QStringLiteral(QUORLET_BINARY_DIR "/quorlet");

VersionStringTable table(quint16 language, const QList<QPair<QString, QString>>& strings)
{
    VersionStringTable t;
    t.language = language;
    t.strings = strings;
    return t;
}

} // namespace

class TestVersionInfo : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { MessageBox::answerInAdvance(true); }

    void builtExecutable_data();
    void builtExecutable();
    void filesWithoutARecord_data();
    void filesWithoutARecord();
    void records_data();
    void records();
    void recordAddedToAnotherProgram();
    void aboutLine();
};

void TestVersionInfo::builtExecutable_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("value");
    // The index picks the string: 3 is FileVersion, 1 CompanyName, 9 ProductName and 0 Comments. A
    // string that was not recorded and an index out of range both give an empty value.
    QTest::newRow("FileVersion") << 3 << QUORLET_VERSION;
    QTest::newRow("CompanyName") << 1 << QUORLET_COMPANY;
    QTest::newRow("ProductName") << 9 << "Quorlet";
    QTest::newRow("Comments, not in the record") << 0 << "";
    QTest::newRow("index out of range") << 12 << "";
}

void TestVersionInfo::builtExecutable()
{
    QFETCH(int, index);
    QFETCH(QString, value);
    QCOMPARE(versionInfoString(kExecutable, index), value);
}

void TestVersionInfo::filesWithoutARecord_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("program without one") << "self";
    QTest::newRow("text file") << "text";
    QTest::newRow("empty file") << "empty";
    QTest::newRow("missing file") << "missing";
    QTest::newRow("truncated program") << "truncated";
    QTest::newRow("folder") << "folder";
}

void TestVersionInfo::filesWithoutARecord()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QString path = dir.filePath("file");
    QFile file(path);
    // No branch handles "missing": the file is not opened for it, so it is not created and the
    // path leads nowhere.
    if (kind == "self") {
        path = QCoreApplication::applicationFilePath();
    } else if (kind == "text") {
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The literal is split because a hex escape takes every hex digit that follows: joined up,
        // the E of ELF would become part of \x7f.
        file.write("\x7f"
                   "ELF but not really, just text that starts like one\n");
    } else if (kind == "empty") {
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (kind == "truncated") {
        QFile exe(kExecutable);
        QVERIFY(exe.open(QIODevice::ReadOnly));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(exe.read(4096));
    } else if (kind == "folder") {
        path = dir.path();
    }
    // Closing flushes the written bytes before the path is read, and does nothing for a file that
    // was not opened.
    file.close();
    QCOMPARE(versionInfoString(path, 3), QString());
    QCOMPARE(versionInfoString(path, 1), QString());
}

void TestVersionInfo::records_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("fails");

    const auto en = table(0x0409, {{"CompanyName", "Radio Club"}, {"FileVersion", "2.3.4.5"}});
    const auto ja = table(0x0411, {{"CompanyName", "無線クラブ"}, {"FileVersion", "9.9.9.9"}});
    QTest::newRow("company") << buildVersionRecord("2.3.4.5", {en}) << 1 << "Radio Club" << false;
    QTest::newRow("version") << buildVersionRecord("2.3.4.5", {en}) << 3 << "2.3.4.5" << false;
    // The order of the tables decides, not the language: with ja first, index 1 gives the Japanese
    // company, and with en first it gives Radio Club.
    QTest::newRow("first translation only") << buildVersionRecord("1.0", {ja, en}) << 1 << "無線クラブ" << false;
    QTest::newRow("second translation never read") << buildVersionRecord("1.0", {en, ja}) << 1 << "Radio Club" << false;
    // A missing string reads like an empty one and is no error. Only a record with no table, or
    // with damaged bytes, makes the reader throw.
    QTest::newRow("string missing") << buildVersionRecord("1.0", {table(0x0409, {{"FileVersion", "1.0"}})}) << 1 << ""
                                    << false;
    QTest::newRow("empty string") << buildVersionRecord("1.0", {table(0x0409, {{"CompanyName", ""}})}) << 1 << ""
                                  << false;
    QTest::newRow("no translation list") << buildVersionRecord("1.0", {}) << 3 << "" << true;
    const QByteArray whole = buildVersionRecord("1.0", {en});
    QTest::newRow("cut short") << whole.left(whole.size() / 2) << 1 << "" << true;
    QTest::newRow("garbage") << QByteArray(64, '\xff') << 1 << "" << true;
}

void TestVersionInfo::records()
{
    QFETCH(QByteArray, record);
    QFETCH(int, index);
    QFETCH(QString, value);
    QFETCH(bool, fails);
    try {
        // A failing row has to throw here. If the call returned an empty string instead, the
        // comparison would pass and only QVERIFY(!fails) would notice.
        QCOMPARE(versionRecordString(record, index), value);
        QVERIFY(!fails);
    } catch (const VersionInfoError& e) {
        QVERIFY(fails);
        QCOMPARE(e.message(), QStringLiteral("情報の取得に失敗しました"));
    }
}

void TestVersionInfo::recordAddedToAnotherProgram()
{
    const QString objcopy = QStandardPaths::findExecutable("objcopy");
    if (objcopy.isEmpty())
        QSKIP("objcopy is not installed");
    QTemporaryDir dir;
    const QString record = dir.filePath("record");
    QFile out(record);
    QVERIFY(out.open(QIODevice::WriteOnly));
    // The first table answers, so index 1 gives JA1XYZ and not Other. It has no FileVersion
    // string, so index 3 is empty although the record is built for version 3.1.4.1.
    out.write(buildVersionRecord(
        "3.1.4.1", {table(0x0411, {{"CompanyName", "JA1XYZ"}}), table(0x0409, {{"CompanyName", "Other"}})}));
    out.close();
    const QString program = dir.filePath("program");
    // execute waits for objcopy and returns its exit code, or a negative number if it cannot start
    // or crashes, so 0 means that the program was written.
    QCOMPARE(QProcess::execute(objcopy, {"--add-section", QStringLiteral(".quorlet.version=%1").arg(record),
                                         QStandardPaths::findExecutable("true"), program}),
             0);
    QCOMPARE(versionInfoString(program, 1), "JA1XYZ");
    QCOMPARE(versionInfoString(program, 3), "");
}

void TestVersionInfo::aboutLine()
{
    // The window reads the record of the executable it is given.
    Harness h;
    // The link is made before the window is created, so the path the window is given already leads
    // to an executable with a record.
    QVERIFY(QFile::link(kExecutable, h.appFilePath()));
    MainWindow& w = h.create();
    QCOMPARE(child<QLabel>(&w, "lblAbout")->text(), QStringLiteral("Ver %1(%2)").arg(QUORLET_VERSION, QUORLET_COMPANY));
    QCOMPARE(w.appVersion(), QUORLET_VERSION);
    QCOMPARE(child<QLabel>(&w, "lblAbout")->alignment() & Qt::AlignRight, Qt::AlignRight);
    // Without a company the brackets go as well, and the label of the existing window has to
    // follow the change.
    MainWindowTestAccess::setCompanyName(w, "");
    QCOMPARE(child<QLabel>(&w, "lblAbout")->text(), QStringLiteral("Ver %1").arg(QUORLET_VERSION));
}

QTEST_MAIN(TestVersionInfo)
#include "tst_versioninfo.moc"
