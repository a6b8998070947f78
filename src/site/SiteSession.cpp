#include "site/SiteSession.h"

#include "site/HttpsCommon.h"
#include "site/LookupExtraction.h"
#include "site/ResponseText.h"

#include "site/Promises.h"

#include <QUrl>

#ifndef QUORLET_SITE_BASE_ADDRESS
#define QUORLET_SITE_BASE_ADDRESS "https://www.qrz.com"
#endif
#ifndef QUORLET_EXTRA_CA_FILE
#define QUORLET_EXTRA_CA_FILE ""
#endif

namespace quorlet {

namespace {

// What the site has always seen from this program.
const QByteArray kUserAgent = QByteArrayLiteral("Mozilla/3.0 (compatible; Indy Library)");

} // namespace

QString SiteSession::defaultBaseAddress()
{
    return QStringLiteral(QUORLET_SITE_BASE_ADDRESS);
}

QList<QSslCertificate> SiteSession::defaultExtraCaCertificates()
{
    const QString path = QStringLiteral(QUORLET_EXTRA_CA_FILE);
    if (path.isEmpty())
        return {};
    return QSslCertificate::fromPath(path, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
}

SiteSession::SiteSession(QObject* parent) : SiteSession(Options(), parent) {}

SiteSession::SiteSession(Options options, QObject* parent) : QObject(parent), m_options(std::move(options))
{
    HttpsClient::Options http;
    http.extraCaCertificates = m_options.extraCaCertificates;
    http.timeoutMs = m_options.timeoutMs;
    http.maxReplyBytes = m_options.maxReplyBytes;
    http.userAgent = kUserAgent;
    http.accept = QByteArrayLiteral("text/html, */*");
    http.keepCookies = true;
    m_chain = new HttpsClient(http, this);
}

SiteSession::~SiteSession()
{
    // The running call's future finishes as cancelled while the session is still whole.
    abort();
}

QFuture<LoginResult> SiteSession::login(const QString& userName, const QString& password)
{
    const QString base = m_options.baseAddress;
    auto promise = startedPromise<LoginResult>();
    post(base + QStringLiteral("/login"),
         {{QStringLiteral("loguri"), base + u'/'},
          {QStringLiteral("flush"), QStringLiteral("1")},
          {QStringLiteral("username"), userName},
          {QStringLiteral("password"), password}},
         [this, promise](const PostOutcome& outcome) {
             LoginResult result;
             if (outcome.ok) {
                 result.outcome =
                     isLoginRejected(recvText()) ? LoginResult::Outcome::Rejected : LoginResult::Outcome::LoggedIn;
             } else if (outcome.status >= 300 && outcome.status < 400) {
                 // The site answers a good login with a redirect; its cookies are the login.
                 result.outcome = LoginResult::Outcome::LoggedIn;
             } else {
                 result.outcome = LoginResult::Outcome::Unreachable;
                 result.reason = outcome.error;
                 result.cancelled = outcome.cancelled;
             }
             fulfil(*promise, result);
         });
    return promise->future();
}

QFuture<void> SiteSession::logout()
{
    auto promise = startedPromise<void>();
    post(m_options.baseAddress + QStringLiteral("/logout"), {}, [promise](const PostOutcome&) { promise->finish(); });
    return promise->future();
}

QFuture<LookupResult> SiteSession::lookup(const QString& callsign)
{
    auto promise = startedPromise<LookupResult>();
    post(m_options.baseAddress + QStringLiteral("/lookup"),
         {{QStringLiteral("tquery"), callsign}, {QStringLiteral("mode"), QStringLiteral("callsign")}},
         [this, promise](const PostOutcome& outcome) {
             LookupResult result;
             if (!outcome.ok) {
                 result.reason = outcome.error;
                 result.cancelled = outcome.cancelled;
                 fulfil(*promise, result);
                 return;
             }
             parseLookupResponse(recvText(), result);
             if (result.address) {
                 result.status = LookupResult::Status::Found;
             } else {
                 // A page without an address block: the callsign is unknown to the site, or the page's
                 // markup is no longer what the patterns read.
                 result.status = LookupResult::Status::NotFound;
                 result.reason = tr("the lookup page holds no address for this callsign");
             }
             fulfil(*promise, result);
         });
    return promise->future();
}

bool SiteSession::busy() const
{
    return m_chain->busy();
}

void SiteSession::abort()
{
    m_chain->abort();
}

QFuture<bool> SiteSession::postRequest(const QString& url, const FormFields& fields)
{
    auto promise = startedPromise<bool>();
    post(url, fields, [promise](const PostOutcome& outcome) { fulfil(*promise, outcome.ok); });
    return promise->future();
}

QString SiteSession::recvText() const
{
    return joinResponseLines(m_recvStream);
}

void SiteSession::post(const QString& url, const FormFields& fields, PostDone done)
{
    if (busy()) {
        // The running request keeps its state; this one is simply refused.
        done(failed(0, tr("another request to the site is still running")));
        return;
    }
    m_respStream.clear();
    m_recvStream.clear();
    m_lastStatus = 0;
    m_lastError.clear();

    postStream = fields;
    const QByteArray body = encodeForm(postStream);
    postStream.clear();
    m_chain->post(QUrl(url), body,
                  [this, done = std::move(done)](const HttpsClient::Result& reply) { take(reply, done); });
}

void SiteSession::take(const HttpsClient::Result& reply, const PostDone& done)
{
    if (reply.cancelled) {
        // Cancelled counts as no answer, even when a status had already arrived.
        PostOutcome cancelled = failed(0, reply.error);
        cancelled.cancelled = true;
        done(cancelled);
        return;
    }
    m_lastStatus = reply.status;
    if (reply.badStatus) {
        done(failed(m_lastStatus, m_lastStatus >= 300 && m_lastStatus < 400
                                      ? tr("the site answered with a redirect (HTTP status %1)").arg(m_lastStatus)
                                      : tr("the site answered with HTTP status %1").arg(m_lastStatus)));
        return;
    }
    if (!reply.ok) {
        done(failed(m_lastStatus, reply.error));
        return;
    }
    m_respStream = reply.body;
    m_recvStream = decodeResponseLines(m_respStream);
    done({true, m_lastStatus, {}});
}

SiteSession::PostOutcome SiteSession::failed(int status, const QString& why)
{
    m_lastError = why;
    return {false, status, why};
}

} // namespace quorlet
