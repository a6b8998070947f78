/*
 * Reads label sheet templates from XML, completes those that copy another part, and checks that a
 * sheet's labels fit its page. parseTemplateFile turns each template into a LabelSheet or a skip
 * entry with a reason. Entries that copy a part leave it without geometry, so resolveEquivalents
 * has to run over the collected sheets before they are used for layout. sheetProblem is the common
 * gate: templates with their own geometry and sheets typed in by hand both pass through it.
 * Lengths are converted to millimetres as they are read, so nothing after parseLength deals with
 * units.
 */
#include "labels/LabelSheet.h"

#include <QHash>
#include <QSet>
#include <QXmlStreamReader>

#include <algorithm>

#include <cmath>

namespace quorlet::labels {

namespace {

constexpr double kMmPerPoint = 25.4 / 72.0;
// Lengths converted from points and inches by hand are rounded; this much overhang is not an error.
constexpr double kTolerance = 0.05;

struct Unit
{
    const char* suffix;
    double mm;
};

// Each suffix is two characters long, and parseLength cuts off exactly two; a unit of another
// length needs a change there too.
constexpr Unit kUnits[] = {{"pt", kMmPerPoint}, {"mm", 1.0}, {"cm", 10.0}, {"in", 25.4}, {"pc", 12 * kMmPerPoint}};

struct Paper
{
    const char* id;
    double width;
    double height;
};

constexpr Paper kPapers[] = {
    {"A3", 297, 420},           {"A4", 210, 297},
    {"A5", 148, 210},           {"A6", 105, 148},
    {"B4", 250, 353},           {"B5", 176, 250},
    {"SRA3", 320, 450},         {"US-Letter", 215.9, 279.4},
    {"US-Legal", 215.9, 355.6}, {"US-Executive", 184.15, 266.7},
};

QString attr(const QXmlStreamAttributes& a, const char* name)
{
    return a.value(QLatin1String(name)).toString();
}

// A length attribute: absent gives the fallback, present but unreadable gives an error text.
bool lengthAttr(const QXmlStreamAttributes& a, const char* name, double fallback, double& out, QString& error)
{
    // The fallback bypasses parseLength, which refuses negative values. Callers can therefore pass
    // -1 and know that a negative result means the attribute was absent. An attribute that is
    // present but empty is an error, not a fallback.
    if (!a.hasAttribute(QLatin1String(name))) {
        out = fallback;
        return true;
    }
    const QString text = attr(a, name);
    const auto value = parseLength(text);
    if (!value) {
        error = QStringLiteral("%1 \"%2\" is not a length").arg(QLatin1String(name), text);
        return false;
    }
    out = *value;
    return true;
}

bool countAttr(const QXmlStreamAttributes& a, const char* name, int& out, QString& error)
{
    bool ok = false;
    const int value = attr(a, name).trimmed().toInt(&ok);
    // Besides text that is no number, this turns away 0 and values too large for an int, so nx and
    // ny are at least 1 in a parsed layout.
    if (!ok || value < 1) {
        error = QStringLiteral("%1 \"%2\" is not a count").arg(QLatin1String(name), attr(a, name));
        return false;
    }
    out = value;
    return true;
}

bool parseLayout(const QXmlStreamAttributes& a, LabelLayout& layout, QString& error)
{
    if (!countAttr(a, "nx", layout.nx, error) || !countAttr(a, "ny", layout.ny, error))
        return false;
    // A single column needs no pitch across, a single row none downwards (-1: not given).
    if (!lengthAttr(a, "x0", 0, layout.x0, error) || !lengthAttr(a, "y0", 0, layout.y0, error) ||
        !lengthAttr(a, "dx", layout.nx == 1 ? 0 : -1, layout.dx, error) ||
        !lengthAttr(a, "dy", layout.ny == 1 ? 0 : -1, layout.dy, error))
        return false;
    // With nx = 3 and no dx the fallback is -1 and the layout is refused; with nx = 1 it is 0 and
    // passes. When both pitches are missing, only dx is named.
    if (layout.dx < 0 || layout.dy < 0) {
        error = QStringLiteral("%1 is missing").arg(layout.dx < 0 ? QStringLiteral("dx") : QStringLiteral("dy"));
        return false;
    }
    return true;
}

// Reads the children of a <Label-rectangle>; the reader stands on its start element.
bool parseRectangle(QXmlStreamReader& xml, LabelSheet& sheet, QString& error)
{
    const auto a = xml.attributes();
    double waste = 0;
    // The chain stops at the first failure, so error keeps the text of the first bad attribute.
    // The general waste has to be read before x_waste and y_waste because it is their fallback:
    // waste 3mm with y_waste 1mm gives 3 across and 1 down.
    bool ok =
        lengthAttr(a, "width", -1, sheet.labelWidth, error) && lengthAttr(a, "height", -1, sheet.labelHeight, error) &&
        lengthAttr(a, "round", 0, sheet.cornerRadius, error) && lengthAttr(a, "waste", 0, waste, error) &&
        lengthAttr(a, "x_waste", waste, sheet.xWaste, error) && lengthAttr(a, "y_waste", waste, sheet.yWaste, error);
    if (ok && (sheet.labelWidth <= 0 || sheet.labelHeight <= 0)) {
        error = QStringLiteral("the label has no width or height");
        ok = false;
    }
    // Runs on after an error too, since the reader must reach the end of this element. If it
    // stopped inside, the loop in parseTemplate would take this element's end for the end of the
    // template.
    while (xml.readNextStartElement()) {
        if (ok && xml.name() == QLatin1String("Layout")) {
            LabelLayout layout;
            ok = parseLayout(xml.attributes(), layout, error);
            // A layout that failed to parse is appended as well, which does no harm: ok is false
            // by then and parseTemplateFile drops the whole sheet.
            sheet.layouts.append(layout);
        }
        xml.skipCurrentElement();
    }
    if (ok && sheet.layouts.isEmpty()) {
        error = QStringLiteral("the label has no layout");
        ok = false;
    }
    return ok;
}

// Reads one <Template>; the reader stands on its start element and ends on its end element.
bool parseTemplate(QXmlStreamReader& xml, LabelSheet& sheet, QString& error)
{
    const auto a = xml.attributes();
    // Brand and part are read before anything can fail, because a skipped template is listed under
    // the name made from them.
    sheet.brand = attr(a, "brand").trimmed();
    sheet.part = attr(a, "part").trimmed();
    sheet.description =
        a.hasAttribute(QLatin1String("_description")) ? attr(a, "_description") : attr(a, "description");
    sheet.equivalentOf = attr(a, "equiv").trimmed();
    bool ok = true;
    if (sheet.brand.isEmpty() || sheet.part.isEmpty()) {
        error = QStringLiteral("no brand or part");
        ok = false;
    }
    // An entry that copies another part gets no paper or page here; those come with the copied
    // geometry in resolveEquivalents.
    if (ok && sheet.equivalentOf.isEmpty()) {
        sheet.paperId = attr(a, "size").trimmed();
        if (sheet.paperId == QLatin1String("Other")) {
            double width = 0, height = 0;
            ok = lengthAttr(a, "width", -1, width, error) && lengthAttr(a, "height", -1, height, error);
            if (ok && (width <= 0 || height <= 0)) {
                error = QStringLiteral("the page has no width or height");
                ok = false;
            }
            sheet.pageSize = QSizeF(width, height);
        } else if (const auto size = namedPaperSize(sheet.paperId)) {
            sheet.pageSize = *size;
        } else {
            error = QStringLiteral("unknown paper size \"%1\"").arg(sheet.paperId);
            ok = false;
        }
    }
    bool sawLabel = false;
    while (xml.readNextStartElement()) {
        const auto name = xml.name();
        // Once the template has failed, or when it copies another part, its children are only
        // skipped over so that the reader still arrives at the end element. Children not starting
        // with Label- are ignored without an error.
        if (!ok || !sheet.equivalentOf.isEmpty() || !name.startsWith(QLatin1String("Label-"))) {
            xml.skipCurrentElement();
        } else if (sawLabel) {
            // A second label shape on the same sheet is not something an address can be printed on.
            error = QStringLiteral("more than one label shape");
            ok = false;
            xml.skipCurrentElement();
        } else if (name == QLatin1String("Label-rectangle")) {
            sawLabel = true;
            ok = parseRectangle(xml, sheet, error);
        } else {
            sawLabel = true;
            error = QStringLiteral("not a rectangular label (%1)").arg(name.toString());
            ok = false;
            xml.skipCurrentElement();
        }
    }
    if (ok && sheet.equivalentOf.isEmpty() && !sawLabel) {
        error = QStringLiteral("no label");
        ok = false;
    }
    // Geometry can only be checked on an entry that has its own. The text from sheetProblem
    // becomes the reason for skipping the template.
    if (ok && sheet.equivalentOf.isEmpty()) {
        error = sheetProblem(sheet);
        ok = error.isEmpty();
    }
    return ok;
}

// The line break keeps the two parts apart, so brand "A" with part "B C" cannot collide with brand
// "A B" and part "C". Case folding makes the lookup ignore case.
QString key(const QString& brand, const QString& part)
{
    return brand.toCaseFolded() + QLatin1Char('\n') + part.toCaseFolded();
}

} // namespace

// Sums columns times rows over the layouts, which matches the number of rectangles cellRects
// builds for a valid sheet. It is 0 for an entry whose geometry has not been resolved yet.
int LabelSheet::labelsPerSheet() const
{
    int n = 0;
    for (const auto& layout : layouts)
        n += layout.nx * layout.ny;
    return n;
}

std::optional<double> parseLength(QStringView text)
{
    text = text.trimmed();
    // Points apply when no suffix matches: "181.4" becomes about 63.99 mm, while "2.625in" becomes
    // 66.675 mm. An unknown suffix stays in the text and makes the number conversion fail.
    double factor = kMmPerPoint;
    for (const auto& unit : kUnits) {
        if (text.endsWith(QLatin1String(unit.suffix), Qt::CaseInsensitive)) {
            factor = unit.mm;
            text = text.chopped(2).trimmed();
            break;
        }
    }
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < 0)
        return std::nullopt;
    return value * factor;
}

