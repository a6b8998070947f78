/*
 * Checks the arithmetic that turns a label number and a starting cell into a page, a cell and a
 * rectangle in millimetres, and the page count that goes with it. Tables of worked places and
 * counts cover the edges of a sheet and refused input, and a last test runs labelPlace and
 * pagesNeeded against each other over a range of counts and starts. Nothing is drawn, so no PDF or
 * font is involved.
 */
#include "LabelTestSupport.h"
#include "labels/LabelGeometry.h"
#include "labels/SheetCatalogue.h"

#include <QTest>

using namespace quorlet::labels;

namespace {

// Two interleaved grids, as staggered round-corner sheets are written: its cells fill row by row.
LabelSheet staggered()
{
    // Each layout is nx, ny, x0, y0, dx, dy. The grids give rows at 0, 30, 60 and 90 mm with two
    // labels in each, eight in all, so cells 1 and 2 come from the first grid, 3 and 4 from the
    // second, 5 and 6 from the first again.
    LabelSheet s;
    s.brand = QStringLiteral("Test");
    s.part = QStringLiteral("Staggered");
    s.pageSize = {210, 297};
    s.labelWidth = 40;
    s.labelHeight = 25;
    s.layouts = {{2, 2, 0, 0, 100, 60}, {2, 2, 50, 30, 100, 60}};
    return s;
}

} // namespace

// Must precede the class, whose data functions use the type as a column, and stay outside any
// namespace.
Q_DECLARE_METATYPE(quorlet::labels::LabelSheet)

