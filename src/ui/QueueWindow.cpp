#include "ui/QueueWindow.h"

#include "control/QueueOutput.h"
#include "envelope/EnvelopeController.h"
#include "envelope/IEnvelopeSession.h"
#include "log/LogReader.h"
#include "log/QslSelection.h"
#include "lookup/LookupChain.h"
#include "queue/AddressResolver.h"
#include "queue/BureauList.h"
#include "queue/LiveLog.h"
#include "queue/QueueCsv.h"
#include "queue/QueueModel.h"
#include "ui/AccessibleWords.h"
#include "ui/MessageBoxes.h"
#include "ui/QueueTable.h"
#include "ui_QueueWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPrinter>
#include <QSaveFile>
#include <QTextDocument>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <set>
#include <utility>

namespace quorlet {

namespace {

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
        calls.append(QueueWindow::tr("and %n more", nullptr, int(destinations.size() - kNamed)));
    return calls.join(QStringLiteral(", "));
}

// "1 envelope", "48 envelopes": the program has no translations that would pick the form.
QString counted(qsizetype n, const QString& one, const QString& many)
{
    return n == 1 ? one : many.arg(n);
}

const char* const kNoEnvelope =
    QT_TRANSLATE_NOOP("quorlet::QueueWindow", "No envelope was made: the address of %1 is incomplete. Fill in the "
                                              "missing lines in the table first.");

QString fileName(const QString& path)
{
    return QFileInfo(path).fileName();
}

// Station rows moved to the QSL manager a source named for them.
void applyRoutes(QList<queue::Destination>& destinations, const QHash<QString, QString>& routes)
{
    for (auto route = routes.cbegin(); route != routes.cend(); ++route) {
        const auto station = std::find_if(destinations.cbegin(), destinations.cend(), [&](const queue::Destination& d) {
            return !d.manager && d.callsign == route.key();
        });
        if (station != destinations.cend())
            queue::routeToManager(destinations, station - destinations.cbegin(), route.value());
    }
}

// Whether `rows` has a destination that `before` had not.
bool hasNewcomers(const QList<queue::Destination>& rows, const QList<queue::Destination>& before)
{
    QSet<QString> known;
    for (const queue::Destination& d : before)
        known.insert(queue::destinationKey(d));
    return std::any_of(rows.cbegin(), rows.cend(),
                       [&](const queue::Destination& d) { return !known.contains(queue::destinationKey(d)); });
}

// A big log's records and rows take a while to free: the window's thread hands them to the pool.
void discardOffThread(adif::LogFile log, QList<queue::Destination> rows)
{
    (void)QtConcurrent::run([log = std::move(log), rows = std::move(rows)]() mutable {
        log = {};
        rows = {};
    });
}

} // namespace

