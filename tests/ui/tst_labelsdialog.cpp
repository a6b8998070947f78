// The sheet picker, the labels dialog and the main window's label and PDF actions, on the offscreen platform.

#include "Harness.h"
#include "LabelTestSupport.h"
#include "labels/LabelGeometry.h"
#include "settings/StoredSettings.h"
#include "ui/LabelsDialog.h"
#include "ui/MessageBoxes.h"
#include "ui/SheetPickerDialog.h"

#include <QBuffer>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QListWidget>
#include <QMenu>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QProcess>
#include <QSpinBox>

using namespace quorlet;
using namespace quorlet::labels;
using namespace quorlet::test;

namespace {

// Loads the sheet catalogue from the test data in the source tree, so the expected names and sizes
// don't depend on which templates a machine has installed. The dialog tests keep the result in a
// local declared before the dialog, so it outlives it.
SheetCatalogue excerpts()
{
    return SheetCatalogue::load(QStringLiteral(QUORLET_SOURCE_DIR "/tests/labels/data"));
}

// Sets only the name; the Custom numbers keep their defaults, so a test that needs certain Custom
// sizes fills in `custom` afterwards, as pickerCustomSheet does.
LabelSheetChoice named(const QString& name)
{
    LabelSheetChoice c;
    c.name = name;
    return c;
}

// Reads the names from the items' user data, not from their display text. It counts hidden items
// too, so the expected lists hold only if a search takes the other sheets out of the list.
QStringList listed(const SheetPickerDialog& picker)
{
    QStringList names;
    auto* list = child<QListWidget>(&picker, "lstSheets");
    for (int i = 0; i < list->count(); ++i)
        names << list->item(i)->data(Qt::UserRole).toString();
    return names;
}

// Selects the row as a click would, so the picker reacts to the change by itself. QFAIL records
// the failure but returns from this helper only: the calling test or modal callback runs on.
void pick(SheetPickerDialog& picker, const QString& name)
{
    auto* list = child<QListWidget>(&picker, "lstSheets");
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->data(Qt::UserRole).toString() == name) {
            list->setCurrentRow(i);
            return;
        }
    }
    QFAIL(qPrintable("not listed: " + name));
}

bool okEnabled(const SheetPickerDialog& picker)
{
    return child<QDialogButtonBox>(&picker, "buttonBox")->button(QDialogButtonBox::Ok)->isEnabled();
}

// Numbers the addresses from 1, so address n is also the nth label. Each printed line is a single
// word without spaces, which lets the PDF test compare whole words: label 2 reads Name2, Street2,
// Town2, Land2. The call sign is filled in as well, but with the closing `false` that test expects
// no call sign on the label.
QList<AddressLines> addresses(int count)
{
    QList<AddressLines> list;
    for (int i = 1; i <= count; ++i)
        list.append({QStringLiteral("Name%1").arg(i), QStringLiteral("Street%1").arg(i),
                     QStringLiteral("Town%1").arg(i), QStringLiteral("Land%1").arg(i), QStringLiteral("K%1ABC").arg(i),
                     false});
    return list;
}

// Makes a group of `qsos` contacts with one call sign. The day is i % 28 + 1, padded to two
// digits, so it stays a valid date however long the group: i = 27 gives 2026-11-28 and i = 28
// starts again at 2026-11-01.
QsoGroup group(const QString& call, int qsos)
{
    QsoGroup g;
    g.callsign = call;
    for (int i = 0; i < qsos; ++i)
        g.qsos.append({QStringLiteral("2026-11-%1").arg(i % 28 + 1, 2, 10, QLatin1Char('0')), QStringLiteral("1200"),
                       QStringLiteral("20m"), QStringLiteral("SSB"), QStringLiteral("59")});
    return g;
}

// Red pixels, as the mark of a label cut short is drawn.
int redPixels(const QImage& image)
{
    // The image is brought to one format first, so the thresholds mean the same for a screen grab
    // and a PNG. White, grey and black never count, as their green and blue are as high as their
    // red. A null image has no rows and gives 0.
    int red = 0;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        for (int x = 0; x < rgb.width(); ++x) {
            const QColor c = rgb.pixelColor(x, y);
            red += c.red() > 150 && c.green() < 80 && c.blue() < 80;
        }
    }
    return red;
}

// The first page of the preview as it is shown.
QImage previewImage(LabelsDialog& dialog)
{
    QImage shown;
    // The handler has to be in place before the click below, which opens the preview and returns
    // only once it is closed. That is also why it can fill `shown` by reference.
    whenModal<QPrintPreviewDialog>([&shown](QPrintPreviewDialog* preview) {
        preview->resize(500, 700);
        auto* pages = child<QPrintPreviewWidget>(preview, "");
        pages->fitInView();
        // Lets the event loop run, so that the preview is laid out and fitted before it is
        // grabbed.
        QTest::qWait(100);
        shown = pages->grab().toImage();
        preview->reject();
    });
    child<QPushButton>(&dialog, "btnPreview")->click();
    return shown;
}

