#include "log/QslSelection.h"

#include <QStringList>

namespace quorlet::adif {

namespace {

// The fields the selection reads of every QSO, found by number.
struct QslFields
{
    FieldName sent{QStringLiteral("QSL_SENT")};
    FieldName sentVia{QStringLiteral("QSL_SENT_VIA")};
    FieldName rcvd{QStringLiteral("QSL_RCVD")};
    FieldName rcvdVia{QStringLiteral("QSL_RCVD_VIA")};
    FieldName lotw{QStringLiteral("LOTW_QSL_RCVD")};
    FieldName eqsl{QStringLiteral("EQSL_QSL_RCVD")};
    FieldName date{QStringLiteral("QSO_DATE")};
};

// Enumeration values are case-insensitive; exports pad some with blanks.
QString enumValue(const LogRecord& qso, const FieldName& field)
{
    return field.value(qso).trimmed().toUpper();
}

bool isOneOf(const QString& value, std::initializer_list<const char*> options)
{
    for (const char* option : options) {
        if (value == QLatin1String(option))
            return true;
    }
    return false;
}

bool confirmed(const LogRecord& qso, const FieldName& field)
{
    return isOneOf(enumValue(qso, field), {"Y", "V"});
}

ElectronicConfirmation electronic(const LogRecord& qso, LogSource source, const QslFields& f)
{
    if (confirmed(qso, f.rcvd)) {
        if (source == LogSource::LotwReport)
            return ElectronicConfirmation::Lotw;
        if (source == LogSource::EqslReport)
            return ElectronicConfirmation::Eqsl;
        if (enumValue(qso, f.rcvdVia) == u"E")
            return ElectronicConfirmation::Electronic;
        return ElectronicConfirmation::None;
    }
    if (confirmed(qso, f.lotw))
        return ElectronicConfirmation::Lotw;
    if (confirmed(qso, f.eqsl))
        return ElectronicConfirmation::Eqsl;
    return ElectronicConfirmation::None;
}

// Whether the QSO is owed a card by the filter, given its QSL_SENT.
bool owed(const LogRecord& qso, const QString& sent, QslFilter filter, LogSource source, const QslFields& f)
{
    if (sent == u"I" || enumValue(qso, f.sentVia) == u"E")
        return false;
    switch (filter) {
    case QslFilter::Requested:
        return isOneOf(sent, {"R", "Q"});
    case QslFilter::Received:
        return sent != u"Y" && confirmed(qso, f.rcvd) && electronic(qso, source, f) == ElectronicConfirmation::None;
    case QslFilter::Unsent:
        return isOneOf(sent, {"N", ""});
    }
    return false;
}

// Neither ignored nor already sent, on paper or electronically.
bool stillToSend(const LogRecord& qso, const QString& sent, const QslFields& f)
{
    return sent != u"I" && sent != u"Y" && enumValue(qso, f.sentVia) != u"E";
}

bool inRange(const LogRecord& qso, const QsoSelection& selection, const QslFields& f)
{
    if (!selection.from.isValid() && !selection.to.isValid())
        return true;
    const QDate date = dateOf(f.date.value(qso));
    return date.isValid() && (!selection.from.isValid() || date >= selection.from) &&
           (!selection.to.isValid() || date <= selection.to);
}

QString plural(qsizetype n, const char* one, const char* many)
{
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

} // namespace

LogSource logSource(const LogFile& log)
{
    if (!log.hasHeader)
        return LogSource::Logbook;
    const QString program = log.header.value(u"PROGRAMID").trimmed();
    if (program.compare(u"LoTW", Qt::CaseInsensitive) == 0)
        return LogSource::LotwReport;
    // "eQSL.cc DownloadInBox", and the other downloads eQSL offers.
    if (program.startsWith(u"eQSL.cc", Qt::CaseInsensitive))
        return LogSource::EqslReport;
    return LogSource::Logbook;
}

ElectronicConfirmation electronicConfirmation(const LogRecord& qso, LogSource source)
{
    return electronic(qso, source, QslFields());
}

bool isStillToSend(const LogRecord& qso)
{
    const QslFields f;
    return stillToSend(qso, enumValue(qso, f.sent), f);
}

bool isOwedCard(const LogRecord& qso, QslFilter filter, LogSource source)
{
    const QslFields f;
    return owed(qso, enumValue(qso, f.sent), filter, source, f);
}

QList<qsizetype> selectQsos(const LogFile& log, const QsoSelection& selection)
{
    return selectQsos(log.records, selection, logSource(log));
}

QList<qsizetype> selectQsos(const QList<LogRecord>& records, const QsoSelection& selection, LogSource source)
{
    const QslFields f;
    QList<qsizetype> out;
    for (qsizetype i = 0; i < records.size(); ++i) {
        const LogRecord& qso = records[i];
        if (owed(qso, enumValue(qso, f.sent), selection.filter, source, f) && inRange(qso, selection, f))
            out.append(i);
    }
    return out;
}

qsizetype QslCounts::of(QslFilter filter) const
{
    switch (filter) {
    case QslFilter::Requested:
        return requested;
    case QslFilter::Received:
        return received;
    case QslFilter::Unsent:
        return unsent;
    }
    return 0;
}

qsizetype QslCounts::outside(QslFilter filter) const
{
    switch (filter) {
    case QslFilter::Requested:
        return requestedOutside;
    case QslFilter::Received:
        return receivedOutside;
    case QslFilter::Unsent:
        return unsentOutside;
    }
    return 0;
}

QslCounts countQsos(const LogFile& log, const QsoSelection& selection)
{
    const LogSource source = logSource(log);
    const QslFields f;
    QslCounts c;
    c.read = log.records.size();
    c.ranged = selection.from.isValid() || selection.to.isValid();
    for (const LogRecord& qso : log.records) {
        const QString sent = enumValue(qso, f.sent);
        if (!inRange(qso, selection, f)) {
            c.requestedOutside += owed(qso, sent, QslFilter::Requested, source, f);
            c.receivedOutside += owed(qso, sent, QslFilter::Received, source, f);
            c.unsentOutside += owed(qso, sent, QslFilter::Unsent, source, f);
            continue;
        }
        ++c.inRange;
        c.requested += owed(qso, sent, QslFilter::Requested, source, f);
        c.received += owed(qso, sent, QslFilter::Received, source, f);
        c.unsent += owed(qso, sent, QslFilter::Unsent, source, f);
        c.sent += sent == u"Y" || enumValue(qso, f.sentVia) == u"E";
        if (!stillToSend(qso, sent, f))
            continue;
        switch (electronic(qso, source, f)) {
        case ElectronicConfirmation::None:
            break;
        case ElectronicConfirmation::Lotw:
            ++c.lotw;
            break;
        case ElectronicConfirmation::Eqsl:
            ++c.eqsl;
            break;
        case ElectronicConfirmation::Electronic:
            ++c.electronic;
            break;
        }
    }
    return c;
}

QString countsText(const QslCounts& c)
{
    QString text = plural(c.read, "QSO read", "QSOs read");
    if (c.ranged)
        text += QStringLiteral(", %1 in the date range").arg(c.inRange);
    text += QStringLiteral(": requested %1 · received %2 · unsent %3").arg(c.requested).arg(c.received).arg(c.unsent);
    // Said whatever received counts and whichever filter is chosen: these are not cards that came.
    QStringList electronic;
    if (c.lotw > 0)
        electronic.append(plural(c.lotw, "LoTW confirmation", "LoTW confirmations"));
    if (c.eqsl > 0)
        electronic.append(plural(c.eqsl, "eQSL confirmation", "eQSL confirmations"));
    if (c.electronic > 0)
        electronic.append(plural(c.electronic, "electronic confirmation", "electronic confirmations"));
    if (!electronic.isEmpty())
        text += QStringLiteral("; not counted as received cards: ") + electronic.join(QStringLiteral(", "));
    return text;
}

WhyNone whyNone(const QslCounts& c, QslFilter chosen, const QDate& from, const QDate& to)
{
    constexpr QslFilter all[] = {QslFilter::Requested, QslFilter::Received, QslFilter::Unsent};
    const auto date = [](const QDate& d) { return d.isValid() ? d.toString(Qt::ISODate) : QStringLiteral("…"); };
    bool otherInRange = false;
    QStringList outside; // "unsent 12", of the filters that find some outside the range
    for (const QslFilter filter : all) {
        otherInRange = otherInRange || (filter != chosen && c.of(filter) > 0);
        if (c.outside(filter) > 0)
            outside.append(QStringLiteral("%1 %2").arg(filterName(filter)).arg(c.outside(filter)));
    }
    const QString name = filterName(chosen);
    if (!c.ranged) {
        if (c.allSent())
            return {QStringLiteral("Every QSO in this log is already marked sent: no card is owed."), false};
        QString text = QStringLiteral("No QSO of this log is %1.").arg(name);
        if (!otherInRange)
            text += QStringLiteral(" Nor does another filter find one: no card is owed.");
        return {text, false};
    }

    const QString between = QStringLiteral("between %1 and %2").arg(date(from), date(to));
    WhyNone why;
    if (c.outside(chosen) > 0) {
        why.text = c.allSent() ? QStringLiteral("Every QSO of this log %1 is already marked sent.").arg(between)
                               : QStringLiteral("No QSO of this log %1 is %2.").arg(between, name);
        why.text += QLatin1Char(' ') +
                    (c.outside(chosen) == 1
                         ? QStringLiteral("1 %1 QSO is outside these dates.").arg(name)
                         : QStringLiteral("%1 %2 QSOs are outside these dates.").arg(c.outside(chosen)).arg(name));
        why.allDates = true;
        return why;
    }
    if (c.allSent()) {
        why.text = QStringLiteral("Every QSO of this log %1 is already marked sent").arg(between);
        why.text += outside.isEmpty() ? QStringLiteral(": no card is owed.") : QStringLiteral(".");
    } else {
        why.text = QStringLiteral("No QSO of this log %1 is %2.").arg(between, name);
        if (!otherInRange && outside.isEmpty())
            why.text += QStringLiteral(" Nor does another filter find one: no card is owed.");
        else if (!otherInRange)
            why.text += QStringLiteral(" Nor does another filter find one in these dates.");
    }
    if (!outside.isEmpty()) {
        why.text += QStringLiteral(" Outside these dates: ") + outside.join(QStringLiteral(" · ")) + u'.';
        why.allDates = true;
    }
    return why;
}

QString filterName(QslFilter filter)
{
    switch (filter) {
    case QslFilter::Requested:
        return QStringLiteral("requested");
    case QslFilter::Received:
        return QStringLiteral("received");
    case QslFilter::Unsent:
        break;
    }
    return QStringLiteral("unsent");
}

} // namespace quorlet::adif
