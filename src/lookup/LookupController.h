#pragma once

#include "addressbook/IAddressBook.h"
#include "lookup/LookupChain.h"

#include <QObject>
#include <QString>

#include <memory>

namespace quorlet {

// What the main window's lookup controls do, without a widget: Find (the book's answer at once, then
// the sources'), the station shown and the manager its QSL route names, Send to manager, the
// user's corrections and Forget. It owns the chain and the address book; the window only shows
// what answerReady() carries and says what statusChanged() says. A Find asked for while another
// runs replaces it, and the queue's background lookups never hold it up.
class LookupController : public QObject
{
    Q_OBJECT
public:
    explicit LookupController(QObject* parent = nullptr);
    ~LookupController() override;

    LookupController(const LookupController&) = delete;
    LookupController& operator=(const LookupController&) = delete;

    LookupChain& chain() { return *m_chain; }
    // May be null: lookups go on without it, and nothing is kept.
    void setAddressBook(std::unique_ptr<IAddressBook> book);
    IAddressBook* addressBook() const { return m_book.get(); }

    // Looks the callsign up; what the book remembers comes at once, the sources' answer after it.
    void find(const QString& callsign);
    // Looks up the manager the shown station's QSL route names; his lines replace the station's,
    // the station's QSL answers stay. `station` is the callsign the window shows.
    void sendToManager(const QString& station);
    // The callsign box was edited: the lines shown are no longer a station's to correct or forget.
    void callsignEdited();

    // The callsign whose lines are shown since its lookup, as typed; empty when none.
    QString shownCall() const { return m_shownCall; }
    // The QSL manager the looked-up station's route names; empty when none.
    QString managerCall() const { return m_managerCall; }
    bool canForget() const { return !m_shownCall.isEmpty() && m_book; }
    bool canSendToManager() const { return !m_managerCall.isEmpty(); }
    // True while a Find or Send to manager waits for the sources.
    bool running() const { return m_running > 0; }

    // Keeps a line the user changed as the shown station's correction; the status says how it went.
    void correct(AddressLine line, const QString& text);
    // Removes the shown station's corrections and stored answers from the book (the window asks first).
    void forget();

    // Ends the user's lookups that wait (the window closes): no answer of theirs comes any more.
    void abort();

signals:
    // Lines (when it has them), QSL answers (when it has them) and the status text to show.
    void answerReady(const quorlet::ChainAnswer& answer);
    void statusChanged(const QString& text);
    // shownCall(), managerCall() or canForget() changed.
    void stationChanged();
    void runningChanged(bool running);

private:
    void setRunning(int delta);

    std::unique_ptr<IAddressBook> m_book; // before the chain, which uses it until it goes
    std::unique_ptr<LookupChain> m_chain;
    QString m_shownCall;
    QString m_managerCall;
    quint64 m_serial = 0; // counts the lookups asked for: only the latest one's answer is shown
    int m_running = 0;
};

} // namespace quorlet
