#include "LabelTestSupport.h"
#include "labels/LabelGeometry.h"
#include "labels/QsoLabel.h"

#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace quorlet::labels;

Q_DECLARE_METATYPE(quorlet::labels::LabelSheet)

namespace {

// Group g (1-based) is for the call C<g>, via V<g> when g is even; its QSO q has the cells D<g>.<q>,
// U<g>.<q>, B<g>.<q>, M<g>.<q>, R<g>.<q>, so every word names its group and QSO.
QList<QsoGroup> numberedGroups(const QList<int>& sizes)
{
    QList<QsoGroup> groups;
    for (int g = 1; g <= sizes.size(); ++g) {
        QsoGroup group{QStringLiteral("C%1").arg(g), g % 2 ? QString() : QStringLiteral("V%1").arg(g), {}};
        for (int q = 1; q <= sizes[g - 1]; ++q) {
            auto cell = [&](char c) { return QStringLiteral("%1%2.%3").arg(QLatin1Char(c)).arg(g).arg(q); };
            group.qsos.append({cell('D'), cell('U'), cell('B'), cell('M'), cell('R')});
        }
        groups.append(group);
    }
    return groups;
}

// The words of one label top to bottom, each line left to right.
QList<Word> readingOrder(QList<Word> words)
{
    std::sort(words.begin(), words.end(), [](const Word& a, const Word& b) {
        const int la = qRound(a.mm.bottom() * 4), lb = qRound(b.mm.bottom() * 4);
        return la != lb ? la < lb : a.mm.left() < b.mm.left();
    });
    return words;
}

QString joined(const QList<Word>& words)
{
    QStringList texts;
    for (const auto& w : words)
        texts << w.text;
    return texts.join(QLatin1Char(' '));
}

} // namespace

