#include "ui/MainWindowRules.h"

namespace quorlet {

QString programDisplayName()
{
    return QStringLiteral("Quorlet");
}

QString EnvelopeLines::rowText(Line line, const QString& callsign) const
{
    if (line == DestName && printCallsign)
        return text[line] + QStringLiteral("  ") + callsign;
    return text[line];
}

QStringList EnvelopeLines::rows(const QString& callsign) const
{
    QStringList rows;
    for (int line = 0; line < Count; ++line)
        rows << rowText(Line(line), callsign);
    return rows;
}

QString captionText(bool loggedIn, const QString& userName, bool documentOpen, const QString& docName)
{
    QString caption = programDisplayName();
    if (loggedIn || documentOpen)
        caption += QStringLiteral(" - ");
    if (loggedIn)
        caption += userName;
    if (documentOpen && !docName.isEmpty())
        caption += u'(' + docName + u')';
    return caption;
}

QString aboutLine(const QString& version, const QString& companyName)
{
    QString about = QStringLiteral("Ver ") + version;
    if (!companyName.isEmpty())
        about += u'(' + companyName + u')';
    return about;
}

int printerIndex(const QStringList& printers, const QString& name)
{
    for (int i = 0; i < printers.size(); ++i) {
        if (printers.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QStringList senderLines(const MyStation& station)
{
    QStringList lines;
    for (const QString& line : {station.call, station.name, station.address1, station.address2, station.country}) {
        if (const QString trimmed = line.trimmed(); !trimmed.isEmpty())
            lines << trimmed;
    }
    return lines;
}

labels::AddressLines returnAddressLabel(const MyStation& station)
{
    return {station.name.trimmed(),    station.address1.trimmed(), station.address2.trimmed(),
            station.country.trimmed(), station.call.trimmed(),     true};
}

} // namespace quorlet
