#include "labels/AddressLabel.h"

#include "labels/LabelGeometry.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quorlet::labels {

namespace {

// The largest size, in quarter points between the style's bounds, at which every line fits.
qreal fittingPointSize(QFont font, QPaintDevice& device, const QStringList& lines, const QSizeF& room,
                       const AddressLabelStyle& style)
{
    auto fits = [&](qreal size) {
        font.setPointSizeF(size);
        const QFontMetricsF fm(font, &device);
        if (fm.lineSpacing() * lines.size() > room.height())
            return false;
        return std::all_of(lines.cbegin(), lines.cend(),
                           [&](const QString& line) { return fm.horizontalAdvance(line) <= room.width(); });
    };
    // Text widths grow nearly in proportion to the size: one measurement gives a close first guess.
    font.setPointSizeF(style.maxPointSize);
    const QFontMetricsF fm(font, &device);
    qreal widest = 0;
    for (const auto& line : lines)
        widest = std::max(widest, fm.horizontalAdvance(line));
    qreal size = style.maxPointSize;
    if (widest > 0)
        size = std::min(size, style.maxPointSize * room.width() / widest);
    size =
        std::min(size, style.maxPointSize * room.height() / (fm.lineSpacing() * std::max<qsizetype>(1, lines.size())));
    size = std::max(style.minPointSize, std::floor(size * 4) / 4);
    while (size > style.minPointSize && !fits(size))
        size = std::max(style.minPointSize, size - 0.25);
    return size;
}

} // namespace

QStringList addressLabelLines(const AddressLines& address)
{
    QString first = address.name;
    if (address.printCallsign && !address.callsign.isEmpty())
        first += (first.isEmpty() ? QString() : QStringLiteral("  ")) + address.callsign;
    QStringList lines;
    for (const auto& line : {first, address.address1, address.address2, address.country}) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            lines.append(trimmed);
    }
    return lines;
}

DrawnLabel drawAddressLabel(QPainter& painter, QPaintDevice& device, const QRectF& rect, const AddressLines& address,
                            const AddressLabelStyle& style)
{
    DrawnLabel drawn;
    const QStringList lines = addressLabelLines(address);
    const qreal padding = style.paddingMm * device.logicalDpiX() / 25.4;
    const QRectF room = rect.adjusted(padding, padding, -padding, -padding);
    if (lines.isEmpty() || room.width() <= 0 || room.height() <= 0)
        return drawn;

    QFont font(style.fontFamily);
    drawn.pointSize = fittingPointSize(font, device, lines, room.size(), style);
    font.setPointSizeF(drawn.pointSize);
    const QFontMetricsF fm(font, &device);
    painter.setFont(font);

    // On a label too low for every line even at the minimum size, the last lines are left off (and
    // reported) rather than printed over the label below.
    const int fitting = std::clamp(int(room.height() / fm.lineSpacing()), 0, int(lines.size()));

    // Centred as a block in the label; each line starts at the left, as on the envelope.
    const qreal blockHeight = fm.lineSpacing() * fitting;
    qreal y = room.top() + std::max<qreal>(0, (room.height() - blockHeight) / 2) + fm.ascent();
    for (int i = 0; i < fitting; ++i) {
        QString text = lines[i];
        if (fm.horizontalAdvance(text) > room.width()) {
            text = fm.elidedText(text, Qt::ElideRight, room.width());
            drawn.elidedLines.append(i);
        }
        painter.drawText(QPointF(room.left(), y), text);
        y += fm.lineSpacing();
    }
    for (int i = fitting; i < lines.size(); ++i)
        drawn.elidedLines.append(i);
    return drawn;
}

LabelRun renderAddressLabels(QPagedPaintDevice& device, const LabelSheet& sheet, const QList<AddressLines>& addresses,
                             int startAt, const AddressLabelStyle& style, const AfterAddressLabel& afterLabel)
{
    LabelRun run;
    run.error = labelRunProblem(sheet, startAt, addresses.size());
    if (run.error.isEmpty())
        run.error = setSheetPage(device, sheet);
    if (!run.ok())
        return run;
    QPainter painter;
    if (!painter.begin(&device)) {
        run.error = QStringLiteral("The output cannot be drawn on.");
        return run;
    }
    const qreal sx = device.logicalDpiX() / 25.4;
    const qreal sy = device.logicalDpiY() / 25.4;
    const QList<QRectF> cells = cellRects(sheet);
    const int perSheet = int(cells.size());
    run.pages = 1;
    for (int i = 0; i < addresses.size(); ++i) {
        const int index = i + startAt - 1;
        const int page = index / perSheet + 1;
        if (page > run.pages) {
            device.newPage();
            run.pages = page;
        }
        const QRectF mm = cells[index % perSheet];
        const QRectF rect(mm.left() * sx, mm.top() * sy, mm.width() * sx, mm.height() * sy);
        DrawnLabel drawn = drawAddressLabel(painter, device, rect, addresses[i], style);
        drawn.page = page;
        drawn.cell = index % perSheet + 1;
        if (afterLabel)
            afterLabel(painter, rect, drawn);
        run.labels.append(drawn);
    }
    painter.end();
    return run;
}

} // namespace quorlet::labels
