/*
 * Checks three plain text conversions against tables: text to form encoding, response bytes to
 * lines and back, and a typed list of lookup sources to its normal form. Each slot ending in _data
 * fills rows, and Qt Test runs the slot of the same name without that ending once per row. The
 * response and source order checks send their input through two functions in a row, so a failing
 * row can come from either. No state passes between rows.
 */
#include "core/LookupSource.h"
#include "site/FormEncoding.h"
#include "site/ResponseText.h"

#include <QtTest>

using namespace quorlet;

// The bytes a form post sends and the lines a response body becomes.
class TestSiteFormat : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void encodesFormText_data();
    void encodesFormText();
    void encodesWholeFormInOrder();
    void splitsResponseLines_data();
    void splitsResponseLines();
    void readsSourceOrder_data();
    void readsSourceOrder();
};

void TestSiteFormat::encodesFormText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("encoded");

    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("letters and digits") << "AZaz09" << QByteArray("AZaz09");
    QTest::newRow("the four kept marks") << "*-._" << QByteArray("*-._");
    QTest::newRow("space") << "a b  c" << QByteArray("a+b++c");
    QTest::newRow("comma") << "a,b" << QByteArray("a%2Cb");
    QTest::newRow("double quote") << "say \"hi\"" << QByteArray("say+%22hi%22");
    QTest::newRow("slash (portable suffix)") << "DL1ABC/P" << QByteArray("DL1ABC%2FP");
    // These characters have a meaning of their own in a form body. A plain plus would be read back
    // as a space, so it has to become %2B.
    QTest::newRow("form syntax") << "a+b&c=d%" << QByteArray("a%2Bb%26c%3Dd%25");
    // QUrl::toPercentEncoding keeps the tilde and escapes the star, the reverse of what these rows
    // ask for, so it cannot replace encodeFormText.
    QTest::newRow("tilde is escaped") << "~x" << QByteArray("%7Ex");
    QTest::newRow("line breaks and tab") << "a\r\n\tb" << QByteArray("a%0D%0A%09b");
    QTest::newRow("latin-1 letter") << "Jürgen" << QByteArray("J%C3%BCrgen");
    QTest::newRow("euro sign") << "5€" << QByteArray("5%E2%82%AC");
    QTest::newRow("cyrillic") << "Иван" << QByteArray("%D0%98%D0%B2%D0%B0%D0%BD");
    QTest::newRow("cjk") << "日本" << QByteArray("%E6%97%A5%E6%9C%AC");
    // One character, but two UTF-16 units in a QString. It must be escaped as its four UTF-8
    // bytes, not unit by unit.
    QTest::newRow("outside the BMP") << QString::fromUtf8("\xF0\x9F\x98\x80") << QByteArray("%F0%9F%98%80");
}

void TestSiteFormat::encodesFormText()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, encoded);
    QCOMPARE(encodeFormText(text), encoded);
}

void TestSiteFormat::encodesWholeFormInOrder()
{
    const FormFields login{
        {"loguri", "https://www.example.org/"}, {"flush", "1"}, {"username", "DL1ABC"}, {"password", "p w,\"q\"/ü"}};
    QCOMPARE(encodeForm(login), QByteArray("loguri=https%3A%2F%2Fwww.example.org%2F&flush=1&username=DL1ABC&"
                                           "password=p+w%2C%22q%22%2F%C3%BC"));
    // Names are encoded like values; empty values and duplicate names stay as given.
    QCOMPARE(encodeForm({{"a b", ""}, {"a b", "="}}), QByteArray("a+b=&a+b=%3D"));
    // A form without fields is an empty body, which is what a logout posts.
    QCOMPARE(encodeForm({}), QByteArray());
}

void TestSiteFormat::splitsResponseLines_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("text");

    QTest::newRow("LF, CR and none") << QByteArray("one\ntwo\rthree") << QStringList{"one", "two", "three"}
                                     << "one\r\ntwo\r\nthree\r\n";
    QTest::newRow("CR LF, closing break") << QByteArray("a\r\nb\r\n") << QStringList{"a", "b"} << "a\r\nb\r\n";
    QTest::newRow("empty body") << QByteArray() << QStringList{} << "";
    // A break ends a line, so a lone one gives a single empty line, while the empty body above
    // gives none.
    QTest::newRow("single break") << QByteArray("\n") << QStringList{""} << "\r\n";
    // In b\r\r\nc the first CR is a break by itself and the CR LF after it is the second, which
    // leaves one empty line between b and c.
    QTest::newRow("empty lines kept") << QByteArray("a\n\nb\r\r\nc") << QStringList{"a", "", "b", "", "c"}
                                      << "a\r\n\r\nb\r\n\r\nc\r\n";
    QTest::newRow("LF CR is two breaks") << QByteArray("a\n\rb") << QStringList{"a", "", "b"} << "a\r\n\r\nb\r\n";
    QTest::newRow("BOM skipped") << QByteArray("\xEF\xBB\xBFhi\n") << QStringList{"hi"} << "hi\r\n";
    QTest::newRow("BOM only at the start")
        << QByteArray("a\xEF\xBB\xBF") << QStringList{QStringLiteral("a\uFEFF")} << QStringLiteral("a\uFEFF\r\n");
    QTest::newRow("UTF-8 decoded") << QByteArray("J\xC3\xBCrgen \xE6\x97\xA5") << QStringList{"Jürgen 日"}
                                   << "Jürgen 日\r\n";
    // The byte FF cannot occur in UTF-8. It becomes U+FFFD and the rest of the line is kept.
    QTest::newRow("malformed UTF-8") << QByteArray("a\xFF") << QStringList{QStringLiteral("a\uFFFD")}
                                     << QStringLiteral("a\uFFFD\r\n");
}

void TestSiteFormat::splitsResponseLines()
{
    QFETCH(QByteArray, body);
    QFETCH(QStringList, lines);
    QFETCH(QString, text);
    const QStringList got = decodeResponseLines(body);
    QCOMPARE(got, lines);
    // Joining ends the last line with CR LF too, even where the body had no closing break.
    QCOMPARE(joinResponseLines(got), text);
}

void TestSiteFormat::readsSourceOrder_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("order"); // as written back

    QTest::newRow("default") << "qrzpage"
                             << "qrzpage";
    QTest::newRow("all three") << "hamqth,qrzxml,qrzpage"
                               << "hamqth,qrzxml,qrzpage";
    QTest::newRow("spaces and case") << " HamQTH , QRZxml "
                                     << "hamqth,qrzxml";
    QTest::newRow("repeats dropped") << "qrzxml,hamqth,qrzxml"
                                     << "qrzxml,hamqth";
    QTest::newRow("unknown ids dropped") << "callbook,hamqth,,"
                                         << "hamqth";
    // With each id dropped the order would be empty, so the default source takes its place.
    QTest::newRow("nothing known") << "callbook"
                                   << "qrzpage";
    QTest::newRow("empty") << ""
                           << "qrzpage";
}

void TestSiteFormat::readsSourceOrder()
{
    QFETCH(QString, text);
    QFETCH(QString, order);
    QCOMPARE(lookupSourceOrderText(parseLookupSourceOrder(text)), order);
}

QTEST_APPLESS_MAIN(TestSiteFormat)
#include "tst_siteformat.moc"
