#include "LabelTestSupport.h"
#include "labels/LabelGeometry.h"
#include "labels/SheetCatalogue.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace quorlet::labels;

namespace {

QStringList names(const QList<LabelSheet>& sheets, int max = 100)
{
    QStringList out;
    for (const auto& s : sheets.mid(0, max))
        out << s.name();
    return out;
}

} // namespace

class TestSheetCatalogue : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    SheetCatalogue m_excerpts; // the copied template files plus the built-in sheets

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QDir data(QStringLiteral(QUORLET_TEST_DATA_DIR));
        for (const auto& name : data.entryList({QStringLiteral("*.xml")}))
            QVERIFY(QFile::copy(data.filePath(name), m_dir.filePath(name)));
        // Not a template file: passed over without a complaint.
        QFile papers(m_dir.filePath(QStringLiteral("paper-sizes.xml")));
        QVERIFY(papers.open(QIODevice::WriteOnly));
        papers.write("<Glabels-paper-sizes><Paper-size id=\"A4\"/></Glabels-paper-sizes>");
        papers.close();
        m_excerpts = SheetCatalogue::load(m_dir.path());
    }

    void withoutTemplates_data()
    {
        QTest::addColumn<bool>("folderExists");
        QTest::newRow("empty folder") << true;
        QTest::newRow("no folder") << false;
    }
    void withoutTemplates()
    {
        QFETCH(bool, folderExists);
        QTemporaryDir empty;
        const auto catalogue = SheetCatalogue::load(folderExists ? empty.path() : empty.filePath("missing"));
        QCOMPARE(catalogue.installedCount(), 0);
        QCOMPARE(names(catalogue.sheets()), (QStringList{"Avery L7160", "Avery L7161", "Avery L7163", "Avery 3422",
                                                         "Avery 5160", "Zweckform 3490"}));
        QVERIFY(catalogue.skipped().isEmpty());
        QCOMPARE(names(catalogue.search(QStringLiteral("avery l7163"))), QStringList{"Avery L7163"});
    }

    // The built-in sheets as their makers give them: the count per sheet, and the grid centred on the page.
    void builtInSheets_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("perSheet");
        QTest::newRow("L7160") << "Avery L7160" << 21;
        QTest::newRow("L7161") << "Avery L7161" << 18;
        QTest::newRow("L7163") << "Avery L7163" << 14;
        QTest::newRow("3422") << "Avery 3422" << 24;
        QTest::newRow("5160") << "Avery 5160" << 30;
        QTest::newRow("3490") << "Zweckform 3490" << 24;
    }
    void builtInSheets()
    {
        QFETCH(QString, name);
        QFETCH(int, perSheet);
        const auto sheet = builtInSheet(name);
        QVERIFY(sheet.builtIn);
        QCOMPARE(sheetProblem(sheet), QString());
        QCOMPARE(sheet.labelsPerSheet(), perSheet);
        const auto cells = cellRects(sheet);
        const double left = cells.first().left(), right = sheet.pageSize.width() - cells.last().right();
        const double top = cells.first().top(), bottom = sheet.pageSize.height() - cells.last().bottom();
        QVERIFY2(std::abs(left - right) < 0.05 && std::abs(top - bottom) < 0.05,
                 qPrintable(QStringLiteral("margins %1 %2 %3 %4").arg(left).arg(right).arg(top).arg(bottom)));
    }

    // Where glabels-data is installed, its entries for the built-in sheets put every label within 1.5 mm of
    // the built-in place and give every size within 0.6 mm (the templates round some figures), or are broken
    // and replaced by the built-in one.
    void builtInAgainstInstalled_data() { builtInSheets_data(); }
    void builtInAgainstInstalled()
    {
        QFETCH(QString, name);
        if (!QDir(SheetCatalogue::defaultFolder()).exists())
            QSKIP("glabels-data is not installed");
        static const auto installed = SheetCatalogue::load();
        const auto sheet = installed.find(name);
        QVERIFY(sheet);
        const auto own = builtInSheet(name);
        if (sheet->builtIn) {
            const auto skipped = std::find_if(installed.skipped().cbegin(), installed.skipped().cend(),
                                              [&](const auto& s) { return s.name == name; });
            if (skipped == installed.skipped().cend())
                QSKIP("not among the installed templates");
            qInfo("installed %s skipped: %s", qPrintable(name), qPrintable(skipped->reason));
            return;
        }
        QCOMPARE(sheet->pageSize, own.pageSize);
        QVERIFY(std::abs(sheet->labelWidth - own.labelWidth) < 0.6);
        QVERIFY(std::abs(sheet->labelHeight - own.labelHeight) < 0.6);
        const auto theirs = cellRects(*sheet), ours = cellRects(own);
        QCOMPARE(theirs.size(), ours.size());
        for (int i = 0; i < ours.size(); ++i) {
            const auto d = theirs[i].center() - ours[i].center();
            QVERIFY2(std::hypot(d.x(), d.y()) < 1.5, qPrintable(QStringLiteral("label %1 is %2 mm off (%3, %4)")
                                                                    .arg(i + 1)
                                                                    .arg(std::hypot(d.x(), d.y()))
                                                                    .arg(d.x())
                                                                    .arg(d.y())));
        }
    }

    void installedCatalogue()
    {
        if (!QDir(SheetCatalogue::defaultFolder()).exists())
            QSKIP("glabels-data is not installed");
        const auto catalogue = SheetCatalogue::load();
        qInfo("%d installed sheets, %lld skipped", catalogue.installedCount(),
              static_cast<long long>(catalogue.skipped().size()));
        QVERIFY(catalogue.installedCount() > 1000);
        for (const auto& s : catalogue.skipped())
            QVERIFY2(!s.reason.isEmpty(), qPrintable(s.file + QLatin1Char(' ') + s.name));
        // Every sheet offered can be printed on.
        for (const auto& s : catalogue.sheets())
            QVERIFY2(sheetProblem(s).isEmpty(), qPrintable(s.name()));
        QCOMPARE(catalogue.search(QStringLiteral("Avery L7160")).first().name(), QStringLiteral("Avery L7160"));
    }

    void search_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("first");
        QTest::newRow("maker and part") << "Avery L7160" << QStringList{"Avery L7160"};
        QTest::newRow("any letter case") << "avery 5160" << QStringList{"Avery 5160"};
        QTest::newRow("part alone") << "L7163" << QStringList{"Avery L7163"};
        QTest::newRow("exact part before longer ones") << "7160" << QStringList{"Avery 7160", "Avery L7160"};
        QTest::newRow("start of a part") << "L716" << QStringList{"Avery L7160", "Avery L7161", "Avery L7163"};
        QTest::newRow("maker alone") << "zweck" << QStringList{"Zweckform 3490"};
        QTest::newRow("spaces and dashes ignored") << "  avery   l-7161 " << QStringList{"Avery L7161"};
        QTest::newRow("wrong maker") << "Herma L7160" << QStringList{};
        QTest::newRow("unknown part") << "L9999" << QStringList{};
    }
    void search()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, first);
        const auto hits = m_excerpts.search(query);
        QCOMPARE(names(hits, int(first.size()) + (first.isEmpty() ? 1 : 0)), first);
    }

    void searchAll()
    {
        // No words: everything, by name.
        QCOMPARE(m_excerpts.search(QString()).size(), m_excerpts.sheets().size());
        QCOMPARE(m_excerpts.search(QStringLiteral("avery")).size(), m_excerpts.sheets().size() - 1);
        // Installed templates come first; built-ins only fill in what is missing.
        QCOMPARE(m_excerpts.installedCount(), 10);
        QCOMPARE(names(m_excerpts.sheets().mid(10)), (QStringList{"Avery 3422", "Zweckform 3490"}));
        QVERIFY(!m_excerpts.find(QStringLiteral("avery l7160"))->builtIn);
        QVERIFY(!m_excerpts.find(QStringLiteral("Avery L716")));
    }
};

QTEST_GUILESS_MAIN(TestSheetCatalogue)
#include "tst_sheetcatalogue.moc"
