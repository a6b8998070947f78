/*
 * Checks the extraction of addresses and QSL answers from lookup pages in two ways. Whole pages go
 * through parseLookupResponse() and are compared with values written out in the data rows. The
 * search functions are instead compared with the regular expressions they stand for, on chosen
 * texts and on random ones, so there the regex result is the expected value. The remaining tests
 * cover the helpers for case folding, character references, trimming and the login check.
 */
#include "SitePages.h"
#include "site/LookupExtraction.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace quorlet;
using namespace quorlet::test;

// Lets QTest carry these optionals as data columns, through addColumn() and QFETCH.
Q_DECLARE_METATYPE(std::optional<StationAddress>)
Q_DECLARE_METATYPE(std::optional<QslInfo>)

namespace {

using Search = std::optional<QStringList> (*)(const QString&);

// What the regular expression itself captures, in the shape the search functions return.
std::optional<QStringList> byRegex(const QRegularExpression& re, const QString& text)
{
    // An invalid pattern would match nothing and pass for an ordinary "no match", so the run is
    // aborted instead.
    if (!re.isValid())
        qFatal("pattern does not compile: %s", qPrintable(re.errorString()));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    // Entry 0 stands where the whole match would be and stays empty, so group i is found at index
    // i. The list has captureCount() + 1 entries on every match, because a group that took no part
    // gives an empty string.
    QStringList groups{QString()};
    for (int i = 1; i <= re.captureCount(); ++i)
        groups.append(m.captured(i));
    return groups;
}

// Turns a result into one string, so that a failed comparison prints both sides readably. A match
// always starts with a bracket and so differs from "no match" even if its groups are empty: three
// empty entries give "[||]". Null and empty strings look alike here, so that difference is not
// tested.
QString describe(const std::optional<QStringList>& groups)
{
    return groups ? QStringLiteral("[") + groups->join(QStringLiteral("|")) + u']' : QStringLiteral("no match");
}

// Ties a search function to the regex it must agree with. The name is the key that the data rows
// use.
struct Pattern
{
    const char* name;
    Search search;
    const QRegularExpression& (*regex)();
};

// The names must equal the strings in the "pattern" column of the data functions, or
// patternNamed() aborts the run.
const Pattern kPatterns[] = {{"calldata", searchCalldata, calldataRegex},
                             {"detail", searchDetail, detailRegex},
                             {"address", searchAddress, addressRegex},
                             {"qsl", searchQsl, qslRegex}};

// Returns a reference into kPatterns, which lives as long as the program. No return follows the
// loop because qFatal() does not come back.
const Pattern& patternNamed(const QString& name)
{
    for (const Pattern& p : kPatterns) {
        if (name == QLatin1String(p.name))
            return p;
    }
    qFatal("no pattern %s", qPrintable(name));
}

// The smallest complete address paragraph. The rows below derive variants from it by replacing
// "Hans" and "class" and by cutting off the last four characters, so those parts must stay as they
// are.
const QString kAddress = QStringLiteral(
    R"(<p class="m0">Hans Mueller<span class="csgnl none">, DL1ABC</span><br />Hauptstr. 1<br/>12345 Berlin<br/>Germany</p>)");
// One match of all four QSL rows, with only the markup between them that is needed. Variants are
// made by replacing exact pieces of this text; if a piece changes here, the replacement does
// nothing and the row silently repeats the plain case.
const QString kQsl = QStringLiteral(R"(QSL Info</td><td class="dw">via W1AW</td></tr><tr><td>QSL by Mail?</td>)"
                                    R"(<td class="dw">Yes<span style="margin-left:5px">x</span>)"
                                    R"(QSL by eQSL?</td><td class="dw">No<span style="margin:0">y</span>)"
                                    R"(Uses LOTW?</td><td class="dw">Yes<span style="margin:0">z</span>)");

} // namespace

