#pragma once

#include <QString>

namespace quorlet::test {

// What a lookup page shows, written as the site writes it (HTML, entities included).
struct PageFields
{
    QString name = QStringLiteral("Hans Mueller");
    QString callsign = QStringLiteral("DL1ABC");
    QString address1 = QStringLiteral("Hauptstr. 1");
    QString address2 = QStringLiteral("12345 Berlin");
    QString country = QStringLiteral("Germany");
    QString route = QStringLiteral("via DARC bureau");
    QString byMail = QStringLiteral("Yes");
    QString byEqsl = QStringLiteral("No");
    QString lotw = QStringLiteral("Yes");
    bool withLotw = true;
};

// The calldata block, markers included, over several source lines as the site sends it.
QString calldataBlock(const PageFields& fields);
// The detail block, markers included: a table of the station's QSL answers.
QString detailBlock(const PageFields& fields);
// A whole lookup page around `body`, padded with page furniture (navigation, scripts, tables)
// to about `size` characters when `size` is larger than the page.
QString lookupPage(const QString& body, qsizetype size = 0);
// A lookup page of `fields`, padded to about `size` characters.
QString lookupPage(const PageFields& fields, qsizetype size = 0);
// About `size` characters built to make a backtracking matcher suffer: calldata and detail
// markers without their ends and thousands of unclosed '<p class="m0">' paragraphs with
// callsign spans and line breaks but no closing tags.
QString hostilePage(qsizetype size);

} // namespace quorlet::test
