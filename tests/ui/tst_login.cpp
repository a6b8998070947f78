// The login dialog on its own with a recorded login call, and the login actions on the real main
// window with a fake site.

#include "Harness.h"
#include "ui/MessageBoxes.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPushButton>
#include <QStyle>

using namespace quorlet;
using namespace quorlet::test;

Q_DECLARE_METATYPE(LoginResult::Outcome)

class TestLogin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        MessageBox::answerInAdvance(true);
        QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    }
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
};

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
    QTest::newRow("two-character user") << "W1"
                                        << "secret" << O::LoggedIn << "(002)User name is too short"
                                        << "edtUserName" << false << false << false;
    QTest::newRow("empty password") << "W1A"
                                    << "" << O::LoggedIn << "(003)Password is nessesary"
                                    << "edtPassword" << false << false << false;
    QTest::newRow("rejected") << "W1AW"
                              << "wrong" << O::Rejected << "(001)User name or password is different!"
                              << "edtUserName" << true << false << false;
    QTest::newRow("site unreachable") << "W1AW"
                                      << "secret" << O::Unreachable
                                      << "(004)Cannot reach the callsign site: connection refused"
                                      << "edtPassword" << true << false << false;
    QTest::newRow("accepted") << "W1AW"
                              << "p a\"s,s" << O::LoggedIn << ""
                              << "" << true << true << false;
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
    const auto login = [&asks, site, cutShort](const QString& u, const QString& p) -> std::optional<LoginResult> {
        asks << QStringLiteral("login:%1:%2").arg(u, p);
        if (cutShort)
            return std::nullopt;
        return LoginResult{site, QStringLiteral("connection refused")};
    };
    TfrmLogin dialog(login, QString(), false);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    // Focus somewhere else first, so that the focus rule shows.
    child<QCheckBox>(&dialog, "cbxShowPassword")->setFocus();
    QTest::keyClicks(child<QLineEdit>(&dialog, "edtUserName"), user);
    QTest::keyClicks(child<QLineEdit>(&dialog, "edtPassword"), password);
    QTest::mouseClick(child<QPushButton>(&dialog, "btnLogin"), Qt::LeftButton);

    QCOMPARE(asks, asked ? QStringList{QStringLiteral("login:%1:%2").arg(user, password)} : QStringList());
    QCOMPARE(MessageBox::shown().size(), message.isEmpty() ? 0 : 1);
    if (!message.isEmpty()) {
        QCOMPARE(MessageBox::shown().constFirst().text, message);
        QCOMPARE(MessageBox::shown().constFirst().icon, QMessageBox::Critical);
        QTRY_COMPARE(QApplication::focusWidget()->objectName(), focus);
    }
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
    h.writeSettings(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root><quorlet><UserName Type=\"10\">"
                                   "%1</UserName></quorlet></root>\n")
                        .arg(stored)
                        .toUtf8());
    TfrmMain& w = h.create();
    QString text;
    QString focused;
    whenModal<TfrmLogin>([&](TfrmLogin* dialog) {
        text = child<QLineEdit>(dialog, "edtUserName")->text();
        const bool inPassword = QTest::qWaitFor(
            [dialog] {
                return QApplication::focusWidget() && QApplication::focusWidget()->window() == dialog &&
                       QApplication::focusWidget()->objectName() == "edtPassword";
            },
            1000);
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
    const auto offered = [](TfrmMain& w) {
        QPair<bool, QLineEdit::EchoMode> seen;
        whenModal<TfrmLogin>([&seen](TfrmLogin* dialog) {
            seen = {child<QCheckBox>(dialog, "cbxShowPassword")->isChecked(),
                    child<QLineEdit>(dialog, "edtPassword")->echoMode()};
            dialog->reject();
        });
        action(&w, "actLogin")->trigger();
        return seen;
    };

    Harness h;
    TfrmMain& w = h.create();
    QCOMPARE(offered(w), qMakePair(false, QLineEdit::Password));
    // Ticked, then cancelled: the choice is kept all the same.
    whenModal<TfrmLogin>([](TfrmLogin* dialog) {
        auto* password = child<QLineEdit>(dialog, "edtPassword");
        // The mask character is "*", whatever the style would use.
        QCOMPARE(password->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, password), int('*'));
        child<QCheckBox>(dialog, "cbxShowPassword")->click();
        QCOMPARE(password->echoMode(), QLineEdit::Normal); // at once
        QVERIFY(!password->testAttribute(Qt::WA_InputMethodEnabled));
        dialog->reject();
    });
    action(&w, "actLogin")->trigger();
    QCOMPARE(offered(w), qMakePair(true, QLineEdit::Normal));

    // After a restart too.
    w.close();
    h.window.reset();
    TfrmMain& again = h.create();
    QCOMPARE(offered(again), qMakePair(true, QLineEdit::Normal));
    QVERIFY(!h.readSettings().contains("secret"));
}

