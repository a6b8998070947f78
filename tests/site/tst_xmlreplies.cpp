/*
 * Feeds XML replies, saved or built in place, to the parsers of two lookup services and checks the
 * result that would go on an envelope. A reply passes through two steps: the parser fills a plain
 * record or names a problem, and a second function turns that into a status, a reason, an address
 * and QSL data. The rules both services rely on, for home callsigns and for city lines, are tested
 * on their own. All of it works on values in memory, so neither network nor event loop takes part
 * and rows do not affect one another.
 */
#include "site/HamQthReply.h"
#include "site/HomeCallsign.h"
#include "site/PostalOrder.h"
#include "site/QrzXmlReply.h"
#include "site/XmlReply.h"

#include <QFile>
#include <QtTest>

using namespace quorlet;

Q_DECLARE_METATYPE(LookupResult::Status)

namespace {

// An unreadable file ends the whole run. An empty array in its place would be refused like any bad
// reply, and a row that expects a refusal could then pass for the wrong reason.
QByteArray fixture(const QString& name)
{
    QFile file(QStringLiteral(QUORLET_TEST_DATA_DIR "/xml/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read fixture %s", qPrintable(name));
    return file.readAll();
}

// The fields are inserted as raw XML, so a caller has to escape its text and may pass entities or
// CDATA on purpose.
QByteArray hamQthSearch(const QByteArray& fields)
{
    return "<?xml version=\"1.0\"?><HamQTH version=\"2.8\" xmlns=\"https://www.hamqth.com\"><search>" + fields +
           "</search></HamQTH>";
}

// The default session holds a key and no error, as in a reply that succeeded. Fields are raw XML
// here too.
QByteArray qrzCallsign(const QByteArray& fields, const QByteArray& session = "<Key>k1</Key>")
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\" ?><QRZDatabase version=\"1.34\"><Callsign>" + fields +
           "</Callsign><Session>" + session + "</Session></QRZDatabase>";
}

// `address` is name, address1, address2, country; `qsl` route, mail, eQSL, LoTW; either empty for none.
void compareResult(const LookupResult& result, LookupResult::Status status, const QString& reason,
                   const QStringList& address, const QStringList& qsl)
{
    QCOMPARE(result.status, status);
    // An empty expected reason matches any text. Whether there is a reason at all is settled by
    // the next line: a found station has none, and each other status must explain itself.
    QVERIFY2(result.reason.contains(reason), qPrintable(result.reason));
    QCOMPARE(result.reason.isEmpty(), status == LookupResult::Status::Found);
    // An empty list stands for no address, so the optional must be empty too, not filled with
    // empty strings.
    QCOMPARE(result.address.has_value(), !address.isEmpty());
    if (result.address) {
        const StationAddress& a = *result.address;
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE((QStringList{a.name, a.address1, a.address2, a.country}), address);
    }
    // Unlike an empty list, a list of four empty strings expects QSL data to be present, with
    // nothing known in it.
    QCOMPARE(result.qsl.has_value(), !qsl.isEmpty());
    if (result.qsl)
        QCOMPARE((QStringList{result.qsl->route, result.qsl->byMail, result.qsl->byEqsl, result.qsl->lotw}), qsl);
}

} // namespace

// The pure rules of the XML sources: home callsign, postal order, reading replies, and what a reply
// puts on the envelope.
class TestXmlReplies : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void homeCallsignOfTypedForms_data();
    void homeCallsignOfTypedForms();
    void cityLineInThePostsOrder_data();
    void cityLineInThePostsOrder();
    void untrustedRepliesAreRefused_data();
    void untrustedRepliesAreRefused();
    void blanksBeforeTheDeclarationAreRead_data();
    void blanksBeforeTheDeclarationAreRead();
    void readsRealReplies();
    void hamQthRecordOnTheEnvelope_data();
    void hamQthRecordOnTheEnvelope();
    void qrzRecordOnTheEnvelope_data();
    void qrzRecordOnTheEnvelope();
    void qrzAttentionLineOnTheEnvelope_data();
    void qrzAttentionLineOnTheEnvelope();
    void serviceTextQuotedWithoutSecrets();
};

