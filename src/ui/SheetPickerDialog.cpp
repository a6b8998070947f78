/*
 * Turns a stored label sheet choice into a usable sheet, and lets the user pick another one in a
 * dialog. Stored text is read by parseCustomSheetText, checked against the catalogue in
 * resolveSheetChoice, and the resulting choice can open the dialog. Inside the dialog the current
 * list row decides between a catalogue sheet and one built from the spin boxes, and showChosen
 * brings the labels and the OK button in line after a change. The remembered name outlives the
 * list rows, which are rebuilt for each search.
 */
#include "ui/SheetPickerDialog.h"

#include "ui_SheetPickerDialog.h"

#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QListWidgetItem>
#include <QLocale>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>

#include <array>
#include <cmath>

namespace quorlet {

using labels::CustomSheetInput;
using labels::LabelSheet;

namespace {

QString number(double value)
{
    return QLocale::c().toString(value, 'g', 10);
}

// A length as the user reads it off a data sheet: to 0.1 mm, "64" rather than "63.99388889".
QString millimetres(double value)
{
    // 63.99388889 becomes 639.9388889, rounds to 640 and gives 64; the 'g' format then drops the
    // empty decimals.
    return QLocale::c().toString(std::round(value * 10) / 10, 'g', 10);
}

// Only the first grid is carried over, as the Custom numbers describe a single one: a sheet with
// several grids loses the rest. With no grid at all, the counts, margins and pitches keep the
// defaults of CustomSheetInput.
CustomSheetInput customFrom(const LabelSheet& sheet)
{
    CustomSheetInput in;
    in.pageSize = sheet.pageSize;
    in.labelWidth = sheet.labelWidth;
    in.labelHeight = sheet.labelHeight;
    in.cornerRadius = sheet.cornerRadius;
    if (!sheet.layouts.isEmpty()) {
        const auto& l = sheet.layouts.first();
        in.columns = l.nx;
        in.rows = l.ny;
        in.left = l.x0;
        in.top = l.y0;
        in.horizontalPitch = l.dx;
        in.verticalPitch = l.dy;
    }
    return in;
}

} // namespace

QString defaultSheetName()
{
    // Qt has a separate value for the British imperial system, so a UK locale gets the L7160.
    return QLocale::system().measurementSystem() == QLocale::ImperialUSSystem ? QStringLiteral("Avery 5160")
                                                                              : QStringLiteral("Avery L7160");
}

QString customSheetText(const CustomSheetInput& in)
{
    // The order is the storage format: parseCustomSheetText takes the values by position, so
    // moving one here alone would make saved settings come back wrong.
    const std::array<double, 11> values = {in.pageSize.width(),
                                           in.pageSize.height(),
                                           double(in.columns),
                                           double(in.rows),
                                           in.labelWidth,
                                           in.labelHeight,
                                           in.left,
                                           in.top,
                                           in.horizontalPitch,
                                           in.verticalPitch,
                                           in.cornerRadius};
    QStringList words;
    for (const double v : values)
        words << number(v);
    return words.join(QLatin1Char(' '));
}

std::optional<CustomSheetInput> parseCustomSheetText(const QString& text)
{
    // Doubled spaces do no harm, and an empty setting gives no words and so counts as nothing
    // stored.
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() != 11)
        return std::nullopt;
    std::array<double, 11> v{};
    for (int i = 0; i < 11; ++i) {
        bool ok = false;
        v[i] = QLocale::c().toDouble(words[i], &ok);
        if (!ok)
            return std::nullopt;
    }
    // A count must be whole and from 1 to 1000: 3 passes, 3.5 differs from int(3.5) = 3 and is
    // refused. The range comes first because converting a double too large for int is undefined.
    const auto count = [](double d) -> std::optional<int> {
        if (d < 1 || d > 1000 || d != int(d))
            return std::nullopt;
        return int(d);
    };
    const auto columns = count(v[2]);
    const auto rows = count(v[3]);
    if (!columns || !rows)
        return std::nullopt;
    // The lengths are passed on as read, even negative ones; whether they make a sheet is for
    // makeCustomSheet to say.
    CustomSheetInput in;
    in.pageSize = QSizeF(v[0], v[1]);
    in.columns = *columns;
    in.rows = *rows;
    in.labelWidth = v[4];
    in.labelHeight = v[5];
    in.left = v[6];
    in.top = v[7];
    in.horizontalPitch = v[8];
    in.verticalPitch = v[9];
    in.cornerRadius = v[10];
    return in;
}

