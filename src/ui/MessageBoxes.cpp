#include "ui/MessageBoxes.h"

#include "control/MainWindowRules.h"

#include <QAbstractButton>
#include <QQueue>

namespace quorlet {

namespace {

struct TestHooks
{
    bool answering = false;
    QQueue<QMessageBox::StandardButton> answers;
    QList<MessageBox::Shown> shown;
};

TestHooks& hooks()
{
    static TestHooks instance;
    return instance;
}

} // namespace

QString MessageBox::defaultCaption()
{
    return programDisplayName();
}

void MessageBox::error(QWidget* parent, const QString& text, const QString& caption, const QString& details)
{
    show(parent, QMessageBox::Critical, text, caption, details, QMessageBox::Ok);
}

void MessageBox::warning(QWidget* parent, const QString& text, const QString& caption, const QString& details)
{
    show(parent, QMessageBox::Warning, text, caption, details, QMessageBox::Ok);
}

void MessageBox::information(QWidget* parent, const QString& text, const QString& caption)
{
    show(parent, QMessageBox::Information, text, caption, {}, QMessageBox::Ok);
}

bool MessageBox::confirm(QWidget* parent, const QString& text, const QString& caption)
{
    return show(parent, QMessageBox::Question, text, caption, {}, QMessageBox::Ok | QMessageBox::Cancel) ==
           QMessageBox::Ok;
}

QMessageBox::StandardButton MessageBox::ask(QWidget* parent, const QString& text, QMessageBox::StandardButtons buttons,
                                            QMessageBox::StandardButton defaultButton,
                                            const QList<std::pair<QMessageBox::StandardButton, QString>>& names)
{
    const QMessageBox::StandardButton answer =
        show(parent, QMessageBox::Question, text, {}, {}, buttons, defaultButton, names);
    return buttons.testFlag(answer) ? answer : QMessageBox::Cancel;
}

QMessageBox::StandardButton MessageBox::show(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                                             const QString& caption, const QString& details,
                                             QMessageBox::StandardButtons buttons,
                                             QMessageBox::StandardButton defaultButton,
                                             const QList<std::pair<QMessageBox::StandardButton, QString>>& names)
{
    const QString title = caption.isEmpty() ? defaultCaption() : caption;
    TestHooks& h = hooks();
    if (h.answering) {
        h.shown.append({text, title, icon, details});
        return h.answers.isEmpty() ? defaultButton : h.answers.dequeue();
    }
    QMessageBox box(icon, title, text, buttons, parent);
    // Texts may carry what a web site or a file said: never let them be read as markup.
    box.setTextFormat(Qt::PlainText);
    if (!details.isEmpty())
        box.setDetailedText(details);
    for (const auto& [button, name] : names) {
        if (QAbstractButton* shown = box.button(button))
            shown->setText(name);
    }
    box.setDefaultButton(defaultButton);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void MessageBox::answerInAdvance(bool on)
{
    hooks().answering = on;
    hooks().answers.clear();
}

void MessageBox::queueAnswer(QMessageBox::StandardButton answer)
{
    hooks().answers.enqueue(answer);
}

QList<MessageBox::Shown> MessageBox::shown()
{
    return hooks().shown;
}

void MessageBox::clearShown()
{
    hooks().shown.clear();
}

} // namespace quorlet
