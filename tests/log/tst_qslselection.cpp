#include "LogTestSupport.h"
#include "log/LogReader.h"
#include "log/QslSelection.h"

#include <QTest>

using namespace quorlet::adif;
using namespace quorlet::adif::test;

Q_DECLARE_METATYPE(quorlet::adif::QslFilter)

namespace {

// A QSO with the given QSL fields, as a log holds it; a null text leaves the field out. `more` holds
// further fields as NAME=value.
LogRecord qso(const QString& sent, const QString& rcvd = QString(), const QString& via = QString(),
              const QString& date = QString(), const QStringList& more = {})
{
    QByteArray adi = "<CALL:3>K1A";
    QList<std::pair<QByteArray, QString>> values{
        {"QSL_SENT", sent}, {"QSL_RCVD", rcvd}, {"QSL_SENT_VIA", via}, {"QSO_DATE", date}};
    for (const QString& field : more)
        values.append({field.section(u'=', 0, 0).toLatin1(), field.section(u'=', 1)});
    for (const auto& [name, value] : values) {
        if (!value.isNull())
            adi += '<' + name + ':' + QByteArray::number(value.toUtf8().size()) + '>' + value.toUtf8();
    }
    const ReadResult r = parseAdi(adi + "<EOR>");
    return r.ok() ? r.log.records.value(0) : LogRecord();
}

} // namespace

