#include "ui/uLogin.h"

#include "control/SourceAccounts.h"
#include "secrets/ISecretStore.h"
#include "site/LookupExtraction.h"
#include "ui/AfterShow.h"
#include "ui/EditBoxes.h"
#include "ui/MessageBoxes.h"

#include "ui_uLogin.h"

#include <QFutureWatcher>
#include <QShowEvent>

#include <utility>

namespace quorlet {

TfrmLogin::TfrmLogin(LoginCall login, CancelCall cancel, LoginChoices choices, ISecretStore* secrets, QWidget* parent)
    : QDialog(parent), FLogin(std::move(login)), FCancel(std::move(cancel)), FSecrets(secrets),
      ui(std::make_unique<Ui::TfrmLogin>())
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    prepareEditBox(ui->edtUserName, {true, false});
    prepareEditBox(ui->edtPassword, {false, false});
    FormCreate(choices);
    connect(ui->cbxShowPassword, &QCheckBox::toggled, this, &TfrmLogin::cbxShowPasswordClick);
    connect(ui->cmbSource, &QComboBox::currentIndexChanged, this, &TfrmLogin::cmbSourceChange);
    // A user name typed in full may have a stored password too; not when the box loses the focus
    // because the dialog closes.
    connect(ui->edtUserName, &QLineEdit::editingFinished, this, [this] {
        if (isVisible() && ui->edtPassword->text().isEmpty())
            fillStoredPassword();
    });
    connect(ui->btnLogin, &QPushButton::clicked, this, [this] {
        try {
            btnLoginClick();
        } catch (const std::exception& failure) {
            MessageBox::error(this, QString::fromUtf8(failure.what()));
        }
    });
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmLogin::~TfrmLogin()
{
    // Closing the dialog takes the focus from the boxes; their handlers have nothing to do then.
    disconnect(ui->edtUserName, nullptr, this, nullptr);
    ui->edtPassword->clear();
}

LookupSource TfrmLogin::chosenSource() const
{
    return FShownSource;
}

QString TfrmLogin::enteredUserName() const
{
    return ui->edtUserName->text();
}

bool TfrmLogin::showPassword() const
{
    return ui->cbxShowPassword->isChecked();
}

void TfrmLogin::FormCreate(const LoginChoices& choices)
{
    // The order's sources first, then the others, so that each can be logged in to.
    QList<LookupSource> listed;
    for (LookupSource source : choices.order + allLookupSources()) {
        if (!listed.contains(source))
            listed.append(source);
    }
    for (LookupSource source : listed)
        ui->cmbSource->addItem(lookupSourceName(source), int(source));
    ui->cmbSource->setCurrentIndex(0);
    FShownSource = listed.constFirst();
    FUserNames = choices.userNames;
    ui->edtUserName->setText(Trim(FUserNames.value(FShownSource)));
    ui->edtUserName->setFocus();
    ui->cbxShowPassword->setChecked(choices.showPassword);
    cbxShowPasswordClick();

    ui->cbxRememberPassword->setChecked(false);
    if (!FSecrets) {
        ui->cbxRememberPassword->setEnabled(false);
        ui->cbxRememberPassword->setToolTip(
            QStringLiteral("The password cannot be remembered: no secret store is available."));
    } else if (!FSecrets->available()) {
        ui->cbxRememberPassword->setEnabled(false);
        ui->cbxRememberPassword->setToolTip(
            QStringLiteral("The password cannot be remembered: %1.").arg(FSecrets->unavailableReason()));
    } else {
        FStoreAvailable = true;
        ui->cbxRememberPassword->setToolTip(
            QStringLiteral("Keeps the password in the desktop's secret store, never in a file."));
        fillStoredPassword();
    }
}

void TfrmLogin::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        QCoreApplication::postEvent(this, new QEvent(WM_AFTER_SHOW));
}

bool TfrmLogin::event(QEvent* event)
{
    if (event->type() == WM_AFTER_SHOW) {
        // With a stored user name the caret waits in the password box.
        if (ui->edtUserName->text().isEmpty())
            ui->edtUserName->setFocus();
        else
            ui->edtPassword->setFocus();
        return true;
    }
    return QDialog::event(event);
}

void TfrmLogin::cbxShowPasswordClick()
{
    setEchoModeKeepingInputMethodOff(ui->edtPassword, showPassword() ? QLineEdit::Normal : QLineEdit::Password);
}

void TfrmLogin::cmbSourceChange()
{
    // What was typed for the source left is shown again on coming back to it.
    FUserNames[FShownSource] = ui->edtUserName->text();
    FShownSource = LookupSource(ui->cmbSource->currentData().toInt());
    ui->edtUserName->setText(Trim(FUserNames.value(FShownSource)));
    // A password belongs to one account.
    ui->edtPassword->clear();
    ui->cbxRememberPassword->setChecked(false);
    fillStoredPassword();
}

