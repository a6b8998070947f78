/*
 * Turns lookup sources into ids and names and back, and reads and writes their order as
 * comma-separated text. lookupSourceFromId() searches the list of allLookupSources(), so a source
 * left out of that list could be written but not read back. The two order functions work id by id
 * through the others.
 */
#include "core/LookupSource.h"

#include <QStringList>

namespace quorlet {

QList<LookupSource> allLookupSources()
{
    return {LookupSource::QrzPage, LookupSource::QrzXml, LookupSource::HamQth};
}

QString lookupSourceId(LookupSource source)
{
    switch (source) {
    case LookupSource::QrzPage:
        return QStringLiteral("qrzpage");
    case LookupSource::QrzXml:
        return QStringLiteral("qrzxml");
    case LookupSource::HamQth:
        return QStringLiteral("hamqth");
    }
    // Reached only by a value outside the enum.
    return {};
}

QString lookupSourceName(LookupSource source)
{
    switch (source) {
    case LookupSource::QrzPage:
        return QStringLiteral("QRZ page");
    case LookupSource::QrzXml:
        return QStringLiteral("QRZ XML");
    case LookupSource::HamQth:
        return QStringLiteral("HamQTH");
    }
    return {};
}

std::optional<LookupSource> lookupSourceFromId(const QString& id)
{
    const QString wanted = id.trimmed();
    for (LookupSource source : allLookupSources()) {
        if (wanted.compare(lookupSourceId(source), Qt::CaseInsensitive) == 0)
            return source;
    }
    return std::nullopt;
}

QList<LookupSource> parseLookupSourceOrder(const QString& text)
{
    QList<LookupSource> order;
    for (const QString& id : text.split(u',')) {
        const std::optional<LookupSource> source = lookupSourceFromId(id);
        // The first mention sets the place: "hamqth,foo,QRZXML,hamqth" gives HamQth, then QrzXml.
        if (source && !order.contains(*source))
            order.append(*source);
    }
    if (order.isEmpty())
        order.append(LookupSource::QrzPage);
    return order;
}

QString lookupSourceOrderText(const QList<LookupSource>& order)
{
    QStringList ids;
    for (LookupSource source : order)
        ids.append(lookupSourceId(source));
    return ids.join(u',');
}

} // namespace quorlet
