// A sheet of address labels printed as a user would: the labels dialog on a real X display, its preview, the
// print dialog choosing a queue of the private CUPS scheduler. Checks the job that arrives there against the
// preview, and that the default printer stays what it was.

#include "Cups.h"
#include "labels/LabelGeometry.h"
#include "ui/LabelsDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

using namespace quorlet;
using namespace quorlet::test;

namespace {

// Runs `act` on the modal dialog of type T once it is up (the caller opens it next).
template <class T> void whenModal(std::function<void(T*)> act)
{
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (T* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            act(dialog);
        }
    });
    timer->start(20);
}

QList<labels::AddressLines> stations(int count)
{
    QList<labels::AddressLines> list;
    for (int i = 1; i <= count; ++i) {
        list.append({QStringLiteral("Station %1").arg(i), QStringLiteral("%1 Elm Street").arg(i),
                     QStringLiteral("Newington, CT 06111"), QStringLiteral("United States"),
                     QStringLiteral("K%1ABC").arg(i), true});
    }
    // One address too long for its label even at the smallest size: marked in the preview.
    list[2].address1 = QStringLiteral("Building 7, Apartment 1204, 221B Long Winding Baker Street Extension");
    return list;
}

} // namespace

class TestLabelPrint : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(qEnvironmentVariableIsSet("CUPS_SERVER"), "runs against the private scheduler");
        cups::cancelJobs(cups::HeldQueue);
    }

    void sheetToTheQueue()
    {
        const QString defaultBefore = cups::defaultPrinter();
        QVERIFY(!defaultBefore.isEmpty());

        LabelSheetChoice sheet;
        sheet.name = QStringLiteral("Avery L7160");
        LabelsDialog dialog(installedSheetCatalogue(), sheet, stations(40));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.findChild<QSpinBox*>(QStringLiteral("spnStartAt"))->setValue(4);
        QCOMPARE(dialog.pageCount(), 3);

        int previewed = 0;
        whenModal<QPrintPreviewDialog>([&previewed](QPrintPreviewDialog* preview) {
            auto* pages = preview->findChild<QPrintPreviewWidget*>();
            previewed = pages->pageCount();
            // The first page as the README shows it.
            const QString folder = QStringLiteral(QUORLET_BINARY_DIR "/screenshots");
            QDir().mkpath(folder);
            preview->resize(620, 900);
            pages->setCurrentPage(1);
            QTest::qWait(300);
            pages->fitInView();
            QTest::qWait(300);
            preview->grab().save(folder + QStringLiteral("/label-sheet-preview.png"));
            preview->reject();
        });
        dialog.findChild<QPushButton*>(QStringLiteral("btnPreview"))->click();
        QCOMPARE(previewed, dialog.pageCount());

        whenModal<QPrintDialog>([](QPrintDialog* print) {
            auto* printers = print->findChild<QComboBox*>(QStringLiteral("printers"));
            QVERIFY(printers);
            const int at = printers->findText(cups::HeldQueue);
            QVERIFY2(at >= 0, qPrintable(cups::HeldQueue));
            printers->setCurrentIndex(at);
            static_cast<QDialog*>(print)->accept();
        });
        dialog.findChild<QPushButton*>(QStringLiteral("btnPrint"))->click();

        QTRY_COMPARE_WITH_TIMEOUT(cups::jobIds(cups::HeldQueue).size(), 1, 20000);
        cups::PrintedJob job;
        QString error;
        QVERIFY2(cups::takeJob(cups::HeldQueue, &job, &error), qPrintable(error));
        QCOMPARE(job.pages, previewed);
        // A4 in points, as the sheet is.
        QCOMPARE(qRound(job.pageSize.width()), 595);
        QCOMPARE(qRound(job.pageSize.height()), 842);
        QVERIFY(job.text.contains(QRegularExpression(QStringLiteral("Station 40\\s+K40ABC"))));
        QVERIFY(cups::jobIds(cups::HeldQueue).isEmpty());
        QCOMPARE(cups::defaultPrinter(), defaultBefore);
    }
};

QTEST_MAIN(TestLabelPrint)
#include "tst_labelprint.moc"
