// The login dialog on its own with a recorded login call, and the login actions on the real main
// window with a fake site.

#include "FakeSecretStore.h"
#include "Harness.h"
#include "ui/MessageBoxes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPushButton>
#include <QStyle>

using namespace quorlet;
using namespace quorlet::test;

// Drives the login dialog and the main window's login actions through Qt Test and compares what
// the user sees with what went out. The dialog tests pass in a lambda that notes its arguments and
// returns an already finished future, so results can be compared right after the click. The window
// tests go through Harness, whose event list tells which login, lookup or print calls were made.
// There, a whenModal handler is registered before the trigger() or show() that brings up the
// dialog, because it has to act while the dialog is open. Message boxes are recorded in one list
// shared by all tests, which is emptied before every run.
Q_DECLARE_METATYPE(LoginResult::Outcome)
Q_DECLARE_METATYPE(quorlet::LookupSource)

namespace {

// Keeps the order of the box, so comparing the result checks the sequence of the sources and not
// just their presence.
QStringList itemsOf(const QComboBox* combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

// The account names of the fixtures below.
const QMap<LookupSource, QString> kNames = {{LookupSource::QrzPage, QStringLiteral("W1AW")},
                                            {LookupSource::HamQth, QStringLiteral("DL2XYZ")}};

} // namespace

// Qt Test runs the private slots as tests and pairs a slot with the one of the same name plus
// _data, which fills the table its QFETCH lines read. A new test therefore has to be a private
// slot, and the names of such a pair must stay in step.
class TestLogin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The tests click Login and then read MessageBox::shown() without closing a box, so a box
        // that waited for an answer would stall the run.
        MessageBox::answerInAdvance(true);
        // The print dialog test finds and rejects its dialog as a Qt widget, which a platform
        // dialog does not allow.
        QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    }
    // Qt Test calls this before every data row, not just once per function, so a row that expects
    // exactly one box does not count those of the row before.
    void init() { MessageBox::clearShown(); }

    void loginButton_data();
    void loginButton();
    void openingState_data();
    void openingState();
    void showPasswordPersists();
    void userNameKeptAsTyped();
    void dialogOpensAfterTheWindowIsShown();
    void cancelAtStartLeavesAUsableProgram();
    void closingTheDialogMidRequest();
    void sourceList_data();
    void sourceList();
    void switchingSourceShowsItsAccount();
    void rememberBoxOnOpening_data();
    void rememberBoxOnOpening();
    void rememberAfterLogin_data();
    void rememberAfterLogin();
    void accountSettingsKeptAcrossRuns();
};

// The rows that must not reach the site still carry LoggedIn as the site's answer: a call made by
// mistake would then be recorded and accept the dialog, and the row would fail.
void TestLogin::loginButton_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<LoginResult::Outcome>("site");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<bool>("cutShort"); // the window is closing: the call comes back empty

    using O = LoginResult::Outcome;
    // Two characters are refused while the three of "W1A" in the next row get as far as the
    // password check, so the two rows together pin the limit at three.
    QTest::newRow("two-character user") << "W1"
                                        << "secret" << O::LoggedIn << "(002)User name is too short"
                                        << "edtUserName" << false << false << false;
    QTest::newRow("empty password") << "W1A"
                                    << "" << O::LoggedIn << "(003)Password is nessesary"
                                    << "edtPassword" << false << false << false;
    QTest::newRow("rejected") << "W1AW"
                              << "wrong" << O::Rejected << "(001)User name or password is different!"
                              << "edtUserName" << true << false << false;
    QTest::newRow("empty user name") << ""
                                     << "secret" << O::LoggedIn << "(005)Type the user name of your QRZ page account"
                                     << "edtUserName" << false << false << false;
    // Three spaces are long enough to pass the length limit, so message 005 instead of 002 shows
    // that a blank name counts as empty.
    QTest::newRow("user name of spaces") << "   "
                                         << "secret" << O::LoggedIn
                                         << "(005)Type the user name of your QRZ page account"
                                         << "edtUserName" << false << false << false;
    // The middle of the message, "the connection was refused", is the detail text that the login
    // lambda returns; the dialog has to put it into its own sentence.
    QTest::newRow("site unreachable") << "W1AW"
                                      << "secret" << O::Unreachable
                                      << "(004)Cannot reach QRZ page: the connection was refused. This computer may "
                                         "be offline, or QRZ page may be out of service."
                                      << "edtPassword" << true << false << false;
    // The blank, the quote and the comma in the password must arrive at the login call unchanged.
    QTest::newRow("accepted") << "W1AW"
                              << "p a\"s,s" << O::LoggedIn << ""
                              << "" << true << true << false;
    // No message is expected although the site column says Unreachable: the lambda returns
    // cancelledLogin() before it looks at that column. The dialog stays open and is not accepted.
    QTest::newRow("cut short by a close") << "W1AW"
                                          << "secret" << O::Unreachable << ""
                                          << "" << true << false << true;
}

