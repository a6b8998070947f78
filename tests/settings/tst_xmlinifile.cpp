/*
 * Tests the XML settings store through files in a temporary folder: its exact output, the values
 * read back, navigation between sections, refusal of bad names and files, and saving. Most round
 * trips write through one XmlIniFile, call updateFile, let that object go and read through a
 * second one, so the result has to come from disk. Other tests start from hand-written XML, to
 * cover text the store's own writers would not produce. Functions ending in _data supply rows to
 * the test of the same name, and rows share one file name per test, so each row removes or
 * overwrites the file first.
 */
#include "settings/XmlIniFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace quorlet;

namespace {

// A file that can't be opened gives an empty array, so comparing the result with non-empty
// expected bytes fails without a separate check.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    // Truncate matters because the same names are written again and again: a shorter text must not
    // keep the tail of a longer one. QVERIFY can be used here because the function returns void.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Takes int values so that rows can list bytes such as 0xFF without a cast; each is cut down to
// one char.
QByteArray bytesOf(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out += static_cast<char>(v);
    return out;
}

// A store over a hand-written file with one section "/S/" holding `values`.
const char kHandHeader[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root><S>";
const char kHandFooter[] = "</S></root>\n";

} // namespace

// Qt Test runs the private slots as tests, apart from the reserved names initTestCase and cleanup
// and the _data functions. The helpers stand in the plain private section so that they aren't run
// as tests.
class TestXmlIniFile : public QObject
{
    Q_OBJECT

private:
    // One folder serves the whole run and goes away with the test object. Tests stay apart only
    // through their file names, so a new test needs a name of its own.
    QTemporaryDir m_dir;
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // Loads a file whose section S holds `inner`, with S current.
    std::unique_ptr<XmlIniFile> handWritten(const QByteArray& inner)
    {
        // Each call overwrites the same hand.XML, so a test should hold one such store at a time.
        // The name also turns up in the error message checked by defaultsAndConversionErrors.
        const QString file = path(QStringLiteral("hand.XML"));
        writeAll(file, kHandHeader + inner + kHandFooter);
        auto ini = std::make_unique<XmlIniFile>(file);
        // QVERIFY can't be used in a function that returns a value, so failure is reported as null
        // and each caller checks the pointer before using it.
        if (!ini->openNode(QStringLiteral("/S"), false))
            return nullptr;
        return ini;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    // Runs after each test and each data row, also when a check has left the test early, so the
    // locale set by localeValuesRoundTrip can't leak into the tests that follow.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void createOnMissingFileWritesEmptyRoot()
    {
        const QString file = path(QStringLiteral("new.XML"));
        {
            XmlIniFile ini(file);
            QCOMPARE(ini.rootNodeName(), QStringLiteral("root"));
            QCOMPARE(ini.currentLocationPath(), QStringLiteral("/"));
        }
        // No updateFile was called, so opening a missing file is enough to leave a loadable file
        // behind.
        QCOMPARE(readAll(file), QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root/>\n"));
    }

    void fullWriteMatchesFixtureByteForByte()
    {
        const QString file = path(QStringLiteral("full.XML"));
        QFile::remove(file);
        {
            XmlIniFile ini(file);
            QVERIFY(ini.openNode(QStringLiteral("/Values"), true));
            QByteArray bytes;
            // Seventeen bytes, 0 to 16, are one more than fits on a line of the binary text, so
            // the fixture also covers the line break.
            for (int i = 0; i <= 16; ++i)
                bytes += static_cast<char>(i);
            ini.writeBinaryData(QStringLiteral("Bytes"), bytes);
            ini.writeBool(QStringLiteral("Flag"), true);
            ini.writeInteger(QStringLiteral("Count"), -42);
            // This is 2^53 + 1, which a double can't hold: a detour through floating point would
            // give back 9007199254740992.
            ini.writeInt64(QStringLiteral("Big"), Q_INT64_C(9007199254740993));
            ini.writeString(QStringLiteral("Text"), QStringLiteral("<a href=\"x\"> &amp;"));
            ini.writeString(QStringLiteral("Empty"), QString());
            ini.writeExpandString(QStringLiteral("Path"), QStringLiteral("%HOME%/qsl"));
            // Without a leading slash the path is taken from the current section, so this makes
            // /Values/Inner and Deep lands there.
            QVERIFY(ini.openNode(QStringLiteral("Inner"), true));
            ini.writeInteger(QStringLiteral("Deep"), 1);
            ini.updateFile();
        }
        // The comparison covers layout, order and attributes as well as values. A change in the
        // writer's formatting therefore needs a matching change in the fixture.
        QCOMPARE(readAll(file), readAll(QStringLiteral(QUORLET_TEST_DATA_DIR "/store-full-write.XML")));

        // ...and reads back what was written.
        XmlIniFile ini(file);
        // The path ends in a slash here and had none when the section was made; both forms must
        // lead to the same section.
        QVERIFY(ini.openNode(QStringLiteral("/Values/"), false));
        QCOMPARE(ini.readBinaryData(QStringLiteral("Bytes")).size(), 17);
        QCOMPARE(ini.readBinaryData(QStringLiteral("Bytes")).at(16), '\x10');
        QCOMPARE(ini.readBool(QStringLiteral("Flag"), false), true);
        QCOMPARE(ini.readInt64(QStringLiteral("Big"), 0), Q_INT64_C(9007199254740993));
        QCOMPARE(ini.readString(QStringLiteral("Text"), QString()), QStringLiteral("<a href=\"x\"> &amp;"));
        // A key that exists with empty text must not fall back to the default. QCOMPARE treats a
        // null and an empty QString as equal, so either passes.
        QCOMPARE(ini.readString(QStringLiteral("Empty"), QStringLiteral("default")), QString());
        QCOMPARE(ini.getNodeType(QStringLiteral("Path")), int(XmlIniFile::ExpandStringType));
    }

    void stringRoundTrip_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("markup") << QStringLiteral("a<b & c>d");
        // The value looks like an escape already. Its ampersand has to be escaped on writing, or
        // reading would turn the text into a single ">".
        QTest::newRow("the five characters &gt;") << QStringLiteral("&gt;");
        // Reading unescapes without regard to case, so capitals need the same protection: "&AMP;"
        // is held as "&amp;AMP;" and comes back whole.
        QTest::newRow("entity-like in capitals") << QStringLiteral("&AMP;&Lt;");
        QTest::newRow("double quotes") << QStringLiteral("\"quoted\"");
        QTest::newRow("non-ASCII") << QStringLiteral(u"Jürgen Ñoño 日本 Дмитрий");
        // An XML parser turns a literal CR LF or CR into LF. A carriage return survives only when
        // it is written as a character reference.
        QTest::newRow("line breaks") << QStringLiteral("one\r\ntwo\rthree\nfour");
        QTest::newRow("tab inside") << QStringLiteral("a\tb");
        QTest::newRow("empty") << QString();
        // From here on the values are white space alone, which a reader could easily drop as
        // layout. They survive because writeString marks the element with a Type.
        QTest::newRow("one space") << QStringLiteral(" ");
        QTest::newRow("two spaces") << QStringLiteral("  ");
        QTest::newRow("tab alone") << QStringLiteral("\t");
        QTest::newRow("LF alone") << QStringLiteral("\n");
        QTest::newRow("CR LF alone") << QStringLiteral("\r\n");
        // QChar::isSpace counts U+00A0 as space but XML does not, so code that decides by one rule
        // and writes by the other would show up here.
        QTest::newRow("no-break space alone") << QStringLiteral(u"\u00A0");
    }
    void stringRoundTrip()
    {
        QFETCH(QString, value);
        const QString file = path(QStringLiteral("strings.XML"));
        QFile::remove(file);
        {
            XmlIniFile ini(file);
            ini.writeString(QStringLiteral("Key"), value);
            ini.updateFile();
        }
        // A fresh store is needed, since the first one would answer from memory. The default
        // differs from every row's value, so a lost key can't pass as a match.
        XmlIniFile ini(file);
        QCOMPARE(ini.readString(QStringLiteral("Key"), QStringLiteral("default")), value);
    }

    // XML has no form at all for these characters; the rest of the file must still load.
    void charactersXmlCannotCarry_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        // Each forbidden UTF-16 unit is expected to become one U+FFFD, which keeps the length of
        // the text unchanged.
        const QChar bad = QChar::ReplacementCharacter;
        // The literal is split because "\x01b" would be read as the single hexadecimal escape
        // 0x1B. The parts are joined only after escapes are resolved.
        QTest::newRow("U+0001") << QStringLiteral("a\x01"
                                                  "b")
                                << QStringLiteral("a") + bad + u'b';
        // The length is given because the text begins with U+0000, where a search for the
        // terminator would stop at once. The five units are 0, x, 0x0B, y and 0x1F.
        QTest::newRow("U+0000, U+000B, U+001F")
            << QString::fromUtf16(u"\0x\vy\x1F", 5) << QString(bad) + u'x' + bad + u'y' + bad;
        QTest::newRow("U+FFFE and U+FFFF") << QStringLiteral(u"\xFFFE-\xFFFF") << QString(bad) + u'-' + bad;
        QTest::newRow("lone high surrogate at the end")
            << QString::fromUtf16(u"ab\xD83D", 3) << QStringLiteral("ab") + bad;
        QTest::newRow("lone low surrogate") << QString::fromUtf16(u"\xDE00z", 2) << QString(bad) + u'z';
        // A low surrogate followed by a high one is no pair, so both units are replaced separately
        // and two replacement characters result.
        QTest::newRow("pair in the wrong order") << QString::fromUtf16(u"\xDE00\xD83D", 2) << QString(bad) + bad;
        // Guards against replacing surrogates one by one without looking at their neighbour: a
        // high one followed by a low one is a valid character.
        QTest::newRow("a real pair stays") << QStringLiteral(u"73 \U0001F600") << QStringLiteral(u"73 \U0001F600");
    }
    void charactersXmlCannotCarry()
    {
        QFETCH(QString, value);
        QFETCH(QString, expected);
        const QString file = path(QStringLiteral("forbidden.XML"));
        QFile::remove(file);
        {
            XmlIniFile ini(file);
            // Before and After enclose the difficult value, so the reload shows that the keys on
            // both sides of it are still readable.
            ini.writeInteger(QStringLiteral("Before"), 1);
            ini.writeString(QStringLiteral("Key"), value);
            ini.writeExpandString(QStringLiteral("Path"), value);
            ini.writeString(QStringLiteral("After"), QStringLiteral("kept"));
            // Text put in through the document itself is cleaned by the writer.
            ini.rootNode().setAttribute(QStringLiteral("Note"), value);
            // The store holds what the file will hold, before and after a save.
            QCOMPARE(ini.readString(QStringLiteral("Key"), QString()), expected);
            ini.updateFile();
        }
        XmlIniFile ini(file);
        QCOMPARE(ini.readString(QStringLiteral("Key"), QString()), expected);
        QCOMPARE(ini.readString(QStringLiteral("Path"), QString()), expected);
        QCOMPARE(ini.readInteger(QStringLiteral("Before"), 0), 1);
        QCOMPARE(ini.readString(QStringLiteral("After"), QString()), QStringLiteral("kept"));
        // The attribute went round writeString, so unlike Key it is compared only after the save,
        // when the writer has replaced the characters.
        QCOMPARE(ini.rootNode().attribute(QStringLiteral("Note")), expected);
    }

