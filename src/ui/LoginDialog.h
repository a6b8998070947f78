#pragma once

#include "core/ISiteSession.h"
#include "core/LookupSource.h"

#include <QDialog>
#include <QFuture>
#include <QList>
#include <QMap>

#include <functional>
#include <memory>
#include <optional>

namespace Ui {
class LoginDialog;
}

namespace quorlet {

class ISecretStore;

// What the login dialog opens with.
struct LoginChoices
{
    // The lookup order; the dialog opens on its first source.
    QList<LookupSource> order;
    // The user name remembered for each source.
    QMap<LookupSource, QString> userNames;
    bool showPassword = false;
};

// Asks for the account of one lookup source and logs in through the call it is given; closes with
// OK once the source has accepted the account. The password lives only in the dialog's box and,
// when the user asks for it, in the desktop's secret store.
class LoginDialog : public QDialog
{
    Q_OBJECT
public:
    // Posts the login to the source; its future finishes with the answer (cancelled ones say nothing).
    using LoginCall =
        std::function<QFuture<LoginResult>(LookupSource source, const QString& userName, const QString& password)>;
    // Ends the source's running login: the dialog was closed meanwhile.
    using CancelCall = std::function<void(LookupSource source)>;

    // `secrets` may be null: the password cannot be remembered then.
    LoginDialog(LoginCall login, CancelCall cancel, LoginChoices choices, ISecretStore* secrets,
                QWidget* parent = nullptr);
    ~LoginDialog() override;

    // The source shown when the dialog closed.
    LookupSource chosenSource() const;
    // The user name as typed (surrounding spaces kept).
    QString enteredUserName() const;
    // The "Show password" choice as the dialog leaves it, on OK and Cancel alike.
    bool showPassword() const;
    // True while the login is on its way.
    bool loggingIn() const { return m_loggingIn; }

    void reject() override;

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void onFormCreated(const LoginChoices& choices);
    void onShowPasswordClicked();
    void onSourceChanged();
    void onLoginClicked();
    // What the source answered to the login.
    void loginAnswered(const LoginResult& result);
    // While a login is on its way, the account cannot be changed nor sent again.
    void setLoggingIn(bool loggingIn);
    // Whether the secret store can be used at all.
    bool canRemember() const;
    // Fills in the password stored for the shown source and user name, if there is one.
    void fillStoredPassword();
    // After a login: keeps the password or forgets a stored one, as the check box says.
    void rememberPassword();

    LoginCall m_login;
    CancelCall m_cancel;
    bool m_loggingIn = false;
    bool m_storeAvailable = false; // the secret store can be asked
    ISecretStore* m_secrets;
    QMap<LookupSource, QString> m_userNames;
    LookupSource m_shownSource = LookupSource::QrzPage;
    std::unique_ptr<Ui::LoginDialog> ui;
};

} // namespace quorlet
