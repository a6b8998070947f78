#include "ui/uQueue.h"

#include "envelope/IEnvelopeSession.h"
#include "log/LogReader.h"
#include "log/QslSelection.h"
#include "lookup/LookupChain.h"
#include "queue/AddressResolver.h"
#include "queue/BureauList.h"
#include "queue/QueueCsv.h"
#include "queue/QueueModel.h"
#include "ui/AccessibleWords.h"
#include "ui/MessageBoxes.h"
#include "ui/QueueOutput.h"
#include "ui_uQueue.h"

#include <QApplication>
#include <QCloseEvent>
#include <QColor>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QMenu>
#include <QPrinter>
#include <QSaveFile>
#include <QStyle>
#include <QTextDocument>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <set>

namespace quorlet {

namespace {

// Marks the rows whose envelope would lack a line: a warning sign before the destination and a
// tinted row. The words for a screen reader come from the model itself.
class IncompleteMarks : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        if ((role == Qt::DecorationRole && index.column() == queue::QueueModel::DestinationColumn) ||
            role == Qt::BackgroundRole) {
            if (!QIdentityProxyModel::data(index, queue::QueueModel::IncompleteRole).toBool())
                return QIdentityProxyModel::data(index, role);
            if (role == Qt::BackgroundRole)
                return QColor(255, 228, 196);
            return QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
        }
        return QIdentityProxyModel::data(index, role);
    }
};

bool writeAtomically(const QString& path, const QByteArray& bytes, QString* error)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    *error = file.errorString();
    return false;
}

// The destinations by name for a message; a long list is cut short so that the box fits the screen.
QString callList(const QList<queue::Destination>& destinations)
{
    constexpr qsizetype kNamed = 12;
    QStringList calls;
    for (const queue::Destination& d : destinations.first(std::min(kNamed, destinations.size())))
        calls.append(queue::QueueModel::destinationText(d));
    if (destinations.size() > kNamed)
        calls.append(TfrmQueue::tr("and %n more", nullptr, int(destinations.size() - kNamed)));
    return calls.join(QStringLiteral(", "));
}

} // namespace

TfrmQueue::TfrmQueue(QueueServices services, QWidget* parent)
    : QWidget(parent, Qt::Window), ui(std::make_unique<Ui::TfrmQueue>()), m_services(std::move(services))
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("frmQueue"));
    m_model = new queue::QueueModel(this);
    auto* marks = new IncompleteMarks(this);
    marks->setSourceModel(m_model);
    ui->tblQueue->setModel(marks);
    ui->tblQueue->horizontalHeader()->setSectionResizeMode(queue::QueueModel::SourceColumn, QHeaderView::Stretch);
    // Column widths from the first rows only: measuring thousands would hold up the window.
    ui->tblQueue->horizontalHeader()->setResizeContentsPrecision(100);
    ui->tblQueue->verticalHeader()->hide();
    ui->tblQueue->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                  QAbstractItemView::AnyKeyPressed);
    const QDate today = QDateTime::currentDateTimeUtc().date();
    ui->dteFrom->setDate(today.addMonths(-1));
    ui->dteTo->setDate(today);
    ui->lblLookups->hide();
    announceChanges(ui->pbLookups, tr("Address lookups"));
    ui->pbLookups->hide();
    ui->btnCancelLookups->hide();

    if (m_services.chain) {
        m_resolver = new queue::AddressResolver(*m_services.chain, this);
        connect(m_resolver, &queue::AddressResolver::destinationResolved, this, &TfrmQueue::addressFound);
        connect(m_resolver, &queue::AddressResolver::routedToManager, this, &TfrmQueue::routedToManager);
        connect(m_resolver, &queue::AddressResolver::progress, this, [this](int done, int total) {
            ui->pbLookups->setRange(0, total);
            ui->pbLookups->setValue(done);
        });
        connect(m_resolver, &queue::AddressResolver::finished, this, &TfrmQueue::lookupsEnded);
    }
    connect(m_model, &queue::QueueModel::addressEdited, this, &TfrmQueue::addressEdited);

    connect(ui->cbxFilter, &QComboBox::currentIndexChanged, this, &TfrmQueue::selectionChanged);
    connect(ui->chkDateRange, &QCheckBox::toggled, this, [this](bool on) {
        ui->dteFrom->setEnabled(on);
        ui->dteTo->setEnabled(on);
        selectionChanged();
    });
    connect(ui->dteFrom, &QDateEdit::dateChanged, this, [this] {
        if (ui->chkDateRange->isChecked())
            selectionChanged();
    });
    connect(ui->dteTo, &QDateEdit::dateChanged, this, [this] {
        if (ui->chkDateRange->isChecked())
            selectionChanged();
    });
    connect(ui->btnCancelLookups, &QPushButton::clicked, this, &TfrmQueue::cancelLookups);
    connect(ui->btnPrintEnvelopes, &QPushButton::clicked, this, &TfrmQueue::printEnvelopes);
    connect(ui->btnExportPdf, &QPushButton::clicked, this, [this] {
        const QString path =
            askSavePath(tr("Export the envelopes as PDF"), tr("PDF files (*.pdf)"), QStringLiteral("pdf"));
        if (!path.isEmpty())
            exportEnvelopesPdf(path);
    });
    connect(ui->btnExportCsv, &QPushButton::clicked, this, [this] {
        const QString path = askSavePath(tr("Export the queue as CSV"), tr("CSV files (*.csv)"), QStringLiteral("csv"));
        if (!path.isEmpty())
            exportCsv(path);
    });
    auto* labelKinds = new QMenu(ui->btnPrintLabels);
    labelKinds->setObjectName(QStringLiteral("mnuLabelKinds"));
    connect(labelKinds->addAction(tr("&Address labels…")), &QAction::triggered, this, &TfrmQueue::printAddressLabels);
    connect(labelKinds->addAction(tr("&QSO labels…")), &QAction::triggered, this, &TfrmQueue::printQsoLabels);
    ui->btnPrintLabels->setMenu(labelKinds);
    connect(ui->btnMarkSent, &QPushButton::clicked, this,
            [this] { markSent(ui->cbxVia->currentIndex() == 1 ? adif::SentVia::Bureau : adif::SentVia::Direct); });
    connect(ui->cbxVia, &QComboBox::currentIndexChanged, this, &TfrmQueue::updateButtons);
    connect(ui->btnPrintBureauList, &QPushButton::clicked, this, &TfrmQueue::printBureauList);
    connect(ui->btnExportBureauList, &QPushButton::clicked, this, [this] {
        const QString path = askSavePath(tr("Export the bureau list"), tr("CSV files (*.csv);;PDF files (*.pdf)"),
                                         QStringLiteral("csv"));
        if (!path.isEmpty())
            exportBureauList(path);
    });
    updateButtons();
}

