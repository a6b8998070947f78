// The offer to mark what the queue made sent: what it holds as outputs add to it and the log changes,
// and how it asks.

#include "log/LogReader.h"
#include "queue/SentOffer.h"

#include <QTest>

using namespace quorlet;
using namespace quorlet::queue;

namespace {

using Output = SentOffer::Output;

// A destination whose QSOs are the given records.
Destination made(const QString& call, const QList<qsizetype>& records, bool manager = false)
{
    Destination d;
    d.callsign = call;
    d.manager = manager;
    for (const qsizetype record : records)
        d.qsos.append({record, {}, {}, {}, {}});
    return d;
}

QList<adif::LogRecord> log(const QByteArray& adi)
{
    return adif::parseAdi(adi).log.records;
}

} // namespace

Q_DECLARE_METATYPE(quorlet::queue::SentOffer::Output)

class TestSentOffer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // What was made, in the words of the question and the button; the QSOs counted once each.
    void words_data()
    {
        QTest::addColumn<QList<Output>>("outputs"); // each made of the rows below, in turn
        QTest::addColumn<QList<qsizetype>>("counts");
        QTest::addColumn<int>("via"); // 0 direct, 1 bureau
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("button");

        QTest::newRow("envelopes printed")
            << QList<Output>{Output::EnvelopesPrinted} << QList<qsizetype>{270} << 0
            << "270 envelopes were printed and their 3 QSOs are not marked sent: mark them sent direct now?"
            << "Mark &these 2 sent…";
        QTest::newRow("written to PDF, via the bureau")
            << QList<Output>{Output::EnvelopesWritten} << QList<qsizetype>{2} << 1
            << "2 envelopes were written to PDF and their 3 QSOs are not marked sent: mark them sent via the bureau "
               "now?"
            << "Mark &these 2 sent…";
        QTest::newRow("printed, then written")
            << QList<Output>{Output::EnvelopesPrinted, Output::EnvelopesWritten} << QList<qsizetype>{2, 2} << 0
            << "4 envelopes were made and their 3 QSOs are not marked sent: mark them sent direct now?"
            << "Mark &these 2 sent…";
        QTest::newRow("envelopes, then labels of the same rows")
            << QList<Output>{Output::EnvelopesPrinted, Output::Labels} << QList<qsizetype>{2, 1} << 0
            << "2 envelopes and 1 label were made and their 3 QSOs are not marked sent: mark them sent direct now?"
            << "Mark &these 2 sent…";
    }
    void words()
    {
        QFETCH(QList<Output>, outputs);
        QFETCH(QList<qsizetype>, counts);
        QFETCH(int, via);
        QFETCH(QString, question);
        QFETCH(QString, button);
        SentOffer offer;
        for (qsizetype i = 0; i < outputs.size(); ++i)
            offer.add(outputs.at(i), counts.at(i),
                      {made(QStringLiteral("K1A"), {0, 4}), made(QStringLiteral("EA5XX"), {2}, true)});
        QCOMPARE(offer.question(via == 1 ? adif::SentVia::Bureau : adif::SentVia::Direct), question);
        QCOMPARE(offer.buttonText(), button);
        QCOMPARE(offer.records(), (QList<qsizetype>{0, 2, 4}));
    }

    void oneOfEach()
    {
        SentOffer offer;
        offer.add(Output::Labels, 1, {made(QStringLiteral("K1A"), {3})});
        QCOMPARE(offer.question(adif::SentVia::Direct),
                 QStringLiteral("1 label was made and its QSO is not marked sent: mark it sent direct now?"));
        QCOMPARE(offer.buttonText(), QStringLiteral("Mark &this one sent…"));
    }

    // A later output adds its rows; a row made again brings only the QSOs it did not have. The station
    // and its manager are different rows, whatever their calls.
    void laterOutputsAddToIt()
    {
        SentOffer offer;
        QVERIFY(offer.isEmpty());
        offer.add(Output::EnvelopesPrinted, 1, {made(QStringLiteral("K1A"), {0})});
        offer.add(Output::EnvelopesPrinted, 2,
                  {made(QStringLiteral("K1A"), {0, 5}), made(QStringLiteral("K1A"), {7}, true)});
        offer.add(Output::Labels, 0, {}); // nothing made: nothing changes
        QCOMPARE(offer.destinations().size(), 2);
        QCOMPARE(offer.destinations().at(0).qsos.size(), 2);
        QCOMPARE(offer.records(), (QList<qsizetype>{0, 5, 7}));
        QVERIFY(offer.question(adif::SentVia::Direct).startsWith(u"3 envelopes were printed and their 3 QSOs"));
    }

    // The log read again: the QSOs are found where they are now; those gone, marked sent or ignored
    // meanwhile leave the offer, and with the last of them the offer goes.
    void followsTheLog()
    {
        const QList<adif::LogRecord> before = log("<CALL:3>K1A<QSO_DATE:8>20240102<QSL_SENT:1>R<EOR>"
                                                  "<CALL:5>W1ABC<QSO_DATE:8>20240310<QSL_SENT:1>Q<EOR>"
                                                  "<CALL:4>3D2X<QSO_DATE:8>20240401<QSL_SENT:1>R<EOR>"
                                                  "<CALL:4>G4AA<QSO_DATE:8>20240402<QSL_SENT:1>R<EOR>");
        SentOffer offer;
        offer.add(Output::EnvelopesPrinted, 3,
                  {made(QStringLiteral("K1A"), {0}), made(QStringLiteral("W1ABC"), {1}),
                   made(QStringLiteral("EA5XX"), {2, 3}, true)});

        // A QSO put in front, K1A marked sent by the logging program, G4AA deleted.
        const QList<adif::LogRecord> after = log("<CALL:4>OK1A<QSO_DATE:8>20240101<QSL_SENT:1>R<EOR>"
                                                 "<CALL:3>K1A<QSO_DATE:8>20240102<QSL_SENT:1>Y<EOR>"
                                                 "<CALL:5>W1ABC<QSO_DATE:8>20240310<QSL_SENT:1>Q<EOR>"
                                                 "<CALL:4>3D2X<QSO_DATE:8>20240401<QSL_SENT:1>R<EOR>");
        offer.follow(before, after);
        QCOMPARE(offer.records(), (QList<qsizetype>{2, 3}));
        QCOMPARE(offer.destinations().size(), 2);
        QCOMPARE(offer.destinations().at(1).callsign, QStringLiteral("EA5XX"));

        // The rest ignored, or sent electronically only: nothing is left to offer.
        const QList<adif::LogRecord> done = log("<CALL:5>W1ABC<QSO_DATE:8>20240310<QSL_SENT:1>I<EOR>"
                                                "<CALL:4>3D2X<QSO_DATE:8>20240401<QSL_SENT:1>R<QSL_SENT_VIA:1>E<EOR>");
        offer.follow(after, done);
        QVERIFY(offer.isEmpty());
        offer.add(Output::Labels, 1, {made(QStringLiteral("K1A"), {0})});
        QVERIFY2(offer.question(adif::SentVia::Direct).startsWith(u"1 label was made"),
                 qPrintable(offer.question(adif::SentVia::Direct))); // the envelopes went with the offer
    }
};

QTEST_GUILESS_MAIN(TestSentOffer)
#include "tst_sentoffer.moc"
