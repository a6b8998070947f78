/*
 * Sends the envelope's contents to two other outputs. A label is built from the window's own
 * fields and needs no open document, while the PDF is made by the office through m_wordApp and
 * does need one. The sheet choice kept in the window seeds the label dialog and is written back
 * when it ends.
 */
#include "ui/MainWindow.h"

#include "ui/LabelsDialog.h"
#include "ui/MessageBoxes.h"

#include "ui_MainWindow.h"

#include <QDir>
#include <QFileDialog>

// The main window's label and PDF job: an address label of the envelope's lines, and the envelope as a PDF.

namespace quorlet {

void MainWindow::onPrintLabelTriggered()
{
    labels::AddressLines address;
    address.name = destName();
    address.address1 = address1();
    address.address2 = address2();
    address.country = country();
    address.callsign = ui->edtCallsign->text().trimmed();
    address.printCallsign = printCallsign();

    const auto& catalogue = installedSheetCatalogue();
    LabelsDialog dialog(catalogue, resolveSheetChoice(catalogue, m_labelSheet, m_customLabelSheet).choice, {address},
                        this);
    runLabelsDialog(dialog);
}

// The result of exec() is not looked at, so the sheet picked is kept even when the dialog is
// cancelled.
void MainWindow::runLabelsDialog(LabelsDialog& dialog)
{
    dialog.setObjectName(QStringLiteral("dlgLabels"));
    dialog.setReturnAddress(returnAddressLabel(m_myStation));
    dialog.exec();
    // The sheet chosen there is the one the next labels start from, wherever they are printed.
    m_labelSheet = dialog.sheetChoice().name;
    m_customLabelSheet = customSheetText(dialog.sheetChoice().custom);
}

void MainWindow::onExportPdfTriggered()
{
    if (!m_docFileOpened) {
        MessageBox::warning(this, tr("Nothing can be exported: no envelope document is open"));
        return;
    }
    QFileDialog saveDialog(this, tr("Export PDF"));
    saveDialog.setObjectName(QStringLiteral("SaveDialog1"));
    saveDialog.setAcceptMode(QFileDialog::AcceptSave);
    saveDialog.setNameFilter(tr("PDF files (*.pdf)"));
    saveDialog.setDefaultSuffix(QStringLiteral("pdf"));
    saveDialog.setDirectory(QDir::homePath());
    saveDialog.selectFile(envelopePdfName());
    if (saveDialog.exec() != QDialog::Accepted || saveDialog.selectedFiles().isEmpty())
        return;
    exportFirstPagePdf(saveDialog.selectedFiles().first());
}

QString MainWindow::envelopePdfName() const
{
    // A slash would split the name into folders: " dl1abc/p " gives "Envelope DL1ABC-P.pdf".
    const QString call = ui->edtCallsign->text().trimmed().toUpper().replace(QLatin1Char('/'), QLatin1Char('-'));
    return call.isEmpty() ? QStringLiteral("Envelope.pdf") : QStringLiteral("Envelope %1.pdf").arg(call);
}

// Also serves onPrintTriggered() when the print dialog is set to a PDF file.
void MainWindow::exportFirstPagePdf(const QString& path)
{
    if (!m_wordApp)
        return;
    // The path is captured by value because the answer may come after the caller's string is gone.
    // If the office is lost, officeLost() queues its own offer, so no error box is added.
    m_wordApp->exportFirstPagePdf(path, this, [this, path](const EnvelopeOutcome& written) {
        if (!written.ok && !officeLost())
            MessageBox::error(
                this,
                tr("The envelope could not be exported to %1: %2").arg(QDir::toNativeSeparators(path), written.error));
    });
}

} // namespace quorlet