void TestLogin::loginButton()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(LoginResult::Outcome, site);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    QFETCH(bool, asked);
    QFETCH(bool, accepted);
    QFETCH(bool, cutShort);

    QStringList asks;
    // Holds asks by reference, so the list is declared ahead of the dialog and outlives it.
    const auto login = [&asks, site, cutShort](LookupSource source, const QString& u,
                                               const QString& p) -> QFuture<LoginResult> {
        asks << QStringLiteral("login:%1:%2:%3").arg(lookupSourceId(source), u, p);
        if (cutShort)
            return QtFuture::makeReadyFuture(cancelledLogin());
        return QtFuture::makeReadyFuture(LoginResult{site, QStringLiteral("the connection was refused")});
    };
    // The cancel call is empty and the store is null, so this test covers the dialog without a
    // secret store. With no stored names either, the user name box starts empty and the typed keys
    // are its whole content.
    LoginDialog dialog(login, LoginDialog::CancelCall(), LoginChoices{{LookupSource::QrzPage}, {}, false}, nullptr);
    dialog.show();
    // QApplication::focusWidget() is null while no window of the program is active, so the focus
    // checks below need an active dialog.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    // Focus somewhere else first, so that the focus rule shows.
    child<QCheckBox>(&dialog, "cbxShowPassword")->setFocus();
    QTest::keyClicks(child<QLineEdit>(&dialog, "edtUserName"), user);
    QTest::keyClicks(child<QLineEdit>(&dialog, "edtPassword"), password);
    QTest::mouseClick(child<QPushButton>(&dialog, "btnLogin"), Qt::LeftButton);

    // For the "accepted" row this is the single entry login:qrzpage:W1AW:p a"s,s. A row that fails
    // the input checks must leave the list empty.
    QCOMPARE(asks, asked ? QStringList{QStringLiteral("login:qrzpage:%1:%2").arg(user, password)} : QStringList());
    QCOMPARE(MessageBox::shown().size(), message.isEmpty() ? 0 : 1);
    if (!message.isEmpty()) {
        QCOMPARE(MessageBox::shown().constFirst().text, message);
        QCOMPARE(MessageBox::shown().constFirst().icon, QMessageBox::Critical);
        // Retries for a while, because the focus change may only arrive once the event loop runs.
        QTRY_COMPARE(QApplication::focusWidget()->objectName(), focus);
    }
    // A QDialog that was never closed also reports Rejected as its result, so only visibility
    // shows that a failed login leaves the dialog open for another try.
    QCOMPARE(dialog.isVisible(), !accepted);
    QCOMPARE(dialog.result(), accepted ? QDialog::Accepted : QDialog::Rejected);
}

void TestLogin::openingState_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("focus");

    QTest::newRow("no user name") << ""
                                  << ""
                                  << "edtUserName";
    QTest::newRow("stored user name") << "W1AW"
                                      << "W1AW"
                                      << "edtPassword";
    QTest::newRow("stored in lower case") << "w1aw"
                                          << "W1AW"
                                          << "edtPassword";
    // Blanks and tabs around a stored name are dropped on opening, unlike blanks typed into the
    // box, which userNameKeptAsTyped expects to stay.
    QTest::newRow("surrounding blanks") << " \tW1AW  "
                                        << "W1AW"
                                        << "edtPassword";
}

