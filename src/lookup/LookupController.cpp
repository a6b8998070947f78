/*
 * Asks the chain for the user's lookups and passes the answers on as signals, the status text
 * included. find() makes a callsign the shown one once its answer is in, and correct(), forget()
 * and sendToManager() work on what that answer left behind. A new lookup does not stop an older
 * one: each takes a serial, and an answer whose serial is no longer the latest is dropped when it
 * comes.
 */
#include "lookup/LookupController.h"

#include "site/QslManager.h"

#include <QScopeGuard>

namespace quorlet {

LookupController::LookupController(QObject* parent) : QObject(parent), m_chain(std::make_unique<LookupChain>())
{
    qRegisterMetaType<ChainAnswer>("quorlet::ChainAnswer");
}

LookupController::~LookupController()
{
    // No answer reaches a window that is going.
    blockSignals(true);
    // Lookups cut short here may still run their continuations, which use the members, so the
    // chain goes while those are whole.
    m_chain.reset();
}

void LookupController::setAddressBook(std::unique_ptr<IAddressBook> book)
{
    // The chain gets the new book before the assignment destroys the old one, so its pointer does
    // not dangle in between.
    m_chain->setAddressBook(book.get());
    m_book = std::move(book);
    emit stationChanged();
}

void LookupController::setRunning(int delta)
{
    // Lookups overlap when one replaces another: two of them count 0, 1, 2, 1, 0, and the signal
    // goes out at the first and the last step only.
    const bool was = running();
    m_running += delta;
    if (running() != was)
        emit runningChanged(running());
}

void LookupController::callsignEdited()
{
    if (m_shownCall.isEmpty() && m_managerCall.isEmpty())
        return;
    m_shownCall.clear();
    m_managerCall.clear();
    emit stationChanged();
}

void LookupController::find(const QString& callsign)
{
    const quint64 serial = ++m_serial;
    m_shownCall.clear();
    m_managerCall.clear();
    emit stationChanged();
    // What the book remembers shows at once; the sources' answer follows.
    if (const std::optional<ChainAnswer> known = m_chain->remembered(callsign))
        emit answerReady(*known);
    setRunning(+1);
    m_chain->lookup(callsign, LookupPriority::Interactive)
        .then(this, [this, serial, callsign](const ChainAnswer& answer) {
            // Counted down before the serial is checked, since a replaced lookup was counted too.
            setRunning(-1);
            if (serial != m_serial)
                return; // a later Find replaced this one
            emit answerReady(answer);
            if (answer.cancelled)
                return;
            // Set also when no address was found, so the user can type the lines in and have them
            // kept as corrections.
            m_shownCall = callsign;
            m_managerCall = answer.qsl ? qslManagerCallsign(answer.qsl->route).value_or(QString()) : QString();
            emit stationChanged();
        });
}

void LookupController::sendToManager(const QString& station)
{
    if (m_managerCall.isEmpty())
        return;
    const quint64 serial = ++m_serial;
    // A copy, since a later find() empties the member while this lookup runs.
    const QString manager = m_managerCall;
    setRunning(+1);
    m_chain->lookup(manager, LookupPriority::Interactive)
        .then(this, [this, serial, station, manager](ChainAnswer answer) {
            setRunning(-1);
            if (serial != m_serial)
                return;
            // The station's QSL answers stay: they are why the card goes to the manager. Without the
            // manager's address the station's lines stay too, and the status says why.
            answer.qsl.reset();
            if (!answer.address) {
                answer.statusText = tr("%1 (QSL manager of %2): %3").arg(manager, station, answer.statusText);
                emit answerReady(answer);
                return;
            }
            answer.statusText = tr("%1 via %2: %3").arg(station, manager, answer.statusText);
            emit answerReady(answer);
            if (answer.cancelled)
                return;
            // From here on a changed line is the manager's correction.
            m_shownCall = manager;
            emit stationChanged();
        });
}

void LookupController::correct(AddressLine line, const QString& text)
{
    if (m_shownCall.isEmpty())
        return;
    const QString callsign = m_shownCall.trimmed();
    if (m_chain->correct(m_shownCall, line, text)) {
        emit statusChanged(tr("%1: your correction is kept").arg(callsign));
        emit stationChanged();
        return;
    }
    emit statusChanged(m_book ? tr("%1: your correction could not be kept: %2").arg(callsign, m_book->lastError())
                              : tr("%1: your correction is not kept: there is no address book").arg(callsign));
}

void LookupController::forget()
{
    if (m_shownCall.isEmpty())
        return;
    const QString callsign = m_shownCall.trimmed();
    if (m_chain->forget(m_shownCall)) {
        emit statusChanged(tr("%1 forgotten: the address book holds nothing for it now").arg(callsign));
        return;
    }
    emit statusChanged(tr("%1 could not be forgotten: %2")
                           .arg(callsign, m_book ? m_book->lastError() : tr("there is no address book")));
}

void LookupController::abort()
{
    // The new serial outdates the answers still to come, so the cancelled lookups end without
    // answerReady().
    ++m_serial;
    m_chain->cancel(LookupPriority::Interactive);
}

} // namespace quorlet