// The fields a lookup page gives, and the equivalence of the linear search with the patterns.
class TestLookupExtraction : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // QTest pairs each slot with the one of the same name ending in _data, calls that first, and
    // then runs the test once per row.
    void readsLookupPages_data();
    void readsLookupPages();
    void searchEqualsPattern_data();
    void searchEqualsPattern();
    void searchEqualsPatternOnRandomText_data();
    void searchEqualsPatternOnRandomText();
    void hostilePageYieldsNothing();
    void caseFoldAgreesWithPcre();
    void decodesCharacterReferences_data();
    void decodesCharacterReferences();
    void trimsControlCharacters_data();
    void trimsControlCharacters();
    void recognisesRejectedLogin_data();
    void recognisesRejectedLogin();
};

// In each row, hasMarker is the return value expected from parseLookupResponse(), while the two
// optionals say what it should leave in the result. An absent optional means the part was not read
// at all, which differs from one holding empty strings.
void TestLookupExtraction::readsLookupPages_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<bool>("hasMarker");
    QTest::addColumn<std::optional<StationAddress>>("address");
    QTest::addColumn<std::optional<QslInfo>>("qsl");

    const PageFields plain;
    const StationAddress plainAddress{"Hans Mueller", "Hauptstr. 1", "12345 Berlin", "Germany"};
    const QslInfo plainQsl{"via DARC bureau", "Yes", "No", "Yes"};
    // The padding to 20000 characters puts filler on both sides of the blocks, including
    // paragraphs and table cells with the same classes that the blocks use.
    QTest::newRow("plain") << lookupPage(plain, 20000) << true << std::optional(plainAddress)
                           << std::optional(plainQsl);

    // Expects the QSL values exactly as they were put in, so it suits only fields without entities
    // or outer blanks in the QSL answers. Rows that need decoding or trimming there are written
    // out in full.
    auto row = [](const char* name, const PageFields& f, const StationAddress& expected) {
        QTest::newRow(name) << lookupPage(f) << true << std::optional(expected)
                            << std::optional(QslInfo{f.route, f.byMail, f.byEqsl, f.lotw});
    };
    PageFields f;
    f.name = "Jürgen Ångström";
    f.address1 = "Rue de l’Église 3";
    row("accented", f, {"Jürgen Ångström", "Rue de l’Église 3", "12345 Berlin", "Germany"});
    // Resetting to the defaults keeps the changes of one row out of the next.
    f = {};
    f.name = "Иван Петров";
    f.address1 = "ул. Ленина, д. 1";
    f.address2 = "Москва";
    f.country = "Russia";
    row("cyrillic", f, {"Иван Петров", "ул. Ленина, д. 1", "Москва", "Russia"});
    f = {};
    f.name = "山田 太郎";
    f.address1 = "千代田区1-1";
    f.address2 = "東京都";
    f.country = "Japan";
    row("cjk", f, {"山田 太郎", "千代田区1-1", "東京都", "Japan"});
    f = {};
    f.name = "John Q. O'Brien-Smith";
    row("full stop, apostrophe, hyphen", f, {"John Q. O'Brien-Smith", "Hauptstr. 1", "12345 Berlin", "Germany"});
    // There is no reset here, but only the name differed from the defaults and it is replaced. Its
    // comma must survive, although the page also puts a comma before the callsign.
    f.name = "Jean-Pierre D&#39;Arcy, Jr.";
    row("comma and a reference", f, {"Jean-Pierre D'Arcy, Jr.", "Hauptstr. 1", "12345 Berlin", "Germany"});
    f = {};
    f.name = "Smith &amp; Sons";
    f.address1 = "&lt;c/o&gt; P&#x2E;O. Box 7";
    // Decimal 8209 and hexadecimal 2011 are the same code point, the non-breaking hyphen, so both
    // notations must give the same character.
    f.address2 = "Port&#8209;of&#x2011;Spain";
    f.country = "Trinidad &amp; Tobago";
    f.route = "via &quot;W1AW&quot; &amp; buro";
    f.byMail = "Yes &#x2713;";
    QTest::newRow("entities decoded") << lookupPage(f) << true
                                      << std::optional(StationAddress{"Smith & Sons", "<c/o> P.O. Box 7",
                                                                      "Port‑of‑Spain", "Trinidad & Tobago"})
                                      << std::optional(QslInfo{"via \"W1AW\" & buro", "Yes ✓", "No", "Yes"});

    // Blanks around a value go, while the space inside "Hauptstr. 1" stays. A route of one space
    // becomes an empty string and the QSL information is still present.
    f = {};
    f.address1 = "  \t Hauptstr. 1 ";
    f.route = " ";
    f.byEqsl = "\tNo\r\n";
    QTest::newRow("values trimmed, empty route")
        << lookupPage(f) << true << std::optional(plainAddress) << std::optional(QslInfo{"", "Yes", "No", "Yes"});

    // The page's source lines are joined with nothing between them.
    QString multiLine = QStringLiteral("<!-- begin calldata -->\r\n<p class=\"m0\">\r\nAnna Berg<span class=\"csgnl "
                                       "none\">, SM5XYZ</span><br />Storgatan\r\n 5<br/>\r\n123 45\r\n Stockholm<br/>"
                                       "\r\nSweden\r\n</p>\r\n<!-- end calldata -->\r\n");
    // The blank in "Storgatan 5" comes from the start of the second source line, not from the line
    // break. No detail block is given, so the QSL part is absent.
    QTest::newRow("multi-line address") << lookupPage(multiLine) << true
                                        << std::optional(
                                               StationAddress{"Anna Berg", "Storgatan 5", "123 45 Stockholm", "Sweden"})
                                        << std::optional<QslInfo>();

    PageFields first;
    first.name = "First Station";
    PageFields second;
    second.name = "Second Station";
    second.route = "direct";
    // Only the name and route differ between the stations, so these two values show which block
    // was read.
    QTest::newRow("two blocks, the last wins")
        << lookupPage(calldataBlock(first) + detailBlock(first) + calldataBlock(second) + detailBlock(second)) << true
        << std::optional(StationAddress{"Second Station", "Hauptstr. 1", "12345 Berlin", "Germany"})
        << std::optional(QslInfo{"direct", "Yes", "No", "Yes"});

    f = {};
    f.withLotw = false;
    // The block is found but its four rows are not complete, so the result is a QslInfo with empty
    // fields, not an absent one. Even the three answers that are there are not reported.
    QTest::newRow("detail without the LoTW row")
        << lookupPage(f) << true << std::optional(plainAddress) << std::optional(QslInfo{});

    QString capitals = lookupPage(plain);
    // Only the calldata markers change; the detail markers stay in lower case.
    capitals.replace("begin calldata", "BEGIN CALLDATA").replace("end calldata", "END CALLDATA");
    // The check for a marker is case-sensitive, so the function reports false and reads nothing,
    // not even the detail block with its lower-case markers.
    QTest::newRow("markers only in capitals")
        << capitals << false << std::optional<StationAddress>() << std::optional<QslInfo>();
    // One lower-case mention anywhere is enough to pass that check. The block search itself
    // ignores case, so it then finds the block between the capital markers.
    QTest::newRow("capital markers, lower-case mention later")
        << capitals + "<!-- begin calldata -->" << true << std::optional(plainAddress) << std::optional(plainQsl);
    QTest::newRow("no markers") << lookupPage(QStringLiteral("<p>No such callsign</p>"), 5000) << false
                                << std::optional<StationAddress>() << std::optional<QslInfo>();

    QString noEnd = calldataBlock(plain);
    noEnd.remove("<!-- end calldata -->");
    // The two blocks are read independently: the address is lost, but the QSL answers still come
    // through.
    QTest::newRow("calldata without its end")
        << lookupPage(noEnd + detailBlock(plain)) << true << std::optional<StationAddress>() << std::optional(plainQsl);
    QString unclosed = calldataBlock(plain);
    unclosed.remove("</p>");
    QTest::newRow("address paragraph not closed")
        << lookupPage(unclosed) << true << std::optional<StationAddress>() << std::optional<QslInfo>();
    QString tagInName = calldataBlock(plain);
    tagInName.replace("Hans Mueller", "Hans <b>Mueller</b>");
    // The name may not contain markup, so a bold tag inside it makes the whole address fail
    // instead of giving a shortened name.
    QTest::newRow("tag inside the name") << lookupPage(tagInName) << true << std::optional<StationAddress>()
                                         << std::optional<QslInfo>();
}

