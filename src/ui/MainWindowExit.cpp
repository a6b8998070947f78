#include "ui/MainWindow.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>

namespace quorlet {

void MainWindow::requestExit()
{
    // The desktop session or a signal ends the program: a question would hold it up, so none is
    // asked. Envelopes being made are cancelled and an offer to mark made rows sent is left
    // unanswered: nothing is marked without the user's word.
    m_sessionEnding = true;
    // Each step leaves the dialog's event loop it came in on before the next one is taken: open
    // dialogs are cancelled, then Exit runs as if chosen.
    constexpr int kRetryMs = 10;
    if (QWidget* modal = QApplication::activeModalWidget()) {
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
        QTimer::singleShot(kRetryMs, this, &MainWindow::requestExit);
        return;
    }
    runAction(&MainWindow::onExitTriggered);
}

} // namespace quorlet
