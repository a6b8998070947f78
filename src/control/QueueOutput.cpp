/*
 * Turns queue destinations into the rows, labels and record numbers that printing and marking
 * need. The functions keep no state and leave their input unchanged. Only qsoGroups() needs the
 * log records as well, because the callsign and the sent report are read from there.
 */
#include "control/QueueOutput.h"

#include "control/MainWindowRules.h"

#include <QMap>

#include <algorithm>

namespace quorlet {

AddressedSplit splitByAddress(const QList<queue::Destination>& destinations)
{
    AddressedSplit split;
    for (const queue::Destination& d : destinations)
        (d.incomplete ? split.leftOut : split.made).append(d);
    return split;
}

QList<qsizetype> qsoRecords(const QList<queue::Destination>& destinations)
{
    QList<qsizetype> records;
    for (const queue::Destination& d : destinations) {
        for (const queue::QueuedQso& q : d.qsos)
            records.append(q.record);
    }
    // Destinations with records 7, 2 and 5 give 2, 5, 7. A record listed twice stays in twice.
    std::sort(records.begin(), records.end());
    return records;
}

QStringList envelopeRows(const queue::Destination& destination, bool printCallsign)
{
    EnvelopeLines lines;
    lines.text = {destination.address.name, destination.address.address1, destination.address.address2,
                  destination.address.country};
    lines.printCallsign = printCallsign;
    return lines.rows(destination.callsign);
}

QList<labels::AddressLines> addressLabels(const QList<queue::Destination>& destinations, bool printCallsign)
{
    QList<labels::AddressLines> lines;
    for (const queue::Destination& d : destinations) {
        lines.append(
            {d.address.name, d.address.address1, d.address.address2, d.address.country, d.callsign, printCallsign});
    }
    return lines;
}

QList<labels::QsoGroup> qsoGroups(const QList<adif::LogRecord>& records, const QList<queue::Destination>& destinations)
{
    QList<labels::QsoGroup> groups;
    for (const queue::Destination& d : destinations) {
        // One card per station worked, in the order of the destination's stations.
        QMap<QString, labels::QsoGroup> byStation;
        for (const queue::QueuedQso& q : d.qsos) {
            // q.record is used as an index into `records` unchecked, so the destinations must come
            // from this same list.
            const adif::LogRecord& record = records[q.record];
            // Trimmed and in capitals, so that " dl1abc" and "DL1ABC" share one card.
            const QString call = record.value(u"CALL").trimmed().toUpper();
            // The first QSO with a station creates its group; later ones add to it.
            labels::QsoGroup& group = byStation[call];
            group.callsign = call;
            // A destination that is a manager gives its own callsign here; otherwise the field
            // stays empty.
            group.manager = d.manager ? d.callsign : QString();
            group.qsos.append({q.date.toString(Qt::ISODate), q.time.toString(QStringLiteral("HH:mm")), q.band, q.mode,
                               record.value(u"RST_SENT").trimmed()});
        }
        groups.append(byStation.values());
    }
    return groups;
}

} // namespace quorlet