void TestXmlReplies::homeCallsignOfTypedForms_data()
{
    QTest::addColumn<QString>("typed");
    // Empty where no callsign can be taken from the typed form. One bad part spoils the whole:
    // DL//W1ABC gives nothing, although W1ABC alone would be fine.
    QTest::addColumn<QString>("home");

    // Neither place nor length alone decides which part is the callsign. VP2E/W1ABC and W1ABC/VP2E
    // both give W1ABC, so it may stand on either side, and 3DA0/K1X gives K1X although the prefix
    // is longer. A prefix can even have the shape of a callsign, as VK9X does in front of K1A. At
    // most three parts are accepted, so DL/W1ABC/P/QRP gives nothing.
    const struct
    {
        const char* row;
        const char* typed;
        const char* home;
    } rows[] = {
        {"plain", "W1ABC", "W1ABC"},
        {"lower case and spaces", "  dl1abc ", "DL1ABC"},
        {"prefix", "DL/W1ABC", "W1ABC"},
        {"one-letter prefix", "F/G4ABC", "G4ABC"},
        {"suffix /P", "W1ABC/P", "W1ABC"},
        {"prefix and suffix", "DL/W1ABC/P", "W1ABC"},
        {"/QRP", "OE/DL1ABC/QRP", "DL1ABC"},
        {"/MM", "G4ABC/MM", "G4ABC"},
        {"/AM", "N0XYZ/AM", "N0XYZ"},
        {"call area", "W1ABC/4", "W1ABC"},
        {"prefix with a digit after the call", "W1ABC/KH6", "W1ABC"},
        {"3D2/", "3D2/W1ABC", "W1ABC"},
        {"VP2E/ (call-shaped prefix)", "VP2E/W1ABC", "W1ABC"},
        {"call-shaped prefix after the call", "W1ABC/VP2E", "W1ABC"},
        {"prefix longer than the call", "3DA0/K1X", "K1X"},
        {"call-shaped prefix longer than the call", "VK9X/K1A", "K1A"},
        {"leading digit call", "2E0ABC/P", "2E0ABC"},
        {"special event call", "TM2024XYZ", "TM2024XYZ"},
        {"Mount Athos /A", "SV2ASP/A", "SV2ASP"},
        {"empty", "", ""},
        {"only designators", "DL/P", ""},
        {"empty part", "DL//W1ABC", ""},
        {"trailing slash", "W1ABC/", ""},
        {"inner space", "W1 ABC", ""},
        {"not ASCII", "DL1ÄBC", ""},
        {"no digit", "HELLO", ""},
        {"four parts", "DL/W1ABC/P/QRP", ""},
    };
    // The literals are UTF-8, which matters for the row with an umlaut that has to be refused.
    for (const auto& r : rows)
        QTest::newRow(r.row) << QString::fromUtf8(r.typed) << QString::fromUtf8(r.home);
}

void TestXmlReplies::homeCallsignOfTypedForms()
{
    QFETCH(QString, typed);
    QFETCH(QString, home);
    QCOMPARE(homeCallsign(typed), home);
}