void TestLogin::openingState()
{
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    QFETCH(QString, focus);

    Harness h;
    // Written before create(), so that the window starts out with this user name.
    h.writeSettings(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root><quorlet><UserName Type=\"10\">"
                                   "%1</UserName></quorlet></root>\n")
                        .arg(stored)
                        .toUtf8());
    MainWindow& w = h.create();
    QString text;
    QString focused;
    // Runs while trigger() is held in the dialog's modal loop. It only copies values out; the
    // comparisons come after the dialog has closed, where a failing one ends the test function
    // itself and not just this lambda.
    whenModal<LoginDialog>([&](LoginDialog* dialog) {
        text = child<QLineEdit>(dialog, "edtUserName")->text();
        // Waits up to a second for the password box to get the focus. In the "no user name" row
        // the whole second passes, which also shows that the focus does not wander there late.
        const bool inPassword = QTest::qWaitFor(
            [dialog] {
                // The window is compared too, so that a focused widget outside this dialog does
                // not count.
                return QApplication::focusWidget() && QApplication::focusWidget()->window() == dialog &&
                       QApplication::focusWidget()->objectName() == "edtPassword";
            },
            1000);
        // With no focus at all the name is empty, which matches no row and so fails the
        // comparison.
        focused = inPassword                    ? QStringLiteral("edtPassword")
                  : QApplication::focusWidget() ? QApplication::focusWidget()->objectName()
                                                : QString();
        dialog->reject();
    });
    action(&w, "actLogin")->trigger();
    QCOMPARE(text, shown);
    QCOMPARE(focused, focus);
}

void TestLogin::showPasswordPersists()
{
    // What the dialog offers when the Login action opens it: the box ticked, the password shown.
    const auto offered = [](MainWindow& w) {
        QPair<bool, QLineEdit::EchoMode> seen;
        whenModal<LoginDialog>([&seen](LoginDialog* dialog) {
            seen = {child<QCheckBox>(dialog, "cbxShowPassword")->isChecked(),
                    child<QLineEdit>(dialog, "edtPassword")->echoMode()};
            dialog->reject();
        });
        // trigger() returns only after the handler has rejected the dialog, so seen is filled by
        // the time it is returned.
        action(&w, "actLogin")->trigger();
        return seen;
    };

    Harness h;
    MainWindow& w = h.create();
    QCOMPARE(offered(w), qMakePair(false, QLineEdit::Password));
    // Ticked, then cancelled: the choice is kept all the same.
    whenModal<LoginDialog>([](LoginDialog* dialog) {
        auto* password = child<QLineEdit>(dialog, "edtPassword");
        // The mask character is "*", whatever the style would use.
        QCOMPARE(password->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, password), int('*'));
        child<QCheckBox>(dialog, "cbxShowPassword")->click();
        QCOMPARE(password->echoMode(), QLineEdit::Normal); // at once
        // Qt switches input methods back on when a line edit goes to Normal echo, so this is
        // checked after the click: the box must keep them off even while the password is readable.
        QVERIFY(!password->testAttribute(Qt::WA_InputMethodEnabled));
        dialog->reject();
    });
    action(&w, "actLogin")->trigger();
    QCOMPARE(offered(w), qMakePair(true, QLineEdit::Normal));

    // After a restart too.
    w.close();
    // Destroys the first window, so w must not be used from here on. The second window on the same
    // harness then has only the saved settings to take the choice from.
    h.window.reset();
    MainWindow& again = h.create();
    QCOMPARE(offered(again), qMakePair(true, QLineEdit::Normal));
    QVERIFY(!h.readSettings().contains("secret"));
}

