#include "labels/SheetCatalogue.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <algorithm>

namespace quorlet::labels {

namespace {

LabelSheet builtIn(const char* brand, const char* part, const char* description, const char* paper, double width,
                   double height, double radius, LabelLayout layout)
{
    LabelSheet s;
    s.brand = QLatin1String(brand);
    s.part = QLatin1String(part);
    s.description = QLatin1String(description);
    s.paperId = QLatin1String(paper);
    s.pageSize = namedPaperSize(s.paperId).value_or(QSizeF());
    s.labelWidth = width;
    s.labelHeight = height;
    s.cornerRadius = radius;
    s.layouts = {layout};
    s.builtIn = true;
    return s;
}

QString normalised(const QString& text)
{
    QString out;
    for (const QChar c : text) {
        if (c.isLetterOrNumber())
            out.append(c.toCaseFolded());
    }
    return out;
}

} // namespace

QString SheetCatalogue::defaultFolder()
{
    return QStringLiteral("/usr/share/libglabels-3.0/templates");
}

QList<LabelSheet> SheetCatalogue::builtInSheets()
{
    constexpr double in = 25.4;
    // The A4 sheets centre their grid on the page; the makers give the label size and the pitch.
    return {
        builtIn("Avery", "L7160", "Address labels, 63.5 x 38.1 mm, 21 per sheet", "A4", 63.5, 38.1, 1.5,
                {3, 7, 7.21, 15.15, 66.04, 38.1}),
        builtIn("Avery", "L7161", "Address labels, 63.5 x 46.6 mm, 18 per sheet", "A4", 63.5, 46.6, 1.5,
                {3, 6, 7.21, 8.7, 66.04, 46.6}),
        builtIn("Avery", "L7163", "Address labels, 99.1 x 38.1 mm, 14 per sheet", "A4", 99.1, 38.1, 1.5,
                {2, 7, 4.65, 15.15, 101.6, 38.1}),
        builtIn("Avery", "3422", "Multipurpose labels, 70 x 35 mm, 24 per sheet", "A4", 70, 35, 0,
                {3, 8, 0, 8.5, 70, 35}),
        builtIn("Avery", "5160", "Address labels, 2 5/8 x 1 in, 30 per sheet", "US-Letter", 2.625 * in, 1 * in,
                0.0625 * in, {3, 10, 0.1875 * in, 0.5 * in, 2.75 * in, 1 * in}),
        builtIn("Zweckform", "3490", "Copier labels, 70 x 36 mm, 24 per sheet", "A4", 70, 36, 0,
                {3, 8, 0, 4.5, 70, 36}),
    };
}

SheetCatalogue SheetCatalogue::load(const QString& folder)
{
    SheetCatalogue catalogue;
    const QDir dir(folder);
    const auto files = dir.entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name);
    for (const auto& name : files) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) {
            catalogue.m_skipped.append({name, QString(), file.errorString()});
            continue;
        }
        auto parsed = parseTemplateFile(file.readAll(), name);
        // The folder also holds the paper size, category and vendor lists: those are not templates.
        if (parsed.sheets.isEmpty() && parsed.skipped.isEmpty())
            continue;
        if (!parsed.error.isEmpty())
            catalogue.m_skipped.append({name, QString(), parsed.error});
        catalogue.m_sheets.append(parsed.sheets);
        catalogue.m_skipped.append(parsed.skipped);
    }
    resolveEquivalents(catalogue.m_sheets, catalogue.m_skipped);
    catalogue.m_installedCount = int(catalogue.m_sheets.size());

    QSet<QString> present;
    for (const auto& s : std::as_const(catalogue.m_sheets))
        present.insert(normalised(s.name()));
    for (const auto& s : builtInSheets()) {
        if (!present.contains(normalised(s.name())))
            catalogue.m_sheets.append(s);
    }
    return catalogue;
}

QList<LabelSheet> SheetCatalogue::search(const QString& query) const
{
    const auto words = query.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QList<std::pair<int, const LabelSheet*>> hits;
    for (const auto& sheet : m_sheets) {
        const QString brand = normalised(sheet.brand);
        const QString part = normalised(sheet.part);
        int score = 0;
        bool all = true;
        for (const auto& w : words) {
            const QString word = normalised(w);
            if (word.isEmpty())
                continue;
            if (part == word)
                score += 100;
            else if (part.startsWith(word))
                score += 20;
            else if (part.contains(word))
                score += 10;
            else if (brand.startsWith(word))
                score += 1;
            else {
                all = false;
                break;
            }
        }
        if (all)
            hits.append({score, &sheet});
    }
    std::stable_sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first)
            return a.first > b.first;
        return a.second->name().compare(b.second->name(), Qt::CaseInsensitive) < 0;
    });
    QList<LabelSheet> result;
    result.reserve(hits.size());
    for (const auto& hit : hits)
        result.append(*hit.second);
    return result;
}

std::optional<LabelSheet> SheetCatalogue::find(const QString& name) const
{
    const QString wanted = normalised(name);
    for (const auto& sheet : m_sheets) {
        if (normalised(sheet.name()) == wanted)
            return sheet;
    }
    return std::nullopt;
}

} // namespace quorlet::labels
