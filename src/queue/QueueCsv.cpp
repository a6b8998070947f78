#include "queue/QueueCsv.h"

#include <algorithm>

namespace quorlet::queue {

QString csvField(const QString& text)
{
    static const QString special = QStringLiteral(",\"\r\n");
    if (std::none_of(text.cbegin(), text.cend(), [](QChar c) { return special.contains(c); }))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString qsoItem(const QueuedQso& qso)
{
    QStringList parts;
    if (qso.date.isValid())
        parts.append(qso.date.toString(QStringLiteral("yyyy-MM-dd")));
    if (qso.time.isValid())
        parts.append(qso.time.toString(QStringLiteral("HH:mm")));
    if (!qso.band.isEmpty())
        parts.append(qso.band);
    if (!qso.mode.isEmpty())
        parts.append(qso.mode);
    return parts.join(QLatin1Char(' '));
}

QByteArray destinationsCsv(const QList<Destination>& destinations)
{
    QString csv = QStringLiteral("call,name,address1,address2,country,via,source,qsos\r\n");
    for (const Destination& d : destinations) {
        QStringList items;
        for (const QueuedQso& q : d.qsos)
            items.append(qsoItem(q));
        const QStringList fields{d.manager ? d.stations.join(QLatin1Char(' ')) : d.callsign,
                                 d.address.name,
                                 d.address.address1,
                                 d.address.address2,
                                 d.address.country,
                                 d.manager ? d.callsign : QString(),
                                 d.source,
                                 items.join(QLatin1Char(';'))};
        QStringList quoted;
        for (const QString& f : fields)
            quoted.append(csvField(f));
        csv += quoted.join(QLatin1Char(',')) + QLatin1String("\r\n");
    }
    return csv.toUtf8();
}

} // namespace quorlet::queue
