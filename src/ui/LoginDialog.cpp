#include "ui/LoginDialog.h"

#include "control/SourceAccounts.h"
#include "secrets/ISecretStore.h"
#include "site/LookupExtraction.h"
#include "ui/AfterShow.h"
#include "ui/EditBoxes.h"
#include "ui/MessageBoxes.h"

#include "ui_LoginDialog.h"

#include <QFutureWatcher>
#include <QShowEvent>

#include <utility>

namespace quorlet {

LoginDialog::LoginDialog(LoginCall login, CancelCall cancel, LoginChoices choices, ISecretStore* secrets,
                         QWidget* parent)
    : QDialog(parent), m_login(std::move(login)), m_cancel(std::move(cancel)), m_secrets(secrets),
      ui(std::make_unique<Ui::LoginDialog>())
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    prepareEditBox(ui->edtUserName, {true, false});
    prepareEditBox(ui->edtPassword, {false, false});
    onFormCreated(choices);
    connect(ui->cbxShowPassword, &QCheckBox::toggled, this, &LoginDialog::onShowPasswordClicked);
    connect(ui->cmbSource, &QComboBox::currentIndexChanged, this, &LoginDialog::onSourceChanged);
    // A user name typed in full may have a stored password too; not when the box loses the focus
    // because the dialog closes.
    connect(ui->edtUserName, &QLineEdit::editingFinished, this, [this] {
        if (isVisible() && ui->edtPassword->text().isEmpty())
            fillStoredPassword();
    });
    connect(ui->btnLogin, &QPushButton::clicked, this, [this] {
        try {
            onLoginClicked();
        } catch (const std::exception& failure) {
            MessageBox::error(this, QString::fromUtf8(failure.what()));
        }
    });
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

LoginDialog::~LoginDialog()
{
    // Closing the dialog takes the focus from the boxes; their handlers have nothing to do then.
    disconnect(ui->edtUserName, nullptr, this, nullptr);
    ui->edtPassword->clear();
}

LookupSource LoginDialog::chosenSource() const
{
    return m_shownSource;
}

QString LoginDialog::enteredUserName() const
{
    return ui->edtUserName->text();
}

bool LoginDialog::showPassword() const
{
    return ui->cbxShowPassword->isChecked();
}

void LoginDialog::onFormCreated(const LoginChoices& choices)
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
    m_shownSource = listed.constFirst();
    m_userNames = choices.userNames;
    ui->edtUserName->setText(trim(m_userNames.value(m_shownSource)));
    ui->edtUserName->setFocus();
    ui->cbxShowPassword->setChecked(choices.showPassword);
    onShowPasswordClicked();

    ui->cbxRememberPassword->setChecked(false);
    if (!m_secrets) {
        ui->cbxRememberPassword->setEnabled(false);
        ui->cbxRememberPassword->setToolTip(
            QStringLiteral("The password cannot be remembered: no secret store is available."));
    } else if (!m_secrets->available()) {
        ui->cbxRememberPassword->setEnabled(false);
        ui->cbxRememberPassword->setToolTip(
            QStringLiteral("The password cannot be remembered: %1.").arg(m_secrets->unavailableReason()));
    } else {
        m_storeAvailable = true;
        ui->cbxRememberPassword->setToolTip(
            QStringLiteral("Keeps the password in the desktop's secret store, never in a file."));
        fillStoredPassword();
    }
}

void LoginDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        QCoreApplication::postEvent(this, new QEvent(WM_AFTER_SHOW));
}

bool LoginDialog::event(QEvent* event)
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

void LoginDialog::onShowPasswordClicked()
{
    setEchoModeKeepingInputMethodOff(ui->edtPassword, showPassword() ? QLineEdit::Normal : QLineEdit::Password);
}

void LoginDialog::onSourceChanged()
{
    // What was typed for the source left is shown again on coming back to it.
    m_userNames[m_shownSource] = ui->edtUserName->text();
    m_shownSource = LookupSource(ui->cmbSource->currentData().toInt());
    ui->edtUserName->setText(trim(m_userNames.value(m_shownSource)));
    // A password belongs to one account.
    ui->edtPassword->clear();
    ui->cbxRememberPassword->setChecked(false);
    fillStoredPassword();
}

bool LoginDialog::canRemember() const
{
    return m_secrets && ui->cbxRememberPassword->isEnabled();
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

void LoginDialog::fillStoredPassword()
{
    const QString userName = secretStoreName(ui->edtUserName->text());
    if (!canRemember() || userName.isEmpty())
        return;
    const LookupSource source = m_shownSource;
    whenDone(this, m_secrets->readPassword(source, userName), [this, source, userName](const SecretRead& read) {
        // Another account shown, or a password typed, meanwhile: the stored one is not this one's.
        if (!read.password || m_shownSource != source || secretStoreName(ui->edtUserName->text()) != userName ||
            !ui->edtPassword->text().isEmpty())
            return;
        ui->edtPassword->setText(*read.password);
        ui->cbxRememberPassword->setChecked(true);
    });
}

void LoginDialog::rememberPassword()
{
    if (!canRemember())
        return;
    const QString userName = secretStoreName(ui->edtUserName->text());
    const QFuture<SecretWrite> done = ui->cbxRememberPassword->isChecked()
                                          ? m_secrets->writePassword(m_shownSource, userName, ui->edtPassword->text())
                                          : m_secrets->deletePassword(m_shownSource, userName);
    // The login itself went well; the user only learns that the store did not do its part. The
    // dialog closes now, so the main window says it when the store has answered.
    QWidget* teller = parentWidget() ? parentWidget() : this;
    whenDone(teller, done, [teller](const SecretWrite& write) {
        if (!write.ok)
            MessageBox::warning(teller, write.error);
    });
}

void LoginDialog::onLoginClicked()
{
    if (trim(ui->edtUserName->text()).isEmpty()) {
        MessageBox::error(
            this, QStringLiteral("(005)Type the user name of your %1 account").arg(lookupSourceName(m_shownSource)));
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
    whenDone(this, m_login(m_shownSource, ui->edtUserName->text(), ui->edtPassword->text()),
             [this](const LoginResult& result) {
                 setLoggingIn(false);
                 loginAnswered(result);
             });
}

void LoginDialog::setLoggingIn(bool loggingIn)
{
    m_loggingIn = loggingIn;
    for (QWidget* input : {static_cast<QWidget*>(ui->btnLogin), static_cast<QWidget*>(ui->cmbSource),
                           static_cast<QWidget*>(ui->edtUserName), static_cast<QWidget*>(ui->edtPassword),
                           static_cast<QWidget*>(ui->cbxRememberPassword)})
        input->setEnabled(!loggingIn && (input != ui->cbxRememberPassword || m_storeAvailable));
}

void LoginDialog::reject()
{
    // The user gave up waiting: the login goes no further, and nothing is said about it.
    if (std::exchange(m_loggingIn, false) && m_cancel)
        m_cancel(m_shownSource);
    QDialog::reject();
}

void LoginDialog::loginAnswered(const LoginResult& result)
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
                                    .arg(lookupSourceName(m_shownSource), result.reason));
        ui->edtPassword->setFocus();
        return;
    }
}

} // namespace quorlet