void TestXmlReplies::cityLineInThePostsOrder_data()
{
    QTest::addColumn<QString>("country");
    QTest::addColumn<QString>("city");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("postcode");
    QTest::addColumn<QString>("line");

    // The rows cover one country or more for each order of the parts, then the cases that hold for
    // all countries: parts that are absent, a postcode given twice, and stray separators.
    const struct
    {
        const char* row;
        // Names are matched whatever their case, and other names lead to the same order: FED. REP.
        // OF GERMANY acts like Germany, and VIRGIN IS. takes the form of the United States. An
        // unknown or empty country puts the postcode first.
        const char* country;
        // May hold the postcode already, which is then not added again. The comparison ignores
        // spaces and case, so SW1A1AA counts as SW1A 1AA, but it needs the whole number: 12345 is
        // not found in Berlin 123456 and is put in front.
        const char* city;
        // Loses separators around it, so "; AZ," is used as AZ. It can also stand alone on the
        // line.
        const char* state;
        // Keeps its inner space on the line, as in 277 11 Neratovice.
        const char* postcode;
        // An absent part takes its separator with it. Scottsdale without a state becomes
        // "Scottsdale 85255", with no comma left over. Commas inside a city stay, while those at
        // its ends go.
        const char* line;
    } rows[] = {
        {"Germany", "Germany", "Berlin", "", "12345", "12345 Berlin"},
        {"DXCC name, other case", "FED. REP. OF GERMANY", "Berlin", "", "12345", "12345 Berlin"},
        {"France", "France", "Paris", "", "75001", "75001 Paris"},
        {"Czech Republic, spaced postcode", "Czech Republic", "Neratovice", "", "277 11", "277 11 Neratovice"},
        {"Italy with province", "Italy", "Roma", "RM", "00144", "00144 Roma RM"},
        {"US", "United States", "Scottsdale", "AZ", "85255", "Scottsdale, AZ 85255"},
        {"USA alias", "USA", "Newington", "CT", "06111", "Newington, CT 06111"},
        {"US without state", "United States", "Scottsdale", "", "85255", "Scottsdale 85255"},
        {"Alaska", "Alaska", "Anchorage", "AK", "99501", "Anchorage, AK 99501"},
        {"DXCC entity, by its postal country", "VIRGIN IS.", "Charlotte Amalie", "VI", "00802",
         "Charlotte Amalie, VI 00802"},
        {"England", "England", "London", "", "SW1A 1AA", "London SW1A 1AA"},
        {"Scotland with county", "Scotland", "Perth", "Perthshire", "PH1 5AA", "Perth, Perthshire PH1 5AA"},
        {"Canada", "Canada", "Ottawa", "ON", "K1A 0B1", "Ottawa ON K1A 0B1"},
        {"Australia", "Australia", "Sydney", "NSW", "2000", "Sydney NSW 2000"},
        {"Japan", "Japan", "Setagaya", "Tokyo", "154-0023", "Setagaya, Tokyo 154-0023"},
        {"Mexico", "Mexico", "Monterrey", "NL", "64000", "64000 Monterrey, NL"},
        {"Brazil", "Brazil", "São Paulo", "SP", "01000-000", "São Paulo-SP 01000-000"},
        {"Latvia", "Latvia", "Riga", "", "LV-1073", "Riga, LV-1073"},
        {"unknown country: postcode first", "Ruritania", "Strelsau", "", "1234", "1234 Strelsau"},
        {"no country", "", "Strelsau", "North", "1234", "1234 Strelsau North"},
        {"postcode already in the city", "Germany", "12345 Berlin", "", "12345", "12345 Berlin"},
        {"postcode in the city, spaced differently", "England", "London SW1A1AA", "", "SW1A 1AA", "London SW1A1AA"},
        {"postcode in the city, other case", "England", "London sw1a 1aa", "", "SW1A 1AA", "London sw1a 1aa"},
        {"postcode only part of a number in the city", "Germany", "Berlin 123456", "", "12345", "12345 Berlin 123456"},
        {"postcode only", "Germany", "", "", "12345", "12345"},
        {"city only", "United States", "Scottsdale", "", "", "Scottsdale"},
        {"state only", "United States", "", "AZ", "", "AZ"},
        {"nothing", "Germany", "", "", "", ""},
        {"spaces around", "Germany", "  Berlin ", " ", " 12345 ", "12345 Berlin"},
        // Separators a source or a log leaves around a part are not doubled.
        {"trailing comma in the city", "United States", "Flagstaff,", "AZ", "", "Flagstaff, AZ"},
        {"trailing comma and spaces in the city", "United States", "Flagstaff , ", "AZ", "86001",
         "Flagstaff, AZ 86001"},
        {"leading comma in the city", "Germany", ", Berlin", "", "12345", "12345 Berlin"},
        {"separators around the state", "United States", "Flagstaff", "; AZ,", "86001", "Flagstaff, AZ 86001"},
        {"double spaces inside the city", "Germany", "Bad  Homburg", "", "61348", "61348 Bad Homburg"},
        {"a city of separators only", "United States", " ,, ", "AZ", "86001", "AZ 86001"},
        {"comma inside the city stays", "United Kingdom", "Hove, East Sussex,", "", "BN3 1AA",
         "Hove, East Sussex BN3 1AA"},
    };
    for (const auto& r : rows) {
        QTest::newRow(r.row) << QString::fromUtf8(r.country) << QString::fromUtf8(r.city) << QString::fromUtf8(r.state)
                             << QString::fromUtf8(r.postcode) << QString::fromUtf8(r.line);
    }
}

void TestXmlReplies::cityLineInThePostsOrder()
{
    QFETCH(QString, country);
    QFETCH(QString, city);
    QFETCH(QString, state);
    QFETCH(QString, postcode);
    QFETCH(QString, line);
    QCOMPARE(cityLine(country, city, state, postcode), line);
}

