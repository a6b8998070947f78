// The main window's rules that need no window, from tables.

#include "control/MainWindowRules.h"

#include <QTest>

using namespace quorlet;

// Checks the window's text and placement rules as plain functions, each fed from a table of inputs
// and expected results. Qt Test calls every _data method first and then runs the method of the
// same name once per row, fetching the columns by name. The first tests cover how texts are
// joined: envelope rows, caption and version line. Then come the lookup of a printer by name, the
// lines made from the user's own station, and the arithmetic that puts the window beside the
// office window. The rows share no state, so their order does not matter.
class TestWindowRules : public QObject
{
    Q_OBJECT

private slots:
    void envelopeRows_data();
    void envelopeRows();
    void caption_data();
    void caption();
    void about_data();
    void about();
    void printerIndex_data();
    void printerIndex();
    void myStation_data();
    void myStation();
    void placeBesideEnvelope_data();
    void placeBesideEnvelope();
};

// Row 1 is the name, followed by two spaces and the callsign when printCallsign is set. The spaces
// depend on the flag alone, so a cleared name gives "  W1AW" and an empty callsign leaves "John
// Smith  ". Nothing is trimmed: " J. Smith " and "w1aw " end up with three spaces between them.
void TestWindowRules::envelopeRows_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("printCallsign");
    QTest::addColumn<QString>("callsign");
    QTest::addColumn<QString>("row1");

    QTest::newRow("name alone") << "John Smith" << false << "W1AW"
                                << "John Smith";
    QTest::newRow("name and callsign") << "John Smith" << true << "W1AW"
                                       << "John Smith  W1AW";
    QTest::newRow("cleared name keeps the callsign") << "" << true << "W1AW"
                                                     << "  W1AW";
    QTest::newRow("empty callsign box") << "John Smith" << true << ""
                                        << "John Smith  ";
    QTest::newRow("texts as they stand") << " J. Smith " << true << "w1aw "
                                         << " J. Smith   w1aw ";
}

void TestWindowRules::envelopeRows()
{
    QFETCH(QString, name);
    QFETCH(bool, printCallsign);
    QFETCH(QString, callsign);
    QFETCH(QString, row1);

    EnvelopeLines lines;
    lines.text = {name, "225 Main Street", "Newington, CT 06111", "United States"};
    lines.printCallsign = printCallsign;
    // Only row 1 ever carries the callsign.
    QCOMPARE(lines.rows(callsign), QStringList({row1, "225 Main Street", "Newington, CT 06111", "United States"}));
    // Table rows count from 1 while the list from rows() counts from 0: the name is element 0 and
    // table row 1, the country element 3 and table row 4.
    QCOMPARE(EnvelopeLines::tableRow(EnvelopeLines::DestName), 1);
    QCOMPARE(EnvelopeLines::tableRow(EnvelopeLines::Country), 4);
}

// The flags decide, not the texts: the "neither" row has both names filled in and still gives the
// bare title. Either flag adds " - ", then come the user name and the document in brackets. An
// open document without a name loses its brackets but keeps the dash.
void TestWindowRules::caption_data()
{
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<QString>("userName");
    QTest::addColumn<bool>("documentOpen");
    QTest::addColumn<QString>("docName");
    QTest::addColumn<QString>("caption");

    QTest::newRow("neither") << false << "W1AW" << false << "Envelope D2U.docx"
                             << "Quorlet";
    QTest::newRow("logged in") << true << "W1AW" << false << "Envelope D2U.docx"
                               << "Quorlet - W1AW";
    QTest::newRow("document open") << false << "W1AW" << true << "Envelope D2U.docx"
                                   << "Quorlet - (Envelope D2U.docx)";
    QTest::newRow("both, no space before the bracket") << true << "W1AW" << true << "Envelope D2U.docx"
                                                       << "Quorlet - W1AW(Envelope D2U.docx)";
    QTest::newRow("user name as typed") << true << " W1AW " << false << ""
                                        << "Quorlet -  W1AW ";
    QTest::newRow("open document without a name") << false << "" << true << ""
                                                  << "Quorlet - ";
}

void TestWindowRules::caption()
{
    QFETCH(bool, loggedIn);
    QFETCH(QString, userName);
    QFETCH(bool, documentOpen);
    QFETCH(QString, docName);
    QFETCH(QString, caption);

    QCOMPARE(captionText(loggedIn, userName, documentOpen, docName), caption);
}

// "Ver " stays, with its trailing space, even when there is no version. The brackets appear only
// with a company, and do not depend on the version.
void TestWindowRules::about_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("company");
    QTest::addColumn<QString>("line");

    QTest::newRow("both") << "1.2.0.0"
                          << "JA1XYZ"
                          << "Ver 1.2.0.0(JA1XYZ)";
    QTest::newRow("no company") << "1.2.0.0"
                                << ""
                                << "Ver 1.2.0.0";
    QTest::newRow("no version record") << ""
                                       << ""
                                       << "Ver ";
    QTest::newRow("company alone") << ""
                                   << "JA1XYZ"
                                   << "Ver (JA1XYZ)";
}

void TestWindowRules::about()
{
    QFETCH(QString, version);
    QFETCH(QString, company);
    QFETCH(QString, line);

    QCOMPARE(aboutLine(version, company), line);
}