QueueWindow::QueueWindow(QueueServices services, QWidget* parent)
    : QWidget(parent, Qt::Window), ui(std::make_unique<Ui::QueueWindow>()), m_services(std::move(services))
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("frmQueue"));
    m_model = new queue::QueueModel(this);
    m_table = new QueueTable(m_model, this);
    ui->tblQueue->setModel(m_table);
    ui->tblQueue->horizontalHeader()->setSectionResizeMode(queue::QueueModel::SourceColumn, QHeaderView::Stretch);
    // Column widths from the first rows only: measuring thousands would hold up the window.
    ui->tblQueue->horizontalHeader()->setResizeContentsPrecision(100);
    ui->tblQueue->verticalHeader()->hide();
    // A click on a column's title sorts by it; until then the rows are in the order of their calls.
    ui->tblQueue->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    ui->tblQueue->setSortingEnabled(true);
    connect(ui->edtSearch, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_table->setSearch(text);
        updateRowCount();
        updateButtons();
    });
    // What the buttons can do follows the rows shown and selected, and their addresses.
    for (auto changed : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(m_table, changed, this, [this] {
            updateRowCount();
            updateButtons();
        });
    connect(m_table, &QAbstractItemModel::modelReset, this, [this] {
        updateRowCount();
        updateButtons();
    });
    connect(m_table, &QAbstractItemModel::layoutChanged, this, &QueueWindow::updateButtons);
    connect(m_table, &QAbstractItemModel::dataChanged, this, [this] {
        updateButtons();
        showSourcesNotice();
    });
    connect(ui->tblQueue->selectionModel(), &QItemSelectionModel::selectionChanged, this, &QueueWindow::updateButtons);
    for (auto [button, filter] : {std::pair{ui->btnShowRequested, 0}, {ui->btnShowReceived, 1}, {ui->btnShowUnsent, 2}})
        connect(button, &QPushButton::clicked, this,
                [this, filter = filter] { ui->cbxFilter->setCurrentIndex(filter); });
    connect(ui->btnShowAllDates, &QPushButton::clicked, ui->chkDateRange,
            [this] { ui->chkDateRange->setChecked(false); });
    ui->btnMarkMadeSent->hide();
    // The bureau buttons come and go with Sent via: their row keeps its place, so that nothing moves
    // under the mouse.
    for (QWidget* bureau : {static_cast<QWidget*>(ui->lblBureau), static_cast<QWidget*>(ui->btnPrintBureauList),
                            static_cast<QWidget*>(ui->btnExportBureauList)}) {
        QSizePolicy policy = bureau->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        bureau->setSizePolicy(policy);
    }
    ui->lblLog->installEventFilter(this);
    connect(ui->btnMarkMadeSent, &QPushButton::clicked, this, [this] { markMadeSent(chosenVia()); });
    ui->tblQueue->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                  QAbstractItemView::AnyKeyPressed);
    const QDate today = QDateTime::currentDateTimeUtc().date();
    ui->dteFrom->setDate(today.addMonths(-1));
    ui->dteTo->setDate(today);
    ui->lblLookups->hide();
    announceChanges(ui->pbLookups, tr("Address lookups"));
    announceChanges(ui->lblCounts, tr("QSO counts"));
    announceChanges(ui->lblSources, tr("Lookup sources"));
    ui->lblSources->hide();
    ui->btnLogin->hide();
    if (m_services.login) {
        // The main window's Ctrl+L works here too: this is where the missing addresses show.
        auto* login = new QAction(tr("Login…"), this);
        login->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
        addAction(login);
        connect(login, &QAction::triggered, this, [this] { m_services.login(); });
        connect(ui->btnLogin, &QPushButton::clicked, login, &QAction::trigger);
    }
    ui->pbLookups->hide();
    ui->btnCancelLookups->hide();
    ui->lblEnvelopes->hide();
    ui->pbEnvelopes->hide();
    ui->btnCancelEnvelopes->hide();
    announceChanges(ui->pbEnvelopes, tr("Envelopes made"));
    announceChanges(ui->lblEnvelopes, tr("Envelopes"));
    connect(ui->btnCancelEnvelopes, &QPushButton::clicked, this, &QueueWindow::cancelEnvelopes);

    if (m_services.chain) {
        m_resolver = new queue::AddressResolver(*m_services.chain, this);
        connect(m_resolver, &queue::AddressResolver::destinationResolved, this, &QueueWindow::addressFound);
        connect(m_resolver, &queue::AddressResolver::routedToManager, this, &QueueWindow::routedToManager);
        connect(m_resolver, &queue::AddressResolver::progress, this, [this](int done, int total) {
            ui->pbLookups->setRange(0, total);
            ui->pbLookups->setValue(done);
        });
        connect(m_resolver, &queue::AddressResolver::finished, this, &QueueWindow::lookupsEnded);
        connect(m_resolver, &queue::AddressResolver::reachChanged, this, &QueueWindow::showSourcesNotice);
        connect(m_services.chain, &LookupChain::loginChanged, this,
                [this](LookupSource, bool loggedIn) { loginChanged(loggedIn); });
    }
    connect(m_model, &queue::QueueModel::addressEdited, this, &QueueWindow::addressEdited);
    m_watcher = new queue::LogWatcher(this);
    connect(m_watcher, &queue::LogWatcher::changed, this, &QueueWindow::reloadLog);
    // A reload that came while the user typed in the table is shown once the typing is committed.
    connect(ui->tblQueue->itemDelegate(), &QAbstractItemDelegate::closeEditor, this, [this] {
        QTimer::singleShot(0, this, [this] {
            if (m_heldReload && !typingInTable()) {
                Grouped held = std::move(*m_heldReload);
                m_heldReload.reset();
                applyReload(std::move(held));
            }
        });
    });

    connect(ui->cbxFilter, &QComboBox::currentIndexChanged, this, &QueueWindow::selectionChanged);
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
    connect(ui->btnCancelLookups, &QPushButton::clicked, this, &QueueWindow::cancelLookups);
    connect(ui->btnPrintEnvelopes, &QPushButton::clicked, this, &QueueWindow::printEnvelopes);
    // Each output that asks for a file first refuses before asking when it can make nothing.
    connect(ui->btnExportPdf, &QPushButton::clicked, this, [this] {
        if (!envelopeSession() || !addressedSelection(tr(kNoEnvelope)))
            return;
        const QString path =
            askSavePath(tr("Export the envelopes as PDF"), tr("PDF files (*.pdf)"), QStringLiteral("pdf"));
        if (!path.isEmpty())
            exportEnvelopesPdf(path);
    });
    connect(ui->btnExportCsv, &QPushButton::clicked, this, [this] {
        if (!someRowChosen(tr("There is nothing to export")))
            return;
        const QString path = askSavePath(tr("Export the queue as CSV"), tr("CSV files (*.csv)"), QStringLiteral("csv"));
        if (!path.isEmpty())
            exportCsv(path);
    });
    auto* labelKinds = new QMenu(ui->btnPrintLabels);
    labelKinds->setObjectName(QStringLiteral("mnuLabelKinds"));
    m_addressLabels = labelKinds->addAction(tr("&Address labels…"));
    connect(m_addressLabels, &QAction::triggered, this, &QueueWindow::printAddressLabels);
    connect(labelKinds->addAction(tr("&QSO labels…")), &QAction::triggered, this, &QueueWindow::printQsoLabels);
    ui->btnPrintLabels->setMenu(labelKinds);
    connect(ui->btnMarkSent, &QPushButton::clicked, this, [this] { markSent(chosenVia()); });
    connect(ui->cbxVia, &QComboBox::currentIndexChanged, this, &QueueWindow::updateButtons);
    connect(ui->btnPrintBureauList, &QPushButton::clicked, this, &QueueWindow::printBureauList);
    connect(ui->btnExportBureauList, &QPushButton::clicked, this, [this] {
        if (!someRowChosen(tr("There is no bureau list to export")))
            return;
        const QString path = askSavePath(tr("Export the bureau list"), tr("CSV files (*.csv);;PDF files (*.pdf)"),
                                         QStringLiteral("csv"));
        if (!path.isEmpty())
            exportBureauList(path);
    });
    updateButtons();
}

QueueWindow::~QueueWindow()
{
    if (m_resolver)
        m_resolver->cancel();
    // Their outcome would have no window to go to.
    if (m_makingEnvelopes)
        cancelEnvelopes();
    // The table commits an open editor while it goes, after this part of the window is gone.
    m_model->disconnect(this);
}

void QueueWindow::closeEvent(QCloseEvent* event)
{
    switch (askBeforeLeaving(Leaving::CloseQueue)) {
    case LeaveAnswer::Stay:
        event->ignore();
        return;
    case LeaveAnswer::AfterEnvelopes:
        event->ignore();
        connect(this, &QueueWindow::envelopesDone, this, &QWidget::close,
                Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
        return;
    case LeaveAnswer::Go:
        break;
    }
    // Nobody waits for the addresses of a queue that is not shown, nor for its log's changes or a read
    // still going: the next Open reads it anew.
    cancelLookups();
    ++m_generation;
    m_busy = false;
    m_recheck = false;
    // Nor for envelopes the user can no longer see being made: nothing more leaves for the printer or
    // the file.
    if (m_makingEnvelopes)
        cancelEnvelopes();
    m_watcher->watch({}, {});
    m_heldReload.reset();
    QWidget::closeEvent(event);
}

void QueueWindow::setLogText(const QString& text)
{
    m_logText = text;
    ui->lblLog->setText(ui->lblLog->fontMetrics().elidedText(text, Qt::ElideMiddle, ui->lblLog->width()));
}

bool QueueWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The log's name gives way to the controls beside it, cut short in the middle.
    if (watched == ui->lblLog && event->type() == QEvent::Resize)
        setLogText(m_logText);
    return QWidget::eventFilter(watched, event);
}

void QueueWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitColumns();
}

void QueueWindow::cancelLookups()
{
    if (m_resolver)
        m_resolver->cancel();
}

// ---- The log and its rows ------------------------------------------------------------------------