void TestLogin::userNameKeptAsTyped()
{
    Harness h;
    MainWindow& w = h.create();
    whenModal<LoginDialog>([](LoginDialog* dialog) {
        auto* user = child<QLineEdit>(dialog, "edtUserName");
        QTest::keyClicks(user, " w1aw ");
        // Letters are raised to upper case while typing, but the blanks on both sides stay.
        QCOMPARE(user->text(), " W1AW ");
        QVERIFY(!user->testAttribute(Qt::WA_InputMethodEnabled));
        child<QLineEdit>(dialog, "edtPassword")->setText("secret");
        child<QPushButton>(dialog, "btnLogin")->click();
    });
    action(&w, "actLogin")->trigger();
    // The blanks go to the site with the name, hence the gaps on both sides of W1AW in the event.
    QCOMPARE(h.rec.events.filter("login:"), QStringList{"login: W1AW :secret"});
    QCOMPARE(w.userName(), " W1AW ");
    // The title joins "Quorlet - ", the name and the bracket with nothing between them. The double
    // space and the gap before the bracket are the name's own blanks; with plain W1AW the title
    // reads "Quorlet - W1AW(Envelope D2U.docx)".
    QCOMPARE(w.windowTitle(), "Quorlet -  W1AW (Envelope D2U.docx)");

    action(&w, "actLogout")->trigger();
    QString shown;
    whenModal<LoginDialog>([&shown](LoginDialog* dialog) {
        shown = child<QLineEdit>(dialog, "edtUserName")->text();
        dialog->reject();
    });
    action(&w, "actLogin")->trigger();
    // The same name comes back without its blanks, so trimming happens when the dialog is filled
    // and not when the login is made.
    QCOMPARE(shown, "W1AW");
}

void TestLogin::dialogOpensAfterTheWindowIsShown()
{
    Harness h;
    MainWindow& w = h.create();
    bool windowVisible = false;
    QString user;
    // Registered before show(), because showing the window is what makes the dialog appear here;
    // no login action is triggered.
    whenModal<LoginDialog>([&](LoginDialog* dialog) {
        windowVisible = w.isVisible();
        QCOMPARE(dialog->windowTitle(), "Quorlet Login");
        QVERIFY(dialog->isModal());
        QVERIFY(!(dialog->windowFlags() & Qt::WindowSystemMenuHint));
        child<QLineEdit>(dialog, "edtUserName")->setText("W1AW");
        child<QLineEdit>(dialog, "edtPassword")->setText("secret");
        QTest::keyClick(child<QLineEdit>(dialog, "edtPassword"), Qt::Key_Return); // Login is the default button
    });
    w.show();
    // The login is not finished when show() returns, so the state is polled until the dialog has
    // come up and been answered.
    QTRY_VERIFY(w.loggedIn());
    QVERIFY(windowVisible);
    QCOMPARE(w.windowTitle(), "Quorlet - W1AW(Envelope D2U.docx)");
    QVERIFY(action(&w, "actLogout")->isVisible());
    // Once only.
    QTest::qWait(50);
    QCOMPARE(h.rec.events.filter("login:").size(), 1);
}

void TestLogin::cancelAtStartLeavesAUsableProgram()
{
    Harness h;
    MainWindow& w = h.create();
    QVERIFY(showWithoutLogin(w));
    QVERIFY(!w.loggedIn());
    QCOMPARE(w.windowTitle(), "Quorlet - (Envelope D2U.docx)");
    QVERIFY(action(&w, "actLogin")->isVisible());

    // Find asks no source that is not logged in, and says so on the status line, not in a box.
    h.site->lookupResult = station();
    child<QLineEdit>(&w, "edtCallsign")->setText("W1AW");
    QTest::mouseClick(child<QPushButton>(&w, "btnFind"), Qt::LeftButton);
    QVERIFY(h.rec.events.filter("lookup:").isEmpty());
    QCOMPARE(w.statusText(), "not logged in to any lookup source");
    QVERIFY(MessageBox::shown().isEmpty());

    bool printDialogShown = false;
    whenModal<QPrintDialog>([&printDialogShown](QPrintDialog* dialog) {
        printDialogShown = true;
        dialog->reject();
    });
    // Printing needs no login: the dialog must open all the same, and rejecting it must leave no
    // print event.
    QTest::mouseClick(child<QPushButton>(&w, "btnPrint"), Qt::LeftButton);
    QVERIFY(printDialogShown);
    QVERIFY(h.rec.events.filter("print:").isEmpty());
}