void TestXmlReplies::untrustedRepliesAreRefused_data()
{
    // Written for the first service. The test derives the reply for the second one by swapping the
    // root names.
    QTest::addColumn<QByteArray>("hamqth");
    // Part of the expected problem text. Where it is empty, the test only asks that some problem
    // is named.
    QTest::addColumn<QString>("problem");

    // Each level multiplies the one before: a has 10 characters, b has 10 times a or 100, and c
    // has 8 times b or 800. The reply is refused for its document type declaration, so the
    // expected text names that and not the size.
    const QByteArray laughs = "<?xml version=\"1.0\"?><!DOCTYPE HamQTH [<!ENTITY a \"aaaaaaaaaa\">"
                              "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\">]>"
                              "<HamQTH><session><session_id>&c;</session_id></session></HamQTH>";
    QTest::newRow("entity expansion") << laughs << "document type declaration";
    // Resolving this entity would place the text of a local file in the error that is shown to the
    // user.
    QTest::newRow("external entity") << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE HamQTH [<!ENTITY x SYSTEM "
                                                   "\"file:///etc/passwd\">]><HamQTH><session><error>&x;</error>"
                                                   "</session></HamQTH>")
                                     << "document type declaration";
    // Without a document type declaration the entity is simply unknown, which makes the reply
    // malformed.
    QTest::newRow("undeclared entity") << QByteArray("<HamQTH><session><error>&x;</error></session></HamQTH>")
                                       << "not well-formed";
    // Twelve elements are open at the end and none is closed. The expected text is about depth, so
    // the depth rule has to act before the parser notices that the end is absent.
    QByteArray deep = "<HamQTH><search>";
    for (int i = 0; i < 10; ++i)
        deep += "<a>";
    QTest::newRow("nested too deeply") << deep << "nested too deeply";
    // The name alone has the largest permitted size, so the elements around it push the reply over
    // the bound.
    QByteArray large = hamQthSearch("<adr_name>" + QByteArray(kMaxXmlReplyBytes, 'x') + "</adr_name>");
    QTest::newRow("too large") << large << "too large";
    QTest::newRow("other root") << QByteArray("<QRZDatabase><Session><Key>k</Key></Session></QRZDatabase>")
                                << "not the service's XML";
    // The cut must fall inside the record. The problem then reads "incomplete", which keeps a
    // broken transfer apart from malformed XML.
    QTest::newRow("cut off") << fixture("hamqth-record.xml").left(300) << "incomplete";
    QTest::newRow("HTML error page") << QByteArray("<html><body><h1>502 Bad Gateway</h1></body></html>")
                                     << "not the service's XML";
    QTest::newRow("not XML") << QByteArray("Wrong user name or password") << "";
    QTest::newRow("empty") << QByteArray() << "";
    QTest::newRow("two roots") << QByteArray("<HamQTH></HamQTH><HamQTH></HamQTH>") << "not well-formed";
    // Only blanks and byte-order marks may come before the declaration.
    const QByteArray login = fixture("hamqth-login.xml");
    QTest::newRow("text before the declaration") << "OK\n" + login << "not well-formed";
    // U+00A0 is a space in Unicode but not in XML, so skipping blanks by Unicode's idea of a space
    // would wrongly let it through.
    QTest::newRow("no-break space before the declaration") << "\xC2\xA0" + login << "not well-formed";
    // Built with a count, because a string literal would end at the NUL.
    QTest::newRow("NUL before the declaration") << QByteArray(1, '\0') + login << "";
    QTest::newRow("comment before the declaration") << "<!-- x -->" + login << "not well-formed";
    // The first space may be skipped, but the second declaration then stands inside the document,
    // where XML does not allow one.
    QTest::newRow("declaration twice") << " " + login.left(login.indexOf('\n') + 1) + login << "not well-formed";
    // Two of the mark's three bytes do not make a mark, so they are not skipped.
    QTest::newRow("half a byte-order mark") << "\xEF\xBB" + login << "not well-formed";
}

// Whatever a reply holds, it is refused before anything of it is used, with a reason; and the same
// rules hold for both services.
void TestXmlReplies::untrustedRepliesAreRefused()
{
    QFETCH(QByteArray, hamqth);
    QFETCH(QString, problem);

    const HamQthReply reply = parseHamQthReply(hamqth);
    QVERIFY2(reply.problem.contains(problem), qPrintable(reply.problem));
    QVERIFY(!reply.problem.isEmpty());
    // Next to a problem there must be no data at all, so that no caller can pick up half of a
    // refused reply.
    QVERIFY(!reply.hasRecord);
    QVERIFY(reply.sessionId.isEmpty() && reply.error.isEmpty());
    // A refused reply must not count as NotFound, which would claim that the station does not
    // exist.
    QCOMPARE(hamQthLookupResult(reply).status, LookupResult::Status::Unreachable);

    QByteArray asQrz = hamqth;
    asQrz.replace("HamQTH", "QRZDatabase");
    // The test looks at the original reply, not at the one just changed. Asking asQrz would find
    // the new root name in the other rows and turn it straight back.
    if (hamqth.contains("QRZDatabase"))
        asQrz.replace("QRZDatabase", "HamQTH");
    const QrzXmlReply qrz = parseQrzXmlReply(asQrz);
    QVERIFY2(qrz.problem.contains(problem), qPrintable(qrz.problem));
    QVERIFY(!qrz.problem.isEmpty());
    QCOMPARE(qrzXmlLookupResult(qrz).status, LookupResult::Status::Unreachable);
}

