#include "ui/uMain.h"

#include "secrets/ISecretStore.h"
#include "ui/MessageBoxes.h"

#include "ui_uMain.h"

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

void TfrmMain::CreateLookupChain()
{
    FLookup = std::make_unique<LookupController>();
    HTTP = &FLookup->chain();
    HTTP->setSession(LookupSource::QrzPage, FSessions.site ? FSessions.site() : nullptr);
    if (FSessions.source) {
        for (LookupSource source : allLookupSources()) {
            if (source == LookupSource::QrzPage)
                continue;
            if (std::unique_ptr<ISiteSession> session = FSessions.source(source))
                HTTP->setSession(source, std::move(session));
        }
    }
    if (FSessions.addressBook) {
        OpenedAddressBook opened = FSessions.addressBook(XmlIniFileName);
        FLookup->setAddressBook(std::move(opened.book));
        // Lookups go on without a book; the user hears once why corrections are not kept.
        if (!opened.message.isEmpty())
            MessageBox::warning(this, opened.message);
    }
    if (FSessions.secrets)
        FSecrets = FSessions.secrets();
    HTTP->setOrder(FLookupSources);
    // A source that refused a lookup (its login ran out) is logged out: the actions follow.
    connect(HTTP, &LookupChain::loginChanged, this, [this] { UpdateLoginState(); });
    connect(FLookup.get(), &LookupController::answerReady, this, &TfrmMain::onAnswerReady);
    connect(FLookup.get(), &LookupController::statusChanged, this, &TfrmMain::setStatus);
    connect(FLookup.get(), &LookupController::stationChanged, this, &TfrmMain::UpdateStationActions);
    connect(FLookup.get(), &LookupController::runningChanged, this, &TfrmMain::onLookupRunningChanged);
    UpdateStationActions();
}

QString TfrmMain::statusText() const
{
    return ui->lblStatus->text();
}

void TfrmMain::setStatus(const QString& text)
{
    ui->lblStatus->setText(text);
    // The line is cut at the window's edge; the tip holds all of it.
    ui->lblStatus->setToolTip(text.isEmpty() ? QString() : QStringLiteral("<p>%1</p>").arg(text.toHtmlEscaped()));
}

void TfrmMain::LookupCallsign()
{
    if (!FLookup)
        return;
    // The envelope keeps its rows until the lines found are there, and gets them in one write.
    if (!std::exchange(FFindHoldsEnvelope, true))
        ++FEnvelopeUpdates;
    FLookup->find(ui->edtCallsign->text());
    // Answered at once (from fakes, or nothing to ask): the hold ends now.
    if (!FLookup->running())
        onLookupRunningChanged(false);
}

void TfrmMain::onLookupRunningChanged(bool running)
{
    if (!running && std::exchange(FFindHoldsEnvelope, false))
        guarded([this] { endEnvelopeUpdate(); });
}

void TfrmMain::onAnswerReady(const ChainAnswer& answer)
{
    guarded([this, &answer] {
        const EnvelopeUpdate update(*this); // the four rows in one write
        showAnswer(answer);
    });
}

void TfrmMain::showAnswer(const ChainAnswer& answer)
{
    // A lookup of the logger's DX call says where the call came from.
    setStatus(m_followedFrom.isEmpty() ? answer.statusText : tr("%1 — %2").arg(m_followedFrom, answer.statusText));
    if (answer.address)
        showLines(*answer.address);
    if (answer.qsl)
        showQslInfo(*answer.qsl);
}

void TfrmMain::showLines(const StationAddress& address)
{
    SetDestName(address.name);
    SetAddress1(address.address1);
    SetAddress2(address.address2);
    SetCountry(address.country);
}

void TfrmMain::showQslInfo(const QslInfo& qsl)
{
    ui->lblQslInfo->setText(qsl.route);
    // A long route is cut at the window's edge; the tip shows all of it, as text, not markup.
    ui->lblQslInfo->setToolTip(QStringLiteral("<p>%1</p>").arg(qsl.route.toHtmlEscaped()));
    ui->lblQslByMail->setText(qsl.byMail);
    ui->lblQslByEQsl->setText(qsl.byEqsl);
    ui->lblUserLotw->setText(qsl.lotw);
}

void TfrmMain::storeCorrection(EnvelopeLines::Line line, const QString& text)
{
    if (FLookup)
        FLookup->correct(addressLineOf(line), text);
}

void TfrmMain::UpdateStationActions()
{
    ui->actForget->setEnabled(FLookup && FLookup->canForget());
    const bool manager = FLookup && FLookup->canSendToManager();
    ui->actSendToManager->setEnabled(manager);
    ui->btnSendToManager->setEnabled(manager);
}

void TfrmMain::actSendToManagerExecute()
{
    m_followedFrom.clear();
    if (FLookup && FLookup->canSendToManager())
        FLookup->sendToManager(ui->edtCallsign->text().trimmed());
}

void TfrmMain::actForgetExecute()
{
    if (!FLookup || !FLookup->canForget())
        return;
    const QString callsign = FLookup->shownCall().trimmed();
    // The user's own typing goes with it: never without asking.
    if (!MessageBox::confirm(this,
                             tr("Forget %1? Your corrections and the answers kept for it are removed from the address "
                                "book.")
                                 .arg(callsign),
                             QStringLiteral("Confirming")))
        return;
    FLookup->forget();
}

} // namespace quorlet
