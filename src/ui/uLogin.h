#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TfrmLogin;
}

namespace quorlet {

class TfrmMain;

// Asks for the site account and logs in through the main window; closes with OK once the site
// has accepted the account. The password lives only in the dialog's box.
class TfrmLogin : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmLogin(TfrmMain& owner);
    ~TfrmLogin() override;

    // The user name as typed (surrounding spaces kept).
    QString EnteredUserName() const;

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void cbxShowPasswordClick();
    void btnLoginClick();

    TfrmMain& FOwner;
    std::unique_ptr<Ui::TfrmLogin> ui;
};

} // namespace quorlet
