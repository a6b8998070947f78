#include "logger/DatagramReader.h"
#include "logger/TimeText.h"

#include <QXmlStreamReader>

#include <initializer_list>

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
    const char16_t* name;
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
        if (name.compare(QStringView(f.name), Qt::CaseInsensitive) == 0)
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

} // namespace

LoggerMessage readN1mmDatagram(QByteArrayView datagram)
{
    if (datagram.size() > kMaxDatagramSize)
        return LoggerMessage::dropped(DropReason::Oversized);
    QXmlStreamReader xml(QByteArray::fromRawData(datagram.data(), datagram.size()));
    // Entities are refused below; this bounds what Qt expands before they are seen.
    xml.setEntityExpansionLimit(0);
    N1mmFields fields;
    QString root;
    QString* target = nullptr;
    int depth = 0;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::EntityReference:
            return LoggerMessage::dropped(DropReason::Malformed);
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
        return LoggerMessage::dropped(DropReason::Malformed);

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

} // namespace quorlet::logger
