// Costs of the window's own work, on fake sessions: start-up (settings read included), one Find
// that fills the envelope, one Find answered from the address book, and reading the version record
// from the built program.

#include "../../tests/ui/Harness.h"
#include "addressbook/AddressBook.h"
#include "ui/MessageBoxes.h"
#include "version/VersionInfo.h"

using namespace quorlet;
using namespace quorlet::test;

class BenchUi : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { MessageBox::answerInAdvance(true); }

    void startUp()
    {
        Harness h;
        QBENCHMARK
        {
            h.create();
            h.window.reset();
        }
    }

    void findFillsTheEnvelope()
    {
        Harness h;
        h.setupSite = [](FakeSite& site) { site.lookupResult = station(); };
        h.loggedIn = true;
        MainWindow& w = h.create();
        child<QLineEdit>(&w, "edtCallsign")->setText("W1AW");
        QAction* find = action(&w, "actFind");
        QBENCHMARK
        {
            find->trigger();
        }
        QCOMPARE(h.rec.rows[4], "United States");
    }

    // Enter with the source unreachable: the stored answer and a correction, from the SQLite book,
    // in the boxes and the (fake) envelope.
    void findAnsweredFromTheAddressBook()
    {
        Harness h;
        h.openBook = [](const QString& settingsFilePath) {
            AddressBook::Opening opening = AddressBook::open(AddressBook::pathBeside(settingsFilePath));
            return MainWindow::OpenedAddressBook{std::move(opening.book), opening.message};
        };
        h.loggedIn = true;
        MainWindow& w = h.create();
        h.site->lookupResult = station();
        child<QLineEdit>(&w, "edtCallsign")->setText("W1AW");
        QAction* find = action(&w, "actFind");
        find->trigger(); // the source's answer goes into the book
        leaveBoxWith(w, "edtAddress1", "PO Box 7");
        h.site->lookupResult = LookupResult{LookupResult::Status::Unreachable, "connection refused", {}, {}};
        QBENCHMARK
        {
            find->trigger();
        }
        QCOMPARE(h.rec.rows[2], "PO Box 7");
        QCOMPARE(h.rec.rows[4], "United States");
    }

    void versionRecordOfTheProgram()
    {
        QString version;
        QBENCHMARK
        {
            version = versionInfoString(QStringLiteral(QUORLET_BINARY_DIR "/quorlet"), 3);
        }
        QVERIFY(!version.isEmpty());
    }
};

QTEST_MAIN(BenchUi)
#include "bench_ui.moc"
