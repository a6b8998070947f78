#include "LogTestSupport.h"
#include "log/LogReader.h"
#include "log/LogWriter.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/stat.h>

using namespace quorlet::adif;
using namespace quorlet::adif::test;

Q_DECLARE_METATYPE(quorlet::adif::SentVia)

namespace {

const QDate kToday(2026, 12, 16);
const QStringList kMarked{QStringLiteral("QSL_SENT"), QStringLiteral("QSLSDATE"), QStringLiteral("QSL_SENT_VIA")};

QList<qsizetype> allRecords(const LogFile& log)
{
    QList<qsizetype> all;
    for (qsizetype i = 0; i < log.records.size(); ++i)
        all.append(i);
    return all;
}

QList<LogField> unmarkedFields(const LogRecord& record)
{
    QList<LogField> out;
    for (const LogField& f : record.fields) {
        if (!kMarked.contains(record.name(f)))
            out.append(f);
    }
    return out;
}

QByteArray span(const QByteArray& bytes, const LogField& f)
{
    return bytes.mid(f.tagOffset, f.dataOffset + f.dataSize - f.tagOffset);
}

// An .adx file without the elements a mark sets, nor the blanks before them.
QByteArray withoutMarkedElements(const QByteArray& adx)
{
    static const QRegularExpression marked(
        QStringLiteral("\\s*<(QSL_SENT|QSLSDATE|QSL_SENT_VIA)(\\s[^>]*)?(/>|>[^<]*</\\1\\s*>)"),
        QRegularExpression::CaseInsensitiveOption);
    return QString::fromUtf8(adx).remove(marked).toUtf8();
}

// The blanks that start the line `at` is on.
QByteArray lineStart(const QByteArray& text, qsizetype at)
{
    const qsizetype begin = text.lastIndexOf('\n', at) + 1;
    qsizetype end = begin;
    while (end < text.size() && (text[end] == ' ' || text[end] == '\t'))
        ++end;
    return text.mid(begin, end - begin);
}

QStringList folder(const QString& path)
{
    return QDir(path).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

} // namespace

class TestLogWriter : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // A copy of a fixture in a folder of its own.
    QString copyOf(const QString& name, const QByteArray& bytes)
    {
        const QString dir = m_dir.filePath(QString::number(++m_copies));
        QDir().mkpath(dir);
        const QString path = dir + u'/' + name;
        if (!writeFile(path, bytes))
            return {};
        return path;
    }
    int m_copies = 0;
    const quint32 m_seed = QRandomGenerator::global()->generate();
    QRandomGenerator m_random{m_seed};

    // A log big enough that its write-back takes a while.
    static QByteArray bigLog()
    {
        QByteArray log = "Generated for the kill test\n<EOH>\n";
        for (int i = 0; i < 10000; ++i)
            log += "<CALL:6>DL" + QByteArray::number(1000 + i % 9000).right(4) +
                   " <QSO_DATE:8>20240512 <TIME_ON:4>1412 <BAND:3>20M <MODE:3>SSB <NAME:12>Hans Mueller "
                   "<QTH:11>Musterstadt <COMMENT:40>A comment long enough to make it a file "
                   "<QSL_SENT:1>R <QSL_RCVD:1>N <EOR>\n";
        return log;
    }

    // The time the writer takes from reading the log to its end, run once to its end.
    static qint64 timedWrite(const QStringList& arguments)
    {
        QProcess child;
        QElapsedTimer clock;
        child.start(QStringLiteral(QUORLET_LOG_WRITE_CHILD), arguments);
        if (!child.waitForReadyRead(60000))
            return 2;
        clock.start();
        child.waitForFinished(60000);
        return std::max<qint64>(clock.elapsed(), 2);
    }

