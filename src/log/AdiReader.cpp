#include "log/LogReader.h"

#include "log/LogText.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace quorlet::adif {

void textPosition(const QByteArray& bytes, qsizetype offset, int* line, int* column)
{
    offset = std::clamp<qsizetype>(offset, 0, bytes.size());
    int l = 1;
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < offset; ++i) {
        if (bytes[i] == '\n') {
            ++l;
            lineStart = i + 1;
        }
    }
    if (lineStart == 0 && bytes.startsWith("\xEF\xBB\xBF") && offset >= 3)
        lineStart = 3; // editors do not show the byte-order mark as a column
    int c = 1;
    for (qsizetype i = lineStart; i < offset; ++i) {
        if ((static_cast<unsigned char>(bytes[i]) & 0xC0) != 0x80) // continuation bytes are no new character
            ++c;
    }
    *line = l;
    *column = c;
}

namespace {

bool isJunk(unsigned char c)
{
    return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F;
}

// Old DOS programs end a file with Ctrl-Z; nothing but that and blanks may follow it.
bool onlyEndOfFileMarks(const char* from, const char* end)
{
    for (const char* p = from; p < end; ++p) {
        if (*p != '\x1A' && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n')
            return false;
    }
    return true;
}

bool sameWord(const char* p, qsizetype size, const char* upperWord)
{
    const qsizetype n = static_cast<qsizetype>(std::strlen(upperWord));
    if (size != n)
        return false;
    for (qsizetype i = 0; i < n; ++i) {
        char c = p[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (c != upperWord[i])
            return false;
    }
    return true;
}

class AdiParser
{
public:
    explicit AdiParser(const QByteArray& bytes)
        : m_bytes(bytes), m_data(bytes.constData()), m_size(bytes.size()), m_text(std::make_shared<LogText>()),
          m_names(*m_text)
    {
        m_text->bytes = bytes;
    }

    ReadResult run()
    {
        ReadResult r;
        r.log.format = LogFormat::Adi;
        r.log.bytes = m_bytes;
        LogFile& log = r.log;
        log.header.text = m_text;

        qsizetype pos = m_bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
        const qsizetype start = pos;
        bool inHeader = pos < m_size && m_data[pos] != '<';
        // Without free text first, fields before a leading <EOH> are the header all the same.
        bool headerMayEnd = true;
        LogRecord current;
        qsizetype recordStart = -1;
        qsizetype mostFields = 0;

        while (pos < m_size) {
            const char* lt = static_cast<const char*>(std::memchr(m_data + pos, '<', m_size - pos));
            const char* textEnd = lt ? lt : m_data + m_size;
            for (const char* p = m_data + pos; p < textEnd; ++p) {
                if (isJunk(static_cast<unsigned char>(*p))) {
                    if (*p == '\x1A' && onlyEndOfFileMarks(p, m_data + m_size)) {
                        lt = nullptr;
                        break;
                    }
                    return fail(r, p - m_data,
                                QStringLiteral("binary data (byte 0x%1) where text is expected")
                                    .arg(static_cast<unsigned char>(*p), 2, 16, QLatin1Char('0')));
                }
            }
            if (!lt)
                break;
            const qsizetype tagStart = lt - m_data;
            const char* gt = static_cast<const char*>(std::memchr(lt + 1, '>', m_size - tagStart - 1));
            const char* innerLt =
                static_cast<const char*>(std::memchr(lt + 1, '<', (gt ? gt : m_data + m_size) - lt - 1));
            if (!gt || innerLt)
                return fail(r, tagStart,
                            QStringLiteral("a tag is never closed (no '>' before %1)")
                                .arg(innerLt ? QStringLiteral("the next '<'") : QStringLiteral("the end of the file")));
            const char* nameBegin = lt + 1;
            const char* colon = static_cast<const char*>(std::memchr(nameBegin, ':', gt - nameBegin));
            const char* nameEnd = colon ? colon : gt;
            const qsizetype nameSize = nameEnd - nameBegin;
            if (nameSize == 0)
                return fail(r, tagStart, QStringLiteral("a tag without a name"));
            for (const char* p = nameBegin; p < nameEnd; ++p) {
                if (isJunk(static_cast<unsigned char>(*p)))
                    return fail(r, p - m_data, QStringLiteral("binary data in a tag"));
            }
            pos = gt - m_data + 1;

            if (!colon) {
                if (sameWord(nameBegin, nameSize, "EOH")) {
                    if (!inHeader && !headerMayEnd)
                        return fail(r, tagStart, QStringLiteral("<EOH> after the first record"));
                    current.endOffset = tagStart;
                    current.text = m_text;
                    log.header = std::move(current);
                    log.hasHeader = true;
                    current = LogRecord();
                    inHeader = false;
                    headerMayEnd = false;
                } else if (sameWord(nameBegin, nameSize, "EOR")) {
                    if (inHeader)
                        return fail(r, tagStart, QStringLiteral("<EOR> inside the header (no <EOH> before it)"));
                    headerMayEnd = false;
                    if (!current.fields.isEmpty()) {
                        current.endOffset = tagStart;
                        current.text = m_text;
                        // Records of one log are alike: room for the most fields seen, made once.
                        mostFields = std::max(mostFields, current.fields.size());
                        log.records.append(std::move(current));
                        current = LogRecord();
                        current.fields.reserve(mostFields);
                    }
                }
                // Any other tag without a length carries no data (such as an export's end mark): text.
                continue;
            }

            const char* lengthBegin = colon + 1;
            const char* secondColon = static_cast<const char*>(std::memchr(lengthBegin, ':', gt - lengthBegin));
            const char* lengthEnd = secondColon ? secondColon : gt;
            const int name = nameOf(nameBegin, nameSize, log.records, current.fields.size());
            const QString& upperName = m_text->names[name];
            if (lengthEnd == lengthBegin || lengthEnd - lengthBegin > 12)
                return fail(r, tagStart, QStringLiteral("the length of %1 is not a number").arg(upperName));
            qsizetype length = 0;
            for (const char* p = lengthBegin; p < lengthEnd; ++p) {
                if (*p < '0' || *p > '9')
                    return fail(r, tagStart, QStringLiteral("the length of %1 is not a number").arg(upperName));
                length = length * 10 + (*p - '0');
            }
            if (length > m_size - pos)
                return fail(r, tagStart,
                            QStringLiteral("the data of %1 (%2 bytes) runs past the end of the file")
                                .arg(upperName)
                                .arg(length));

            // Only where the field lies: its value is made when asked for.
            if (current.fields.isEmpty())
                recordStart = tagStart;
            current.fields.append({qint32(tagStart), qint32(pos), qint32(length), name, -1});
            pos += length;
        }

        if (inHeader)
            return fail(r, start, QStringLiteral("the header is never ended (no <EOH>)"));
        if (!current.fields.isEmpty())
            return fail(r, recordStart, QStringLiteral("a record is never ended (no <EOR>)"));
        return r;
    }

private:
    // The number of a field name. Records of one log mostly list their fields in the same order: the
    // name spelled as at the same place of the record before is taken from there, without a lookup.
    int nameOf(const char* spelling, qsizetype size, const QList<LogRecord>& records, qsizetype place)
    {
        if (!records.isEmpty() && place < records.last().fields.size()) {
            const LogField& before = records.last().fields[place];
            const char* spelled = m_data + before.tagOffset + 1;
            if (spelled + size < m_data + m_size && spelled[size] == ':' &&
                std::memcmp(spelled, spelling, size_t(size)) == 0)
                return before.name;
        }
        return m_names.number(spelling, size);
    }

    ReadResult& fail(ReadResult& r, qsizetype offset, const QString& what)
    {
        textPosition(m_bytes, offset, &r.line, &r.column);
        r.error = QStringLiteral("line %1, column %2: %3").arg(r.line).arg(r.column).arg(what);
        r.log = LogFile();
        return r;
    }

    const QByteArray& m_bytes;
    const char* m_data;
    qsizetype m_size;
    std::shared_ptr<LogText> m_text;
    NameTable m_names;
};

} // namespace

ReadResult parseAdi(const QByteArray& bytes)
{
    if (bytes.size() > std::numeric_limits<qint32>::max()) {
        ReadResult r;
        r.line = r.column = 1;
        r.error = QStringLiteral("line 1, column 1: the file is too big for a log (2 GB or more)");
        return r;
    }
    return AdiParser(bytes).run();
}

} // namespace quorlet::adif
