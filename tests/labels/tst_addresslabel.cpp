/*
 * Checks address label printing end to end: labels are drawn to a PDF in a temporary directory,
 * pdftotext reads the words back with their boxes in millimetres, and the boxes are compared with
 * the places labelPlace gives. Numbered addresses tie a word on the page to its label without
 * relying on the drawing order. Other cases look at the text lines alone, at the returned run
 * (pages, point size, elided lines, error) and at the callback made after a label is drawn. The
 * PDF cases need pdftotext on the path, since pdfWords aborts the program when it fails.
 */
#include "LabelTestSupport.h"
#include "labels/AddressLabel.h"
#include "labels/LabelGeometry.h"
#include "labels/SheetCatalogue.h"

#include <QPdfWriter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace quorlet::labels;

// Lets addColumn and QFETCH carry a sheet in a QVariant. The macro has to stand at global scope
// and before the first use of the type as a column.
Q_DECLARE_METATYPE(quorlet::labels::LabelSheet)

namespace {

// Label i's lines are the single words N<i>, S<i>, T<i>, L<i>, so each word names its label.
QList<AddressLines> numberedAddresses(int count)
{
    QList<AddressLines> out;
    // Counts from 1 because labelPlace numbers labels from 1; the callsign flag is false, so label
    // 7 yields just the four words N7, S7, T7 and L7.
    for (int i = 1; i <= count; ++i) {
        const QString n = QString::number(i);
        out.append({QLatin1Char('N') + n, QLatin1Char('S') + n, QLatin1Char('T') + n, QLatin1Char('L') + n, {}, false});
    }
    return out;
}

} // namespace

// The temporary directory lives as long as the test object and is removed with it, so the PDFs of
// one run never meet those of another.
class TestAddressLabel : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    LabelRun render(const QString& file, const LabelSheet& sheet, const QList<AddressLines>& addresses, int startAt,
                    const AddressLabelStyle& style = {})
    {
        // The writer is local so that it is destroyed, and the file closed, before the caller
        // hands the same path to pdfWords.
        QPdfWriter pdf(m_dir.filePath(file));
        return renderAddressLabels(pdf, sheet, addresses, startAt, style);
    }

