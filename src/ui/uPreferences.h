#pragma once

#include "core/LookupSource.h"
#include "settings/StoredSettings.h"

#include <QDialog>
#include <QList>

#include <memory>

namespace Ui {
class TfrmPreferences;
}

class QListWidgetItem;

namespace quorlet {

// Edits the lookup order (every source in a list, ticked when it is asked, moved up and down; at
// least one source stays ticked) and My station, the user's own address.
class TfrmPreferences : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmPreferences(const QList<LookupSource>& order, QWidget* parent = nullptr);
    ~TfrmPreferences() override;

    // The ticked sources, top first.
    QList<LookupSource> order() const;
    void setMyStation(const MyStation& station);
    // As typed, the call in upper case.
    MyStation myStation() const;

private:
    void lstSourcesItemChanged(QListWidgetItem* item);
    void moveCurrent(int step);
    void updateButtons();

    std::unique_ptr<Ui::TfrmPreferences> ui;
};

} // namespace quorlet
