#include "ui/uMain.h"

#include "secrets/ISecretStore.h"
#include "site/QslManager.h"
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
    HTTP = std::make_unique<LookupChain>();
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
        FAddressBook = std::move(opened.book);
        HTTP->setAddressBook(FAddressBook.get());
        // Lookups go on without a book; the user hears once why corrections are not kept.
        if (!opened.message.isEmpty())
            MessageBox::warning(this, opened.message);
    }
    if (FSessions.secrets)
        FSecrets = FSessions.secrets();
    HTTP->setOrder(FLookupSources);
    // A source that refused a lookup (its login ran out) is logged out: the actions follow.
    connect(HTTP.get(), &LookupChain::loginChanged, this, [this] { UpdateLoginState(); });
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
    if (!HTTP)
        return;
    const QString callsign = ui->edtCallsign->text();
    FShownCall.clear();
    FManagerCall.clear();
    UpdateStationActions();
    // What the book remembers shows at once; the sources' answer follows.
    if (const std::optional<ChainAnswer> known = HTTP->remembered(callsign))
        showAnswer(*known);
    const ChainAnswer answer = siteCall(HTTP->lookup(callsign));
    showAnswer(answer);
    if (!requestAborted()) {
        FShownCall = callsign;
        if (answer.qsl)
            FManagerCall = qslManagerCallsign(answer.qsl->route).value_or(QString());
    }
    UpdateStationActions();
}

void TfrmMain::showAnswer(const ChainAnswer& answer)
{
    setStatus(answer.statusText);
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
    if (FShownCall.isEmpty() || !HTTP)
        return;
    const QString callsign = FShownCall.trimmed();
    if (HTTP->correct(FShownCall, addressLineOf(line), text)) {
        setStatus(tr("%1: your correction is kept").arg(callsign));
        UpdateStationActions();
        return;
    }
    const IAddressBook* book = HTTP->addressBook();
    setStatus(book ? tr("%1: your correction could not be kept: %2").arg(callsign, book->lastError())
                   : tr("%1: your correction is not kept: there is no address book").arg(callsign));
}

void TfrmMain::UpdateStationActions()
{
    ui->actForget->setEnabled(!FShownCall.isEmpty() && HTTP && HTTP->addressBook());
    ui->actSendToManager->setEnabled(!FManagerCall.isEmpty());
    ui->btnSendToManager->setEnabled(!FManagerCall.isEmpty());
}

void TfrmMain::actSendToManagerExecute()
{
    if (FManagerCall.isEmpty() || !HTTP)
        return;
    const QString station = ui->edtCallsign->text().trimmed();
    const QString manager = FManagerCall;
    const ChainAnswer answer = siteCall(HTTP->lookup(manager));
    // The station's QSL answers stay: they are why the card goes to the manager. Without the
    // manager's address the station's lines stay too, and the status says why.
    if (!answer.address) {
        setStatus(tr("%1 (QSL manager of %2): %3").arg(manager, station, answer.statusText));
        return;
    }
    {
        const EnvelopeUpdate update(*this); // the four rows in one write
        showLines(*answer.address);
    }
    setStatus(tr("%1 via %2: %3").arg(station, manager, answer.statusText));
    // From here on a changed line is the manager's correction.
    if (!requestAborted())
        FShownCall = manager;
    UpdateStationActions();
}

void TfrmMain::actForgetExecute()
{
    if (FShownCall.isEmpty() || !HTTP)
        return;
    const QString callsign = FShownCall.trimmed();
    // The user's own typing goes with it: never without asking.
    if (!MessageBox::confirm(this,
                             tr("Forget %1? Your corrections and the answers kept for it are removed from the address "
                                "book.")
                                 .arg(callsign),
                             QStringLiteral("Confirming")))
        return;
    if (HTTP->forget(FShownCall)) {
        setStatus(tr("%1 forgotten: the address book holds nothing for it now").arg(callsign));
        return;
    }
    const IAddressBook* book = HTTP->addressBook();
    setStatus(
        tr("%1 could not be forgotten: %2").arg(callsign, book ? book->lastError() : tr("there is no address book")));
}

} // namespace quorlet
