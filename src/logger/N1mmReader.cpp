#include "logger/DatagramReader.h"
#include "logger/TimeText.h"

#include <QXmlStreamReader>

#include <initializer_list>
#include <optional>
#include <utility>

namespace quorlet::logger {

namespace {

struct N1mmFields
{
    QString app;
    QString stationName;
    QString netBiosName;
    QString call;
    QString mode;
    QString timestamp;
    QString txFreq;
    QString rxFreq;
    QString myCall;
    QString operatorCall;
    QString name;
    QString qth;
    QString grid;
    QString sent;
    QString received;
    QString power;
    QString comment;
    QString exchange;
    QString sentExchange;
};

struct FieldName
{
    QStringView name;
    QString N1mmFields::*member;
};

// The elements read; N1MM sends some forty more.
const std::initializer_list<FieldName> kFields = {
    {u"app", &N1mmFields::app},
    {u"StationName", &N1mmFields::stationName},
    {u"NetBiosName", &N1mmFields::netBiosName},
    {u"call", &N1mmFields::call},
    {u"mode", &N1mmFields::mode},
    {u"timestamp", &N1mmFields::timestamp},
    {u"txfreq", &N1mmFields::txFreq},
    {u"rxfreq", &N1mmFields::rxFreq},
    {u"mycall", &N1mmFields::myCall},
    {u"operator", &N1mmFields::operatorCall},
    {u"name", &N1mmFields::name},
    {u"qth", &N1mmFields::qth},
    {u"gridsquare", &N1mmFields::grid},
    {u"snt", &N1mmFields::sent},
    {u"rcv", &N1mmFields::received},
    {u"power", &N1mmFields::power},
    {u"comment", &N1mmFields::comment},
    {u"exchange1", &N1mmFields::exchange},
    {u"SentExchange", &N1mmFields::sentExchange},
};

QString* fieldNamed(N1mmFields& fields, QStringView name)
{
    for (const FieldName& f : kFields) {
        if (name.size() == f.name.size() && name.compare(f.name, Qt::CaseInsensitive) == 0)
            return &(fields.*f.member);
    }
    return nullptr;
}

QString* fieldNamed(N1mmFields& fields, QLatin1StringView name)
{
    for (const FieldName& f : kFields) {
        if (name.size() == f.name.size() && name.compare(f.name, Qt::CaseInsensitive) == 0)
            return &(fields.*f.member);
    }
    return nullptr;
}

// N1MM gives frequencies in tens of hertz.
quint64 frequencyHz(const QString& tensOfHertz)
{
    bool ok = false;
    const qulonglong value = tensOfHertz.trimmed().toULongLong(&ok);
    return ok && value < 1'000'000'000'000ULL ? value * 10 : 0;
}

// "2025-01-06 00:33:08", in UTC.
QDateTime timestampUtc(const QString& text)
{
    QDate date;
    QTime time;
    return readDateTime(QStringView(text).trimmed(), &date, &time) ? QDateTime(date, time, Qt::UTC) : QDateTime();
}

QString clientIdOf(const N1mmFields& f)
{
    const QString app = f.app.isEmpty() ? QStringLiteral("N1MM") : f.app;
    const QString station = f.stationName.isEmpty() ? f.netBiosName : f.stationName;
    return station.isEmpty() ? app : app + QStringLiteral(" - ") + station;
}

LoggedQso qsoOf(const N1mmFields& f, const QString& id, bool edited)
{
    LoggedQso q;
    q.clientId = id;
    q.source = LoggedQso::Source::N1mmContact;
    q.edited = edited;
    q.call = f.call;
    q.grid = f.grid;
    q.mode = f.mode;
    q.frequencyHz = frequencyHz(f.txFreq);
    if (q.frequencyHz == 0)
        q.frequencyHz = frequencyHz(f.rxFreq);
    q.timeOn = timestampUtc(f.timestamp);
    q.rstSent = f.sent;
    q.rstReceived = f.received;
    q.txPower = f.power;
    q.comments = f.comment;
    q.name = f.name;
    q.qth = f.qth;
    q.operatorCall = f.operatorCall;
    q.myCall = f.myCall;
    q.exchangeSent = f.sentExchange;
    q.exchangeReceived = f.exchange;
    return q;
}

// The datagram read by Qt's XML reader: every well-formed document, and every broken one refused.
// Returns a drop reason, or none with `root` and `fields` filled.
std::optional<DropReason> readWithXmlReader(QByteArrayView datagram, QString* rootOut, N1mmFields* fieldsOut)
{
    QXmlStreamReader xml(QByteArray::fromRawData(datagram.data(), datagram.size()));
    // Entities are refused below; this bounds what Qt expands before they are seen.
    xml.setEntityExpansionLimit(0);
    N1mmFields& fields = *fieldsOut;
    QString& root = *rootOut;
    QString* target = nullptr;
    int depth = 0;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::EntityReference:
            return DropReason::Malformed;
        case QXmlStreamReader::StartElement:
            ++depth;
            if (depth == 1)
                root = xml.name().toString();
            // Only the root's own children are fields; the text of anything nested deeper is not read.
            target = depth == 2 ? fieldNamed(fields, xml.name()) : nullptr;
            // A field sent twice keeps its first value.
            if (target && !target->isEmpty())
                target = nullptr;
            break;
        case QXmlStreamReader::Characters:
            if (target && depth == 2)
                target->append(xml.text());
            break;
        case QXmlStreamReader::EndElement:
            if (depth == 2 && target)
                *target = target->trimmed();
            target = nullptr;
            --depth;
            break;
        default:
            break;
        }
    }
    if (xml.hasError() || root.isEmpty())
        return DropReason::Malformed;