std::optional<QSizeF> namedPaperSize(QStringView id)
{
    for (const auto& paper : kPapers) {
        if (id.compare(QLatin1String(paper.id), Qt::CaseInsensitive) == 0)
            return QSizeF(paper.width, paper.height);
    }
    return std::nullopt;
}

TemplateFile parseTemplateFile(const QByteArray& xmlText, const QString& fileName)
{
    TemplateFile result;
    QXmlStreamReader xml(xmlText);
    // A parser error is reported as such; well-formed XML with another root element gets the
    // general text.
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("Glabels-templates")) {
        result.error = xml.hasError() ? xml.errorString() : QStringLiteral("not a label template file");
        return result;
    }
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("Template")) {
            xml.skipCurrentElement();
            continue;
        }
        LabelSheet sheet;
        QString error;
        // When the XML itself breaks, a template that fails is not listed as skipped, because the
        // file's error covers it. Sheets read before the break stay in the result, so error and
        // sheets can both be filled.
        if (parseTemplate(xml, sheet, error))
            result.sheets.append(sheet);
        else if (!xml.hasError())
            result.skipped.append({fileName, sheet.name(), error});
    }
    if (xml.hasError())
        result.error = QStringLiteral("line %1: %2").arg(xml.lineNumber()).arg(xml.errorString());
    return result;
}

