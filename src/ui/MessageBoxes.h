#pragma once

#include <QList>
#include <QMessageBox>
#include <QString>

#include <utility>

class QWidget;

namespace quorlet {

// Every message box of the program goes through here, so that tests can answer the boxes in
// advance instead of blocking on a modal window, and can see what was shown.
class MessageBox
{
public:
    struct Shown
    {
        QString text;
        QString caption;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString details;
    };

    // The caption used when none is given: the application title, "Quorlet".
    static QString defaultCaption();

    // A box with one OK button.
    static void error(QWidget* parent, const QString& text, const QString& caption = {}, const QString& details = {});
    static void warning(QWidget* parent, const QString& text, const QString& caption = {}, const QString& details = {});
    static void information(QWidget* parent, const QString& text, const QString& caption = {});
    // OK and Cancel; true on OK.
    static bool confirm(QWidget* parent, const QString& text, const QString& caption = {});
    // A question with the buttons given, `names` naming some of them for what they do ("Leave unmarked");
    // the button chosen, or Cancel when the box is closed. Enter means `defaultButton`.
    static QMessageBox::StandardButton ask(QWidget* parent, const QString& text, QMessageBox::StandardButtons buttons,
                                           QMessageBox::StandardButton defaultButton,
                                           const QList<std::pair<QMessageBox::StandardButton, QString>>& names = {});

    // Test hooks. Once answering is on, no box is shown: each one is recorded and answered with
    // the next queued answer, or its default button (OK for the boxes above) when the queue is empty.
    static void answerInAdvance(bool on);
    static void queueAnswer(QMessageBox::StandardButton answer);
    static QList<Shown> shown();
    static void clearShown();

private:
    static QMessageBox::StandardButton show(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                                            const QString& caption, const QString& details,
                                            QMessageBox::StandardButtons buttons,
                                            QMessageBox::StandardButton defaultButton = QMessageBox::Ok,
                                            const QList<std::pair<QMessageBox::StandardButton, QString>>& names = {});
};

} // namespace quorlet