void QueueWindow::openLog(const QString& path)
{
    if (m_resolver)
        m_resolver->cancel();
    const bool another = path != m_path;
    if (another) {
        m_found.clear();
        m_routes.clear();
        m_edited.clear();
        m_typed.clear();
        setDone({});
        // The offer's QSOs are those of the log read before (the caller asked about it): it goes with it.
        m_offer.clear();
        m_offerBase.reset();
    } else if (!m_offer.isEmpty() && !m_offerBase && !m_loading) {
        // The same log read anew: the offer follows its QSOs into it.
        m_offerBase = m_log.records;
    }
    showOffer();
    m_heldReload.reset();
    m_watcher->watch(path, {});
    m_path = path;
    adif::LogFile oldLog = std::exchange(m_log, {});
    QList<queue::Destination> oldRows = m_model->destinations();
    m_counts = {};
    ui->lblCounts->clear();
    m_model->setDestinations({});
    discardOffThread(std::move(oldLog), std::move(oldRows));
    m_loading = true;
    if (another)
        resetView();
    showSourcesNotice();
    setLogText(tr("Reading %1…").arg(fileName(path)));
    ui->lblLog->setToolTip(QDir::toNativeSeparators(path));
    updateButtons();
    // A big log takes a while to read and to group: the window stays usable meanwhile.
    const adif::QsoSelection chosen = selection();
    inBackground(
        [path, chosen] {
            Grouped grouped;
            grouped.seen = queue::diskIdentity(path);
            grouped.read = adif::readLog(path);
            if (grouped.read.ok()) {
                grouped.destinations =
                    queue::buildDestinations(grouped.read.log.records, adif::selectQsos(grouped.read.log, chosen));
                grouped.counts = adif::countQsos(grouped.read.log, chosen);
            }
            return grouped;
        },
        [this](Grouped grouped) { logRead(std::move(grouped)); });
}

void QueueWindow::inBackground(std::function<Grouped()> work, std::function<void(Grouped)> done)
{
    // The newest request wins: the answer of one made before it is dropped.
    const int generation = ++m_generation;
    // A change of the log that the dropped answer would have shown is looked for again.
    m_recheck = m_recheck || m_busy;
    m_busy = true;
    auto* watcher = new QFutureWatcher<Grouped>(this);
    connect(watcher, &QFutureWatcher<Grouped>::finished, this, [this, watcher, generation, done] {
        watcher->deleteLater();
        if (generation != m_generation)
            return;
        m_busy = false;
        done(watcher->result());
        if (m_recheck && !m_busy) {
            m_recheck = false;
            m_watcher->check();
        }
    });
    watcher->setFuture(QtConcurrent::run(std::move(work)));
}

void QueueWindow::logRead(Grouped grouped)
{
    m_loading = false;
    m_watcher->setKnown(grouped.seen);
    if (!grouped.read.ok()) {
        setLogText(tr("%1 cannot be read").arg(fileName(m_path)));
        updateButtons();
        MessageBox::error(
            this, tr("The log %1 cannot be read: %2").arg(QDir::toNativeSeparators(m_path), grouped.read.error));
        emit loaded(false);
        return;
    }
    m_log = std::move(grouped.read.log);
    if (m_offerBase) {
        m_offer.follow(*m_offerBase, m_log.records);
        m_offerBase.reset();
    }
    showOffer();
    setLogText(fileName(m_path));
    showDestinations(std::move(grouped.destinations), grouped.counts);
    emit loaded(true);
}

void QueueWindow::reloadLog()
{
    if (m_path.isEmpty())
        return;
    if (m_busy) {
        m_recheck = true; // one read at a time: the log is looked at again when this one is done
        return;
    }
    const QString path = m_path;
    const adif::QsoSelection chosen = selection();
    // What the rows hold now is laid over the new ones in the background too: shared, not copied.
    const QList<queue::Destination> before = m_model->destinations();
    const QHash<QString, QString> routes = m_routes;
    inBackground(
        [path, chosen, before, routes] {
            Grouped grouped;
            grouped.seen = queue::diskIdentity(path);
            grouped.read = adif::readLogSoFar(path, &grouped.waiting);
            if (grouped.read.ok()) {
                grouped.destinations =
                    queue::buildDestinations(grouped.read.log.records, adif::selectQsos(grouped.read.log, chosen));
                grouped.counts = adif::countQsos(grouped.read.log, chosen);
                applyRoutes(grouped.destinations, routes);
                queue::carryAddresses(grouped.destinations, before);
                grouped.newcomers = hasNewcomers(grouped.destinations, before);
            }
            return grouped;
        },
        [this](Grouped grouped) { logReloaded(std::move(grouped)); });
}

void QueueWindow::logReloaded(Grouped grouped)
{
    if (!grouped.read.ok()) {
        // Caught in the middle of a write, most likely: the rows read last stay until the next change.
        m_watcher->setKnown(grouped.seen);
        setLogText(tr("%1 (changed, cannot be read now)").arg(fileName(m_path)));
        ui->lblLog->setToolTip(QDir::toNativeSeparators(m_path) + u'\n' + grouped.read.error);
        return;
    }
    // A reset would take the cell being typed in away from the user.
    if (typingInTable()) {
        m_heldReload = std::move(grouped);
        return;
    }
    applyReload(std::move(grouped));
}

void QueueWindow::applyReload(Grouped grouped)
{
    m_loading = false;
    m_watcher->setKnown(grouped.seen);
    const TableChoice choice = tableChoice();
    // The offer's QSOs are pointed into the log as it is now; an append moves none of them and marks
    // none sent.
    if (m_offerBase) {
        m_offer.follow(*m_offerBase, grouped.read.log.records);
        m_offerBase.reset();
    } else if (!m_offer.isEmpty() && !grouped.read.log.bytes.startsWith(m_log.bytes)) {
        m_offer.follow(m_log.records, grouped.read.log.records);
    }
    showOffer();
    adif::LogFile oldLog = std::exchange(m_log, std::move(grouped.read.log));
    setLogText(fileName(m_path));
    ui->lblLog->setToolTip(QDir::toNativeSeparators(m_path));
    QList<queue::Destination> before = m_model->destinations();
    showDestinations(std::move(grouped.destinations), grouped.counts, &before, grouped.newcomers);
    restoreTableChoice(choice);
    discardOffThread(std::move(oldLog), std::move(before));
    emit reloaded();
}

bool QueueWindow::typingInTable() const
{
    // The window's focus widget, kept while another window is active: an editor left open there.
    const QWidget* focus = focusWidget();
    return focus && ui->tblQueue->viewport()->isAncestorOf(focus);
}

