#include "site/XmlSourceSession.h"

#include "site/HomeCallsign.h"

#include "site/Promises.h"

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
    : QObject(parent), m_options(std::move(options))
{
    HttpsClient::Options http;
    http.extraCaCertificates = m_options.extraCaCertificates;
    http.timeoutMs = m_options.timeoutMs;
    http.maxReplyBytes = m_options.maxReplyBytes;
    http.userAgent = userAgent;
    m_http = new HttpsClient(http, this);
}

XmlSourceSession::~XmlSourceSession()
{
    abort();
}

bool XmlSourceSession::busy() const
{
    return m_http->busy();
}

void XmlSourceSession::abort()
{
    m_http->abort();
}

void XmlSourceSession::forget()
{
    m_token.clear();
    m_userName.clear();
    m_password.clear();
}

QFuture<void> XmlSourceSession::logout()
{
    forget();
    return QtFuture::makeReadyFuture();
}

void XmlSourceSession::get(const FormFields& query, HttpsClient::Done done)
{
    // The query is encoded here, not by QUrl, which would leave "+" and ";" of a password as they are.
    m_http->get(QUrl::fromEncoded(m_options.baseAddress.toUtf8() + '?' + encodeForm(query), QUrl::StrictMode),
                std::move(done));
}

QString XmlSourceSession::withoutSecrets(const QString& text) const
{
    return stripped(text, {m_password, m_token});
}

QFuture<LoginResult> XmlSourceSession::login(const QString& userName, const QString& password)
{
    auto promise = startedPromise<LoginResult>();
    requestToken(userName, password, [promise](const LoginResult& result) { fulfil(*promise, result); });
    return promise->future();
}

void XmlSourceSession::requestToken(const QString& userName, const QString& password,
                                    std::function<void(const LoginResult&)> done)
{
    get(loginQuery(userName, password), [this, userName, password, done](const HttpsClient::Result& reply) {
        // Without an answer the session stays as it was: an expired token is tried again next time.
        // A cancelled request may come from the destructor: nothing but the reply is read then.
        if (!reply.ok) {
            LoginResult failed{LoginResult::Outcome::Unreachable, reply.error};
            failed.cancelled = reply.cancelled;
            done(failed);
            return;
        }
        LoginAnswer answer = readLogin(reply.body);
        if (answer.result.outcome == LoginResult::Outcome::LoggedIn) {
            m_userName = userName;
            m_password = password;
            m_token = answer.token;
        } else if (answer.result.outcome == LoginResult::Outcome::Rejected) {
            forget();
        }
        // This attempt's password and token, which the session may not keep.
        answer.result.reason = stripped(answer.result.reason, {password, answer.token});
        done(answer.result);
    });
}

QFuture<LookupResult> XmlSourceSession::lookup(const QString& callsign)
{
    LookupResult result;
    if (!loggedIn()) {
        result.status = LookupResult::Status::NotLoggedIn;
        result.reason = tr("not logged in to %1").arg(serviceName());
        return QtFuture::makeReadyFuture(result);
    }
    const QString home = homeCallsign(callsign);
    if (home.isEmpty()) {
        result.status = LookupResult::Status::NotFound;
        result.reason = tr("\"%1\" is not a callsign").arg(callsign.trimmed().left(40));
        return QtFuture::makeReadyFuture(result);
    }
    auto promise = startedPromise<LookupResult>();
    askLookup(home, 0, promise);
    return promise->future();
}

void XmlSourceSession::askLookup(const QString& home, int attempt,
                                 const std::shared_ptr<QPromise<LookupResult>>& promise)
{
    get(lookupQuery(m_token, home), [this, home, attempt, promise](const HttpsClient::Result& reply) {
        LookupResult result;
        if (!reply.ok) {
            result.status = LookupResult::Status::Unreachable;
            result.reason = reply.error;
            result.cancelled = reply.cancelled;
            fulfil(*promise, result);
            return;
        }
        const LookupAnswer answer = readLookup(reply.body);
        if (!answer.token.isEmpty())
            m_token = answer.token;
        if (!answer.expired) {
            result = answer.result;
            result.reason = withoutSecrets(result.reason);
            fulfil(*promise, result);
            return;
        }
        if (attempt == 1) {
            result.status = LookupResult::Status::NotLoggedIn;
            result.reason = tr("%1 ended the session again right after a new login").arg(serviceName());
            fulfil(*promise, result);
            return;
        }
        // The token expired: log in again once, silently, with the account given, then ask again.
        requestToken(m_userName, m_password, [this, home, promise](const LoginResult& again) {
            LookupResult failed;
            switch (again.outcome) {
            case LoginResult::Outcome::LoggedIn:
                askLookup(home, 1, promise);
                return;
            case LoginResult::Outcome::Rejected:
                failed.status = LookupResult::Status::NotLoggedIn;
                failed.reason = tr("%1 no longer accepts the user name or password").arg(serviceName());
                break;
            case LoginResult::Outcome::Unreachable:
                failed.status = LookupResult::Status::Unreachable;
                failed.reason = again.reason;
                failed.cancelled = again.cancelled;
                break;
            }
            fulfil(*promise, failed);
        });
    });
}

} // namespace quorlet