void TestLogin::closingTheDialogMidRequest()
{
    Harness h;
    // Turns null when the dialog is deleted, so the check after trigger() proves that it is gone
    // and not merely hidden.
    QPointer<LoginDialog> open;
    // Set before create(), so that the fake site is prepared before a request can reach it.
    h.setupSite = [&open](FakeSite& site) {
        site.holdUntilAborted = true;
        // Closes the dialog from inside the running request. The pointer is still null when this
        // lambda is stored; the handler below has to set it before it clicks Login.
        site.duringRequest = [&open] { open->close(); };
    };
    MainWindow& w = h.create();
    whenModal<LoginDialog>([&open](LoginDialog* dialog) {
        open = dialog;
        child<QLineEdit>(dialog, "edtUserName")->setText("W1AW");
        child<QLineEdit>(dialog, "edtPassword")->setText("secret");
        child<QPushButton>(dialog, "btnLogin")->click();
    });
    action(&w, "actLogin")->trigger();
    QVERIFY(!open);
    QVERIFY(!w.loggedIn());
    // Closing the dialog must also end the request, which the fake site otherwise holds until it
    // is aborted.
    QVERIFY(h.rec.events.contains("abort"));
    QVERIFY(MessageBox::shown().isEmpty()); // no "cannot reach" for a request the user cut short
    QVERIFY(action(&w, "actLogin")->isVisible());
}

// The sources given come first in their own order, and those left out follow in the order QRZ
// page, QRZ XML, HamQTH. So {HamQTH, QRZ page} gets QRZ XML added at the end, and an empty list
// gives the default order.
void TestLogin::sourceList_data()
{
    QTest::addColumn<QList<LookupSource>>("order");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("userName"); // shown on opening
    QTest::addColumn<LookupSource>("first");

    using S = LookupSource;
    QTest::newRow("default order") << QList<S>{S::QrzPage} << QStringList{"QRZ page", "QRZ XML", "HamQTH"} << "W1AW"
                                   << S::QrzPage;
    QTest::newRow("HamQTH first") << QList<S>{S::HamQth, S::QrzPage} << QStringList{"HamQTH", "QRZ page", "QRZ XML"}
                                  << "DL2XYZ" << S::HamQth;
    // The user name is empty because kNames has no entry for QRZ XML, the source shown first.
    QTest::newRow("all three") << QList<S>{S::QrzXml, S::HamQth, S::QrzPage}
                               << QStringList{"QRZ XML", "HamQTH", "QRZ page"} << "" << S::QrzXml;
    QTest::newRow("no order given") << QList<S>{} << QStringList{"QRZ page", "QRZ XML", "HamQTH"} << "W1AW"
                                    << S::QrzPage;
}

void TestLogin::sourceList()
{
    QFETCH(QList<LookupSource>, order);
    QFETCH(QStringList, items);
    QFETCH(QString, userName);
    QFETCH(LookupSource, first);

    QStringList asks;
    const auto login = [&asks](LookupSource source, const QString& u, const QString& p) {
        asks << QStringLiteral("%1:%2:%3").arg(lookupSourceId(source), u, p);
        return QtFuture::makeReadyFuture(LoginResult{LoginResult::Outcome::LoggedIn, {}});
    };
    LoginDialog dialog(login, LoginDialog::CancelCall(), LoginChoices{order, kNames, false}, nullptr);
    auto* combo = child<QComboBox>(&dialog, "cmbSource");
    QCOMPARE(combo->accessibleName(), "Source");
    QCOMPARE(itemsOf(combo), items);
    QCOMPARE(combo->currentText(), items.constFirst());
    QCOMPARE(child<QLineEdit>(&dialog, "edtUserName")->text(), userName);

    // The login goes to the source shown.
    child<QLineEdit>(&dialog, "edtUserName")->setText("K1ABC");
    child<QLineEdit>(&dialog, "edtPassword")->setText("pw");
    child<QPushButton>(&dialog, "btnLogin")->click();
    // For the "HamQTH first" row this is hamqth:K1ABC:pw, so the login follows the source shown
    // and not a fixed one.
    QCOMPARE(asks, QStringList{lookupSourceId(first) + ":K1ABC:pw"});
    QCOMPARE(dialog.result(), QDialog::Accepted);
    QCOMPARE(dialog.chosenSource(), first);
}