    // White space alone is the text of a typed value; anywhere else it is layout and stays out of
    // the document, or sections would gain child nodes.
    void whitespaceAloneIsTextOnlyInTypedElements()
    {
        // The carriage return is given as &#xD; because the parser would fold a literal one into
        // the line feed. V therefore holds tab, space, CR and LF.
        auto ini = handWritten("\n\t<V Type=\"10\">\t &#xD;\n</V>\n\t<Sub>\n\t\t</Sub>\n\t<Untyped> </Untyped>"
                               "<Empty Type=\"10\"></Empty><After Type=\"10\"> </After>\n");
        QVERIFY(ini);
        QCOMPARE(ini->readString(QStringLiteral("V"), QString()), QStringLiteral("\t \r\n"));
        QCOMPARE(ini->readString(QStringLiteral("After"), QString()), QStringLiteral(" "));
        QCOMPARE(ini->readString(QStringLiteral("Empty"), QStringLiteral("default")), QString());
        // The five are V, Sub, Untyped, Empty and After. The line breaks and tabs between them
        // would raise the count if they were kept as text nodes.
        QCOMPARE(ini->childNodesCount(), 5);
        QVERIFY(!ini->hasChildNodes(ini->childNodeByName(QStringLiteral("Sub"))));
        QVERIFY(!ini->hasChildNodes(ini->childNodeByName(QStringLiteral("Untyped"))));
        QVERIFY(!ini->hasChildNodes(ini->childNodeByName(QStringLiteral("Empty"))));
    }

