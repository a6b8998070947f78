#include "log/AdxEdits.h"

#include "log/LogText.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <cstring>
#include <optional>

namespace quorlet::adif {

namespace {

// Where an element lies in the file: from the '<' of its start tag to after the '>' of its end tag,
// its text between the two tags. An empty element written as <NAME/> has no text span.
struct Span
{
    qsizetype start = -1;
    qsizetype contentBegin = -1;
    qsizetype contentEnd = -1;
    qsizetype end = -1;
    bool selfClosing = false;
    QByteArrayView name; // as written
};

struct RecordSpan
{
    Span record;
    QList<Span> fields;
};

bool sameName(QByteArrayView name, const char* upper)
{
    const qsizetype n = qsizetype(std::strlen(upper));
    if (name.size() != n)
        return false;
    for (qsizetype i = 0; i < n; ++i) {
        char c = name[i];
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        if (c != upper[i])
            return false;
    }
    return true;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Finds the records and their fields the way the reader does (ADX > RECORDS > RECORD > field), in a
// document the reader accepted. Works on the bytes of any encoding in which markup is ASCII.
class AdxScanner
{
public:
    explicit AdxScanner(QByteArrayView bytes) : m_b(bytes) {}

    bool run()
    {
        qsizetype pos = 0;
        while (pos < m_b.size()) {
            const qsizetype lt = m_b.indexOf('<', pos);
            if (lt < 0)
                break;
            const QByteArrayView rest = m_b.sliced(lt);
            if (rest.startsWith("<!--"))
                pos = after(lt + 4, "-->");
            else if (rest.startsWith("<![CDATA["))
                pos = after(lt + 9, "]]>");
            else if (rest.startsWith("<?"))
                pos = after(lt + 2, "?>");
            else if (rest.startsWith("<!"))
                pos = afterDeclaration(lt + 2);
            else if (rest.startsWith("</"))
                pos = endTag(lt);
            else
                pos = startTag(lt);
            if (pos < 0)
                return false;
        }
        return m_open.isEmpty();
    }

    QList<RecordSpan> records;

private:
    enum class Role { Root, Header, Records, Record, Field, Other };
    struct Open
    {
        Span span;
        Role role;
        QList<Span> fields; // a record's
    };

    qsizetype after(qsizetype from, const char* end) const
    {
        const qsizetype at = m_b.indexOf(end, from);
        return at < 0 ? -1 : at + qsizetype(std::strlen(end));
    }

    // <!DOCTYPE …>, with quoted texts and an internal subset in brackets.
    qsizetype afterDeclaration(qsizetype from) const
    {
        char quote = 0;
        int depth = 0;
        for (qsizetype i = from; i < m_b.size(); ++i) {
            const char c = m_b[i];
            if (quote) {
                quote = c == quote ? 0 : quote;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '[') {
                ++depth;
            } else if (c == ']') {
                --depth;
            } else if (c == '>' && depth <= 0) {
                return i + 1;
            }
        }
        return -1;
    }

    Role roleOf(QByteArrayView name) const
    {
        if (m_open.isEmpty())
            return sameName(name, "ADX") ? Role::Root : Role::Other;
        switch (m_open.last().role) {
        case Role::Root:
            return sameName(name, "HEADER") ? Role::Header : sameName(name, "RECORDS") ? Role::Records : Role::Other;
        case Role::Records:
            return sameName(name, "RECORD") ? Role::Record : Role::Other;
        case Role::Header:
        case Role::Record:
            return Role::Field;
        case Role::Field:
        case Role::Other:
            break;
        }
        return Role::Other;
    }

    qsizetype startTag(qsizetype lt)
    {
        qsizetype i = lt + 1;
        while (i < m_b.size() && !isBlank(m_b[i]) && m_b[i] != '/' && m_b[i] != '>')
            ++i;
        Span span;
        span.start = lt;
        span.name = m_b.sliced(lt + 1, i - lt - 1);
        char quote = 0;
        for (; i < m_b.size(); ++i) {
            const char c = m_b[i];
            if (quote)
                quote = c == quote ? 0 : quote;
            else if (c == '"' || c == '\'')
                quote = c;
            else if (c == '>')
                break;
        }
        if (i >= m_b.size() || span.name.isEmpty())
            return -1;
        Open open{span, roleOf(span.name), {}};
        if (m_b[i - 1] == '/') {
            open.span.selfClosing = true;
            open.span.end = i + 1;
            close(std::move(open));
        } else {
            open.span.contentBegin = i + 1;
            m_open.append(std::move(open));
        }
        return i + 1;
    }

    qsizetype endTag(qsizetype lt)
    {
        const qsizetype gt = m_b.indexOf('>', lt);
        if (gt < 0 || m_open.isEmpty())
            return -1;
        QByteArrayView name = m_b.sliced(lt + 2, gt - lt - 2);
        while (!name.isEmpty() && isBlank(name.back()))
            name.chop(1);
        Open open = m_open.takeLast();
        if (name != open.span.name)
            return -1;
        open.span.contentEnd = lt;
        open.span.end = gt + 1;
        close(std::move(open));
        return gt + 1;
    }

    void close(Open open)
    {
        if (open.role == Role::Record)
            records.append({open.span, std::move(open.fields)});
        else if (open.role == Role::Field && !m_open.isEmpty() && m_open.last().role == Role::Record)
            m_open.last().fields.append(open.span);
    }

    QByteArrayView m_b;
    QList<Open> m_open;
};

// How the file's text is encoded, for the new text written into it.
class TextEncoding
{
public:
    explicit TextEncoding(const QString& name)
        : m_utf8(name.compare(u"UTF-8", Qt::CaseInsensitive) == 0 || name.compare(u"UTF8", Qt::CaseInsensitive) == 0),
          m_name(name)
    {
    }

    bool valid() const { return m_utf8 || QStringEncoder(m_name.toLatin1().constData()).isValid(); }

    // Whether markup is written in ASCII bytes, so that the bytes can be searched for it as they are.
    bool asciiMarkup() const
    {
        if (m_utf8)
            return true;
        QString probe;
        for (char16_t c = 0x20; c < 0x7F; ++c)
            probe.append(QChar(c));
        probe += QStringLiteral("\t\r\n");
        QStringEncoder encoder(m_name.toLatin1().constData());
        const QByteArray bytes = encoder.encode(probe);
        return !encoder.hasError() && bytes == probe.toLatin1();
    }

    // The value as element text: markup characters and carriage returns (which a reader would turn
    // into line feeds) as references, and so is a character the encoding has no bytes for.
    QByteArray text(const QString& value) const
    {
        QByteArray out;
        const auto codePoints = value.toUcs4();
        for (const char32_t c : codePoints) {
            switch (c) {
            case U'&':
                out += "&amp;";
                continue;
            case U'<':
                out += "&lt;";
                continue;
            case U'>':
                out += "&gt;";
                continue;
            case U'\r':
                out += "&#13;";
                continue;
            default:
                break;
            }
            const QString character = QString::fromUcs4(&c, 1);
            if (m_utf8) {
                out += character.toUtf8();
                continue;
            }
            QStringEncoder encoder(m_name.toLatin1().constData());
            const QByteArray bytes = encoder.encode(character);
            if (encoder.hasError() || bytes.isEmpty())
                out += "&#" + QByteArray::number(quint32(c)) + ';';
            else
                out += bytes;
        }
        return out;
    }

private:
    bool m_utf8;
    QString m_name;
};

// The encoding the file says it has: a byte-order mark, else the XML declaration's, else UTF-8.
QString declaredEncoding(const QByteArray& bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QStringLiteral("UTF-8");
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith(QByteArrayView("<\0?\0", 4)))
        return QStringLiteral("UTF-16LE");
    if (bytes.startsWith("\xFE\xFF") || bytes.startsWith(QByteArrayView("\0<\0?", 4)))
        return QStringLiteral("UTF-16BE");
    static const QRegularExpression declaration(
        QStringLiteral("^\\s*<\\?xml[^>]*?\\sencoding\\s*=\\s*[\"']([A-Za-z0-9._:-]+)[\"']"));
    const QRegularExpressionMatch m = declaration.match(QString::fromLatin1(bytes.left(256)));
    return m.hasMatch() ? m.captured(1) : QStringLiteral("UTF-8");
}

// A piece of the new file: the bytes [from, to) of the old one replaced by `text`.
struct Change
{
    qsizetype from;
    qsizetype to;
    QByteArray text;
};

// The edits of one record with each name once (upper case), holding the last value given for it.
QList<std::pair<QString, QString>> merged(const QList<FieldEdit>& edits)
{
    QList<std::pair<QString, QString>> out;
    for (const FieldEdit& fe : edits) {
        const QString name = fe.name.toUpper();
        const auto same = std::find_if(out.begin(), out.end(), [&](const auto& e) { return e.first == name; });
        if (same == out.end())
            out.append({name, fe.value});
        else
            same->second = fe.value;
    }
    return out;
}

bool allLowerCase(QByteArrayView name)
{
    const auto has = [&name](char from, char to) {
        return std::any_of(name.begin(), name.end(), [=](char c) { return c >= from && c <= to; });
    };
    return has('a', 'z') && !has('A', 'Z');
}

// The blanks right before `at`: the line end and indentation a new sibling takes.
QByteArrayView blanksBefore(QByteArrayView b, qsizetype at)
{
    qsizetype from = at;
    while (from > 0 && isBlank(b[from - 1]))
        --from;
    return b.sliced(from, at - from);
}

// Where new fields go after the record's last field: right after it, or, where the fields stand one a
// line, at the end of its line, so that a comment written after it stays with it.
qsizetype insertionPoint(QByteArrayView b, const Span& last)
{
    if (!blanksBefore(b, last.start).contains('\n'))
        return last.end;
    qsizetype at = last.end;
    for (;;) {
        qsizetype i = at;
        while (i < b.size() && (b[i] == ' ' || b[i] == '\t'))
            ++i;
        if (!b.sliced(i).startsWith("<!--"))
            return i < b.size() && (b[i] == '\r' || b[i] == '\n') ? i : last.end;
        const qsizetype end = b.indexOf("-->", i);
        if (end < 0 || b.sliced(i, end - i).contains('\n'))
            return last.end;
        at = end + 3;
    }
}

// The changes that make one record's edits.
std::optional<QString> recordChanges(QByteArrayView b, const LogRecord& record, const RecordSpan& spans,
                                     const QList<FieldEdit>& edits, const TextEncoding& encoding,
                                     QList<Change>& changes)
{
    if (spans.fields.size() != record.fields.size())
        return QStringLiteral("a record's fields are not where they were read");
    QByteArray added;
    for (const auto& [name, value] : merged(edits)) {
        const QByteArray text = encoding.text(value);
        bool found = false;
        for (qsizetype k = 0; k < record.fields.size(); ++k) {
            if (record.name(record.fields[k]) != name)
                continue;
            found = true;
            const Span& f = spans.fields[k];
            if (f.selfClosing) // <NAME/> becomes <NAME>text</NAME>
                changes.append({f.end - 2, f.end, '>' + text + "</" + f.name.toByteArray() + '>'});
            else
                changes.append({f.contentBegin, f.contentEnd, text});
        }
        if (found)
            continue;
        const bool lower = !spans.fields.isEmpty() && allLowerCase(spans.fields.first().name);
        const QByteArray element = lower ? name.toLower().toUtf8() : name.toUtf8();
        const QByteArrayView blanks =
            spans.fields.isEmpty() ? QByteArrayView() : blanksBefore(b, spans.fields.last().start);
        added += blanks.toByteArray() + '<' + element + '>' + text + "</" + element + '>';
    }
    if (added.isEmpty())
        return std::nullopt;
    const Span& r = spans.record;
    if (!spans.fields.isEmpty())
        changes.append({insertionPoint(b, spans.fields.last()), insertionPoint(b, spans.fields.last()), added});
    else if (r.selfClosing)
        changes.append({r.end - 2, r.end, '>' + added + "</" + r.name.toByteArray() + '>'});
    else
        changes.append({r.contentEnd, r.contentEnd, added});
    return std::nullopt;
}

// The edits made on bytes whose markup is ASCII.
QByteArray editBytes(const QByteArray& bytes, const LogFile& log, const QList<RecordEdit>& edits,
                     const TextEncoding& encoding, QString* error)
{
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return QByteArray();
    };
    AdxScanner scanner(bytes);
    if (!scanner.run() || scanner.records.size() != log.records.size())
        return fail(QStringLiteral("its records are not where they were read"));