void resolveEquivalents(QList<LabelSheet>& sheets, QList<SkippedTemplate>& skipped)
{
    // Maps each brand and part to its position in sheets. Where two entries have the same key, the
    // later one wins.
    QHash<QString, qsizetype> byName;
    for (qsizetype i = 0; i < sheets.size(); ++i)
        byName.insert(key(sheets[i].brand, sheets[i].part), i);

    // Results are collected apart because byName holds positions in sheets and source points into
    // it; both must stay valid until the loop ends.
    QList<LabelSheet> resolved;
    resolved.reserve(sheets.size());
    for (const auto& sheet : std::as_const(sheets)) {
        if (sheet.equivalentOf.isEmpty()) {
            resolved.append(sheet);
            continue;
        }
        // Follow the chain to a sheet with its own geometry.
        QSet<QString> seen{key(sheet.brand, sheet.part)};
        const LabelSheet* source = &sheet;
        QString reason;
        // If C copies B and B copies A, two turns lead to A. Each turn adds a new key to seen or
        // leaves the loop, so a circle ends it: A copying B copying A stops when A comes up again.
        while (!source->equivalentOf.isEmpty()) {
            const QString next = key(sheet.brand, source->equivalentOf);
            const auto it = byName.constFind(next);
            if (it == byName.cend()) {
                const QString target = sheet.brand + QLatin1Char(' ') + source->equivalentOf;
                // A target that was skipped earlier passes its own reason on, so the user sees why
                // the copy fails and not just that the part is absent.
                const auto broken = std::find_if(skipped.cbegin(), skipped.cend(), [&](const SkippedTemplate& s) {
                    return s.name.compare(target, Qt::CaseInsensitive) == 0;
                });
                reason = QStringLiteral("copies %1, which is %2")
                             .arg(target, broken == skipped.cend() ? QStringLiteral("not in the catalogue")
                                                                   : QStringLiteral("skipped: ") + broken->reason);
                break;
            }
            if (seen.contains(next)) {
                reason = QStringLiteral("copies itself through %1").arg(source->equivalentOf);
                break;
            }
            seen.insert(next);
            source = &sheets[*it];
        }
        if (!reason.isEmpty()) {
            // The file name stays empty because a LabelSheet does not record which file it came
            // from.
            skipped.append({QString(), sheet.name(), reason});
            continue;
        }
        // Takes over everything from the source, then puts back the entry's own identity.
        // equivalentOf stays set, so after this call a non-empty value no longer means that
        // geometry is missing.
        LabelSheet copy = *source;
        copy.brand = sheet.brand;
        copy.part = sheet.part;
        if (!sheet.description.isEmpty())
            copy.description = sheet.description;
        copy.equivalentOf = sheet.equivalentOf;
        resolved.append(copy);
    }
    sheets = resolved;
}