    void stringIsEscapedTwiceInTheFile()
    {
        const QString file = path(QStringLiteral("twice.XML"));
        QFile::remove(file);
        XmlIniFile ini(file);
        ini.writeString(QStringLiteral("Key"), QStringLiteral("<&"));
        // The first escaping is done by writeString and is visible in the document itself: "<&" is
        // held as "&lt;&amp;".
        QCOMPARE(ini.childNodeByName(QStringLiteral("Key")).text(), QStringLiteral("&lt;&amp;"));
        // The second comes from writing the XML, which escapes each ampersand again, so "&lt;"
        // becomes "&amp;lt;". A reader must undo both layers, the parser one and readString the
        // other.
        QVERIFY(ini.saveToBytes().contains("<Key Type=\"10\">&amp;lt;&amp;amp;</Key>"));
    }

    void readStringUnescapesWithoutRegardToCase()
    {
        // The parser removes the outer layer first, leaving "&GT;&Lt;&QUOT;&aMp;gt;" for
        // readString. Replacing the ampersand form earlier would turn the last part into ">"
        // instead of "&gt;".
        auto ini = handWritten("<K>&amp;GT;&amp;Lt;&amp;QUOT;&amp;aMp;gt;</K>");
        QVERIFY(ini);
        // &amp; last, so "&aMp;gt;" becomes "&gt;" and stays.
        QCOMPARE(ini->readString(QStringLiteral("K"), QString()), QStringLiteral("><\"&gt;"));
    }

    void binaryText()
    {
        QByteArray bytes;
        for (int i = 0; i <= 16; ++i)
            bytes += static_cast<char>(i);
        // After the sixteenth item come its comma and then CR LF, so the seventeenth, 16 or
        // hexadecimal 10, starts a new line.
        QCOMPARE(xmlini::binaryToText(bytes), QStringLiteral("00,01,02,03,04,05,06,07,08,09,0A,0B,0C,0D,0E,0F,\r\n10"));
        // With exactly sixteen bytes there is neither a closing comma nor a line break: both are
        // written only when another item follows.
        QCOMPARE(xmlini::binaryToText(bytes.left(16)),
                 QStringLiteral("00,01,02,03,04,05,06,07,08,09,0A,0B,0C,0D,0E,0F"));
        QCOMPARE(xmlini::binaryToText({}), QString());
    }

