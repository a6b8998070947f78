#pragma once

// A queue window on a small log, its services fakes: the rig of the queue window's tests.

#include "FakeBook.h"
#include "Fakes.h"
#include "Harness.h"
#include "lookup/LookupChain.h"
#include "queue/QueueModel.h"
#include "ui/MessageBoxes.h"
#include "ui/QueueWindow.h"

#include <QAbstractProxyModel>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace quorlet::test {

inline QByteArray field(const char* name, const QByteArray& value)
{
    return '<' + QByteArray(name) + ':' + QByteArray::number(value.size()) + '>' + value;
}

inline QByteArray record(const QList<std::pair<const char*, QByteArray>>& fields)
{
    QByteArray out;
    for (const auto& [name, value] : fields)
        out += field(name, value);
    return out + "<EOR>\r\n";
}

// A header and CRLF line ends, to show that a write-back leaves them alone. Owed a card: K1A and
// W1ABC (name only) and 3D2X via EA5XX when requested; DL1XX and G4AAA when received; those and
// OK1AB when unsent. F5ZZ (ignore), JA1A (electronic) and VK2A (sent) never.
inline const QByteArray kLog =
    "Test log, as a logging program writes it\r\n" + field("ADIF_VER", "3.1.4") + " <programid:7>TestLog <EOH>\r\n" +
    record({{"CALL", "K1A"},
            {"QSO_DATE", "20240102"},
            {"TIME_ON", "1200"},
            {"BAND", "20m"},
            {"MODE", "CW"},
            {"QSL_SENT", "R"},
            {"ADDRESS", "Al Smith\r\n1 Main St\r\nSpringfield MA\r\nUSA"}}) +
    record({{"CALL", "W1ABC"},
            {"QSO_DATE", "20240310"},
            {"TIME_ON", "0700"},
            {"BAND", "40m"},
            {"MODE", "SSB"},
            {"QSL_SENT", "Q"},
            {"NAME", "Bob"}}) +
    record({{"CALL", "DL1XX"},
            {"QSO_DATE", "20240205"},
            {"BAND", "20m"},
            {"MODE", "FT8"},
            {"QSL_SENT", "N"},
            {"QSL_RCVD", "Y"}}) +
    record({{"CALL", "G4AAA"}, {"QSO_DATE", "20240115"}, {"QSL_RCVD", "V"}}) +
    record({{"CALL", "F5ZZ"}, {"QSO_DATE", "20240115"}, {"QSL_SENT", "I"}}) +
    record({{"CALL", "JA1A"}, {"QSO_DATE", "20240116"}, {"QSL_SENT", "R"}, {"QSL_SENT_VIA", "E"}}) +
    record({{"CALL", "3D2X"},
            {"QSO_DATE", "20240401"},
            {"TIME_ON", "2315"},
            {"BAND", "15m"},
            {"MODE", "CW"},
            {"QSL_SENT", "R"},
            {"QSL_VIA", "EA5XX"}}) +
    record({{"CALL", "VK2A"}, {"QSO_DATE", "20240117"}, {"QSL_SENT", "Y"}, {"QSL_RCVD", "Y"}}) +
    record({{"CALL", "OK1AB"}, {"QSO_DATE", "20240118"}, {"QSL_SENT", "N"}});

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// A queue window on the fixture log, its services fakes.
struct QueueRig
{
    QTemporaryDir dir;
    Recorder rec;
    FakeBook book;
    LookupChain chain;
    FakeSite* site = nullptr;         // a QRZ page session, logged in when asked for
    FakeEnvelope* envelope = nullptr; // the office's session, owned by it
    // The envelope controller, running its jobs on this thread.
    std::unique_ptr<EnvelopeController> office = std::make_unique<EnvelopeController>(
        [this] {
            auto fake = std::make_unique<FakeEnvelope>(rec);
            envelope = fake.get();
            return fake;
        },
        EnvelopeController::Threading::CallerThread);
    bool printCallsign = false;
    QString printer = QStringLiteral("Alpha");
    std::unique_ptr<QueueWindow> window;
    QList<labels::AddressLines> addressLabels; // what the labels dialog was handed
    QList<labels::QsoGroup> qsoLabels;
    QString labelsMade = QStringLiteral("Printed the labels on Alpha"); // what the labels dialog says it did
    int logins = 0; // the queue's Login… asked for, which logs in to the QRZ page