    // The edits of a record together, in record order.
    QList<const RecordEdit*> byRecord;
    for (const RecordEdit& edit : edits) {
        if (edit.record >= 0 && edit.record < log.records.size())
            byRecord.append(&edit);
    }
    std::stable_sort(byRecord.begin(), byRecord.end(),
                     [](const RecordEdit* a, const RecordEdit* c) { return a->record < c->record; });
    QList<Change> changes;
    for (qsizetype i = 0; i < byRecord.size();) {
        const qsizetype r = byRecord[i]->record;
        QList<FieldEdit> fields;
        for (; i < byRecord.size() && byRecord[i]->record == r; ++i)
            fields += byRecord[i]->fields;
        if (const std::optional<QString> why =
                recordChanges(bytes, log.records[r], scanner.records[r], fields, encoding, changes))
            return fail(*why);
    }
    std::stable_sort(changes.begin(), changes.end(), [](const Change& a, const Change& c) { return a.from < c.from; });

    QByteArray out;
    qsizetype size = bytes.size();
    for (const Change& c : changes)
        size += c.text.size() - (c.to - c.from);
    out.reserve(size);
    qsizetype pos = 0;
    for (const Change& c : changes) {
        out.append(QByteArrayView(bytes).sliced(pos, c.from - pos)).append(c.text);
        pos = c.to;
    }
    out.append(QByteArrayView(bytes).sliced(pos));
    return out;
}

} // namespace