    void readBinaryData_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QByteArray>("bytes");
        // Spaces round an item are ignored, an empty item yields no byte rather than a zero, and a
        // single digit is enough: "1" gives 0x01.
        QTest::newRow("lower case, spaces, empty item")
            << QByteArray(" 0a, ff ,,1 ,b0") << bytesOf({0x0A, 0xFF, 0x01, 0xB0});
        QTest::newRow("line break after sixteen")
            << QByteArray("00,01,02,03,04,05,06,07,08,09,0A,0B,0C,0D,0E,0F,&#xD;\n10")
            << bytesOf({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
        QTest::newRow("hand-typed LF only") << QByteArray("01,\n02") << bytesOf({1, 2});
        // 0x1FF is 511, and its low eight bits are 0xFF. A wide item is cut down, not refused.
        QTest::newRow("low eight bits of a wide item") << QByteArray("1FF") << bytesOf({0xFF});
        QTest::newRow("empty element") << QByteArray("") << QByteArray();
    }
    void readBinaryData()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QByteArray, bytes);
        // The element carries no Type, so these rows also show that the reader works from the text
        // alone.
        auto ini = handWritten("<B>" + stored + "</B>");
        QVERIFY(ini);
        QCOMPARE(ini->readBinaryData(QStringLiteral("B")), bytes);
        QCOMPARE(ini->readBinaryData(QStringLiteral("Missing")), QByteArray());
    }

