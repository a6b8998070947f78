#pragma once

#include "core/LookupSource.h"
#include "lookup/LoggerController.h"
#include "settings/StoredSettings.h"

#include <QDialog>
#include <QList>

#include <memory>

namespace Ui {
class PreferencesDialog;
}

class QListWidgetItem;

namespace quorlet {

// Edits the lookup order (every source in a list, ticked when it is asked, moved up and down; at
// least one source stays ticked), My station, the user's own address, and on its Logger page how the
// logging program is heard. OK waits while the logger's address or group is none.
class PreferencesDialog : public QDialog
{
    Q_OBJECT
public:
    explicit PreferencesDialog(const QList<LookupSource>& order, QWidget* parent = nullptr);
    ~PreferencesDialog() override;

    // The ticked sources, top first.
    QList<LookupSource> order() const;
    void setMyStation(const MyStation& station);
    // As typed, the call in upper case.
    MyStation myStation() const;
    void setLoggerSettings(const LoggerSettings& settings);
    LoggerSettings loggerSettings() const;
    // Why the logger does not listen now, shown on its page until a field changes.
    void setLoggerError(const QString& error);

private:
    void onSourcesItemChanged(QListWidgetItem* item);
    void moveCurrent(int step);
    void updateButtons();
    // The port follows the program while it is the other program's default.
    void onLoggerProtocolChanged();
    // The logger's fields as typed: what is wrong with them shown, OK only when nothing is.
    void onLoggerFieldsChanged();

    std::unique_ptr<Ui::PreferencesDialog> ui;
};

} // namespace quorlet