void TestXmlReplies::blanksBeforeTheDeclarationAreRead_data()
{
    // Put in front of a good reply. XML wants the declaration at the very start, so the parsers
    // have to skip these bytes themselves.
    QTest::addColumn<QByteArray>("before");

    QTest::newRow("spaces") << QByteArray("   ");
    QTest::newRow("line ends") << QByteArray("\n\r\n\r");
    QTest::newRow("tabs and spaces") << QByteArray("\t \t");
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF");
    QTest::newRow("byte-order mark, then a line end") << QByteArray("\xEF\xBB\xBF\r\n");
    // Mark and blanks may come in either order, so removing a mark only at the first byte is not
    // enough.
    QTest::newRow("line end, then a byte-order mark") << QByteArray("\n\xEF\xBB\xBF");
    // The reply without a prefix shows that the saved files themselves are good.
    QTest::newRow("nothing") << QByteArray();
}

// A server script that echoes a blank line or a byte-order mark before the declaration: the reply
// is still the service's, for both services.
void TestXmlReplies::blanksBeforeTheDeclarationAreRead()
{
    QFETCH(QByteArray, before);

    const HamQthReply hamqth = parseHamQthReply(before + fixture("hamqth-login.xml"));
    QCOMPARE(hamqth.problem, QString());
    QCOMPARE(hamqth.sessionId, QString("09b0ae90050be03c452ad235a1f2915ad684393c"));

    const QrzXmlReply qrz = parseQrzXmlReply(before + fixture("qrz-login.xml"));
    QCOMPARE(qrz.problem, QString());
    QCOMPARE(qrz.key, QString("2331uf894c4bd29f3923f3bacf02c532d7bd9"));
}

void TestXmlReplies::readsRealReplies()
{
    const HamQthReply login = parseHamQthReply(fixture("hamqth-login.xml"));
    QCOMPARE(login.problem, QString());
    QCOMPARE(login.sessionId, QString("09b0ae90050be03c452ad235a1f2915ad684393c"));
    // A login reply carries a session id but no station, which the parser must not mistake for an
    // empty record.
    QVERIFY(!login.hasRecord);
    // The whole error text equals the constant, so an expired session can be recognised by plain
    // comparison.
    QCOMPARE(parseHamQthReply(fixture("hamqth-error.xml")).error, kHamQthSessionExpired);

    const QrzXmlReply key = parseQrzXmlReply(fixture("qrz-login.xml"));
    QCOMPARE(key.problem, QString());
    QCOMPARE(key.key, QString("2331uf894c4bd29f3923f3bacf02c532d7bd9"));
    const QrzXmlReply notFound = parseQrzXmlReply(fixture("qrz-error.xml"));
    // For this service the errors are told apart by functions that look at the text, as an expired
    // session has more than one wording.
    QVERIFY(isQrzNotFound(notFound.error));
    QCOMPARE(qrzXmlLookupResult(notFound).status, LookupResult::Status::NotFound);
    QVERIFY(isQrzSessionExpired("Session Timeout"));
    QVERIFY(isQrzSessionExpired("Invalid session key"));
    // An unknown station must not look like an expired session, or the caller could not tell a
    // final answer from a stale key.
    QVERIFY(!isQrzSessionExpired("Not found: W1ABC"));
    QVERIFY(isQrzWrongPassword("Username/password incorrect"));
}