void TestLogin::switchingSourceShowsItsAccount()
{
    FakeSecretStore store;
    // Passwords are filed under the source id and the user name joined by a colon, so the same
    // name at two sources has two entries.
    store.stored.insert("hamqth:DL2XYZ", "hq-secret");
    QStringList asks;
    const auto login = [&asks](LookupSource source, const QString& u, const QString& p) {
        asks << QStringLiteral("%1:%2:%3").arg(lookupSourceId(source), u, p);
        return QtFuture::makeReadyFuture(LoginResult{LoginResult::Outcome::LoggedIn, {}});
    };
    LoginDialog dialog(login, LoginDialog::CancelCall(), LoginChoices{{LookupSource::QrzPage}, kNames, false}, &store);
    auto* combo = child<QComboBox>(&dialog, "cmbSource");
    auto* user = child<QLineEdit>(&dialog, "edtUserName");
    auto* password = child<QLineEdit>(&dialog, "edtPassword");
    auto* remember = child<QCheckBox>(&dialog, "cbxRememberPassword");
    // Takes all four visible parts in one go, so that a leftover from the previous source shows up
    // in the comparison.
    const auto shown = [&] {
        return QStringList{combo->currentText(), user->text(), password->text(),
                           remember->isChecked() ? "remembered" : "not remembered"};
    };
    QCOMPARE(shown(), (QStringList{"QRZ page", "W1AW", "", "not remembered"}));

    combo->setCurrentText("HamQTH");
    // One switch has to change everything: the name comes from kNames, the password from the
    // store, and the box is ticked because a password was found.
    QCOMPARE(shown(), (QStringList{"HamQTH", "DL2XYZ", "hq-secret", "remembered"}));
    // Another source: neither that password nor the box go with it.
    combo->setCurrentText("QRZ XML");
    QCOMPARE(shown(), (QStringList{"QRZ XML", "", "", "not remembered"}));
    user->setText("K1ABC");
    password->setText("typed");
    combo->setCurrentText("QRZ page");
    // The password typed for QRZ XML must not be carried over to another account.
    QCOMPARE(shown(), (QStringList{"QRZ page", "W1AW", "", "not remembered"}));
    // The name typed for a source is still there on coming back to it.
    combo->setCurrentText("QRZ XML");
    // Of what was typed for QRZ XML only the name survives the round trip; the password has to be
    // entered again.
    QCOMPARE(shown(), (QStringList{"QRZ XML", "K1ABC", "", "not remembered"}));

    password->setText("xml-pw");
    child<QPushButton>(&dialog, "btnLogin")->click();
    QCOMPARE(asks, QStringList{"qrzxml:K1ABC:xml-pw"});
    QCOMPARE(dialog.chosenSource(), LookupSource::QrzXml);
    QCOMPARE(dialog.enteredUserName(), "K1ABC");
}

void TestLogin::rememberBoxOnOpening_data()
{
    QTest::addColumn<int>("store");         // 0 none, 1 unavailable, 2 available
    QTest::addColumn<QString>("storedFor"); // the account a password is stored for
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("tip");

    QTest::newRow("no store") << 0 << "" << false << false << ""
                              << "The password cannot be remembered: no secret store is available.";
    // A password is filed for this very account, yet the box stays empty and unticked:
    // availability decides first.
    QTest::newRow("store unavailable")
        << 1 << "qrzpage:W1AW" << false << false << ""
        << "The password cannot be remembered: no desktop session bus (D-Bus) is running.";
    QTest::newRow("nothing stored") << 2 << "" << true << false << ""
                                    << "";
    QTest::newRow("stored for the account") << 2 << "qrzpage:W1AW" << true << true << "old-pw"
                                            << "";
    // This row and the next differ from the account shown in one half of the key each, the user
    // here and the source there, so both halves must match before a password is filled in.
    QTest::newRow("stored for another user") << 2 << "qrzpage:K1ABC" << true << false << ""
                                             << "";
    QTest::newRow("stored for another source") << 2 << "hamqth:W1AW" << true << false << ""
                                               << "";
}

