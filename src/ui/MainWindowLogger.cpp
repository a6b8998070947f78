#include "ui/MainWindow.h"

#include "ui_MainWindow.h"

#include <QLineEdit>

// The main window's logger job: the logging program heard as the settings say, the stations it logs
// kept in the address book in the background, its DX call followed on request, and the Logger label.

namespace quorlet {

void MainWindow::createLoggerController()
{
    if (!m_chain)
        return;
    m_logger = std::make_unique<LoggerController>(*m_chain);
    connect(m_logger.get(), &LoggerController::stateChanged, this, &MainWindow::updateLoggerLabel);
    connect(m_logger.get(), &LoggerController::dxCallChanged, this, &MainWindow::onLoggerDxCallChanged);
    // Typing anywhere counts: a DX call taken now would throw the typing away.
    for (QLineEdit* edit : {ui->edtCallsign, ui->edtDestName, ui->edtAddress1, ui->edtAddress2, ui->edtCountry})
        connect(edit, &QLineEdit::textEdited, this, [this] { m_editedSinceLookup = true; });
    applyLoggerSettings();
}

void MainWindow::applyLoggerSettings()
{
    if (!m_logger)
        return;
    const QString error = m_logger->apply(m_loggerSettings);
    if (!error.isEmpty())
        setStatus(tr("Logger: %1").arg(error));
    updateLoggerLabel();
}

void MainWindow::updateLoggerLabel()
{
    if (!m_logger)
        return;
    ui->lblLogger->setText(m_logger->stateText());
    const QString error = m_logger->error();
    ui->lblLogger->setToolTip(error.isEmpty() ? QString() : QStringLiteral("<p>%1</p>").arg(error.toHtmlEscaped()));
}

void MainWindow::onLoggerDxCallChanged(const QString& call, const QString& loggerName)
{
    if (!ui->cbxFollowLogger->isChecked() || m_closed || m_exiting || !m_lookup || m_editedSinceLookup)
        return;
    // Too short for a lookup: a partly typed call in the logger.
    if (call.size() <= 2)
        return;
    guarded([this, &call, &loggerName] {
        ui->edtCallsign->setText(call);
        m_followedFrom = tr("From %1: %2").arg(loggerName, call);
        setStatus(m_followedFrom);
        // The user is at the logging program: the window neither comes forward nor takes the focus.
        findShownCallsign(false);
    });
}

} // namespace quorlet
