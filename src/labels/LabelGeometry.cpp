/*
 * Turns a sheet's grids into label rectangles and maps a run of labels onto pages and cells.
 * labelPlace and pagesNeeded count the cells skipped before startAt as used, so both work on the
 * label number plus that offset. Bad input gives them no result or 0, while labelRunProblem
 * supplies the text to show.
 */
#include "labels/LabelGeometry.h"

#include <QPagedPaintDevice>

#include <algorithm>
#include <cmath>

namespace quorlet::labels {

QList<QRectF> cellRects(const LabelSheet& sheet)
{
    QList<QRectF> cells;
    cells.reserve(sheet.labelsPerSheet());
    for (const auto& l : sheet.layouts) {
        for (int row = 0; row < l.ny; ++row) {
            for (int col = 0; col < l.nx; ++col)
                cells.append(QRectF(l.x0 + col * l.dx, l.y0 + row * l.dy, sheet.labelWidth, sheet.labelHeight));
        }
    }
    if (sheet.layouts.size() > 1) {
        // Staggered layouts interleave: order by row (to a hundredth of a millimetre), then column.
        std::stable_sort(cells.begin(), cells.end(), [](const QRectF& a, const QRectF& b) {
            // Rounding keeps tops that differ only by floating-point noise in one row: 12.7 and
            // 12.7000001 both become 1270, so left decides.
            const auto ay = std::lround(a.top() * 100), by = std::lround(b.top() * 100);
            return ay != by ? ay < by : a.left() < b.left();
        });
    }
    return cells;
}

std::optional<LabelPlace> labelPlace(const LabelSheet& sheet, int number, int startAt)
{
    const int perSheet = sheet.labelsPerSheet();
    if (perSheet < 1 || number < 1 || startAt < 1 || startAt > perSheet)
        return std::nullopt;
    // With 21 cells per sheet, label 20 of a run from cell 3 has index 19 + 2 = 21, which is page
    // 2, cell 1.
    const qint64 index = qint64(number) - 1 + (startAt - 1);
    const int cell = int(index % perSheet);
    const auto cells = cellRects(sheet);
    return LabelPlace{int(index / perSheet) + 1, cell + 1, cells[cell]};
}

int pagesNeeded(const LabelSheet& sheet, int count, int startAt)
{
    const int perSheet = sheet.labelsPerSheet();
    if (perSheet < 1 || startAt < 1 || startAt > perSheet || count < 0)
        return 0;
    if (count == 0)
        return 0;
    const qint64 used = qint64(count) + (startAt - 1);
    // Rounds up: 20 labels from cell 3 use 22 cells, and (22 + 20) / 21 gives 2 pages.
    return int((used + perSheet - 1) / perSheet);
}

QPageLayout sheetPageLayout(const LabelSheet& sheet)
{
    // ExactMatch keeps a size close to a standard paper from being replaced by it. Portrait takes
    // width and height as given; Landscape would swap them.
    const QPageSize pageSize(sheet.pageSize, QPageSize::Millimeter, sheet.paperId, QPageSize::ExactMatch);
    return QPageLayout(pageSize, QPageLayout::Portrait, QMarginsF(), QPageLayout::Millimeter);
}

QString labelRunProblem(const LabelSheet& sheet, int startAt, qsizetype count)
{
    if (QString problem = sheetProblem(sheet); !problem.isEmpty())
        return problem;
    if (startAt < 1 || startAt > sheet.labelsPerSheet())
        return QStringLiteral("Start at label must be between 1 and %1.").arg(sheet.labelsPerSheet());
    if (count < 1)
        return QStringLiteral("There are no labels to print.");
    return {};
}

QString setSheetPage(QPagedPaintDevice& device, const LabelSheet& sheet)
{
    if (device.setPageLayout(sheetPageLayout(sheet)))
        return {};
    return QStringLiteral("The output cannot take a page of %1 x %2 mm.")
        .arg(sheet.pageSize.width())
        .arg(sheet.pageSize.height());
}

} // namespace quorlet::labels
