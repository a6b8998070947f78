// The queue window and the label dialogs on a real X display, measured: every control on the screen
// at the size its layout asks for. Run at QT_SCALE_FACTOR=2 too (tst_windowfit_scaled).

#include "QueueRig.h"
#include "ui/LabelsDialog.h"
#include "ui/SheetPickerDialog.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>

using namespace quorlet;
using namespace quorlet::test;

namespace {

// What is wrong with the window's layout as shown: a control outside the window or squeezed below
// the size it needs, or the window smaller than its layout's minimum. Empty when all is well.
QStringList layoutFaults(const QWidget* window)
{
    QStringList faults;
    const QSize minimum = window->minimumSizeHint();
    if (window->width() < minimum.width() || window->height() < minimum.height())
        faults << QStringLiteral("window %1x%2 below its minimum %3x%4")
                      .arg(window->width())
                      .arg(window->height())
                      .arg(minimum.width())
                      .arg(minimum.height());
    for (const QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisible() || w->window() != window ||
            !(qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QComboBox*>(w) ||
              qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QLineEdit*>(w)))
            continue;
        if (qobject_cast<const QLineEdit*>(w) && qobject_cast<const QAbstractSpinBox*>(w->parentWidget()))
            continue;
        const QRect where(w->mapTo(window, QPoint(0, 0)), w->size());
        if (!window->rect().contains(where))
            faults << QStringLiteral("%1 outside the window").arg(w->objectName());
        if (w->width() < w->minimumSizeHint().width() || w->height() < w->minimumSizeHint().height())
            faults << QStringLiteral("%1 squeezed").arg(w->objectName());
    }
    // Labels show all their text, but for one meant to give way (its tip has the text).
    for (const QLabel* label : window->findChildren<QLabel*>()) {
        if (!label->isVisible() || label->window() != window ||
            label->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored)
            continue;
        const bool cut = label->wordWrap() ? label->height() < label->heightForWidth(label->width())
                                           : label->width() < label->minimumSizeHint().width();
        if (cut)
            faults << QStringLiteral("%1 cut short").arg(label->objectName());
    }
    return faults;
}

// The dialog as it opens: inside the screen, nothing cut off.
void verifyOpensOnScreen(QWidget* dialog)
{
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    const QRect screen = dialog->screen()->availableGeometry();
    QVERIFY2(screen.contains(dialog->frameGeometry()), qPrintable(QStringLiteral("%1: %2x%3 at %4,%5 on a %6x%7 screen")
                                                                      .arg(dialog->objectName())
                                                                      .arg(dialog->frameGeometry().width())
                                                                      .arg(dialog->frameGeometry().height())
                                                                      .arg(dialog->frameGeometry().x())
                                                                      .arg(dialog->frameGeometry().y())
                                                                      .arg(screen.width())
                                                                      .arg(screen.height())));
    const QStringList faults = layoutFaults(dialog);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u"; ")));
}

} // namespace

class TestWindowFit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { MessageBox::answerInAdvance(true); }

    // On an 800 x 600 screen: every control there, and a long manager row cut rather than pushing
    // the other columns out of view.
    void queueWindowFits800x600()
    {
        QueueRig rig;
        QByteArray log = kLog;
        for (int i = 0; i < 30; ++i)
            log += record({{"CALL", "DL" + QByteArray::number(i) + "ABC"},
                           {"QSO_DATE", "20240402"},
                           {"QSL_SENT", "R"},
                           {"QSL_VIA", "EA5XX"}});
        // Confirmations of every kind that owe no card make the longest count line.
        log += record({{"CALL", "JA1AA"}, {"QSL_SENT", "N"}, {"LOTW_QSL_RCVD", "Y"}}) +
               record({{"CALL", "JA1AB"}, {"QSL_SENT", "N"}, {"EQSL_QSL_RCVD", "Y"}}) +
               record({{"CALL", "JA1AC"}, {"QSL_SENT", "N"}, {"QSL_RCVD", "Y"}, {"QSL_RCVD_VIA", "E"}});
        log += record({{"CALL", "K2LONG"},
                       {"QSL_SENT", "R"},
                       {"ADDRESS", "Alexander Maximilian Longname-Smithfield III\n12345 Very Long Avenue Name "
                                   "Apartment 42\nSouth Springfield Township, MA 01234\nUnited States of America"}});
        // A long file name, as logging programs make them.
        const QString path = rig.dir.filePath(QStringLiteral("Export of all QSOs from my logging program, "
                                                             "every band and mode, 2020-01-01 to 2024-12-31.adi"));
        writeFile(path, log);
        QVERIFY(rig.open(path));
        QVERIFY2(rig.window->width() <= 800 && rig.window->height() <= 600,
                 qPrintable(QStringLiteral("%1x%2").arg(rig.window->width()).arg(rig.window->height())));
        rig.window->resize(800, 600);
        QTRY_COMPARE(rig.window->size(), QSize(800, 600));
        QTest::qWait(50);
        QVERIFY(child<QLabel>(rig.window.get(), "lblCounts")->text().contains(u"1 electronic confirmation"));
        const QStringList faults = layoutFaults(rig.window.get());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u"; ")));

        const QHeaderView* header = rig.table()->horizontalHeader();
        for (int column = 0; column < header->count(); ++column) {
            QVERIFY2(header->sectionViewportPosition(column) + header->sectionSize(column) <=
                         rig.table()->viewport()->width(),
                     qPrintable(QStringLiteral("column %1 ends at %2, the table is %3 wide")
                                    .arg(column)
                                    .arg(header->sectionViewportPosition(column) + header->sectionSize(column))
                                    .arg(rig.table()->viewport()->width())));
            QVERIFY(header->sectionSize(column) >= header->minimumSectionSize());
        }
        // The cut row's whole text is in its tip.
        const QString whole = queue::QueueModel::destinationText(rig.window->model()->destination(rig.rowOf("EA5XX")));
        QVERIFY(whole.endsWith(u"DL9ABC via EA5XX"));
        QVERIFY(rig.shown("EA5XX").data(Qt::ToolTipRole).toString().startsWith(whole));
    }

    void labelsDialogFitsTheScreen()
    {
        const auto catalogue = labels::SheetCatalogue::load(QStringLiteral(QUORLET_SOURCE_DIR "/tests/labels/data"));
        QList<labels::AddressLines> addresses;
        for (int i = 0; i < 6; ++i)
            addresses.append({QStringLiteral("A name too long for any label on this sheet, %1").arg(i).repeated(3),
                              "Street", "Town", "Land", "K1ABC", false});
        LabelSheetChoice choice;
        choice.name = QStringLiteral("Avery L7160");
        LabelsDialog dialog(catalogue, choice, addresses);
        dialog.setObjectName(QStringLiteral("dlgLabels"));
        verifyOpensOnScreen(&dialog);

        // The sheet picker it opens, on the Custom sheet with a fault said beside the fields.
        LabelSheetChoice custom;
        custom.name = LabelSheetChoice::customName();
        custom.custom = *parseCustomSheetText(QStringLiteral("210 297 3 7 70 38.1 7.21 15.15 66.04 38.1 1.5"));
        SheetPickerDialog picker(catalogue, custom, &dialog);
        picker.setObjectName(QStringLiteral("dlgSheetPicker"));
        verifyOpensOnScreen(&picker);
    }
};

QTEST_MAIN(TestWindowFit)
#include "tst_windowfit.moc"