// The first page of a PDF file as poppler draws it.
QImage pdfImage(const QString& pdf)
{
    // pdftoppm adds ".png" to the name it is given, and -singlefile keeps a page number out of it,
    // so the result can be loaded under a known name. At 40 dpi an A4 page is about 331 x 468
    // pixels, enough to find a coloured mark. A program that is missing, fails or takes over 30
    // seconds ends the whole test run.
    const QString png = pdf + QStringLiteral("-page");
    QProcess p;
    p.start("pdftoppm", {"-png", "-r", "40", "-singlefile", "-f", "1", "-l", "1", pdf, png});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        qFatal("pdftoppm failed");
    return QImage(png + ".png");
}

// Opens the preview, reads how many pages it shows and closes it.
int previewPages(LabelsDialog& dialog)
{
    // Stays -1 if no preview opens, which cannot equal a real page count.
    int pages = -1;
    whenModal<QPrintPreviewDialog>([&pages](QPrintPreviewDialog* preview) {
        pages = child<QPrintPreviewWidget>(preview, "")->pageCount();
        preview->reject();
    });
    child<QPushButton>(&dialog, "btnPreview")->click();
    return pages;
}

} // namespace

// Tests the label dialogs from the inside out: first the functions that read and resolve a sheet
// choice, then the picker and the labels dialog built directly on the excerpt catalogue, and last
// the main window's actions through the Harness. Widgets are found by object name, and a modal
// dialog is answered by a whenModal handler set up before the click that opens it. What was drawn
// is checked by reading the PDF back or by looking at pixels. The tests share one temporary
// folder, so each writes under file names of its own.
class TestLabelsDialog : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        MessageBox::answerInAdvance(true);
        QVERIFY(m_dir.isValid());
    }
    // Runs before every test function and every data row, so a count of shown messages covers the
    // current test only.
    void init() { MessageBox::clearShown(); }

    // The text is eleven numbers separated by spaces: the page size, then columns and rows, then
    // the label size, with the horizontal pitch in ninth place. The rows that must fail each break
    // one rule: the count, a plain number, a point as decimal mark, whole columns, at least one
    // row.
    void customSheetText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("readable");
        QTest::newRow("as written") << "210 297 3 7 63.5 38.1 7.21 15.15 66.04 38.1 1.5" << true;
        QTest::newRow("extra spaces") << "  210 297  3 7 63.5 38.1 7.21 15.15 66.04 38.1 1.5 " << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("a number short") << "210 297 3 7 63.5 38.1 7.21 15.15 66.04 38.1" << false;
        QTest::newRow("a word") << "210 297 3 7 63.5 38.1 7.21 15.15 wide 38.1 1.5" << false;
        QTest::newRow("decimal comma") << "210 297 3 7 63,5 38.1 7.21 15.15 66.04 38.1 1.5" << false;
        QTest::newRow("half a column") << "210 297 2.5 7 63.5 38.1 7.21 15.15 66.04 38.1 1.5" << false;
        QTest::newRow("no rows") << "210 297 3 0 63.5 38.1 7.21 15.15 66.04 38.1 1.5" << false;
    }
    void customSheetText()
    {
        QFETCH(QString, text);
        QFETCH(bool, readable);
        const auto parsed = parseCustomSheetText(text);
        QCOMPARE(parsed.has_value(), readable);
        // Written out again, the numbers must give the same text with single spaces, so 38.1 may
        // not come back as 38.10. The comparison above has already left the test if `parsed` is
        // not as expected, so it is dereferenced only when it holds a value.
        if (readable)
            QCOMPARE(quorlet::customSheetText(*parsed), text.simplified());
    }

    void resolveStoredChoice_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("custom");
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<bool>("fellBack");
        // Two columns 40 wide at a pitch of 50, starting at 5, end at 5 + 50 + 40 = 95 on a page
        // 100 wide, so this sheet is usable. In the overlapping case below the labels are 60 wide
        // at the same pitch, so neighbours would overlap by 10.
        const QString good = "100 100 2 2 40 40 5 5 50 50 0";
        QTest::newRow("catalogue sheet") << "Avery L7163"
                                         << ""
                                         << "Avery L7163" << false;
        QTest::newRow("any letter case") << "avery l7163"
                                         << ""
                                         << "Avery L7163" << false;
        QTest::newRow("built-in sheet") << "Zweckform 3490"
                                        << ""
                                        << "Zweckform 3490" << false;
        QTest::newRow("nothing stored") << ""
                                        << ""
                                        << "Avery L7160" << true;
        // The stored sheet isn't in the catalogue, so the default is taken. The good Custom
        // numbers beside it still have to survive, which the end of the test checks.
        QTest::newRow("no longer installed") << "Herma 4226" << good << "Avery L7160" << true;
        QTest::newRow("custom") << "Custom" << good << "Custom" << false;
        QTest::newRow("custom overlapping") << "Custom"
                                            << "100 100 2 2 60 40 5 5 50 50 0"
                                            << "Avery L7160" << true;
        QTest::newRow("custom unreadable") << "Custom"
                                           << "100 100"
                                           << "Avery L7160" << true;
    }
    void resolveStoredChoice()
    {
        QFETCH(QString, name);
        QFETCH(QString, custom);
        QFETCH(QString, sheet);
        QFETCH(bool, fellBack);
        // The last argument is the default to fall back on. The choice that comes back carries the
        // sheet's own spelling, so a stored "avery l7163" becomes "Avery L7163", and whatever is
        // resolved must be a sheet without a problem, fallback or not.
        const auto r = resolveSheetChoice(excerpts(), name, custom, "Avery L7160");
        QCOMPARE(r.sheet.name(), sheet);
        QCOMPARE(r.choice.name, sheet);
        QCOMPARE(r.fellBack, fellBack);
        QVERIFY(sheetProblem(r.sheet).isEmpty());
        // Readable Custom numbers are kept for the next time Custom is picked, even when not usable now.
        if (const auto stored = parseCustomSheetText(custom))
            QCOMPARE(quorlet::customSheetText(r.choice.custom), quorlet::customSheetText(*stored));
    }

    void pickerSearchesAndShowsTheSheet()
    {
        const auto catalogue = excerpts();
        SheetPickerDialog picker(catalogue, named("Avery L7160"));
        QCOMPARE(picker.choice().name, "Avery L7160");
        QCOMPARE(child<QLabel>(&picker, "lblSheetInfo")->text(), sheetSummary(*catalogue.find("Avery L7160")));
        QVERIFY(child<QLabel>(&picker, "lblSheetInfo")->text().contains("3 x 7 = 21"));
        QVERIFY(!child<QGroupBox>(&picker, "grpCustom")->isEnabled());

        // The search ignores case and looks inside the name. The excerpts also hold "Avery 7161",
        // which must stay out for want of the "l".
        child<QLineEdit>(&picker, "edtSearch")->setText("l716");
        QCOMPARE(listed(picker), (QStringList{"Avery L7160", "Avery L7161", "Avery L7163"}));
        pick(picker, "Avery L7163");
        QVERIFY(child<QLabel>(&picker, "lblSheetInfo")->text().contains("2 x 7 = 14"));
        QCOMPARE(picker.sheet()->name(), "Avery L7163");

        // A search that leaves the chosen sheet out leaves nothing chosen.
        child<QLineEdit>(&picker, "edtSearch")->setText("avery 5");
        QCOMPARE(listed(picker), (QStringList{"Avery 5160", "Avery 5260"}));
        // Two sheets match, so the picker doesn't choose one for the user, and there is nothing
        // for OK to take.
        QVERIFY(!okEnabled(picker));
        child<QLineEdit>(&picker, "edtSearch")->setText("cust");
        QCOMPARE(listed(picker), QStringList{"Custom"});
    }

    // The only match of a search is chosen, and Enter takes it; Down goes on into the list.
    void pickerKeys()
    {
        const auto catalogue = excerpts();
        SheetPickerDialog picker(catalogue, named("Avery L7160"));
        // Keyboard focus is reported only in a window that is really shown, so the picker is put
        // up and waited for before any hasFocus check.
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        auto* search = child<QLineEdit>(&picker, "edtSearch");
        auto* list = child<QListWidget>(&picker, "lstSheets");
        QVERIFY(search->hasFocus());

        QTest::keyClicks(search, "avery 5");
        QVERIFY(!list->currentItem());
        // With two matches nothing is current yet. Down moves the focus to the list and chooses
        // its first sheet in one step; the next Down, sent to the list, moves on to the second.
        QTest::keyClick(search, Qt::Key_Down);
        QVERIFY(list->hasFocus());
        QCOMPARE(picker.choice().name, "Avery 5160");
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(picker.choice().name, "Avery 5260");

        search->setFocus();
        // Emptied first, because the keys that follow are added to the text already there.
        search->clear();
        QTest::keyClicks(search, "zweck");
        QCOMPARE(listed(picker), QStringList{"Zweckform 3490"});
        QCOMPARE(picker.choice().name, "Zweckform 3490");
        QVERIFY(okEnabled(picker));
        // Return is pressed in the search box, without going through the list, and must accept the
        // dialog with the only match.
        QTest::keyClick(search, Qt::Key_Return);
        QCOMPARE(picker.result(), int(QDialog::Accepted));
        QCOMPARE(picker.sheet()->name(), "Zweckform 3490");
    }

    // Lengths to 0.1 mm, whatever unit the template gave them in.
    void sheetSummaryRounds_data()
    {
        // Whole lengths are written without a decimal, 210 and not 210.0. The Letter page of 8.5 x
        // 11 inches comes out as 215.9 x 279.4 mm.
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QString>("summary");
        QTest::newRow("points") << "Avery L7160"
                                << "64 x 38.1 mm labels, 3 x 7 = 21 a sheet, A4 page 210 x 297 mm";
        QTest::newRow("inches") << "Avery 5160"
                                << "66.7 x 25.4 mm labels, 3 x 10 = 30 a sheet, US-Letter page 215.9 x 279.4 mm";
        QTest::newRow("a tenth") << "Avery 7161"
                                 << "63.6 x 46.8 mm labels, 3 x 6 = 18 a sheet, A4 page 210 x 297 mm";
    }
    void sheetSummaryRounds()
    {
        QFETCH(QString, sheet);
        QFETCH(QString, summary);
        QCOMPARE(sheetSummary(*excerpts().find(sheet)), summary);
    }

    // Every Custom field has its own caption, tied to it for the keyboard and screen readers.
    void customFieldsHaveCaptions()
    {
        const auto catalogue = excerpts();
        SheetPickerDialog picker(catalogue, named("Custom"));
        QSet<QString> captions;
        // QAbstractSpinBox takes in both the whole-number and the decimal fields; there is one for
        // each of the eleven numbers of a Custom sheet.
        const auto fields = child<QGroupBox>(&picker, "grpCustom")->findChildren<QAbstractSpinBox*>();
        QCOMPARE(fields.size(), 11);
        for (const QAbstractSpinBox* field : fields) {
            const QList<QLabel*> labels = picker.findChildren<QLabel*>();
            const auto caption =
                std::find_if(labels.cbegin(), labels.cend(), [field](const QLabel* l) { return l->buddy() == field; });
            QVERIFY2(caption != labels.cend(), qPrintable(field->objectName()));
            QVERIFY(!(*caption)->text().isEmpty());
            // A set, so two fields with the same accessible name would leave fewer than eleven
            // entries and fail the count below.
            captions.insert(field->accessibleName());
        }
        QCOMPARE(captions.size(), 11);
    }

    void pickerCustomSheet()
    {
        const auto catalogue = excerpts();
        LabelSheetChoice current = named("Custom");
        // Two columns by four rows make 8 labels. They fit the page: 10 + 100 + 90 = 200 of 210 mm
        // across, and 20 + 3 x 65 + 60 = 275 of 297 mm down.
        current.custom = *parseCustomSheetText("210 297 2 4 90 60 10 20 100 65 0");
        SheetPickerDialog picker(catalogue, current);
        QVERIFY(child<QGroupBox>(&picker, "grpCustom")->isEnabled());
        QVERIFY(okEnabled(picker));
        QCOMPARE(picker.sheet()->labelsPerSheet(), 8);

        // A pitch smaller than the label: the library's reason beside the fields, and no OK.
        child<QDoubleSpinBox>(&picker, "spnHorizontalPitch")->setValue(80);
        // Compared with what makeCustomSheet says of the same numbers, so the wording can change
        // without breaking the test. The next line rules out that both are empty.
        QCOMPARE(child<QLabel>(&picker, "lblCustomError")->text(), makeCustomSheet(picker.choice().custom).error);
        QVERIFY(!child<QLabel>(&picker, "lblCustomError")->text().isEmpty());
        QVERIFY(!okEnabled(picker));
        QVERIFY(!picker.sheet());
        // A pitch of 95 is wider than the 90 mm label again, so the error goes and OK comes back.
        // With three rows the sheet holds 2 x 3 = 6 labels, and the text form shows that the
        // choice follows both edited fields.
        child<QDoubleSpinBox>(&picker, "spnHorizontalPitch")->setValue(95);
        child<QSpinBox>(&picker, "spnRows")->setValue(3);
        QVERIFY(child<QLabel>(&picker, "lblCustomError")->text().isEmpty());
        QVERIFY(okEnabled(picker));
        QCOMPARE(picker.sheet()->labelsPerSheet(), 6);
        QCOMPARE(quorlet::customSheetText(picker.choice().custom), "210 297 2 3 90 60 10 20 95 65 0");

        pick(picker, "Avery 5160");
        QVERIFY(!child<QGroupBox>(&picker, "grpCustom")->isEnabled());
        QCOMPARE(picker.choice().name, "Avery 5160");
    }

    void startAtFollowsTheSheet()
    {
        const auto catalogue = excerpts();
        LabelsDialog dialog(catalogue, named("Avery L7160"), addresses(3));
        auto* start = child<QSpinBox>(&dialog, "spnStartAt");
        QCOMPARE(start->accessibleName(), "Start at label");
        QCOMPARE(start->minimum(), 1);
        // The highest start is the number of labels on the sheet, 3 x 7 here. Three labels from 20
        // take cells 20 and 21 and the first cell of a second page.
        QCOMPARE(start->maximum(), 21);
        start->setValue(20);
        QCOMPARE(dialog.pageCount(), 2);

        whenModal<SheetPickerDialog>([](SheetPickerDialog* picker) {
            pick(*picker, "Avery L7163");
            picker->accept();
        });
        child<QPushButton>(&dialog, "btnSheet")->click();
        QCOMPARE(dialog.sheet().name(), "Avery L7163");
        QCOMPARE(dialog.sheetChoice().name, "Avery L7163");
        // The new sheet has only 14 labels, so the start of 20 is pulled down to 14. The three
        // labels then take the last cell of page one and two cells of page two, still two pages.
        QCOMPARE(start->maximum(), 14);
        QCOMPARE(dialog.startAt(), 14);
        QCOMPARE(dialog.pageCount(), 2);
        QVERIFY(child<QLabel>(&dialog, "lblSheet")->text().contains("Avery L7163"));

        // Cancelling the picker keeps the sheet.
        whenModal<SheetPickerDialog>([](SheetPickerDialog* picker) {
            pick(*picker, "Avery 5160");
            picker->reject();
        });
        child<QPushButton>(&dialog, "btnSheet")->click();
        QCOMPARE(dialog.sheet().name(), "Avery L7163");
    }

    void previewShowsThePagesNeeded_data()
    {
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("startAt");
        // The cases sit on the edges of a sheet. One label in cell 21 of 21 still needs one page;
        // 14 labels fill a sheet of 14 and 15 need a second. On a sheet of 30, 40 labels from cell
        // 25 use 24 + 40 = 64 cells, which is three pages.
        QTest::newRow("one label") << "Avery L7160" << 1 << 1;
        QTest::newRow("last cell") << "Avery L7160" << 1 << 21;
        QTest::newRow("a full sheet") << "Avery L7163" << 14 << 1;
        QTest::newRow("one over") << "Avery L7163" << 15 << 1;
        QTest::newRow("started late") << "Avery 5160" << 40 << 25;
    }
    void previewShowsThePagesNeeded()
    {
        QFETCH(QString, sheet);
        QFETCH(int, count);
        QFETCH(int, startAt);
        const auto catalogue = excerpts();
        LabelsDialog dialog(catalogue, named(sheet), addresses(count));
        child<QSpinBox>(&dialog, "spnStartAt")->setValue(startAt);
        // Three counts must agree: the one worked out by pagesNeeded, the one the dialog states
        // and the one the preview really draws.
        const int expected = pagesNeeded(dialog.sheet(), count, startAt);
        QCOMPARE(dialog.pageCount(), expected);
        QVERIFY(child<QLabel>(&dialog, "lblPages")->text().startsWith(QString::number(expected) + " page"));
        QCOMPARE(previewPages(dialog), expected);
    }

    void qsoGroupsCountTheirLabels()
    {
        // One group too long for a label takes several; the pages follow the labels, not the groups.
        const auto catalogue = excerpts();
        LabelsDialog dialog(catalogue, named("Avery L7163"), QList<QsoGroup>{group("W1AW", 40), group("K1ABC", 1)});
        QVERIFY(dialog.problem().isEmpty());
        // Starts at the last of the 14 cells, so one label falls on the first page and the rest on
        // later ones.
        child<QSpinBox>(&dialog, "spnStartAt")->setValue(14);
        QVERIFY(dialog.pageCount() >= 2);
        QCOMPARE(previewPages(dialog), dialog.pageCount());

        // The PDF goes to a buffer that nobody reads; only the counts from the drawing matter.
        // QPdfWriter writes to the device it is given, so the buffer is opened first and declared
        // before the writer to outlive it.
        QBuffer none;
        none.open(QIODevice::WriteOnly);
        QPdfWriter writer(&none);
        const auto run = renderQsoLabels(writer, dialog.sheet(), dialog.qsoGroups(), 14);
        QCOMPARE(dialog.pageCount(), run.pages);
        // More labels than the two groups shows that the group of 40 QSOs was split.
        QVERIFY(run.labels.size() > 2);
    }

    void pdfLabelsLandInTheirCells_data()
    {
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<int>("startAt");
        // From cell 1 the four labels stay on one page. In the other two cases the start is the
        // last cell but one, 13 of 14 and 29 of 30, so two labels land on page one and two on page
        // two.
        QTest::newRow("A4, from the first") << "Avery L7160" << 1;
        QTest::newRow("A4, part used") << "Avery L7163" << 13;
        QTest::newRow("Letter, part used") << "Avery 5160" << 29;
    }
    void pdfLabelsLandInTheirCells()
    {
        QFETCH(QString, sheet);
        QFETCH(int, startAt);
        const auto catalogue = excerpts();
        LabelsDialog dialog(catalogue, named(sheet), addresses(4));
        child<QSpinBox>(&dialog, "spnStartAt")->setValue(startAt);
        const QString pdf = m_dir.filePath(sheet + ".pdf");
        QCOMPARE(dialog.exportPdf(pdf), QString());

        const auto pages = pdfWords(pdf);
        QCOMPARE(pages.size(), dialog.pageCount());
        // Both sizes are rounded to whole millimetres, so small differences from the PDF's own
        // units don't matter: 215.9 x 279.4 is compared as 216 x 279.
        QCOMPARE(pages[0].mm.toSize(), dialog.sheet().pageSize.toSize());
        for (int n = 1; n <= 4; ++n) {
            // Gives the page, counted from 1, and the rectangle in millimetres where the nth label
            // belongs. Only words inside that rectangle are gathered and the whole list is
            // compared, so a missing word or one strayed in from a neighbour fails.
            const auto place = labelPlace(dialog.sheet(), n, startAt);
            QVERIFY(place);
            QStringList inside;
            for (const auto& w : pages[place->page - 1].words) {
                if (place->rect.contains(w.mm))
                    inside << w.text;
            }
            QCOMPARE(inside, (QStringList{QString("Name%1").arg(n), QString("Street%1").arg(n),
                                          QString("Town%1").arg(n), QString("Land%1").arg(n)}));
        }
    }

    void exportReplacesOnlyWhenComplete()
    {
        const auto catalogue = excerpts();
        const QString pdf = m_dir.filePath("kept.pdf");
        {
            // The inner block closes the file, and so writes it out, before anything else uses it.
            QFile old(pdf);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("the old file");
        }
        // No labels: nothing to draw, and the old file stays as it was.
        LabelsDialog empty(catalogue, named("Avery L7160"), QList<AddressLines>{});
        QVERIFY(!empty.problem().isEmpty());
        QVERIFY(!child<QPushButton>(&empty, "btnExportPdf")->isEnabled());
        // The button is disabled, but exportPdf can also be called directly; it must then return
        // the same reason and leave the file alone.
        QCOMPARE(empty.exportPdf(pdf), empty.problem());
        QFile kept(pdf);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), "the old file");
        // The pattern would also find a half-written file left beside the old one.
        QCOMPARE(QDir(m_dir.path()).entryList({"kept*"}, QDir::Files), QStringList{"kept.pdf"});

        // A folder that doesn't exist must come back as an error text, since an empty string means
        // success.
        QVERIFY(!LabelsDialog(catalogue, named("Avery L7160"), addresses(1))
                     .exportPdf(m_dir.filePath("no such folder/labels.pdf"))
                     .isEmpty());
    }

    void exportButtonAsksForTheFile()
    {
        const auto catalogue = excerpts();
        LabelsDialog dialog(catalogue, named("Avery L7160"), addresses(2));
        const QString pdf = m_dir.filePath("asked.pdf");
        whenModal<QFileDialog>([&pdf](QFileDialog* d) {
            QCOMPARE(d->acceptMode(), QFileDialog::AcceptSave);
            d->selectFile(pdf);
            // QFileDialog makes accept() protected, while it is public in QDialog. The call is
            // virtual, so the file dialog's own accept still runs.
            static_cast<QDialog*>(d)->accept();
        });
        QVERIFY(dialog.madeText().isEmpty());
        child<QPushButton>(&dialog, "btnExportPdf")->click();
        QCOMPARE(pdfWords(pdf).size(), 1);
        QVERIFY(MessageBox::shown().isEmpty());
        // Empty until something was made; then it gives the number of labels and the file name
        // without its folder.
        QCOMPARE(dialog.madeText(), "Wrote 2 labels to asked.pdf");
    }

    void elidedLabelsAreListed()
    {
        const auto catalogue = excerpts();
        auto list = addresses(3);
        // Index 1 is the second label, hence "Label 2: Name2" below. Four times the phrase is 168
        // characters, far more than a label 64 mm wide can take on one line.
        list[1].address1 = QString("Very long street name that goes on and on ").repeated(4);
        LabelsDialog dialog(catalogue, named("Avery L7160"), list);
        auto* elided = child<QListWidget>(&dialog, "lstElided");
        QCOMPARE(elided->count(), 1);
        QCOMPARE(elided->item(0)->text(), "Label 2: Name2");
        QVERIFY(!elided->isHidden());
        // Still printable: the label is cut short, not refused.
        QVERIFY(dialog.problem().isEmpty());

        LabelsDialog fits(catalogue, named("Avery L7160"), addresses(3));
        QCOMPARE(child<QListWidget>(&fits, "lstElided")->count(), 0);
        // isHidden tells whether the list itself was hidden. isVisible would be false in both
        // cases, as neither dialog has been shown.
        QVERIFY(child<QListWidget>(&fits, "lstElided")->isHidden());

        // Marked in the preview, not on paper.
        QVERIFY(redPixels(previewImage(dialog)) > 4);
        // The comparison case: a preview without cut labels has no red at all, so the red counted
        // above comes from the mark.
        QCOMPARE(redPixels(previewImage(fits)), 0);
        const QString pdf = m_dir.filePath("elided.pdf");
        QCOMPARE(dialog.exportPdf(pdf), QString());
        const QImage paper = pdfImage(pdf);
        // An image that failed to load would also count no red pixels, so that is ruled out first.
        QVERIFY(!paper.isNull());
        QCOMPARE(redPixels(paper), 0);
    }

    // A sheet of return address labels: My station on every label from the start label to the sheet's end.
    void returnAddressFillsTheRestOfTheSheet()
    {
        const auto catalogue = excerpts();
        LabelsDialog dialog(catalogue, named("Avery L7163"), addresses(2)); // 2 x 7 labels
        auto* kind = child<QComboBox>(&dialog, "cbxKind");
        auto* pages = child<QLabel>(&dialog, "lblPages");
        QCOMPARE(kind->count(), 2);
        QCOMPARE(kind->currentIndex(), 0);
        child<QSpinBox>(&dialog, "spnStartAt")->setValue(10);
        QCOMPARE(pages->text(), "1 page, 2 labels");

        // Not filled in: said, and nothing to print.
        kind->setCurrentIndex(1);
        QCOMPARE(dialog.problem(), "My station is empty: fill it in under Preferences first.");
        QVERIFY(!child<QPushButton>(&dialog, "btnExportPdf")->isEnabled());

        dialog.setReturnAddress(
            returnAddressLabel({"DL1ABC", "Jörg Müller", "Hauptstraße 1", "12345 Köln", "Germany"}));
        QCOMPARE(dialog.problem(), QString());
        // From cell 10 to the end of a sheet of 14 is 5 labels. The two addresses given to the
        // dialog play no part in this kind.
        QCOMPARE(pages->text(), "1 page, 5 labels");
        const QString pdf = m_dir.filePath("return.pdf");
        QCOMPARE(dialog.exportPdf(pdf), QString());
        const auto words = pdfWords(pdf);
        QCOMPARE(words.size(), 1);
        // Looks at the whole sheet, not just the filled part: cells 1 to 9 must be empty and cells
        // 10 to 14 must each hold the full address. The call sign is expected after the name, and
        // the accented letters must come through the PDF unchanged.
        for (int n = 1; n <= 14; ++n) {
            const QRectF cell = labelPlace(dialog.sheet(), n, 1)->rect;
            QStringList inside;
            for (const auto& w : words[0].words) {
                if (cell.contains(w.mm))
                    inside << w.text;
            }
            QCOMPARE(inside,
                     n >= 10 ? QStringList({"Jörg", "Müller", "DL1ABC", "Hauptstraße", "1", "12345", "Köln", "Germany"})
                             : QStringList());
        }

        // Back to the labels given.
        kind->setCurrentIndex(0);
        QCOMPARE(pages->text(), "1 page, 2 labels");
    }

    void mainWindowPrintLabelAndRememberedSheet()
    {
        Harness h;
        MainWindow& w = h.create();
        QVERIFY(showWithoutLogin(w));
        child<QLineEdit>(&w, "edtCallsign")->setText("k1abc");
        MainWindowTestAccess::setLine(w, EnvelopeLines::DestName, "Bob O'Brien");
        MainWindowTestAccess::setLine(w, EnvelopeLines::Address1, "12 Elm St");
        MainWindowTestAccess::setLine(w, EnvelopeLines::Address2, "Newington, CT 06111");
        MainWindowTestAccess::setLine(w, EnvelopeLines::Country, "United States");
        child<QCheckBox>(&w, "cbxPrintCallsign")->setChecked(true);
        QVERIFY(child<QMenu>(&w, "PopupMenu1")->actions().contains(action(&w, "actPrintLabel")));
        QVERIFY(child<QMenu>(&w, "PopupMenu1")->actions().contains(action(&w, "actExportPdf")));

        QList<AddressLines> given;
        QString firstSheet;
        QString returnKindProblem;
        // Runs while the action below is still open, so it can fill the locals by reference. It
        // looks at the return address kind, goes back to the first kind, and sets up the answer
        // for the sheet picker before clicking the button that opens it.
        whenModal<LabelsDialog>([&](LabelsDialog* dialog) {
            given = dialog->addresses();
            firstSheet = dialog->sheet().name();
            child<QComboBox>(dialog, "cbxKind")->setCurrentIndex(1);
            returnKindProblem = dialog->problem();
            child<QComboBox>(dialog, "cbxKind")->setCurrentIndex(0);
            whenModal<SheetPickerDialog>([](SheetPickerDialog* picker) {
                child<QLineEdit>(picker, "edtSearch")->setText("Avery L7163");
                pick(*picker, "Avery L7163");
                picker->accept();
            });
            child<QPushButton>(dialog, "btnSheet")->click();
            dialog->accept();
        });
        action(&w, "actPrintLabel")->trigger();
        QCOMPARE(given.size(), 1);
        QCOMPARE(returnKindProblem, "My station is empty: fill it in under Preferences first.");
        QCOMPARE(addressLabelLines(given[0]),
                 (QStringList{"Bob O'Brien  K1ABC", "12 Elm St", "Newington, CT 06111", "United States"}));
        QCOMPARE(firstSheet, defaultSheetName()); // nothing stored yet

        // Closed and destroyed before the settings are read, so that what the window stores on its
        // way out is in the file. `w` refers to the destroyed window from here on, so the rest
        // uses `again`.
        w.close();
        h.window.reset();
        QVERIFY(h.readSettings().contains("Avery L7163"));

        // My station, from the settings file, is the return address.
        StoredSettings stored = readStoredSettings(h.settingsFile(), "quorlet", h.defaultDocument()).values;
        stored.myStation = {"W1AW", "Hiram Maxim", "225 Main St", "", "Newington, CT 06111"};
        QCOMPARE(writeStoredSettings(h.settingsFile(), "quorlet", stored, {}), QString());
        MainWindow& again = h.create();
        QString sheet;
        QStringList returnLines;
        whenModal<LabelsDialog>([&](LabelsDialog* dialog) {
            sheet = dialog->sheet().name();
            child<QComboBox>(dialog, "cbxKind")->setCurrentIndex(1);
            const QString pdf = m_dir.filePath("main-return.pdf");
            // If the export fails, `returnLines` stays empty and the comparison below fails.
            if (dialog->exportPdf(pdf).isEmpty()) {
                for (const auto& word : pdfWords(pdf).value(0).words)
                    returnLines << word.text;
            }
            dialog->accept();
        });
        action(&again, "actPrintLabel")->trigger();
        QCOMPARE(sheet, "Avery L7163");
        // Only the start of the first label is compared, as the address is repeated over the rest
        // of the sheet. The empty address line leaves no gap between "St" and "Newington,".
        QCOMPARE(returnLines.mid(0, 7), QStringList({"Hiram", "Maxim", "W1AW", "225", "Main", "St", "Newington,"}));
        QVERIFY(MessageBox::shown().isEmpty());
    }

    void mainWindowExportPdf()
    {
        Harness h;
        h.setupEnvelope = [](FakeEnvelope& e) { e.printError = QStringLiteral("the disk is full"); };
        MainWindow& w = h.create();
        QVERIFY(w.docFileOpened());
        child<QLineEdit>(&w, "edtCallsign")->setText("dl/k1abc");

        QString offered;
        // Sets up the answer to the next file dialog and notes the name it offers. `name` and `ok`
        // are copied into the inner handler because it runs after this lambda has returned.
        const auto answer = [&](const QString& name, bool ok) {
            whenModal<QFileDialog>([&, name, ok](QFileDialog* d) {
                offered = d->selectedFiles().value(0).section('/', -1);
                d->selectFile(h.dir.filePath(name));
                if (ok)
                    static_cast<QDialog*>(d)->accept();
                else
                    d->reject();
            });
        };
        h.rec.events.clear();
        answer("cancelled.pdf", false);
        action(&w, "actExportPdf")->trigger();
        // The call sign is put in capitals, and its slash becomes a hyphen, since a slash in a
        // file name would be read as a folder.
        QCOMPARE(offered, "Envelope DL-K1ABC.pdf");
        QCOMPARE(h.rec.events, QStringList());

        answer("envelope.pdf", true);
        action(&w, "actExportPdf")->trigger();
        // The export reaches the envelope session, which answers with the error set up at the
        // start; the user must see it in exactly one message.
        QCOMPARE(h.rec.events, QStringList{"pdf:envelope.pdf"});
        QCOMPARE(MessageBox::shown().size(), 1);
        QVERIFY(MessageBox::shown()[0].text.endsWith(": the disk is full"));

        h.envelope->printError.clear();
        // init() clears the messages only between tests, so the failure's message is removed here
        // before the export that must show none.
        MessageBox::clearShown();
        answer("fine.pdf", true);
        action(&w, "actExportPdf")->trigger();
        QCOMPARE(h.rec.events.last(), "pdf:fine.pdf");
        QVERIFY(MessageBox::shown().isEmpty());
    }

    void mainWindowExportPdfWithoutDocument()
    {
        Harness h;
        h.setupEnvelope = [](FakeEnvelope& e) { e.openResult = {EnvelopeOpen::Status::Failed, "not a zip file"}; };
        MainWindow& w = h.create();
        QVERIFY(!w.docFileOpened());
        // Drops what was reported when the document failed to open, so the count below covers the
        // export action alone.
        MessageBox::clearShown();
        h.rec.events.clear();
        action(&w, "actExportPdf")->trigger();
        QCOMPARE(MessageBox::shown().size(), 1);
        // The session must not be asked for a PDF when no document is open.
        QCOMPARE(h.rec.events, QStringList());
    }
};

// Supplies main() with an application object and runs the private slots. The test class is
// declared in this .cpp file, so its moc output has to be included below.
QTEST_MAIN(TestLabelsDialog)
#include "tst_labelsdialog.moc"
