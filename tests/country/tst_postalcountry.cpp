// The postal country of what a log or a lookup source gives as the country, from tables.

#include "country/PostalCountry.h"

#include <QFile>
#include <QTest>

using namespace quorlet;

// Checks how a country name or DXCC code turns into the country to write on an envelope. The first
// test reads the table file and compares it with the built-in one, which the lookups by text and
// by QSO then use. Those two are driven by rows: one looks up a single text, the other weighs a
// COUNTRY against a DXCC code. The last test parses a small table of its own with broken rows in
// it, and checks both the problems reported and what the remaining rows still answer.
class TestPostalCountry : public QObject
{
    Q_OBJECT

private slots:
    void shippedTableIsWhole();
    void postalCountry_data();
    void postalCountry();
    void ofQso_data();
    void ofQso();
    void tableProblems();
};

// The file in data/ reads without a problem, and the program has all of it built in.
void TestPostalCountry::shippedTableIsWhole()
{
    QFile file(QStringLiteral(QUORLET_SOURCE_DIR "/data/postal-countries.tsv"));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.errorString()));
    QStringList problems;
    const PostalCountries table = PostalCountries::fromText(QString::fromUtf8(file.readAll()), &problems);
    // Comparing with an empty list, and not just checking for emptiness, makes a failure show the
    // first problem's text.
    QCOMPARE(problems, QStringList());
    // Every entity of the ADIF DXCC enumeration (3.1.6): 402, deleted ones included, code 0 left out.
    QCOMPARE(table.entityCount(), 402);
    // Only the number of entities is compared, so this notices a built-in table that lacks rows
    // but not one whose texts differ.
    QCOMPARE(PostalCountries::builtIn().entityCount(), table.entityCount());
}

// Names match without regard to case, accents or surrounding spaces, and short forms such as
// "Is.", "Rep." and "St." count as the full word. A text made up of digits is taken as a code, so
// "001" is code 1, Canada. Whatever gives no postal country comes back exactly as it went in,
// capitals included, and that covers "999" and also "13", a known code whose entity has no single
// postal country.
void TestPostalCountry::postalCountry_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("postal");

    // The rows are plain UTF-8 literals, so a new case is one line: the row's name in the test
    // output, the text looked up and the postal country expected.
    const struct
    {
        const char* row;
        const char* text;
        const char* postal;
    } rows[] = {
        // DXCC entities that are part of a state.
        {"entity in capitals, as LoTW writes it", "SARDINIA", "Italy"},
        {"entity as a logger writes it", "Azores", "Portugal"},
        {"US state", "Alaska", "United States"},
        {"US island state", "HAWAII", "United States"},
        {"US territory with its own state code", "Puerto Rico", "United States"},
        {"UK nation", "Scotland", "United Kingdom"},
        {"entity abbreviated", "N. Cook Is.", "Cook Islands"},
        {"French overseas department", "Reunion I.", "France"},
        {"deleted entity of one state today", "GERMAN DEMOCRATIC REPUBLIC", "Germany"},
        // One country, many spellings.
        {"LoTW's name of the US", "UNITED STATES OF AMERICA", "United States"},
        {"USA", "usa", "United States"},
        {"U.S.A. with dots", "U.S.A.", "United States"},
        {"Fed. Rep. of Germany", "Fed. Rep. of Germany", "Germany"},
        {"Rep. of Korea", "Rep. of Korea", "South Korea"},
        {"St. and &", "St. Kitts & Nevis", "Saint Kitts and Nevis"},
        {"Dem. Rep. and a dropped the", "Dem. Rep. of Congo", "Democratic Republic of the Congo"},
        {"Sov. for sovereign", "UK Sov. Base Areas on Cyprus", "Cyprus"},
        {"Mt. for mount", "Mt. Athos", "Greece"},
        {"hyphen in a name", "Minami Tori-shima", "Japan"},
        {"without accents", "Cote d'Ivoire", "Côte d'Ivoire"},
        {"accents on the way in", "Åland Islands", "Åland Islands"},
        {"surrounding spaces", "  Sardinia ", "Italy"},
        // Countries already postal: only shouting is made the usual form.
        {"postal country", "Italy", "Italy"},
        {"postal country shouted", "ITALY", "Italy"},
        {"postal country in lower case", "germany", "Germany"},
        {"own postal service keeps its name", "GUERNSEY", "Guernsey"},
        // Names close to another's.
        {"Saint Martin is French", "Saint Martin", "France"},
        {"Sint Maarten is its own", "Sint Maarten", "Sint Maarten"},
        {"US Virgin Islands", "Virgin Is.", "United States"},
        {"British Virgin Islands", "British Virgin Is.", "British Virgin Islands"},
        {"Costa Rica's Cocos Island", "Cocos I.", "Costa Rica"},
        {"Australia's Cocos Islands", "Cocos (Keeling) Is.", "Australia"},
        {"Australia's Cocos Islands, short", "Cocos Islands", "Australia"},
        {"entity without its Is.", "Madeira", "Portugal"},
        // ADIF DXCC codes.
        {"code", "291", "United States"},
        {"code with leading zeros", "001", "Canada"},
        // Kept as it was.
        {"unknown country", "Ruritania", "Ruritania"},
        {"unknown country shouted", "RURITANIA", "RURITANIA"},
        {"a known name inside other text", "Berlin, Germany", "Berlin, Germany"},
        {"entity no single state's post serves", "ANTARCTICA", "ANTARCTICA"},
        {"code of such an entity", "13", "13"},
        {"unknown code", "999", "999"},
        {"empty", "", ""},
    };
    // fromUtf8 states the encoding outright, which the rows with accents, such as Côte d'Ivoire
    // and Åland Islands, depend on.
    for (const auto& r : rows)
        QTest::newRow(r.row) << QString::fromUtf8(r.text) << QString::fromUtf8(r.postal);
}