// Tests the return value first and then compares the result field by field, so that a failure
// names the field.
void TestLookupExtraction::readsLookupPages()
{
    QFETCH(QString, page);
    QFETCH(bool, hasMarker);
    QFETCH(std::optional<StationAddress>, address);
    QFETCH(std::optional<QslInfo>, qsl);

    LookupResult result;
    QCOMPARE(parseLookupResponse(page, result), hasMarker);
    // QCOMPARE leaves the function on a mismatch, so the dereferences below are reached only if
    // both sides agree on having a value.
    QCOMPARE(result.address.has_value(), address.has_value());
    if (address) {
        QCOMPARE(result.address->name, address->name);
        QCOMPARE(result.address->address1, address->address1);
        QCOMPARE(result.address->address2, address->address2);
        QCOMPARE(result.address->country, address->country);
    }
    QCOMPARE(result.qsl.has_value(), qsl.has_value());
    if (qsl) {
        QCOMPARE(result.qsl->route, qsl->route);
        QCOMPARE(result.qsl->byMail, qsl->byMail);
        QCOMPARE(result.qsl->byEqsl, qsl->byEqsl);
        QCOMPARE(result.qsl->lotw, qsl->lotw);
    }
}

// The rows give no expected value, since the regex supplies it. A row name such as "the last wins"
// tells the outcome in mind, but only agreement between search and regex is checked.
void TestLookupExtraction::searchEqualsPattern_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("text");

    // Covers order, repetition, case and missing ends of the markers. In "empty block" the two
    // markers touch, and the near misses contain doubled or dropped characters.
    const char* calldata[][2] = {
        {"empty", ""},
        {"begin only", "x begin calldata y"},
        {"end only", "x end calldata y"},
        {"end before begin", "end calldata begin calldata"},
        {"one block", "a begin calldata B end calldata c"},
        {"empty block", "begin calldataend calldata"},
        {"two blocks", "begin calldata 1 end calldata begin calldata 2 end calldata tail"},
        {"two begins, one end", "begin calldata 1 begin calldata 2 end calldata"},
        {"one begin, two ends", "begin calldata 1 end calldata 2 end calldata"},
        {"last begin has no end", "begin calldata 1 end calldata 2 begin calldata 3"},
        {"mixed case", "BEGIN CallData x eNd CALLDATA"},
        {"line breaks", "begin calldata\r\nx\ny\r\nend calldata\r\n"},
        {"near misses", "begin  calldata beginn calldata begin calldat end calldat"},
    };
    for (const auto& r : calldata)
        QTest::addRow("calldata: %s", r[0]) << "calldata" << QString::fromUtf8(r[1]);
    // One row is enough to cover an end marker in capitals, a second block and a last block that
    // never ends.
    QTest::newRow("detail: blocks") << "detail"
                                    << "begin detail 1 END DETAIL begin detail 2 end detail begin detail 3";

    const QString a = kAddress;
    QString noClose = a;
    // Removes the closing "</p>", which is four characters long.
    noClose.chop(4);
    QString caps = a.toUpper();
    QString longS = a;
    // Capitals alone would not cover this letter: U+017F is neither "s" nor "S" but folds to the
    // same character, so the search has to accept it where the regex does.
    longS.replace("class", QStringLiteral("cla\u017F\u017F")); // PCRE's caseless "s"
    // These rows vary where a paragraph starts, what may stand inside a value and which break or
    // closing tag is missing, because the search has to give up or fall back at the same places as
    // the regex.
    const QString rows[][2] = {
        {"plain", a},
        {"two paragraphs, the last wins", a + "\r\n" + QString(a).replace("Hans", "Otto")},
        {"last paragraph unclosed, earlier one used", a + noClose},
        {"only unclosed", noClose + noClose},
        {"no callsign span", "<p class=\"m0\">Hans</p>" + a},
        {"tag between name and span", "<p class=\"m0\">Hans <i>x</i><span class=\"csgnl none\">, K</span><br />"
                                      "1<br/>2<br/>3</p>"},
        {"name holding a tag in a later paragraph", a + "<p class=\"m0\">X<b>Y</b>"},
        {"capitals", caps},
        {"long s", longS},
        {"breaks missing", "<p class=\"m0\">N<span class=\"csgnl none\">, K</span><br />1<br/>2</p>"},
        {"span end repeated", "<p class=\"m0\">N<span class=\"csgnl none\">, K</span><br />x</span><br />1<br/>"
                              "2<br/>3</p>"},
        {"paragraph end before the breaks", "<p class=\"m0\">N<span class=\"csgnl none\">, K</span><br />1</p><br/>"
                                            "2<br/>3</p>"},
        {"empty groups", "<p class=\"m0\"><span class=\"csgnl none\">, </span><br /><br/><br/></p>"},
        {"nested paragraphs", "<p class=\"m0\">A<span class=\"csgnl none\">, K</span><br /><p class=\"m0\">B"
                              "<span class=\"csgnl none\">, L</span><br />1<br/>2<br/>3</p>"},
    };
    for (const auto& r : rows)
        QTest::addRow("address: %s", qPrintable(r[0])) << "address" << r[1];

    const QString q = kQsl;
    QString qNoLotw = q;
    // Without its question mark the fourth label no longer fits, while its cell stays in the text.
    qNoLotw.replace("Uses LOTW?", "Uses LOTW");
    // In "rows out of order" a zero replaces the last letter of the first label, and a correct QSL
    // Info row is added behind the others.
    const QString qslRows[][2] = {
        {"plain", q},
        {"twice, greedy parts take the last", q + q},
        {"second copy partial", q + "QSL Info</td><td class=\"dw\">late</td>QSL by Mail?</td><td class=\"dw\">m"},
        {"no LoTW row", qNoLotw},
        {"capitals", q.toUpper()},
        {"long s", QString(q).replace("QSL by", QStringLiteral("Q\u017FL by"))},
        {"route cell not closed", QString(q).replace("via W1AW</td>", "via W1AW")},
        {"extra margin spans", QString(q).replace("Yes<span", "Yes<span style=\"margin:1\">a</span><span")},
        {"rows out of order", QString(q).replace("QSL Info", "QSL Inf0") + "QSL Info</td><td class=\"dw\">r</td>"},
    };
    for (const auto& r : qslRows)
        QTest::addRow("qsl: %s", qPrintable(r[0])) << "qsl" << r[1];

    // Pieces lying across the border of the search's windows, at every offset.
    const QString marked = "begin calldata [x] end calldata";
    // The marked text has 31 characters. At the first offset it ends one character before the
    // border, at the last it starts right on it, and in between the border passes through each
    // position. The address and QSL texts are longer, so for them the border moves only through
    // the first 32 characters.
    for (qsizetype pad = kSearchWindow - 32; pad <= kSearchWindow; ++pad) {
        const QString filler(pad, u'x');
        QTest::addRow("calldata across the window border, %lld", qlonglong(pad)) << "calldata" << filler + marked;
        QTest::addRow("address across the window border, %lld", qlonglong(pad)) << "address" << filler + a;
        QTest::addRow("qsl across the window border, %lld", qlonglong(pad)) << "qsl" << filler + q;
    }
    // The first address starts 5 characters before the end of the first window. With n as its
    // length, the second starts at (W - 5) + n + (W - n + 2) = 2W - 3, which is 3 characters
    // before the end of the second window, so both cross a border.
    const QString twoWindows = QString(kSearchWindow - 5, u'y') + a + QString(kSearchWindow - a.size() + 2, u'z') + a;
    QTest::newRow("address: matches in two windows") << "address" << twoWindows;
}