    // The hidden copies of writes of the log at `path`.
    static QStringList temporaries(const QString& path)
    {
        const QFileInfo info(path);
        return QDir(info.path())
            .entryList({QLatin1Char('.') + info.fileName() + QStringLiteral(".quorlet-*")}, QDir::Files | QDir::Hidden,
                       QDir::Name);
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void markSentBytes_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QList<qsizetype>>("records");
        QTest::addColumn<SentVia>("via");
        QTest::addColumn<QByteArray>("output");

        QTest::newRow("one field a line: the missing fields added before <EOR>")
            << QByteArray("<CALL:3>K1A\n<QSL_SENT:1>R\n<EOR>\n") << QList<qsizetype>{0} << SentVia::Direct
            << QByteArray("<CALL:3>K1A\n<QSL_SENT:1>Y\n<QSLSDATE:8>20261216\n<QSL_SENT_VIA:1>D\n<EOR>\n");
        QTest::newRow("blank-separated, lower case: names, case and type indicator kept")
            << QByteArray("<call:3>K1A <qsl_sent:1:E>R <QSLSDATE:8>20200101 <eor>\n") << QList<qsizetype>{0}
            << SentVia::Bureau
            << QByteArray("<call:3>K1A <qsl_sent:1:E>Y <QSLSDATE:8>20261216 <qsl_sent_via:1>B <eor>\n");
        QTest::newRow("nothing between fields")
            << QByteArray("<CALL:3>K1A<EOR>") << QList<qsizetype>{0} << SentVia::Direct
            << QByteArray("<CALL:3>K1A<QSL_SENT:1>Y<QSLSDATE:8>20261216"
                          "<QSL_SENT_VIA:1>D<EOR>");
        QTest::newRow("CRLF; header and records not marked untouched")
            << QByteArray("Log\r\n<EOH>\r\n<CALL:3>K1A\r\n<EOR>\r\n<CALL:3>K2B\r\n<QSL_SENT:1>R\r\n<EOR>\r\n")
            << QList<qsizetype>{1} << SentVia::Direct
            << QByteArray("Log\r\n<EOH>\r\n<CALL:3>K1A\r\n<EOR>\r\n<CALL:3>K2B\r\n<QSL_SENT:1>Y\r\n"
                          "<QSLSDATE:8>20261216\r\n<QSL_SENT_VIA:1>D\r\n<EOR>\r\n");
        QTest::newRow("new lengths; the fields between keep their bytes")
            << QByteArray("<QSL_SENT_VIA:6>Bureau<NAME:7>J\xC3\xBCrgen<QSL_SENT:0><EOR>") << QList<qsizetype>{0}
            << SentVia::Direct
            << QByteArray("<QSL_SENT_VIA:1>D<NAME:7>J\xC3\xBCrgen<QSL_SENT:1>Y<QSLSDATE:8>20261216<EOR>");
        QTest::newRow("a field written twice changes both times")
            << QByteArray("<QSL_SENT:1>R<QSL_SENT:1>Q<EOR>") << QList<qsizetype>{0} << SentVia::Direct
            << QByteArray("<QSL_SENT:1>Y<QSL_SENT:1>Y<QSLSDATE:8>20261216<QSL_SENT_VIA:1>D<EOR>");
        QTest::newRow("text before <EOR> is not repeated")
            << QByteArray("<CALL:3>K1A junk<EOR>") << QList<qsizetype>{0} << SentVia::Direct
            << QByteArray("<CALL:3>K1A junk<QSL_SENT:1>Y<QSLSDATE:8>20261216<QSL_SENT_VIA:1>D<EOR>");
        QTest::newRow("records named twice or out of range, in any order")
            << QByteArray("<CALL:3>K1A <EOR> <CALL:3>K2B <EOR>") << QList<qsizetype>{1, 7, 0, 1, -1} << SentVia::Bureau
            << QByteArray("<CALL:3>K1A <QSL_SENT:1>Y <QSLSDATE:8>20261216 <QSL_SENT_VIA:1>B <EOR> "
                          "<CALL:3>K2B <QSL_SENT:1>Y <QSLSDATE:8>20261216 <QSL_SENT_VIA:1>B <EOR>");
    }

