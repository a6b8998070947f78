#include "ui/MainWindow.h"

#include "secrets/ISecretStore.h"
#include "ui/MessageBoxes.h"

#include "ui_MainWindow.h"

#include <QLineEdit>

#include <utility>

// The main window's lookup job: the lookup sources in the user's order, the address book behind
// them, the status line, and the user's corrections.

namespace quorlet {

namespace {

AddressLine addressLineOf(EnvelopeLines::Line line)
{
    switch (line) {
    case EnvelopeLines::DestName:
        return AddressLine::Name;
    case EnvelopeLines::Address1:
        return AddressLine::Address1;
    case EnvelopeLines::Address2:
        return AddressLine::Address2;
    case EnvelopeLines::Country:
        break;
    }
    return AddressLine::Country;
}

} // namespace

void MainWindow::createLookupChain()
{
    m_lookup = std::make_unique<LookupController>();
    m_chain = &m_lookup->chain();
    m_chain->setSession(LookupSource::QrzPage, m_sessions.site ? m_sessions.site() : nullptr);
    if (m_sessions.source) {
        for (LookupSource source : allLookupSources()) {
            if (source == LookupSource::QrzPage)
                continue;
            if (std::unique_ptr<ISiteSession> session = m_sessions.source(source))
                m_chain->setSession(source, std::move(session));
        }
    }
    if (m_sessions.addressBook) {
        OpenedAddressBook opened = m_sessions.addressBook(m_xmlIniFileName);
        m_lookup->setAddressBook(std::move(opened.book));
        // Lookups go on without a book; the user hears once why corrections are not kept.
        if (!opened.message.isEmpty())
            MessageBox::warning(this, opened.message);
        if (!opened.note.isEmpty())
            m_startNotes.append(opened.note);
    }
    if (m_sessions.secrets)
        m_secrets = m_sessions.secrets();
    m_chain->setOrder(m_lookupSources);
    // A source that refused a lookup (its login ran out) is logged out: the actions follow.
    connect(m_chain, &LookupChain::loginChanged, this, [this] { updateLoginState(); });
    connect(m_lookup.get(), &LookupController::answerReady, this, &MainWindow::onAnswerReady);
    connect(m_lookup.get(), &LookupController::statusChanged, this, &MainWindow::setStatus);
    connect(m_lookup.get(), &LookupController::stationChanged, this, &MainWindow::updateStationActions);
    connect(m_lookup.get(), &LookupController::runningChanged, this, &MainWindow::onLookupRunningChanged);
    updateStationActions();
}

QString MainWindow::statusText() const
{
    return ui->lblStatus->text();
}

void MainWindow::setStatus(const QString& text)
{
    ui->lblStatus->setText(text);
    // The line is cut at the window's edge; the tip holds all of it.
    ui->lblStatus->setToolTip(text.isEmpty() ? QString() : QStringLiteral("<p>%1</p>").arg(text.toHtmlEscaped()));
}

void MainWindow::lookupCallsign()
{
    if (!m_lookup)
        return;
    // The envelope keeps its rows until the lines found are there, and gets them in one write.
    if (!std::exchange(m_findHoldsEnvelope, true))
        ++m_envelopeUpdates;
    m_lookup->find(ui->edtCallsign->text());
    // Answered at once (from fakes, or nothing to ask): the hold ends now.
    if (!m_lookup->running())
        onLookupRunningChanged(false);
}

void MainWindow::onLookupRunningChanged(bool running)
{
    if (!running && std::exchange(m_findHoldsEnvelope, false))
        guarded([this] { endEnvelopeUpdate(); });
}

void MainWindow::onAnswerReady(const ChainAnswer& answer)
{
    guarded([this, &answer] {
        const EnvelopeUpdate update(*this); // the four rows in one write
        showAnswer(answer);
    });
}

void MainWindow::showAnswer(const ChainAnswer& answer)
{
    // A lookup of the logger's DX call says where the call came from.
    setStatus(m_followedFrom.isEmpty() ? answer.statusText : tr("%1 — %2").arg(m_followedFrom, answer.statusText));
    if (answer.address)
        showLines(*answer.address);
    if (answer.qsl)
        showQslInfo(*answer.qsl);
}

void MainWindow::showLines(const StationAddress& address)
{
    setDestName(address.name);
    setAddress1(address.address1);
    setAddress2(address.address2);
    setCountry(address.country);
}

void MainWindow::showQslInfo(const QslInfo& qsl)
{
    ui->lblQslInfo->setText(qsl.route);
    // A long route is cut at the window's edge; the tip shows all of it, as text, not markup.
    ui->lblQslInfo->setToolTip(QStringLiteral("<p>%1</p>").arg(qsl.route.toHtmlEscaped()));
    ui->lblQslByMail->setText(qsl.byMail);
    ui->lblQslByEQsl->setText(qsl.byEqsl);
    ui->lblUserLotw->setText(qsl.lotw);
}

void MainWindow::storeCorrection(EnvelopeLines::Line line, const QString& text)
{
    if (m_lookup)
        m_lookup->correct(addressLineOf(line), text);
}

void MainWindow::updateStationActions()
{
    ui->actForget->setEnabled(m_lookup && m_lookup->canForget());
    const bool manager = m_lookup && m_lookup->canSendToManager();
    ui->actSendToManager->setEnabled(manager);
    ui->btnSendToManager->setEnabled(manager);
}

void MainWindow::onSendToManagerTriggered()
{
    m_followedFrom.clear();
    if (m_lookup && m_lookup->canSendToManager())
        m_lookup->sendToManager(ui->edtCallsign->text().trimmed());
}

void MainWindow::onForgetTriggered()
{
    if (!m_lookup || !m_lookup->canForget())
        return;
    const QString callsign = m_lookup->shownCall().trimmed();
    // The user's own typing goes with it: never without asking.
    if (!MessageBox::confirm(this,
                             tr("Forget %1? Your corrections and the answers kept for it are removed from the address "
                                "book.")
                                 .arg(callsign),
                             QStringLiteral("Confirming")))
        return;
    m_lookup->forget();
}

} // namespace quorlet