// Runs regex and search on the same text and compares their printed forms, so both the match
// itself and every captured group have to agree.
void TestLookupExtraction::searchEqualsPattern()
{
    QFETCH(QString, pattern);
    QFETCH(QString, text);
    const Pattern& p = patternNamed(pattern);
    const auto expected = byRegex(p.regex(), text);
    const auto got = p.search(text);
    QCOMPARE(describe(got), describe(expected));
}

// Each row holds the pieces of one complete match and a pool of disturbing pieces. Joined in
// order, the skeleton matches; the short entries such as "B" or "r" stand for the captured values.
void TestLookupExtraction::searchEqualsPatternOnRandomText_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QStringList>("skeleton"); // the pieces of one match, in order
    QTest::addColumn<QStringList>("strays");   // near misses and other pieces to throw in

    // The closing tags and breaks are shared by all rows because they can end a value too early or
    // complete a match that lacks a piece. The "é" brings in a character outside ASCII.
    const QStringList filler{"x", " ", "\r\n", "<", ">", "é", "</td>", "</span>", "<br />", "<br/>", "</p>"};
    // The strays mix markers in other case, which still count for a caseless match, with markers
    // that lack their first or last letter and must not count.
    QTest::newRow("calldata") << "calldata" << QStringList{"begin calldata", "B", "end calldata"}
                              << (QStringList{"BEGIN CALLDATA", "End Calldata", "begin calldat", "nd calldata"} +
                                  filler);
    QTest::newRow("detail") << "detail" << QStringList{"begin detail", "B", "end detail"}
                            << (QStringList{"BEGIN DETAIL", "End detail", "begin detai", "nd detail"} + filler);
    QTest::newRow("address")
        << "address"
        << QStringList{"<p class=\"m0\">",
                       "Name",
                       "<span class=\"csgnl none\">, ",
                       "K",
                       "</span><br />",
                       "A1",
                       "<br/>",
                       "A2",
                       "<br/>",
                       "C",
                       "</p>"}
        << (QStringList{"<P CLASS=\"M0\">", "<p class=\"m0", "<b>", "<SPAN class=\"CSGNL none\">, "} + filler);
    QTest::newRow("qsl") << "qsl" << QStringList{"QSL Info</td><td class=\"dw\">",     "r", "</td>",
                                                 "QSL by Mail?</td><td class=\"dw\">", "m", "<span style=\"margin",
                                                 "QSL by eQSL?</td><td class=\"dw\">", "e", "<span style=\"margin",
                                                 "Uses LOTW?</td><td class=\"dw\">",   "l", "<span style=\"margin"}
                         << (QStringList{"uses lotw?</td><td class=\"dw\">", "QSL by Mail</td>",
                                         "<span style=", "qsl info</td><td class=\"dw\">"} +
                             filler);
}

