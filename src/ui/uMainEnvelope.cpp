#include "ui/uMain.h"

#include "ui/MessageBoxes.h"

#include "ui_uMain.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <utility>

// The main window's envelope job: the office session, the envelope document in it, and printing.

namespace quorlet {

void TfrmMain::StartWordSession()
{
    if (!FSessions.envelope) {
        MessageBox::error(this, QStringLiteral("(201)cann't found LibreOffice"));
        startUpEnded(false);
        return;
    }
    // Made once: every office call runs on its worker, and a new office offered later comes from the
    // same factory.
    WordApp = std::make_unique<EnvelopeController>(FSessions.envelope, FSessions.envelopeThreading);
    connect(WordApp.get(), &EnvelopeController::starting, this, [this] {
        setStatus(tr("Starting LibreOffice…"));
        showOfficeStarting();
    });
    connect(WordApp.get(), &EnvelopeController::closeRefused, this,
            [this] { guarded([this] { DocumentBeforeClose(); }); });
    connect(WordApp.get(), &EnvelopeController::officeLost, this, [this] { OfficeLost(); });
    BeginWordSession();
}

void TfrmMain::BeginWordSession()
{
    FOfficeStarting = true;
    WordApp->start(this, [this](const EnvelopeStart& started) {
        FOfficeStarting = false;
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
        FOfficeLostSaid = false;
        // Before the envelope opens, which writes it.
        WordApp->setSender(senderLines(m_myStation));
        // A document that cannot be opened or written is reported; the program runs on without one.
        OpenEnvelopeDocument(FDocFilename, [this] {
            WordApp->activate();
            WordApp->setWindow(WordPlace);
            // Where the office window went, for the window placed beside it.
            WordApp->readWindow(this, [this](const OfficePlace&) { startUpEnded(true); });
        });
    });
}

void TfrmMain::writeSenderBlock()
{
    if (!WordApp || !WordApp->hasSession())
        return;
    WordApp->setSender(senderLines(m_myStation), this, [this](const QString& error) {
        MessageBox::error(this,
                          tr("Your address could not be written into the envelope's sender block: %1").arg(error));
    });
}

void TfrmMain::showOfficeStarting()
{
    // At start-up the window is not shown yet: it is now, so that the first seconds are not blank.
    // The office starts on its worker, so the window paints and answers meanwhile.
    if (FStartingUp && !isVisible())
        show();
}

bool TfrmMain::OfficeLost()
{
    if (!WordApp || WordApp->loss().kind == OfficeLoss::Kind::None)
        return false;
    if (!std::exchange(FOfficeLostSaid, true)) {
        // What the user types from now on stays in the fields, for the envelope reopened later.
        gDocFileOpend = false;
        UpdateCaption();
        // Once the action that found it is over, not in the middle of it.
        QMetaObject::invokeMethod(
            this, [this] { guarded([this] { OfferNewOffice(); }); }, Qt::QueuedConnection);
    }
    return true;
}

void TfrmMain::OfferNewOffice()
{
    if (FClosed || !WordApp || FOfficeStarting)
        return;
    const OfficeLoss loss = WordApp->loss();
    if (loss.kind == OfficeLoss::Kind::None)
        return;
    const QString text = loss.kind == OfficeLoss::Kind::NotAnswering
                             ? QStringLiteral("(217)LibreOffice does not answer. End it, start a new LibreOffice "
                                              "and reopen the envelope?")
                             : QStringLiteral("(218)LibreOffice has gone away. Start a new LibreOffice and reopen "
                                              "the envelope?");
    if (!MessageBox::confirm(this, text))
        return;
    WordApp->endHungOffice();
    // On failure the loss stays, and Ctrl+O offers this again.
    BeginWordSession();
}

void TfrmMain::EndWordSession()
{
    if (!WordApp)
        return;
    disconnect(WordApp.get(), nullptr, this, nullptr);
    WordApp->cancelBatch();
    // The office window's place is read before the document closes, for the settings.
    WordApp->end(gDocFileOpend);
    gDocFileOpend = false;
    UpdateCaption();
    // The office is let go before the window goes: the worker is joined, within the calls' own
    // bounds. The controller stays, stopped, with where the office window was.
    WordApp->stop();
}

// ---- Envelope document --------------------------------------------------------------------------

void TfrmMain::OpenEnvelopeDocument(const QString& path, const std::function<void()>& then)
{
    if (!WordApp || path.isEmpty()) {
        if (then)
            then();
        return;
    }
    WordApp->openDocument(path, this, [this, path, then](const EnvelopeOpen& opened) {
        guarded([this, &path, &opened] { envelopeOpened(path, opened); });
        if (then)
            then();
    });
}

void TfrmMain::envelopeOpened(const QString& path, const EnvelopeOpen& opened)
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
        if (OfficeLost())
            return;
        MessageBox::warning(this,
                            QStringLiteral("(207)Document \"%1\" can not be opened: %2")
                                .arg(QDir::toNativeSeparators(path), opened.error),
                            QStringLiteral("Confirming"));
        return;
    }
    SetDocFileName(path);
    gDocFileOpend = true;
    UpdateCaption();
    writeEnvelopeRows();
}