    // `withSource`: a QRZ page session, logged in unless `loggedIn` is false.
    explicit QueueRig(bool withSource = false, bool loggedIn = true)
    {
        chain.setAddressBook(&book);
        if (withSource) {
            auto fake = std::make_unique<FakeSite>(rec);
            site = fake.get();
            chain.setSession(LookupSource::QrzPage, std::move(fake));
            if (loggedIn)
                logIn();
        }
        // The manager's address is in the book: every requested row but W1ABC's is complete.
        StoredAnswer ea5xx;
        ea5xx.source = LookupSource::HamQth;
        ea5xx.address = {QStringLiteral("Jose Garcia"), QStringLiteral("Apartado 1"), QStringLiteral("Valencia"),
                         QStringLiteral("Spain")};
        ea5xx.answeredAt = QDateTime::currentDateTimeUtc();
        book.answers.insert(QStringLiteral("EA5XX"), ea5xx);

        office->start();
        rec.events.clear();

        QueueServices services;
        services.chain = &chain;
        services.envelope = [this] { return office.get(); };
        services.printCallsign = [this] { return printCallsign; };
        services.choosePrinter = [this](QWidget*) { return PrintTarget{printer, {}}; };
        services.printAddressLabels = [this](QWidget*, const QList<labels::AddressLines>& lines) {
            addressLabels = lines;
            return labelsMade;
        };
        services.printQsoLabels = [this](QWidget*, const QList<labels::QsoGroup>& groups) {
            qsoLabels = groups;
            return labelsMade;
        };
        services.login = [this] {
            ++logins;
            if (site)
                logIn();
        };
        window = std::make_unique<QueueWindow>(services);
        writeFile(logPath(), kLog);
    }

    QString logPath() const { return dir.filePath(QStringLiteral("my log.adi")); }

    void logIn()
    {
        const QFuture<LoginResult> login =
            chain.login(LookupSource::QrzPage, QStringLiteral("me"), QStringLiteral("pw"));
        if (!QTest::qWaitFor([&login] { return login.isFinished(); }))
            qFatal("the login did not end");
    }

    bool open(const QString& path = {})
    {
        QSignalSpy loaded(window.get(), &QueueWindow::loaded);
        window->show();
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window.get()))
            return false;
        window->openLog(path.isEmpty() ? logPath() : path);
        return loaded.wait(10000) && loaded.first().first().toBool();
    }

    QStringList rows() const
    {
        QStringList out;
        for (const queue::Destination& d : window->model()->destinations())
            out.append(queue::QueueModel::destinationText(d));
        return out;
    }
    int rowOf(const QString& callsign) const
    {
        const QList<queue::Destination>& all = window->model()->destinations();
        for (int row = 0; row < all.size(); ++row) {
            if (all.at(row).callsign == callsign)
                return row;
        }
        return -1;
    }
    // The source names EA5XX in W1ABC's QSL route, and answers every other lookup with an address.
    void routeW1abcViaEa5xx()
    {
        LookupResult w1abc = station();
        w1abc.qsl->route = QStringLiteral("QSL via EA5XX");
        site->lookupResults.insert(QStringLiteral("W1ABC"), w1abc);
        site->lookupResult = station();
        site->lookupResult.address->name = QStringLiteral("Jose Garcia");
    }
    // The filter away and back: the requested rows grouped anew.
    void showReceivedThenRequested() const
    {
        auto* combo = child<QComboBox>(window.get(), "cbxFilter");
        combo->setCurrentIndex(1);
        QTRY_COMPARE(rows(), (QStringList{"DL1XX", "G4AAA"}));
        combo->setCurrentIndex(0);
    }
    QTableView* table() const { return child<QTableView>(window.get(), "tblQueue"); }
    // The cell of the destination as the table shows it (sorted, searched).
    QModelIndex shown(const QString& callsign, int column = 0) const
    {
        const auto* view = qobject_cast<const QAbstractProxyModel*>(table()->model());
        return view->mapFromSource(window->model()->index(rowOf(callsign), column));
    }
    // The destination column's texts in the table's order.
    QStringList shownRows() const
    {
        QStringList out;
        for (int row = 0; row < table()->model()->rowCount(); ++row)
            out.append(table()->model()->index(row, queue::QueueModel::DestinationColumn).data().toString());
        return out;
    }
    void select(const QStringList& callsigns) const
    {
        table()->clearSelection();
        for (const QString& call : callsigns)
            table()->selectionModel()->select(shown(call), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    QString done() const { return child<QLabel>(window.get(), "lblDone")->text(); }
    QPushButton* offer() const { return child<QPushButton>(window.get(), "btnMarkMadeSent"); }
};

} // namespace quorlet::test