// Texts made from one to three copies of a match with pieces dropped, repeated, swapped for
// strays or padded, so that near and partial matches are common. The seed is fixed so that a
// failure can be repeated.
void TestLookupExtraction::searchEqualsPatternOnRandomText()
{
    QFETCH(QString, pattern);
    QFETCH(QStringList, skeleton);
    QFETCH(QStringList, strays);
    const Pattern& p = patternNamed(pattern);
    QRandomGenerator random(4711);
    auto stray = [&] { return strays.at(random.bounded(int(strays.size()))); };
    // Counts the matches of the regex, not of the search. With 3000 runs the count must lie
    // strictly between 300 and 2700.
    int matched = 0;
    const int runs = 3000;
    for (int run = 0; run < runs; ++run) {
        QString text;
        // The upper bound is exclusive, so this gives 1, 2 or 3 copies.
        for (int copy = random.bounded(1, 4); copy > 0; --copy) {
            for (const QString& piece : skeleton) {
                // Of 100 values, 0 to 7 drop the piece, 8 to 15 put a stray in its place, 16 to 23
                // write it twice, and the other 76 keep it once.
                const int dice = random.bounded(100);
                if (dice < 8)
                    continue;
                text += dice < 16 ? stray() : piece;
                if (dice >= 16 && dice < 24)
                    text += piece;
                // A further stray follows in 30 of 100 cases, but not after a dropped piece, since
                // that has already gone on to the next one.
                if (random.bounded(100) < 30)
                    text += stray();
            }
        }
        const auto expected = byRegex(p.regex(), text);
        matched += expected ? 1 : 0;
        const auto got = p.search(text);
        // QFAIL is used instead of QCOMPARE so that the message can show the run and the text that
        // caused the difference.
        if (describe(got) != describe(expected))
            QFAIL(qPrintable(QStringLiteral("run %1: %2\n search: %3\n regex:  %4")
                                 .arg(run)
                                 .arg(text, describe(got), describe(expected))));
    }
    // The texts must exercise matches as well as failures.
    QVERIFY2(matched > runs / 10 && matched < runs * 9 / 10, qPrintable(QString::number(matched)));
}

