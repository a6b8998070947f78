// The main window's ways into the QSL queue: Open log…, a log dropped on the window, and openLog()
// for a log handed over by another start of the program.

#include "ui/LabelsDialog.h"
#include "ui/MainWindow.h"
#include "ui/MessageBoxes.h"
#include "ui/PrintFile.h"
#include "ui/QueueWindow.h"
#include "ui_MainWindow.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeData>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QUrl>

namespace quorlet {

namespace {

// The first local .adi or .adx file among the dropped ones.
QString droppedLog(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return {};
    for (const QUrl& url : data->urls()) {
        const QString suffix = QFileInfo(url.toLocalFile()).suffix().toLower();
        if (url.isLocalFile() && (suffix == u"adi" || suffix == u"adx"))
            return url.toLocalFile();
    }
    return {};
}

} // namespace

void MainWindow::openLog(const QString& path)
{
    if (m_queue && path != m_queue->logPath() && !queueLetsGo(false, [this, path] { openLog(path); }))
        return;
    if (!m_queue) {
        QueueServices services;
        services.chain = m_chain;
        services.envelope = [this]() -> EnvelopeController* { return m_docFileOpened ? m_wordApp.get() : nullptr; };
        services.printCallsign = [this] { return m_lines.printCallsign; };
        services.choosePrinter = [this](QWidget* parent) { return chooseQueuePrinter(parent); };
        services.printAddressLabels = [this](QWidget* parent, const QList<labels::AddressLines>& addresses) {
            const auto& catalogue = installedSheetCatalogue();
            LabelsDialog dialog(catalogue, resolveSheetChoice(catalogue, m_labelSheet, m_customLabelSheet).choice,
                                addresses, parent);
            runLabelsDialog(dialog);
            return dialog.madeText();
        };
        services.printQsoLabels = [this](QWidget* parent, const QList<labels::QsoGroup>& groups) {
            const auto& catalogue = installedSheetCatalogue();
            LabelsDialog dialog(catalogue, resolveSheetChoice(catalogue, m_labelSheet, m_customLabelSheet).choice,
                                groups, parent);
            runLabelsDialog(dialog);
            return dialog.madeText();
        };
        services.login = [this] { runAction(&MainWindow::onLoginTriggered); };
        m_queue = std::make_unique<QueueWindow>(std::move(services), this);
    }
    m_queue->show();
    m_queue->raise();
    m_queue->activateWindow();
    m_queue->openLog(path);
}

bool MainWindow::queueLetsGo(bool quitting, std::function<void()> again)
{
    if (!m_queue || m_sessionEnding)
        return true;
    switch (m_queue->askBeforeLeaving(quitting ? QueueWindow::Leaving::Quit : QueueWindow::Leaving::OpenAnotherLog)) {
    case QueueWindow::LeaveAnswer::Go:
        return true;
    case QueueWindow::LeaveAnswer::Stay:
        return false;
    case QueueWindow::LeaveAnswer::AfterEnvelopes:
        // Once the envelopes have stopped (after the call that ended them has returned), the user's
        // step is taken again, and what it would still drop is asked about then.
        connect(
            m_queue.get(), &QueueWindow::envelopesDone, this, [again = std::move(again)] { again(); },
            Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
        return false;
    }
    return false;
}

void MainWindow::onOpenLogTriggered()
{
    QFileDialog openLogDialog(this);
    openLogDialog.setObjectName(QStringLiteral("OpenLogDialog"));
    openLogDialog.setWindowTitle(tr("Open log"));
    openLogDialog.setAcceptMode(QFileDialog::AcceptOpen);
    openLogDialog.setFileMode(QFileDialog::ExistingFile);
    openLogDialog.setNameFilters({tr("ADIF logs (*.adi *.adx *.ADI *.ADX)"), tr("All files (*)")});
    if (m_queue && !m_queue->logPath().isEmpty())
        openLogDialog.setDirectory(QFileInfo(m_queue->logPath()).absolutePath());
    if (openLogDialog.exec() != QDialog::Accepted || openLogDialog.selectedFiles().isEmpty())
        return;
    openLog(openLogDialog.selectedFiles().first());
}

PrintTarget MainWindow::chooseQueuePrinter(QWidget* parent)
{
    QPrinter printer;
    const QStringList printers = QPrinterInfo::availablePrinterNames();
    if (m_printerNo >= 0 && m_printerNo < printers.size())
        printer.setPrinterName(printers.at(m_printerNo)); // the one chosen last
    suggestPrintFile(printer, QStringLiteral("QSL queue.pdf"));
    QPrintDialog printDialog1(&printer, parent);
    printDialog1.setObjectName(QStringLiteral("PrintDialog1"));
    onPrintDialogShown(printDialog1);
    connect(&printDialog1, &QDialog::finished, this, [this, &printDialog1] { onPrintDialogClosed(printDialog1); });
    if (printDialog1.exec() != QDialog::Accepted)
        return {};
    if (const QString pdf = pdfFileChosen(printer); !pdf.isEmpty())
        return {QString(), pdf};
    const QStringList now = QPrinterInfo::availablePrinterNames();
    if (m_printerNo < 0 || m_printerNo >= now.size()) {
        MessageBox::error(parent, QStringLiteral("(211)The chosen printer is not in the list of printers"));
        return {};
    }
    return {now.at(m_printerNo), QString()};
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (!droppedLog(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        QWidget::dragEnterEvent(event);
}

void MainWindow::dropEvent(QDropEvent* event)
{
    const QString path = droppedLog(event->mimeData());
    if (path.isEmpty()) {
        QWidget::dropEvent(event);
        return;
    }
    event->acceptProposedAction();
    openLog(path);
}

} // namespace quorlet
