#include "ui/MainWindow.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>

namespace quorlet {

void MainWindow::requestExit()
{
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