QString sheetSummary(const LabelSheet& sheet)
{
    // Grids are joined with a plus, so a sheet with grids of 3 by 7 and 2 by 1 reads "3 x 7 + 2 x
    // 1" before the total.
    QStringList grids;
    for (const auto& l : sheet.layouts)
        grids << QStringLiteral("%1 x %2").arg(l.nx).arg(l.ny);
    const QString paper = sheet.paperId.isEmpty() || sheet.paperId == QLatin1String("Other")
                              ? QStringLiteral("page")
                              : sheet.paperId + QStringLiteral(" page");
    // Each arg call fills the lowest markers left, so the calls must stay in this order: three
    // texts for %1 to %3, the total for %4, then the paper and page size.
    return QStringLiteral("%1 x %2 mm labels, %3 = %4 a sheet, %5 %6 x %7 mm")
        .arg(millimetres(sheet.labelWidth), millimetres(sheet.labelHeight), grids.join(QStringLiteral(" + ")))
        .arg(sheet.labelsPerSheet())
        .arg(paper, millimetres(sheet.pageSize.width()), millimetres(sheet.pageSize.height()));
}

ResolvedSheet resolveSheetChoice(const labels::SheetCatalogue& catalogue, const QString& storedName,
                                 const QString& storedCustom, const QString& fallbackName)
{
    // The built-in sheets are always in the catalogue, so the fallback is found.
    const LabelSheet fallback = catalogue.find(fallbackName).value_or(labels::SheetCatalogue::builtInSheets().first());
    const auto stored = parseCustomSheetText(storedCustom);
    ResolvedSheet r;
    // Filled in whichever sheet wins, so the dialog has numbers to start from when the user turns
    // to Custom. Readable numbers that make no sheet are kept here too, although the sheet itself
    // falls back.
    r.choice.custom = stored.value_or(customFrom(fallback));
    if (storedName.compare(LabelSheetChoice::customName(), Qt::CaseInsensitive) == 0 && stored) {
        const auto made = labels::makeCustomSheet(*stored);
        if (made.ok()) {
            r.sheet = made.sheet;
            // The match above ignores case but isCustom and the dialog do not, so the exact
            // spelling is put back.
            r.choice.name = LabelSheetChoice::customName();
            return r;
        }
    } else if (const auto found = catalogue.find(storedName)) {
        r.sheet = *found;
        // The catalogue's own spelling replaces the stored one, because fillList compares names
        // exactly.
        r.choice.name = found->name();
        return r;
    }
    r.sheet = fallback;
    r.choice.name = fallback.name();
    r.fellBack = true;
    return r;
}

// The catalogue is held by reference and must outlive the dialog. The spin boxes are set before
// the list is filled, since fillList ends in showChosen, which reads them; signals are connected
// last, so setting up triggers no handler.
SheetPickerDialog::SheetPickerDialog(const labels::SheetCatalogue& catalogue, const LabelSheetChoice& current,
                                     QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::SheetPickerDialog>()), m_catalogue(catalogue), m_chosenName(current.name)
{
    ui->setupUi(this);
    setCustomInput(current.custom);
    fillList(QString());
    if (auto* item = ui->lstSheets->currentItem())
        ui->lstSheets->scrollToItem(item, QAbstractItemView::PositionAtCenter);

    connect(ui->edtSearch, &QLineEdit::textChanged, this, &SheetPickerDialog::fillList);
    // Down from the search goes on into the list, as in a search field with suggestions.
    ui->edtSearch->installEventFilter(this);
    // Without a current item the remembered name stays, so the choice is not lost with its row.
    connect(ui->lstSheets, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (item)
            m_chosenName = item->data(Qt::UserRole).toString();
        showChosen();
    });
    // A double click obeys the same condition as the OK button: unusable Custom numbers keep the
    // dialog open.
    connect(ui->lstSheets, &QListWidget::itemDoubleClicked, this, [this] {
        if (sheet())
            accept();
    });
    // A spin box added to this group is connected here by itself, but customInput and
    // setCustomInput must be extended by hand.
    for (auto* spin : ui->grpCustom->findChildren<QDoubleSpinBox*>())
        connect(spin, &QDoubleSpinBox::valueChanged, this, &SheetPickerDialog::showChosen);
    for (auto* spin : ui->grpCustom->findChildren<QSpinBox*>())
        connect(spin, &QSpinBox::valueChanged, this, &SheetPickerDialog::showChosen);
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    showChosen();
}

// Defined here because deleting the Ui object needs its full type, which the header only declares.
SheetPickerDialog::~SheetPickerDialog() = default;

