#include "control/MainWindowRules.h"

#include <algorithm>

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

namespace {

// LibreOffice Writer's window as it opens: menu bar, two toolbars and the ruler above the page,
// the sidebar's tab bar at the right.
constexpr int kOfficeChromeTop = 120;
constexpr int kOfficeSidebar = 45;
// A DL envelope (220 x 110 mm) at 100 % on a 96 dpi screen.
constexpr int kPageWidth = 831;
constexpr int kPageHeight = 416;
// Where the address sits on the envelope, in per cent of the page: right of the middle, below
// the sender block.
constexpr int kAddressLeft = 40;
constexpr int kAddressRight = 95;
constexpr int kAddressTop = 45;
constexpr int kAddressBottom = 85;

QPoint keptOn(QPoint at, const QSize& outer, const QRect& screen)
{
    return {std::clamp(at.x(), screen.left(), std::max(screen.left(), screen.right() + 1 - outer.width())),
            std::clamp(at.y(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - outer.height()))};
}

qint64 overlap(const QRect& a, const QRect& b)
{
    const QRect common = a.intersected(b);
    return common.isEmpty() ? 0 : qint64(common.width()) * common.height();
}

} // namespace

QRect envelopeAddressArea(const QRect& office)
{
    const int areaWidth = std::max(0, office.width() - kOfficeSidebar);
    const QRect page(office.left() + std::max(0, (areaWidth - kPageWidth) / 2), office.top() + kOfficeChromeTop,
                     kPageWidth, kPageHeight);
    const QRect address(
        QPoint(page.left() + page.width() * kAddressLeft / 100, page.top() + page.height() * kAddressTop / 100),
        QPoint(page.left() + page.width() * kAddressRight / 100, page.top() + page.height() * kAddressBottom / 100));
    return address.intersected(office);
}

QPoint placeBesideEnvelope(const QRect& office, const QSize& outer, const QRect& screen)
{
    const QPoint centred(screen.left() + (screen.width() - outer.width()) / 2,
                         screen.top() + (screen.height() - outer.height()) / 2);
    if (office.isEmpty())
        return centred;

    // Beside the office window: the whole of it stays in view.
    const QPoint beside[] = {
        {office.right() + 1, office.top()},
        {office.left() - outer.width(), office.top()},
        {office.left(), office.bottom() + 1},
        {office.left(), office.top() - outer.height()},
    };
    for (const QPoint& at : beside) {
        // Slid along the office window's edge until it is on the screen, never over the window.
        const QRect placed(keptOn(at, outer, screen), outer);
        if (screen.contains(placed) && !placed.intersects(office))
            return placed.topLeft();
    }

    // Over the office window, clear of the address: left of it first, where the envelope is blank.
    const QRect address = envelopeAddressArea(office);
    if (address.isEmpty())
        return keptOn(office.topLeft(), outer, screen);
    const QPoint over[] = {
        {address.left() - outer.width(), address.top()},
        {address.left(), address.bottom() + 1},
        {address.right() + 1, address.top()},
        {address.left(), address.top() - outer.height()},
    };
    QPoint best = keptOn(over[0], outer, screen);
    qint64 least = overlap(QRect(best, outer), address);
    for (const QPoint& at : over) {
        const QPoint placed = keptOn(at, outer, screen);
        const qint64 covered = overlap(QRect(placed, outer), address);
        if (covered < least) {
            best = placed;
            least = covered;
        }
    }
    return best;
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
