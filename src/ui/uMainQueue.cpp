// The main window's ways into the QSL queue: Open log…, a log dropped on the window, and openLog()
// for a log handed over by another start of the program.

#include "ui/MessageBoxes.h"
#include "ui/uLabels.h"
#include "ui/uMain.h"
#include "ui/uQueue.h"
#include "ui_uMain.h"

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

void TfrmMain::openLog(const QString& path)
{
    if (!FQueue) {
        QueueServices services;
        services.chain = HTTP;
        services.envelope = [this]() -> EnvelopeController* { return gDocFileOpend ? WordApp.get() : nullptr; };
        services.printCallsign = [this] { return FLines.printCallsign; };
        services.choosePrinter = [this](QWidget* parent) { return chooseQueuePrinter(parent); };
        services.printAddressLabels = [this](QWidget* parent, const QList<labels::AddressLines>& addresses) {
            const auto& catalogue = installedSheetCatalogue();
            TdlgLabels dialog(catalogue, resolveSheetChoice(catalogue, FLabelSheet, FCustomLabelSheet).choice,
                              addresses, parent);
            runLabelsDialog(dialog);
            return dialog.madeText();
        };
        services.printQsoLabels = [this](QWidget* parent, const QList<labels::QsoGroup>& groups) {
            const auto& catalogue = installedSheetCatalogue();
            TdlgLabels dialog(catalogue, resolveSheetChoice(catalogue, FLabelSheet, FCustomLabelSheet).choice, groups,
                              parent);
            runLabelsDialog(dialog);
            return dialog.madeText();
        };
        FQueue = std::make_unique<TfrmQueue>(std::move(services), this);
    }
    FQueue->show();
    FQueue->raise();
    FQueue->activateWindow();
    FQueue->openLog(path);
}

void TfrmMain::actOpenLogExecute()
{
    QFileDialog OpenLogDialog(this);
    OpenLogDialog.setObjectName(QStringLiteral("OpenLogDialog"));
    OpenLogDialog.setWindowTitle(tr("Open log"));
    OpenLogDialog.setAcceptMode(QFileDialog::AcceptOpen);
    OpenLogDialog.setFileMode(QFileDialog::ExistingFile);
    OpenLogDialog.setNameFilters({tr("ADIF logs (*.adi *.adx *.ADI *.ADX)"), tr("All files (*)")});
    if (FQueue && !FQueue->logPath().isEmpty())
        OpenLogDialog.setDirectory(QFileInfo(FQueue->logPath()).absolutePath());
    if (OpenLogDialog.exec() != QDialog::Accepted || OpenLogDialog.selectedFiles().isEmpty())
        return;
    openLog(OpenLogDialog.selectedFiles().first());
}

PrintTarget TfrmMain::chooseQueuePrinter(QWidget* parent)
{
    QPrinter printer;
    const QStringList printers = QPrinterInfo::availablePrinterNames();
    if (gPrinterNo >= 0 && gPrinterNo < printers.size())
        printer.setPrinterName(printers.at(gPrinterNo)); // the one chosen last
    QPrintDialog PrintDialog1(&printer, parent);
    PrintDialog1.setObjectName(QStringLiteral("PrintDialog1"));
    PrintDialog1Show(PrintDialog1);
    connect(&PrintDialog1, &QDialog::finished, this, [this, &PrintDialog1] { PrintDialog1Close(PrintDialog1); });
    if (PrintDialog1.exec() != QDialog::Accepted)
        return {};
    if (const QString pdf = pdfFileChosen(printer); !pdf.isEmpty())
        return {QString(), pdf};
    const QStringList now = QPrinterInfo::availablePrinterNames();
    if (gPrinterNo < 0 || gPrinterNo >= now.size()) {
        MessageBox::error(parent, QStringLiteral("(211)The chosen printer is not in the list of printers"));
        return {};
    }
    return {now.at(gPrinterNo), QString()};
}

void TfrmMain::dragEnterEvent(QDragEnterEvent* event)
{
    if (!droppedLog(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        QWidget::dragEnterEvent(event);
}

void TfrmMain::dropEvent(QDropEvent* event)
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
