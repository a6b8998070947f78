#include "labels/AddressLabel.h"
#include "ui/LabelsDialog.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

using namespace quorlet;
using namespace quorlet::labels;

// What the user waits for in the labels dialog: the installed catalogue read once, the dialog opened on 1,000
// address labels (a trial run finds the labels cut short), and their PDF written.
class BenchLabelsDialog : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QList<AddressLines> m_addresses;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        for (int i = 0; i < 1000; ++i) {
            m_addresses.append({QStringLiteral("Operator %1").arg(i), QStringLiteral("Hauptstrasse %1").arg(i),
                                QStringLiteral("12345 Berlin"), QStringLiteral("Germany"),
                                QStringLiteral("DL%1ABC").arg(i % 10), true});
        }
    }

    void loadInstalledCatalogue()
    {
        int sheets = 0;
        QBENCHMARK
        {
            sheets = int(SheetCatalogue::load().sheets().size());
        }
        qInfo("%d sheets", sheets);
    }

    void openDialogOnThousandLabels()
    {
        const SheetCatalogue catalogue = SheetCatalogue::load(QString());
        LabelSheetChoice choice;
        choice.name = QStringLiteral("Avery L7160");
        int pages = 0;
        QBENCHMARK
        {
            LabelsDialog dialog(catalogue, choice, m_addresses);
            pages = dialog.pageCount();
        }
        QCOMPARE(pages, 48);
    }

    void exportThousandLabels()
    {
        const SheetCatalogue catalogue = SheetCatalogue::load(QString());
        LabelSheetChoice choice;
        choice.name = QStringLiteral("Avery L7160");
        LabelsDialog dialog(catalogue, choice, m_addresses);
        QString error;
        QBENCHMARK
        {
            error = dialog.exportPdf(m_dir.filePath(QStringLiteral("labels.pdf")));
        }
        QCOMPARE(error, QString());
    }
};

QTEST_MAIN(BenchLabelsDialog)
#include "bench_labelsdialog.moc"