void TestLogin::rememberBoxOnOpening()
{
    QFETCH(int, store);
    QFETCH(QString, storedFor);
    QFETCH(bool, enabled);
    QFETCH(bool, checked);
    QFETCH(QString, password);
    QFETCH(QString, tip);

    FakeSecretStore secrets;
    secrets.isAvailable = store == 2;
    // The dialog appends this reason to its tooltip, as the "store unavailable" row expects.
    secrets.reason = "no desktop session bus (D-Bus) is running";
    if (!storedFor.isEmpty())
        secrets.stored.insert(storedFor, "old-pw");
    const auto login = [](LookupSource, const QString&, const QString&) {
        return QtFuture::makeReadyFuture(LoginResult{});
    };
    // A null store and a store that reports itself unavailable both disable the box; only the
    // tooltips differ.
    LoginDialog dialog(login, LoginDialog::CancelCall(), LoginChoices{{LookupSource::QrzPage}, kNames, false},
                       store == 0 ? nullptr : &secrets);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    auto* remember = child<QCheckBox>(&dialog, "cbxRememberPassword");
    QCOMPARE(remember->text(), "Remember password");
    QCOMPARE(remember->isEnabled(), enabled);
    QCOMPARE(remember->isChecked(), checked);
    if (!enabled)
        QCOMPARE(remember->toolTip(), tip);
    QCOMPARE(child<QLineEdit>(&dialog, "edtPassword")->text(), password);
    // An unusable store is not asked.
    QCOMPARE(secrets.calls.isEmpty(), !enabled);
    // With a stored user name the caret waits in the password box, whatever the store holds.
    QTRY_COMPARE(QApplication::focusWidget()->objectName(), "edtPassword");
}

void TestLogin::rememberAfterLogin_data()
{
    QTest::addColumn<bool>("storedBefore"); // "old-pw" for qrzpage:W1AW
    QTest::addColumn<bool>("tick");         // the box as the user leaves it
    QTest::addColumn<LoginResult::Outcome>("site");
    QTest::addColumn<bool>("storeFails");
    QTest::addColumn<QString>("storedAfter"); // empty: nothing stored
    QTest::addColumn<QString>("warning");

    using O = LoginResult::Outcome;
    const QString failure = "The password could not be stored: the keyring is locked";
    QTest::newRow("ticked: kept") << false << true << O::LoggedIn << false << "new-pw"
                                  << "";
    QTest::newRow("not ticked: not kept") << false << false << O::LoggedIn << false << ""
                                          << "";
    QTest::newRow("stored, ticked, new password: replaced") << true << true << O::LoggedIn << false << "new-pw"
                                                            << "";
    QTest::newRow("stored, unticked: forgotten") << true << false << O::LoggedIn << false << ""
                                                 << "";
    // The box is unticked here, which would forget the password after a good login. A rejected one
    // must leave "old-pw" in place, so the store may change only after success.
    QTest::newRow("rejected: store untouched") << true << false << O::Rejected << false << "old-pw"
                                               << "";
    QTest::newRow("unreachable: store untouched") << false << true << O::Unreachable << false << ""
                                                  << "";
    // A failed write does not undo the login: the dialog is still accepted, and the user gets a
    // warning with the store's own reason.
    QTest::newRow("store fails: said, still logged in") << false << true << O::LoggedIn << true << "" << failure;
}

