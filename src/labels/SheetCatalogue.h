#pragma once

#include "labels/LabelSheet.h"

#include <QList>
#include <QString>

#include <optional>

namespace quorlet::labels {

// The label sheets one can choose from: the installed template files, and a built-in handful that
// stays when they are missing (or when an installed entry for one of them is broken).
class SheetCatalogue
{
public:
    // Where Debian's label templates are installed.
    static QString defaultFolder();
    // The built-in sheets, in millimetres from the makers' data sheets.
    static QList<LabelSheet> builtInSheets();

    // Reads every *.xml file of the folder (files that are not template files are passed over).
    static SheetCatalogue load(const QString& folder = defaultFolder());

    const QList<LabelSheet>& sheets() const { return m_sheets; }
    const QList<SkippedTemplate>& skipped() const { return m_skipped; }
    int installedCount() const { return m_installedCount; }

    // Sheets matching every word of the query (maker or part, any letter case), best first: an exact
    // part number before a part that starts with it, before one that contains it.
    QList<LabelSheet> search(const QString& query) const;
    // The sheet of this exact "Maker Part" name (any letter case).
    std::optional<LabelSheet> find(const QString& name) const;

private:
    QList<LabelSheet> m_sheets;
    QList<SkippedTemplate> m_skipped;
    int m_installedCount = 0;
};

} // namespace quorlet::labels
