#include "queue/SentOffer.h"

#include "log/QslSelection.h"
#include "queue/LiveLog.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace quorlet::queue {

namespace {

QString plural(qsizetype n, const char* one, const char* many)
{
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

} // namespace

QList<qsizetype> SentOffer::records() const
{
    QList<qsizetype> records;
    for (const Destination& d : m_destinations) {
        for (const QueuedQso& q : d.qsos)
            records.append(q.record);
    }
    std::sort(records.begin(), records.end());
    records.erase(std::unique(records.begin(), records.end()), records.end());
    return records;
}

void SentOffer::add(Output output, qsizetype count, const QList<Destination>& made)
{
    if (made.isEmpty())
        return;
    switch (output) {
    case Output::EnvelopesPrinted:
        m_printed += count;
        break;
    case Output::EnvelopesWritten:
        m_written += count;
        break;
    case Output::Labels:
        m_labels += count;
        break;
    }
    QHash<QString, qsizetype> byKey;
    for (qsizetype i = 0; i < m_destinations.size(); ++i)
        byKey.insert(destinationKey(m_destinations.at(i)), i);
    for (const Destination& d : made) {
        const auto there = byKey.constFind(destinationKey(d));
        if (there == byKey.cend()) {
            byKey.insert(destinationKey(d), m_destinations.size());
            m_destinations.append(d);
            continue;
        }
        // The same row made again (a reprint, or labels after envelopes): its QSOs once each.
        Destination& known = m_destinations[*there];
        QSet<qsizetype> records;
        for (const QueuedQso& q : std::as_const(known.qsos))
            records.insert(q.record);
        for (const QueuedQso& q : d.qsos) {
            if (!records.contains(q.record))
                known.qsos.append(q);
        }
    }
}

void SentOffer::follow(const QList<adif::LogRecord>& before, const QList<adif::LogRecord>& after)
{
    if (m_destinations.isEmpty())
        return;
    QList<Destination> kept;
    for (Destination d : remapQsos(m_destinations, before, after)) {
        d.qsos.removeIf([&after](const QueuedQso& q) { return !adif::isStillToSend(after.at(q.record)); });
        if (!d.qsos.isEmpty())
            kept.append(d);
    }
    m_destinations = kept;
    if (m_destinations.isEmpty())
        clear();
}

void SentOffer::clear()
{
    m_destinations.clear();
    m_printed = m_written = m_labels = 0;
}

QString SentOffer::buttonText() const
{
    return m_destinations.size() == 1 ? QStringLiteral("Mark &this one sent…")
                                      : QStringLiteral("Mark &these %1 sent…").arg(m_destinations.size());
}

QString SentOffer::question(adif::SentVia via) const
{
    const qsizetype envelopes = m_printed + m_written;
    QStringList made;
    if (envelopes > 0)
        made.append(plural(envelopes, "envelope", "envelopes"));
    if (m_labels > 0)
        made.append(plural(m_labels, "label", "labels"));
    const bool one = made.size() == 1 && (envelopes + m_labels) == 1;
    const QString verb = m_labels > 0 || (m_printed > 0 && m_written > 0) ? QStringLiteral("made")
                         : m_printed > 0                                  ? QStringLiteral("printed")
                                                                          : QStringLiteral("written to PDF");
    const qsizetype qsos = records().size();
    return QStringLiteral("%1 %2 %3 and %4 not marked sent: mark %5 sent %6 now?")
        .arg(made.join(QStringLiteral(" and ")), one ? QStringLiteral("was") : QStringLiteral("were"), verb,
             qsos == 1 ? QStringLiteral("its QSO is") : QStringLiteral("their %1 QSOs are").arg(qsos),
             qsos == 1 ? QStringLiteral("it") : QStringLiteral("them"),
             via == adif::SentVia::Bureau ? QStringLiteral("via the bureau") : QStringLiteral("direct"));
}

} // namespace quorlet::queue
