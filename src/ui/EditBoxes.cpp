#include "ui/EditBoxes.h"

#include <QFocusEvent>
#include <QLineEdit>
#include <QTimer>

namespace quorlet {

QValidator::State UpperCaseValidator::validate(QString& input, int& pos) const
{
    const QString upper = input.toUpper();
    if (upper != input) {
        // A few letters grow when upper-cased (German sharp s): move the cursor by the growth.
        pos = qBound(0, pos + static_cast<int>(upper.size() - input.size()), static_cast<int>(upper.size()));
        input = upper;
    }
    return Acceptable;
}

bool SelectAllOnFocus::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        auto* edit = qobject_cast<QLineEdit*>(watched);
        if (edit && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            // After the event: a mouse press that gave the focus would otherwise place the caret
            // and drop the selection again.
            QTimer::singleShot(0, edit, [edit] {
                if (edit->hasFocus())
                    edit->selectAll();
            });
        }
    }
    return QObject::eventFilter(watched, event);
}

void prepareEditBox(QLineEdit* edit, EditBoxOptions options)
{
    edit->setAttribute(Qt::WA_InputMethodEnabled, false);
    if (options.upperCase)
        edit->setValidator(new UpperCaseValidator(edit));
    if (options.selectAllOnFocus)
        edit->installEventFilter(new SelectAllOnFocus(edit));
}

void setEchoModeKeepingInputMethodOff(QLineEdit* edit, int echoMode)
{
    edit->setEchoMode(static_cast<QLineEdit::EchoMode>(echoMode));
    edit->setAttribute(Qt::WA_InputMethodEnabled, false);
}

} // namespace quorlet
