#pragma once

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringView>

#include <optional>

namespace quorlet::labels {

// One grid of labels on the sheet. All lengths are millimetres from the page's top left corner.
struct LabelLayout
{
    int nx = 0;
    int ny = 0;
    double x0 = 0;
    double y0 = 0;
    double dx = 0;
    double dy = 0;
};

// A label sheet: the product, its page and the rectangles of its labels. Lengths in millimetres.
struct LabelSheet
{
    QString brand;
    QString part;
    QString description;
    QString paperId; // "A4", "US-Letter", ... or "Other" for a size given in numbers
    QSizeF pageSize;
    double labelWidth = 0;
    double labelHeight = 0;
    double cornerRadius = 0;
    double xWaste = 0; // bleed around each label, not part of its printable rectangle
    double yWaste = 0;
    QList<LabelLayout> layouts;
    QString equivalentOf; // the part whose geometry this one copies, if any
    bool builtIn = false;

    QString name() const { return part.isEmpty() ? brand : brand + QLatin1Char(' ') + part; }
    int labelsPerSheet() const;
};

// A template that could not be used, and why (shown where the catalogue is listed).
struct SkippedTemplate
{
    QString file;
    QString name;
    QString reason;
};

struct TemplateFile
{
    // Templates as written: an `equiv` entry has equivalentOf set and no geometry until resolved.
    QList<LabelSheet> sheets;
    QList<SkippedTemplate> skipped;
    QString error; // the file as a whole could not be read (not XML, not a template file)
};

// A length as the template files write it ("181.4", "63.5mm", "2.625in", "1cm", "3pc"; a bare number is
// in points), in millimetres; nothing for an empty, negative or malformed text or an unknown unit.
std::optional<double> parseLength(QStringView text);

// The page size of a named paper ("A4", "US-Letter", ...), in millimetres.
std::optional<QSizeF> namedPaperSize(QStringView id);

// Reads one template file. Broken entries are skipped with a reason; the rest are kept.
TemplateFile parseTemplateFile(const QByteArray& xml, const QString& fileName = QString());

// Gives every `equiv` entry the geometry of the part it copies (same brand, any file). Entries whose
// part is missing, or that copy each other in a circle, move to `skipped`.
void resolveEquivalents(QList<LabelSheet>& sheets, QList<SkippedTemplate>& skipped);

// Why a sheet cannot be printed on (no labels, sizes not positive, labels overlapping or off the
// page), or an empty text when it can.
QString sheetProblem(const LabelSheet& sheet);

// A sheet typed in by hand: columns x rows labels of the given size, the first at (left, top), the
// next one pitch further on. Lengths in millimetres.
struct CustomSheetInput
{
    QSizeF pageSize{210, 297};
    int columns = 1;
    int rows = 1;
    double labelWidth = 0;
    double labelHeight = 0;
    double left = 0;
    double top = 0;
    double horizontalPitch = 0;
    double verticalPitch = 0;
    double cornerRadius = 0;
};

struct CustomSheetResult
{
    LabelSheet sheet;
    QString error;
    bool ok() const { return error.isEmpty(); }
};

CustomSheetResult makeCustomSheet(const CustomSheetInput& input);

} // namespace quorlet::labels
