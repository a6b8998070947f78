#include "ui/LabelsDialog.h"

#include "labels/LabelGeometry.h"
#include "ui/MessageBoxes.h"
#include "ui/PrintFile.h"

#include "ui_LabelsDialog.h"

#include <QBuffer>
#include <QFileDialog>
#include <QFileInfo>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QSignalBlocker>

namespace quorlet {

using namespace labels;

namespace {

// A red corner on a label that was cut short, drawn in the preview only.
void markCorner(QPainter& painter, const QRectF& rect)
{
    const qreal size = painter.device()->logicalDpiX() * 4 / 25.4; // 4 mm
    QPainterPath corner;
    corner.moveTo(rect.topRight());
    corner.lineTo(rect.topRight() - QPointF(size, 0));
    corner.lineTo(rect.topRight() + QPointF(0, size));
    corner.closeSubpath();
    painter.fillPath(corner, QColor(0xd0, 0, 0));
}

} // namespace

const SheetCatalogue& installedSheetCatalogue()
{
    static const SheetCatalogue catalogue = SheetCatalogue::load();
    return catalogue;
}

LabelsDialog::LabelsDialog(const SheetCatalogue& catalogue, const LabelSheetChoice& sheet, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::LabelsDialog>()), m_catalogue(catalogue)
{
    ui->setupUi(this);
    const ResolvedSheet resolved = resolveSheetChoice(catalogue, sheet.name, customSheetText(sheet.custom));
    m_choice = resolved.choice;
    m_sheet = resolved.sheet;
    connect(ui->btnSheet, &QPushButton::clicked, this, &LabelsDialog::chooseSheet);
    connect(ui->spnStartAt, &QSpinBox::valueChanged, this, &LabelsDialog::updatePages);
    connect(ui->btnPreview, &QPushButton::clicked, this, &LabelsDialog::preview);
    connect(ui->btnPrint, &QPushButton::clicked, this, &LabelsDialog::print);
    connect(ui->btnExportPdf, &QPushButton::clicked, this, &LabelsDialog::exportPdfAsked);
    connect(ui->btnClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->cbxKind, &QComboBox::currentIndexChanged, this, &LabelsDialog::onKindChanged);
}

LabelsDialog::LabelsDialog(const SheetCatalogue& catalogue, const LabelSheetChoice& sheet,
                           const QList<AddressLines>& addresses, QWidget* parent)
    : LabelsDialog(catalogue, sheet, parent)
{
    m_addresses = addresses;
    setWindowTitle(addresses.size() == 1 ? tr("Address label") : tr("Address labels"));
    addKinds();
    setSheet(m_sheet);
}

LabelsDialog::LabelsDialog(const SheetCatalogue& catalogue, const LabelSheetChoice& sheet,
                           const QList<QsoGroup>& groups, QWidget* parent)
    : LabelsDialog(catalogue, sheet, parent)
{
    m_groups = groups;
    m_qso = true;
    setWindowTitle(tr("QSO labels"));
    addKinds();
    setSheet(m_sheet);
}

LabelsDialog::~LabelsDialog() = default;

void LabelsDialog::addKinds()
{
    const QSignalBlocker quiet(ui->cbxKind);
    ui->cbxKind->addItems({windowTitle(), tr("Return address labels (My station)")});
}

void LabelsDialog::setReturnAddress(const AddressLines& address)
{
    m_returnAddress = address;
    if (m_returnKind)
        setSheet(m_sheet);
}

void LabelsDialog::onKindChanged(int index)
{
    m_returnKind = index == 1;
    setSheet(m_sheet);
}

QList<AddressLines> LabelsDialog::returnAddressRun() const
{
    return QList<AddressLines>(m_labelCount, m_returnAddress);
}

int LabelsDialog::startAt() const
{
    return ui->spnStartAt->value();
}

void LabelsDialog::setSheet(const LabelSheet& sheet)
{
    m_sheet = sheet;
    ui->lblSheet->setText(QStringLiteral("%1\n%2").arg(sheet.name(), sheetSummary(sheet)));
    ui->spnStartAt->setMaximum(std::max(1, sheet.labelsPerSheet()));

    // A trial run from the first label finds how many labels the run takes and which are cut short; neither
    // depends on where it starts.
    ui->lstElided->clear();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter trial(&buffer);
    if (m_returnKind) {
        // As many as the sheet has left: the count follows the start label (updatePages).
        const QStringList lines = addressLabelLines(m_returnAddress);
        const LabelRun run = renderAddressLabels(trial, sheet, {m_returnAddress});
        m_sheetProblem = lines.isEmpty() ? tr("My station is empty: fill it in under Preferences first.") : run.error;
        if (!lines.isEmpty() && !run.labels.isEmpty() && run.labels[0].elided())
            ui->lstElided->addItem(tr("Every label: %1").arg(lines.value(0)));
    } else if (m_qso) {
        const QsoLabelRun run = renderQsoLabels(trial, sheet, m_groups);
        m_sheetProblem = run.error;
        m_labelCount = int(run.labels.size());
        for (int i = 0; i < run.labels.size(); ++i) {
            const auto& l = run.labels[i];
            if (l.elided)
                ui->lstElided->addItem(tr("Label %1: %2, QSOs %3-%4")
                                           .arg(i + 1)
                                           .arg(qsoLabelHeading(m_groups[l.group]))
                                           .arg(l.firstQso + 1)
                                           .arg(l.firstQso + l.qsoCount));
        }
    } else {
        const LabelRun run = renderAddressLabels(trial, sheet, m_addresses);
        m_sheetProblem = run.error;
        m_labelCount = int(m_addresses.size());
        for (int i = 0; i < run.labels.size(); ++i) {
            if (run.labels[i].elided())
                ui->lstElided->addItem(tr("Label %1: %2").arg(i + 1).arg(addressLabelLines(m_addresses[i]).value(0)));
        }
    }
    ui->lblElided->setVisible(ui->lstElided->count() > 0);
    ui->lstElided->setVisible(ui->lstElided->count() > 0);
    updatePages();
}

void LabelsDialog::updatePages()
{
    if (m_returnKind)
        m_labelCount = std::max(0, m_sheet.labelsPerSheet() - startAt() + 1);
    m_problem = m_sheetProblem;
    if (m_problem.isEmpty())
        m_problem = labelRunProblem(m_sheet, startAt(), m_labelCount);
    m_pages = m_problem.isEmpty() ? pagesNeeded(m_sheet, m_labelCount, startAt()) : 0;
    ui->lblProblem->setText(m_problem);
    ui->lblProblem->setVisible(!m_problem.isEmpty());
    const QString pages = m_pages == 1 ? tr("1 page") : tr("%1 pages").arg(m_pages);
    const QString count = m_labelCount == 1 ? tr("1 label") : tr("%1 labels").arg(m_labelCount);
    ui->lblPages->setText(pages + QStringLiteral(", ") + count);
    for (QPushButton* b : {ui->btnPreview, ui->btnPrint, ui->btnExportPdf})
        b->setEnabled(m_problem.isEmpty());
}

QString LabelsDialog::render(QPagedPaintDevice& device, bool markElided) const
{
    if (m_qso && !m_returnKind) {
        AfterQsoLabel mark;
        if (markElided)
            mark = [](QPainter& p, const QRectF& rect, const DrawnQsoLabel& drawn) {
                if (drawn.elided)
                    markCorner(p, rect);
            };
        return renderQsoLabels(device, m_sheet, m_groups, startAt(), {}, mark).error;
    }
    AfterAddressLabel mark;
    if (markElided)
        mark = [](QPainter& p, const QRectF& rect, const DrawnLabel& drawn) {
            if (drawn.elided())
                markCorner(p, rect);
        };
    return renderAddressLabels(device, m_sheet, m_returnKind ? returnAddressRun() : m_addresses, startAt(), {}, mark)
        .error;
}

QString LabelsDialog::exportPdf(const QString& path) const
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return tr("%1 cannot be written: %2").arg(path, file.errorString());
    {
        QPdfWriter writer(&file);
        writer.setCreator(QStringLiteral("Quorlet"));
        writer.setTitle(windowTitle());
        if (const QString error = render(writer, false); !error.isEmpty()) {
            file.cancelWriting();
            return error;
        }
    }
    if (!file.commit())
        return tr("%1 cannot be written: %2").arg(path, file.errorString());
    return {};
}

