#include "log/LogModel.h"

#include "log/LogText.h"

#include <algorithm>

namespace quorlet::adif {

int NameTable::number(const char* spelling, qsizetype size)
{
    // Names repeat in every record: the bytes as written are looked up without a copy.
    const auto it = m_spellings.constFind(QByteArray::fromRawData(spelling, size));
    if (it != m_spellings.constEnd())
        return *it;
    const int n = number(QString::fromUtf8(spelling, size).toUpper());
    m_spellings.insert(QByteArray(spelling, size), n);
    return n;
}

int NameTable::number(const QString& name)
{
    const auto it = m_numbers.constFind(name);
    if (it != m_numbers.constEnd())
        return *it;
    const int n = static_cast<int>(m_text.names.size());
    m_text.names.append(name);
    m_numbers.insert(name, n);
    return n;
}

const LogField* LogRecord::field(QStringView name) const
{
    // Names are kept in upper case: a name asked for in upper case (as the program's own are) compares
    // as it is.
    if (std::any_of(name.begin(), name.end(), [](QChar c) { return c.isLower(); }))
        return field(name.toString().toUpper());
    if (!text)
        return nullptr;
    for (const LogField& f : fields) {
        if (f.name >= 0 && f.name < text->names.size() && text->names[f.name] == name)
            return &f;
    }
    return nullptr;
}

namespace {

int code(QChar c)
{
    return c.unicode();
}

int code(char c)
{
    return static_cast<unsigned char>(c);
}

template <typename View> QDate dateFrom(View text)
{
    // By hand: QDate::fromString with a format costs microseconds, and logs have 100,000 dates.
    text = text.trimmed();
    if (text.size() != 8)
        return QDate();
    int parts[3] = {0, 0, 0};
    const int widths[3] = {4, 2, 2};
    qsizetype at = 0;
    for (int p = 0; p < 3; ++p) {
        for (int i = 0; i < widths[p]; ++i, ++at) {
            const int c = code(text[at]);
            if (c < '0' || c > '9')
                return QDate();
            parts[p] = parts[p] * 10 + (c - '0');
        }
    }
    return QDate(parts[0], parts[1], parts[2]);
}

} // namespace

QDate dateOf(QStringView text)
{
    return dateFrom(text);
}

QDate dateOf(QByteArrayView text)
{
    return dateFrom(text);
}

const LogField* FieldName::in(const LogRecord& record) const
{
    if (!record.text)
        return nullptr;
    if (m_text.owner_before(record.text) || record.text.owner_before(m_text)) {
        m_text = record.text;
        m_number = int(record.text->names.indexOf(m_name));
    }
    if (m_number < 0)
        return nullptr;
    for (const LogField& f : record.fields) {
        if (f.name == m_number)
            return &f;
    }
    return nullptr;
}

QString LogRecord::value(QStringView name) const
{
    const LogField* f = field(name);
    return f ? value(*f) : QString();
}

QString LogRecord::name(const LogField& field) const
{
    return text ? text->names.value(field.name) : QString();
}

QString LogRecord::value(const LogField& field) const
{
    if (!text)
        return {};
    if (field.item >= 0)
        return field.item < text->items.size() ? text->items[field.item].text : QString();
    if (field.dataOffset < 0 || field.dataSize < 0 || field.dataSize > text->bytes.size() - field.dataOffset)
        return {};
    return QString::fromUtf8(text->bytes.constData() + field.dataOffset, field.dataSize); // a cut character: U+FFFD
}

QByteArrayView LogRecord::data(const LogField& field) const
{
    if (!text || field.item >= 0 || field.dataOffset < 0 || field.dataSize < 0 ||
        field.dataSize > text->bytes.size() - field.dataOffset)
        return {};
    return QByteArrayView(text->bytes.constData() + field.dataOffset, field.dataSize);
}

QString LogRecord::type(const LogField& field) const
{
    if (const AdxElement* e = element(field))
        return e->attributes.value(QLatin1String("TYPE")).toString();
    if (!text || field.tagOffset < 0 || field.dataOffset > text->bytes.size() || field.dataOffset - field.tagOffset < 2)
        return {};
    // The tag between '<' and '>': NAME:LENGTH[:TYPE].
    const QByteArrayView tag(text->bytes.constData() + field.tagOffset + 1, field.dataOffset - field.tagOffset - 2);
    const qsizetype colon = tag.indexOf(':');
    const qsizetype typeColon = colon < 0 ? -1 : tag.indexOf(':', colon + 1);
    return typeColon < 0 ? QString() : QString::fromUtf8(tag.sliced(typeColon + 1));
}

const AdxElement* LogRecord::element(const LogField& field) const
{
    if (!text || field.item < 0 || field.item >= text->items.size())
        return nullptr;
    return &text->items[field.item].element;
}

} // namespace quorlet::adif
