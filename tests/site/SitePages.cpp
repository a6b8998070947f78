/*
 * Builds the lookup pages that the tests feed to the parser. The two block functions turn a
 * PageFields into marked HTML, and lookupPage() wraps that in a document with numbered filler
 * around it. Field values go into the markup unescaped, so a test can put entities, tags or line
 * breaks in them. hostilePage() writes its own unfinished markup instead.
 */
#include "SitePages.h"

namespace quorlet::test {

namespace {

// The same number goes in at each %1, since arg() replaces all occurrences of the lowest marker.
QString furniture(int i)
{
    return QStringLiteral("<div class=\"nav\"><ul><li><a href=\"/page%1\">Menu entry %1</a></li>"
                          "<li><a href=\"/db/%1\">Database</a></li></ul></div>\r\n"
                          "<script type=\"text/javascript\">var cfg%1 = {\"id\": %1, \"name\": \"widget\", "
                          "\"items\": [1, 2, 3]};\r\nfunction f%1(a) { return a * %1; }</script>\r\n"
                          "<table class=\"t\"><tr><td class=\"dh\">Row %1</td><td class=\"dw\">Value %1</td></tr>"
                          "</table>\r\n<p class=\"m1\">Some text about the station, %1 times.</p>\r\n")
        .arg(i);
}

} // namespace

QString calldataBlock(const PageFields& f)
{
    // One arg() call substitutes all five values in a single pass; chained calls would also
    // replace a marker such as %2 that came in with a value.
    return QStringLiteral("<!-- begin calldata -->\r\n<div id=\"calldata\">\r\n<p class=\"m0\">%1<span class=\"csgnl "
                          "none\">, %2</span><br />%3<br/>\r\n%4<br/>\r\n%5</p>\r\n</div>\r\n<!-- end calldata -->\r\n")
        .arg(f.name, f.callsign, f.address1, f.address2, f.country);
}

QString detailBlock(const PageFields& f)
{
    QString rows = QStringLiteral("<tr><td class=\"dh\">QSL Info</td><td class=\"dw\">%1</td></tr>\r\n"
                                  "<tr><td class=\"dh\">QSL by Mail?</td><td class=\"dw\">%2<span style=\"margin-left:"
                                  "10px\"><a href=\"/help\">?</a></span></td></tr>\r\n"
                                  "<tr><td class=\"dh\">QSL by eQSL?</td><td class=\"dw\">%3<span style=\"margin-left:"
                                  "10px\"><a href=\"/help\">?</a></span></td></tr>\r\n")
                       .arg(f.route, f.byMail, f.byEqsl);
    // Without this row the table has three answers instead of four, and f.lotw is ignored.
    if (f.withLotw)
        rows += QStringLiteral("<tr><td class=\"dh\">Uses LOTW?</td><td class=\"dw\">%1<span style=\"margin-left:"
                               "10px\"><a href=\"/help\">?</a></span></td></tr>\r\n")
                    .arg(f.lotw);
    return QStringLiteral("<!-- begin detail -->\r\n<table id=\"detbox\">\r\n") + rows +
           QStringLiteral("</table>\r\n<!-- end detail -->\r\n");
}

QString lookupPage(const QString& body, qsizetype size)
{
    QString head = QStringLiteral("<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n"
                                  "<title>Callsign lookup</title>\r\n</head>\r\n<body>\r\n");
    const QString tail = QStringLiteral("</body>\r\n</html>\r\n");
    QString before;
    QString after;
    // The length is checked before each piece, so the page can overshoot size by less than one
    // piece, and a size of 0 adds nothing. Even pieces go before the body and odd ones after it,
    // which keeps the body near the middle.
    for (int i = 0; head.size() + before.size() + body.size() + after.size() + tail.size() < size; ++i)
        (i % 2 == 0 ? before : after) += furniture(i);
    return head + before + body + after + tail;
}

QString lookupPage(const PageFields& fields, qsizetype size)
{
    return lookupPage(calldataBlock(fields) + detailBlock(fields), size);
}

QString hostilePage(qsizetype size)
{
    QString page = QStringLiteral("<html><body>\r\n<!-- begin calldata -->\r\n<!-- begin detail -->\r\n");
    const QString chunk =
        QStringLiteral("<p class=\"m0\">Name %1<span class=\"csgnl none\">, X%1</span><br />Street %1<br/>"
                       "Town<br/>QSL Info</td><td class=\"dw\">via %1</td>QSL by Mail?</td><td class=\"dw\">"
                       "Yes<span style=\"margin\r\n");
    for (int i = 0; page.size() < size; ++i) {
        page += chunk.arg(i);
        // Chunks 0, 100, 200 and so on are followed by bare marker words and a paragraph tag in
        // capitals, which give a caseless search more false starts.
        if (i % 100 == 0)
            page += QStringLiteral("begin calldata begin detail <P CLASS=\"M0\">\r\n");
    }
    return page;
}

} // namespace quorlet::test