private Q_SLOTS:
    // When this check fails Qt Test runs none of the other functions, which would have nowhere to
    // write.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void lines_data()
    {
        QTest::addColumn<bool>("printCallsign");
        QTest::addColumn<QString>("address2");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("four lines") << false << "Springfield"
                                    << QStringList{"Ann Smith", "1 Main St", "Springfield", "USA"};
        // The callsign joins the name's line after two spaces instead of taking a line of its own,
        // so the count stays at four.
        QTest::newRow("callsign after the name")
            << true << "Springfield" << QStringList{"Ann Smith  W1AW", "1 Main St", "Springfield", "USA"};
        // A line of blanks counts as empty and the country moves up, leaving three lines and no
        // gap.
        QTest::newRow("empty line left out") << false << "  " << QStringList{"Ann Smith", "1 Main St", "USA"};
    }
    void lines()
    {
        QFETCH(bool, printCallsign);
        QFETCH(QString, address2);
        QFETCH(QStringList, lines);
        const AddressLines a{QStringLiteral("Ann Smith"), QStringLiteral("1 Main St"), address2,
                             QStringLiteral("USA"),       QStringLiteral("W1AW"),      printCallsign};
        QCOMPARE(addressLabelLines(a), lines);
    }

    // Every line of label N lies inside cell N of its page (and its padding), across sheets and starts.
    void labelsLandInTheirCells_data()
    {
        QTest::addColumn<LabelSheet>("sheet");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("startAt");
        const auto l7160 = builtInSheet(QStringLiteral("Avery L7160"));
        // 25 labels on 21 cells fill the first sheet and put four on the second.
        QTest::newRow("L7160, two sheets") << l7160 << 25 << 1;
        // Labels 1 to 17 take cells 5 to 21, and the last three go to the top of a second sheet.
        QTest::newRow("L7160, start at 5") << l7160 << 20 << 5;
        // Label 1 takes cell 14, the last of page 1; labels 2 to 15 fill page 2 and label 16 falls
        // on page 3.
        QTest::newRow("L7163, start at the last cell") << builtInSheet(QStringLiteral("Avery L7163")) << 16 << 14;
        QTest::newRow("5160 on US Letter, three sheets") << builtInSheet(QStringLiteral("Avery 5160")) << 70 << 3;
        QTest::newRow("3490, no margins") << builtInSheet(QStringLiteral("Zweckform 3490")) << 24 << 1;
        // A landscape page: 2 x 2 labels of 140 x 100 mm on A4 turned sideways.
        const auto landscape = makeCustomSheet({{297, 210}, 2, 2, 140, 100, 5, 5, 145, 100});
        // The sheet is used without asking whether makeCustomSheet succeeded; the sheetProblem
        // check in the test covers that. Five labels from cell 2 of 4 reach position 6, so they
        // need two pages.
        QTest::newRow("landscape") << landscape.sheet << 5 << 2;
    }
    void labelsLandInTheirCells()
    {
        QFETCH(LabelSheet, sheet);
        QFETCH(int, count);
        QFETCH(int, startAt);
        const auto& s = sheet;
        // The sheet itself has to be sound first, so that a failure further down is about the
        // drawing and not about the row's data.
        QCOMPARE(sheetProblem(s), QString());
        const AddressLabelStyle style;
        // The row's tag goes into the file name, so rows do not overwrite each other's PDF and a
        // failing one can be told by its file.
        const QString file = QStringLiteral("cells-%1.pdf").arg(QTest::currentDataTag()).replace(QLatin1Char(' '), '_');
        const auto run = render(file, s, numberedAddresses(count), startAt, style);
        QVERIFY2(run.ok(), qPrintable(run.error));
        // The page count is checked twice: what the run reports against pagesNeeded here, and the
        // pages really in the PDF against the run below.
        QCOMPARE(run.pages, pagesNeeded(s, count, startAt));
        QCOMPARE(run.labels.size(), count);

        const auto pages = pdfWords(m_dir.filePath(file));
        QCOMPARE(pages.size(), run.pages);
        for (const auto& page : pages) {
            // PDF page sizes are whole points: within half a point of the sheet.
            QVERIFY2(std::abs(page.mm.width() - s.pageSize.width()) < 0.2 &&
                         std::abs(page.mm.height() - s.pageSize.height()) < 0.2,
                     qPrintable(QStringLiteral("%1 x %2 mm").arg(page.mm.width()).arg(page.mm.height())));
        }
        // The pattern is anchored at both ends, so a split, merged or shortened word fails here
        // instead of being counted for the wrong label.
        static const QRegularExpression id(QStringLiteral("^([NSTL])(\\d+)$"));
        QHash<int, QString> seen; // label -> the line letters found for it
        for (int p = 0; p < pages.size(); ++p) {
            for (const auto& w : pages[p].words) {
                const auto m = id.match(w.text);
                QVERIFY2(m.hasMatch(), qPrintable(w.text));
                const int label = m.captured(2).toInt();
                // The label number comes from the printed word, not from the order of reading, so
                // a label drawn in another label's cell is caught. Pages count from 1 in the
                // place, from 0 in the list.
                const auto place = labelPlace(s, label, startAt);
                QVERIFY(place);
                QCOMPARE(p + 1, place->page);
                // The cell less the style's padding on all four sides is the space text may use.
                const QRectF room =
                    place->rect.adjusted(style.paddingMm, style.paddingMm, -style.paddingMm, -style.paddingMm);
                // Glyph boxes are rounded to the font's units: allow a tenth of a millimetre.
                QVERIFY2(room.adjusted(-0.1, -0.1, 0.1, 0.1).contains(w.mm),
                         qPrintable(QStringLiteral("%1 at %2,%3-%4,%5 outside cell %6")
                                        .arg(w.text)
                                        .arg(w.mm.left())
                                        .arg(w.mm.top())
                                        .arg(w.mm.right())
                                        .arg(w.mm.bottom())
                                        .arg(place->cell)));
                // Letters are added in the order pdftotext reports them, so the string records
                // both which lines were found and their order; a line drawn twice would show as a
                // repeated letter.
                seen[label] += m.captured(1);
            }
        }
        // Together with the next check this catches missing labels, which the loop over found
        // words cannot notice.
        QCOMPARE(seen.size(), count);
        for (auto it = seen.cbegin(); it != seen.cend(); ++it)
            QCOMPARE(it.value(), QStringLiteral("NSTL")); // all four lines, top to bottom
        for (const auto& l : run.labels) {
            // Such short words fit at the largest size, so neither shrinking nor eliding may set
            // in.
            QCOMPARE(l.pointSize, style.maxPointSize);
            QVERIFY(!l.elided());
        }
    }

    // A long line makes the font smaller until it fits; one too long even at the minimum is elided and
    // reported, never cut at the label's edge.
    void overlongLines_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("shrunk");
        QTest::addColumn<bool>("elided");
        QTest::newRow("fits") << "Ann Smith" << false << false;
        QTest::newRow("shrunk") << "Wolfgang Amadeus Zwischenberger" << true << false;
        // Elided implies shrunk: the size goes down to the minimum before any text is cut.
        QTest::newRow("elided") << "Wolfgang Amadeus Theophilus Zwischenberger-Hohenlohe von Sachsen-Anhalt" << true
                                << true;
    }
    void overlongLines()
    {
        QFETCH(QString, name);
        QFETCH(bool, shrunk);
        QFETCH(bool, elided);
        const auto s = builtInSheet(QStringLiteral("Avery L7160"));
        const AddressLabelStyle style;
        const AddressLines a{name,
                             QStringLiteral("Hauptstrasse 1"),
                             QStringLiteral("12345 Berlin"),
                             QStringLiteral("Germany"),
                             QStringLiteral("DL1ABC"),
                             true};
        const QString file = QStringLiteral("long-%1.pdf").arg(QTest::currentDataTag());
        // Starting at cell 2 makes label 1 land away from the sheet's first cell; the place looked
        // up below must use the same start.
        const auto run = render(file, s, {a}, 2, style);
        QVERIFY2(run.ok(), qPrintable(run.error));
        const auto& drawn = run.labels.first();
        QCOMPARE(drawn.pointSize < style.maxPointSize, shrunk);
        QVERIFY(drawn.pointSize >= style.minPointSize);
        // Lines are counted from 0, so 0 is the name line, which here also carries the callsign.
        QCOMPARE(drawn.elidedLines, elided ? QList<int>{0} : QList<int>{});

        const auto pages = pdfWords(m_dir.filePath(file));
        QCOMPARE(pages.size(), 1);
        // This is the whole cell without the padding taken off, as the promise tested here is only
        // that nothing crosses the label's edge.
        const QRectF cell = labelPlace(s, 1, 2)->rect;
        QStringList words;
        for (const auto& w : pages.first().words) {
            QVERIFY2(cell.contains(w.mm), qPrintable(w.text));
            words << w.text;
        }
        const QString text = words.join(QLatin1Char(' '));
        if (elided) {
            // U+2026 is the single ellipsis character; three full stops would not pass.
            QVERIFY2(text.contains(QChar(0x2026)), qPrintable(text));
            // The first line keeps its start and ends in an ellipsis; the other lines are whole.
            static const QRegularExpression cut(QStringLiteral("^Wolfgang Amadeus \\S.*\\S\u2026 Hauptstrasse 1 "
                                                               "12345 Berlin Germany$"));
            QVERIFY2(cut.match(text).hasMatch(), qPrintable(text));
        } else {
            // Joining the words with one space loses the two spaces before the callsign, hence the
            // single space here.
            QCOMPARE(text, name + QStringLiteral(" DL1ABC Hauptstrasse 1 12345 Berlin Germany"));
        }
    }

    // On a label too low for four lines even at the minimum size, the lines that do not fit are left off
    // and reported rather than run into the label below.
    void tooManyLinesForTheHeight()
    {
        // Two columns by two rows of 80 x 10 mm with a row pitch of 10 mm: the rows touch, so a
        // line running over the bottom would enter the next label.
        const auto custom = makeCustomSheet({{210, 297}, 2, 2, 80, 10, 10, 10, 90, 10});
        QVERIFY(custom.ok());
        const AddressLabelStyle style;
        const auto run = render(QStringLiteral("low.pdf"), custom.sheet, numberedAddresses(3), 1, style);
        QVERIFY2(run.ok(), qPrintable(run.error));
        const auto pages = pdfWords(m_dir.filePath(QStringLiteral("low.pdf")));
        QCOMPARE(pages.size(), 1);
        QStringList words;
        for (const auto& w : pages.first().words) {
            const int label = w.text.mid(1).toInt();
            QVERIFY2(labelPlace(custom.sheet, label)->rect.contains(w.mm), qPrintable(w.text));
            words << w.text;
        }
        QCOMPARE(run.labels.first().pointSize, style.minPointSize);
        QCOMPARE(run.labels.first().elidedLines, (QList<int>{2, 3}));
        // Sorting makes the comparison independent of the order in which pdftotext walks the
        // columns and rows.
        words.sort();
        QCOMPARE(words, (QStringList{"N1", "N2", "N3", "S1", "S2", "S3"}));
    }

    void refusedRuns_data()
    {
        QTest::addColumn<LabelSheet>("sheet");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("startAt");
        QTest::addColumn<QString>("error");
        const auto l7160 = builtInSheet(QStringLiteral("Avery L7160"));
        QTest::newRow("nothing to print") << l7160 << 0 << 1 << "There are no labels to print.";
        QTest::newRow("start at 0") << l7160 << 1 << 0 << "Start at label must be between 1 and 21.";
        QTest::newRow("start past the sheet") << l7160 << 1 << 22 << "Start at label must be between 1 and 21.";
        auto broken = l7160;
        // Only the copy changes, so the rows above keep the proper sheet. A fourth column would
        // begin at 7.21 + 3 x 66.04 = 205.33 mm, with less than 5 mm of an A4 page left for it.
        broken.layouts.first().nx = 4;
        QTest::newRow("labels off the page") << broken << 1 << 1 << "The labels do not fit on the page.";
    }
    void refusedRuns()
    {
        QFETCH(LabelSheet, sheet);
        QFETCH(int, count);
        QFETCH(int, startAt);
        QFETCH(QString, error);
        // The start is wrong or the sheet unusable in some rows; the run must then report no
        // labels as well as the error text.
        const auto run = render(QStringLiteral("refused.pdf"), sheet, numberedAddresses(count), startAt);
        QCOMPARE(run.error, error);
        QVERIFY(run.labels.isEmpty());
    }

    // What a preview marks with: every label once, in order, with its own cell's rectangle and what was drawn.
    void afterEachLabel()
    {
        const LabelSheet sheet = builtInSheet(QStringLiteral("Avery L7163"));
        QList<AddressLines> addresses = numberedAddresses(4);
        // Only label 2 gets a street too long for any size, so exactly one of the four labels must
        // report an elided line.
        addresses[1].address1 = QStringLiteral("A street name far too long for any label of this sheet ").repeated(3);
        QPdfWriter pdf(m_dir.filePath(QStringLiteral("after.pdf")));
        QList<std::pair<QRectF, DrawnLabel>> seen;
        // With 14 cells on the sheet and a start at 13, labels 1 and 2 take cells 13 and 14 of
        // page 1 and labels 3 and 4 take cells 1 and 2 of page 2, so the callback is also seen
        // across a page change.
        const auto run = renderAddressLabels(pdf, sheet, addresses, 13, {},
                                             [&](QPainter&, const QRectF& rect, const DrawnLabel& drawn) {
                                                 seen.append({rect, drawn});
                                             });
        QVERIFY(run.ok());
        QCOMPARE(seen.size(), 4);
        // The callback's rectangle is in the writer's device pixels, while labelPlace works in
        // millimetres; at 1200 dpi, for example, one millimetre is about 47.2 pixels. The writer
        // must still exist here to give its resolution.
        const qreal pxPerMm = pdf.logicalDpiX() / 25.4;
        for (int n = 1; n <= 4; ++n) {
            const auto place = labelPlace(sheet, n, 13);
            const QRectF mm(seen[n - 1].first.topLeft() / pxPerMm, seen[n - 1].first.size() / pxPerMm);
            QVERIFY(qAbs(mm.left() - place->rect.left()) < 0.1 && qAbs(mm.top() - place->rect.top()) < 0.1);
            QVERIFY(qAbs(mm.width() - place->rect.width()) < 0.1 && qAbs(mm.height() - place->rect.height()) < 0.1);
            QCOMPARE(seen[n - 1].second.page, place->page);
            QCOMPARE(seen[n - 1].second.cell, place->cell);
            QCOMPARE(seen[n - 1].second.elided(), n == 2);
        }
    }
};

// Drawing text needs fonts and so a GUI application object, which the guiless variant does not
// create.
QTEST_MAIN(TestAddressLabel)
#include "tst_addresslabel.moc"