    return std::nullopt;
}

// The plain shape N1MM sends, read without an XML reader: an optional XML declaration, one root
// element without attributes, and in it only elements of text (or empty ones), whitespace between
// them. Texts with markup in them (entities, CDATA, comments) and anything else out of this shape
// give false, and the XML reader reads the datagram instead: it alone decides what is well-formed.
// Reading this way takes a fraction of the reader's time, and contacts come in bursts in a contest.
class FlatXml
{
public:
    explicit FlatXml(QByteArrayView bytes) : m_bytes(bytes) {}

    bool read(QString* root, N1mmFields* fields)
    {
        skipDeclaration();
        skipSpace();
        QByteArrayView rootName;
        if (!startTag(&rootName))
            return false;
        if (m_emptyTag) {
            *root = QString::fromLatin1(rootName);
            skipSpace();
            return m_pos == m_bytes.size();
        }
        for (;;) {
            skipSpace();
            if (atClosingTag()) {
                if (!endTag(rootName))
                    return false;
                skipSpace();
                if (m_pos != m_bytes.size())
                    return false;
                *root = QString::fromLatin1(rootName);
                return true;
            }
            QByteArrayView name;
            if (!startTag(&name))
                return false;
            QByteArrayView text;
            if (!m_emptyTag) {
                const qsizetype end = m_bytes.indexOf('<', m_pos);
                if (end < 0)
                    return false;
                text = m_bytes.sliced(m_pos, end - m_pos);
                m_pos = end;
                if (!plainText(text) || !endTag(name))
                    return false;
            }
            QString* target = fieldNamed(*fields, QLatin1StringView(name));
            if (target && target->isEmpty()) {
                *target = QString::fromUtf8(text).trimmed();
                if (!allowedText(*target))
                    return false;
            } else if (!isAscii(text) && !allowedText(QString::fromUtf8(text))) {
                return false;
            }
        }
    }

private:
    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    static bool isNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
    static bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

    static bool isAscii(QByteArrayView text)
    {
        for (const char c : text) {
            if (static_cast<unsigned char>(c) >= 0x80)
                return false;
        }
        return true;
    }

    // Bytes that were not UTF-8, or characters XML does not allow: the XML reader decides on those.
    static bool allowedText(const QString& text)
    {
        for (const QChar c : text) {
            if (c.unicode() >= 0xfffd)
                return false;
        }
        return true;
    }

    // Text without markup, line ends or control characters (which XML turns or refuses).
    static bool plainText(QByteArrayView text)
    {
        for (const char c : text) {
            const auto u = static_cast<unsigned char>(c);
            if (c == '&' || c == '>' || c == '\r' || (u < 0x20 && c != '\t' && c != '\n'))
                return false;
        }
        return true;
    }

