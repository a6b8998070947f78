/*
 * Checks how label sheets come into being: lengths parsed from text, template files in XML, and
 * sheets built from a user's measurements. Template reading has two steps, and the tests follow
 * that order: parseTemplateFile returns sheets, skipped templates and a file error, then
 * resolveEquivalents works on the collected lists, giving copies their geometry or moving them to
 * the skipped ones. A fault in one template must cost only that template, so the tests look at
 * what survives as well as at the reason reported. Measurements are compared in millimetres.
 */
#include "labels/LabelSheet.h"

#include <QFile>
#include <QTest>

using namespace quorlet::labels;

// Needed for the input struct to be a test data column; it has to come before the class that uses
// it.
Q_DECLARE_METATYPE(quorlet::labels::CustomSheetInput)

namespace {

// Millimetres in one point, 1/72 inch, so expected values can be written in the points of the
// template files: 181.4 points are about 63.99 mm.
constexpr double kPt = 25.4 / 72;

QByteArray readData(const QString& name)
{
    // The directory macro must expand to a string literal, as it is joined to the slash at compile
    // time.
    QFile file(QStringLiteral(QUORLET_TEST_DATA_DIR "/") + name);
    // Aborts the whole program, since a helper returning data has no way to fail a single test.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(file.fileName()));
    return file.readAll();
}

// A template file holding one good sheet and the given template.
QByteArray withGoodSheet(const char* templateXml)
{
    // The first operand must be a QByteArray for + to work on the plain literals after it. The
    // good sheet, named "Good 1", ends at 5 + 2 x 100 = 205 mm across and 10 + 5 x 50 = 260 mm
    // down, well inside A4.
    return QByteArray("<Glabels-templates>\n"
                      "<Template brand=\"Good\" part=\"1\" size=\"A4\"><Label-rectangle width=\"100mm\" "
                      "height=\"50mm\"><Layout nx=\"2\" ny=\"5\" x0=\"5mm\" y0=\"10mm\" dx=\"100mm\" dy=\"50mm\"/>"
                      "</Label-rectangle></Template>\n") +
           templateXml + "\n</Glabels-templates>\n";
}

// An absolute margin of 0.01 mm absorbs the conversion from points and inches; a NaN on either
// side compares as not near.
bool near(double a, double b)
{
    return std::abs(a - b) < 0.01;
}

} // namespace