    void markSentBytes()
    {
        QFETCH(QByteArray, input);
        QFETCH(QList<qsizetype>, records);
        QFETCH(SentVia, via);
        QFETCH(QByteArray, output);
        const ReadResult r = parseAdi(input);
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(applyEdits(r.log, markSentEdits(records, kToday, via)), output);
    }

    void adxEditsInPlace_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QList<RecordEdit>>("edits");
        QTest::addColumn<QByteArray>("output");

        const QList<RecordEdit> markBoth = markSentEdits({0, 1}, kToday, SentVia::Direct);
        // Latin-1 text, CRLF, tabs, comments everywhere, a comment after the last field, an empty element.
        const QByteArray latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n"
                                  "<!-- exported by a logger -->\r\n"
                                  "<ADX>\r\n"
                                  "\t<HEADER>\r\n\t\t<!-- made for a test -->\r\n\t\t<PROGRAMID>Test</PROGRAMID>\r\n"
                                  "\t</HEADER>\r\n"
                                  "\t<RECORDS>\r\n"
                                  "\t\t<RECORD>\r\n"
                                  "\t\t\t<CALL>DL1ABC</CALL>\r\n"
                                  "\t\t\t<NAME>J\xFCrgen</NAME>\r\n"
                                  "\t\t\t<QSL_SENT>R</QSL_SENT> <!-- asked for a card -->\r\n"
                                  "\t\t</RECORD>\r\n"
                                  "\t\t<!-- between records -->\r\n"
                                  "\t\t<RECORD><CALL>K1A</CALL><QSL_SENT/></RECORD>\r\n"
                                  "\t</RECORDS>\r\n"
                                  "</ADX>\r\n";
        QByteArray marked = latin1;
        marked.replace("<QSL_SENT>R</QSL_SENT> <!-- asked for a card -->\r\n",
                       "<QSL_SENT>Y</QSL_SENT> <!-- asked for a card -->\r\n"
                       "\t\t\t<QSLSDATE>20261216</QSLSDATE>\r\n"
                       "\t\t\t<QSL_SENT_VIA>D</QSL_SENT_VIA>\r\n");
        marked.replace("<QSL_SENT/></RECORD>",
                       "<QSL_SENT>Y</QSL_SENT><QSLSDATE>20261216</QSLSDATE><QSL_SENT_VIA>D</QSL_SENT_VIA></RECORD>");
        QTest::newRow("comments, CRLF, tabs, Latin-1 declared") << latin1 << markBoth << marked;

        QByteArray named = latin1;
        named.replace("J\xFCrgen", "J\xF6rg &amp; \xA4&#8364; a&lt;b&#13;\nc");
        QTest::newRow("new text in the file's encoding, references where it has none")
            << latin1 << QList<RecordEdit>{{0, {{"name", QStringLiteral("Jörg & ¤€ a<b\r\nc")}}}} << named;

        const QByteArray lower =
            "<adx><records>\n  <record>\n    <call>K1A</call>\n    <qsl_sent\n      >Q</qsl_sent >\n"
            "  </record>\n  <record/>\n</records></adx>";
        QTest::newRow("lower-case names, LF, a tag across lines, an empty record")
            << lower << markBoth
            << QByteArray("<adx><records>\n  <record>\n    <call>K1A</call>\n    <qsl_sent\n      >Y</qsl_sent >\n"
                          "    <qslsdate>20261216</qslsdate>\n    <qsl_sent_via>D</qsl_sent_via>\n"
                          "  </record>\n  <record><QSL_SENT>Y</QSL_SENT><QSLSDATE>20261216</QSLSDATE>"
                          "<QSL_SENT_VIA>D</QSL_SENT_VIA></record>\n</records></adx>");

