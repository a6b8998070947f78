#include "site/XmlSourceSession.h"

#include "site/HomeCallsign.h"

#include <QPointer>

#include <initializer_list>

namespace quorlet {

namespace {

// `text` with every non-empty secret replaced by "…".
QString stripped(QString text, std::initializer_list<QString> secrets)
{
    for (const QString& secret : secrets) {
        if (!secret.isEmpty())
            text.replace(secret, QStringLiteral("…"), Qt::CaseInsensitive);
    }
    return text;
}

} // namespace

XmlSourceSession::XmlSourceSession(Options options, const QByteArray& userAgent, QObject* parent)
    : QObject(parent), FOptions(std::move(options))
{
    HttpsClient::Options http;
    http.extraCaCertificates = FOptions.extraCaCertificates;
    http.timeoutMs = FOptions.timeoutMs;
    http.maxReplyBytes = FOptions.maxReplyBytes;
    http.userAgent = userAgent;
    FHttp = new HttpsClient(http, this);
}

XmlSourceSession::~XmlSourceSession()
{
    abort();
}

bool XmlSourceSession::busy() const
{
    return FHttp->busy();
}

void XmlSourceSession::abort()
{
    FHttp->abort();
}

void XmlSourceSession::logout()
{
    FToken.clear();
    FUserName.clear();
    FPassword.clear();
}

HttpsClient::Result XmlSourceSession::get(const FormFields& query)
{
    // The query is encoded here, not by QUrl, which would leave "+" and ";" of a password as they are.
    return FHttp->get(QUrl::fromEncoded(FOptions.baseAddress.toUtf8() + '?' + encodeForm(query), QUrl::StrictMode));
}

QString XmlSourceSession::withoutSecrets(const QString& text) const
{
    return stripped(text, {FPassword, FToken});
}

LoginResult XmlSourceSession::login(const QString& userName, const QString& password)
{
    bool cancelled = false;
    return requestToken(userName, password, cancelled);
}

LoginResult XmlSourceSession::requestToken(const QString& userName, const QString& password, bool& cancelled)
{
    QPointer<XmlSourceSession> alive(this);
    const HttpsClient::Result reply = get(loginQuery(userName, password));
    if (!alive) {
        cancelled = true;
        return {LoginResult::Outcome::Unreachable, reply.error};
    }
    cancelled = reply.cancelled;
    // Without an answer the session stays as it was: an expired token is tried again next time.
    if (!reply.ok)
        return {LoginResult::Outcome::Unreachable, reply.error};
    LoginAnswer answer = readLogin(reply.body);
    if (answer.result.outcome == LoginResult::Outcome::LoggedIn) {
        FUserName = userName;
        FPassword = password;
        FToken = answer.token;
    } else if (answer.result.outcome == LoginResult::Outcome::Rejected) {
        logout();
    }
    // This attempt's password and token, which the session may not keep.
    answer.result.reason = stripped(answer.result.reason, {password, answer.token});
    return answer.result;
}

LookupResult XmlSourceSession::lookup(const QString& callsign)
{
    LookupResult result;
    if (!loggedIn()) {
        result.status = LookupResult::Status::NotLoggedIn;
        result.reason = tr("not logged in to %1").arg(serviceName());
        return result;
    }
    const QString home = homeCallsign(callsign);
    if (home.isEmpty()) {
        result.status = LookupResult::Status::NotFound;
        result.reason = tr("\"%1\" is not a callsign").arg(callsign.trimmed().left(40));
        return result;
    }

    for (int attempt = 0; attempt < 2; ++attempt) {
        QPointer<XmlSourceSession> alive(this);
        const HttpsClient::Result reply = get(lookupQuery(FToken, home));
        if (!alive || !reply.ok) {
            result.status = LookupResult::Status::Unreachable;
            result.reason = reply.error;
            return result;
        }
        const LookupAnswer answer = readLookup(reply.body);
        if (!answer.token.isEmpty())
            FToken = answer.token;
        if (!answer.expired) {
            result = answer.result;
            result.reason = withoutSecrets(result.reason);
            return result;
        }
        if (attempt == 1)
            break;
        // The token expired: log in again once, silently, with the account given, then ask again.
        const QString userName = FUserName;
        const QString password = FPassword;
        bool cancelled = false;
        const LoginResult again = requestToken(userName, password, cancelled);
        if (cancelled) {
            result.status = LookupResult::Status::Unreachable;
            result.reason = again.reason;
            return result;
        }
        if (again.outcome == LoginResult::Outcome::Rejected) {
            result.status = LookupResult::Status::NotLoggedIn;
            result.reason = tr("%1 no longer accepts the user name or password").arg(serviceName());
            return result;
        }
        if (again.outcome == LoginResult::Outcome::Unreachable) {
            result.status = LookupResult::Status::Unreachable;
            result.reason = again.reason;
            return result;
        }
    }
    result.status = LookupResult::Status::NotLoggedIn;
    result.reason = tr("%1 ended the session again right after a new login").arg(serviceName());
    return result;
}

} // namespace quorlet
