#pragma once

#include "labels/LabelSheet.h"
#include "labels/SheetCatalogue.h"

#include <QDialog>
#include <QString>

#include <memory>
#include <optional>

namespace Ui {
class SheetPickerDialog;
}

namespace quorlet {

// The label sheet the user chose: a catalogue sheet by its name, or the Custom sheet with its numbers.
struct LabelSheetChoice
{
    static QString customName() { return QStringLiteral("Custom"); }

    QString name;
    labels::CustomSheetInput custom;
    bool isCustom() const { return name == customName(); }
};

// The Custom sheet's numbers as one settings text ("210 297 3 7 63.5 38.1 7.21 15.15 66.04 38.1 1.5": page
// width and height, columns, rows, label width and height, left, top, pitches, corner radius), and back.
QString customSheetText(const labels::CustomSheetInput& input);
std::optional<labels::CustomSheetInput> parseCustomSheetText(const QString& text);

// "63.5 x 38.1 mm labels, 3 x 7 = 21 a sheet, A4 page 210 x 297 mm".
QString sheetSummary(const labels::LabelSheet& sheet);

struct ResolvedSheet
{
    labels::LabelSheet sheet;
    LabelSheetChoice choice; // what to store from now on
    bool fellBack = false;   // the stored choice was missing, unknown or unusable
};

// The common address sheet of the user's paper size: Avery 5160 where US Letter is used, else Avery L7160.
QString defaultSheetName();

// The sheet a stored choice names. A missing or unknown name, or a Custom sheet whose numbers are unusable,
// falls back to `fallback` (a built-in sheet); a Custom sheet whose numbers cannot be read starts from the
// fallback's numbers.
ResolvedSheet resolveSheetChoice(const labels::SheetCatalogue& catalogue, const QString& storedName,
                                 const QString& storedCustom, const QString& fallback = defaultSheetName());

// Picks a label sheet: search over the catalogue by maker and part number, or the Custom sheet typed in by
// hand; the chosen sheet's size and layout are shown.
class SheetPickerDialog : public QDialog
{
    Q_OBJECT
public:
    SheetPickerDialog(const labels::SheetCatalogue& catalogue, const LabelSheetChoice& current,
                      QWidget* parent = nullptr);
    ~SheetPickerDialog() override;

    LabelSheetChoice choice() const;
    // The chosen sheet; nothing while the Custom numbers are unusable or nothing is chosen.
    std::optional<labels::LabelSheet> sheet() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fillList(const QString& query);
    void showChosen();
    labels::CustomSheetInput customInput() const;
    void setCustomInput(const labels::CustomSheetInput& input);

    std::unique_ptr<Ui::SheetPickerDialog> ui;
    const labels::SheetCatalogue& m_catalogue;
    QString m_chosenName;
};

} // namespace quorlet