// No time is measured here, so a search that goes back over the text again and again would show up
// mainly as a test that runs very long.
void TestLookupExtraction::hostilePageYieldsNothing()
{
    const QString page = hostilePage(5'000'000);
    QVERIFY(page.size() >= 5'000'000);
    LookupResult result;
    // The page contains the begin marker in lower case, hence the true result, but no end marker,
    // so neither block can be cut out.
    QVERIFY(parseLookupResponse(page, result));
    QVERIFY(!result.address);
    QVERIFY(!result.qsl);
    // The same page taken as a block: no paragraph is ever closed, and the rows never reach LoTW.
    QVERIFY(!parseAddressBlock(page));
    QVERIFY(!searchQsl(page));
}

// The search compares the patterns' pieces through foldCaseForPatterns(); over every code point,
// each printable ASCII character must meet exactly the characters PCRE's caseless matching
// (with Unicode properties) takes for it.
void TestLookupExtraction::caseFoldAgreesWithPcre()
{
    QString all;
    // Surrogates are left out because they are not characters on their own. Code points above
    // 0xFFFF take two QChars, so the positions compared below are string indexes, not code points.
    for (char32_t c = 1; c <= 0x10FFFF; ++c) {
        if (c < 0xD800 || c > 0xDFFF)
            all += QString::fromUcs4(&c, 1);
    }
    const QString folded = foldCaseForPatterns(all);
    // Both lists hold positions, one set from the folded text and the other from the original, so
    // folding must not change the length; a single expansion would shift all later positions.
    QCOMPARE(folded.size(), all.size());
    for (char16_t ascii = 0x20; ascii < 0x7F; ++ascii) {
        const QString character(QChar{ascii});
        // The folded text is searched for the lower-case form. For "K" both lists should hold the
        // positions of "K", "k" and the Kelvin sign; a digit or punctuation mark is its own
        // lower-case form.
        const QChar lower = character.toLower().at(0);
        QList<qsizetype> byFold;
        for (qsizetype i = 0; i < folded.size(); ++i) {
            if (folded.at(i) == lower)
                byFold.append(i);
        }
        QList<qsizetype> byPcre;
        // Escaping is needed because the printable range includes characters such as "(" and "*"
        // that mean something in a pattern.
        const QRegularExpression re(QRegularExpression::escape(character),
                                    QRegularExpression::CaseInsensitiveOption |
                                        QRegularExpression::UseUnicodePropertiesOption);
        // Matches come in ascending order, as in the loop above, so the lists can be compared
        // without sorting.
        auto it = re.globalMatch(all);
        while (it.hasNext())
            byPcre.append(it.next().capturedStart());
        QVERIFY2(byFold == byPcre, qPrintable(character));
    }
}