QString sheetProblem(const LabelSheet& sheet)
{
    if (sheet.pageSize.width() <= 0 || sheet.pageSize.height() <= 0)
        return QStringLiteral("The page needs a width and a height.");
    if (sheet.labelWidth <= 0 || sheet.labelHeight <= 0)
        return QStringLiteral("The labels need a width and a height.");
    // The diameter may not exceed the shorter side: a 63.5 x 38.1 label allows a radius up to
    // 19.05, plus the tolerance.
    if (sheet.cornerRadius < 0 || 2 * sheet.cornerRadius > std::min(sheet.labelWidth, sheet.labelHeight) + kTolerance)
        return QStringLiteral("The corner radius is larger than the label.");
    if (sheet.layouts.isEmpty())
        return QStringLiteral("The sheet has no labels.");
    for (const auto& l : sheet.layouts) {
        if (l.nx < 1 || l.ny < 1)
            return QStringLiteral("The sheet needs at least one column and one row.");
        // The pitch matters only between neighbours, so a single column or row may have a pitch of
        // 0.
        if ((l.nx > 1 && l.dx < sheet.labelWidth - kTolerance) || (l.ny > 1 && l.dy < sheet.labelHeight - kTolerance))
            return QStringLiteral("The labels overlap: the pitch is smaller than the label.");
        // Far edge of the last label: x0 7.2, three columns at pitch 66 and width 63.5 give 7.2 +
        // 132 + 63.5 = 202.7, which fits a page 210 wide.
        const double right = l.x0 + (l.nx - 1) * l.dx + sheet.labelWidth;
        const double bottom = l.y0 + (l.ny - 1) * l.dy + sheet.labelHeight;
        if (l.x0 < 0 || l.y0 < 0 || right > sheet.pageSize.width() + kTolerance ||
            bottom > sheet.pageSize.height() + kTolerance)
            return QStringLiteral("The labels do not fit on the page.");
    }
    return QString();
}

CustomSheetResult makeCustomSheet(const CustomSheetInput& in)
{
    CustomSheetResult result;
    auto& s = result.sheet;
    // The part stays empty, so name() gives just "Custom".
    s.brand = QStringLiteral("Custom");
    s.paperId = QStringLiteral("Other");
    s.description = QStringLiteral("Custom sheet");
    s.pageSize = in.pageSize;
    s.labelWidth = in.labelWidth;
    s.labelHeight = in.labelHeight;
    s.cornerRadius = in.cornerRadius;
    // A pitch left at 0 for a single column or row is harmless; for more it is the label size.
    s.layouts.append({in.columns, in.rows, in.left, in.top, in.horizontalPitch, in.verticalPitch});
    // Counts are tested first so that their message comes before any about sizes. The sheet is
    // returned filled in even on failure; callers have to look at ok().
    if (in.columns < 1 || in.rows < 1)
        result.error = QStringLiteral("The sheet needs at least one column and one row.");
    else
        result.error = sheetProblem(s);
    return result;
}

} // namespace quorlet::labels