void TestXmlReplies::hamQthRecordOnTheEnvelope_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<LookupResult::Status>("status");
    QTest::addColumn<QStringList>("address"); // name, address1, address2, country; empty for none
    QTest::addColumn<QStringList>("qsl");     // route, mail, eQSL, LoTW; empty for none

    using S = LookupResult::Status;
    QTest::newRow("real record") << fixture("hamqth-record.xml") << S::Found
                                 << QStringList{"Petr Novák", "17. listopadu 1065, Byt 12", "27711 Neratovice",
                                                "Czech Republic"}
                                 << QStringList{"OK1XYZ", "No", "", "Yes"};
    QTest::newRow("real reply, indented, blanks before the declaration")
        << fixture("hamqth-indented.xml") << S::Found
        << QStringList{"Petr Hlozek", "17. listopadu 1065", "27711 Neratovice", "Czech Republic"}
        << QStringList{"", "Yes", "Yes", "Yes"};
    // The three street lines become one, joined by commas. Y and N become Yes and No, an absent
    // flag would stay empty, and qsldirect fills the place for mail.
    QTest::newRow("US record, three street lines")
        << hamQthSearch("<adr_name>Hiram Maxim</adr_name><adr_street1>225 Main St</adr_street1>"
                        "<adr_street2>Suite 1</adr_street2><adr_street3>c/o ARRL</adr_street3>"
                        "<adr_city>Newington</adr_city><us_state>CT</us_state><adr_zip>06111</adr_zip>"
                        "<adr_country>United States</adr_country><qsldirect>Y</qsldirect><eqsl>Y</eqsl>"
                        "<lotw>N</lotw>")
        << S::Found
        << QStringList{"Hiram Maxim", "225 Main St, Suite 1, c/o ARRL", "Newington, CT 06111", "United States"}
        << QStringList{"", "Yes", "Yes", "No"};
    // These entities belong to XML itself and need no declaration, so they still work although
    // document type declarations are refused. The city alone is enough to complete the address
    // here.
    QTest::newRow("entities and CDATA decoded")
        << hamQthSearch("<adr_name>J. O&apos;Brien &amp; Co</adr_name><adr_street1><![CDATA[Main <St> 1]]>"
                        "</adr_street1><adr_city>Cork</adr_city><adr_country>Ireland</adr_country>")
        << S::Found << QStringList{"J. O'Brien & Co", "Main <St> 1", "Cork", "Ireland"} << QStringList{"", "", "", ""};
    // The address is dropped as a whole, name and city included, but the QSL data is still
    // reported.
    QTest::newRow("no street: no full address")
        << hamQthSearch("<adr_name>Petr</adr_name><adr_city>Neratovice</adr_city><lotw>Y</lotw>") << S::NoFullAddress
        << QStringList() << QStringList{"", "", "", "Yes"};
    // The record exists, so there is QSL data with four empty values and not none.
    QTest::newRow("street without city or postcode")
        << hamQthSearch("<adr_street1>Main St 1</adr_street1>") << S::NoFullAddress << QStringList()
        << QStringList{"", "", "", ""};
    // The error stands in the session part and there is no record, so neither address nor QSL data
    // is expected.
    QTest::newRow("callsign not found") << QByteArray(
                                               "<HamQTH><session><error>Callsign not found</error></session></HamQTH>")
                                        << S::NotFound << QStringList() << QStringList();
    // Any error that is not recognised counts as Unreachable and not as an unknown station.
    QTest::newRow("another error")
        << QByteArray("<HamQTH><session><error>Service closed for maintenance</error></session></HamQTH>")
        << S::Unreachable << QStringList() << QStringList();
}

void TestXmlReplies::hamQthRecordOnTheEnvelope()
{
    QFETCH(QByteArray, reply);
    QFETCH(LookupResult::Status, status);
    QFETCH(QStringList, address);
    QFETCH(QStringList, qsl);

    // This table has no reason column, so only the rule that a reason is empty for a found station
    // applies.
    compareResult(hamQthLookupResult(parseHamQthReply(reply)), status, {}, address, qsl);
}

