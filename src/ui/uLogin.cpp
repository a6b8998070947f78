#include "ui/uLogin.h"

#include "ui/EditBoxes.h"
#include "site/LookupExtraction.h"
#include "ui/MessageBoxes.h"
#include "ui/uMain.h"

#include "ui_uLogin.h"

#include <QShowEvent>

namespace quorlet {

TfrmLogin::TfrmLogin(TfrmMain& owner) : QDialog(&owner), FOwner(owner), ui(std::make_unique<Ui::TfrmLogin>())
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
    FormCreate();
}

TfrmLogin::~TfrmLogin()
{
    ui->edtPassword->clear();
}

QString TfrmLogin::EnteredUserName() const
{
    return ui->edtUserName->text();
}

void TfrmLogin::FormCreate()
{
    ui->edtUserName->setText(Trim(FOwner.UserName()));
    ui->cbxShowPassword->setChecked(FOwner.ShowPassword());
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
    const bool show = ui->cbxShowPassword->isChecked();
    FOwner.SetShowPassword(show);
    setEchoModeKeepingInputMethodOff(ui->edtPassword, show ? QLineEdit::Normal : QLineEdit::Password);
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
    const LoginResult result = FOwner.DoLogin(ui->edtUserName->text(), ui->edtPassword->text());
    switch (result.outcome) {
    case LoginResult::Outcome::LoggedIn:
        accept();
        return;
    case LoginResult::Outcome::Rejected:
        MessageBox::error(this, QStringLiteral("(001)User name or password is different!"));
        ui->edtUserName->setFocus();
        return;
    case LoginResult::Outcome::Unreachable:
        // Cut short by a close of the dialog: the close follows, no message.
        if (FOwner.RequestAborted())
            return;
        MessageBox::error(this, QStringLiteral("(004)Cannot reach the callsign site: %1").arg(result.reason));
        ui->edtPassword->setFocus();
        return;
    }
}

} // namespace quorlet