class TestQslSelection : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void owedCard_data()
    {
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("rcvd");
        QTest::addColumn<QString>("via");
        QTest::addColumn<QslFilter>("filter");
        QTest::addColumn<bool>("owed");
        QTest::addColumn<QStringList>("more");

        const QString none;
        const auto requested = QslFilter::Requested;
        const auto received = QslFilter::Received;
        const auto unsent = QslFilter::Unsent;
        QTest::newRow("requested: R") << "R" << none << none << requested << true << QStringList{};
        QTest::newRow("requested: Q") << "Q" << none << none << requested << true << QStringList{};
        QTest::newRow("requested: lower case, padded") << " r " << none << none << requested << true << QStringList{};
        QTest::newRow("requested: N") << "N" << none << none << requested << false << QStringList{};
        QTest::newRow("requested: already sent") << "Y" << none << none << requested << false << QStringList{};
        QTest::newRow("requested: no QSL_SENT") << none << none << none << requested << false << QStringList{};
        QTest::newRow("requested: electronic only") << "R" << none << "E" << requested << false << QStringList{};
        QTest::newRow("requested: by bureau") << "R" << none << "B" << requested << true << QStringList{};
        QTest::newRow("received: Y, not sent") << "N"
                                               << "Y" << none << received << true << QStringList{};
        QTest::newRow("received: V, no QSL_SENT") << none << "v" << none << received << true << QStringList{};
        QTest::newRow("received: Y, requested") << "R"
                                                << "Y" << none << received << true << QStringList{};
        QTest::newRow("received: already sent") << "Y"
                                                << "Y" << none << received << false << QStringList{};
        QTest::newRow("received: ignored") << "I"
                                           << "Y" << none << received << false << QStringList{};
        QTest::newRow("received: electronic") << "N"
                                              << "Y"
                                              << "e" << received << false << QStringList{};
        QTest::newRow("received: card not received") << "R"
                                                     << "N" << none << received << false << QStringList{};
        QTest::newRow("received: requested only") << "N"
                                                  << "R" << none << received << false << QStringList{};
        // A card received counts, also when LoTW confirmed the QSO too; an electronic confirmation owes none.
        QTest::newRow("received: by card, LoTW as well")
            << "N"
            << "Y" << none << received << true << QStringList{"QSL_RCVD_VIA=B", "LOTW_QSL_RCVD=Y"};
        QTest::newRow("received: electronically")
            << none << "Y" << none << received << false << QStringList{"QSL_RCVD_VIA=e"};
        QTest::newRow("received: LoTW only")
            << "N" << none << none << received << false << QStringList{"LOTW_QSL_RCVD=Y", "EQSL_QSL_RCVD=V"};
        QTest::newRow("unsent: N") << "N" << none << none << unsent << true << QStringList{};
        QTest::newRow("unsent: no QSL_SENT") << none << none << none << unsent << true << QStringList{};
        QTest::newRow("unsent: empty QSL_SENT") << "" << none << none << unsent << true << QStringList{};
        QTest::newRow("unsent: ignored") << "i" << none << none << unsent << false << QStringList{};
        QTest::newRow("unsent: electronic") << none << none << "E" << unsent << false << QStringList{};
        QTest::newRow("unsent: requested") << "R" << none << none << unsent << false << QStringList{};
        QTest::newRow("unsent: already sent") << "Y" << none << none << unsent << false << QStringList{};
    }

    void owedCard()
    {
        QFETCH(QString, sent);
        QFETCH(QString, rcvd);
        QFETCH(QString, via);
        QFETCH(QslFilter, filter);
        QFETCH(bool, owed);
        QFETCH(QStringList, more);
        QCOMPARE(isOwedCard(qso(sent, rcvd, via, QString(), more), filter), owed);
    }

    void dateRange_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QList<qsizetype>>("selected");

        QTest::newRow("no range: dateless QSOs too") << QDate() << QDate() << QList<qsizetype>{0, 1, 2, 3, 4, 6};
        QTest::newRow("from, inclusive") << QDate(2024, 6, 15) << QDate() << QList<qsizetype>{1, 2};
        QTest::newRow("to, inclusive") << QDate() << QDate(2024, 6, 15) << QList<qsizetype>{0, 1};
        QTest::newRow("both") << QDate(2024, 1, 2) << QDate(2024, 12, 30) << QList<qsizetype>{1};
        QTest::newRow("empty range") << QDate(2025, 1, 1) << QDate(2024, 1, 1) << QList<qsizetype>{};
    }

    void dateRange()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QList<qsizetype>, selected);
        const QString none;
        const QList<LogRecord> log{qso("R", none, none, "20240101"),   qso("R", none, none, "20240615"),
                                   qso("Q", none, none, "20241231"),   qso("R"),
                                   qso("R", none, none, "2024-06-15"), qso("Y", none, none, "20240615"),
                                   qso("R", none, none, "20241340")};
        QCOMPARE(selectQsos(log, {QslFilter::Requested, from, to}), selected);
    }

    // A confirmation service's download: its QSL_RCVD is that service's confirmation, which owes no card.
    void downloadsOweNoCardForReceived_data()
    {
        QTest::addColumn<QByteArray>("log");
        QTest::addColumn<int>("source");
        QTest::addColumn<QList<qsizetype>>("received");

        QTest::newRow("LoTW download") << readFile(fixture(QStringLiteral("lotw-report.adi")))
                                       << int(LogSource::LotwReport) << QList<qsizetype>{};
        QTest::newRow("eQSL inbox") << QByteArray("Received eQSLs for K9CTS\n<PROGRAMID:21>eQSL.cc DownloadInBox\n"
                                                  "<ADIF_Ver:5>3.1.0\n<EOH>\n"
                                                  "<CALL:5>II2GM<QSL_SENT:1>Y<QSL_SENT_VIA:1>E<QSL_RCVD:1>Y<EOR>\n"
                                                  "<CALL:5>W9ILY<QSL_RCVD:1>Y<EOR>\n")
                                    << int(LogSource::EqslReport) << QList<qsizetype>{};
        QTest::newRow("a logbook") << QByteArray("<PROGRAMID:7>Log4OM2 <EOH><CALL:3>K1A<QSL_RCVD:1>Y<EOR>")
                                   << int(LogSource::Logbook) << QList<qsizetype>{0};
        QTest::newRow("LoTW named in the free text only")
            << QByteArray("LoTW\n<EOH><CALL:3>K1A<QSL_RCVD:1>Y<EOR>") << int(LogSource::Logbook) << QList<qsizetype>{0};
        QTest::newRow("PROGRAMID in a record, no header")
            << QByteArray("<PROGRAMID:4>LoTW<CALL:3>K1A<QSL_RCVD:1>Y<EOR>") << int(LogSource::Logbook)
            << QList<qsizetype>{0};
    }

    void downloadsOweNoCardForReceived()
    {
        QFETCH(QByteArray, log);
        QFETCH(int, source);
        QFETCH(QList<qsizetype>, received);
        const ReadResult r = parseAdi(log);
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(int(logSource(r.log)), source);
        QCOMPARE(selectQsos(r.log, {QslFilter::Received, {}, {}}), received);
    }

    void counts_data()
    {
        QTest::addColumn<QByteArray>("log");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("allSent");

        const QByteArray mixed = "<QSO_DATE:8>20240101<QSL_SENT:1>R<EOR>"
                                 "<QSO_DATE:8>20240201<QSL_SENT:1>N<QSL_RCVD:1>Y<EOR>"
                                 "<QSO_DATE:8>20240301<QSL_RCVD:1>Y<QSL_RCVD_VIA:1>E<EOR>"
                                 "<QSO_DATE:8>20240401<LOTW_QSL_RCVD:1>Y<EOR>"
                                 "<QSO_DATE:8>20240501<QSL_SENT:1>Y<LOTW_QSL_RCVD:1>Y<EOR>"
                                 "<QSO_DATE:8>20240601<QSL_SENT:1>Q<QSL_RCVD:1>V<EOR>"
                                 "<QSO_DATE:8>20240701<QSL_SENT:1>N<EQSL_QSL_RCVD:1>Y<EOR>"
                                 "<QSL_SENT:1>I<QSL_RCVD:1>Y<EOR>";
        QTest::newRow("every filter and every reason")
            << mixed << QDate() << QDate()
            << "8 QSOs read: requested 2 · received 2 · unsent 4; not counted as received cards: "
               "1 LoTW confirmation, 1 eQSL confirmation, 1 electronic confirmation"
            << false;
        QTest::newRow("in a date range")
            << mixed << QDate(2024, 3, 1) << QDate(2024, 6, 30)
            << "8 QSOs read, 4 in the date range: requested 1 · received 1 · unsent 2; not counted as received "
               "cards: 1 LoTW confirmation, 1 electronic confirmation"
            << false;
        // Sent on paper, or electronically only: every one is sent, in the range too.
        QTest::newRow("every QSO sent, Log4OM export")
            << readFile(fixture(QStringLiteral("log4om.adi"))) << QDate() << QDate()
            << "2 QSOs read: requested 0 · received 0 · unsent 0" << true;
        QTest::newRow("every QSO in the range sent")
            << mixed << QDate(2024, 5, 1) << QDate(2024, 5, 31)
            << "8 QSOs read, 1 in the date range: requested 0 · received 0 · unsent 0" << true;
        // Ignored is not sent.
        QTest::newRow("sent and ignored") << QByteArray("<QSL_SENT:1>Y<EOR><QSL_SENT:1>I<EOR>") << QDate() << QDate()
                                          << "2 QSOs read: requested 0 · received 0 · unsent 0" << false;
        // Received finds none: the words hold all the same.
        QTest::newRow("LoTW download") << readFile(fixture(QStringLiteral("lotw-report.adi"))) << QDate() << QDate()
                                       << "3 QSOs read: requested 0 · received 0 · unsent 3; not counted as received "
                                          "cards: 3 LoTW confirmations"
                                       << false;
        QTest::newRow("one QSO") << QByteArray("<QSL_SENT:1>R<EOR>") << QDate() << QDate()
                                 << "1 QSO read: requested 1 · received 0 · unsent 0" << false;
        QTest::newRow("empty log") << QByteArray() << QDate() << QDate()
                                   << "0 QSOs read: requested 0 · received 0 · unsent 0" << false;
    }

    // The counts are what each filter selects.
    void counts()
    {
        QFETCH(QByteArray, log);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QString, text);
        QFETCH(bool, allSent);
        const ReadResult r = parseAdi(log);
        QVERIFY2(r.ok(), qPrintable(r.error));
        const QslCounts counts = countQsos(r.log, {QslFilter::Unsent, from, to});
        QCOMPARE(countsText(counts), text);
        QCOMPARE(counts.allSent(), allSent);
        for (const QslFilter filter : {QslFilter::Requested, QslFilter::Received, QslFilter::Unsent}) {
            QCOMPARE(counts.of(filter), selectQsos(r.log, {filter, from, to}).size());
            QCOMPARE(counts.outside(filter), selectQsos(r.log, {filter, {}, {}}).size() - counts.of(filter));
        }
    }

    // What the empty table's place says when the chosen filter finds nothing: true of the whole log,
    // and of what the dates hide.
    void whyNone_data()
    {
        QTest::addColumn<QByteArray>("log");
        QTest::addColumn<QslFilter>("filter");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("allDates");

        const auto requested = QslFilter::Requested;
        const auto received = QslFilter::Received;
        const QDate jan1(2026, 1, 1);
        const QDate jan31(2026, 1, 31);
        const QDate jan10(2026, 1, 10);
        const QByteArray year = "<QSO_DATE:8>20260110<QSL_SENT:1>Y<EOR>"
                                "<QSO_DATE:8>20250301<QSL_SENT:1>R<EOR>"
                                "<QSO_DATE:8>20250302<QSL_SENT:1>R<EOR>"
                                "<QSO_DATE:8>20250401<QSL_SENT:1>N<EOR>"
                                "<QSO_DATE:8>20260120<QSL_SENT:1>N<EOR>";
        QTest::newRow("another filter finds some") << QByteArray("<QSL_SENT:1>N<EOR>") << requested << QDate()
                                                   << QDate() << "No QSO of this log is requested." << false;
        QTest::newRow("none owed, one ignored")
            << QByteArray("<QSL_SENT:1>I<EOR>") << requested << QDate() << QDate()
            << "No QSO of this log is requested. Nor does another filter find one: no card is owed." << false;
        QTest::newRow("every QSO sent") << QByteArray("<QSL_SENT:1>Y<EOR>") << requested << QDate() << QDate()
                                        << "Every QSO in this log is already marked sent: no card is owed." << false;
        QTest::newRow("the dates hide the filter's QSOs")
            << year << requested << jan1 << jan31
            << "No QSO of this log between 2026-01-01 and 2026-01-31 is requested. 2 requested QSOs are outside "
               "these dates."
            << true;
        QTest::newRow("one hidden") << QByteArray("<QSO_DATE:8>20250301<QSL_SENT:1>R<EOR>") << requested << jan1
                                    << jan31
                                    << "No QSO of this log between 2026-01-01 and 2026-01-31 is requested. 1 requested "
                                       "QSO is outside these dates."
                                    << true;
        QTest::newRow("every QSO in the dates sent, the filter's outside")
            << year << requested << jan10 << jan10
            << "Every QSO of this log between 2026-01-10 and 2026-01-10 is already marked sent. 2 requested QSOs are "
               "outside these dates."
            << true;
        QTest::newRow("every QSO in the dates sent, other filters' outside")
            << year << received << jan10 << jan10
            << "Every QSO of this log between 2026-01-10 and 2026-01-10 is already marked sent. Outside these dates: "
               "requested 2 · unsent 2."
            << true;
        QTest::newRow("another filter in the dates, more outside")
            << year << received << jan1 << jan31
            << "No QSO of this log between 2026-01-01 and 2026-01-31 is received. Outside these dates: requested 2 "
               "· unsent 1."
            << true;
        QTest::newRow("no filter in the dates, another outside")
            << QByteArray("<QSO_DATE:8>20250301<QSL_SENT:1>R<EOR>") << received << jan1 << jan31
            << "No QSO of this log between 2026-01-01 and 2026-01-31 is received. Nor does another filter find one "
               "in these dates. Outside these dates: requested 1."
            << true;
        QTest::newRow("none owed in or outside the dates")
            << QByteArray("<QSO_DATE:8>20250101<QSL_SENT:1>I<EOR>") << requested << jan1 << jan31
            << "No QSO of this log between 2026-01-01 and 2026-01-31 is requested. Nor does another filter find one: "
               "no card is owed."
            << false;
        QTest::newRow("every QSO in the dates sent, none owed outside")
            << QByteArray("<QSO_DATE:8>20260110<QSL_SENT:1>Y<EOR><QSO_DATE:8>20250101<QSL_SENT:1>I<EOR>") << requested
            << jan1 << jan31
            << "Every QSO of this log between 2026-01-01 and 2026-01-31 is already marked sent: no card is owed."
            << false;
    }

    void whyNone()
    {
        QFETCH(QByteArray, log);
        QFETCH(QslFilter, filter);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QString, text);
        QFETCH(bool, allDates);
        const ReadResult r = parseAdi(log);
        QVERIFY2(r.ok(), qPrintable(r.error));
        const QslCounts counts = countQsos(r.log, {filter, from, to});
        QCOMPARE(counts.of(filter), 0);
        const WhyNone why = quorlet::adif::whyNone(counts, filter, from, to);
        QCOMPARE(why.text, text);
        QCOMPARE(why.allDates, allDates);
    }
};

QTEST_GUILESS_MAIN(TestQslSelection)
#include "tst_qslselection.moc"