void TestXmlReplies::qrzRecordOnTheEnvelope_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<LookupResult::Status>("status");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QStringList>("address");
    QTest::addColumn<QStringList>("qsl");

    using S = LookupResult::Status;
    QTest::newRow("real record") << fixture("qrz-record.xml") << S::Found << ""
                                 << QStringList{"FRED L LLOYD", "8711 E PINNACLE PEAK RD 193", "SCOTTSDALE, AZ 85255",
                                                "United States"}
                                 << QStringList{"NONE", "Yes", "No", "Yes"};
    QTest::newRow("real reply: club, a line end before the declaration")
        << fixture("qrz-club-leading-newline.xml") << S::Found << ""
        << QStringList{"ARRL HQ OPERATORS CLUB", "225 MAIN ST", "NEWINGTON, CT 06111", "United States"}
        << QStringList{"Please QSL direct to W1AW with an SASE!", "Yes", "Yes", "Yes"};
    QTest::newRow("real reply: care of another")
        << fixture("qrz-care-of.xml") << S::Found << ""
        << QStringList{"FRED \"The Boss\" LLOYD, c/o QRZ LLC", "8711 E PINNACLE PEAK RD 193", "SCOTTSDALE, AZ 85255",
                       "United States"}
        << QStringList{"NONE", "Yes", "Yes", ""};
    // The formatted name wins over "A S", the care-of text follows it, and the postcode already in
    // addr2 is not repeated. An empty lotw element reads like an absent one, and the manager's
    // text becomes the route as it stands.
    QTest::newRow("care-of line after the formatted name")
        << qrzCallsign("<attn>c/o Club Station</attn><name_fmt>Anna Schmidt</name_fmt><fname>A</fname><name>S</name>"
                       "<addr1>Hauptstr. 1</addr1><addr2>12345 Berlin</addr2><zip>12345</zip>"
                       "<country>Germany</country><lotw></lotw><qslmgr>via DL0XX</qslmgr>")
        << S::Found << "" << QStringList{"Anna Schmidt, c/o Club Station", "Hauptstr. 1", "12345 Berlin", "Germany"}
        << QStringList{"via DL0XX", "", "", ""};
    // Without a formatted name, first and last name are joined. Here the postcode is not in addr2,
    // so it is added in the English order.
    QTest::newRow("first and last name without name_fmt")
        << qrzCallsign("<fname>Jane</fname><name>Doe</name><addr1>1 High St</addr1><addr2>Leeds</addr2>"
                       "<zip>LS1 1AA</zip><country>England</country>")
        << S::Found << "" << QStringList{"Jane Doe", "1 High St", "Leeds LS1 1AA", "England"}
        << QStringList{"", "", "", ""};
    // The status is the same as in the next row, but the reason names the subscription, since that
    // is what limits this reply.
    QTest::newRow("non-subscriber") << fixture("qrz-nonsubscriber.xml") << S::NoFullAddress << "subscription"
                                    << QStringList() << QStringList{"", "", "", ""};
    // This service marks a flag with 1 here, which becomes Yes.
    QTest::newRow("record without address, subscriber")
        << qrzCallsign("<fname>Jane</fname><country>England</country><eqsl>1</eqsl>") << S::NoFullAddress
        << "no full postal address" << QStringList() << QStringList{"", "", "Yes", ""};
    QTest::newRow("not found") << fixture("qrz-error.xml") << S::NotFound << "does not know" << QStringList()
                               << QStringList();
    // The service's own words are passed on in the reason, so the user can read what is wrong with
    // the account.
    QTest::newRow("another error")
        << QByteArray("<QRZDatabase><Session><Error>Your account has been suspended</Error></Session></QRZDatabase>")
        << S::Unreachable << "suspended" << QStringList() << QStringList();
}

void TestXmlReplies::qrzRecordOnTheEnvelope()
{
    QFETCH(QByteArray, reply);
    QFETCH(LookupResult::Status, status);
    QFETCH(QString, reason);
    QFETCH(QStringList, address);
    QFETCH(QStringList, qsl);

    compareResult(qrzXmlLookupResult(parseQrzXmlReply(reply)), status, reason, address, qsl);
}

