#include "ui/uMain.h"

#include "ui_uMain.h"

#include <QLineEdit>

// The main window's logger job: the logging program heard as the settings say, the stations it logs
// kept in the address book in the background, its DX call followed on request, and the Logger label.

namespace quorlet {

void TfrmMain::createLoggerController()
{
    if (!HTTP)
        return;
    m_logger = std::make_unique<LoggerController>(*HTTP);
    connect(m_logger.get(), &LoggerController::stateChanged, this, &TfrmMain::updateLoggerLabel);
    connect(m_logger.get(), &LoggerController::dxCallChanged, this, &TfrmMain::onLoggerDxCallChanged);
    // Typing anywhere counts: a DX call taken now would throw the typing away.
    for (QLineEdit* edit : {ui->edtCallsign, ui->edtDestName, ui->edtAddress1, ui->edtAddress2, ui->edtCountry})
        connect(edit, &QLineEdit::textEdited, this, [this] { m_editedSinceLookup = true; });
    applyLoggerSettings();
}

void TfrmMain::applyLoggerSettings()
{
    if (!m_logger)
        return;
    const QString error = m_logger->apply(m_loggerSettings);
    if (!error.isEmpty())
        setStatus(tr("Logger: %1").arg(error));
    updateLoggerLabel();
}

void TfrmMain::updateLoggerLabel()
{
    if (!m_logger)
        return;
    ui->lblLogger->setText(m_logger->stateText());
    const QString error = m_logger->error();
    ui->lblLogger->setToolTip(error.isEmpty() ? QString() : QStringLiteral("<p>%1</p>").arg(error.toHtmlEscaped()));
}

void TfrmMain::onLoggerDxCallChanged(const QString& call, const QString& loggerName)
{
    if (!ui->cbxFollowLogger->isChecked() || FClosed || FExiting || !FLookup || m_editedSinceLookup)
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