    void readBool_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<bool>("convertible");
        QTest::addColumn<bool>("value");
        // Text converts either as the word true or false in any case, or as a number, where
        // anything but zero is true. The number may have a fraction: 0.5 must not be cut to 0 and
        // read as false.
        QTest::newRow("written true") << QByteArray("-1") << true << true;
        QTest::newRow("written false") << QByteArray("0") << true << false;
        QTest::newRow("TRUE") << QByteArray("TRUE") << true << true;
        QTest::newRow("false mixed case") << QByteArray("fAlSe") << true << false;
        QTest::newRow("any non-zero number") << QByteArray("7") << true << true;
        QTest::newRow("fraction") << QByteArray("0.5") << true << true;
        QTest::newRow("zero as fraction") << QByteArray("0.0") << true << false;
        QTest::newRow("empty text") << QByteArray("") << false << false;
        QTest::newRow("yes") << QByteArray("yes") << false << false;
    }
    void readBool()
    {
        QFETCH(QByteArray, stored);
        QFETCH(bool, convertible);
        QFETCH(bool, value);
        auto ini = handWritten("<B>" + stored + "</B>");
        QVERIFY(ini);
        if (!convertible) {
            // The element exists, so text that can't be converted throws even though a default was
            // passed.
            QVERIFY_THROWS_EXCEPTION(XmlIniError, ini->readBool(QStringLiteral("B"), true));
            return;
        }
        // The default is the opposite of the expected value, so a reader that fell back to it
        // would fail.
        QCOMPARE(ini->readBool(QStringLiteral("B"), !value), value);
    }

    // Missing elements give the default; empty text gives the default only to the readers that
    // treat it so, and is a conversion error for the others.
    void defaultsAndConversionErrors()
    {
        // 99999999999 is above 2147483647, the largest 32-bit signed integer, but fits in 64 bits.
        // The same text is thus an error for readInteger and a value for readInt64.
        auto ini = handWritten("<Empty/><Letters>abc</Letters><Huge>99999999999</Huge>");
        QVERIFY(ini);
        QCOMPARE(ini->readInteger(QStringLiteral("Missing"), 7), 7);
        QCOMPARE(ini->readInteger(QStringLiteral("Empty"), 7), 7);
        QCOMPARE(ini->readInt64(QStringLiteral("Empty"), 8), 8);
        QCOMPARE(ini->readFloat(QStringLiteral("Empty"), 1.5), 1.5);
        QCOMPARE(ini->readTime(QStringLiteral("Empty"), QTime(1, 2)), QTime(1, 2));
        QCOMPARE(ini->readString(QStringLiteral("Missing"), QStringLiteral("d")), QStringLiteral("d"));
        QCOMPARE(ini->readBool(QStringLiteral("Missing"), true), true);
        // Bool, date and currency are the strict readers: empty text throws here, while integer,
        // int64, float and time return the default above. Callers may depend on either behaviour.
        QVERIFY_THROWS_EXCEPTION(XmlIniError, ini->readBool(QStringLiteral("Empty"), true));
        QVERIFY_THROWS_EXCEPTION(XmlIniError, ini->readDate(QStringLiteral("Empty"), QDate()));
        QVERIFY_THROWS_EXCEPTION(XmlIniError, ini->readCurrency(QStringLiteral("Empty"), 0));
        QVERIFY_THROWS_EXCEPTION(XmlIniError, ini->readInteger(QStringLiteral("Huge"), 0));
        QCOMPARE(ini->readInt64(QStringLiteral("Huge"), 0), Q_INT64_C(99999999999));
        // Written as try and catch because the message is inspected: it has to name the file, the
        // path of the key and the text that would not convert.
        try {
            ini->readInteger(QStringLiteral("Letters"), 0);
            QFAIL("letters read as an integer");
        } catch (const XmlIniError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("hand.XML")), qPrintable(e.message()));
            QVERIFY2(e.message().contains(QStringLiteral("/S/Letters")), qPrintable(e.message()));
            QVERIFY2(e.message().contains(QStringLiteral("abc")), qPrintable(e.message()));
        }
    }

    void localeValuesRoundTrip_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::newRow("C") << QStringLiteral("C");
        // The full year 2026 must return even where the locale writes only its last two digits.
        QTest::newRow("en_US (two-digit years)") << QStringLiteral("en_US");
        QTest::newRow("de_DE (decimal comma)") << QStringLiteral("de_DE");
        QTest::newRow("ja_JP") << QStringLiteral("ja_JP");
    }
    void localeValuesRoundTrip()
    {
        QFETCH(QString, locale);
        // Set before the first store is made and left alone until the second has read the file, so
        // writing and reading happen under the same locale.
        QLocale::setDefault(QLocale(locale));
        const QDate date(2026, 12, 15);
        const QTime time(21, 4, 59);
        const QString file = path(QStringLiteral("locale.XML"));
        QFile::remove(file);
        {
            XmlIniFile ini(file);
            ini.writeDate(QStringLiteral("Date"), date);
            ini.writeTime(QStringLiteral("Time"), time);
            ini.writeDateTime(QStringLiteral("DateTime"), QDateTime(date, time));
            // 1234567.125 is exact in binary and large enough for group separators to matter,
            // while its fraction depends on the locale's decimal sign.
            ini.writeFloat(QStringLiteral("Float"), 1234567.125);
            // Needs an exponent to survive as text. QCOMPARE compares doubles relative to their
            // size, so a value flushed to zero does not pass as close enough.
            ini.writeFloat(QStringLiteral("Tiny"), 1e-300);
            ini.writeCurrency(QStringLiteral("Money"), 1234.5);
            ini.updateFile();
        }
        XmlIniFile ini(file);
        QCOMPARE(ini.readDate(QStringLiteral("Date"), QDate()), date);
        QCOMPARE(ini.readTime(QStringLiteral("Time"), QTime()), time);
        QCOMPARE(ini.readDateTime(QStringLiteral("DateTime"), QDateTime()), QDateTime(date, time));
        QCOMPARE(ini.readFloat(QStringLiteral("Float"), 0), 1234567.125);
        QCOMPARE(ini.readFloat(QStringLiteral("Tiny"), 0), 1e-300);
        QCOMPARE(ini.readCurrency(QStringLiteral("Money"), 0), 1234.5);
        QCOMPARE(ini.getNodeType(QStringLiteral("Money")), int(XmlIniFile::CurrencyType));
    }

    void expandString()
    {
        qputenv("QUORLET_TEST_DIR", "/srv/qsl");
        // Cleared explicitly, so that a variable inherited from the environment can't change the
        // expected text.
        qunsetenv("QUORLET_TEST_UNSET");
        auto ini = handWritten("<P>%QUORLET_TEST_DIR%/cards/%QUORLET_TEST_UNSET%/100%</P>");
        QVERIFY(ini);
        // A known name is replaced. An unknown one stays with both its percent signs, and so does
        // the lone sign in "100%".
        QCOMPARE(ini->readExpandString(QStringLiteral("P"), QString()),
                 QStringLiteral("/srv/qsl/cards/%QUORLET_TEST_UNSET%/100%"));
        // Expansion happens on reading only: the stored text is unchanged, and readString returns
        // it as it stands.
        QCOMPARE(ini->readString(QStringLiteral("P"), QString()),
                 QStringLiteral("%QUORLET_TEST_DIR%/cards/%QUORLET_TEST_UNSET%/100%"));
    }

    void locationPaths_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("open");
        QTest::addColumn<bool>("canCreate");
        QTest::addColumn<bool>("result");
        // The expected path ends in a slash however the request was written. After a failed open
        // it is the path of the section that was current before.
        QTest::addColumn<QString>("pathAfter");
        QTest::newRow("absolute, exists") << "/"
                                          << "/A/B" << false << true << "/A/B/";
        QTest::newRow("absolute with slash") << "/"
                                             << "/A/B/" << false << true << "/A/B/";
        QTest::newRow("relative below current") << "/A"
                                                << "B" << false << true << "/A/B/";
        QTest::newRow("root alone") << "/A/B"
                                    << "/" << false << true << "/";
        QTest::newRow("missing first level") << "/A"
                                             << "/X/Y" << false << false << "/A/";
        QTest::newRow("missing, created") << "/A"
                                          << "/X/Y" << true << true << "/X/Y/";
        QTest::newRow("relative, created") << "/A/B"
                                           << "C/D" << true << true << "/A/B/C/D/";
        QTest::newRow("case counts") << "/"
                                     << "/a/b" << false << false << "/";
    }
    void locationPaths()
    {
        QFETCH(QString, current);
        QFETCH(QString, open);
        QFETCH(bool, canCreate);
        QFETCH(bool, result);
        QFETCH(QString, pathAfter);
        const QString file = path(QStringLiteral("paths.XML"));
        writeAll(file, "<?xml version=\"1.0\"?><root><A><B><V>1</V></B></A></root>");
        XmlIniFile ini(file);
        QVERIFY(ini.openNode(current, false));
        // Comparing two QDomElement values tests whether they are the same node, not whether they
        // look alike. That is what lets the failure branch prove that the current section did not
        // move.
        const QDomElement before = ini.currentNode();
        QCOMPARE(ini.openNode(open, canCreate), result);
        QCOMPARE(ini.currentLocationPath(), pathAfter);
        if (result) {
            QVERIFY(ini.nodeExists(pathAfter));
            // For "/" the list is empty and the current node is the root element, whose tag is not
            // part of the path. For "/A/B/" the last piece is B.
            const QStringList pieces = pathAfter.split(u'/', Qt::SkipEmptyParts);
            QCOMPARE(ini.currentNode().tagName(), pieces.isEmpty() ? QStringLiteral("root") : pieces.last());
        } else {
            QCOMPARE(ini.currentNode(), before);
            // A failed open must not leave part of the path behind.
            QVERIFY(!ini.nodeExists(open));
        }
        // In these rows, creation is allowed only where something is missing, so this amounts to
        // "modified exactly when a section was made". Merely moving about must not cause a later
        // save.
        QCOMPARE(ini.modified(), canCreate && result);
    }

    void firstChildWinsAndNamesAreExact()
    {
        auto ini = handWritten("<Top>1</Top><Top>2</Top><top>3</top>");
        QVERIFY(ini);
        QCOMPARE(ini->readInteger(QStringLiteral("Top"), 0), 1);
        QCOMPARE(ini->readInteger(QStringLiteral("top"), 0), 3);
        // TOP matches neither Top nor top, so the default 0 comes back.
        QCOMPARE(ini->readInteger(QStringLiteral("TOP"), 0), 0);
        ini->writeInteger(QStringLiteral("Top"), 9);
        ini->writeInteger(QStringLiteral("Top"), 10);
        QStringList names;
        ini->nodeNames(names);
        // Two writes to Top changed the first element in place: there are still two of them, in
        // their old order. The second keeps its 2, which the check by index shows.
        QCOMPARE(names, QStringList({"Top", "Top", "top"}));
        QCOMPARE(ini->readInteger(QStringLiteral("Top"), 0), 10);
        QCOMPARE(ini->childNodes(1).toElement().text(), QStringLiteral("2"));
    }

    void structureOperations()
    {
        auto ini = handWritten("<!-- kept --><K Type=\"9\">1</K><NoType>x</NoType><Odd Type=\"x\">1</Odd>");
        QVERIFY(ini);
        // The comment counts as a child, so there are four and the valid indexes run from 0 to 3.
        QCOMPARE(ini->childNodesCount(), 4);
        QVERIFY(ini->hasChildNodes());
        QCOMPARE(ini->getNodeType(QStringLiteral("K")), 9);
        QCOMPARE(ini->getNodeType(QStringLiteral("NoType")), 0);
        // A Type that isn't a number gives 0, the same as no Type or no element, so 0 can't be
        // used to tell these cases apart.
        QCOMPARE(ini->getNodeType(QStringLiteral("Odd")), 0);
        QCOMPARE(ini->getNodeType(QStringLiteral("Missing")), 0);
        QVERIFY_THROWS_EXCEPTION(XmlIniError, ini->childNodeByName(QStringLiteral("Missing")));
        QVERIFY_THROWS_EXCEPTION(XmlIniError, ini->childNodes(4));
        QVERIFY_THROWS_EXCEPTION(XmlIniError, ini->childNodes(-1));

        // createNode adds a child even when the name is taken, unlike the write functions, which
        // reuse the first match. K now exists twice.
        QVERIFY(ini->createNode(QStringLiteral("K")));
        QVERIFY(!ini->createNode(QStringLiteral("not a name")));
        QVERIFY_THROWS_EXCEPTION(XmlIniError, ini->writeInteger(QStringLiteral("1st"), 1));
        // One more than before: the second K was added, and neither refused name left an element
        // behind.
        QCOMPARE(ini->childNodesCount(), 5);
        QVERIFY(ini->deleteNode(QStringLiteral("K")));
        // Deleting something that isn't there counts as success.
        QVERIFY(ini->deleteNode(QStringLiteral("Missing")));
        QStringList names;
        ini->nodeNames(names);
        // K is now last, so the original, which stood right after the comment, was removed and the
        // one added by createNode remains.
        QCOMPARE(names, QStringList({"#comment", "NoType", "Odd", "K"}));

        // A parent given explicitly is used instead of the current section.
        const QDomElement root = ini->rootNode();
        ini->writeInteger(QStringLiteral("AtRoot"), 5, root);
        QCOMPARE(ini->readInteger(QStringLiteral("AtRoot"), 0, root), 5);
        QCOMPARE(ini->readInteger(QStringLiteral("AtRoot"), 0), 0);
    }

    // Hand-written content that the store does not know survives a write untouched.
    void foreignContentSurvivesAWrite()
    {
        const QString file = path(QStringLiteral("foreign.XML"));
        // The input has no layout inside its root, and its encoding is spelled in capitals. Both
        // change on saving, but the content does not.
        writeAll(file, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- my notes -->\n<settings version=\"2\">"
                       "<Other a=\"&lt;&quot;\"><![CDATA[x < y]]></Other><?app keep?>"
                       "<S><Top>5</Top></S></settings>");
        {
            XmlIniFile ini(file);
            QCOMPARE(ini.rootNodeName(), QStringLiteral("settings"));
            // Paths leave out the root's name, so "/S" works although the root here is called
            // settings.
            QVERIFY(ini.openNode(QStringLiteral("/S"), false));
            ini.writeInteger(QStringLiteral("Top"), 6);
            ini.updateFile();
        }
        const QByteArray saved = readAll(file);
        // The rewritten Top gains Type="9". The rest differs only in line breaks and tabs placed
        // between elements, with none put inside the CDATA or beside it.
        QCOMPARE(saved, QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                   "<!-- my notes -->\n"
                                   "<settings version=\"2\">\n"
                                   "\t<Other a=\"&lt;&quot;\"><![CDATA[x < y]]></Other>\n"
                                   "\t<?app keep?>\n"
                                   "\t<S>\n"
                                   "\t\t<Top Type=\"9\">6</Top>\n"
                                   "\t</S>\n"
                                   "</settings>\n"));
    }

    // Text beside elements is another program's content: a line break or tab added inside it
    // would change that text, and again on every save.
    void mixedContentSurvivesSaveAfterSave_data()
    {
        QTest::addColumn<QByteArray>("other");
        QTest::newRow("text around an element") << QByteArray("<Other>note<x/>tail</Other>");
        QTest::newRow("text after an element") << QByteArray("<Other><x a=\"1\"/>tail</Other>");
        QTest::newRow("nested elements, comment, escapes")
            << QByteArray("<Other>a &amp; b<x><y>in</y><z/></x><!--c-->&lt;end&gt;</Other>");
        QTest::newRow("CDATA beside an element") << QByteArray("<Other><![CDATA[x < y]]><x/></Other>");
        // Other holds only an element and layout, so it is indented as usual. Deep has text beside
        // an element, so the writer must keep it on one line: the choice is made for each element.
        QTest::newRow("deeper in the tree") << QByteArray("<Other>\n\t\t<Deep>p<b>bold</b>.</Deep>\n\t</Other>");
    }
    void mixedContentSurvivesSaveAfterSave()
    {
        QFETCH(QByteArray, other);
        const QString file = path(QStringLiteral("mixed.XML"));
        writeAll(file, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root>\n\t" + other +
                           "\n\t<S>\n\t\t<Top Type=\"9\">0</Top>\n\t</S>\n</root>\n");
        // Each pass loads what the previous one saved, so white space added by a save would pile
        // up and show. Top starts at 0 and gets 1, 2 and 3, so no pass can skip the save as
        // unmodified.
        for (int save = 1; save <= 3; ++save) {
            XmlIniFile ini(file);
            QVERIFY(ini.openNode(QStringLiteral("/S"), false));
            ini.writeInteger(QStringLiteral("Top"), save);
            ini.updateFile();
        }
        QCOMPARE(readAll(file), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root>\n\t" + other +
                                    "\n\t<S>\n\t\t<Top Type=\"9\">3</Top>\n\t</S>\n</root>\n");
    }

    // Files the parser takes but the store could not keep: saved, they would not load again (or,
    // nested this deep, cost minutes to read). They are malformed settings files.
    void fileTheStoreCannotKeepIsRefused_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::newRow("nested 10000 levels deep")
            << "<root>" + QByteArray("<a>").repeated(10000) + QByteArray("</a>").repeated(10000) + "</root>";
        // The root counts as a level too, so MaxDepth nested elements inside it make MaxDepth + 1.
        QTest::newRow("one level deeper than allowed") << "<root>" + QByteArray("<a>").repeated(XmlIniFile::MaxDepth) +
                                                              QByteArray("</a>").repeated(XmlIniFile::MaxDepth) +
                                                              "</root>";
        QTest::newRow("control character ending a processing instruction's target") << QByteArray("<r><?a\x01?></r>");
    }
    void fileTheStoreCannotKeepIsRefused()
    {
        QFETCH(QByteArray, xml);
        const QString file = path(QStringLiteral("refused.XML"));
        writeAll(file, xml);
        // The refusal comes from the constructor, before a caller has a store to save. The braces
        // are needed: with parentheses the statement would declare a variable named file.
        QVERIFY_THROWS_EXCEPTION(XmlIniError, XmlIniFile{file});
    }

    // Whatever loads is saved in a form that loads again, and the second save changes nothing.
    void whatLoadsSavesAndLoadsAgain_data()
    {
        QTest::addColumn<QByteArray>("xml");
        // With the root this makes exactly MaxDepth levels, the deepest that must load. Together
        // with the refused row one level deeper it pins the limit from both sides.
        QTest::newRow("nested as deep as allowed") << "<root>" + QByteArray("<a>").repeated(XmlIniFile::MaxDepth - 1) +
                                                          QByteArray("</a>").repeated(XmlIniFile::MaxDepth - 1) +
                                                          "</root>";
        QTest::newRow("processing instructions") << QByteArray("<r><?a?><?b c d?><?x-y.z?></r>");
        QTest::newRow("comment and CDATA") << QByteArray("<r><!-- a - b --><x><![CDATA[x < y]]></x></r>");
    }
    void whatLoadsSavesAndLoadsAgain()
    {
        QFETCH(QByteArray, xml);
        const QString file = path(QStringLiteral("again.XML"));
        writeAll(file, xml);
        QByteArray first;
        {
            XmlIniFile ini(file);
            // The write marks the store as modified; without it updateFile would leave the
            // original text in place and the second load would prove nothing.
            ini.writeInteger(QStringLiteral("Saved"), 1);
            first = ini.saveToBytes();
            ini.updateFile();
        }
        XmlIniFile again(file);
        QCOMPARE(again.readInteger(QStringLiteral("Saved"), 0), 1);
        // The first output is a fixed point: loading it and writing it again gives the same bytes.
        QCOMPARE(again.saveToBytes(), first);
    }

    // A name the file could not hold is refused when a section or key would be made with it.
    void onlyXmlNamesAreMade_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("made");
        QTest::newRow("ASCII") << QStringLiteral("Key_1-a.b") << true;
        QTest::newRow("underscore first") << QStringLiteral("_x") << true;
        QTest::newRow("letters beyond ASCII") << QStringLiteral(u"Jürgen日本") << true;
        // The middle dot may stand inside an XML name but not begin one, so first and later
        // characters need separate rules.
        QTest::newRow("middle dot inside") << QStringLiteral(u"a\u00B7b") << true;
        // Unicode classes the micro sign and the feminine ordinal as letters, but XML does not
        // allow them in names. A test by QChar::isLetter alone would let both through.
        QTest::newRow("micro sign first") << QStringLiteral(u"\u00B5Key") << false;
        QTest::newRow("feminine ordinal") << QStringLiteral(u"\u00AA") << false;
        QTest::newRow("superscript two") << QStringLiteral(u"a\u00B2") << false;
        // XML itself allows a colon in a name, but namespaces give it a meaning of its own; the
        // store refuses it in any position.
        QTest::newRow("colon inside") << QStringLiteral("a:b") << false;
        QTest::newRow("colon first") << QStringLiteral(":a") << false;
        QTest::newRow("digit first") << QStringLiteral("1st") << false;
        QTest::newRow("space") << QStringLiteral("a b") << false;
        // A name by the letter of XML 1.0 that the parser reading the file refuses.
        QTest::newRow("newer letter the reader refuses") << QStringLiteral(u"a\u0221") << false;
    }
    void onlyXmlNamesAreMade()
    {
        QFETCH(QString, name);
        QFETCH(bool, made);
        const QString file = path(QStringLiteral("names.XML"));
        QFile::remove(file);
        {
            XmlIniFile ini(file);
            QCOMPARE(ini.createNode(name), made);
            // The name is now tried as the last step of a path. When it is refused the whole open
            // fails and the location stays at the root.
            QCOMPARE(ini.openNode(QStringLiteral("/S/") + name, true), made);
            QCOMPARE(ini.currentLocationPath(), made ? QStringLiteral("/S/%1/").arg(name) : QStringLiteral("/"));
            // After a successful open the current section is /S/name, so the key is written inside
            // a section of the same name. A refused name throws here, whereas createNode and
            // openNode return false.
            if (!made)
                QVERIFY_THROWS_EXCEPTION(XmlIniError, ini.writeInteger(name, 1));
            else
                ini.writeInteger(name, 1);
            ini.updateFile();
        }
        // Loading again is a check in itself: a bad name that had reached the file would make this
        // constructor throw.
        XmlIniFile again(file);
        QCOMPARE(again.nodeExists(QStringLiteral("/S/") + name), made);
    }

    void malformedFileIsAnErrorWithItsPlace()
    {
        const QString file = path(QStringLiteral("broken.XML"));
        writeAll(file, "<?xml version=\"1.0\"?>\n<root>\n\t<A>\n</root>\n");
        try {
            XmlIniFile ini(file);
            QFAIL("a malformed file loaded");
        } catch (const XmlIniError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("broken.XML")), qPrintable(e.message()));
            QVERIFY2(e.message().contains(QStringLiteral("line 4")), qPrintable(e.message()));
        }
    }

    void updateFileOnlyWhenModified()
    {
        const QString file = path(QStringLiteral("untouched.XML"));
        // Has no encoding, indentation or final line break, so any save would alter the bytes.
        // Equality afterwards proves that the file was not rewritten.
        const QByteArray original = "<?xml version=\"1.0\"?><root><A>1</A></root>";
        writeAll(file, original);
        {
            XmlIniFile ini(file);
            QCOMPARE(ini.readInteger(QStringLiteral("A"), 0), 1);
            ini.updateFile();
        }
        QCOMPARE(readAll(file), original);
        {
            // Without updateFile, writes are lost.
            XmlIniFile ini(file);
            ini.writeInteger(QStringLiteral("A"), 2);
        }
        QCOMPARE(readAll(file), original);
    }

    void failedSaveKeepsTheOldFile()
    {
        const QString dir = path(QStringLiteral("locked"));
        QVERIFY(QDir().mkpath(dir));
        const QString file = dir + QStringLiteral("/s.XML");
        const QByteArray original = "<?xml version=\"1.0\"?><root><A>1</A></root>";
        writeAll(file, original);
        XmlIniFile ini(file);
        ini.writeInteger(QStringLiteral("A"), 2);
        // Replace the folder by a file: no temporary file can be made beside the settings.
        QVERIFY(QFile::rename(dir, dir + QStringLiteral(".moved")));
        writeAll(dir, "not a folder");
        QVERIFY_THROWS_EXCEPTION(XmlIniError, ini.updateFile());
        // The error alone is not enough: the settings from before must still be complete in the
        // place they were moved to.
        QCOMPARE(readAll(dir + QStringLiteral(".moved/s.XML")), original);
    }
};

// Supplies a main without a GUI, so the tests need no display. The moc file included after it is
// required because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_GUILESS_MAIN(TestXmlIniFile)
#include "tst_xmlinifile.moc"