// Shows which references are decoded and which stay as written. Five named ones, the no-break
// space and numeric ones are decoded here; whatever is not a complete, known reference must come
// out unchanged.
void TestLookupExtraction::decodesCharacterReferences_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("decoded");

    QTest::newRow("none") << "plain text"
                          << "plain text";
    QTest::newRow("named") << "&amp;&lt;&gt;&quot;&apos;"
                           << "&<>\"'";
    QTest::newRow("nbsp") << "a&nbsp;b" << QStringLiteral("a\u00A0b");
    QTest::newRow("decimal") << "O&#39;Brien &#246;"
                             << "O'Brien ö";
    QTest::newRow("hex") << "&#x27;&#X27;&#x00e9;"
                         << "''é";
    // Hexadecimal 1F600 is decimal 128512, so both give the same character, which takes two QChars
    // in the string.
    QTest::newRow("outside the BMP") << "&#x1F600;&#128512;" << QString::fromUtf8("\xF0\x9F\x98\x80\xF0\x9F\x98\x80");
    // The ampersand that results from decoding must not start a new reference: "&amp;lt;" gives
    // "&lt;", and a second pass would wrongly make it "<".
    QTest::newRow("one pass only") << "&amp;lt; &amp;#39;"
                                   << "&lt; &#39;";
    QTest::newRow("bare ampersand") << "AT&T & co"
                                    << "AT&T & co";
    QTest::newRow("no semicolon") << "&amp x &#39"
                                  << "&amp x &#39";
    // Names are case-sensitive, so "&AMP;" is as unknown as "&copy;".
    QTest::newRow("unknown or other case") << "&copy; &AMP; &Amp;"
                                           << "&copy; &AMP; &Amp;";
    QTest::newRow("malformed numbers") << "&#; &#x; &#xZZ; &#12a; &# 39;"
                                       << "&#; &#x; &#xZZ; &#12a; &# 39;";
    // Unlike the malformed ones above, these are well formed but name no usable character: zero, a
    // surrogate, a value past 0x10FFFF and one too large for 32 bits. Each becomes one U+FFFD.
    QTest::newRow("invalid code points") << "&#0;&#xD800;&#x110000;&#99999999999999;"
                                         << QStringLiteral("\uFFFD\uFFFD\uFFFD\uFFFD");
    QTest::newRow("ampersand at the end") << "a&"
                                          << "a&";
}

