#include "queue/QueueCsv.h"

#include <algorithm>
#include <cstring>

namespace quorlet::queue {

namespace {

bool needsQuotes(QStringView text)
{
    return std::any_of(text.cbegin(), text.cend(),
                       [](QChar c) { return c == u',' || c == u'"' || c == u'\r' || c == u'\n'; });
}

QString quoted(QStringView text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += u'"';
    for (const QChar c : text) {
        if (c == u'"')
            out += u'"';
        out += c;
    }
    out += u'"';
    return out;
}

// "YYYY-MM-DD HH:MM" as far as the QSO has them, into `to`; returns the characters written (at most 16).
template <typename Char> int dateAndTime(const QueuedQso& qso, Char* to)
{
    int n = 0;
    const auto number = [&](int value, int width) {
        for (int i = width - 1; i >= 0; --i, value /= 10)
            to[n + i] = Char('0' + value % 10);
        n += width;
    };
    if (qso.date.isValid() && qso.date.year() >= 0 && qso.date.year() <= 9999) {
        number(qso.date.year(), 4);
        to[n++] = Char('-');
        number(qso.date.month(), 2);
        to[n++] = Char('-');
        number(qso.date.day(), 2);
    }
    if (qso.time.isValid()) {
        if (n > 0)
            to[n++] = Char(' ');
        number(qso.time.hour(), 2);
        to[n++] = Char(':');
        number(qso.time.minute(), 2);
    }
    return n;
}

void appendQso(QString& out, const QueuedQso& qso)
{
    char16_t buffer[16];
    const int n = dateAndTime(qso, buffer);
    out.append(reinterpret_cast<const QChar*>(buffer), n);
    bool any = n > 0;
    for (const QString* part : {&qso.band, &qso.mode}) {
        if (part->isEmpty())
            continue;
        if (any)
            out += u' ';
        out += *part;
        any = true;
    }
}

// The CSV written straight as UTF-8 into a buffer that grows by doubling: a big queue's export spent
// most of its time in appending texts piece by piece.
class Utf8Writer
{
public:
    explicit Utf8Writer(qsizetype expected) { m_bytes.resize(std::max<qsizetype>(expected, 64)); }

    void ascii(const char* text, qsizetype size) { std::memcpy(room(size), text, size_t(size)); }
    void ascii(char c) { *room(1) = c; }

    // A text as UTF-8, as it stands.
    void text(QStringView text)
    {
        const bool plain = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
        if (!plain) {
            const QByteArray utf8 = text.toUtf8();
            ascii(utf8.constData(), utf8.size());
            return;
        }
        char* to = room(text.size());
        for (const QChar c : text)
            *to++ = char(c.unicode());
    }

    // A CSV field: quoted when it holds a comma, a quote or a line break.
    void field(QStringView value)
    {
        if (needsQuotes(value))
            text(quoted(value));
        else
            text(value);
    }

    QByteArray take()
    {
        m_bytes.truncate(m_size);
        return std::move(m_bytes);
    }

private:
    char* room(qsizetype size)
    {
        if (m_size + size > m_bytes.size())
            m_bytes.resize(std::max(m_bytes.size() * 2, m_size + size));
        char* at = m_bytes.data() + m_size;
        m_size += size;
        return at;
    }

    QByteArray m_bytes;
    qsizetype m_size = 0;
};

} // namespace

QString csvField(const QString& text)
{
    return needsQuotes(text) ? quoted(text) : text;
}

QString qsoItem(const QueuedQso& qso)
{
    QString item;
    appendQso(item, qso);
    return item;
}

QByteArray destinationsCsv(const QList<Destination>& destinations)
{
    static const char header[] = "call,name,address1,address2,country,via,source,qsos\r\n";
    Utf8Writer csv(destinations.size() * 120);
    csv.ascii(header, qsizetype(sizeof header) - 1);
    QString items;
    for (const Destination& d : destinations) {
        csv.field(d.manager ? d.stations.join(QLatin1Char(' ')) : d.callsign);
        for (const QString* line : {&d.address.name, &d.address.address1, &d.address.address2, &d.address.country}) {
            csv.ascii(',');
            csv.field(*line);
        }
        csv.ascii(',');
        if (d.manager)
            csv.field(d.callsign);
        csv.ascii(',');
        csv.field(d.source);
        csv.ascii(',');
        // The QSOs, one item each, "2024-01-02 09:05 20m CW;…".
        const bool plain = std::none_of(d.qsos.cbegin(), d.qsos.cend(),
                                        [](const QueuedQso& q) { return needsQuotes(q.band) || needsQuotes(q.mode); });
        if (!plain) {
            items.clear();
            for (qsizetype k = 0; k < d.qsos.size(); ++k) {
                if (k > 0)
                    items += u';';
                appendQso(items, d.qsos[k]);
            }
            csv.field(items);
        } else {
            for (qsizetype k = 0; k < d.qsos.size(); ++k) {
                if (k > 0)
                    csv.ascii(';');
                const QueuedQso& q = d.qsos[k];
                char buffer[16];
                const int n = dateAndTime(q, buffer);
                csv.ascii(buffer, n);
                bool any = n > 0;
                for (const QString* part : {&q.band, &q.mode}) {
                    if (part->isEmpty())
                        continue;
                    if (any)
                        csv.ascii(' ');
                    csv.text(*part);
                    any = true;
                }
            }
        }
        csv.ascii("\r\n", 2);
    }
    return csv.take();
}

} // namespace quorlet::queue
