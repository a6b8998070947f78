/*
 * Turns the window's address lines into a label, and the open envelope into a PDF. The label path
 * reads the fields directly and needs no open document, while the PDF path goes through WordApp
 * and does. The sheet picked for a label is kept in the window, so it carries over to the next
 * one.
 */
#include "ui/uMain.h"

#include "ui/MessageBoxes.h"
#include "ui/uLabels.h"

#include "ui_uMain.h"

#include <QDir>
#include <QFileDialog>

// The main window's label and PDF job: an address label of the envelope's lines, and the envelope as a PDF.

namespace quorlet {

void TfrmMain::actPrintLabelExecute()
{
    labels::AddressLines address;
    address.name = DestName();
    address.address1 = Address1();
    address.address2 = Address2();
    address.country = Country();
    address.callsign = ui->edtCallsign->text().trimmed();
    address.printCallsign = PrintCallsign();

    const auto& catalogue = installedSheetCatalogue();
    TdlgLabels dialog(catalogue, resolveSheetChoice(catalogue, FLabelSheet, FCustomLabelSheet).choice, {address}, this);
    runLabelsDialog(dialog);
}

void TfrmMain::runLabelsDialog(TdlgLabels& dialog)
{
    dialog.setObjectName(QStringLiteral("dlgLabels"));
    dialog.setReturnAddress(returnAddressLabel(m_myStation));
    // The result is ignored, so the sheet choice below is kept even after a cancel.
    dialog.exec();
    // The sheet chosen there is the one the next labels start from, wherever they are printed.
    FLabelSheet = dialog.sheetChoice().name;
    FCustomLabelSheet = customSheetText(dialog.sheetChoice().custom);
}

void TfrmMain::actExportPdfExecute()
{
    if (!gDocFileOpend) {
        MessageBox::warning(this, tr("Nothing can be exported: no envelope document is open"));
        return;
    }
    QFileDialog SaveDialog1(this, tr("Export PDF"));
    SaveDialog1.setObjectName(QStringLiteral("SaveDialog1"));
    SaveDialog1.setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog1.setNameFilter(tr("PDF files (*.pdf)"));
    SaveDialog1.setDefaultSuffix(QStringLiteral("pdf"));
    // A slash would read as a folder separator in the file name: "ab1c/p" gives "Envelope
    // AB1C-P.pdf".
    const QString call = ui->edtCallsign->text().trimmed().toUpper().replace(QLatin1Char('/'), QLatin1Char('-'));
    SaveDialog1.setDirectory(QDir::homePath());
    SaveDialog1.selectFile(call.isEmpty() ? QStringLiteral("Envelope.pdf")
                                          : QStringLiteral("Envelope %1.pdf").arg(call));
    if (SaveDialog1.exec() != QDialog::Accepted || SaveDialog1.selectedFiles().isEmpty())
        return;
    exportFirstPagePdf(SaveDialog1.selectedFiles().first());
}

// Callers must check gDocFileOpend first, as actPrintExecute does too before it passes on a PDF
// path.
void TfrmMain::exportFirstPagePdf(const QString& path)
{
    if (!WordApp)
        return;
    // The path is captured by value for the error text. When the office is lost, OfficeLost()
    // queues its own question, so no second box is shown.
    WordApp->exportFirstPagePdf(path, this, [this, path](const EnvelopeOutcome& written) {
        if (!written.ok && !OfficeLost())
            MessageBox::error(
                this,
                tr("The envelope could not be exported to %1: %2").arg(QDir::toNativeSeparators(path), written.error));
    });
}

} // namespace quorlet