class TestLabelSheet : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lengths_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("mm"); // < 0: not a length
        QTest::newRow("bare number is points") << "181.4" << 181.4 * kPt;
        // Blanks around the text are ignored.
        QTest::newRow("pt") << " 9pt " << 9 * kPt;
        QTest::newRow("mm") << "63.5mm" << 63.5;
        QTest::newRow("cm") << "1.5cm" << 15.0;
        QTest::newRow("in") << "2.625in" << 66.675;
        // A pica is 12 points, so 3pc is 36 points, half an inch.
        QTest::newRow("pc") << "3pc" << 12.7;
        // Zero is a proper length and must not be confused with a failed parse, which is why
        // failure is marked by a negative number.
        QTest::newRow("zero") << "0" << 0.0;
        QTest::newRow("empty") << "" << -1.0;
        QTest::newRow("unit only") << "mm" << -1.0;
        QTest::newRow("unknown unit") << "5px" << -1.0;
        QTest::newRow("negative") << "-3mm" << -1.0;
        // QString's own number parsing accepts "nan" and "inf", so these have to be turned away
        // explicitly; a NaN would slip through later size comparisons.
        QTest::newRow("not a number") << "nan" << -1.0;
        QTest::newRow("infinite") << "inf" << -1.0;
        // The decimal sign is a point whatever the user's locale, as the files are not localised.
        QTest::newRow("comma decimal") << "63,5mm" << -1.0;
    }
    void lengths()
    {
        QFETCH(QString, text);
        QFETCH(double, mm);
        const auto value = parseLength(text);
        if (mm < 0) {
            // An empty result is expected; value_or only supplies a number for the failure
            // message.
            QVERIFY2(!value, qPrintable(QString::number(value.value_or(0))));
        } else {
            QVERIFY(value);
            QVERIFY2(near(*value, mm), qPrintable(QString::number(*value)));
        }
    }

    // The copied template files, read together with their `equiv` entries resolved across files.
    void installedExcerpts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSizeF>("page");
        QTest::addColumn<QSizeF>("label");
        QTest::addColumn<double>("radius");
        QTest::addColumn<QList<double>>("layout"); // nx ny x0 y0 dx dy
        // US Letter is 8.5 x 11 inches.
        const QSizeF a4(210, 297), letter(215.9, 279.4);
        QTest::newRow("points with unit")
            << "Avery 6121" << a4 << QSizeF(107.928 * kPt, 60.12 * kPt) << 0.0
            << QList<double>{5, 13, 26.928 * kPt, 29.736 * kPt, 107.928 * kPt, 60.12 * kPt};
        QTest::newRow("bare points") << "Avery 7160" << a4 << QSizeF(181.4 * kPt, 108 * kPt) << 5 * kPt
                                     << QList<double>{3, 7, 21.2 * kPt, 43.9 * kPt, 187.2 * kPt, 108 * kPt};
        // A template that only names another must come out with the same numbers as the original,
        // here those of Avery 7160 in the row above.
        QTest::newRow("equiv, same file") << "Avery L7160" << a4 << QSizeF(181.4 * kPt, 108 * kPt) << 5 * kPt
                                          << QList<double>{3, 7, 21.2 * kPt, 43.9 * kPt, 187.2 * kPt, 108 * kPt};
        // The file's inches arrive as millimetres: 2.625 in is 66.675 mm and the 1/16 in radius is
        // 1.5875 mm.
        QTest::newRow("inches") << "Avery 5160" << letter << QSizeF(66.675, 25.4) << 1.5875
                                << QList<double>{3, 10, 3.96875, 12.7, 70.64375, 25.4};
        QTest::newRow("equiv of inches") << "Avery 5260" << letter << QSizeF(66.675, 25.4) << 1.5875
                                         << QList<double>{3, 10, 3.96875, 12.7, 70.64375, 25.4};
        // The row pitch is 132.5 points for a label 132.6 points high, about 0.035 mm too little.
        // The sheet must still be accepted, so the overlap check needs some slack; tightening it
        // would drop this sheet.
        QTest::newRow("equiv, other file") << "Avery L7161" << a4 << QSizeF(180.2 * kPt, 132.6 * kPt) << 7 * kPt
                                           << QList<double>{3, 6, 21 * kPt, 23 * kPt, 186.9 * kPt, 132.5 * kPt};
        // The page size is not a named paper here: 207 x 351 points make 73.025 x 123.825 mm.
        QTest::newRow("page in numbers") << "Avery 6141" << QSizeF(207 * kPt, 351 * kPt) << QSizeF(198 * kPt, 45 * kPt)
                                         << 4.5 * kPt
                                         << QList<double>{1, 7, 4.5 * kPt, 4.5 * kPt, 198 * kPt, 49.5 * kPt};
    }
    void installedExcerpts()
    {
        QFETCH(QString, name);
        QFETCH(QSizeF, page);
        QFETCH(QSizeF, label);
        QFETCH(double, radius);
        QFETCH(QList<double>, layout);

        QList<LabelSheet> sheets;
        QList<SkippedTemplate> skipped;
        // The lists are gathered from all three files before anything is resolved, because a copy
        // may come in a different file from its original.
        for (const char* file : {"avery-iso-excerpt.xml", "avery-us-excerpt.xml", "avery-other-excerpt.xml"}) {
            const auto parsed = parseTemplateFile(readData(QLatin1String(file)), QLatin1String(file));
            QVERIFY2(parsed.error.isEmpty(), qPrintable(parsed.error));
            sheets += parsed.sheets;
            skipped += parsed.skipped;
        }
        // Changes both lists in place; with everything loaded, no copy may be left without an
        // original.
        resolveEquivalents(sheets, skipped);
        QVERIFY(skipped.isEmpty());
        // Counts the copies as well, since a resolved one is a sheet in its own right.
        QCOMPARE(sheets.size(), 10);

        const auto it = std::find_if(sheets.cbegin(), sheets.cend(), [&](const auto& s) { return s.name() == name; });
        QVERIFY(it != sheets.cend());
        QVERIFY(near(it->pageSize.width(), page.width()) && near(it->pageSize.height(), page.height()));
        QVERIFY(near(it->labelWidth, label.width()) && near(it->labelHeight, label.height()));
        QVERIFY(near(it->cornerRadius, radius));
        // Checked before first() is called, which needs a list that is not empty.
        QCOMPARE(it->layouts.size(), 1);
        const auto& l = it->layouts.first();
        QCOMPARE(l.nx, int(layout[0]));
        QCOMPARE(l.ny, int(layout[1]));
        QVERIFY2(near(l.x0, layout[2]) && near(l.y0, layout[3]) && near(l.dx, layout[4]) && near(l.dy, layout[5]),
                 qPrintable(QStringLiteral("%1 %2 %3 %4").arg(l.x0).arg(l.y0).arg(l.dx).arg(l.dy)));
        QVERIFY(!it->description.isEmpty());
    }

    // A broken template is skipped with its reason; the good one beside it stays.
    void brokenTemplates_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("reason");
        // A sound label body for the rows whose fault lies in the Template element itself, so that
        // nothing else can be the reason.
        const char* rect = "<Label-rectangle width=\"50mm\" height=\"30mm\">"
                           "<Layout nx=\"2\" ny=\"2\" x0=\"0\" y0=\"0\" dx=\"50mm\" dy=\"30mm\"/></Label-rectangle>";
        QTest::newRow("unknown paper") << QByteArray("<Template brand=\"B\" part=\"1\" size=\"Tabloid-9\">") + rect +
                                              "</Template>"
                                       << "unknown paper size \"Tabloid-9\"";
        // A missing size is reported like an unknown one, with an empty name between the quotes.
        QTest::newRow("no paper") << QByteArray("<Template brand=\"B\" part=\"1\">") + rect + "</Template>"
                                  << "unknown paper size \"\"";
        // An attribute that is present but blank is an error, not a default of 0.
        QTest::newRow("empty x0") << QByteArray("<Template brand=\"B\" part=\"1\" size=\"A4\"><Label-rectangle "
                                                "width=\"50mm\" height=\"30mm\"><Layout nx=\"3\" ny=\"8\" x0=\"\" "
                                                "y0=\"12\" dx=\"50mm\" dy=\"30mm\"/></Label-rectangle></Template>")
                                  << "x0 \"\" is not a length";
        QTest::newRow("no width") << QByteArray("<Template brand=\"B\" part=\"1\" size=\"A4\"><Label-rectangle "
                                                "height=\"30mm\"><Layout nx=\"1\" ny=\"1\" x0=\"0\" y0=\"0\"/>"
                                                "</Label-rectangle></Template>")
                                  << "the label has no width or height";
        QTest::newRow("zero columns") << QByteArray("<Template brand=\"B\" part=\"1\" size=\"A4\"><Label-rectangle "
                                                    "width=\"50mm\" height=\"30mm\"><Layout nx=\"0\" ny=\"1\" "
                                                    "x0=\"0\" y0=\"0\"/></Label-rectangle></Template>")
                                      << "nx \"0\" is not a count";
        // dy is absent too, yet the reason names dx: a pitch matters only where there is more than
        // one column or row.
        QTest::newRow("no pitch for two columns")
            << QByteArray("<Template brand=\"B\" part=\"1\" size=\"A4\"><Label-rectangle width=\"50mm\" "
                          "height=\"30mm\"><Layout nx=\"2\" ny=\"1\" x0=\"0\" y0=\"0\"/></Label-rectangle></Template>")
            << "dx is missing";
        QTest::newRow("no layout") << QByteArray("<Template brand=\"B\" part=\"1\" size=\"A4\"><Label-rectangle "
                                                 "width=\"50mm\" height=\"30mm\"/></Template>")
                                   << "the label has no layout";
        // The reason names the element that was found, so a user can see which label shape was not
        // supported.
        QTest::newRow("round label") << QByteArray("<Template brand=\"B\" part=\"1\" size=\"A4\"><Label-round "
                                                   "radius=\"20mm\"><Layout nx=\"1\" ny=\"1\" x0=\"0\" y0=\"0\"/>"
                                                   "</Label-round></Template>")
                                     << "not a rectangular label (Label-round)";
        // Five columns of 50 mm need 250 mm of a 210 mm page. The zero dy does no harm with a
        // single row.
        QTest::newRow("off the page") << QByteArray("<Template brand=\"B\" part=\"1\" size=\"A4\"><Label-rectangle "
                                                    "width=\"50mm\" height=\"30mm\"><Layout nx=\"5\" ny=\"1\" "
                                                    "x0=\"0\" y0=\"0\" dx=\"50mm\" dy=\"0\"/></Label-rectangle>"
                                                    "</Template>")
                                      << "The labels do not fit on the page.";
        // The second column starts at 40 mm, inside the first label, which ends at 50 mm.
        QTest::newRow("overlapping") << QByteArray("<Template brand=\"B\" part=\"1\" size=\"A4\"><Label-rectangle "
                                                   "width=\"50mm\" height=\"30mm\"><Layout nx=\"2\" ny=\"1\" "
                                                   "x0=\"0\" y0=\"0\" dx=\"40mm\" dy=\"0\"/></Label-rectangle>"
                                                   "</Template>")
                                     << "The labels overlap: the pitch is smaller than the label.";
        QTest::newRow("no part") << QByteArray("<Template brand=\"B\" size=\"A4\">") + rect + "</Template>"
                                 << "no brand or part";
    }
    void brokenTemplates()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, reason);
        const auto parsed = parseTemplateFile(withGoodSheet(xml.constData()), QStringLiteral("f.xml"));
        QVERIFY2(parsed.error.isEmpty(), qPrintable(parsed.error));
        // The good sheet comes first in the file, and exactly one entry on each side shows that
        // the fault neither spread nor went unreported.
        QCOMPARE(parsed.sheets.size(), 1);
        QCOMPARE(parsed.sheets.first().name(), QStringLiteral("Good 1"));
        QCOMPARE(parsed.skipped.size(), 1);
        QCOMPARE(parsed.skipped.first().reason, reason);
        // The name passed to the parser is kept with the skipped template, so a reason can be
        // traced to its file.
        QCOMPARE(parsed.skipped.first().file, QStringLiteral("f.xml"));
    }

    void brokenEquivalents()
    {
        // Not const, as resolving edits both lists. Part 3 copies 2, which copies 1; 4 names a
        // missing part; Other 5 names a number only the other brand has; 6 and 7 copy each other;
        // 21 copies 20, whose paper is unknown.
        auto parsed = parseTemplateFile(withGoodSheet("<Template brand=\"Good\" part=\"2\" equiv=\"1\"/>"
                                                      "<Template brand=\"Good\" part=\"3\" equiv=\"2\"/>"
                                                      "<Template brand=\"Good\" part=\"4\" equiv=\"9\"/>"
                                                      "<Template brand=\"Other\" part=\"5\" equiv=\"1\"/>"
                                                      "<Template brand=\"Good\" part=\"6\" equiv=\"7\"/>"
                                                      "<Template brand=\"Good\" part=\"7\" equiv=\"6\"/>"
                                                      "<Template brand=\"Good\" part=\"20\" size=\"B9\"/>"
                                                      "<Template brand=\"Good\" part=\"21\" equiv=\"20\"/>"));
        QVERIFY(parsed.error.isEmpty());
        resolveEquivalents(parsed.sheets, parsed.skipped);
        QStringList names;
        for (const auto& s : parsed.sheets)
            names << s.name();
        // A chain of copies reaches the geometry; another maker's part of the same number is not it.
        QCOMPARE(names, (QStringList{"Good 1", "Good 2", "Good 3"}));
        // Part 3 gets its width of 100 mm from part 1 by way of part 2.
        QCOMPARE(parsed.sheets[2].labelWidth, 100.0);
        // The sheet still records the part it names itself, 2, and not the end of the chain.
        QCOMPARE(parsed.sheets[2].equivalentOf, QStringLiteral("2"));
        QStringList reasons;
        // The first entry is left out: it is Good 20, already skipped while parsing. The rest were
        // added by resolveEquivalents.
        for (const auto& s : parsed.skipped.mid(1))
            reasons << s.name + QLatin1String(": ") + s.reason;
        // Both members of a loop are reported, so the search must stop on meeting its starting
        // part again. A copy of a skipped template repeats that template's reason.
        QCOMPARE(reasons, (QStringList{"Good 4: copies Good 9, which is not in the catalogue",
                                       "Other 5: copies Other 1, which is not in the catalogue",
                                       "Good 6: copies itself through 6", "Good 7: copies itself through 7",
                                       "Good 21: copies Good 20, which is skipped: unknown paper size \"B9\""}));
    }

    void fileErrors_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<int>("sheets");
        QTest::addColumn<QString>("error");
        // Well-formed XML with a different root element has to be refused as a whole, not read as
        // a file without templates.
        QTest::newRow("paper list") << QByteArray("<Glabels-paper-sizes><Paper-size id=\"A4\"/></Glabels-paper-sizes>")
                                    << 0 << "not a label template file";
        QTest::newRow("not xml") << QByteArray("\x89PNG\r\n") << 0 << "";
        // The closing tag and its two newlines are 22 bytes, so cutting 25 ends the data inside
        // the size value of the second template. The sheet completed before the break is still
        // returned along with the error.
        QTest::newRow("cut off after a good sheet")
            << withGoodSheet("<Template brand=\"X\" part=\"2\" size=\"A4\">").chopped(25) << 1 << "line ";
    }
    void fileErrors()
    {
        QFETCH(QByteArray, xml);
        QFETCH(int, sheets);
        QFETCH(QString, error);
        const auto parsed = parseTemplateFile(xml);
        QVERIFY(!parsed.error.isEmpty());
        // The expected text is only the beginning of the message, so the position after "line " is
        // left open.
        QVERIFY2(parsed.error.startsWith(error), qPrintable(parsed.error));
        QCOMPARE(parsed.sheets.size(), sheets);
    }

    void customSheets_data()
    {
        QTest::addColumn<CustomSheetInput>("input");
        QTest::addColumn<QString>("error");
        // 3 x 7 labels of 63.5 x 38.1 mm on A4: the common address sheet.
        const CustomSheetInput good{{210, 297}, 3, 7, 63.5, 38.1, 7.2, 15.1, 66.0, 38.1, 1.5};
        QTest::newRow("good") << good << "";
        auto in = good;
        // Left becomes 14.5 mm, so the last label ends at exactly 210 mm; touching the edge is
        // allowed even if the sum carries a rounding error.
        in.left = 210 - 63.5 - 2 * 66.0;
        QTest::newRow("touching the right edge") << in << "";
        // Builds on the previous input: the right edge is now at 210.5 mm, which is more than any
        // rounding margin may forgive.
        in.left += 0.5;
        QTest::newRow("past the right edge") << in << "The labels do not fit on the page.";
        in = good;
        in.top = -1;
        QTest::newRow("above the page") << in << "The labels do not fit on the page.";
        in = good;
        // An eighth row would end at 15.1 + 8 x 38.1 = 319.9 mm on a page of 297 mm.
        in.rows = 8;
        QTest::newRow("past the bottom") << in << "The labels do not fit on the page.";
        in = good;
        in.labelWidth = 0;
        QTest::newRow("no width") << in << "The labels need a width and a height.";
        in = good;
        in.pageSize = {210, -297};
        QTest::newRow("negative page") << in << "The page needs a width and a height.";
        in = good;
        in.columns = 0;
        QTest::newRow("no columns") << in << "The sheet needs at least one column and one row.";
        in = good;
        // 60 mm is less than the label width of 63.5 mm, so neighbours would share 3.5 mm.
        in.horizontalPitch = 60;
        QTest::newRow("overlapping") << in << "The labels overlap: the pitch is smaller than the label.";
        in = good;
        in.columns = 1;
        // With one column the pitch is never used, so 0 must not count as an overlap.
        in.horizontalPitch = 0;
        QTest::newRow("one column, no pitch") << in << "";
        in = good;
        // 20 mm is less than either side but more than half the height, 19.05 mm, so two corners
        // on one side would run into each other.
        in.cornerRadius = 20;
        QTest::newRow("radius too large") << in << "The corner radius is larger than the label.";
    }
    void customSheets()
    {
        QFETCH(CustomSheetInput, input);
        QFETCH(QString, error);
        const auto result = makeCustomSheet(input);
        QCOMPARE(result.error, error);
        // The sheet is looked at only on success, after the error text has been compared; the good
        // input has 3 x 7 = 21 labels.
        if (result.ok()) {
            QCOMPARE(result.sheet.labelsPerSheet(), input.columns * input.rows);
            QCOMPARE(result.sheet.brand, QStringLiteral("Custom"));
        }
    }
};

// Parsing and plain arithmetic need no GUI application.
QTEST_GUILESS_MAIN(TestLabelSheet)
#include "tst_labelsheet.moc"