void SheetPickerDialog::fillList(const QString& query)
{
    // Clearing and refilling would otherwise fire currentItemChanged for half-built lists. The
    // handler's work is therefore done by hand below.
    const QSignalBlocker blocker(ui->lstSheets);
    ui->lstSheets->clear();
    const auto add = [this](const QString& text, const QString& name) {
        auto* item = new QListWidgetItem(text, ui->lstSheets);
        item->setData(Qt::UserRole, name);
        // A search that hides the chosen sheet leaves no row current; clearing the search selects
        // it again, unless a single hit replaced it meanwhile.
        if (name == m_chosenName)
            ui->lstSheets->setCurrentItem(item);
    };
    const QString custom = LabelSheetChoice::customName();
    // Only the start of the word counts: "cus" keeps the Custom row, "tom" does not.
    if (query.trimmed().isEmpty() || custom.startsWith(query.trimmed(), Qt::CaseInsensitive))
        add(QStringLiteral("%1 (numbers typed in below)").arg(custom), custom);
    for (const auto& s : m_catalogue.search(query)) {
        add(s.description.isEmpty() ? s.name() : QStringLiteral("%1 \u2014 %2").arg(s.name(), s.description), s.name());
    }
    // A search that finds one sheet has chosen it: Enter takes it.
    if (ui->lstSheets->count() == 1) {
        ui->lstSheets->setCurrentRow(0);
        m_chosenName = ui->lstSheets->item(0)->data(Qt::UserRole).toString();
    }
    showChosen();
}

bool SheetPickerDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->edtSearch && event->type() == QEvent::KeyPress && ui->lstSheets->count() > 0) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Down || key == Qt::Key_PageDown) {
            // Signals are not blocked here, so taking the first row also updates the remembered
            // name and the labels.
            if (!ui->lstSheets->currentItem())
                ui->lstSheets->setCurrentRow(0);
            ui->lstSheets->setFocus(Qt::TabFocusReason);
            // Swallows the key, so the search box does not handle it as well.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Worked out afresh from the current row at each call, so it follows the spin boxes without any
// stored copy.
std::optional<LabelSheet> SheetPickerDialog::sheet() const
{
    const auto* item = ui->lstSheets->currentItem();
    if (!item)
        return std::nullopt;
    const QString name = item->data(Qt::UserRole).toString();
    if (name == LabelSheetChoice::customName()) {
        auto made = labels::makeCustomSheet(customInput());
        if (!made.ok())
            return std::nullopt;
        return made.sheet;
    }
    return m_catalogue.find(name);
}

LabelSheetChoice SheetPickerDialog::choice() const
{
    LabelSheetChoice c;
    const auto* item = ui->lstSheets->currentItem();
    // While a search hides the chosen row, the name remembered is returned, even though sheet() is
    // empty then.
    c.name = item ? item->data(Qt::UserRole).toString() : m_chosenName;
    c.custom = customInput();
    return c;
}

void SheetPickerDialog::showChosen()
{
    const auto* item = ui->lstSheets->currentItem();
    const bool custom = item && item->data(Qt::UserRole).toString() == LabelSheetChoice::customName();
    ui->grpCustom->setEnabled(custom);
    QString problem;
    if (custom) {
        problem = labels::makeCustomSheet(customInput()).error;
    }
    ui->lblCustomError->setText(problem);
    const auto chosen = sheet();
    // A current row without a sheet leaves this label blank, as the reason belongs in the error
    // label; the other text is for when no row is current.
    ui->lblSheetInfo->setText(chosen ? sheetSummary(*chosen) : item ? QString() : tr("No sheet chosen."));
    ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(chosen.has_value());
}

CustomSheetInput SheetPickerDialog::customInput() const
{
    CustomSheetInput in;
    in.pageSize = QSizeF(ui->spnPageWidth->value(), ui->spnPageHeight->value());
    in.columns = ui->spnColumns->value();
    in.rows = ui->spnRows->value();
    in.labelWidth = ui->spnLabelWidth->value();
    in.labelHeight = ui->spnLabelHeight->value();
    in.left = ui->spnLeft->value();
    in.top = ui->spnTop->value();
    in.horizontalPitch = ui->spnHorizontalPitch->value();
    in.verticalPitch = ui->spnVerticalPitch->value();
    in.cornerRadius = ui->spnCornerRadius->value();
    return in;
}

// Spin boxes round to their decimals and clamp to their range, so customInput may return slightly
// different numbers from those set here.
void SheetPickerDialog::setCustomInput(const CustomSheetInput& in)
{
    ui->spnPageWidth->setValue(in.pageSize.width());
    ui->spnPageHeight->setValue(in.pageSize.height());
    ui->spnColumns->setValue(in.columns);
    ui->spnRows->setValue(in.rows);
    ui->spnLabelWidth->setValue(in.labelWidth);
    ui->spnLabelHeight->setValue(in.labelHeight);
    ui->spnLeft->setValue(in.left);
    ui->spnTop->setValue(in.top);
    ui->spnHorizontalPitch->setValue(in.horizontalPitch);
    ui->spnVerticalPitch->setValue(in.verticalPitch);
    ui->spnCornerRadius->setValue(in.cornerRadius);
}

} // namespace quorlet
