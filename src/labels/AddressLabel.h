#pragma once

#include "labels/LabelSheet.h"

#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>

class QPagedPaintDevice;
class QPainter;
class QPaintDevice;

namespace quorlet::labels {

// The envelope's four lines for one destination.
struct AddressLines
{
    QString name;
    QString address1;
    QString address2;
    QString country;
    QString callsign;
    bool printCallsign = false;
};

struct AddressLabelStyle
{
    QString fontFamily = QStringLiteral("DejaVu Sans");
    qreal maxPointSize = 11;
    qreal minPointSize = 6; // below this a label is hard to read at arm's length
    qreal paddingMm = 2;    // kept clear inside the label's edge
};

// The lines printed on the label: the callsign after the name when asked, empty lines left out.
QStringList addressLabelLines(const AddressLines& address);

struct DrawnLabel
{
    int page = 0; // 1-based
    int cell = 0; // 1-based
    qreal pointSize = 0;
    // Lines (indexes into addressLabelLines()) that did not fit even at the minimum size: elided at the
    // right, or, on a label too low for all of them, left off at the bottom.
    QList<int> elidedLines;
    bool elided() const { return !elidedLines.isEmpty(); }
};

// Draws one address label into `rect` (device pixels): the font shrinks from the largest size until the
// longest line fits the width and all lines the height; at the minimum size, lines still too long are
// elided, lines still too many left off, and both reported.
DrawnLabel drawAddressLabel(QPainter& painter, QPaintDevice& device, const QRectF& rect, const AddressLines& address,
                            const AddressLabelStyle& style = {});

struct LabelRun
{
    QList<DrawnLabel> labels;
    int pages = 0;
    QString error;
    bool ok() const { return error.isEmpty(); }
};

// Called after each label is drawn, with the painter, the label's rectangle (device pixels) and what was drawn:
// a preview marks labels with it.
using AfterAddressLabel = std::function<void(QPainter& painter, const QRectF& rect, const DrawnLabel& drawn)>;

// Sets the device to the sheet's page (no margins) and draws one label per address, the first on cell
// `startAt` (1-based) of the first page, a new page whenever a sheet is full.
LabelRun renderAddressLabels(QPagedPaintDevice& device, const LabelSheet& sheet, const QList<AddressLines>& addresses,
                             int startAt = 1, const AddressLabelStyle& style = {},
                             const AfterAddressLabel& afterLabel = {});

} // namespace quorlet::labels