QueueWindow::TableChoice QueueWindow::tableChoice() const
{
    TableChoice choice;
    const auto keyOf = [this](const QModelIndex& shown) {
        return queue::destinationKey(m_model->destination(m_table->mapToSource(shown).row()));
    };
    if (const QItemSelectionModel* selection = ui->tblQueue->selectionModel()) {
        for (const QModelIndex& index : selection->selectedRows())
            choice.selected.append(keyOf(index));
    }
    if (const QModelIndex current = ui->tblQueue->currentIndex(); current.isValid()) {
        choice.current = keyOf(current);
        choice.currentColumn = current.column();
    }
    if (const QModelIndex top = ui->tblQueue->indexAt(QPoint(0, 0)); top.isValid())
        choice.top = keyOf(top);
    return choice;
}

void QueueWindow::restoreTableChoice(const TableChoice& choice)
{
    QSet<QString> wanted(choice.selected.cbegin(), choice.selected.cend());
    for (const QString& key : {choice.current, choice.top}) {
        if (!key.isEmpty())
            wanted.insert(key);
    }
    if (wanted.isEmpty())
        return;
    QHash<QString, int> rows;
    const QList<queue::Destination>& all = m_model->destinations();
    for (int row = 0; row < all.size() && rows.size() < wanted.size(); ++row) {
        if (const QString key = queue::destinationKey(all.at(row)); wanted.contains(key))
            rows.insert(key, row);
    }
    const auto shown = [&](const QString& key, int column) {
        const auto row = rows.constFind(key);
        return row == rows.cend() ? QModelIndex() : m_table->mapFromSource(m_model->index(*row, column));
    };
    QItemSelectionModel* selection = ui->tblQueue->selectionModel();
    if (const QModelIndex top = shown(choice.top, 0); top.isValid())
        ui->tblQueue->scrollTo(top, QAbstractItemView::PositionAtTop);
    if (const QModelIndex current = shown(choice.current, choice.currentColumn); current.isValid())
        selection->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
    QItemSelection rowsChosen;
    for (const QString& key : choice.selected) {
        if (const QModelIndex index = shown(key, 0); index.isValid())
            rowsChosen.select(index, index);
    }
    selection->select(rowsChosen, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

adif::QsoSelection QueueWindow::selection() const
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

void QueueWindow::selectionChanged()
{
    if (m_loading || m_path.isEmpty())
        return;
    if (m_resolver)
        m_resolver->cancel();
    if (m_heldReload) {
        // Grouped anew from the log as read before; the change is read again after.
        m_heldReload.reset();
        m_recheck = true;
    }
    const adif::LogFile log = m_log; // shared, read by both threads
    const adif::QsoSelection chosen = selection();
    inBackground(
        [log, chosen] {
            Grouped grouped;
            grouped.destinations = queue::buildDestinations(log.records, adif::selectQsos(log, chosen));
            grouped.counts = adif::countQsos(log, chosen);
            return grouped;
        },
        [this](Grouped grouped) { showDestinations(std::move(grouped.destinations), grouped.counts); });
}

void QueueWindow::showDestinations(QList<queue::Destination> destinations, const adif::QslCounts& counts,
                                   const QList<queue::Destination>* before, bool newcomers)
{
    m_counts = counts;
    ui->lblCounts->setText(adif::countsText(counts));
    // Where a source sent a station's cards before, and what was found or typed for it, still holds.
    applyRoutes(destinations, m_routes);
    for (queue::Destination& d : destinations) {
        const auto found = m_found.constFind(d.callsign);
        if (found != m_found.cend() && (d.source != u"log" || d.incomplete || m_typed.contains(d.callsign))) {
            d.address = found->first;
            d.source = found->second;
            d.incomplete = queue::isIncomplete(d.address);
        }
    }
    // The first rows of this log (the Open may have failed, and a reload read it) get their column widths.
    if (!before || m_contentWidths.size() != queue::QueueModel::ColumnCount) {
        m_model->setDestinations(destinations);
        ui->tblQueue->resizeColumnsToContents();
        m_contentWidths.clear();
        for (int column = 0; column < queue::QueueModel::ColumnCount; ++column)
            m_contentWidths.append(ui->tblQueue->columnWidth(column));
        fitColumns();
        showTableOrWhyEmpty();
        updateButtons();
        showSourcesNotice();
        emit rowsShown();
        startLookups();
        return;
    }

    // The same log read again (what the book and the sources gave laid over it already): the columns
    // keep their widths. A lookup run still going goes on with the rows where they are now, unless
    // there are new stations to ask about: then it starts again, as for a new filter.
    if (!newcomers && m_resolver && m_resolver->running()) {
        QHash<QString, int> newRows;
        for (int row = 0; row < destinations.size(); ++row)
            newRows.insert(queue::destinationKey(destinations.at(row)), row);
        for (int& row : m_lookupRows) {
            if (row >= 0 && row < before->size())
                row = newRows.value(queue::destinationKey(before->at(row)), -1);
        }
    }
    m_model->setDestinations(destinations);
    fitColumns();
    showTableOrWhyEmpty();
    updateButtons();
    showSourcesNotice();
    emit rowsShown();
    if (newcomers)
        startLookups();
}

void QueueWindow::resetView()
{
    // A filter, dates or a search kept from the last log would hide this one's rows without a word.
    const QSignalBlocker filter(ui->cbxFilter);
    const QSignalBlocker dates(ui->chkDateRange);
    ui->cbxFilter->setCurrentIndex(0);
    ui->chkDateRange->setChecked(false);
    ui->dteFrom->setEnabled(false);
    ui->dteTo->setEnabled(false);
    ui->edtSearch->clear();
}

void QueueWindow::startLookups()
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

void QueueWindow::addressFound(int index, const StationAddress& address, const QString& source)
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

void QueueWindow::routedToManager(int index, const QString& manager)
{
    const int row = m_lookupRows.value(index, -1);
    if (row < 0)
        return;
    const queue::Destination station = m_model->destination(row);
    // A station the user is typing or has typed an address for keeps it; the manager's address is
    // then no business of its row.
    const QWidget* focus = QApplication::focusWidget();
    const bool editing = focus && ui->tblQueue->viewport()->isAncestorOf(focus) &&
                         m_table->mapToSource(ui->tblQueue->currentIndex()).row() == row;
    const int rowsBefore = m_model->rowCount();
    const QModelIndex shown = m_table->mapFromSource(m_model->index(row, 0));
    const bool selected = shown.isValid() && ui->tblQueue->selectionModel()->isRowSelected(shown.row(), {});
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
    const QModelIndex moved = m_table->mapFromSource(m_model->index(*to, 0));
    if (selected && moved.isValid())
        ui->tblQueue->selectionModel()->select(moved, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void QueueWindow::lookupsEnded(bool cancelled)
{
    ui->lblLookups->hide();
    ui->pbLookups->hide();
    ui->btnCancelLookups->hide();
    emit lookupsFinished(cancelled);
}

void QueueWindow::loginChanged(bool loggedIn)
{
    // Logged in now: the rows the log and the book left incomplete are looked up (a run going on
    // asks the new source from its next lookup on).
    if (loggedIn && !m_loading && !m_path.isEmpty() && m_resolver && !m_resolver->running())
        startLookups();
    showSourcesNotice();
}

void QueueWindow::showSourcesNotice()
{
    const QList<queue::Destination>& rows = m_model->destinations();
    const bool missing =
        !m_loading && std::any_of(rows.cbegin(), rows.cend(), [](const queue::Destination& d) { return d.incomplete; });
    const bool loggedIn = m_services.chain && m_services.chain->anyLoggedIn();
    QString text;
    if (m_resolver && missing && !loggedIn)
        text = m_services.login ? tr("Not logged in: addresses are not looked up. Login… (Ctrl+L) lets your lookup "
                                     "sources fill in the incomplete rows.")
                                : tr("Not logged in: addresses are not looked up.");
    else if (m_resolver && missing && m_resolver->reach() == queue::AddressResolver::Reach::Unreachable)
        text = tr("Offline: the lookups could not reach your lookup sources. The incomplete rows have what the log "
                  "and the address book give.");
    // Said once: an unchanged text is not set (nor heard) again.
    if (ui->lblSources->text() != text)
        ui->lblSources->setText(text);
    ui->lblSources->setVisible(!text.isEmpty());
    ui->btnLogin->setVisible(m_services.login && missing && !loggedIn);
}

void QueueWindow::addressEdited(int row, AddressLine line, const QString& text)
{
    const queue::Destination d = m_model->destination(row);
    m_found.insert(d.callsign, {d.address, d.source});
    m_typed.insert(d.callsign);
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

QueueWindow::ChosenRows QueueWindow::chosenRows() const
{
    ChosenRows chosen;
    const QList<queue::Destination>& all = m_model->destinations();
    // True once both are known.
    const auto look = [&](int shownRow) {
        const int row = m_table->mapToSource(m_table->index(shownRow, 0)).row();
        if (row < 0 || row >= all.size())
            return false;
        chosen.any = true;
        chosen.addressed = !all.at(row).incomplete;
        return chosen.addressed;
    };
    const QItemSelectionModel* selection = ui->tblQueue->selectionModel();
    if (selection && selection->hasSelection()) {
        for (const QItemSelectionRange& range : selection->selection()) {
            for (int row = range.top(); row <= range.bottom(); ++row) {
                if (look(row))
                    return chosen;
            }
        }
        return chosen;
    }
    for (int row = 0; row < m_table->rowCount(); ++row) {
        if (look(row))
            return chosen;
    }
    return chosen;
}

void QueueWindow::updateButtons()
{
    // Enabled only where a click can make something of the rows chosen (the selected ones, or every
    // one shown): an output that needs the address wants one row that has it.
    const ChosenRows chosen = chosenRows();
    for (QPushButton* button : {ui->btnExportCsv, ui->btnPrintBureauList, ui->btnExportBureauList})
        button->setEnabled(chosen.any);
    ui->btnMarkSent->setEnabled(chosen.any && !m_loading);
    // One batch at a time, and no other output meanwhile.
    const bool free = !m_makingEnvelopes;
    ui->btnPrintEnvelopes->setEnabled(chosen.addressed && free);
    ui->btnExportPdf->setEnabled(chosen.addressed && free);
    ui->btnPrintLabels->setEnabled(chosen.any && free);
    if (m_addressLabels)
        m_addressLabels->setEnabled(chosen.addressed);
    const QString why = chosen.any && !chosen.addressed
                            ? tr("The address of every row chosen is incomplete: fill in the marked lines first.")
                            : QString();
    ui->btnPrintEnvelopes->setToolTip(why);
    ui->btnExportPdf->setToolTip(why);
    // The offer's QSOs are not in the log while it is read anew.
    ui->btnMarkMadeSent->setEnabled(!m_loading && !m_offerBase);
    const bool bureau = ui->cbxVia->currentIndex() == 1;
    ui->lblBureau->setVisible(bureau);
    ui->btnPrintBureauList->setVisible(bureau);
    ui->btnExportBureauList->setVisible(bureau);
}

void QueueWindow::updateRowCount()
{
    const int all = m_model->rowCount();
    const int shown = m_table->rowCount();
    if (m_loading || all == 0)
        ui->lblRows->clear();
    else if (shown == all)
        ui->lblRows->setText(counted(all, tr("1 row"), tr("%1 rows")));
    else
        ui->lblRows->setText(tr("%1 of %2").arg(shown).arg(counted(all, tr("1 row"), tr("%1 rows"))));
}

void QueueWindow::showTableOrWhyEmpty()
{
    const bool empty = !m_loading && !m_path.isEmpty() && !m_log.records.isEmpty() && m_model->rowCount() == 0;
    const adif::QslFilter chosen = selection().filter;
    const std::pair<QPushButton*, adif::QslFilter> others[] = {{ui->btnShowRequested, adif::QslFilter::Requested},
                                                               {ui->btnShowReceived, adif::QslFilter::Received},
                                                               {ui->btnShowUnsent, adif::QslFilter::Unsent}};
    for (const auto& [button, filter] : others) {
        // Only a filter that would show rows is worth a click.
        const qsizetype count = m_counts.of(filter);
        button->setText(tr("Show &%1 (%2)").arg(adif::filterName(filter)).arg(count));
        button->setVisible(filter != chosen && count > 0);
    }
    const adif::WhyNone why = adif::whyNone(m_counts, chosen, m_counts.ranged ? ui->dteFrom->date() : QDate(),
                                            m_counts.ranged ? ui->dteTo->date() : QDate());
    ui->btnShowAllDates->setVisible(why.allDates);
    if (empty)
        ui->lblEmpty->setText(why.text);
    ui->stackQueue->setCurrentWidget(empty ? ui->pageEmpty : ui->pageTable);
}

void QueueWindow::fitColumns()
{
    if (m_contentWidths.size() != queue::QueueModel::ColumnCount)
        return;
    using Q = queue::QueueModel;
    QHeaderView* header = ui->tblQueue->horizontalHeader();
    // The QSO count keeps its width and the source, which stretches, at least its least; the text
    // columns share the rest, none wider than its share, so a long manager row or address is cut
    // (the tip has it all) rather than pushing the columns after it out of view.
    const int room =
        ui->tblQueue->viewport()->width() - m_contentWidths[Q::QsosColumn] - std::max(header->minimumSectionSize(), 60);
    const std::pair<int, double> shares[] = {{Q::DestinationColumn, 0.24},
                                             {Q::NameColumn, 0.2},
                                             {Q::Address1Column, 0.2},
                                             {Q::Address2Column, 0.2},
                                             {Q::CountryColumn, 0.16}};
    for (const auto& [column, share] : shares) {
        const int most = std::max(header->minimumSectionSize(), int(room * share));
        ui->tblQueue->setColumnWidth(column, std::min(m_contentWidths[column], most));
    }
    ui->tblQueue->setColumnWidth(Q::QsosColumn, m_contentWidths[Q::QsosColumn]);
}

QList<queue::Destination> QueueWindow::selectedDestinations() const
{
    std::set<int> rows;
    if (const QItemSelectionModel* selection = ui->tblQueue->selectionModel()) {
        for (const QModelIndex& index : selection->selectedIndexes())
            rows.insert(index.row());
    }
    if (rows.empty()) {
        for (int row = 0; row < m_table->rowCount(); ++row)
            rows.insert(row);
    }
    QList<queue::Destination> chosen;
    for (int row : rows)
        chosen.append(m_model->destination(m_table->mapToSource(m_table->index(row, 0)).row()));
    return chosen;
}

// ---- Output --------------------------------------------------------------------------------------

adif::SentVia QueueWindow::chosenVia() const
{
    return ui->cbxVia->currentIndex() == 1 ? adif::SentVia::Bureau : adif::SentVia::Direct;
}

void QueueWindow::setDone(const QString& text)
{
    ui->lblDone->setText(text);
    ui->lblDone->setToolTip({});
}

void QueueWindow::showOffer()
{
    ui->btnMarkMadeSent->setVisible(!m_offer.isEmpty());
    if (!m_offer.isEmpty()) {
        ui->btnMarkMadeSent->setText(m_offer.buttonText());
        ui->btnMarkMadeSent->setToolTip(
            tr("Marks the QSOs of %1 sent, in the log").arg(callList(m_offer.destinations())));
    }
    updateButtons();
}

void QueueWindow::setMade(const QString& what, const AddressedSplit& split, queue::SentOffer::Output output,
                          qsizetype count, const QList<adif::LogRecord>& records)
{
    QString text = what;
    if (!split.leftOut.isEmpty())
        text += tr("; %1 left out: %2").arg(split.leftOut.size()).arg(callList(split.leftOut));
    setDone(text);
    ui->lblDone->setToolTip(split.leftOut.isEmpty()
                                ? QString()
                                : tr("Left out because their address is incomplete: fill in the marked rows."));
    // The log may have been read again while they were made: their QSOs are found where they are now,
    // in the records the offer points into.
    const QList<adif::LogRecord>& now = m_offerBase ? *m_offerBase : m_log.records;
    m_offer.add(output, count,
                records.constData() == now.constData() ? split.made : queue::remapQsos(split.made, records, now));
    showOffer();
}

bool QueueWindow::someRowChosen(const QString& nothing)
{
    if (chosenRows().any)
        return true;
    MessageBox::warning(this, nothing + tr(": no row is shown."));
    return false;
}

std::optional<AddressedSplit> QueueWindow::addressedSelection(const QString& refusal)
{
    const QList<queue::Destination> chosen = selectedDestinations();
    if (chosen.isEmpty()) {
        MessageBox::warning(this, tr("There is nothing to make: no row is shown."));
        return std::nullopt;
    }
    AddressedSplit split = splitByAddress(chosen);
    if (split.made.isEmpty()) {
        // A blank line would send the card nowhere: the rows wait until their lines are there.
        MessageBox::warning(this, refusal.arg(callList(split.leftOut)));
        return std::nullopt;
    }
    return split;
}

QList<QStringList> QueueWindow::envelopes(const QList<queue::Destination>& destinations) const
{
    const bool printCallsign = m_services.printCallsign && m_services.printCallsign();
    QList<QStringList> rows;
    for (const queue::Destination& d : destinations)
        rows.append(envelopeRows(d, printCallsign));
    return rows;
}

bool QueueWindow::printAddressLabels()
{
    if (!m_services.printAddressLabels)
        return false;
    const auto split = addressedSelection(tr("No label was made: the address of %1 is incomplete. Fill in the "
                                             "missing lines in the table first."));
    if (!split)
        return false;
    const QList<adif::LogRecord> records = m_log.records;
    const QString made = m_services.printAddressLabels(
        this, addressLabels(split->made, m_services.printCallsign && m_services.printCallsign()));
    if (made.isEmpty())
        return false;
    setMade(made, *split, queue::SentOffer::Output::Labels, split->made.size(), records);
    return true;
}

bool QueueWindow::printQsoLabels()
{
    if (!m_services.printQsoLabels || !someRowChosen(tr("There is nothing to make")))
        return false;
    const QList<queue::Destination> chosen = selectedDestinations();
    const QList<adif::LogRecord> records = m_log.records;
    const QList<labels::QsoGroup> groups = qsoGroups(records, chosen);
    const QString made = m_services.printQsoLabels(this, groups);
    if (made.isEmpty())
        return false;
    setMade(made, {chosen, {}}, queue::SentOffer::Output::Labels, groups.size(), records);
    return true;
}

EnvelopeController* QueueWindow::envelopeSession()
{
    EnvelopeController* office = m_services.envelope ? m_services.envelope() : nullptr;
    if (!office)
        MessageBox::warning(this, tr("No envelope can be made: no envelope document is open in LibreOffice. Open "
                                     "one with Open envelope… (Ctrl+O) in the main window."));
    return office;
}

bool QueueWindow::beginEnvelopes(EnvelopeController& office, int total, const QString& output, bool printing)
{
    if (m_makingEnvelopes) {
        MessageBox::warning(this, tr("Envelopes are being made: wait for them, or cancel them first."));
        return false;
    }
    m_makingEnvelopes = true;
    m_envelopesOutcome.reset();
    m_envelopesOutput = output;
    m_envelopesPrinting = printing;
    m_envelopesTotal = total;
    showEnvelopeProgress({BatchProgress::Phase::Copying, 0, 1});
    ui->lblEnvelopes->show();
    ui->pbEnvelopes->show();
    ui->btnCancelEnvelopes->setEnabled(true);
    ui->btnCancelEnvelopes->show();
    updateButtons();
    connect(&office, &EnvelopeController::batchProgress, this, &QueueWindow::showEnvelopeProgress);
    return true;
}

void QueueWindow::showEnvelopeProgress(const BatchProgress& progress)
{
    // One bar for both steps that take a while: the copies of the envelope page, then the addresses.
    const int total = m_envelopesTotal;
    switch (progress.phase) {
    case BatchProgress::Phase::Copying:
        ui->lblEnvelopes->setText(counted(total, tr("Preparing 1 envelope…"), tr("Preparing %1 envelopes…")));
        ui->pbEnvelopes->setRange(0, 2 * total);
        ui->pbEnvelopes->setValue(progress.total > 0 ? total * progress.done / progress.total : 0);
        break;
    case BatchProgress::Phase::Addressing:
        // Said once: the bar counts them, and a screen reader hears each new text of the label.
        ui->lblEnvelopes->setText(counted(total, tr("Addressing 1 envelope…"), tr("Addressing %1 envelopes…")));
        ui->pbEnvelopes->setRange(0, 2 * total);
        ui->pbEnvelopes->setValue(total + progress.done);
        break;
    case BatchProgress::Phase::Output:
        // The office gives no count of its own here: the bar only says that it works.
        ui->lblEnvelopes->setText(m_envelopesOutput);
        ui->pbEnvelopes->setRange(0, 0);
        if (m_envelopesPrinting)
            ui->btnCancelEnvelopes->setEnabled(false); // the job is the printer's now
        break;
    }
}

void QueueWindow::cancelEnvelopes()
{
    if (EnvelopeController* office = m_services.envelope ? m_services.envelope() : nullptr)
        office->cancelBatch();
    ui->btnCancelEnvelopes->setEnabled(false);
}

bool QueueWindow::endEnvelopes(bool ok, bool cancelled)
{
    if (EnvelopeController* office = m_services.envelope ? m_services.envelope() : nullptr)
        disconnect(office, &EnvelopeController::batchProgress, this, nullptr);
    m_makingEnvelopes = false;
    ui->lblEnvelopes->hide();
    ui->pbEnvelopes->hide();
    ui->btnCancelEnvelopes->hide();
    updateButtons();
    if (cancelled)
        setDone(tr("Cancelled: no envelope was printed or written"));
    m_envelopesOutcome = ok;
    Q_EMIT envelopesDone(ok);
    return ok;
}

bool QueueWindow::printEnvelopes()
{
    EnvelopeController* office = envelopeSession();
    const std::optional<AddressedSplit> split = office ? addressedSelection(tr(kNoEnvelope)) : std::nullopt;
    if (!split)
        return false;
    const QList<adif::LogRecord> records = m_log.records;
    const PrintTarget target = m_services.choosePrinter ? m_services.choosePrinter(this) : PrintTarget();
    if (!target.pdfPath.isEmpty())
        return writeEnvelopesPdf(*office, *split, target.pdfPath);
    const QString printer = target.printer;
    if (printer.isEmpty())
        return false;
    const qsizetype count = split->made.size();
    if (!beginEnvelopes(*office, int(count),
                        counted(count, tr("Sending 1 envelope to %1…"), tr("Sending %1 envelopes to %2…")).arg(printer),
                        true))
        return false;
    m_envelopesTarget = printer;
    office->printEnvelopes(
        envelopes(split->made), printer, this,
        [this, printer, split = *split, records, path = m_path](const EnvelopeOutcome& printed) {
            if (!printed.ok && !printed.cancelled)
                MessageBox::error(this, tr("The envelopes could not be printed on %1: %2").arg(printer, printed.error));
            if (printed.ok && path == m_path)
                setMade(counted(split.made.size(), tr("Printed 1 envelope on %1"), tr("Printed %1 envelopes on %2"))
                            .arg(printer),
                        split, queue::SentOffer::Output::EnvelopesPrinted, split.made.size(), records);
            endEnvelopes(printed.ok, printed.cancelled);
        });
    // Made already when the office runs on this thread (tests on fake sessions).
    return m_envelopesOutcome.value_or(true);
}

bool QueueWindow::exportEnvelopesPdf(const QString& pdfPath)
{
    EnvelopeController* office = envelopeSession();
    const std::optional<AddressedSplit> split = office ? addressedSelection(tr(kNoEnvelope)) : std::nullopt;
    return split && writeEnvelopesPdf(*office, *split, pdfPath);
}

bool QueueWindow::writeEnvelopesPdf(EnvelopeController& office, const AddressedSplit& split, const QString& pdfPath)
{
    const qsizetype count = split.made.size();
    if (!beginEnvelopes(
            office, int(count),
            counted(count, tr("Writing 1 envelope to %1…"), tr("Writing %1 envelopes to %2…")).arg(fileName(pdfPath)),
            false))
        return false;
    m_envelopesTarget = fileName(pdfPath);
    office.exportEnvelopesPdf(
        envelopes(split.made), pdfPath, this,
        [this, pdfPath, split, records = m_log.records, path = m_path](const EnvelopeOutcome& written) {
            if (!written.ok && !written.cancelled)
                MessageBox::error(this, tr("The envelopes could not be written to %1: %2")
                                            .arg(QDir::toNativeSeparators(pdfPath), written.error));
            // Not offered for another log than the one they were made of.
            if (written.ok && path == m_path)
                setMade(counted(split.made.size(), tr("Wrote 1 envelope to %1"), tr("Wrote %1 envelopes to %2"))
                            .arg(fileName(pdfPath)),
                        split, queue::SentOffer::Output::EnvelopesWritten, split.made.size(), records);
            endEnvelopes(written.ok, written.cancelled);
        });
    return m_envelopesOutcome.value_or(true);
}

bool QueueWindow::exportCsv(const QString& csvPath)
{
    const QList<queue::Destination> chosen = selectedDestinations();
    QString error;
    if (!writeAtomically(csvPath, queue::destinationsCsv(chosen), &error)) {
        MessageBox::error(this, tr("%1 could not be written: %2").arg(QDir::toNativeSeparators(csvPath), error));
        return false;
    }
    setDone(counted(chosen.size(), tr("Wrote 1 row to %1"), tr("Wrote %1 rows to %2")).arg(fileName(csvPath)));
    return true;
}

bool QueueWindow::markSent(adif::SentVia via)
{
    const QList<queue::Destination> chosen = selectedDestinations();
    return markDestinationsSent(chosen, qsoRecords(chosen), via, false, true);
}

bool QueueWindow::markMadeSent(adif::SentVia via)
{
    return !m_offer.isEmpty() && markDestinationsSent(m_offer.destinations(), m_offer.records(), via, true, true);
}

bool QueueWindow::markDestinationsSent(const QList<queue::Destination>& destinations, const QList<qsizetype>& records,
                                       adif::SentVia via, bool offer, bool ask)
{
    if (records.isEmpty())
        return false;
    // The records must be those of the log as read: not while it is read anew, nor when that failed.
    if (m_loading || (offer && m_offerBase) ||
        *std::max_element(records.cbegin(), records.cend()) >= m_log.records.size()) {
        MessageBox::warning(this, tr("Nothing was marked sent: the log is being read, or could not be read. Try "
                                     "again once its rows show."));
        return false;
    }
    const QString how = via == adif::SentVia::Bureau ? tr("via the bureau") : tr("direct");
    if (ask && !MessageBox::confirm(this, counted(records.size(), tr("Mark 1 QSO of %1 as sent %2, today?"),
                                                  tr("Mark %1 QSOs of %2 as sent %3, today?"))
                                              .arg(callList(destinations), how)))
        return false;
    const QString error = adif::markSent(m_log, records, QDateTime::currentDateTimeUtc().date(), via);
    if (!error.isEmpty()) {
        MessageBox::error(this, tr("Nothing was marked sent: %1").arg(error));
        return false;
    }
    setDone(counted(records.size(), tr("Marked 1 QSO of %1 sent %2"), tr("Marked %1 QSOs of %2 sent %3"))
                .arg(callList(destinations), how));
    // The offer has been answered; one for other rows follows its QSOs into the log as read now, and
    // those just marked leave it.
    if (offer)
        m_offer.clear();
    openLog(m_path); // the log as it is now, with those QSOs no longer owed
    return true;
}

QueueWindow::LeaveAnswer QueueWindow::askBeforeLeaving(Leaving why)
{
    if (m_makingEnvelopes) {
        // Once a print has gone to the printer it cannot be called back: it is waited for, and then
        // its envelopes are offered to be marked sent like any others.
        const bool stoppable = ui->btnCancelEnvelopes->isEnabled();
        QString text;
        QString go;
        if (stoppable) {
            const int percent = ui->pbEnvelopes->maximum() > 0
                                    ? int(100LL * std::max(ui->pbEnvelopes->value(), 0) / ui->pbEnvelopes->maximum())
                                    : 0;
            const QString doing =
                m_envelopesPrinting
                    ? tr("Envelopes are being printed (%1 %)").arg(percent)
                    : tr("Envelopes are being written to %1 (%2 %)").arg(m_envelopesTarget).arg(percent);
            const QString then = why == Leaving::Quit             ? tr("stop them and quit?")
                                 : why == Leaving::OpenAnotherLog ? tr("stop them and open the other log?")
                                                                  : tr("stop them and close the queue?");
            text = doing + QStringLiteral(": ") + then;
            go = why == Leaving::Quit ? tr("&Stop and quit") : tr("&Stop them");
        } else {
            const QString then = why == Leaving::Quit             ? tr("quit once they have gone?")
                                 : why == Leaving::OpenAnotherLog ? tr("open the other log once they have gone?")
                                                                  : tr("close the queue once they have gone?");
            text = tr("The envelopes are on their way to %1 and can no longer be stopped: %2")
                       .arg(m_envelopesTarget, then);
            go = tr("&Wait for them");
        }
        if (MessageBox::ask(this, text, QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel,
                            {{QMessageBox::Yes, go}}) != QMessageBox::Yes)
            return LeaveAnswer::Stay;
        if (stoppable)
            cancelEnvelopes();
        return LeaveAnswer::AfterEnvelopes;
    }
    if (m_offer.isEmpty())
        return LeaveAnswer::Go;
    const adif::SentVia via = chosenVia();
    switch (MessageBox::ask(
        this, m_offer.question(via), QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel,
        {{QMessageBox::Yes, tr("&Mark them sent")}, {QMessageBox::No, tr("&Leave them unmarked")}})) {
    case QMessageBox::Yes:
        if (!markDestinationsSent(m_offer.destinations(), m_offer.records(), via, true, false))
            return LeaveAnswer::Stay; // the user was told why
        return LeaveAnswer::Go;
    case QMessageBox::No:
        // Answered: the QSOs stay as they are in the log, and nothing is offered any more.
        m_offer.clear();
        m_offerBase.reset();
        showOffer();
        return LeaveAnswer::Go;
    default:
        return LeaveAnswer::Stay;
    }
}

bool QueueWindow::printBureauList()
{
    if (!someRowChosen(tr("There is no bureau list to print")))
        return false;
    const PrintTarget target = m_services.choosePrinter ? m_services.choosePrinter(this) : PrintTarget();
    if (target.printer.isEmpty() && target.pdfPath.isEmpty())
        return false;
    QPrinter device;
    if (!target.pdfPath.isEmpty()) {
        device.setOutputFormat(QPrinter::PdfFormat);
        device.setOutputFileName(target.pdfPath);
    } else {
        device.setPrinterName(target.printer);
    }
    if (!device.isValid()) {
        MessageBox::error(this, tr("The bureau list could not be printed: there is no printer %1").arg(target.printer));
        return false;
    }
    const QList<queue::Destination> list = queue::bureauOrder(selectedDestinations());
    QTextDocument document;
    document.setHtml(queue::bureauListHtml(list, tr("QSL cards via the bureau")));
    document.print(&device);
    setDone(counted(list.size(), tr("Printed the bureau list of 1 row on %1"),
                    tr("Printed the bureau list of %1 rows on %2"))
                .arg(target.pdfPath.isEmpty() ? target.printer : fileName(target.pdfPath)));
    return true;
}

bool QueueWindow::exportBureauList(const QString& path)
{
    const QList<queue::Destination> list = queue::bureauOrder(selectedDestinations());
    const QString done =
        counted(list.size(), tr("Wrote the bureau list of 1 row to %1"), tr("Wrote the bureau list of %1 rows to %2"))
            .arg(fileName(path));
    if (!path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) {
        QString error;
        if (writeAtomically(path, queue::bureauListCsv(list), &error)) {
            setDone(done);
            return true;
        }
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
    setDone(done);
    return true;
}

QString QueueWindow::askSavePath(const QString& caption, const QString& filter, const QString& suffix)
{
    QFileDialog dialog(this, caption, QFileInfo(m_path).absolutePath(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(suffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

} // namespace quorlet
