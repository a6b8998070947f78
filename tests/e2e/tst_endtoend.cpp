// The whole road as a user walks it: the built program, started as a process under Xvfb, driven
// with synthetic key presses, against a loopback stand-in of the callsign site, a real
// LibreOffice and a real CUPS queue. Checks what comes out: the printed job, the settings file,
// the office's table, and that no password is left anywhere.

#include "Cups.h"
#include "Desktop.h"
#include "FakeSiteServer.h"
#include "Office.h"
#include "SitePages.h"

#include <QDirIterator>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace quorlet::test;
using namespace quorlet::test::desktop;

namespace {

const QString kPassword = QStringLiteral("my pass \"quoted\", 73");
const QString kCallsign = QStringLiteral("K1ABC");
const QString kEditedAddress = QStringLiteral("221B Baker Street");

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestEndToEnd : public QObject
{
    Q_OBJECT

    FakeSiteServer site;
    quint16 port = 0;

private Q_SLOTS:
    void initTestCase()
    {
        // The test build points the program at this stand-in through its build settings.
        const QUrl base(QStringLiteral(QUORLET_SITE_BASE_ADDRESS));
        if (base.host() != QLatin1String("127.0.0.1") || base.port() <= 0)
            QSKIP("this build talks to the real callsign site; configure QUORLET_SITE_BASE_ADDRESS="
                  "https://127.0.0.1:<port> and QUORLET_EXTRA_CA_FILE=<test CA> to run it");
        port = static_cast<quint16>(base.port());
        QVERIFY2(site.listen(port), qPrintable(site.errorString()));

        PageFields station;
        station.name = QStringLiteral("Bob O&#39;Brien");
        station.callsign = kCallsign;
        station.address1 = QStringLiteral("12 Elm St");
        station.address2 = QStringLiteral("Newington, CT 06111");
        station.country = QStringLiteral("United States");
        const QByteArray lookupPage = quorlet::test::lookupPage(station, 60000).toUtf8();
        site.setHandler([lookupPage](const RecordedRequest& request) {
            if (request.path == "/login")
                return CannedResponse::redirect("/", "xf_session=s3ss10n; path=/; secure; HttpOnly");
            if (request.path == "/lookup") {
                // Only a logged-in session sees the address.
                if (request.cookies().value("xf_session") != "s3ss10n")
                    return CannedResponse::page("<html>please log in</html>");
                return CannedResponse::page(lookupPage);
            }
            return CannedResponse::page("<html>bye</html>");
        });
    }

    void callsignInEnvelopeOut()
    {
        // Callsign printing was switched on in an earlier run, and the window kept beside the
        // office's (which opens at 0,0, 1000 x 550).
        Installation app;
        QVERIFY(app.prepare(QStringLiteral(QUORLET_EXECUTABLE),
                            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root>\n\t<quorlet>\n"
                            "\t\t<Top Type=\"9\">60</Top>\n\t\t<Left Type=\"9\">1020</Left>\n"
                            "\t\t<PrintCallsign Type=\"2\">-1</PrintCallsign>\n\t</quorlet>\n</root>\n"));
        const QString defaultBefore = cups::defaultPrinter();
        cups::cancelJobs(cups::HeldQueue);

        const auto program = app.start();

        // The login dialog appears by itself once the window and the envelope are up.
        const QString login = waitForWindow(QStringLiteral("^Quorlet Login"), 120000);
        QVERIFY2(!login.isEmpty(), "the login dialog did not appear");
        type(login, QStringLiteral("dl1abc"));
        keys(login, {QStringLiteral("Tab")});
        type(login, kPassword);
        keys(login, {QStringLiteral("Return")});

        const QString main = waitForWindow(QStringLiteral("^Quorlet - DL1ABC\\(Envelope D2U\\.docx\\)"), 30000);
        QVERIFY2(!main.isEmpty(), "the caption does not show the user and the document");
        QCOMPARE(site.requests().size(), 1);
        QCOMPARE(site.requests().at(0).body,
                 QByteArray("loguri=" + QUrl::toPercentEncoding(QStringLiteral(QUORLET_SITE_BASE_ADDRESS "/")) +
                            "&flush=1&username=DL1ABC&password=my+pass+%22quoted%22%2C+73"));

        // A second start while this one runs ends at once, silently.
        {
            const auto second = app.start();
            QVERIFY(waitForExit(*second, 20000));
            QCOMPARE(second->exitStatus(), QProcess::NormalExit);
            QCOMPARE(second->exitCode(), 0);
            QCOMPARE(program->state(), QProcess::Running);
        }

        // Callsign, Enter: the fields and the envelope fill.
        type(main, kCallsign.toLower());
        keys(main, {QStringLiteral("Return")});
        QTRY_COMPARE_WITH_TIMEOUT(site.requests().size(), 2, 20000);
        const RecordedRequest lookup = site.requests().at(1);
        QCOMPARE(lookup.path, QByteArray("/lookup"));
        QCOMPARE(lookup.body, QByteArray("tquery=K1ABC&mode=callsign"));
        QCOMPARE(lookup.cookies().value("xf_session"), QByteArray("s3ss10n"));

        OfficeProbe office;
        QString error;
        QVERIFY2(office.connect(QStringLiteral("quorlet"), &error), qPrintable(error));
        const QStringList filled = {QStringLiteral("Bob O'Brien  K1ABC"), QStringLiteral("12 Elm St"),
                                    QStringLiteral("Newington, CT 06111"), QStringLiteral("United States")};
        QTRY_COMPARE_WITH_TIMEOUT(office.tableTexts(app.document()).mid(0, 4), filled, 20000);

        // An address line corrected by hand reaches the envelope when the focus leaves it.
        keys(main, {QStringLiteral("alt+1"), QStringLiteral("ctrl+a")});
        type(main, kEditedAddress);
        keys(main, {QStringLiteral("Tab")});
        QTRY_COMPARE_WITH_TIMEOUT(office.tableTexts(app.document()).value(1), kEditedAddress, 20000);

        QVERIFY(screenshot(main, QStringLiteral("e2e-main-window.png")));
        const QString writer = waitForWindow(QStringLiteral("Envelope D2U\\.docx.* - LibreOffice"), 10000);
        QVERIFY(!writer.isEmpty());
        QVERIFY(screenshot(writer, QStringLiteral("e2e-envelope.png")));
        QVERIFY(screenshot(QStringLiteral("0"), QStringLiteral("e2e-desktop.png"), QRect(0, 0, 1500, 560)));

        // Ctrl+P, pick the capture queue in the dialog's printer box, OK.
        keys(main, {QStringLiteral("ctrl+p")});
        const QString dialog = waitForWindow(QStringLiteral("^Print"), 20000);
        QVERIFY2(!dialog.isEmpty(), "the print dialog did not open");
        keys(dialog, {QStringLiteral("alt+n")});
        type(dialog, cups::HeldQueue);
        keys(dialog, {QStringLiteral("Return")});

        QTRY_VERIFY_WITH_TIMEOUT(!cups::jobIds(cups::HeldQueue).isEmpty(), 30000);
        QTest::qWait(1000); // a second job would show up now
        QCOMPARE(cups::jobIds(cups::HeldQueue).size(), 1);
        cups::PrintedJob job;
        QVERIFY2(cups::takeJob(cups::HeldQueue, &job, &error), qPrintable(error));
        QCOMPARE(job.pages, 1);
        const QString printed = job.text.simplified();
        QVERIFY2(printed.contains(QStringLiteral("Bob O'Brien K1ABC")), qPrintable(printed));
        QVERIFY2(printed.contains(kEditedAddress), qPrintable(printed));
        QVERIFY2(!printed.contains(QStringLiteral("12 Elm St")), qPrintable(printed));
        QVERIFY2(printed.contains(QStringLiteral("Newington, CT 06111")), qPrintable(printed));
        QVERIFY2(printed.contains(QStringLiteral("United States")), qPrintable(printed));
        QCOMPARE(cups::defaultPrinter(), defaultBefore);
        office.disconnect();

        // Exit (Ctrl+X from a button: inside an edit box it cuts).
        keys(main, {QStringLiteral("alt+o"), QStringLiteral("Tab"), QStringLiteral("ctrl+x")});
        QVERIFY2(waitForExit(*program, 60000), "the program did not end on Exit");
        QCOMPARE(program->exitStatus(), QProcess::NormalExit);
        QCOMPARE(program->exitCode(), 0);
        QCOMPARE(site.requests().last().path, QByteArray("/logout"));
        QTRY_VERIFY_WITH_TIMEOUT(!officeOnOurPipeRuns(), 30000);

        const QByteArray written = readFile(app.settings());
        QVERIFY2(written.contains("<UserName Type=\"10\">DL1ABC</UserName>"), written.constData());
        QVERIFY2(written.contains("<PrintCallsign Type=\"2\">-1</PrintCallsign>"), written.constData());
        QVERIFY2(written.contains("<FileName Type=\"10\">" + app.document().toUtf8() + "</FileName>"),
                 written.constData());

        // The password is in no file the run wrote: settings, office profile, anything.
        QDirIterator files(app.dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString file = files.next();
            const QByteArray bytes = readFile(file);
            QVERIFY2(!bytes.contains(kPassword.toUtf8()) && !bytes.contains("my+pass+%22quoted%22"), qPrintable(file));
        }
    }

    // Without LibreOffice the program says so and ends; the window never shows and the settings
    // are not written back.
    void withoutOfficeTheStartFails()
    {
        Installation app;
        const QByteArray before = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root>\n\t<quorlet>\n"
                                  "\t\t<UserName Type=\"10\">G4XYZ</UserName>\n\t</quorlet>\n</root>\n";
        QVERIFY(app.prepare(QStringLiteral(QUORLET_EXECUTABLE), before));

        const auto program = app.start(QStringLiteral("/nonexistent"));
        const QString box = waitForWindow(QStringLiteral("^Quorlet$"), 60000);
        QVERIFY2(!box.isEmpty(), "no message box");
        QVERIFY(screenshot(box, QStringLiteral("e2e-no-office.png")));
        QVERIFY(!windowVisible(QStringLiteral("^Quorlet - ")));
        keys(box, {QStringLiteral("Return")});
        QVERIFY(waitForExit(*program, 30000));
        QCOMPARE(program->exitCode(), 1);
        QCOMPARE(readFile(app.settings()), before);
    }
};

QTEST_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
