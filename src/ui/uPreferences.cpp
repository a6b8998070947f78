#include "ui/uPreferences.h"

#include "ui/EditBoxes.h"

#include "ui_uPreferences.h"

#include <QPushButton>
#include <QSignalBlocker>

namespace quorlet {

TfrmPreferences::TfrmPreferences(const QList<LookupSource>& order, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TfrmPreferences>())
{
    ui->setupUi(this);
    // The asked sources in their order, then the others; with none asked, the QRZ page.
    QList<LookupSource> asked;
    for (LookupSource source : order) {
        if (!asked.contains(source))
            asked.append(source);
    }
    if (asked.isEmpty())
        asked.append(LookupSource::QrzPage);
    QList<LookupSource> listed = asked;
    for (LookupSource source : allLookupSources()) {
        if (!listed.contains(source))
            listed.append(source);
    }
    for (LookupSource source : listed) {
        auto* item = new QListWidgetItem(lookupSourceName(source), ui->lstSources);
        item->setData(Qt::UserRole, int(source));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(asked.contains(source) ? Qt::Checked : Qt::Unchecked);
    }
    ui->lstSources->setCurrentRow(0);
    updateButtons();
    prepareEditBox(ui->edtMyCall, {true, true});

    connect(ui->lstSources, &QListWidget::itemChanged, this, &TfrmPreferences::lstSourcesItemChanged);
    connect(ui->lstSources, &QListWidget::currentRowChanged, this, &TfrmPreferences::updateButtons);
    connect(ui->btnUp, &QPushButton::clicked, this, [this] { moveCurrent(-1); });
    connect(ui->btnDown, &QPushButton::clicked, this, [this] { moveCurrent(1); });
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

TfrmPreferences::~TfrmPreferences() = default;

QList<LookupSource> TfrmPreferences::order() const
{
    QList<LookupSource> result;
    for (int row = 0; row < ui->lstSources->count(); ++row) {
        const QListWidgetItem* item = ui->lstSources->item(row);
        if (item->checkState() == Qt::Checked)
            result.append(LookupSource(item->data(Qt::UserRole).toInt()));
    }
    return result;
}

void TfrmPreferences::setMyStation(const MyStation& station)
{
    ui->edtMyCall->setText(station.call);
    ui->edtMyName->setText(station.name);
    ui->edtMyAddress1->setText(station.address1);
    ui->edtMyAddress2->setText(station.address2);
    ui->edtMyCountry->setText(station.country);
}

MyStation TfrmPreferences::myStation() const
{
    return {ui->edtMyCall->text().toUpper(), ui->edtMyName->text(), ui->edtMyAddress1->text(),
            ui->edtMyAddress2->text(), ui->edtMyCountry->text()};
}

void TfrmPreferences::lstSourcesItemChanged(QListWidgetItem* item)
{
    // A lookup needs a source: the last ticked one cannot be unticked.
    if (item->checkState() != Qt::Checked && order().isEmpty()) {
        const QSignalBlocker quiet(ui->lstSources);
        item->setCheckState(Qt::Checked);
    }
}

void TfrmPreferences::moveCurrent(int step)
{
    const int row = ui->lstSources->currentRow();
    const int target = row + step;
    if (row < 0 || target < 0 || target >= ui->lstSources->count())
        return;
    QListWidgetItem* item = ui->lstSources->takeItem(row);
    ui->lstSources->insertItem(target, item);
    ui->lstSources->setCurrentRow(target);
    updateButtons();
}

void TfrmPreferences::updateButtons()
{
    const int row = ui->lstSources->currentRow();
    ui->btnUp->setEnabled(row > 0);
    ui->btnDown->setEnabled(row >= 0 && row < ui->lstSources->count() - 1);
}

} // namespace quorlet
