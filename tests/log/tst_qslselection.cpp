#include "log/LogReader.h"
#include "log/QslSelection.h"

#include <QTest>

using namespace quorlet::adif;

Q_DECLARE_METATYPE(quorlet::adif::QslFilter)

namespace {

// A QSO with the given QSL fields, as a log holds it; a null text leaves the field out.
LogRecord qso(const QString& sent, const QString& rcvd = QString(), const QString& via = QString(),
              const QString& date = QString())
{
    QByteArray adi = "<CALL:3>K1A";
    const QList<std::pair<QByteArray, QString>> values{
        {"QSL_SENT", sent}, {"QSL_RCVD", rcvd}, {"QSL_SENT_VIA", via}, {"QSO_DATE", date}};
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

        const QString none;
        const auto requested = QslFilter::Requested;
        const auto received = QslFilter::Received;
        const auto unsent = QslFilter::Unsent;
        QTest::newRow("requested: R") << "R" << none << none << requested << true;
        QTest::newRow("requested: Q") << "Q" << none << none << requested << true;
        QTest::newRow("requested: lower case, padded") << " r " << none << none << requested << true;
        QTest::newRow("requested: N") << "N" << none << none << requested << false;
        QTest::newRow("requested: already sent") << "Y" << none << none << requested << false;
        QTest::newRow("requested: no QSL_SENT") << none << none << none << requested << false;
        QTest::newRow("requested: electronic only") << "R" << none << "E" << requested << false;
        QTest::newRow("requested: by bureau") << "R" << none << "B" << requested << true;
        QTest::newRow("received: Y, not sent") << "N"
                                               << "Y" << none << received << true;
        QTest::newRow("received: V, no QSL_SENT") << none << "v" << none << received << true;
        QTest::newRow("received: Y, requested") << "R"
                                                << "Y" << none << received << true;
        QTest::newRow("received: already sent") << "Y"
                                                << "Y" << none << received << false;
        QTest::newRow("received: ignored") << "I"
                                           << "Y" << none << received << false;
        QTest::newRow("received: electronic") << "N"
                                              << "Y"
                                              << "e" << received << false;
        QTest::newRow("received: card not received") << "R"
                                                     << "N" << none << received << false;
        QTest::newRow("received: requested only") << "N"
                                                  << "R" << none << received << false;
        QTest::newRow("unsent: N") << "N" << none << none << unsent << true;
        QTest::newRow("unsent: no QSL_SENT") << none << none << none << unsent << true;
        QTest::newRow("unsent: empty QSL_SENT") << "" << none << none << unsent << true;
        QTest::newRow("unsent: ignored") << "i" << none << none << unsent << false;
        QTest::newRow("unsent: electronic") << none << none << "E" << unsent << false;
        QTest::newRow("unsent: requested") << "R" << none << none << unsent << false;
        QTest::newRow("unsent: already sent") << "Y" << none << none << unsent << false;
    }

    void owedCard()
    {
        QFETCH(QString, sent);
        QFETCH(QString, rcvd);
        QFETCH(QString, via);
        QFETCH(QslFilter, filter);
        QFETCH(bool, owed);
        QCOMPARE(isOwedCard(qso(sent, rcvd, via), filter), owed);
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
};

QTEST_GUILESS_MAIN(TestQslSelection)
#include "tst_qslselection.moc"
