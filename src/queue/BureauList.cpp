/*
 * Sorts the queue's destinations for a bureau parcel and renders them as CSV or as an HTML table.
 * The functions share no state and neither renderer sorts: rows come out in the order given, so
 * the list goes through bureauOrder first when that order is wanted.
 */
#include "queue/BureauList.h"

#include "queue/QueueCsv.h"

#include <QStringList>

#include <algorithm>

namespace quorlet::queue {

namespace {

QString qsoItems(const Destination& d)
{
    QStringList items;
    for (const QueuedQso& q : d.qsos)
        items.append(qsoItem(q));
    // Semicolons keep a destination's QSOs together in one CSV column; without QSOs the text is
    // empty.
    return items.join(u';');
}

} // namespace

QList<Destination> bureauOrder(QList<Destination> destinations)
{
    // Stable, so a station and a manager with the same country and callsign keep their incoming
    // order.
    std::stable_sort(destinations.begin(), destinations.end(), [](const Destination& a, const Destination& b) {
        const QString ca = a.address.country.trimmed();
        const QString cb = b.address.country.trimmed();
        // Just one country is blank here: "Italy" against "" gives true, the reverse false.
        if (ca.isEmpty() != cb.isEmpty())
            return cb.isEmpty();
        if (const int c = ca.compare(cb, Qt::CaseInsensitive); c != 0)
            return c < 0;
        return a.callsign < b.callsign;
    });
    return destinations;
}

QByteArray bureauListCsv(const QList<Destination>& destinations)
{
    QString out = QStringLiteral("country,call,stations,qsos\r\n");
    for (const Destination& d : destinations) {
        // Each field goes through csvField before the join, so the separating commas stay outside
        // it.
        out += QStringList{csvField(d.address.country), csvField(d.callsign), csvField(d.stations.join(u' ')),
                           csvField(qsoItems(d))}
                   .join(u',');
        out += QStringLiteral("\r\n");
    }
    return out.toUtf8();
}

QString bureauListHtml(const QList<Destination>& destinations, const QString& title)
{
    QString html = QStringLiteral("<html><body><h2>%1</h2><table border=\"1\" cellspacing=\"0\" cellpadding=\"3\">"
                                  "<tr><th>Country</th><th>Callsign</th><th>Stations</th><th>QSOs</th></tr>")
                       .arg(title.toHtmlEscaped());
    for (const Destination& d : destinations) {
        // The last cell is the number of QSOs, not the items the CSV lists.
        html += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td></tr>")
                    .arg(d.address.country.toHtmlEscaped(), d.callsign.toHtmlEscaped(),
                         d.stations.join(QStringLiteral(", ")).toHtmlEscaped())
                    .arg(d.qsos.size());
    }
    html += QStringLiteral("</table></body></html>");
    return html;
}

} // namespace quorlet::queue