void TfrmMain::CloseEnvelopeDocument()
{
    if (!WordApp)
        return;
    if (gDocFileOpend)
        WordApp->closeDocument();
    gDocFileOpend = false;
    // The caption must not go on naming a document that is no longer open.
    UpdateCaption();
}

void TfrmMain::WriteEnvelopeCell(const QString& text, int row)
{
    if (!gDocFileOpend || !WordApp)
        return;
    WordApp->writeCell(row, text, this, [this, row](const QString& error) {
        MessageBox::error(this, tr("Row %1 of the envelope could not be written: %2").arg(row).arg(error));
    });
}

void TfrmMain::writeEnvelopeRows()
{
    if (!gDocFileOpend || !WordApp)
        return;
    const QStringList rows = FLines.rows(ui->edtCallsign->text());
    WordApp->writeRows(rows, this, [this, count = rows.size()](const QString& error) {
        MessageBox::error(this, tr("Rows 1-%1 of the envelope could not be written: %2").arg(count).arg(error));
    });
}

void TfrmMain::endEnvelopeUpdate()
{
    if (--FEnvelopeUpdates > 0 || !std::exchange(FEnvelopeBehind, false))
        return;
    // Called from the update's destructor: the failure is shown here rather than thrown.
    guarded([this] { writeEnvelopeRows(); });
}

void TfrmMain::DocumentBeforeClose()
{
    MessageBox::error(this, QStringLiteral("(210)Document can not be closed because they are used in 'Quorlet'"),
                      QStringLiteral("Error"));
}

void TfrmMain::actOpenExecute()
{
    // With the office gone there is nothing to open the document in: offer a new one, which
    // reopens the envelope.
    if (WordApp && WordApp->loss().kind != OfficeLoss::Kind::None) {
        OfferNewOffice();
        return;
    }
    QFileDialog OpenDialog1(this);
    OpenDialog1.setObjectName(QStringLiteral("OpenDialog1"));
    OpenDialog1.setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog1.setFileMode(QFileDialog::ExistingFile);
    // Any text document LibreOffice Writer opens can be an envelope.
    OpenDialog1.setNameFilters({tr("Text documents (*.odt *.ott *.fodt *.docx *.docm *.dotx *.dotm *.doc *.dot *.rtf "
                                   "*.wpd *.sxw)"),
                                tr("All files (*)")});
    OpenDialog1.setDefaultSuffix(QStringLiteral("docx"));
    const QFileInfo current(FDocFilename);
    OpenDialog1.setDirectory(current.absolutePath());
    OpenDialog1.selectFile(current.fileName());
    if (OpenDialog1.exec() != QDialog::Accepted)
        return;
    const QStringList chosen = OpenDialog1.selectedFiles();
    if (chosen.isEmpty())
        return;
    CloseEnvelopeDocument();
    OpenEnvelopeDocument(chosen.first());
}

void TfrmMain::actPrintExecute()
{
    if (!gDocFileOpend) {
        MessageBox::warning(this, QStringLiteral("(213)Nothing can be printed: no envelope document is open"));
        return;
    }
    QPrinter printer;
    QPrintDialog PrintDialog1(&printer, this);
    PrintDialog1.setObjectName(QStringLiteral("PrintDialog1"));
    PrintDialog1Show(PrintDialog1);
    connect(&PrintDialog1, &QDialog::finished, this, [this, &PrintDialog1] { PrintDialog1Close(PrintDialog1); });
    if (PrintDialog1.exec() != QDialog::Accepted)
        return;
    if (const QString pdf = pdfFileChosen(printer); !pdf.isEmpty()) {
        exportFirstPagePdf(pdf);
        return;
    }

    const QStringList printers = QPrinterInfo::availablePrinterNames();
    if (gPrinterNo < 0 || gPrinterNo >= printers.size()) {
        MessageBox::error(this, QStringLiteral("(211)The chosen printer is not in the list of printers"));
        return;
    }
    if (!WordApp)
        return;
    const QString queue = printers.at(gPrinterNo);
    WordApp->printFirstPage(queue, this, [this, queue](const EnvelopeOutcome& printed) {
        if (!printed.ok && !OfficeLost())
            MessageBox::error(
                this, QStringLiteral("(212)The envelope could not be printed on %1: %2").arg(queue, printed.error));
    });
}

QString TfrmMain::pdfFileChosen(const QPrinter& printer)
{
    return printer.outputFormat() == QPrinter::PdfFormat ? printer.outputFileName() : QString();
}

void TfrmMain::PrintDialog1Show(QPrintDialog& dialog)
{
    dialog.setAttribute(Qt::WA_InputMethodEnabled, false);
    for (QLineEdit* edit : dialog.findChildren<QLineEdit*>())
        edit->setAttribute(Qt::WA_InputMethodEnabled, false);
}

void TfrmMain::PrintDialog1Close(QPrintDialog& dialog)
{
    // The dialog hands every printer picked in it to its printer at once, so this is also the
    // printer shown when it was cancelled. "Print to File" leaves the last one there but is none.
    const QPrinter& printer = *dialog.printer();
    const QString name = printer.outputFormat() == QPrinter::NativeFormat ? printer.printerName() : QString();
    gPrinterNo = printerIndex(QPrinterInfo::availablePrinterNames(), name);
}

} // namespace quorlet
