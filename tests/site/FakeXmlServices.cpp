#include "FakeXmlServices.h"

#include <QCryptographicHash>

namespace quorlet::test {

namespace {

// The query of a request path, decoded as a form: "&" or ";" between pairs, "+" for a space.
QMap<QString, QString> decodedQuery(const QByteArray& path)
{
    QMap<QString, QString> query;
    const qsizetype mark = path.indexOf('?');
    if (mark < 0)
        return query;
    QByteArray text = path.mid(mark + 1);
    text.replace(';', '&');
    for (const QByteArray& pair : text.split('&')) {
        const qsizetype eq = pair.indexOf('=');
        QByteArray name = eq < 0 ? pair : pair.left(eq);
        QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        name.replace('+', ' ');
        value.replace('+', ' ');
        query.insert(QString::fromUtf8(QByteArray::fromPercentEncoding(name)),
                     QString::fromUtf8(QByteArray::fromPercentEncoding(value)));
    }
    return query;
}

CannedResponse xmlAnswer(const QByteArray& body)
{
    CannedResponse r;
    r.headers = {{"Content-Type", "text/xml; charset=utf-8"}};
    r.body = body;
    return r;
}

} // namespace

FakeXmlService::FakeXmlService(const QByteArray& path, QObject* parent) : QObject(parent), m_path(path)
{
    m_server.setHandler([this](const RecordedRequest& request) {
        if (!m_queued.isEmpty())
            return m_queued.takeFirst();
        if (request.method != "GET" || !request.path.startsWith(m_path + '?'))
            return CannedResponse::page("<html><body>Not found</body></html>", 404);
        CannedResponse r = xmlAnswer(answer(decodedQuery(request.path)));
        if (m_connectionClose)
            r.headers.emplaceBack("Connection", "close");
        return r;
    });
}

QString FakeXmlService::baseAddress() const
{
    return m_server.baseAddress() + QString::fromLatin1(m_path);
}

QList<QMap<QString, QString>> FakeXmlService::queries() const
{
    QList<QMap<QString, QString>> all;
    for (const RecordedRequest& request : m_server.requests())
        all.append(decodedQuery(request.path));
    return all;
}

int FakeXmlService::loginCount() const
{
    int n = 0;
    for (const auto& query : queries())
        n += isLogin(query) ? 1 : 0;
    return n;
}

int FakeXmlService::lookupCount() const
{
    return int(m_server.requests().size()) - loginCount();
}

QString FakeXmlService::issueToken()
{
    const QString token = QString::fromLatin1(
        QCryptographicHash::hash(QByteArray::number(++m_issued) + m_path, QCryptographicHash::Sha1).toHex());
    m_tokens.insert(token);
    return token;
}

bool FakeXmlService::passwordMatches(const QString& user, const QString& password) const
{
    return m_accounts.contains(user) && m_accounts.value(user) == password;
}

const StationFields* FakeXmlService::station(const QString& callsign) const
{
    const auto it = m_stations.constFind(callsign.toUpper());
    return it == m_stations.cend() ? nullptr : &it.value();
}

QByteArray FakeXmlService::escaped(const QString& text)
{
    return text.toHtmlEscaped().toUtf8();
}

bool FakeHamQth::isLogin(const QMap<QString, QString>& query) const
{
    return query.contains(QStringLiteral("u"));
}

QByteArray FakeHamQth::answer(const QMap<QString, QString>& query)
{
    QByteArray inner;
    if (isLogin(query)) {
        inner = passwordMatches(query.value("u"), query.value("p"))
                    ? "<session><session_id>" + issueToken().toLatin1() + "</session_id></session>"
                    : QByteArray("<session><error>Wrong user name or password</error></session>");
    } else if (!tokens().contains(query.value("id"))) {
        inner = "<session><error>Session does not exist or expired</error></session>";
    } else if (const StationFields* fields = station(query.value("callsign"))) {
        inner = "<search>";
        for (const auto& [name, value] : *fields)
            inner += '<' + name.toLatin1() + '>' + escaped(value) + "</" + name.toLatin1() + '>';
        inner += "</search>";
    } else {
        inner = "<session><error>Callsign not found</error></session>";
    }
    return "<?xml version=\"1.0\"?>\n<HamQTH version=\"2.8\" xmlns=\"https://www.hamqth.com\">\n" + inner +
           "\n</HamQTH>\n";
}

bool FakeQrzXml::isLogin(const QMap<QString, QString>& query) const
{
    return query.contains(QStringLiteral("username"));
}

QByteArray FakeQrzXml::answer(const QMap<QString, QString>& query)
{
    QByteArray record;
    QByteArray session;
    if (isLogin(query)) {
        session = passwordMatches(query.value("username"), query.value("password"))
                      ? "<Key>" + issueToken().toLatin1() + "</Key><Count>1</Count>"
                      : QByteArray("<Error>Username/password incorrect</Error>");
    } else if (!tokens().contains(query.value("s"))) {
        session = "<Error>Session Timeout</Error>";
    } else {
        QString key = query.value("s");
        if (m_renewKey) {
            m_renewKey = false;
            expireSessions();
            key = issueToken();
        }
        const QString call = query.value("callsign");
        if (const StationFields* fields = station(call)) {
            record = "<Callsign>";
            for (const auto& [name, value] : *fields) {
                if (!m_subscriber && (name == u"addr1" || name == u"zip"))
                    continue;
                record += '<' + name.toLatin1() + '>' + escaped(value) + "</" + name.toLatin1() + '>';
            }
            record += "</Callsign>\n";
        } else {
            session = "<Error>Not found: " + escaped(call) + "</Error>";
        }
        session += "<Key>" + key.toLatin1() + "</Key>";
        if (!m_subscriber)
            session += "<SubExp>non-subscriber</SubExp><Message>A subscription is required to access the complete "
                       "record.</Message>";
    }
    return "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<QRZDatabase version=\"1.34\" "
           "xmlns=\"http://xmldata.qrz.com\">\n" +
           record + "<Session>" + session + "<GMTime>Wed Dec 16 10:00:00 2026</GMTime></Session>\n</QRZDatabase>\n";
}

} // namespace quorlet::test
