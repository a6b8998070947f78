#pragma once

#include "site/ISiteSession.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>

namespace Ui {
class TfrmLogin;
}

namespace quorlet {

// Asks for the site account and logs in through the call it is given; closes with OK once the
// site has accepted the account. The password lives only in the dialog's box.
class TfrmLogin : public QDialog
{
    Q_OBJECT
public:
    // Posts the login; empty when the request was cut short because a window is closing (the
    // close follows, so nothing is said).
    using LoginCall = std::function<std::optional<LoginResult>(const QString& userName, const QString& password)>;

    TfrmLogin(LoginCall login, const QString& userName, bool showPassword, QWidget* parent = nullptr);
    ~TfrmLogin() override;

    // The user name as typed (surrounding spaces kept).
    QString enteredUserName() const;
    // The "Show password" choice as the dialog leaves it, on OK and Cancel alike.
    bool showPassword() const;

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate(const QString& userName, bool showPassword);
    void cbxShowPasswordClick();
    void btnLoginClick();

    LoginCall FLogin;
    std::unique_ptr<Ui::TfrmLogin> ui;
};

} // namespace quorlet