    void skipSpace()
    {
        while (m_pos < m_bytes.size() && isSpace(m_bytes[m_pos]))
            ++m_pos;
    }

    // The declarations N1MM writes; any other is the XML reader's to judge.
    void skipDeclaration()
    {
        for (const QByteArrayView declaration : {QByteArrayView("<?xml version=\"1.0\" encoding=\"utf-8\"?>"),
                                                 QByteArrayView("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"),
                                                 QByteArrayView("<?xml version=\"1.0\"?>")}) {
            if (m_bytes.startsWith(declaration)) {
                m_pos = declaration.size();
                return;
            }
        }
    }

    bool atClosingTag() const
    {
        return m_pos + 1 < m_bytes.size() && m_bytes[m_pos] == '<' && m_bytes[m_pos + 1] == '/';
    }

    // "<name>" or "<name/>" at the position.
    bool startTag(QByteArrayView* name)
    {
        if (m_pos >= m_bytes.size() || m_bytes[m_pos] != '<')
            return false;
        const qsizetype start = ++m_pos;
        if (m_pos >= m_bytes.size() || !isNameStart(m_bytes[m_pos]))
            return false;
        while (m_pos < m_bytes.size() && isNameChar(m_bytes[m_pos]))
            ++m_pos;
        *name = m_bytes.sliced(start, m_pos - start);
        m_emptyTag = m_pos < m_bytes.size() && m_bytes[m_pos] == '/';
        if (m_emptyTag)
            ++m_pos;
        if (m_pos >= m_bytes.size() || m_bytes[m_pos] != '>')
            return false;
        ++m_pos;
        return true;
    }

    // "</name>" at the position.
    bool endTag(QByteArrayView name)
    {
        if (!atClosingTag())
            return false;
        m_pos += 2;
        if (m_bytes.size() - m_pos < name.size() + 1 || m_bytes.sliced(m_pos, name.size()) != name ||
            m_bytes[m_pos + name.size()] != '>')
            return false;
        m_pos += name.size() + 1;
        return true;
    }

    QByteArrayView m_bytes;
    qsizetype m_pos = 0;
    bool m_emptyTag = false;
};

LoggerMessage messageOf(const QString& root, const N1mmFields& fields)
{
    LoggerMessage m;
    m.clientId = clientIdOf(fields);
    const bool replace = root.compare(u"contactreplace", Qt::CaseInsensitive) == 0;
    if (replace || root.compare(u"contactinfo", Qt::CaseInsensitive) == 0) {
        if (fields.call.isEmpty())
            return LoggerMessage::dropped(DropReason::Malformed);
        m.kind = LoggerMessage::Kind::QsoLogged;
        m.qsos.append(qsoOf(fields, m.clientId, replace));
    } else if (root.compare(u"RadioInfo", Qt::CaseInsensitive) == 0 ||
               root.compare(u"AppInfo", Qt::CaseInsensitive) == 0) {
        // Sent every few seconds and at start: the nearest N1MM has to a heartbeat.
        m.kind = LoggerMessage::Kind::Heartbeat;
        m.client.id = m.clientId;
        m.client.protocol = Protocol::N1mm;
    } else {
        // contactdelete (a QSO removed from the contest log leaves the station's address worth
        // keeping), scores, spots and whatever comes next.
        m.kind = LoggerMessage::Kind::Ignored;
    }
    return m;
}

} // namespace

LoggerMessage readN1mmDatagram(QByteArrayView datagram)
{
    if (datagram.size() > kMaxDatagramSize)
        return LoggerMessage::dropped(DropReason::Oversized);
    N1mmFields fields;
    QString root;
    if (FlatXml(datagram).read(&root, &fields))
        return messageOf(root, fields);
    return readN1mmDatagramWithXmlReader(datagram);
}

LoggerMessage readN1mmDatagramWithXmlReader(QByteArrayView datagram)
{
    if (datagram.size() > kMaxDatagramSize)
        return LoggerMessage::dropped(DropReason::Oversized);
    N1mmFields fields;
    QString root;
    if (const std::optional<DropReason> drop = readWithXmlReader(datagram, &root, &fields))
        return LoggerMessage::dropped(*drop);
    return messageOf(root, fields);
}

} // namespace quorlet::logger
