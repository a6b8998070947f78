#pragma once

#include "labels/AddressLabel.h"
#include "labels/QsoLabel.h"
#include "labels/SheetCatalogue.h"
#include "ui/SheetPickerDialog.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class QPagedPaintDevice;
class QPrinter;

namespace Ui {
class LabelsDialog;
}

namespace quorlet {

// The catalogue of the installed label templates and the built-in sheets, read on first use.
const labels::SheetCatalogue& installedSheetCatalogue();

// Prints a run of labels, address labels or QSO labels, on a label sheet: the sheet (chosen with the sheet
// picker), the label the first one goes on, the pages it takes; a preview, printing and a PDF file. Labels
// whose lines had to be cut short are listed, and marked in the preview.
class LabelsDialog : public QDialog
{
    Q_OBJECT
public:
    LabelsDialog(const labels::SheetCatalogue& catalogue, const LabelSheetChoice& sheet,
                 const QList<labels::AddressLines>& addresses, QWidget* parent = nullptr);
    LabelsDialog(const labels::SheetCatalogue& catalogue, const LabelSheetChoice& sheet,
                 const QList<labels::QsoGroup>& groups, QWidget* parent = nullptr);
    ~LabelsDialog() override;

    // The user's own address, for the other kind the dialog offers: a return address on every label of
    // the sheet from the start label on. Empty lines: My station is not filled in, and the kind says so.
    void setReturnAddress(const labels::AddressLines& address);
    // The sheet chosen, to be remembered.
    LabelSheetChoice sheetChoice() const { return m_choice; }
    const labels::LabelSheet& sheet() const { return m_sheet; }
    const QList<labels::AddressLines>& addresses() const { return m_addresses; }
    const QList<labels::QsoGroup>& qsoGroups() const { return m_groups; }
    int startAt() const;
    // Pages the run takes from the start label on; 0 when it cannot be printed.
    int pageCount() const { return m_pages; }
    // Why the run cannot be printed on this sheet, or an empty text.
    QString problem() const { return m_problem; }
    // What was made of the run while the dialog was open ("Printed 21 labels on Alpha; Wrote 21 labels to
    // labels.pdf"), or an empty text when it was neither printed nor written.
    QString madeText() const { return m_made.join(QStringLiteral("; ")); }

    // Draws the run on `device` (a printer or PDF writer), in one go; the elided labels get a mark when
    // `markElided`. An error text, or an empty one.
    QString render(QPagedPaintDevice& device, bool markElided) const;
    // Writes the run to a PDF file, which is replaced only once the new one is complete. An error text, or
    // an empty one.
    QString exportPdf(const QString& path) const;

private:
    LabelsDialog(const labels::SheetCatalogue& catalogue, const LabelSheetChoice& sheet, QWidget* parent);
    void setSheet(const labels::LabelSheet& sheet);
    void updatePages();
    void chooseSheet();
    void preview();
    void print();
    void exportPdfAsked();
    QString labelsMade(const QString& one, const QString& many) const;
    // The PDF file the labels are offered to be written to.
    QString pdfName() const;
    // The labels given, then the return address.
    void addKinds();
    void onKindChanged(int index);
    // The run of return address labels: the rest of the sheet from the start label.
    QList<labels::AddressLines> returnAddressRun() const;

    std::unique_ptr<Ui::LabelsDialog> ui;
    const labels::SheetCatalogue& m_catalogue;
    LabelSheetChoice m_choice;
    labels::LabelSheet m_sheet;
    QList<labels::AddressLines> m_addresses;
    QList<labels::QsoGroup> m_groups;
    bool m_qso = false;
    bool m_returnKind = false; // the return address chosen in place of the labels given
    labels::AddressLines m_returnAddress;
    int m_labelCount = 0; // labels the run takes (a QSO group may take several)
    int m_pages = 0;
    QString m_problem;
    QString m_sheetProblem; // what the trial run on the current sheet found
    QStringList m_made;
};

} // namespace quorlet
