#include "LogTestSupport.h"
#include "log/LogReader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace quorlet::adif;
using namespace quorlet::adif::test;

class TestLogReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void adiReads_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("records");
        QTest::addColumn<QStringList>("checks");

        QTest::newRow("byte-order mark and comment lines before the header")
            << QByteArray("\xEF\xBB\xBF# made by a logger\n# 2 QSOs\n<PROGRAMID:4>Test <eoh>\n"
                          "<CALL:5>DL1AB<EOR>\n<CALL:4>F5XY<EOR>\n")
            << 2 << QStringList{"H:PROGRAMID=Test", "1:CALL=F5XY"};
        QTest::newRow("no header") << QByteArray("<CALL:5>DL1AB<EOR>") << 1 << QStringList{"0:CALL=DL1AB"};
        QTest::newRow("fields before a leading <EOH> are the header")
            << QByteArray("<ADIF_VER:5>3.1.4<EOH><CALL:3>K1A<EOR>") << 1
            << QStringList{"H:ADIF_VER=3.1.4", "0:CALL=K1A"};
        QTest::newRow("tags in any letter case")
            << QByteArray("<cAlL:3>K1A<qsl_SENT:1>r<eOr>") << 1 << QStringList{"0:CALL=K1A", "0:QSL_SENT=r"};
        QTest::newRow("records with other fields at the same places")
            << QByteArray("<CALL:3>K1A<QSL_SENT:1>Y<EOR><call:3>K2B<QSL_S:1>N<MODE:2>CW<EOR><MODE:3>SSB<EOR>") << 3
            << QStringList{"1:CALL=K2B", "1:QSL_S=N", "1:MODE=CW", "2:MODE=SSB"};
        QTest::newRow("type indicator") << QByteArray("<FREQ:6:N>14.074<EOR>") << 1 << QStringList{"0:FREQ=14.074"};
        QTest::newRow("length counts bytes of UTF-8") << QByteArray("<NAME:7>J\xC3\xBCrgen<CALL:4>DL1A<EOR>") << 1
                                                      << QStringList{QStringLiteral("0:NAME=Jürgen"), "0:CALL=DL1A"};
        QTest::newRow("a character cut at the length is replaced, the next field stays")
            << QByteArray("<NAME:4>Jos\xC3\xA9<CALL:4>EA1A<EOR>") << 1
            << QStringList{QStringLiteral("0:NAME=Jos\uFFFD"), "0:CALL=EA1A"};
        QTest::newRow("data holding tags") << QByteArray("<COMMENT:9><EOR> a>b<CALL:3>K1A<EOR>") << 1
                                           << QStringList{"0:COMMENT=<EOR> a>b", "0:CALL=K1A"};
        QTest::newRow("text between fields is passed over")
            << QByteArray("<CALL:3>K1A and some words\r\n<BAND:3>20M junk: 3 > 2\n<EOR>") << 1
            << QStringList{"0:BAND=20M"};
        QTest::newRow("user-defined and application fields kept")
            << QByteArray("<APP_LOG4OM_X:2>ab<My_Field:1>Z<EOR>") << 1
            << QStringList{"0:APP_LOG4OM_X=ab", "0:MY_FIELD=Z"};
        QTest::newRow("zero length, multi-line data") << QByteArray("<COMMENT:0><ADDRESS:9>A\r\nB\r\nC\r\n<EOR>") << 1
                                                      << QStringList{"0:COMMENT=", "0:ADDRESS=A\r\nB\r\nC\r\n"};
        QTest::newRow("a tag without a length carries no data (an export's end mark)")
            << QByteArray("<CALL:3>K1A<EOR>\n\n<APP_LoTW_EOF>\n") << 1 << QStringList{"0:CALL=K1A"};
        QTest::newRow("empty records are none")
            << QByteArray("<EOR><CALL:3>K1A<EOR> <eor>") << 1 << QStringList{"0:CALL=K1A"};
        QTest::newRow("a DOS end-of-file mark") << QByteArray("<CALL:3>K1A<EOR>\r\n\x1A") << 1 << QStringList{};
        QTest::newRow("empty file") << QByteArray() << 0 << QStringList{};
    }

    void adiReads()
    {
        QFETCH(QByteArray, input);
        QFETCH(int, records);
        QFETCH(QStringList, checks);
        const ReadResult r = parseAdi(input);
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(r.log.records.size(), records);
        checkFields(r.log, checks);
    }

    // A field name used on records of logs that number their names differently, one after the other,
    // and on a log made after the first one is gone.
    void fieldNameAcrossLogs()
    {
        const FieldName band(QStringLiteral("band"));
        std::optional<ReadResult> first = parseAdi("<CALL:3>K1A<BAND:3>20M<EOR>");
        const ReadResult second = parseAdi("<MODE:2>CW<band:3>40M<CALL:3>K2B<EOR><CALL:3>K3C<EOR>");
        QCOMPARE(band.value(first->log.records[0]), QStringLiteral("20M"));
        QCOMPARE(band.value(second.log.records[0]), QStringLiteral("40M"));
        QCOMPARE(band.value(first->log.records[0]), QStringLiteral("20M"));
        QCOMPARE(band.in(second.log.records[1]), nullptr);
        QCOMPARE(band.in(LogRecord()), nullptr);
        first.reset();
        const ReadResult third = parseAdi("<MODE:3>SSB<CALL:3>K4D<BAND:2>6M<EOR>");
        QCOMPARE(band.value(third.log.records[0]), QStringLiteral("6M"));
        QCOMPARE(FieldName(QStringLiteral("QTH")).in(third.log.records[0]), nullptr);
    }

    void dates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("date");
        QTest::newRow("a date") << "20240512" << QDate(2024, 5, 12);
        QTest::newRow("blanks around") << " 20240229 " << QDate(2024, 2, 29);
        QTest::newRow("no such day") << "20230229" << QDate();
        QTest::newRow("no such month") << "20241301" << QDate();
        QTest::newRow("dashes") << "2024-05-12" << QDate();
        QTest::newRow("short") << "2024051" << QDate();
        QTest::newRow("a letter") << "2024O512" << QDate();
        QTest::newRow("empty") << "" << QDate();
    }

    void dates()
    {
        QFETCH(QString, text);
        QFETCH(QDate, date);
        QCOMPARE(dateOf(text), date);
    }

    void adiErrors_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("what");

        QTest::newRow("length past the end")
            << QByteArray("<CALL:3>K1A<EOR>\n<NAME:10>Bob<EOR>") << 2 << 1 << "runs past the end";
        QTest::newRow("tag never closed") << QByteArray("<CALL:3>K1A<EOR>\n<CALL:3 K1A") << 2 << 1 << "never closed";
        QTest::newRow("tag cut by the next tag")
            << QByteArray("<CALL:3>K1A<EOR>\n  <CALL<BAND:3>20M<EOR>") << 2 << 3 << "never closed";
        QTest::newRow("record never ended")
            << QByteArray("<CALL:3>K1A<EOR>\r\n<CALL:3>K2B\r\n") << 2 << 1 << "never ended";
        QTest::newRow("header never ended") << QByteArray("Exported by X\n<CALL:3>K1A") << 1 << 1 << "header";
        QTest::newRow("record inside the header")
            << QByteArray("Exported by X\n<CALL:3>K1A<EOR>") << 2 << 12 << "<EOR> inside the header";
        QTest::newRow("binary junk") << QByteArray("<CALL:3>K1A<EOR>\n\x7F"
                                                   "ELF\x02\x01",
                                                   23)
                                     << 2 << 1 << "binary";
        QTest::newRow("NUL between fields") << QByteArray("<CALL:3>K1A\0<EOR>", 17) << 1 << 12 << "binary";
        QTest::newRow("length not a number")
            << QByteArray("<CALL:3>K1A<EOR><BAND:x>20M<EOR>") << 1 << 17 << "not a number";
        QTest::newRow("columns count characters")
            << QByteArray("<NAME:7>J\xC3\xBCrgen<EOR>\n\xC3\xBC <CALL:99>x") << 2 << 3 << "runs past the end";
        QTest::newRow("a second <EOH>") << QByteArray("<A:1>x<EOH><CALL:3>K1A<EOR><EOH>") << 1 << 28 << "<EOH>";
        QTest::newRow("a tag without a name") << QByteArray("<CALL:3>K1A<:3>abc<EOR>") << 1 << 12 << "without a name";
    }

    void adiErrors()
    {
        QFETCH(QByteArray, input);
        QFETCH(int, line);
        QFETCH(int, column);
        QFETCH(QString, what);
        const ReadResult r = parseAdi(input);
        QVERIFY(!r.ok());
        QCOMPARE(r.line, line);
        QCOMPARE(r.column, column);
        QVERIFY2(r.error.contains(what), qPrintable(r.error));
        QVERIFY2(r.error.startsWith(QStringLiteral("line %1, column %2: ").arg(line).arg(column)), qPrintable(r.error));
        QVERIFY(r.log.records.isEmpty());
    }

    void adxErrors_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("line");

        QTest::newRow("not an ADX document") << QByteArray("<?xml version=\"1.0\"?>\n<LOG><RECORDS/></LOG>") << 2;
        QTest::newRow("record never ended")
            << QByteArray("<?xml version=\"1.0\"?>\n<ADX><RECORDS>\n<RECORD><CALL>K1A</CALL>\n") << 4;
        QTest::newRow("an element inside a field")
            << QByteArray("<ADX><RECORDS><RECORD>\n<CALL>K1A<B>x</B></CALL></RECORD></RECORDS></ADX>") << 2;
        QTest::newRow("junk after the document") << QByteArray("<ADX><RECORDS/></ADX>\n\x01\x02") << 2;
        QTest::newRow("empty file") << QByteArray() << 1;
    }

    void adxErrors()
    {
        QFETCH(QByteArray, input);
        QFETCH(int, line);
        const ReadResult r = parseAdx(input);
        QVERIFY(!r.ok());
        QCOMPARE(r.line, line);
        QVERIFY(r.column >= 1);
        QVERIFY2(r.error.startsWith(QStringLiteral("line %1, column ").arg(line)), qPrintable(r.error));
    }

    // Real exports and the official test file: every record and every field read, values where the
    // exports are odd.
    void files_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("headerFields");
        QTest::addColumn<int>("recordFields");
        QTest::addColumn<QStringList>("checks");

        QTest::newRow("SKCCLogger") << "skcc-logger.adi" << 15 << 0 << 315
                                    << QStringList{"0:CALL=N2KPJ", "14:CALL=VE9VIC", "14:APP_SKCCLOGGER_KEYTYPE=BUG",
                                                   "6:COMMENT=SKCC: 17714S - Bruce - CA; I was K3Y/9"};
        QTest::newRow("Log4OM") << "log4om.adi" << 2 << 3 << 143
                                << QStringList{"H:ADIF_VERS=3.1.0",
                                               "0:ADDRESS=x=================================",
                                               "0:QSL_SENT_VIA=D",
                                               "1:NAME=Darin Holiday",
                                               "1:QSL_SENT_VIA=E",
                                               "1:APP_L4ONG_MY_AWARD_REFERENCES="
                                               "[{\"AC\":\"POTA\",\"R\":\"K-4395\",\"SUB\":[],\"GRA\":[]}]"};
        QTest::newRow("QRZ Logbook") << "qrz-logbook.adi" << 2 << 1 << 102
                                     << QStringList{QStringLiteral("0:NAME=Hélio De Oliveira Alve"), "0:OPERATOR=K9CTS",
                                                    QStringLiteral("1:NAME=Claude Côt"), "1:OPERATOR=K9CTS",
                                                    "1:QSL_VIA=eQSL, NO LoTW, BURO.qsl paper send email"};
        QTest::newRow("ADIF test QSOs") << "adif-test-qsos-head.adi" << 4 << 16 << 50
                                        << QStringList{"H:USERDEF12=REMOTE_STATION_LON",
                                                       "0:QSO_TRANSCRIPT=NAME FRED\r\nQTH ALENCON\r\n73 ES GOOD DX",
                                                       "0:MY_AMP=1 KW",
                                                       "0:MY_POWER_CATEGORY=QrpP",
                                                       "1:APP_CREATEADIFTESTFILES_WX=Cloud scattered\r\nLight rain",
                                                       "3:ADDRESS=123 My Street\r\nMy Town\r\nMy Post Code",
                                                       "3:QSO_DATE=20250627"};
        QTest::newRow("ADX") << "station.adx" << 3 << 4 << 24
                             << QStringList{"H:USERDEF2=MY_POWER_CATEGORY",
                                            QStringLiteral("0:NAME=Jürgen Müller"),
                                            QStringLiteral("0:ADDRESS=Jürgen Müller\r\nHauptstraße 1\r\n50667 "
                                                           "Köln\r\nGermany"),
                                            "0:EPC=32",
                                            "0:APP_MONOLOG_COMPRESSED=Y",
                                            "2:QSL_RCVD=Y"};
    }

    void files()
    {
        QFETCH(QString, file);
        QFETCH(int, records);
        QFETCH(int, headerFields);
        QFETCH(int, recordFields);
        QFETCH(QStringList, checks);
        const ReadResult r = readLog(fixture(file));
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(r.log.records.size(), records);
        QCOMPARE(r.log.header.fields.size(), headerFields);
        QCOMPARE(fieldCount(r.log.records), recordFields);
        checkFields(r.log, checks);
        QCOMPARE(r.log.identity.size, readFile(fixture(file)).size());
    }

    // A log another program is writing: a record at the end still without its <EOR> is not read
    // half; a fault in a record that was ended is an error all the same.
    void growingLog_data()
    {
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("waiting");
        QTest::addColumn<int>("records");

        QTest::newRow("complete") << QByteArray("<CALL:3>W1A<eor>\r\n") << true << false << 2;
        QTest::newRow("fields, no <EOR> yet") << QByteArray("<CALL:3>W1A<BAND:3>20m") << true << true << 1;
        QTest::newRow("cut in a tag") << QByteArray("<CALL:3>W1A<QSL_SE") << true << true << 1;
        QTest::newRow("cut in the data") << QByteArray("<CALL:5>W1") << true << true << 1;
        QTest::newRow("<EOR> cut short") << QByteArray("<CALL:3>W1A<EO") << true << true << 1;
        QTest::newRow("an ended record is broken") << QByteArray("<CALL:x>W1A<EOR>") << false << false << 0;
    }
    void growingLog()
    {
        QFETCH(QByteArray, tail);
        QFETCH(bool, ok);
        QFETCH(bool, waiting);
        QFETCH(int, records);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("growing.adi"));
        const QByteArray bytes = "<ADIF_VER:5>3.1.4<EOH>\n<CALL:3>K1A<EOR>\n" + tail;
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        file.close();

        bool isWaiting = true;
        const ReadResult r = readLogSoFar(path, &isWaiting);
        QCOMPARE(r.ok(), ok);
        QCOMPARE(isWaiting, waiting);
        QCOMPARE(r.log.records.size(), records);
        if (waiting) {
            QCOMPARE(r.log.records.first().value(u"CALL"), QStringLiteral("K1A"));
            // The bytes read are the complete part: a write-back made from them is refused.
            QVERIFY(r.log.bytes.endsWith("<EOR>"));
        }
        // Opening the log is as strict as ever.
        QCOMPARE(readLog(path).ok(), !waiting && ok);
    }

    void adxKeepsTypesAndAttributes()
    {
        const ReadResult r = readLog(fixture(QStringLiteral("station.adx")));
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(r.log.format, LogFormat::Adx);
        const LogRecord& record = r.log.records[0];
        const LogField* app = record.field(u"APP_MONOLOG_COMPRESSED");
        QVERIFY(app);
        const AdxElement* element = record.element(*app);
        QVERIFY(element);
        QCOMPARE(element->name, QStringLiteral("APP"));
        QCOMPARE(record.type(*app), QStringLiteral("B"));
        QCOMPARE(element->attributes.value(QLatin1String("FIELDNAME")), QStringLiteral("Compressed"));
        const LogField* definition = r.log.header.field(u"USERDEF1");
        QVERIFY(definition);
        QVERIFY(r.log.header.element(*definition));
        QCOMPARE(r.log.header.element(*definition)->attributes.value(QLatin1String("RANGE")),
                 QStringLiteral("{-50:150}"));
    }

    // A record holds on to what its fields point into: kept after its log is gone (as a queue keeps
    // rows), it still gives its names, values and type indicators as written.
    void recordOutlivesItsLog()
    {
        LogRecord record;
        LogRecord header;
        {
            QTemporaryDir dir;
            QVERIFY(dir.isValid());
            const QString path = dir.filePath(QStringLiteral("log.adi"));
            QVERIFY(writeFile(path, "Log\n<PROGRAMID:4>Test<eoh>\n<call:4>DL1A <Freq:6:N>14.074 <NAME:5>J\xC3\xBC"
                                    "rg<EOR>\n"));
            const ReadResult r = readLog(path);
            QVERIFY2(r.ok(), qPrintable(r.error));
            record = r.log.records.value(0);
            header = r.log.header;
        }
        QStringList fields;
        for (const LogField& f : record.fields)
            fields << record.name(f) + u'=' + record.value(f) + u':' + record.type(f);
        QCOMPARE(fields, (QStringList{"CALL=DL1A:", "FREQ=14.074:N", QStringLiteral("NAME=Jürg:")}));
        QCOMPARE(record.value(u"freq"), QStringLiteral("14.074"));
        QCOMPARE(header.value(u"PROGRAMID"), QStringLiteral("Test"));
        QVERIFY(!record.element(record.fields.first()));
    }

    void missingFileIsAnError()
    {
        const ReadResult r = readLog(QStringLiteral("/nonexistent/log.adi"));
        QVERIFY(!r.ok());
        QVERIFY(r.error.contains(QStringLiteral("/nonexistent/log.adi")));
    }

    // Whole files from public ADIF libraries' test data, when a folder of them is named: every one reads
    // with as many records as it has <EOR> marks. Not in the repository; see the report of the run.
    void sampleFolder()
    {
        const QString folder = qEnvironmentVariable("QUORLET_ADIF_SAMPLES");
        if (folder.isEmpty())
            QSKIP("QUORLET_ADIF_SAMPLES names no folder of sample logs");
        const QStringList files = QDir(folder).entryList({QStringLiteral("*.adi")}, QDir::Files);
        QVERIFY(!files.isEmpty());
        for (const QString& name : files) {
            const QByteArray bytes = readFile(QDir(folder).filePath(name));
            const ReadResult r = parseAdi(bytes);
            QVERIFY2(r.ok(), qPrintable(name + QStringLiteral(": ") + r.error));
            const qsizetype marks = bytes.toUpper().count("<EOR>");
            qInfo("%s: %lld records, %lld fields (%lld <EOR> marks)", qPrintable(name),
                  static_cast<long long>(r.log.records.size()), static_cast<long long>(fieldCount(r.log.records)),
                  static_cast<long long>(marks));
            QCOMPARE(r.log.records.size(), marks);
        }
    }
};

QTEST_GUILESS_MAIN(TestLogReader)
#include "tst_logreader.moc"