bool TfrmLogin::canRemember() const
{
    return FSecrets && ui->cbxRememberPassword->isEnabled();
}

namespace {

// Calls `then` with the future's result: at once when it is there, else when it comes, unless
// `context` has gone meanwhile (the dialog closed before the secret store answered).
template <class T, class F> void whenDone(QObject* context, const QFuture<T>& future, F then)
{
    if (future.isFinished()) {
        then(future.result());
        return;
    }
    auto* watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, then] {
        watcher->deleteLater();
        then(watcher->result());
    });
    watcher->setFuture(future);
}

} // namespace

void TfrmLogin::fillStoredPassword()
{
    const QString userName = secretStoreName(ui->edtUserName->text());
    if (!canRemember() || userName.isEmpty())
        return;
    const LookupSource source = FShownSource;
    whenDone(this, FSecrets->readPassword(source, userName), [this, source, userName](const SecretRead& read) {
        // Another account shown, or a password typed, meanwhile: the stored one is not this one's.
        if (!read.password || FShownSource != source || secretStoreName(ui->edtUserName->text()) != userName ||
            !ui->edtPassword->text().isEmpty())
            return;
        ui->edtPassword->setText(*read.password);
        ui->cbxRememberPassword->setChecked(true);
    });
}

void TfrmLogin::rememberPassword()
{
    if (!canRemember())
        return;
    const QString userName = secretStoreName(ui->edtUserName->text());
    const QFuture<SecretWrite> done = ui->cbxRememberPassword->isChecked()
                                          ? FSecrets->writePassword(FShownSource, userName, ui->edtPassword->text())
                                          : FSecrets->deletePassword(FShownSource, userName);
    // The login itself went well; the user only learns that the store did not do its part. The
    // dialog closes now, so the main window says it when the store has answered.
    QWidget* teller = parentWidget() ? parentWidget() : this;
    whenDone(teller, done, [teller](const SecretWrite& write) {
        if (!write.ok)
            MessageBox::warning(teller, write.error);
    });
}

void TfrmLogin::btnLoginClick()
{
    if (Trim(ui->edtUserName->text()).isEmpty()) {
        MessageBox::error(
            this, QStringLiteral("(005)Type the user name of your %1 account").arg(lookupSourceName(FShownSource)));
        ui->edtUserName->setFocus();
        return;
    }
    if (ui->edtUserName->text().size() <= 2) {
        MessageBox::error(this, QStringLiteral("(002)User name is too short"));
        ui->edtUserName->setFocus();
        return;
    }
    if (ui->edtPassword->text().isEmpty()) {
        MessageBox::error(this, QStringLiteral("(003)Password is nessesary"));
        ui->edtPassword->setFocus();
        return;
    }
    setLoggingIn(true);
    whenDone(this, FLogin(FShownSource, ui->edtUserName->text(), ui->edtPassword->text()),
             [this](const LoginResult& result) {
                 setLoggingIn(false);
                 loginAnswered(result);
             });
}

void TfrmLogin::setLoggingIn(bool loggingIn)
{
    FLoggingIn = loggingIn;
    for (QWidget* input : {static_cast<QWidget*>(ui->btnLogin), static_cast<QWidget*>(ui->cmbSource),
                           static_cast<QWidget*>(ui->edtUserName), static_cast<QWidget*>(ui->edtPassword),
                           static_cast<QWidget*>(ui->cbxRememberPassword)})
        input->setEnabled(!loggingIn && (input != ui->cbxRememberPassword || FStoreAvailable));
}

void TfrmLogin::reject()
{
    // The user gave up waiting: the login goes no further, and nothing is said about it.
    if (std::exchange(FLoggingIn, false) && FCancel)
        FCancel(FShownSource);
    QDialog::reject();
}

void TfrmLogin::loginAnswered(const LoginResult& result)
{
    if (isCancelled(result))
        return;
    switch (result.outcome) {
    case LoginResult::Outcome::LoggedIn:
        rememberPassword();
        accept();
        return;
    case LoginResult::Outcome::Rejected:
        MessageBox::error(this, QStringLiteral("(001)User name or password is different!"));
        ui->edtUserName->setFocus();
        return;
    case LoginResult::Outcome::Unreachable:
        // No answer at all: most often the computer is offline, else the service is down.
        MessageBox::error(this, QStringLiteral("(004)Cannot reach %1: %2. This computer may be offline, or %1 may be "
                                               "out of service.")
                                    .arg(lookupSourceName(FShownSource), result.reason));
        ui->edtPassword->setFocus();
        return;
    }
}

} // namespace quorlet
