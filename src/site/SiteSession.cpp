#include "site/SiteSession.h"

#include "site/HttpsCommon.h"
#include "site/LookupExtraction.h"
#include "site/ResponseText.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslError>
#include <QSslSocket>
#include <QUrl>

#include <memory>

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
    HTTP = new QNetworkAccessManager(this);
    Cookies = new QNetworkCookieJar(HTTP);
    HTTP->setCookieJar(Cookies);
    HTTP->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    HTTP->setTransferTimeout(FOptions.timeoutMs);
    HTTP->setAutoDeleteReplies(false);

    SSL = verifiedTlsConfiguration(FOptions.extraCaCertificates);
}

SiteSession::~SiteSession()
{
    abort();
}

LoginResult SiteSession::login(const QString& userName, const QString& password)
{
    const QString base = FOptions.baseAddress;
    const PostOutcome outcome = post(base + QStringLiteral("/login"), {{QStringLiteral("loguri"), base + u'/'},
                                                                       {QStringLiteral("flush"), QStringLiteral("1")},
                                                                       {QStringLiteral("username"), userName},
                                                                       {QStringLiteral("password"), password}});
    LoginResult result;
    if (outcome.ok) {
        result.outcome = isLoginRejected(recvText()) ? LoginResult::Outcome::Rejected : LoginResult::Outcome::LoggedIn;
    } else if (outcome.status >= 300 && outcome.status < 400) {
        // The site answers a good login with a redirect; its cookies are the login.
        result.outcome = LoginResult::Outcome::LoggedIn;
    } else {
        result.outcome = LoginResult::Outcome::Unreachable;
        result.reason = outcome.error;
    }
    return result;
}

void SiteSession::logout()
{
    PostRequest(FOptions.baseAddress + QStringLiteral("/logout"), {});
}

LookupResult SiteSession::lookup(const QString& callsign)
{
    LookupResult result;
    const PostOutcome outcome =
        post(FOptions.baseAddress + QStringLiteral("/lookup"),
             {{QStringLiteral("tquery"), callsign}, {QStringLiteral("mode"), QStringLiteral("callsign")}});
    if (!outcome.ok) {
        result.reason = outcome.error;
        return result;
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
    return result;
}

bool SiteSession::busy() const
{
    return FLoop != nullptr;
}

void SiteSession::abort()
{
    if (!FReply)
        return;
    FAborted = true;
    FReply->abort(); // finishes the reply, which ends the waiting loop
    if (FLoop)
        FLoop->quit();
}

bool SiteSession::PostRequest(const QString& url, const FormFields& fields)
{
    return post(url, fields).ok;
}

QString SiteSession::recvText() const
{
    return joinResponseLines(RecvStream);
}

SiteSession::PostOutcome SiteSession::post(const QString& url, const FormFields& fields)
{
    if (busy()) {
        // The running request keeps its state; this one is simply refused.
        return failed(0, tr("another request to the site is still running"));
    }
    RespStream.clear();
    RecvStream.clear();
    FLastStatus = 0;
    FLastError.clear();
    FAborted = false;
    FTooLarge = false;
    FSslErrors.clear();
    if (!QSslSocket::supportsSsl()) {
        return failed(0, tr("secure connections are not available on this system (OpenSSL is missing)"));
    }

    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setHeader(QNetworkRequest::UserAgentHeader, kUserAgent);
    request.setRawHeader(QByteArrayLiteral("Accept"), QByteArrayLiteral("text/html, */*"));
    // Naming an encoding ourselves also stops Qt from asking for (and unpacking) gzip.
    request.setRawHeader(QByteArrayLiteral("Accept-Encoding"), QByteArrayLiteral("identity"));
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(FOptions.timeoutMs);
    request.setSslConfiguration(SSL);

    PostStream = fields;
    // The body holds the password on a login: it goes to the reply and nowhere else.
    std::unique_ptr<QNetworkReply> reply(HTTP->post(request, encodeForm(PostStream)));
    PostStream.clear();
    FReply = reply.get();
    connect(reply.get(), &QNetworkReply::sslErrors, this, [this](const QList<QSslError>& errors) {
        for (const QSslError& error : errors)
            FSslErrors.append(error.errorString());
    });
    boundReplySize(reply.get(), FOptions.maxReplyBytes, [this] { FTooLarge = true; });

    QEventLoop loop;
    connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QPointer<SiteSession> alive(this);
    FLoop = &loop;
    if (!reply->isFinished())
        loop.exec();
    if (!alive) {
        // The session went away while the call waited; the reply went with it, and nothing of the
        // session may be touched from here on.
        (void)reply.release();
        return {false, 0, tr("the request was cancelled")};
    }
    FLoop = nullptr;
    FReply = nullptr;

    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    FLastStatus = statusAttribute.isValid() ? statusAttribute.toInt() : 0;

    if (FAborted) {
        // Cancelled counts as no answer, even when a status had already arrived.
        return failed(0, tr("the request was cancelled"));
    }
    if (FTooLarge)
        return failed(FLastStatus, tooLargeText(FOptions.maxReplyBytes));
    if (FLastStatus != 0 && (FLastStatus < 200 || FLastStatus > 299)) {
        return failed(FLastStatus, FLastStatus >= 300 && FLastStatus < 400
                                       ? tr("the site answered with a redirect (HTTP status %1)").arg(FLastStatus)
                                       : tr("the site answered with HTTP status %1").arg(FLastStatus));
    }
    if (reply->error() != QNetworkReply::NoError || FLastStatus == 0)
        return failed(FLastStatus, networkError(reply.get()));
    RespStream = reply->readAll();
    if (RespStream.size() > FOptions.maxReplyBytes) {
        RespStream.clear();
        return failed(FLastStatus, tooLargeText(FOptions.maxReplyBytes));
    }
    RecvStream = decodeResponseLines(RespStream);
    return {true, FLastStatus, {}};
}

SiteSession::PostOutcome SiteSession::failed(int status, const QString& why)
{
    FLastError = why;
    return {false, status, why};
}

QString SiteSession::networkError(QNetworkReply* reply) const
{
    return networkErrorText(reply->error(), FOptions.timeoutMs, FSslErrors);
}

} // namespace quorlet
