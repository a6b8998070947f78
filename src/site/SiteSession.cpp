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

SiteSession::SiteSession(Options options, QObject* parent) : QObject(parent), FOptions(std::move(options))
{
    HttpsClient::Options http;
    http.extraCaCertificates = FOptions.extraCaCertificates;
    http.timeoutMs = FOptions.timeoutMs;
    http.maxReplyBytes = FOptions.maxReplyBytes;
    http.userAgent = kUserAgent;
    http.accept = QByteArrayLiteral("text/html, */*");
    http.keepCookies = true;
    HTTP = new HttpsClient(http, this);
}

SiteSession::~SiteSession()
{
    // The running call's future finishes as cancelled while the session is still whole.
    abort();
}

QFuture<LoginResult> SiteSession::login(const QString& userName, const QString& password)
{
    const QString base = FOptions.baseAddress;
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
    post(FOptions.baseAddress + QStringLiteral("/logout"), {}, [promise](const PostOutcome&) { promise->finish(); });
    return promise->future();
}

QFuture<LookupResult> SiteSession::lookup(const QString& callsign)
{
    auto promise = startedPromise<LookupResult>();
    post(FOptions.baseAddress + QStringLiteral("/lookup"),
         {{QStringLiteral("tquery"), callsign}, {QStringLiteral("mode"), QStringLiteral("callsign")}},
         [this, promise](const PostOutcome& outcome) {
             LookupResult result;
             if (!outcome.ok) {
                 result.reason = outcome.error;
                 result.cancelled = outcome.cancelled;
                 fulfil(*promise, result);
                 return;
             }
             ParseLookupResponse(recvText(), result);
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
    return HTTP->busy();
}

void SiteSession::abort()
{
    HTTP->abort();
}

QFuture<bool> SiteSession::PostRequest(const QString& url, const FormFields& fields)
{
    auto promise = startedPromise<bool>();
    post(url, fields, [promise](const PostOutcome& outcome) { fulfil(*promise, outcome.ok); });
    return promise->future();
}

QString SiteSession::recvText() const
{
    return joinResponseLines(RecvStream);
}

void SiteSession::post(const QString& url, const FormFields& fields, PostDone done)
{
    if (busy()) {
        // The running request keeps its state; this one is simply refused.
        done(failed(0, tr("another request to the site is still running")));
        return;
    }
    RespStream.clear();
    RecvStream.clear();
    FLastStatus = 0;
    FLastError.clear();

    PostStream = fields;
    const QByteArray body = encodeForm(PostStream);
    PostStream.clear();
    HTTP->post(QUrl(url), body,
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
    FLastStatus = reply.status;
    if (reply.badStatus) {
        done(failed(FLastStatus, FLastStatus >= 300 && FLastStatus < 400
                                     ? tr("the site answered with a redirect (HTTP status %1)").arg(FLastStatus)
                                     : tr("the site answered with HTTP status %1").arg(FLastStatus)));
        return;
    }
    if (!reply.ok) {
        done(failed(FLastStatus, reply.error));
        return;
    }
    RespStream = reply.body;
    RecvStream = decodeResponseLines(RespStream);
    done({true, FLastStatus, {}});
}

SiteSession::PostOutcome SiteSession::failed(int status, const QString& why)
{
    FLastError = why;
    return {false, status, why};
}

} // namespace quorlet