void TestLogin::userNameKeptAsTyped()
{
    Harness h;
    TfrmMain& w = h.create();
    whenModal<TfrmLogin>([](TfrmLogin* dialog) {
        auto* user = child<QLineEdit>(dialog, "edtUserName");
        QTest::keyClicks(user, " w1aw ");
        QCOMPARE(user->text(), " W1AW ");
        QVERIFY(!user->testAttribute(Qt::WA_InputMethodEnabled));
        child<QLineEdit>(dialog, "edtPassword")->setText("secret");
        child<QPushButton>(dialog, "btnLogin")->click();
    });
    action(&w, "actLogin")->trigger();
    QCOMPARE(h.rec.events.filter("login:"), QStringList{"login: W1AW :secret"});
    QCOMPARE(w.UserName(), " W1AW ");
    QCOMPARE(w.windowTitle(), "Quorlet -  W1AW (Envelope D2U.docx)");

    action(&w, "actLogout")->trigger();
    QString shown;
    whenModal<TfrmLogin>([&shown](TfrmLogin* dialog) {
        shown = child<QLineEdit>(dialog, "edtUserName")->text();
        dialog->reject();
    });
    action(&w, "actLogin")->trigger();
    QCOMPARE(shown, "W1AW");
}

void TestLogin::dialogOpensAfterTheWindowIsShown()
{
    Harness h;
    TfrmMain& w = h.create();
    bool windowVisible = false;
    QString user;
    whenModal<TfrmLogin>([&](TfrmLogin* dialog) {
        windowVisible = w.isVisible();
        QCOMPARE(dialog->windowTitle(), "Quorlet Login");
        QVERIFY(dialog->isModal());
        QVERIFY(!(dialog->windowFlags() & Qt::WindowSystemMenuHint));
        child<QLineEdit>(dialog, "edtUserName")->setText("W1AW");
        child<QLineEdit>(dialog, "edtPassword")->setText("secret");
        QTest::keyClick(child<QLineEdit>(dialog, "edtPassword"), Qt::Key_Return); // Login is the default button
    });
    w.show();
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
    TfrmMain& w = h.create();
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
    QTest::mouseClick(child<QPushButton>(&w, "btnPrint"), Qt::LeftButton);
    QVERIFY(printDialogShown);
    QVERIFY(h.rec.events.filter("print:").isEmpty());
}

void TestLogin::closingTheDialogMidRequest()
{
    Harness h;
    QPointer<TfrmLogin> open;
    h.setupSite = [&open](FakeSite& site) {
        site.holdUntilAborted = true;
        site.duringRequest = [&open] { open->close(); };
    };
    TfrmMain& w = h.create();
    whenModal<TfrmLogin>([&open](TfrmLogin* dialog) {
        open = dialog;
        child<QLineEdit>(dialog, "edtUserName")->setText("W1AW");
        child<QLineEdit>(dialog, "edtPassword")->setText("secret");
        child<QPushButton>(dialog, "btnLogin")->click();
    });
    action(&w, "actLogin")->trigger();
    QVERIFY(!open);
    QVERIFY(!w.loggedIn());
    QVERIFY(h.rec.events.contains("abort"));
    QVERIFY(MessageBox::shown().isEmpty()); // no "cannot reach" for a request the user cut short
    QVERIFY(action(&w, "actLogin")->isVisible());
}

QTEST_MAIN(TestLogin)
#include "tst_login.moc"