        const QByteArray cdata = "<ADX><RECORDS><RECORD> <CALL><![CDATA[K<1>A]]></CALL> <QSL_SENT>R</QSL_SENT> "
                                 "</RECORD></RECORDS></ADX>";
        QTest::newRow("CDATA left alone, fields on one line")
            << cdata << markSentEdits({0}, kToday, SentVia::Bureau)
            << QByteArray("<ADX><RECORDS><RECORD> <CALL><![CDATA[K<1>A]]></CALL> <QSL_SENT>Y</QSL_SENT> "
                          "<QSLSDATE>20261216</QSLSDATE> <QSL_SENT_VIA>B</QSL_SENT_VIA> </RECORD></RECORDS></ADX>");

        // UTF-16 with a byte-order mark stays UTF-16.
        QStringEncoder utf16(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
        const QByteArray wide =
            utf16.encode(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<ADX><RECORDS>"
                                        "<RECORD><CALL>K1Ä</CALL></RECORD></RECORDS></ADX>\n"));
        QStringEncoder utf16again(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
        QTest::newRow("UTF-16") << wide << QList<RecordEdit>{{0, {{"QSL_SENT", "Y"}}}}
                                << QByteArray(utf16again.encode(
                                       QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<ADX><RECORDS>"
                                                      "<RECORD><CALL>K1Ä</CALL><QSL_SENT>Y</QSL_SENT></RECORD>"
                                                      "</RECORDS></ADX>\n")));
    }

    // An .adx file changes only where a field's text changes or a new one goes.
    void adxEditsInPlace()
    {
        QFETCH(QByteArray, input);
        QFETCH(QList<RecordEdit>, edits);
        QFETCH(QByteArray, output);
        const ReadResult r = parseAdx(input);
        QVERIFY2(r.ok(), qPrintable(r.error));
        QString error;
        const QByteArray written = applyEdits(r.log, edits, &error);
        QCOMPARE(error, QString());
        QCOMPARE(written, output);
        const ReadResult again = parseAdx(written);
        QVERIFY2(again.ok(), qPrintable(again.error));
        for (const RecordEdit& edit : edits) {
            for (const FieldEdit& f : edit.fields)
                QCOMPARE(again.log.records[edit.record].value(f.name), f.value);
        }
    }

    void editedLengthsCountBytes()
    {
        const ReadResult r = parseAdi("<CALL:3>K1A<NAME:3>Bob<EOR>");
        QVERIFY(r.ok());
        const QByteArray out =
            applyEdits(r.log, {{0, {{QStringLiteral("name"), QStringLiteral("Jürgen")}, {"QTH", "Köln"}}}});
        QCOMPARE(out, QByteArray("<CALL:3>K1A<NAME:7>J\xC3\xBCrgen<QTH:5>K\xC3\xB6ln<EOR>"));
        const ReadResult again = parseAdi(out);
        QVERIFY(again.ok());
        checkFields(again.log, {QStringLiteral("0:NAME=Jürgen"), QStringLiteral("0:QTH=Köln")});
    }

    // A field named more than once, in one edit or in several edits of a record, is written once, with
    // the last value given for it.
    void repeatedEditsOfAField_data()
    {
        QTest::addColumn<QList<RecordEdit>>("edits");
        QTest::addColumn<QByteArray>("output");

        const auto edit = [](const char* name, const char* value) {
            return FieldEdit{QString::fromLatin1(name), QString::fromLatin1(value)};
        };
        QTest::newRow("one record in two edits")
            << QList<RecordEdit>{{0, {edit("QSL_SENT", "Y")}}, {0, {edit("qsl_sent", "N")}}}
            << QByteArray("<CALL:3>K1A <QSL_SENT:1>N <EOR> <CALL:3>K2B <EOR>");
        QTest::newRow("a name twice in one edit")
            << QList<RecordEdit>{{1, {edit("QSL_SENT", "Y"), edit("CALL", "K2BB"), edit("QSL_SENT", "Q")}}}
            << QByteArray("<CALL:3>K1A <QSL_SENT:1>R <EOR> <CALL:4>K2BB <QSL_SENT:1>Q <EOR>");
        QTest::newRow("a missing field in two edits")
            << QList<RecordEdit>{{1, {edit("QSLSDATE", "20261215")}}, {1, {edit("QSLSDATE", "20261216")}}}
            << QByteArray("<CALL:3>K1A <QSL_SENT:1>R <EOR> <CALL:3>K2B <QSLSDATE:8>20261216 <EOR>");
    }

    void repeatedEditsOfAField()
    {
        QFETCH(QList<RecordEdit>, edits);
        QFETCH(QByteArray, output);
        const ReadResult r = parseAdi("<CALL:3>K1A <QSL_SENT:1>R <EOR> <CALL:3>K2B <EOR>");
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(applyEdits(r.log, edits), output);
    }

    void files_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("SKCCLogger") << "skcc-logger.adi";
        QTest::newRow("Log4OM") << "log4om.adi";
        QTest::newRow("QRZ Logbook") << "qrz-logbook.adi";
        QTest::newRow("ADIF test QSOs") << "adif-test-qsos-head.adi";
        QTest::newRow("ADX") << "station.adx";
        QTest::newRow("PyADIF-File ADX") << "pyadif-file.adx";
        // Whole exports from public ADIF libraries' test data, when a folder of them is named (not in
        // the repository).
        const QString samples = qEnvironmentVariable("QUORLET_ADIF_SAMPLES");
        if (!samples.isEmpty()) {
            for (const QFileInfo& sample : QDir(samples).entryInfoList({QStringLiteral("*.adi")}, QDir::Files))
                QTest::newRow(qPrintable(sample.fileName())) << sample.absoluteFilePath();
        }
    }

    // Written back unchanged, a log is the same file, byte for byte.
    void roundTripChangesNothing_data() { files_data(); }
    void roundTripChangesNothing()
    {
        QFETCH(QString, file);
        const QByteArray original = readFile(fixture(file));
        const QString path = copyOf(QFileInfo(file).fileName(), original);
        const ReadResult r = readLog(path);
        QVERIFY2(r.ok(), qPrintable(r.error));
        QString error;
        const QByteArray written = applyEdits(r.log, {}, &error);
        QCOMPARE(error, QString());
        QCOMPARE(writeBack(r.log, written), QString());
        QCOMPARE(readFile(path + QStringLiteral(".bak")), original);
        QCOMPARE(readFile(path), original);
    }

    // Every QSO of a real export marked sent: the marked fields hold the new values, and every other
    // field, the header and what follows the last record are as they were.
    void markedExportDiffersOnlyInMarkedFields_data() { files_data(); }
    void markedExportDiffersOnlyInMarkedFields()
    {
        QFETCH(QString, file);
        const ReadResult before = readLog(fixture(file));
        QVERIFY2(before.ok(), qPrintable(before.error));
        const QByteArray written =
            applyEdits(before.log, markSentEdits(allRecords(before.log), kToday, SentVia::Bureau));
        const ReadResult after = before.log.format == LogFormat::Adi ? parseAdi(written) : parseAdx(written);
        QVERIFY2(after.ok(), qPrintable(after.error));
        QCOMPARE(after.log.records.size(), before.log.records.size());
        QCOMPARE(after.log.header.fields.size(), before.log.header.fields.size());
        for (qsizetype i = 0; i < before.log.records.size(); ++i) {
            const LogRecord& old = before.log.records[i];
            const LogRecord& now = after.log.records[i];
            QCOMPARE(now.value(u"QSL_SENT"), QStringLiteral("Y"));
            QCOMPARE(now.value(u"QSLSDATE"), QStringLiteral("20261216"));
            QCOMPARE(now.value(u"QSL_SENT_VIA"), QStringLiteral("B"));
            const QList<LogField> kept = unmarkedFields(old);
            const QList<LogField> still = unmarkedFields(now);
            QCOMPARE(still.size(), kept.size());
            for (qsizetype k = 0; k < kept.size(); ++k) {
                QCOMPARE(now.name(still[k]), old.name(kept[k]));
                QCOMPARE(now.value(still[k]), old.value(kept[k]));
                if (before.log.format == LogFormat::Adi)
                    QCOMPARE(span(written, still[k]), span(before.log.bytes, kept[k]));
            }
        }
        if (before.log.format == LogFormat::Adx) {
            // Without the marked elements and the blanks before them, the files are the same; the new
            // elements' lines start and end as the lines of the fields beside them.
            QCOMPARE(withoutMarkedElements(written), withoutMarkedElements(before.log.bytes));
            const QByteArray callIndent = lineStart(written, written.indexOf("<CALL>"));
            QCOMPARE(lineStart(written, written.indexOf("<QSLSDATE>")), callIndent);
            QCOMPARE(lineStart(written, written.indexOf("<QSL_SENT_VIA>")), callIndent);
            QCOMPARE(written.count("\r\n"), before.log.bytes.count("\r\n") ? written.count('\n') : 0);
        } else {
            const qsizetype headerEnd = before.log.records.first().fields.first().tagOffset;
            QCOMPARE(written.left(headerEnd), before.log.bytes.left(headerEnd));
            const qsizetype tail = before.log.bytes.size() - before.log.records.last().endOffset;
            QCOMPARE(written.right(tail), before.log.bytes.right(tail));
        }
        // Marking again adds nothing.
        QCOMPARE(applyEdits(after.log, markSentEdits(allRecords(after.log), kToday, SentVia::Bureau)), written);
    }

    void backupIsKeptOnce()
    {
        const QByteArray original = readFile(fixture(QStringLiteral("skcc-logger.adi")));
        const QString path = copyOf(QStringLiteral("log.adi"), original);
        ReadResult r = readLog(path);
        QVERIFY(r.ok());
        const QByteArray first = applyEdits(r.log, markSentEdits({0}, kToday, SentVia::Direct));
        QCOMPARE(markSent(r.log, {0}, kToday, SentVia::Direct), QString());
        QCOMPARE(readFile(path), first);
        QCOMPARE(readFile(path + QStringLiteral(".bak")), original);

        r = readLog(path);
        QVERIFY(r.ok());
        QCOMPARE(markSent(r.log, {1}, kToday, SentVia::Bureau), QString());
        QCOMPARE(r.log.records.size(), 15);
        QCOMPARE(readFile(path + QStringLiteral(".bak")), original);
        const ReadResult now = readLog(path);
        QCOMPARE(now.log.records[0].value(u"QSL_SENT_VIA"), QStringLiteral("D"));
        QCOMPARE(now.log.records[1].value(u"QSL_SENT_VIA"), QStringLiteral("B"));
        QCOMPARE(folder(QFileInfo(path).path()), (QStringList{"log.adi", "log.adi.bak"}));
    }

    void refusesWhenChangedOnDisk_data()
    {
        QTest::addColumn<int>("change");
        QTest::newRow("a QSO appended") << 0;
        QTest::newRow("same size and time, other bytes") << 1;
        QTest::newRow("removed") << 2;
        QTest::newRow("replaced by another file") << 3;
    }

    void refusesWhenChangedOnDisk()
    {
        QFETCH(int, change);
        const QByteArray original = readFile(fixture(QStringLiteral("log4om.adi")));
        const QString path = copyOf(QStringLiteral("log.adi"), original);
        const ReadResult r = readLog(path);
        QVERIFY(r.ok());
        QByteArray changed = original;
        switch (change) {
        case 0:
            changed += "<CALL:5>DL1AB <QSL_SENT:1>R <EOR>\n";
            QVERIFY(writeFile(path, changed));
            break;
        case 1: {
            const QDateTime modified = QFileInfo(path).lastModified();
            changed.replace("Aaron M Frazier", "Aaron M Fraxier");
            QVERIFY(writeFile(path, changed));
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
            file.close();
            QCOMPARE(QFileInfo(path).lastModified(), modified);
            break;
        }
        case 2:
            QVERIFY(QFile::remove(path));
            changed.clear();
            break;
        case 3: {
            // The same bytes and time (a save within the same clock tick): only the file is another.
            const QDateTime modified = QFileInfo(path).lastModified();
            const QString other = path + QStringLiteral(".new");
            QVERIFY(writeFile(other, original));
            QFile file(other);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
            file.close();
            QVERIFY(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()) == 0);
            break;
        }
        }
        const QStringList files = folder(QFileInfo(path).path());
        const QString error = markSent(r.log, allRecords(r.log), kToday, SentVia::Direct);
        QVERIFY2(error.contains(QStringLiteral("changed on disk")), qPrintable(error));
        QVERIFY(error.contains(QStringLiteral("nothing was written")));
        QCOMPARE(readFile(path), changed);
        QCOMPARE(folder(QFileInfo(path).path()), files);
    }

    void keepsModeAndFollowsLinks()
    {
        const QByteArray original = readFile(fixture(QStringLiteral("qrz-logbook.adi")));
        const QString real = copyOf(QStringLiteral("real.adi"), original);
        const QString link = QFileInfo(real).path() + QStringLiteral("/link.adi");
        QVERIFY(QFile::link(real, link));
        QVERIFY(QFile::setPermissions(real, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
        const ReadResult r = readLog(link);
        QVERIFY(r.ok());
        QCOMPARE(markSent(r.log, {1}, kToday, SentVia::Direct), QString());
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(readFile(real), applyEdits(r.log, markSentEdits({1}, kToday, SentVia::Direct)));
        QCOMPARE(readFile(real + QStringLiteral(".bak")), original);
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(real).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0640u);
    }

    // A writer killed at any moment leaves the old log or the new one, never a mix; the .bak, where there
    // is one, is the old log.
    void killDuringWriteBack()
    {
        const QByteArray original = bigLog();
        const QString path = copyOf(QStringLiteral("big.adi"), original);
        const ReadResult r = readLog(path);
        QVERIFY(r.ok());
        const QByteArray marked = applyEdits(r.log, markSentEdits(allRecords(r.log), kToday, SentVia::Direct));
        QVERIFY(marked != original);
        const QString backup = path + QStringLiteral(".bak");
        const QStringList arguments{path, kToday.toString(QStringLiteral("yyyyMMdd"))};

        const qint64 writeMs = timedWrite(arguments);
        QCOMPARE(readFile(path), marked);
        QCOMPARE(readFile(backup), original);

        int oldSeen = 0, newSeen = 0, killed = 0;
        for (int round = 0; round < 8; ++round) {
            QVERIFY(writeFile(path, original));
            QFile::remove(backup);
            QProcess victim;
            victim.start(QStringLiteral(QUORLET_LOG_WRITE_CHILD), arguments);
            QVERIFY(victim.waitForReadyRead(60000));
            QTest::qSleep(static_cast<int>(m_random.bounded(writeMs)));
            victim.kill(); // SIGKILL
            QVERIFY(victim.waitForFinished(60000));
            if (victim.exitStatus() == QProcess::CrashExit)
                ++killed;
            const QByteArray now = readFile(path);
            QVERIFY2(now == original || now == marked,
                     qPrintable(QStringLiteral("round %1 (seed %2): the log is broken").arg(round).arg(m_seed)));
            (now == original ? oldSeen : newSeen)++;
            QVERIFY(!QFile::exists(backup) || readFile(backup) == original);
        }
        qInfo("write-back %lld ms; 8 kills (seed %u): %d mid-way, old log %d times, new log %d times",
              static_cast<long long>(writeMs), m_seed, killed, oldSeen, newSeen);
        QVERIFY2(killed > 0, "no kill landed before the writer ended");
    }

    // A writer killed after making its hidden copy of the log leaves it behind; the next write of that
    // log removes it, and leaves another log's alone.
    void leftoversOfAKilledWriteAreRemoved()
    {
        const QByteArray original = bigLog();
        const QString path = copyOf(QStringLiteral("big.adi"), original);
        const QStringList arguments{path, kToday.toString(QStringLiteral("yyyyMMdd"))};
        const qint64 writeMs = timedWrite(arguments);

        QStringList left;
        for (int round = 0; round < 40 && left.isEmpty(); ++round) {
            QVERIFY(writeFile(path, original));
            QProcess victim;
            victim.start(QStringLiteral(QUORLET_LOG_WRITE_CHILD), arguments);
            QVERIFY(victim.waitForReadyRead(60000));
            QTest::qSleep(static_cast<int>(m_random.bounded(writeMs)));
            victim.kill();
            QVERIFY(victim.waitForFinished(60000));
            left = temporaries(path);
        }
        QVERIFY2(!left.isEmpty(), qPrintable(QStringLiteral("no kill left a copy (seed %1)").arg(m_seed)));
        const QString other = QFileInfo(path).path() + QStringLiteral("/.other.adi.quorlet-Ab12Cd");
        QVERIFY(writeFile(other, "another log's"));

        QVERIFY(writeFile(path, original));
        const ReadResult r = readLog(path);
        QVERIFY(r.ok());
        QCOMPARE(markSent(r.log, {0}, kToday, SentVia::Direct), QString());
        QCOMPARE(temporaries(path), QStringList());
        QVERIFY(QFile::exists(other));
        QCOMPARE(readFile(path), applyEdits(r.log, markSentEdits({0}, kToday, SentVia::Direct)));
    }

    // A write in progress holds its hidden copy: another write of the log meanwhile leaves it alone,
    // and the first, finding the log changed, writes nothing and removes its copy.
    void liveWritesCopyIsLeftAlone()
    {
        const QByteArray original = bigLog();
        const QString path = copyOf(QStringLiteral("big.adi"), original);
        const QStringList arguments{path, kToday.toString(QStringLiteral("yyyyMMdd"))};
        const qint64 writeMs = timedWrite(arguments);

        for (int round = 0; round < 40; ++round) {
            QVERIFY(writeFile(path, original));
            QFile::remove(path + QStringLiteral(".bak"));
            QProcess writer;
            writer.start(QStringLiteral(QUORLET_LOG_WRITE_CHILD), arguments);
            QVERIFY(writer.waitForReadyRead(60000));
            QTest::qSleep(static_cast<int>(m_random.bounded(writeMs)));
            QCOMPARE(::kill(pid_t(writer.processId()), SIGSTOP), 0);
            const QStringList live = temporaries(path);
            if (live.isEmpty()) {
                ::kill(pid_t(writer.processId()), SIGCONT);
                QVERIFY(writer.waitForFinished(60000));
                continue;
            }
            const ReadResult r = readLog(path);
            QVERIFY(r.ok());
            QCOMPARE(markSent(r.log, {0}, kToday, SentVia::Bureau), QString());
            QCOMPARE(temporaries(path), live);
            QCOMPARE(::kill(pid_t(writer.processId()), SIGCONT), 0);
            QVERIFY(writer.waitForFinished(60000));
            QCOMPARE(writer.exitCode(), 1);
            QVERIFY(writer.readAllStandardError().contains("changed on disk"));
            QCOMPARE(temporaries(path), QStringList());
            QCOMPARE(readFile(path), applyEdits(r.log, markSentEdits({0}, kToday, SentVia::Bureau)));
            return;
        }
        QFAIL(qPrintable(QStringLiteral("no stop caught the writer with its copy (seed %1)").arg(m_seed)));
    }
};

QTEST_GUILESS_MAIN(TestLogWriter)
#include "tst_logwriter.moc"