TfrmQueue::~TfrmQueue()
{
    if (m_resolver)
        m_resolver->cancel();
    // The table commits an open editor while it goes, after this part of the window is gone.
    m_model->disconnect(this);
}

void TfrmQueue::closeEvent(QCloseEvent* event)
{
    // Nobody waits for the addresses of a queue that is not shown.
    cancelLookups();
    QWidget::closeEvent(event);
}

void TfrmQueue::cancelLookups()
{
    if (m_resolver)
        m_resolver->cancel();
}

// ---- The log and its rows ------------------------------------------------------------------------

void TfrmQueue::openLog(const QString& path)
{
    if (m_resolver)
        m_resolver->cancel();
    if (path != m_path) {
        m_found.clear();
        m_routes.clear();
        m_edited.clear();
    }
    m_path = path;
    m_log = {};
    m_model->setDestinations({});
    m_loading = true;
    ui->lblLog->setText(tr("Reading %1…").arg(QFileInfo(path).fileName()));
    updateButtons();
    // A big log takes a while to read and to group: the window stays usable meanwhile.
    const adif::QsoSelection chosen = selection();
    inBackground(
        [path, chosen] {
            Grouped grouped;
            grouped.read = adif::readLog(path);
            if (grouped.read.ok())
                grouped.destinations = queue::buildDestinations(grouped.read.log.records,
                                                                adif::selectQsos(grouped.read.log.records, chosen));
            return grouped;
        },
        [this](Grouped grouped) { logRead(std::move(grouped)); });
}