void TestLookupExtraction::decodesCharacterReferences()
{
    QFETCH(QString, text);
    QFETCH(QString, decoded);
    QCOMPARE(decodeHtmlEntities(text), decoded);
}

void TestLookupExtraction::trimsControlCharacters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("trimmed");

    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("only blanks") << " \t\r\n"
                                 << "";
    // Control characters go together with the blanks at both ends, while the space between "abc"
    // and "d" stays.
    QTest::newRow("spaces and controls") << QStringLiteral("\x01 \tabc d\x1f ") << "abc d";
    // QString::trimmed() would remove the no-break space, so it cannot simply take the place of
    // trim().
    QTest::newRow("no-break space stays") << QStringLiteral("\u00A0x\u00A0") << QStringLiteral("\u00A0x\u00A0");
}

void TestLookupExtraction::trimsControlCharacters()
{
    QFETCH(QString, text);
    QFETCH(QString, trimmed);
    QCOMPARE(trim(text), trimmed);
}

// The phrase counts in any case and with other text around it, but it has to stand on one source
// line. Here a line break is not bridged, unlike in the address values.
void TestLookupExtraction::recognisesRejectedLogin_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<bool>("rejected");

    QTest::newRow("lower case") << "<p>Error: username or password incorrect</p>\r\n" << true;
    QTest::newRow("mixed case") << "x\r\n<b>Username Or Password Incorrect!</b>\r\ny\r\n" << true;
    QTest::newRow("capitals") << "USERNAME OR PASSWORD INCORRECT" << true;
    QTest::newRow("welcome page") << "<p>Welcome back, DL1ABC</p>\r\n" << false;
    QTest::newRow("phrase broken over lines") << "username or\r\npassword incorrect\r\n" << false;
    QTest::newRow("empty") << "" << false;
}

void TestLookupExtraction::recognisesRejectedLogin()
{
    QFETCH(QString, page);
    QFETCH(bool, rejected);
    QCOMPARE(isLoginRejected(page), rejected);
}

// The tests need no application object, so none is created. The moc output is included last
// because it needs the full class definition above.
QTEST_APPLESS_MAIN(TestLookupExtraction)
#include "tst_lookupextraction.moc"
