#include "ui/PreferencesDialog.h"

#include "ui/EditBoxes.h"

#include "ui_PreferencesDialog.h"

#include <QNetworkInterface>
#include <QPushButton>
#include <QSignalBlocker>

namespace quorlet {

PreferencesDialog::PreferencesDialog(const QList<LookupSource>& order, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::PreferencesDialog>())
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

    connect(ui->lstSources, &QListWidget::itemChanged, this, &PreferencesDialog::onSourcesItemChanged);
    connect(ui->lstSources, &QListWidget::currentRowChanged, this, &PreferencesDialog::updateButtons);
    connect(ui->btnUp, &QPushButton::clicked, this, [this] { moveCurrent(-1); });
    connect(ui->btnDown, &QPushButton::clicked, this, [this] { moveCurrent(1); });

    ui->cmbLoggerProtocol->addItem(tr("WSJT-X (also JTDX, MSHV)"), logger::protocolId(logger::Protocol::Wsjtx));
    ui->cmbLoggerProtocol->addItem(tr("N1MM Logger+"), logger::protocolId(logger::Protocol::N1mm));
    ui->cmbLoggerInterface->addItem(QString());
    for (const QNetworkInterface& networkInterface : QNetworkInterface::allInterfaces()) {
        if (networkInterface.flags().testFlag(QNetworkInterface::CanMulticast) ||
            networkInterface.type() == QNetworkInterface::Loopback)
            ui->cmbLoggerInterface->addItem(networkInterface.name());
    }
    setLoggerSettings(LoggerSettings());
    connect(ui->cmbLoggerProtocol, &QComboBox::currentIndexChanged, this, &PreferencesDialog::onLoggerProtocolChanged);
    connect(ui->cbxLoggerListen, &QCheckBox::toggled, this, &PreferencesDialog::onLoggerFieldsChanged);
    connect(ui->edtLoggerAddress, &QLineEdit::textChanged, this, &PreferencesDialog::onLoggerFieldsChanged);
    connect(ui->spnLoggerPort, &QSpinBox::valueChanged, this, &PreferencesDialog::onLoggerFieldsChanged);
    connect(ui->edtLoggerGroup, &QLineEdit::textChanged, this, &PreferencesDialog::onLoggerFieldsChanged);
    connect(ui->cmbLoggerInterface, &QComboBox::currentTextChanged, this, &PreferencesDialog::onLoggerFieldsChanged);
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

PreferencesDialog::~PreferencesDialog() = default;

QList<LookupSource> PreferencesDialog::order() const
{
    QList<LookupSource> result;
    for (int row = 0; row < ui->lstSources->count(); ++row) {
        const QListWidgetItem* item = ui->lstSources->item(row);
        if (item->checkState() == Qt::Checked)
            result.append(LookupSource(item->data(Qt::UserRole).toInt()));
    }
    return result;
}

void PreferencesDialog::setMyStation(const MyStation& station)
{
    ui->edtMyCall->setText(station.call);
    ui->edtMyName->setText(station.name);
    ui->edtMyAddress1->setText(station.address1);
    ui->edtMyAddress2->setText(station.address2);
    ui->edtMyCountry->setText(station.country);
}

MyStation PreferencesDialog::myStation() const
{
    return {ui->edtMyCall->text().toUpper(), ui->edtMyName->text(), ui->edtMyAddress1->text(),
            ui->edtMyAddress2->text(), ui->edtMyCountry->text()};
}

void PreferencesDialog::setLoggerSettings(const LoggerSettings& settings)
{
    ui->cbxLoggerListen->setChecked(settings.listen);
    const int protocol = ui->cmbLoggerProtocol->findData(settings.protocol.trimmed().toLower());
    {
        const QSignalBlocker quiet(ui->cmbLoggerProtocol);
        ui->cmbLoggerProtocol->setCurrentIndex(protocol < 0 ? 0 : protocol);
    }
    ui->edtLoggerAddress->setText(settings.address);
    ui->spnLoggerPort->setValue(settings.port);
    ui->edtLoggerGroup->setText(settings.multicastGroup);
    ui->cmbLoggerInterface->setCurrentText(settings.interfaceName);
    onLoggerFieldsChanged();
}

LoggerSettings PreferencesDialog::loggerSettings() const
{
    LoggerSettings settings;
    settings.listen = ui->cbxLoggerListen->isChecked();
    settings.protocol = ui->cmbLoggerProtocol->currentData().toString();
    settings.address = ui->edtLoggerAddress->text().trimmed();
    settings.port = ui->spnLoggerPort->value();
    settings.multicastGroup = ui->edtLoggerGroup->text().trimmed();
    settings.interfaceName = ui->cmbLoggerInterface->currentText().trimmed();
    return settings;
}

void PreferencesDialog::setLoggerError(const QString& error)
{
    ui->lblLoggerError->setText(error);
}

void PreferencesDialog::onLoggerProtocolChanged()
{
    const auto chosen = logger::protocolFromId(ui->cmbLoggerProtocol->currentData().toString());
    if (!chosen)
        return;
    const logger::Protocol other =
        *chosen == logger::Protocol::Wsjtx ? logger::Protocol::N1mm : logger::Protocol::Wsjtx;
    if (ui->spnLoggerPort->value() == logger::defaultPort(other))
        ui->spnLoggerPort->setValue(logger::defaultPort(*chosen));
    onLoggerFieldsChanged();
}

void PreferencesDialog::onLoggerFieldsChanged()
{
    const bool listen = ui->cbxLoggerListen->isChecked();
    for (QWidget* field : {static_cast<QWidget*>(ui->cmbLoggerProtocol), static_cast<QWidget*>(ui->edtLoggerAddress),
                           static_cast<QWidget*>(ui->spnLoggerPort), static_cast<QWidget*>(ui->edtLoggerGroup),
                           static_cast<QWidget*>(ui->cmbLoggerInterface)})
        field->setEnabled(listen);
    // Unicast only: the address has no say while a group is joined.
    ui->edtLoggerAddress->setEnabled(listen && ui->edtLoggerGroup->text().trimmed().isEmpty());
    ui->cmbLoggerInterface->setEnabled(listen && !ui->edtLoggerGroup->text().trimmed().isEmpty());
    const QString error = listen ? listenOptionsOf(loggerSettings()).error : QString();
    ui->lblLoggerError->setText(error);
    ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(error.isEmpty());
}

void PreferencesDialog::onSourcesItemChanged(QListWidgetItem* item)
{
    // A lookup needs a source: the last ticked one cannot be unticked.
    if (item->checkState() != Qt::Checked && order().isEmpty()) {
        const QSignalBlocker quiet(ui->lstSources);
        item->setCheckState(Qt::Checked);
    }
}

void PreferencesDialog::moveCurrent(int step)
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

void PreferencesDialog::updateButtons()
{
    const int row = ui->lstSources->currentRow();
    ui->btnUp->setEnabled(row > 0);
    ui->btnDown->setEnabled(row >= 0 && row < ui->lstSources->count() - 1);
}

} // namespace quorlet