QByteArray applyAdxEdits(const LogFile& log, const QList<RecordEdit>& edits, QString* error)
{
    const QString name = declaredEncoding(log.bytes);
    const TextEncoding encoding(name);
    if (!encoding.valid()) {
        if (error)
            *error = QStringLiteral("its encoding %1 is not known here").arg(name);
        return {};
    }
    if (encoding.asciiMarkup())
        return editBytes(log.bytes, log, edits, encoding, error);

    // UTF-16 and the like: edited as UTF-8 and turned back, as long as that gives the file's own bytes.
    const QByteArray encodingName = name.toLatin1();
    const qsizetype bom = log.bytes.startsWith("\xFF\xFE") || log.bytes.startsWith("\xFE\xFF") ? 2 : 0;
    const QByteArrayView body = QByteArrayView(log.bytes).sliced(bom);
    QStringDecoder decoder(encodingName.constData());
    const QString text = decoder.decode(body);
    QStringEncoder encoder(encodingName.constData());
    if (decoder.hasError() || QByteArray(encoder.encode(text)) != body) {
        if (error)
            *error = QStringLiteral("its %1 text cannot be written back as it was").arg(name);
        return {};
    }
    const QByteArray edited = editBytes(text.toUtf8(), log, edits, TextEncoding(QStringLiteral("UTF-8")), error);
    if (edited.isEmpty())
        return {};
    QStringEncoder back(encodingName.constData());
    return log.bytes.left(bom) + back.encode(QString::fromUtf8(edited));
}

} // namespace quorlet::adif