void LabelsDialog::chooseSheet()
{
    SheetPickerDialog picker(m_catalogue, m_choice, this);
    picker.setObjectName(QStringLiteral("SheetPicker"));
    if (picker.exec() != QDialog::Accepted)
        return;
    const auto chosen = picker.sheet();
    if (!chosen)
        return;
    m_choice = picker.choice();
    setSheet(*chosen);
}

void LabelsDialog::preview()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setFullPage(true);
    setSheetPage(printer, m_sheet);
    QPrintPreviewDialog dialog(&printer, this);
    dialog.setObjectName(QStringLiteral("PreviewDialog"));
    dialog.setWindowTitle(tr("Preview: %1").arg(windowTitle()));
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* to) {
        // The preview's own Print button draws on the real printer: the marks are only for the screen.
        const bool onScreen = to->paintEngine() && to->paintEngine()->type() == QPaintEngine::Picture;
        if (const QString error = render(*to, onScreen); !error.isEmpty())
            MessageBox::error(this, error);
    });
    dialog.exec();
}

void LabelsDialog::print()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setFullPage(true);
    setSheetPage(printer, m_sheet);
    printer.setDocName(windowTitle());
    suggestPrintFile(printer, pdfName());
    QPrintDialog dialog(&printer, this);
    dialog.setObjectName(QStringLiteral("PrintDialog"));
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The dialog may have offered another paper; the labels need the sheet's own.
    printer.setFullPage(true);
    if (const QString error = render(printer, false); !error.isEmpty()) {
        MessageBox::error(this, tr("The labels could not be printed: %1").arg(error));
        return;
    }
    if (printer.outputFormat() == QPrinter::PdfFormat)
        m_made.append(labelsMade(tr("Wrote 1 label to %1"), tr("Wrote %1 labels to %2"))
                          .arg(QFileInfo(printer.outputFileName()).fileName()));
    else
        m_made.append(
            labelsMade(tr("Printed 1 label on %1"), tr("Printed %1 labels on %2")).arg(printer.printerName()));
}

void LabelsDialog::exportPdfAsked()
{
    QFileDialog dialog(this, tr("Export PDF"));
    dialog.setObjectName(QStringLiteral("ExportPdfDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(tr("PDF files (*.pdf)"));
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    dialog.selectFile(pdfName());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().first();
    if (const QString error = exportPdf(path); !error.isEmpty()) {
        MessageBox::error(this, error);
        return;
    }
    m_made.append(labelsMade(tr("Wrote 1 label to %1"), tr("Wrote %1 labels to %2")).arg(QFileInfo(path).fileName()));
}

QString LabelsDialog::pdfName() const
{
    return m_returnKind ? QStringLiteral("Return address labels.pdf")
           : m_qso      ? QStringLiteral("QSO labels.pdf")
                        : QStringLiteral("Address labels.pdf");
}

QString LabelsDialog::labelsMade(const QString& one, const QString& many) const
{
    return m_labelCount == 1 ? one : many.arg(m_labelCount);
}

} // namespace quorlet