void TestWindowRules::printerIndex_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("index");

    QTest::newRow("first") << "Alpha" << 0;
    QTest::newRow("letter case ignored") << "BETA_QUEUE" << 1;
    // "gamma" fits both Gamma at 2 and GAMMA at 3 once case is ignored, and the lower index wins.
    QTest::newRow("first of two that differ in case only") << "gamma" << 2;
    QTest::newRow("not there") << "Delta" << -1;
    QTest::newRow("a part of a name") << "Alp" << -1;
    QTest::newRow("none (print to file)") << "" << -1;
}

void TestWindowRules::printerIndex()
{
    QFETCH(QString, name);
    QFETCH(int, index);

    // The namespace is needed: inside this method the plain name finds the test's own
    // printerIndex, which takes no arguments.
    QCOMPARE(quorlet::printerIndex({"Alpha", "beta_queue", "Gamma", "GAMMA"}, name), index);
}

void TestWindowRules::myStation_data()
{
    QTest::addColumn<QStringList>("fields"); // call, name, address 1, address 2, country
    QTest::addColumn<QStringList>("sender");
    QTest::addColumn<QStringList>("label");

    QTest::newRow("all five") << QStringList{"DL1ABC", "Jörg Müller", "Hauptstraße 1", "12345 Köln", "Germany"}
                              << QStringList{"DL1ABC", "Jörg Müller", "Hauptstraße 1", "12345 Köln", "Germany"}
                              << QStringList{"Jörg Müller  DL1ABC", "Hauptstraße 1", "12345 Köln", "Germany"};
    // Fields that are empty after trimming leave no blank line. With no name, the label starts
    // with plain "W1AW", without the two joining spaces that an envelope row would keep.
    QTest::newRow("gaps closed, spaces trimmed")
        << QStringList{" W1AW ", "", "225 Main St", "  ", "Newington, CT 06111"}
        << QStringList{"W1AW", "225 Main St", "Newington, CT 06111"}
        << QStringList{"W1AW", "225 Main St", "Newington, CT 06111"};
    QTest::newRow("empty: nothing") << QStringList{"", " ", "", "", ""} << QStringList{} << QStringList{};
}

void TestWindowRules::myStation()
{
    QFETCH(QStringList, fields);
    QFETCH(QStringList, sender);
    QFETCH(QStringList, label);

    // The braces fill the members by position, so the order of the fields in the table has to
    // match the order in MyStation.
    const MyStation station{fields[0], fields[1], fields[2], fields[3], fields[4]};
    QCOMPARE(senderLines(station), sender);
    QCOMPARE(labels::addressLabelLines(returnAddressLabel(station)), label);
}

void TestWindowRules::placeBesideEnvelope_data()
{
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QRect>("office");
    QTest::addColumn<QPoint>("placed");

    const QRect wide(0, 0, 1920, 1080);
    // The window is 470 x 250.
    QTest::newRow("right of the office window") << wide << QRect(0, 0, 1000, 550) << QPoint(1000, 0);
    // The office window ends at 920 + 1000 = 1920, the screen's edge, so the window goes left: 920
    // - 470 = 450.
    QTest::newRow("left of it when the right is full") << wide << QRect(920, 0, 1000, 550) << QPoint(450, 0);
    // Neither side has 470 free, so the window goes under the office window, at y = 500, and ends
    // at 750 of 1080.
    QTest::newRow("below it when it spans the screen") << wide << QRect(0, 0, 1920, 500) << QPoint(0, 500);
    // Right of the office window starts at 200 + 1000 = 1200. Level with its top at 900 the window
    // would end at 1150, so it moves up to 1080 - 250 = 830.
    QTest::newRow("slid along its edge onto the screen") << wide << QRect(200, 900, 1000, 180) << QPoint(1200, 830);
    // The address of a maximised office is at 854-1311 x 307-473: the window goes left of it.
    QTest::newRow("maximised office: left of the address") << wide << wide << QPoint(384, 307);
    // No room beside it: above the address (below 307), the screen's edge kept.
    QTest::newRow("maximised on a small screen: above the address")
        << QRect(0, 0, 800, 600) << QRect(0, 0, 800, 600) << QPoint(330, 57);
    // The screen covers x from 1920 to 3200. To the right the window would end at 2920 + 470 =
    // 3390, and to the left it would start at 1450, on another screen, so it goes below.
    QTest::newRow("second screen: below the office window")
        << QRect(1920, 0, 1280, 1024) << QRect(1920, 0, 1000, 550) << QPoint(1920, 550);
    // An empty office rectangle centres the window: (1920 - 470) / 2 = 725 and (1080 - 250) / 2 =
    // 415.
    QTest::newRow("no office window: centred") << wide << QRect() << QPoint(725, 415);
}

void TestWindowRules::placeBesideEnvelope()
{
    QFETCH(QRect, screen);
    QFETCH(QRect, office);
    QFETCH(QPoint, placed);

    // The expected points in the table are worked out for this size, so a change here means
    // working them out again.
    const QSize outer(470, 250);
    const QPoint at = quorlet::placeBesideEnvelope(office, outer, screen);
    QCOMPARE(at, placed);
    QVERIFY(screen.contains(QRect(at, outer)));
    // Covering part of a maximised office window is allowed, but covering its address is not.
    // Without an office window there is no address to keep clear.
    if (!office.isEmpty())
        QVERIFY(!QRect(at, outer).intersects(envelopeAddressArea(office)));
}

// No application object is created, so code tested here must not need one.
QTEST_APPLESS_MAIN(TestWindowRules)
#include "tst_windowrules.moc"
