#include "ui/MainWindow.h"

#include "ui/MessageBoxes.h"
#include "ui/PrintFile.h"

#include "ui_MainWindow.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <utility>

// The main window's envelope job: the office session, the envelope document in it, and printing.

namespace quorlet {

void MainWindow::startWordSession()
{
    if (!m_sessions.envelope) {
        MessageBox::error(this, QStringLiteral("(201)cann't found LibreOffice"));
        startUpEnded(false);
        return;
    }
    // Made once: every office call runs on its worker, and a new office offered later comes from the
    // same factory.
    m_wordApp = std::make_unique<EnvelopeController>(m_sessions.envelope, m_sessions.envelopeThreading);
    connect(m_wordApp.get(), &EnvelopeController::starting, this, [this] {
        setStatus(tr("Starting LibreOffice…"));
        showOfficeStarting();
    });
    connect(m_wordApp.get(), &EnvelopeController::closeRefused, this,
            [this] { guarded([this] { documentBeforeClose(); }); });
    connect(m_wordApp.get(), &EnvelopeController::officeLost, this, [this] { officeLost(); });
    beginWordSession();
}

void MainWindow::beginWordSession()
{
    m_officeStarting = true;
    m_wordApp->start(this, [this](const EnvelopeStart& started) {
        m_officeStarting = false;
        if (statusText() == tr("Starting LibreOffice…"))
            setStatus(QString());
        switch (started.status) {
        case EnvelopeStart::Status::Started:
            break;
        case EnvelopeStart::Status::NotFound:
            MessageBox::error(this, QStringLiteral("(201)cann't found LibreOffice"), {}, started.detail);
            startUpEnded(false);
            return;
        case EnvelopeStart::Status::TooOld:
            MessageBox::error(this, QStringLiteral("(203)LibreOffice's version is too old"), {}, started.detail);
            startUpEnded(false);
            return;
        }
        m_officeLostSaid = false;
        // Before the envelope opens, which writes it.
        m_wordApp->setSender(senderLines(m_myStation));
        // A document that cannot be opened or written is reported; the program runs on without one.
        openEnvelopeDocument(m_docFileName, [this] {
            m_wordApp->activate();
            m_wordApp->setWindow(m_wordPlace);
            // Where the office window went, for the window placed beside it.
            m_wordApp->readWindow(this, [this](const OfficePlace&) { startUpEnded(true); });
        });
    });
}

void MainWindow::writeSenderBlock()
{
    if (!m_wordApp || !m_wordApp->hasSession())
        return;
    m_wordApp->setSender(senderLines(m_myStation), this, [this](const QString& error) {
        MessageBox::error(this,
                          tr("Your address could not be written into the envelope's sender block: %1").arg(error));
    });
}

void MainWindow::showOfficeStarting()
{
    // At start-up the window is not shown yet: it is now, so that the first seconds are not blank.
    // The office starts on its worker, so the window paints and answers meanwhile.
    if (m_startingUp && !isVisible())
        show();
}

bool MainWindow::officeLost()
{
    if (!m_wordApp || m_wordApp->loss().kind == OfficeLoss::Kind::None)
        return false;
    if (!std::exchange(m_officeLostSaid, true)) {
        // What the user types from now on stays in the fields, for the envelope reopened later.
        m_docFileOpened = false;
        updateCaption();
        // Once the action that found it is over, not in the middle of it.
        QMetaObject::invokeMethod(
            this, [this] { guarded([this] { offerNewOffice(); }); }, Qt::QueuedConnection);
    }
    return true;
}

void MainWindow::offerNewOffice()
{
    if (m_closed || !m_wordApp || m_officeStarting)
        return;
    const OfficeLoss loss = m_wordApp->loss();
    if (loss.kind == OfficeLoss::Kind::None)
        return;
    const QString text = loss.kind == OfficeLoss::Kind::NotAnswering
                             ? QStringLiteral("(217)LibreOffice does not answer. End it, start a new LibreOffice "
                                              "and reopen the envelope?")
                             : QStringLiteral("(218)LibreOffice has gone away. Start a new LibreOffice and reopen "
                                              "the envelope?");
    if (!MessageBox::confirm(this, text))
        return;
    m_wordApp->endHungOffice();
    // On failure the loss stays, and Ctrl+O offers this again.
    beginWordSession();
}

void MainWindow::endWordSession()
{
    if (!m_wordApp)
        return;
    disconnect(m_wordApp.get(), nullptr, this, nullptr);
    m_wordApp->cancelBatch();
    // The office window's place is read before the document closes, for the settings.
    m_wordApp->end(m_docFileOpened);
    m_docFileOpened = false;
    updateCaption();
    // The office is let go before the window goes: the worker is joined, within the calls' own
    // bounds. The controller stays, stopped, with where the office window was.
    m_wordApp->stop();
}

// ---- Envelope document --------------------------------------------------------------------------

void MainWindow::openEnvelopeDocument(const QString& path, const std::function<void()>& then)
{
    if (!m_wordApp || path.isEmpty()) {
        if (then)
            then();
        return;
    }
    m_wordApp->openDocument(path, this, [this, path, then](const EnvelopeOpen& opened) {
        guarded([this, &path, &opened] { envelopeOpened(path, opened); });
        if (then)
            then();
    });
}

void MainWindow::envelopeOpened(const QString& path, const EnvelopeOpen& opened)
{
    switch (opened.status) {
    case EnvelopeOpen::Status::Opened:
        // Left open by a run that was killed; nothing is wrong, so no box stands in the way.
        if (opened.takenOver)
            setStatus(tr("%1 was still open in LibreOffice, unchanged: Quorlet uses it again")
                          .arg(QFileInfo(path).fileName()));
        break;
    case EnvelopeOpen::Status::Missing:
        return;
    case EnvelopeOpen::Status::InUse:
        MessageBox::warning(this,
                            QStringLiteral("(214)Document \"%1\" is in use elsewhere: %2. Close it there, then open "
                                           "it with Ctrl+O.")
                                .arg(QDir::toNativeSeparators(path), opened.error),
                            QStringLiteral("Confirming"));
        return;
    case EnvelopeOpen::Status::Modified:
        MessageBox::warning(this,
                            QStringLiteral("(215)Document \"%1\" is open in LibreOffice with changes that are not "
                                           "saved. Save or close it there, then open it with Ctrl+O.")
                                .arg(QDir::toNativeSeparators(path)),
                            QStringLiteral("Confirming"));
        return;
    case EnvelopeOpen::Status::NoTable:
        MessageBox::warning(this, QStringLiteral("(204)Document does not fit the Quorlet format"),
                            QStringLiteral("Confirming"));
        return;
    case EnvelopeOpen::Status::ShortTable:
        MessageBox::warning(this, QStringLiteral("(205)1st table of Document does not fit the Quorlet format"),
                            QStringLiteral("Confirming"));
        return;
    case EnvelopeOpen::Status::Failed:
        if (officeLost())
            return;
        MessageBox::warning(this,
                            QStringLiteral("(207)Document \"%1\" can not be opened: %2")
                                .arg(QDir::toNativeSeparators(path), opened.error),
                            QStringLiteral("Confirming"));
        return;
    }
    setDocFileName(path);
    m_docFileOpened = true;
    updateCaption();
    writeEnvelopeRows();
}

void MainWindow::closeEnvelopeDocument()
{
    if (!m_wordApp)
        return;
    if (m_docFileOpened)
        m_wordApp->closeDocument();
    m_docFileOpened = false;
    // The caption must not go on naming a document that is no longer open.
    updateCaption();
}

void MainWindow::writeEnvelopeCell(const QString& text, int row)
{
    if (!m_docFileOpened || !m_wordApp)
        return;
    m_wordApp->writeCell(row, text, this, [this, row](const QString& error) {
        MessageBox::error(this, tr("Row %1 of the envelope could not be written: %2").arg(row).arg(error));
    });
}

void MainWindow::writeEnvelopeRows()
{
    if (!m_docFileOpened || !m_wordApp)
        return;
    const QStringList rows = m_lines.rows(ui->edtCallsign->text());
    m_wordApp->writeRows(rows, this, [this, count = rows.size()](const QString& error) {
        MessageBox::error(this, tr("Rows 1-%1 of the envelope could not be written: %2").arg(count).arg(error));
    });
}

void MainWindow::endEnvelopeUpdate()
{
    if (--m_envelopeUpdates > 0 || !std::exchange(m_envelopeBehind, false))
        return;
    // Called from the update's destructor: the failure is shown here rather than thrown.
    guarded([this] { writeEnvelopeRows(); });
}

void MainWindow::documentBeforeClose()
{
    MessageBox::error(this, QStringLiteral("(210)Document can not be closed because they are used in 'Quorlet'"),
                      QStringLiteral("Error"));
}

void MainWindow::onOpenTriggered()
{
    // With the office gone there is nothing to open the document in: offer a new one, which
    // reopens the envelope.
    if (m_wordApp && m_wordApp->loss().kind != OfficeLoss::Kind::None) {
        offerNewOffice();
        return;
    }
    QFileDialog openDialog(this);
    openDialog.setObjectName(QStringLiteral("OpenDialog1"));
    openDialog.setAcceptMode(QFileDialog::AcceptOpen);
    openDialog.setFileMode(QFileDialog::ExistingFile);
    // Any text document LibreOffice Writer opens can be an envelope.
    openDialog.setNameFilters({tr("Text documents (*.odt *.ott *.fodt *.docx *.docm *.dotx *.dotm *.doc *.dot *.rtf "
                                  "*.wpd *.sxw)"),
                               tr("All files (*)")});
    openDialog.setDefaultSuffix(QStringLiteral("docx"));
    const QFileInfo current(m_docFileName);
    openDialog.setDirectory(current.absolutePath());
    openDialog.selectFile(current.fileName());
    if (openDialog.exec() != QDialog::Accepted)
        return;
    const QStringList chosen = openDialog.selectedFiles();
    if (chosen.isEmpty())
        return;
    closeEnvelopeDocument();
    openEnvelopeDocument(chosen.first());
}

void MainWindow::onPrintTriggered()
{
    if (!m_docFileOpened) {
        MessageBox::warning(this, QStringLiteral("(213)Nothing can be printed: no envelope document is open"));
        return;
    }
    QPrinter printer;
    suggestPrintFile(printer, envelopePdfName());
    QPrintDialog printDialog1(&printer, this);
    printDialog1.setObjectName(QStringLiteral("PrintDialog1"));
    onPrintDialogShown(printDialog1);
    connect(&printDialog1, &QDialog::finished, this, [this, &printDialog1] { onPrintDialogClosed(printDialog1); });
    if (printDialog1.exec() != QDialog::Accepted)
        return;
    if (const QString pdf = pdfFileChosen(printer); !pdf.isEmpty()) {
        exportFirstPagePdf(pdf);
        return;
    }

    const QStringList printers = QPrinterInfo::availablePrinterNames();
    if (m_printerNo < 0 || m_printerNo >= printers.size()) {
        MessageBox::error(this, QStringLiteral("(211)The chosen printer is not in the list of printers"));
        return;
    }
    if (!m_wordApp)
        return;
    const QString queue = printers.at(m_printerNo);
    m_wordApp->printFirstPage(queue, this, [this, queue](const EnvelopeOutcome& printed) {
        if (!printed.ok && !officeLost())
            MessageBox::error(
                this, QStringLiteral("(212)The envelope could not be printed on %1: %2").arg(queue, printed.error));
    });
}

QString MainWindow::pdfFileChosen(const QPrinter& printer)
{
    return printer.outputFormat() == QPrinter::PdfFormat ? printer.outputFileName() : QString();
}

void MainWindow::onPrintDialogShown(QPrintDialog& dialog)
{
    dialog.setAttribute(Qt::WA_InputMethodEnabled, false);
    for (QLineEdit* edit : dialog.findChildren<QLineEdit*>())
        edit->setAttribute(Qt::WA_InputMethodEnabled, false);
}

void MainWindow::onPrintDialogClosed(QPrintDialog& dialog)
{
    // The dialog hands every printer picked in it to its printer at once, so this is also the
    // printer shown when it was cancelled. "Print to File" leaves the last one there but is none.
    const QPrinter& printer = *dialog.printer();
    const QString name = printer.outputFormat() == QPrinter::NativeFormat ? printer.printerName() : QString();
    m_printerNo = printerIndex(QPrinterInfo::availablePrinterNames(), name);
}

} // namespace quorlet
