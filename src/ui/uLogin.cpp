#include "ui/uLogin.h"

#include "site/LookupExtraction.h"
#include "ui/AfterShow.h"
#include "ui/EditBoxes.h"
#include "ui/MessageBoxes.h"

#include "ui_uLogin.h"

#include <QShowEvent>

#include <utility>

namespace quorlet {

TfrmLogin::TfrmLogin(LoginCall login, const QString& userName, bool showPassword, QWidget* parent)
    : QDialog(parent), FLogin(std::move(login)), ui(std::make_unique<Ui::TfrmLogin>())
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    prepareEditBox(ui->edtUserName, {true, false});
    prepareEditBox(ui->edtPassword, {false, false});
    connect(ui->cbxShowPassword, &QCheckBox::toggled, this, &TfrmLogin::cbxShowPasswordClick);
    connect(ui->btnLogin, &QPushButton::clicked, this, [this] {
        try {
            btnLoginClick();
        } catch (const std::exception& failure) {
            MessageBox::error(this, QString::fromUtf8(failure.what()));
        }
    });
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    FormCreate(userName, showPassword);
}

TfrmLogin::~TfrmLogin()
{
    ui->edtPassword->clear();
}

QString TfrmLogin::enteredUserName() const
{
    return ui->edtUserName->text();
}

bool TfrmLogin::showPassword() const
{
    return ui->cbxShowPassword->isChecked();
}

void TfrmLogin::FormCreate(const QString& userName, bool showPassword)
{
    ui->edtUserName->setText(Trim(userName));
    ui->cbxShowPassword->setChecked(showPassword);
    cbxShowPasswordClick();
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
        if (!ui->edtUserName->text().isEmpty())
            ui->edtPassword->setFocus();
        return true;
    }
    return QDialog::event(event);
}

void TfrmLogin::cbxShowPasswordClick()
{
    setEchoModeKeepingInputMethodOff(ui->edtPassword, showPassword() ? QLineEdit::Normal : QLineEdit::Password);
}

void TfrmLogin::btnLoginClick()
{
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
    const std::optional<LoginResult> answer = FLogin(ui->edtUserName->text(), ui->edtPassword->text());
    if (!answer)
        return;
    const LoginResult& result = *answer;
    switch (result.outcome) {
    case LoginResult::Outcome::LoggedIn:
        accept();
        return;
    case LoginResult::Outcome::Rejected:
        MessageBox::error(this, QStringLiteral("(001)User name or password is different!"));
        ui->edtUserName->setFocus();
        return;
    case LoginResult::Outcome::Unreachable:
        MessageBox::error(this, QStringLiteral("(004)Cannot reach the callsign site: %1").arg(result.reason));
        ui->edtPassword->setFocus();
        return;
    }
}

} // namespace quorlet