void TestPostalCountry::postalCountry()
{
    QFETCH(QString, text);
    QFETCH(QString, postal);
    // The qualified name reaches the function under test; unqualified, it would find this test
    // method, which takes no arguments.
    QCOMPARE(quorlet::postalCountry(text), postal);
}

// COUNTRY is tried first and wins when it is known, so Italy stays Italy beside code 291.
// Otherwise the DXCC code decides: the unknown "Sardegna" with 225 gives Italy. If that fails too,
// the COUNTRY text is kept as it was.
void TestPostalCountry::ofQso_data()
{
    QTest::addColumn<QString>("country");
    QTest::addColumn<QString>("dxcc");
    QTest::addColumn<QString>("postal");

    QTest::newRow("COUNTRY and DXCC agree") << "UNITED STATES OF AMERICA"
                                            << "291"
                                            << "United States";
    QTest::newRow("COUNTRY known wins over DXCC") << "Italy"
                                                  << "291"
                                                  << "Italy";
    QTest::newRow("DXCC alone") << ""
                                << "225"
                                << "Italy";
    QTest::newRow("DXCC for an unknown COUNTRY") << "Sardegna"
                                                 << "225"
                                                 << "Italy";
    QTest::newRow("unknown COUNTRY, unknown DXCC") << "Sardegna"
                                                   << "999"
                                                   << "Sardegna";
    QTest::newRow("COUNTRY no single post serves, DXCC the same") << "ANTARCTICA"
                                                                  << "13"
                                                                  << "ANTARCTICA";
    // The code is not handed back as text here: a QSO with only "13" gives an empty country, while
    // postalCountry("13") gives "13". The same goes for a code that is no number, so neither can
    // end up on an envelope.
    QTest::newRow("DXCC no single post serves") << ""
                                                << "13"
                                                << "";
    QTest::newRow("DXCC that is no number") << ""
                                            << "US"
                                            << "";
    QTest::newRow("neither") << ""
                             << ""
                             << "";
}

void TestPostalCountry::ofQso()
{
    QFETCH(QString, country);
    QFETCH(QString, dxcc);
    QFETCH(QString, postal);
    QCOMPARE(postalCountryOfQso(country, dxcc), postal);
}

// A row the table cannot take is named and left out; the others are read.
void TestPostalCountry::tableProblems()
{
    const QString text = QStringLiteral("# comment\r\n"
                                        "\r\n"
                                        "225\tSARDINIA\tItaly\t\tSardegna\r\n"
                                        "248\tITALY\tItaly\n"
                                        "13\tANTARCTICA\t-\n"
                                        "1\tCANADA\n"
                                        "x1\tSOMEWHERE\tItaly\n"
                                        "225\tSARDINIA TWICE\tItaly\n"
                                        "2\tABU AIL IS.\tYemen\tgone\n"
                                        "3\tSardinia\tFrance\n"
                                        "4\tSOUTH POLE\tAntarctica\t\tAntarctica\n");
    QStringList problems;
    const PostalCountries table = PostalCountries::fromText(text, &problems);
    QCOMPARE(problems, (QStringList{
                           QStringLiteral("line 6: 2 columns, not 3 to 5"),
                           QStringLiteral("line 7: \"x1\" is no DXCC code"),
                           QStringLiteral("line 8: code 225 comes twice"),
                           QStringLiteral("line 9: \"gone\" in the deleted column"),
                           QStringLiteral("line 10: \"Sardinia\" is already the name of Italy"),
                           QStringLiteral("line 11: \"Antarctica\" is already the name of \"-\""),
                       }));
    // Codes 225, 248 and 13 remain. The second row for 225 is dropped and the first one stands.
    QCOMPARE(table.entityCount(), 3);
    // "Sardegna" is the last field of a line ending in \r\n, so this match also shows that the
    // carriage return is not taken into the name.
    QCOMPARE(table.postalCountry(QStringLiteral("sardegna")), QStringLiteral("Italy"));
    QCOMPARE(table.postalCountry(QStringLiteral("248")), QStringLiteral("Italy"));
    // The entity is in the table and counted, but its "-" gives an empty postal country.
    QCOMPARE(table.postalCountryOfDxcc(13), QString());
    // A rejected row leaves nothing behind: the name is unknown to this table and comes back in
    // capitals, where the built-in table would know the country.
    QCOMPARE(table.postalCountry(QStringLiteral("CANADA")), QStringLiteral("CANADA"));
}

QTEST_GUILESS_MAIN(TestPostalCountry)
#include "tst_postalcountry.moc"
