#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace quorlet {

// The places a callsign can be looked up in. The ids are what the settings file stores.
enum class LookupSource {
    QrzPage, // the QRZ lookup page, read with patterns
    QrzXml,  // the QRZ XML data service
    HamQth,  // the HamQTH XML service
};

// Every source, in the default order of the preferences list.
QList<LookupSource> allLookupSources();
// "qrzpage", "qrzxml", "hamqth".
QString lookupSourceId(LookupSource source);
// "QRZ page", "QRZ XML", "HamQTH": the words the user sees.
QString lookupSourceName(LookupSource source);
// The source with this id (case and surrounding spaces ignored); none for an unknown id.
std::optional<LookupSource> lookupSourceFromId(const QString& id);
// The order a comma-separated list of ids gives. Unknown ids and repeats are dropped; a list that
// names no source at all gives the default order, the QRZ page alone.
QList<LookupSource> parseLookupSourceOrder(const QString& text);
// The comma-separated ids of `order`, as the settings file keeps them.
QString lookupSourceOrderText(const QList<LookupSource>& order);

} // namespace quorlet