void TestLogin::rememberAfterLogin()
{
    QFETCH(bool, storedBefore);
    QFETCH(bool, tick);
    QFETCH(LoginResult::Outcome, site);
    QFETCH(bool, storeFails);
    QFETCH(QString, storedAfter);
    QFETCH(QString, warning);

    FakeSecretStore secrets;
    if (storedBefore)
        secrets.stored.insert("qrzpage:W1AW", "old-pw");
    secrets.failWrites = storeFails;
    const auto login = [site](LookupSource, const QString&, const QString&) {
        return QtFuture::makeReadyFuture(LoginResult{site, QStringLiteral("connection refused")});
    };
    LoginDialog dialog(login, LoginDialog::CancelCall(), LoginChoices{{LookupSource::QrzPage}, kNames, false},
                       &secrets);
    auto* remember = child<QCheckBox>(&dialog, "cbxRememberPassword");
    // On opening, the tick mirrors whether a password was found, before the user changes anything.
    QCOMPARE(remember->isChecked(), storedBefore);
    child<QLineEdit>(&dialog, "edtPassword")->setText("new-pw");
    remember->setChecked(tick);
    child<QPushButton>(&dialog, "btnLogin")->click();

    QCOMPARE(secrets.stored.value("qrzpage:W1AW"), storedAfter);
    // value() gives an empty string for a missing key as well as for an empty password, so the
    // size tells "nothing stored" from "stored empty".
    QCOMPARE(secrets.stored.size(), storedAfter.isEmpty() ? 0 : 1);
    const bool loggedIn = site == LoginResult::Outcome::LoggedIn;
    QCOMPARE(dialog.result(), loggedIn ? QDialog::Accepted : QDialog::Rejected);
    // After a failed login the one call is the read made on opening, with no write or removal
    // after it.
    if (!loggedIn)
        QCOMPARE(secrets.calls, QStringList{"read:qrzpage:W1AW"});
    // A failed login without a warning falls through both branches, as its box is about the login
    // itself and not about the store.
    if (!warning.isEmpty()) {
        QCOMPARE(MessageBox::shown().size(), 1);
        QCOMPARE(MessageBox::shown().constFirst().text, warning);
        QCOMPARE(MessageBox::shown().constFirst().icon, QMessageBox::Warning);
    } else if (loggedIn) {
        QVERIFY(MessageBox::shown().isEmpty());
    }
}

void TestLogin::accountSettingsKeptAcrossRuns()
{
    Harness h;
    // The list mixes a leading blank, capitals and an unknown id. Reading it must trim, ignore
    // case and drop "bogus", leaving HamQTH and QRZ XML in that order; the QRZ page is not added
    // by itself.
    h.writeSettings("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root><quorlet>"
                    "<LookupSources Type=\"10\"> HamQTH,bogus,qrzxml</LookupSources>"
                    "<QrzXmlUserName Type=\"10\">dl1abc</QrzXmlUserName>"
                    "<HamQthUserName Type=\"10\">DL2XYZ</HamQthUserName></quorlet></root>\n");
    MainWindow& w = h.create();
    QCOMPARE(w.lookupSources(), (QList<LookupSource>{LookupSource::HamQth, LookupSource::QrzXml}));
    // Stored as dl1abc: a user name is raised to upper case on reading, and is written back that
    // way below.
    QCOMPARE(w.qrzXmlUserName(), "DL1ABC");
    QCOMPARE(w.hamQthUserName(), "DL2XYZ");
    w.close();
    h.window.reset();
    // Read only after the window is closed and destroyed, so the file holds what the run saved.
    const QByteArray written = h.readSettings();
    // The ids are written in lower case without blanks, so the untidy list above comes back as
    // hamqth,qrzxml. On failure the whole file is printed.
    QVERIFY2(written.contains("<LookupSources Type=\"10\">hamqth,qrzxml</LookupSources>"), written.constData());
    QVERIFY(written.contains("<QrzXmlUserName Type=\"10\">DL1ABC</QrzXmlUserName>"));
    QVERIFY(written.contains("<HamQthUserName Type=\"10\">DL2XYZ</HamQthUserName>"));

    // A first run: the QRZ page alone.
    Harness fresh;
    MainWindow& first = fresh.create();
    QCOMPARE(first.lookupSources(), QList<LookupSource>{LookupSource::QrzPage});
    first.close();
    fresh.window.reset();
    // The default is written out as well, so the settings name the source even if the user never
    // chose one.
    QVERIFY(fresh.readSettings().contains("<LookupSources Type=\"10\">qrzpage</LookupSources>"));
}

// Supplies main() with the application object that the widgets need. The moc include after it is
// required because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestLogin)
#include "tst_login.moc"