class TestLabelGeometry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void places_data()
    {
        QTest::addColumn<LabelSheet>("sheet");
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("startAt");
        QTest::addColumn<int>("page"); // 0: no place
        QTest::addColumn<int>("cell");
        QTest::addColumn<QPointF>("topLeft");
        const auto l7160 = builtInSheet(QStringLiteral("Avery L7160")); // 3 x 7
        // Left and top edge of the first cell and the pitch between cells, in millimetres; the
        // expected corners are built from these.
        const double x0 = 7.21, y0 = 15.15, dx = 66.04, dy = 38.1;
        QTest::newRow("first") << l7160 << 1 << 1 << 1 << 1 << QPointF(x0, y0);
        QTest::newRow("end of the first row") << l7160 << 3 << 1 << 1 << 3 << QPointF(x0 + 2 * dx, y0);
        QTest::newRow("start of the second row") << l7160 << 4 << 1 << 1 << 4 << QPointF(x0, y0 + dy);
        QTest::newRow("last of the sheet") << l7160 << 21 << 1 << 1 << 21 << QPointF(x0 + 2 * dx, y0 + 6 * dy);
        QTest::newRow("first of the second sheet") << l7160 << 22 << 1 << 2 << 1 << QPointF(x0, y0);
        // Label 50 is at position 49 counted from 0: two full sheets take 42, and the remaining 7
        // is cell 8, in the third row and second column.
        QTest::newRow("third sheet") << l7160 << 50 << 1 << 3 << 8 << QPointF(x0 + dx, y0 + 2 * dy);
        QTest::newRow("start at 5") << l7160 << 1 << 5 << 1 << 5 << QPointF(x0 + dx, y0 + dy);
        QTest::newRow("start at 5, end of sheet") << l7160 << 17 << 5 << 1 << 21 << QPointF(x0 + 2 * dx, y0 + 6 * dy);
        // The start applies to the first sheet only: 17 labels use up cells 5 to 21, and the next
        // sheet begins at cell 1.
        QTest::newRow("start at 5, second sheet from its top") << l7160 << 18 << 5 << 2 << 1 << QPointF(x0, y0);
        QTest::newRow("start at the last cell") << l7160 << 2 << 21 << 2 << 1 << QPointF(x0, y0);
        QTest::newRow("number 0") << l7160 << 0 << 1 << 0 << 0 << QPointF();
        QTest::newRow("start at 0") << l7160 << 1 << 0 << 0 << 0 << QPointF();
        QTest::newRow("start past the sheet") << l7160 << 1 << 22 << 0 << 0 << QPointF();
        // Cell 3 is the first of the second grid, not the third of the first one, because cells
        // are ordered by their position on the page.
        QTest::newRow("staggered, second row") << staggered() << 3 << 1 << 1 << 3 << QPointF(50, 30);
        QTest::newRow("staggered, third row") << staggered() << 6 << 1 << 1 << 6 << QPointF(100, 60);
        // Label 9 from cell 2 is the tenth cell counted on; eight fill the first sheet, leaving
        // cell 2 of the second.
        QTest::newRow("staggered, next sheet") << staggered() << 9 << 2 << 2 << 2 << QPointF(100, 0);
        QTest::newRow("no labels") << LabelSheet() << 1 << 1 << 0 << 0 << QPointF();
    }
    void places()
    {
        QFETCH(LabelSheet, sheet);
        QFETCH(int, number);
        QFETCH(int, startAt);
        QFETCH(int, page);
        QFETCH(int, cell);
        QFETCH(QPointF, topLeft);
        const auto place = labelPlace(sheet, number, startAt);
        // Refused input has to give an empty result, not a place with zeros in it.
        if (page == 0) {
            QVERIFY(!place);
            return;
        }
        QVERIFY(place);
        QCOMPARE(place->page, page);
        QCOMPARE(place->cell, cell);
        // Corners are sums of doubles such as x0 + 2 * dx, so they are compared with a small
        // margin.
        QVERIFY2(std::abs(place->rect.left() - topLeft.x()) < 1e-6 && std::abs(place->rect.top() - topLeft.y()) < 1e-6,
                 qPrintable(QStringLiteral("%1, %2").arg(place->rect.left()).arg(place->rect.top())));
        QCOMPARE(place->rect.size(), QSizeF(sheet.labelWidth, sheet.labelHeight));
    }

    void pages_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("startAt");
        QTest::addColumn<int>("pages");
        QTest::newRow("none") << 0 << 1 << 0;
        QTest::newRow("one") << 1 << 1 << 1;
        QTest::newRow("a full sheet") << 21 << 1 << 1;
        QTest::newRow("one more") << 22 << 1 << 2;
        QTest::newRow("three full sheets") << 63 << 1 << 3;
        // Four used cells plus 17 labels make exactly 21, one sheet; the next row's 18 make 22 and
        // need a second.
        QTest::newRow("rest of a used sheet") << 17 << 5 << 1;
        QTest::newRow("one past a used sheet") << 18 << 5 << 2;
        QTest::newRow("last cell, two labels") << 2 << 21 << 2;
        // A start outside 1 to 21 gives 0 pages, matching the empty place labelPlace returns for
        // it.
        QTest::newRow("start at 0") << 5 << 0 << 0;
        QTest::newRow("start past the sheet") << 5 << 22 << 0;
        QTest::newRow("negative count") << -1 << 1 << 0;
    }
    void pages()
    {
        QFETCH(int, count);
        QFETCH(int, startAt);
        QFETCH(int, pages);
        QCOMPARE(pagesNeeded(builtInSheet(QStringLiteral("Avery L7160")), count, startAt), pages);
    }

    // The page count and the page of the last label agree for every count and start.
    void pagesAgreeWithPlaces()
    {
        const auto sheet = builtInSheet(QStringLiteral("Avery L7163")); // 14 per sheet
        for (int startAt = 1; startAt <= 14; ++startAt) {
            // The place is dereferenced unchecked, which holds because count and start are both in
            // range here. 45 labels pass three full sheets, and from cell 14 they reach position
            // 58, on page 5.
            for (int count = 1; count <= 45; ++count)
                QCOMPARE(pagesNeeded(sheet, count, startAt), labelPlace(sheet, count, startAt)->page);
        }
    }
};

// Only numbers are computed, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TestLabelGeometry)
#include "tst_labelgeometry.moc"