void TfrmQueue::inBackground(std::function<Grouped()> work, std::function<void(Grouped)> done)
{
    // The newest request wins: the answer of one made before it is dropped.
    const int generation = ++m_generation;
    auto* watcher = new QFutureWatcher<Grouped>(this);
    connect(watcher, &QFutureWatcher<Grouped>::finished, this, [this, watcher, generation, done] {
        watcher->deleteLater();
        if (generation == m_generation)
            done(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(std::move(work)));
}

void TfrmQueue::logRead(Grouped grouped)
{
    m_loading = false;
    if (!grouped.read.ok()) {
        ui->lblLog->setText(tr("%1 cannot be read").arg(QFileInfo(m_path).fileName()));
        updateButtons();
        MessageBox::error(
            this, tr("The log %1 cannot be read: %2").arg(QDir::toNativeSeparators(m_path), grouped.read.error));
        emit loaded(false);
        return;
    }
    m_log = std::move(grouped.read.log);
    ui->lblLog->setText(QFileInfo(m_path).fileName());
    showDestinations(std::move(grouped.destinations));
    emit loaded(true);
}

adif::QsoSelection TfrmQueue::selection() const
{
    adif::QsoSelection chosen;
    static const adif::QslFilter filters[] = {adif::QslFilter::Requested, adif::QslFilter::Received,
                                              adif::QslFilter::Unsent};
    chosen.filter = filters[std::clamp(ui->cbxFilter->currentIndex(), 0, 2)];
    if (ui->chkDateRange->isChecked()) {
        chosen.from = ui->dteFrom->date();
        chosen.to = ui->dteTo->date();
    }
    return chosen;
}

void TfrmQueue::selectionChanged()
{
    if (m_loading || m_path.isEmpty())
        return;
    if (m_resolver)
        m_resolver->cancel();
    const QList<adif::LogRecord> records = m_log.records; // shared, read by both threads
    const adif::QsoSelection chosen = selection();
    inBackground(
        [records, chosen] {
            Grouped grouped;
            grouped.destinations = queue::buildDestinations(records, adif::selectQsos(records, chosen));
            return grouped;
        },
        [this](Grouped grouped) { showDestinations(std::move(grouped.destinations)); });
}

void TfrmQueue::showDestinations(QList<queue::Destination> destinations)
{
    // Where a source sent a station's cards before, and what was found or typed for it, still holds.
    for (auto route = m_routes.cbegin(); route != m_routes.cend(); ++route) {
        const auto station = std::find_if(destinations.cbegin(), destinations.cend(), [&](const queue::Destination& d) {
            return !d.manager && d.callsign == route.key();
        });
        if (station != destinations.cend())
            queue::routeToManager(destinations, station - destinations.cbegin(), route.value());
    }
    for (queue::Destination& d : destinations) {
        const auto found = m_found.constFind(d.callsign);
        if (found != m_found.cend() && (d.source != u"log" || d.incomplete)) {
            d.address = found->first;
            d.source = found->second;
            d.incomplete = queue::isIncomplete(d.address);
        }
    }
    m_model->setDestinations(destinations);
    ui->tblQueue->resizeColumnsToContents();
    updateButtons();
    emit rowsShown();
    startLookups();
}

void TfrmQueue::startLookups()
{
    if (!m_resolver)
        return;
    QList<queue::Destination> toResolve;
    m_lookupRows.clear();
    const QList<queue::Destination>& rows = m_model->destinations();
    for (int row = 0; row < rows.size(); ++row) {
        if (m_found.contains(rows.at(row).callsign))
            continue;
        toResolve.append(rows.at(row));
        m_lookupRows.append(row);
    }
    if (toResolve.isEmpty())
        return;
    ui->pbLookups->setRange(0, 0);
    ui->lblLookups->show();
    ui->pbLookups->show();
    ui->btnCancelLookups->show();
    m_resolver->start(toResolve);
}

void TfrmQueue::addressFound(int index, const StationAddress& address, const QString& source)
{
    const int row = m_lookupRows.value(index, -1);
    if (row < 0)
        return;
    m_model->setAddress(row, address, source);
    // A source's answer is kept for the filters to come; the log and the book give theirs again at once.
    const QString book = queue::AddressResolver::tr("address book");
    if (source != u"log" && !source.startsWith(u"log,") && source != book && !source.startsWith(book + u','))
        m_found.insert(m_model->destination(row).callsign, {address, source});
}

void TfrmQueue::routedToManager(int index, const QString& manager)
{
    const int row = m_lookupRows.value(index, -1);
    if (row < 0)
        return;
    const queue::Destination station = m_model->destination(row);
    // A station the user is typing or has typed an address for keeps it; the manager's address is
    // then no business of its row.
    const QWidget* focus = QApplication::focusWidget();
    const bool editing =
        focus && ui->tblQueue->viewport()->isAncestorOf(focus) && ui->tblQueue->currentIndex().row() == row;
    const int rowsBefore = m_model->rowCount();
    const bool selected = ui->tblQueue->selectionModel()->isRowSelected(row, {});
    const std::optional<int> to =
        editing || m_edited.contains(station.callsign) ? std::nullopt : m_model->routeToManager(row, manager);
    if (!to) {
        m_lookupRows[index] = -1;
        return;
    }
    m_routes.insert(station.callsign, manager);
    const bool newRow = m_model->rowCount() == rowsBefore;
    for (int& r : m_lookupRows) {
        if (r == row) {
            r = *to;
        } else if (r >= 0) {
            if (r > row)
                --r;
            if (newRow && r >= *to)
                ++r;
        }
    }
    if (selected)
        ui->tblQueue->selectionModel()->select(ui->tblQueue->model()->index(*to, 0),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void TfrmQueue::lookupsEnded(bool cancelled)
{
    ui->lblLookups->hide();
    ui->pbLookups->hide();
    ui->btnCancelLookups->hide();
    emit lookupsFinished(cancelled);
}

void TfrmQueue::addressEdited(int row, AddressLine line, const QString& text)
{
    const queue::Destination d = m_model->destination(row);
    m_found.insert(d.callsign, {d.address, d.source});
    if (!d.manager)
        m_edited.insert(d.callsign);
    if (!m_services.chain)
        return;
    if (!m_services.chain->correct(d.callsign, line, text)) {
        IAddressBook* book = m_services.chain->addressBook();
        MessageBox::warning(this, tr("Your correction for %1 could not be kept in the address book: %2")
                                      .arg(d.callsign, book ? book->lastError() : tr("there is no address book")));
    }
}

void TfrmQueue::updateButtons()
{
    const bool rows = m_model->rowCount() > 0;
    for (QPushButton* button : {ui->btnPrintEnvelopes, ui->btnExportPdf, ui->btnExportCsv, ui->btnPrintLabels,
                                ui->btnMarkSent, ui->btnPrintBureauList, ui->btnExportBureauList})
        button->setEnabled(rows);
    const bool bureau = ui->cbxVia->currentIndex() == 1;
    ui->lblBureau->setVisible(bureau);
    ui->btnPrintBureauList->setVisible(bureau);
    ui->btnExportBureauList->setVisible(bureau);
}

QList<queue::Destination> TfrmQueue::selectedDestinations() const
{
    std::set<int> rows;
    if (const QItemSelectionModel* selection = ui->tblQueue->selectionModel()) {
        for (const QModelIndex& index : selection->selectedIndexes())
            rows.insert(index.row());
    }
    if (rows.empty())
        return m_model->destinations();
    QList<queue::Destination> chosen;
    for (int row : rows)
        chosen.append(m_model->destination(row));
    return chosen;
}

// ---- Output --------------------------------------------------------------------------------------

std::optional<QList<queue::Destination>> TfrmQueue::completeSelection(const QString& refusal)
{
    const QList<queue::Destination> chosen = selectedDestinations();
    if (chosen.isEmpty()) {
        MessageBox::warning(this, tr("There is nothing to make: the queue is empty."));
        return std::nullopt;
    }
    QList<queue::Destination> incomplete;
    for (const queue::Destination& d : chosen) {
        if (d.incomplete)
            incomplete.append(d);
    }
    if (!incomplete.isEmpty()) {
        // A blank line would send the card nowhere: nothing is made until the lines are there.
        MessageBox::warning(this, refusal.arg(callList(incomplete)));
        return std::nullopt;
    }
    return chosen;
}

std::optional<QList<QStringList>> TfrmQueue::envelopesToMake()
{
    const auto chosen = completeSelection(tr("No envelope was made: the address of %1 is incomplete. Fill in the "
                                             "missing lines in the table first."));
    if (!chosen)
        return std::nullopt;
    const bool printCallsign = m_services.printCallsign && m_services.printCallsign();
    QList<QStringList> envelopes;
    for (const queue::Destination& d : *chosen)
        envelopes.append(envelopeRows(d, printCallsign));
    return envelopes;
}

bool TfrmQueue::printAddressLabels()
{
    if (!m_services.printAddressLabels)
        return false;
    const auto chosen = completeSelection(tr("No label was made: the address of %1 is incomplete. Fill in the "
                                             "missing lines in the table first."));
    if (!chosen)
        return false;
    m_services.printAddressLabels(this, addressLabels(*chosen, m_services.printCallsign && m_services.printCallsign()));
    return true;
}

bool TfrmQueue::printQsoLabels()
{
    const QList<queue::Destination> chosen = selectedDestinations();
    if (!m_services.printQsoLabels || chosen.isEmpty())
        return false;
    m_services.printQsoLabels(this, qsoGroups(m_log.records, chosen));
    return true;
}

IEnvelopeSession* TfrmQueue::envelopeSession()
{
    IEnvelopeSession* session = m_services.envelope ? m_services.envelope() : nullptr;
    if (!session)
        MessageBox::warning(this, tr("No envelope can be made: no envelope document is open in LibreOffice."));
    return session;
}

bool TfrmQueue::printEnvelopes()
{
    IEnvelopeSession* session = envelopeSession();
    const std::optional<QList<QStringList>> envelopes = session ? envelopesToMake() : std::nullopt;
    if (!envelopes)
        return false;
    const QString printer = m_services.choosePrinter ? m_services.choosePrinter(this) : QString();
    if (printer.isEmpty())
        return false;
    QString error;
    if (!session->printEnvelopes(*envelopes, printer, &error)) {
        MessageBox::error(this, tr("The envelopes could not be printed on %1: %2").arg(printer, error));
        return false;
    }
    return true;
}

bool TfrmQueue::exportEnvelopesPdf(const QString& pdfPath)
{
    IEnvelopeSession* session = envelopeSession();
    const std::optional<QList<QStringList>> envelopes = session ? envelopesToMake() : std::nullopt;
    if (!envelopes)
        return false;
    QString error;
    if (!session->exportEnvelopesPdf(*envelopes, pdfPath, &error)) {
        MessageBox::error(
            this, tr("The envelopes could not be written to %1: %2").arg(QDir::toNativeSeparators(pdfPath), error));
        return false;
    }
    return true;
}

bool TfrmQueue::exportCsv(const QString& csvPath)
{
    QString error;
    if (!writeAtomically(csvPath, queue::destinationsCsv(selectedDestinations()), &error)) {
        MessageBox::error(this, tr("%1 could not be written: %2").arg(QDir::toNativeSeparators(csvPath), error));
        return false;
    }
    return true;
}

bool TfrmQueue::markSent(adif::SentVia via)
{
    const QList<queue::Destination> chosen = selectedDestinations();
    QList<qsizetype> records;
    for (const queue::Destination& d : chosen) {
        for (const queue::QueuedQso& q : d.qsos)
            records.append(q.record);
    }
    if (records.isEmpty() || m_loading)
        return false;
    const QString how = via == adif::SentVia::Bureau ? tr("via the bureau") : tr("direct");
    if (!MessageBox::confirm(
            this,
            tr("Mark %n QSO(s) of %1 as sent %2, today?", nullptr, int(records.size())).arg(callList(chosen), how)))
        return false;
    const QString error = adif::markSent(m_log, records, QDateTime::currentDateTimeUtc().date(), via);
    if (!error.isEmpty()) {
        MessageBox::error(this, tr("Nothing was marked sent: %1").arg(error));
        return false;
    }
    openLog(m_path); // the log as it is now, with those QSOs no longer owed
    return true;
}

bool TfrmQueue::printBureauList()
{
    const QString printer = m_services.choosePrinter ? m_services.choosePrinter(this) : QString();
    if (printer.isEmpty())
        return false;
    QPrinter device;
    device.setPrinterName(printer);
    if (!device.isValid()) {
        MessageBox::error(this, tr("The bureau list could not be printed: there is no printer %1").arg(printer));
        return false;
    }
    QTextDocument document;
    document.setHtml(queue::bureauListHtml(queue::bureauOrder(selectedDestinations()), tr("QSL cards via the bureau")));
    document.print(&device);
    return true;
}

bool TfrmQueue::exportBureauList(const QString& path)
{
    const QList<queue::Destination> list = queue::bureauOrder(selectedDestinations());
    if (!path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) {
        QString error;
        if (writeAtomically(path, queue::bureauListCsv(list), &error))
            return true;
        MessageBox::error(this, tr("%1 could not be written: %2").arg(QDir::toNativeSeparators(path), error));
        return false;
    }
    QPrinter device(QPrinter::HighResolution);
    device.setOutputFormat(QPrinter::PdfFormat);
    device.setOutputFileName(path);
    QTextDocument document;
    document.setHtml(queue::bureauListHtml(list, tr("QSL cards via the bureau")));
    document.print(&device);
    if (!QFileInfo::exists(path)) {
        MessageBox::error(this, tr("%1 could not be written").arg(QDir::toNativeSeparators(path)));
        return false;
    }
    return true;
}

QString TfrmQueue::askSavePath(const QString& caption, const QString& filter, const QString& suffix)
{
    QFileDialog dialog(this, caption, QFileInfo(m_path).absolutePath(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(suffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

} // namespace quorlet
