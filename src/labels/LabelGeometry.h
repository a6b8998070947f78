#pragma once

#include "labels/LabelSheet.h"

#include <QList>
#include <QPageLayout>
#include <QRectF>
#include <QString>

#include <optional>

class QPagedPaintDevice;

namespace quorlet::labels {

// The label rectangles of one sheet in millimetres, in the order they are filled: row by row from the
// top, left to right (cells of several layouts are merged into the same order).
QList<QRectF> cellRects(const LabelSheet& sheet);

struct LabelPlace
{
    int page = 0; // 1-based
    int cell = 0; // 1-based on that page
    QRectF rect;  // millimetres from the page's top left corner
};

// Where label `number` (1-based) of a run goes when the first sheet is used from cell `startAt`
// (1-based) on. Nothing for a number or start outside the sheet.
std::optional<LabelPlace> labelPlace(const LabelSheet& sheet, int number, int startAt = 1);

// How many pages `count` labels need when the first sheet starts at cell `startAt`; 0 for an invalid start.
int pagesNeeded(const LabelSheet& sheet, int count, int startAt = 1);

// The sheet's own page, wider than high or not, without margins: cells are placed on it as the maker
// measured.
QPageLayout sheetPageLayout(const LabelSheet& sheet);

// Why a run of `count` labels from cell `startAt` cannot be printed on the sheet, or an empty text.
QString labelRunProblem(const LabelSheet& sheet, int startAt, qsizetype count);

// Sets the device to the sheet's page; an error text when the output cannot take it.
QString setSheetPage(QPagedPaintDevice& device, const LabelSheet& sheet);

} // namespace quorlet::labels
