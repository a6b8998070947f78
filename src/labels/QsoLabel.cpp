/*
 * Prints QSO confirmations on label sheets, splitting a group over several labels when its table
 * is too long. renderQsoLabels first checks the run, sets the page and lays out each group, and
 * only then opens the painter, so a run refused by those checks leaves nothing half drawn.
 * layoutGroup picks fonts, column widths and rows per label once per group, and drawRow uses these
 * for every row. Measuring and drawing must use the same device and the same trimmed texts, or the
 * widths no longer match.
 */
#include "labels/QsoLabel.h"

#include "labels/LabelGeometry.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>

#include <algorithm>
#include <array>
#include <numeric>

namespace quorlet::labels {

namespace {

// Has to equal the number of titles from qsoTableTitles, which titleRow copies into an array of
// this size, and the fields listed in rowOf, in the same order.
constexpr int kColumns = 5;
using Row = std::array<QString, kColumns>;

Row rowOf(const QsoLine& q)
{
    return {q.date.trimmed(), q.utc.trimmed(), q.band.trimmed(), q.mode.trimmed(), q.report.trimmed()};
}

Row titleRow()
{
    Row row;
    const QStringList titles = qsoTableTitles();
    std::copy(titles.cbegin(), titles.cend(), row.begin());
    return row;
}

// How one group is laid out on each of its labels (device pixels).
struct GroupLayout
{
    QFont headingFont;
    QString heading; // elided when it does not fit even at the minimum size
    QFont tableFont;
    std::array<qreal, kColumns> widths{};
    qreal gap = 0;
    // Stays 0 when there is no room at all; renderQsoLabels refuses the run for any value below 1.
    int rowsPerLabel = 0;
    bool elided = false;
};

// The space between two columns: half the font's height keeps them apart without wasting the label's width.
qreal columnGap(const QFontMetricsF& fm)
{
    return fm.height() / 2;
}

// Shrinks heading and table separately in quarter-point steps until each fits the width or reaches
// the minimum size. Only then are texts cut short. The height is not a reason to shrink; it just
// decides how many rows go on a label.
GroupLayout layoutGroup(const QsoGroup& group, QPaintDevice& device, const QSizeF& room, const QsoLabelStyle& style)
{
    GroupLayout layout;
    const QString heading = qsoLabelHeading(group);
    layout.headingFont = QFont(style.fontFamily);
    layout.headingFont.setBold(true);
    qreal size = style.headingPointSize;
    for (;; size -= 0.25) {
        layout.headingFont.setPointSizeF(std::max(size, style.minPointSize));
        if (size <= style.minPointSize ||
            QFontMetricsF(layout.headingFont, &device).horizontalAdvance(heading) <= room.width())
            break;
    }
    const QFontMetricsF headingFm(layout.headingFont, &device);
    layout.heading = headingFm.elidedText(heading, Qt::ElideRight, room.width());
    layout.elided = layout.heading != heading;

    // The titles are measured with the data, so a column of short values is still wide enough for
    // its title.
    QList<Row> rows{titleRow()};
    for (const auto& q : group.qsos)
        rows.append(rowOf(q));
    layout.tableFont = QFont(style.fontFamily);
    // Besides returning the total width, each call overwrites the table font, widths and gap in
    // layout, so the last call decides what is drawn.
    auto measure = [&](qreal pointSize) {
        layout.tableFont.setPointSizeF(pointSize);
        const QFontMetricsF fm(layout.tableFont, &device);
        layout.widths.fill(0);
        for (const auto& row : rows) {
            for (int c = 0; c < kColumns; ++c)
                layout.widths[c] = std::max(layout.widths[c], fm.horizontalAdvance(row[c]));
        }
        layout.gap = columnGap(fm);
        return std::accumulate(layout.widths.cbegin(), layout.widths.cend(), 0.0) + layout.gap * (kColumns - 1);
    };
    size = style.tablePointSize;
    while (size > style.minPointSize && measure(size) > room.width())
        size = std::max(style.minPointSize, size - 0.25);
    // Measured again because the loop can stop at the minimum size without having measured it.
    const qreal total = measure(size);
    if (total > room.width()) {
        // Even at the minimum size the table is too wide: the widest columns give up width down to a common
        // cap, so the narrow ones (a time, a report) stay whole and only the long texts are elided.
        const qreal text = std::max<qreal>(0, room.width() - layout.gap * (kColumns - 1));
        // Sorted in a copy, since layout.widths has to stay in column order.
        auto sorted = layout.widths;
        std::sort(sorted.begin(), sorted.end());
        qreal cap = 0;
        qreal narrower = 0; // the width of the columns below the cap
        // Shares the remaining width among the remaining columns, narrowest first. With 100 for
        // text and widths 10, 15, 20, 40 and 60, the first three fit below their shares; the cap
        // then becomes (100 - 45) / 2 = 27.5, and the capped widths add up to 100.
        for (int c = 0; c < kColumns; ++c) {
            cap = (text - narrower) / (kColumns - c);
            if (sorted[c] > cap)
                break;
            narrower += sorted[c];
        }
        for (auto& w : layout.widths)
            w = std::min(w, cap);
    }
    const QFontMetricsF fm(layout.tableFont, &device);
    // Heading and title line come off first: a room 100 high with a heading line of 16 and table
    // lines of 12 holds (100 - 16 - 12) / 12 = 6 QSOs.
    layout.rowsPerLabel = int((room.height() - headingFm.lineSpacing() - fm.lineSpacing()) / fm.lineSpacing());
    return layout;
}

// Draws the table's cells of one row from `x` on at baseline `y`; true when a cell had to be elided.
bool drawRow(QPainter& painter, const QFontMetricsF& fm, const GroupLayout& layout, const Row& row, qreal x, qreal y)
{
    bool elided = false;
    for (int c = 0; c < kColumns; ++c) {
        QString text = row[c];
        if (fm.horizontalAdvance(text) > layout.widths[c]) {
            text = fm.elidedText(text, Qt::ElideRight, layout.widths[c]);
            elided = true;
        }
        if (!text.isEmpty())
            painter.drawText(QPointF(x, y), text);
        // Advances by the column's width, not the text's, so columns line up even where a cell is
        // empty.
        x += layout.widths[c] + layout.gap;
    }
    return elided;
}

} // namespace

QString qsoLabelHeading(const QsoGroup& group)
{
    QString heading = QStringLiteral("To Radio ") + group.callsign.trimmed();
    // A manager of nothing but spaces counts as none.
    if (const QString manager = group.manager.trimmed(); !manager.isEmpty())
        heading += QStringLiteral(" via ") + manager;
    return heading;
}

QStringList qsoTableTitles()
{
    return {QStringLiteral("Date"), QStringLiteral("UTC"), QStringLiteral("Band"), QStringLiteral("Mode"),
            QStringLiteral("RST")};
}

QsoLabelRun renderQsoLabels(QPagedPaintDevice& device, const LabelSheet& sheet, const QList<QsoGroup>& groups,
                            int startAt, const QsoLabelStyle& style, const AfterQsoLabel& afterLabel)
{
    QsoLabelRun run;
    if (run.error = labelRunProblem(sheet, startAt, groups.size()); !run.ok())
        return run;
    // A group without QSOs would get no label and vanish from the output unnoticed, so it stops
    // the run.
    for (const auto& g : groups) {
        if (g.qsos.isEmpty()) {
            run.error = QStringLiteral("There are no QSOs to print for %1.").arg(g.callsign.trimmed());
            return run;
        }
    }
    if (run.error = setSheetPage(device, sheet); !run.ok())
        return run;
    // Device pixels per millimetre; at 300 dpi this is about 11.81. Read after the page is set and
    // used for all positions below.
    const qreal sx = device.logicalDpiX() / 25.4;
    const qreal sy = device.logicalDpiY() / 25.4;
    const QList<QRectF> cells = cellRects(sheet);
    const int perSheet = int(cells.size());
    // Only sheets of several layouts have labels of different sizes: each group is laid out for the smallest.
    QSizeF smallest = cells.first().size();
    for (const auto& c : cells)
        smallest = smallest.boundedTo(c.size());
    const qreal padding = style.paddingMm * sx;
    const QSizeF room(smallest.width() * sx - 2 * padding, smallest.height() * sy - 2 * padding);

    QList<GroupLayout> layouts;
    for (const auto& g : groups) {
        // Padding can use up the whole label, leaving a width or height of zero or less. isEmpty
        // catches that, and the default layout with 0 rows leads to the error below.
        layouts.append(room.isEmpty() ? GroupLayout{} : layoutGroup(g, device, room, style));
        if (layouts.last().rowsPerLabel < 1) {
            run.error = QStringLiteral("The labels are too small for a QSO at a readable size.");
            return run;
        }
    }

    QPainter painter;
    if (!painter.begin(&device)) {
        run.error = QStringLiteral("The output cannot be drawn on.");
        return run;
    }
    const Row titles = titleRow();
    // Starting the painter already opens the first page, so newPage is called only from the second
    // one on, and only when a label needs it. No blank page follows the last label.
    run.pages = 1;
    // Counts cells from 0 across all pages and groups. It moves on by one per label, so each group
    // begins on a fresh label.
    int index = startAt - 1;
    for (int g = 0; g < groups.size(); ++g) {
        const GroupLayout& layout = layouts[g];
        const QFontMetricsF headingFm(layout.headingFont, &device);
        const QFontMetricsF fm(layout.tableFont, &device);
        // With 14 QSOs and 6 per label, first takes 0, 6 and 12, and the labels hold 6, 6 and 2.
        for (int first = 0; first < groups[g].qsos.size(); first += layout.rowsPerLabel, ++index) {
            const int page = index / perSheet + 1;
            if (page > run.pages) {
                device.newPage();
                run.pages = page;
            }
            const QRectF mm = cells[index % perSheet];
            const QPointF topLeft(mm.left() * sx + padding, mm.top() * sy + padding);
            DrawnQsoLabel drawn;
            drawn.page = page;
            drawn.cell = index % perSheet + 1;
            drawn.group = g;
            drawn.firstQso = first;
            drawn.qsoCount = std::min(layout.rowsPerLabel, int(groups[g].qsos.size()) - first);
            drawn.headingPointSize = layout.headingFont.pointSizeF();
            drawn.tablePointSize = layout.tableFont.pointSizeF();
            drawn.elided = layout.elided;

            painter.setFont(layout.headingFont);
            // drawText places text by its baseline, so the ascent is added to put the heading's
            // top at the padding.
            qreal y = topLeft.y() + headingFm.ascent();
            painter.drawText(QPointF(topLeft.x(), y), layout.heading);
            y += headingFm.descent() + fm.leading() + fm.ascent();
            painter.setFont(layout.tableFont);
            drawn.elided |= drawRow(painter, fm, layout, titles, topLeft.x(), y);
            for (int q = first; q < first + drawn.qsoCount; ++q) {
                y += fm.lineSpacing();
                drawn.elided |= drawRow(painter, fm, layout, rowOf(groups[g].qsos[q]), topLeft.x(), y);
            }
            // The callback gets the whole label without padding taken off. Fonts are set anew for
            // each label, but other painter state it changes carries over to the next one.
            if (afterLabel)
                afterLabel(painter, QRectF(mm.left() * sx, mm.top() * sy, mm.width() * sx, mm.height() * sy), drawn);
            run.labels.append(drawn);
        }
    }
    painter.end();
    return run;
}

} // namespace quorlet::labels
