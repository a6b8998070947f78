#include "ui/AccessibleWords.h"

#include <QLabel>
#include <QProgressBar>

namespace quorlet {

void announceChanges(QLabel* label, const QString& what)
{
    // A label without an accessible name of its own is named by its text, and QLabel announces
    // each new text as a name change.
    label->setAccessibleName(QString());
    label->setAccessibleDescription(what);
}

void announceChanges(QProgressBar* bar, const QString& what)
{
    bar->setAccessibleName(what);
    const auto describe = [bar] {
        // Setting the description announces it; an unchanged text is not said again.
        if (bar->accessibleDescription() != bar->text())
            bar->setAccessibleDescription(bar->text());
    };
    describe();
    QObject::connect(bar, &QProgressBar::valueChanged, bar, describe);
}

} // namespace quorlet
