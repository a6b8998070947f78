#include "labels/AddressLabel.h"
#include "labels/SheetCatalogue.h"

#include <QFileInfo>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTest>

using namespace quorlet::labels;

// 1,000 address labels on Avery L7160 sheets (48 pages) written to a PDF: should take no more than 2 s.
class BenchLabels : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QList<AddressLines> m_addresses;
    LabelSheet m_sheet;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_sheet = SheetCatalogue::builtInSheets().first();
        QCOMPARE(m_sheet.name(), QStringLiteral("Avery L7160"));
        for (int i = 0; i < 1000; ++i) {
            // Every tenth name is long enough to be shrunk, as real logs have some.
            const QString name = i % 10 ? QStringLiteral("Operator %1").arg(i)
                                        : QStringLiteral("Wolfgang Amadeus Zwischenberger %1").arg(i);
            m_addresses.append({name, QStringLiteral("Hauptstrasse %1").arg(i), QStringLiteral("12345 Berlin"),
                                QStringLiteral("Germany"), QStringLiteral("DL%1ABC").arg(i % 10), true});
        }
    }

    void thousandAddressLabels()
    {
        const QString path = m_dir.filePath(QStringLiteral("labels.pdf"));
        LabelRun run;
        QBENCHMARK
        {
            QPdfWriter pdf(path);
            run = renderAddressLabels(pdf, m_sheet, m_addresses);
        }
        QVERIFY2(run.ok(), qPrintable(run.error));
        QCOMPARE(run.pages, 48);
        qInfo("1000 labels, %d pages, %lld bytes", run.pages, static_cast<long long>(QFileInfo(path).size()));
    }
};

QTEST_MAIN(BenchLabels)
#include "bench_labels.moc"
