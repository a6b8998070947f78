#include "log/QslSelection.h"

namespace quorlet::adif {

namespace {

// Enumeration values are case-insensitive; exports pad some with blanks.
QString enumValue(const LogRecord& qso, QStringView name)
{
    return qso.value(name).trimmed().toUpper();
}

bool isOneOf(const QString& value, std::initializer_list<const char*> options)
{
    for (const char* option : options) {
        if (value == QLatin1String(option))
            return true;
    }
    return false;
}

} // namespace

bool isOwedCard(const LogRecord& qso, QslFilter filter)
{
    const QString sent = enumValue(qso, u"QSL_SENT");
    if (sent == u"I" || enumValue(qso, u"QSL_SENT_VIA") == u"E")
        return false;
    switch (filter) {
    case QslFilter::Requested:
        return isOneOf(sent, {"R", "Q"});
    case QslFilter::Received:
        return isOneOf(enumValue(qso, u"QSL_RCVD"), {"Y", "V"}) && sent != u"Y";
    case QslFilter::Unsent:
        return isOneOf(sent, {"N", ""});
    }
    return false;
}

QList<qsizetype> selectQsos(const QList<LogRecord>& records, const QsoSelection& selection)
{
    const bool ranged = selection.from.isValid() || selection.to.isValid();
    QList<qsizetype> out;
    for (qsizetype i = 0; i < records.size(); ++i) {
        const LogRecord& qso = records[i];
        if (!isOwedCard(qso, selection.filter))
            continue;
        if (ranged) {
            const QString text = qso.value(u"QSO_DATE").trimmed();
            const QDate date = text.size() == 8 ? QDate::fromString(text, QStringLiteral("yyyyMMdd")) : QDate();
            if (!date.isValid() || (selection.from.isValid() && date < selection.from) ||
                (selection.to.isValid() && date > selection.to))
                continue;
        }
        out.append(i);
    }
    return out;
}

} // namespace quorlet::adif
