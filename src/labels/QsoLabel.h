#pragma once

#include "labels/LabelSheet.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QPagedPaintDevice;
class QPainter;
class QRectF;

namespace quorlet::labels {

// One QSO as the card confirms it.
struct QsoLine
{
    QString date;
    QString utc;
    QString band;
    QString mode;
    QString report;
};

// The QSOs confirmed to one station, on as many labels as they need.
struct QsoGroup
{
    QString callsign;
    QString manager; // the card goes via this call when not empty
    QList<QsoLine> qsos;
};

struct QsoLabelStyle
{
    QString fontFamily = QStringLiteral("DejaVu Sans");
    qreal headingPointSize = 10;
    qreal tablePointSize = 8;
    qreal minPointSize = 6; // below this a label is hard to read at arm's length
    qreal paddingMm = 2;    // kept clear inside the label's edge
};

// "To Radio W1AW", with " via EA5XX" when the card goes through a manager.
QString qsoLabelHeading(const QsoGroup& group);

// The table's column titles, in the order of QsoLine's fields.
QStringList qsoTableTitles();

struct DrawnQsoLabel
{
    int page = 0;  // 1-based
    int cell = 0;  // 1-based
    int group = 0; // index into the groups of the run
    int firstQso = 0;
    int qsoCount = 0;
    qreal headingPointSize = 0;
    qreal tablePointSize = 0;
    bool elided = false; // the heading or a table cell was cut short with an ellipsis
};

struct QsoLabelRun
{
    QList<DrawnQsoLabel> labels;
    int pages = 0;
    QString error;
    bool ok() const { return error.isEmpty(); }
};

// Sets the device to the sheet's page (no margins) and draws each group's heading and as many of its QSOs
// as fit a label; the rest go on the next labels under the same heading. The first label is cell `startAt`
// (1-based) of the first page, a new page begins whenever a sheet is full.
// Called after each label is drawn, with the painter, the label's rectangle (device pixels) and what was drawn:
// a preview marks labels with it.
using AfterQsoLabel = std::function<void(QPainter& painter, const QRectF& rect, const DrawnQsoLabel& drawn)>;

QsoLabelRun renderQsoLabels(QPagedPaintDevice& device, const LabelSheet& sheet, const QList<QsoGroup>& groups,
                            int startAt = 1, const QsoLabelStyle& style = {}, const AfterQsoLabel& afterLabel = {});

} // namespace quorlet::labels