void TestXmlReplies::qrzAttentionLineOnTheEnvelope_data()
{
    QTest::addColumn<QString>("fname");
    QTest::addColumn<QString>("name");
    // Preferred to the first and last name when it is not empty, nickname in quotes included.
    QTest::addColumn<QString>("nameFmt");
    // The comparison with the addressee is loose about case, accents, full stops, middle names and
    // initials. "J. Doe" therefore names John Doe again and is left out, while "Jane Doe" differs
    // in the first name and is kept.
    QTest::addColumn<QString>("attn");
    // A kept attention line gets a lead-in: c/o after a person, as in "John Doe, c/o Jane Smith",
    // and Attn: after a club. A text that brings its own c/o, ATTN: or z. Hd. gets no second one,
    // and without a name it stands alone.
    QTest::addColumn<QString>("line"); // the envelope's first line

    const struct
    {
        const char* row;
        const char* fname;
        const char* name;
        const char* nameFmt;
        const char* attn;
        const char* line;
    } rows[] = {
        {"no attn", "Jane", "Doe", "", "", "Jane Doe"},
        // The same person: the name once.
        {"attn without the middle name", "A K", "B", "A K B", "A B", "A K B"},
        {"attn in other case, without the initial's full stop", "Fred L.", "Lloyd", "Fred L. Lloyd", "FRED LLOYD",
         "Fred L. Lloyd"},
        {"attn with the middle name the name lacks", "Anna", "Schmidt", "Anna Schmidt", "Anna Maria Schmidt",
         "Anna Schmidt"},
        {"attn with an initial for the first name", "John", "Doe", "John Doe", "J. Doe", "John Doe"},
        {"attn without accents", "Petr", "Hložek", "Petr Hložek", "Petr Hlozek", "Petr Hložek"},
        {"nickname in name_fmt", "FRED L", "LLOYD", "FRED \"The Boss\" LLOYD", "Fred Lloyd", "FRED \"The Boss\" LLOYD"},
        {"no name_fmt: first and last name", "Jane", "Doe", "", "Jane Doe", "Jane Doe"},
        {"attn marked as such, same person", "Anna", "Schmidt", "", "Attn: Anna Schmidt", "Anna Schmidt"},
        {"club name repeated in attn", "", "ARRL HQ OPERATORS CLUB", "", "ARRL HQ Operators Club",
         "ARRL HQ OPERATORS CLUB"},
        // Someone else: both, the attention line after the addressee.
        {"another person at a person's address", "John", "Doe", "John Doe", "Jane Smith", "John Doe, c/o Jane Smith"},
        {"same surname, other first name", "John", "Doe", "John Doe", "Jane Doe", "John Doe, c/o Jane Doe"},
        {"same first name, other surname", "John", "Doe", "John Doe", "John Smith", "John Doe, c/o John Smith"},
        {"club record with its operator", "", "DARC OV Berlin", "", "Hans Mueller",
         "DARC OV Berlin, Attn: Hans Mueller"},
        {"attn's own c/o kept", "Fred", "Lloyd", "", "c/o QRZ LLC", "Fred Lloyd, c/o QRZ LLC"},
        {"attn's own ATTN kept", "", "DARC OV Berlin", "", "ATTN: QSL Manager", "DARC OV Berlin, ATTN: QSL Manager"},
        {"attn's own z. Hd. kept", "", "DARC OV Berlin", "", "z. Hd. Herrn Müller",
         "DARC OV Berlin, z. Hd. Herrn Müller"},
        {"attn alone, no name", "", "", "", "Hans Mueller", "Hans Mueller"},
    };
    for (const auto& r : rows) {
        QTest::newRow(r.row) << QString::fromUtf8(r.fname) << QString::fromUtf8(r.name) << QString::fromUtf8(r.nameFmt)
                             << QString::fromUtf8(r.attn) << QString::fromUtf8(r.line);
    }
}

// QRZ's attn is an attention line: left out when it names the addressee again, else kept once,
// after the addressee, in the post's form.
void TestXmlReplies::qrzAttentionLineOnTheEnvelope()
{
    QFETCH(QString, fname);
    QFETCH(QString, name);
    QFETCH(QString, nameFmt);
    QFETCH(QString, attn);
    QFETCH(QString, line);

    // An empty text gives no element at all, so these rows test absent fields. Qt's HTML escaping
    // produces just the entities that XML knows too, which the quoted nickname depends on.
    const auto element = [](const char* tag, const QString& text) {
        return text.isEmpty() ? QByteArray()
                              : QByteArray("<") + tag + '>' + text.toHtmlEscaped().toUtf8() + "</" + tag + '>';
    };
    // Street, city and postcode are fixed so that the address is complete. Otherwise the result
    // would hold no address, and there would be no first line to compare.
    const QByteArray reply = qrzCallsign(element("fname", fname) + element("name", name) +
                                         element("name_fmt", nameFmt) + element("attn", attn) +
                                         "<addr1>Hauptstr. 1</addr1><addr2>Berlin</addr2><zip>12345</zip>"
                                         "<country>Germany</country>");
    const LookupResult result = qrzXmlLookupResult(parseQrzXmlReply(reply));
    QVERIFY(result.address);
    QCOMPARE(result.address->name, line);
}

void TestXmlReplies::serviceTextQuotedWithoutSecrets()
{
    // The secret is found in another case as well. The empty one has to be passed over, because an
    // empty text matches at each position and would fill the message with ellipses.
    QCOMPARE(quotedServiceText("Bad key ABCDEF for user", {"abcdef", ""}), QString("Bad key … for user"));
    // The limit counts the ellipsis: of 20 characters, 19 are left for the text.
    const QString quoted = quotedServiceText(QString(500, u'x') + "\n\tend", {}, 20);
    QCOMPARE(quoted.size(), 20);
    QVERIFY(quoted.endsWith(u'…'));
}

QTEST_GUILESS_MAIN(TestXmlReplies)
#include "tst_xmlreplies.moc"