class TestQsoLabel : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QsoLabelRun render(const QString& file, const LabelSheet& sheet, const QList<QsoGroup>& groups, int startAt)
    {
        QPdfWriter pdf(m_dir.filePath(file));
        return renderQsoLabels(pdf, sheet, groups, startAt);
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void heading_data()
    {
        QTest::addColumn<QString>("callsign");
        QTest::addColumn<QString>("manager");
        QTest::addColumn<QString>("heading");
        QTest::newRow("direct") << "W1AW"
                                << ""
                                << "To Radio W1AW";
        QTest::newRow("via a manager") << " EA5ABC "
                                       << "EA5XX"
                                       << "To Radio EA5ABC via EA5XX";
        QTest::newRow("blank manager") << "EA5ABC"
                                       << "  "
                                       << "To Radio EA5ABC";
    }
    void heading()
    {
        QFETCH(QString, callsign);
        QFETCH(QString, manager);
        QFETCH(QString, heading);
        QCOMPARE(qsoLabelHeading({callsign, manager, {}}), heading);
    }

    // Each label holds its group's heading, the column titles and its share of the QSOs, all inside its
    // cell; a group longer than one label goes on with the next QSO on the next label under the same
    // heading, and a label that is not the group's last is full.
    void labelsLandInTheirCells_data()
    {
        QTest::addColumn<LabelSheet>("sheet");
        QTest::addColumn<QList<int>>("sizes");
        QTest::addColumn<int>("startAt");
        QTest::addColumn<bool>("continues"); // a group needs more than one label
        const auto l7160 = builtInSheet(QStringLiteral("Avery L7160"));
        QTest::newRow("L7160, one short group") << l7160 << QList<int>{2} << 1 << false;
        QTest::newRow("L7160, a long group, start at 5") << l7160 << QList<int>{3, 20, 1} << 5 << true;
        QTest::newRow("L7163, onto a second sheet")
            << builtInSheet(QStringLiteral("Avery L7163")) << QList<int>{2, 12} << 14 << true;
        QTest::newRow("3490, no margins")
            << builtInSheet(QStringLiteral("Zweckform 3490")) << QList<int>{1, 9, 4} << 20 << true;
    }
    void labelsLandInTheirCells()
    {
        QFETCH(LabelSheet, sheet);
        QFETCH(QList<int>, sizes);
        QFETCH(int, startAt);
        QFETCH(bool, continues);
        const QsoLabelStyle style;
        const auto groups = numberedGroups(sizes);
        const QString file = QStringLiteral("qso-%1.pdf").arg(QTest::currentDataTag()).replace(QLatin1Char(' '), '_');
        const auto run = render(file, sheet, groups, startAt);
        QVERIFY2(run.ok(), qPrintable(run.error));
        QCOMPARE(run.pages, pagesNeeded(sheet, int(run.labels.size()), startAt));
        const auto pages = pdfWords(m_dir.filePath(file));
        QCOMPARE(pages.size(), run.pages);

        // The labels take the cells in order from the start, each group's QSOs in order without a gap.
        QList<int> next(groups.size(), 0);
        int group = 0;
        for (int i = 0; i < run.labels.size(); ++i) {
            const auto& l = run.labels[i];
            const auto place = labelPlace(sheet, i + 1, startAt);
            QVERIFY(place);
            QCOMPARE(l.page, place->page);
            QCOMPARE(l.cell, place->cell);
            QVERIFY(l.group == group || (l.group == group + 1 && next[group] == sizes[group]));
            group = l.group;
            QCOMPARE(l.firstQso, next[group]);
            QVERIFY(l.qsoCount >= 1);
            next[group] += l.qsoCount;
            QVERIFY(!l.elided);
        }
        QCOMPARE(next, sizes);
        QCOMPARE(run.labels.size() > sizes.size(), continues);

        QList<QList<bool>> used;
        for (const auto& page : pages)
            used.append({QList<bool>(page.words.size(), false)});
        for (int i = 0; i < run.labels.size(); ++i) {
            const auto& l = run.labels[i];
            const QRectF room =
                labelPlace(sheet, i + 1, startAt)
                    ->rect.adjusted(style.paddingMm, style.paddingMm, -style.paddingMm, -style.paddingMm);
            // Glyph boxes are rounded to the font's units: allow a tenth of a millimetre.
            const QRectF inside = room.adjusted(-0.1, -0.1, 0.1, 0.1);
            QList<Word> words;
            const auto& pageWords = pages[l.page - 1].words;
            for (int w = 0; w < pageWords.size(); ++w) {
                if (inside.contains(pageWords[w].mm)) {
                    words.append(pageWords[w]);
                    used[l.page - 1][w] = true;
                }
            }
            words = readingOrder(words);
            QString expected = qsoLabelHeading(groups[l.group]) + QStringLiteral(" Date UTC Band Mode RST");
            QList<QString> rowStarts;
            for (int q = l.firstQso; q < l.firstQso + l.qsoCount; ++q) {
                const auto& qso = groups[l.group].qsos[q];
                expected += QLatin1Char(' ') + QStringList{qso.date, qso.utc, qso.band, qso.mode, qso.report}.join(' ');
                rowStarts << qso.date;
            }
            QCOMPARE(joined(words), expected);

            // A label followed by more of its group leaves no room for another row.
            const bool continued = i + 1 < run.labels.size() && run.labels[i + 1].group == l.group;
            if (continued) {
                QVERIFY(l.qsoCount >= 2);
                QRectF first, last, secondLast;
                for (const auto& w : words) {
                    if (w.text == rowStarts.first())
                        first = w.mm;
                    if (w.text == rowStarts.last())
                        last = w.mm;
                    if (w.text == rowStarts[rowStarts.size() - 2])
                        secondLast = w.mm;
                }
                const qreal pitch = last.top() - secondLast.top();
                QVERIFY(pitch > 0);
                QVERIFY2(room.bottom() - last.bottom() < pitch,
                         qPrintable(QStringLiteral("%1 mm left under the last row, rows %2 mm apart")
                                        .arg(room.bottom() - last.bottom())
                                        .arg(pitch)));
                QVERIFY(l.tablePointSize >= style.minPointSize);
            }
        }
        for (int p = 0; p < pages.size(); ++p) {
            for (int w = 0; w < pages[p].words.size(); ++w)
                QVERIFY2(used[p][w], qPrintable(pages[p].words[w].text + QStringLiteral(" outside every label")));
        }
    }

    // A heading or a table cell too wide for the label even at the minimum size is elided and reported,
    // never cut at the label's edge.
    void overlongTexts_data()
    {
        QTest::addColumn<QString>("manager");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("elided");
        QTest::newRow("fits") << "EA5XX"
                              << "SSB" << false;
        QTest::newRow("long manager") << "EA5XX/VERYLONGMANAGERCALLSIGN/QRP/MM"
                                      << "SSB" << true;
        QTest::newRow("long mode") << "EA5XX"
                                   << "OLIVIA-32/1000-CONTESTIA-RTTY" << true;
    }
    void overlongTexts()
    {
        QFETCH(QString, manager);
        QFETCH(QString, mode);
        QFETCH(bool, elided);
        // Labels of 48 x 30 mm: narrow enough for a long text not to fit at 6 pt.
        const auto narrow = makeCustomSheet({{210, 297}, 4, 8, 48, 30, 5, 10, 50, 35});
        QVERIFY2(narrow.ok(), qPrintable(narrow.error));
        const QsoGroup group{QStringLiteral("EA5ABC"),
                             manager,
                             {{QStringLiteral("2026-03-01"), QStringLiteral("1234"), QStringLiteral("20m"), mode,
                               QStringLiteral("59")}}};
        const QString file = QStringLiteral("long-%1.pdf").arg(QTest::currentDataTag()).replace(QLatin1Char(' '), '_');
        const auto run = render(file, narrow.sheet, {group}, 3);
        QVERIFY2(run.ok(), qPrintable(run.error));
        QCOMPARE(run.labels.size(), 1);
        QCOMPARE(run.labels.first().elided, elided);
        QVERIFY(run.labels.first().headingPointSize >= QsoLabelStyle().minPointSize);
        QVERIFY(run.labels.first().tablePointSize >= QsoLabelStyle().minPointSize);

        const auto pages = pdfWords(m_dir.filePath(file));
        QCOMPARE(pages.size(), 1);
        const QRectF cell = labelPlace(narrow.sheet, 1, 3)->rect;
        for (const auto& w : pages.first().words)
            QVERIFY2(cell.contains(w.mm), qPrintable(w.text));
        const QString text = joined(readingOrder(pages.first().words));
        QCOMPARE(text.contains(QChar(0x2026)), elided);
        if (mode.size() > 3) // the narrow columns stay whole, the long ones give way
            QVERIFY2(text.contains(QStringLiteral(" 1234 20m OLIVIA")) && text.endsWith(QStringLiteral("\u2026 59")),
                     qPrintable(text));
        if (!elided)
            QCOMPARE(text,
                     QStringLiteral("To Radio EA5ABC via EA5XX Date UTC Band Mode RST 2026-03-01 1234 20m SSB 59"));
    }

    void refusedRuns_data()
    {
        QTest::addColumn<LabelSheet>("sheet");
        QTest::addColumn<QList<int>>("sizes");
        QTest::addColumn<int>("startAt");
        QTest::addColumn<QString>("error");
        const auto l7160 = builtInSheet(QStringLiteral("Avery L7160"));
        QTest::newRow("nothing to print") << l7160 << QList<int>{} << 1 << "There are no labels to print.";
        QTest::newRow("a group without QSOs") << l7160 << QList<int>{2, 0} << 1 << "There are no QSOs to print for C2.";
        QTest::newRow("start at 0") << l7160 << QList<int>{1} << 0 << "Start at label must be between 1 and 21.";
        QTest::newRow("start past the sheet")
            << l7160 << QList<int>{1} << 22 << "Start at label must be between 1 and 21.";
        const auto low = makeCustomSheet({{210, 297}, 2, 2, 80, 10, 10, 10, 90, 10});
        QTest::newRow("labels too low for a row")
            << low.sheet << QList<int>{1} << 1 << "The labels are too small for a QSO at a readable size.";
    }
    void refusedRuns()
    {
        QFETCH(LabelSheet, sheet);
        QFETCH(QList<int>, sizes);
        QFETCH(int, startAt);
        QFETCH(QString, error);
        const auto run = render(QStringLiteral("refused.pdf"), sheet, numberedGroups(sizes), startAt);
        QCOMPARE(run.error, error);
        QVERIFY(run.labels.isEmpty());
    }

    // What a preview marks with: every label once, in order, with its own cell's rectangle and what was drawn.
    void afterEachLabel()
    {
        const LabelSheet sheet = builtInSheet(QStringLiteral("Avery L7163"));
        QPdfWriter pdf(m_dir.filePath(QStringLiteral("after.pdf")));
        QList<std::pair<QRectF, DrawnQsoLabel>> seen;
        const auto run = renderQsoLabels(pdf, sheet, numberedGroups({1, 30, 2}), 12, {},
                                         [&](QPainter&, const QRectF& rect, const DrawnQsoLabel& drawn) {
                                             seen.append({rect, drawn});
                                         });
        QVERIFY(run.ok());
        QVERIFY(run.labels.size() > 3); // the long group takes several labels
        QCOMPARE(seen.size(), run.labels.size());
        const qreal pxPerMm = pdf.logicalDpiX() / 25.4;
        for (int i = 0; i < seen.size(); ++i) {
            const auto place = labelPlace(sheet, i + 1, 12);
            const QRectF mm(seen[i].first.topLeft() / pxPerMm, seen[i].first.size() / pxPerMm);
            QVERIFY(qAbs(mm.left() - place->rect.left()) < 0.1 && qAbs(mm.top() - place->rect.top()) < 0.1);
            QVERIFY(qAbs(mm.width() - place->rect.width()) < 0.1 && qAbs(mm.height() - place->rect.height()) < 0.1);
            QCOMPARE(seen[i].second.page, place->page);
            QCOMPARE(seen[i].second.cell, place->cell);
            QCOMPARE(seen[i].second.group, run.labels[i].group);
            QCOMPARE(seen[i].second.firstQso, run.labels[i].firstQso);
        }
    }
};

QTEST_MAIN(TestQsoLabel)
#include "tst_qsolabel.moc"
