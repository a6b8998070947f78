/*
 * Writes and reads a version record, a tree of nested blocks that each hold a length, a key, a
 * value and children. The writer puts the whole tree into one buffer, parents before children, and
 * patches each length once the children are in place. The reader walks down the same tree by key,
 * one level per path part, and keeps every child within the end of its parent. Both sides align to
 * 4 bytes counted from the start of the record, so they must keep agreeing on that.
 */
#include "version/VersionRecord.h"

#include <QStringList>

#include <stdexcept>

namespace quorlet {

namespace {

// ---- Writing ----------------------------------------------------------------------------------

void align4(QByteArray& out)
{
    while (out.size() % 4)
        out.append('\0');
}

void putWord(QByteArray& out, quint16 value)
{
    out.append(static_cast<char>(value & 0xff));
    out.append(static_cast<char>(value >> 8));
}

void putDword(QByteArray& out, quint32 value)
{
    putWord(out, static_cast<quint16>(value & 0xffff));
    putWord(out, static_cast<quint16>(value >> 16));
}

// Writes UTF-16, low byte first, with a terminating zero that parseBlock needs to find the end of
// a key.
void putText(QByteArray& out, const QString& text)
{
    for (const QChar c : text)
        putWord(out, c.unicode());
    putWord(out, 0);
}

// Appends one block (length, value length, type, key, value, children), every part aligned to 32
// bits from the start of the record. `children` appends the children.
template <class Children>
void putBlock(QByteArray& out, const QString& key, quint16 type, const QByteArray& value, quint16 valueLength,
              Children&& children)
{
    // The padding comes before the start is taken, so no block's length counts the padding in
    // front of it. A parent's length does count the padding between its children.
    align4(out);
    const auto start = out.size();
    putWord(out, 0); // length, patched below
    putWord(out, valueLength);
    putWord(out, type);
    putText(out, key);
    align4(out);
    out.append(value);
    // The children append to the same buffer, so the length measured next covers them too.
    children();
    const auto length = out.size() - start;
    // The length field has 16 bits. This also stops a value length that wrapped in a caller's
    // cast: a text of 65535 characters wraps to 0, but its 131072 bytes end up here.
    if (length > 0xffff)
        throw std::length_error("version record block too long");
    out[start] = static_cast<char>(length & 0xff);
    out[start + 1] = static_cast<char>(length >> 8);
}

void noChildren() {}

QByteArray fixedFileInfo(const QString& fileVersion)
{
    quint16 parts[4] = {0, 0, 0, 0};
    const QStringList numbers = fileVersion.split(u'.');
    for (int i = 0; i < 4 && i < numbers.size(); ++i)
        parts[i] = static_cast<quint16>(numbers[i].toUInt());
    const quint32 ms = (quint32(parts[0]) << 16) | parts[1];
    const quint32 ls = (quint32(parts[2]) << 16) | parts[3];
    QByteArray info;
    putDword(info, 0xFEEF04BD); // signature
    putDword(info, 0x00010000); // structure version
    putDword(info, ms);         // file version
    putDword(info, ls);
    putDword(info, ms); // product version
    putDword(info, ls);
    putDword(info, 0x3F); // flags mask
    putDword(info, 0);    // flags
    putDword(info, 0);    // operating system: unknown
    putDword(info, 1);    // file type: application
    putDword(info, 0);    // subtype
    putDword(info, 0);    // date
    putDword(info, 0);
    return info;
}

// Language 0x0409 with code page 1200 (0x04B0) gives "040904B0".
QString tableKey(quint16 language, quint16 codePage)
{
    return QStringLiteral("%1%2")
        .arg(language, 4, 16, QLatin1Char('0'))
        .arg(codePage, 4, 16, QLatin1Char('0'))
        .toUpper();
}

// ---- Reading ----------------------------------------------------------------------------------

int alignUp4(qsizetype offset)
{
    return static_cast<int>((offset + 3) & ~qsizetype(3));
}

// Reads a little-endian 16-bit number without a range check: the caller makes sure that at + 1
// lies inside the data.
quint16 Word(const QByteArray& data, qsizetype at)
{
    return static_cast<quint16>(static_cast<quint8>(data[at]) | (static_cast<quint8>(data[at + 1]) << 8));
}

// All positions count from the start of the record, not of the block.
struct Block
{
    qsizetype end = 0;
    QString key;
    qsizetype valueStart = 0;
    qsizetype valueBytes = 0;
    qsizetype childrenStart = 0;
};

// The block at `offset`, which must end by `limit`.
std::optional<Block> parseBlock(const QByteArray& record, qsizetype offset, qsizetype limit)
{
    if (offset < 0 || offset + 6 > limit)
        return std::nullopt;
    const quint16 length = Word(record, offset);
    // A length of at least 6 also makes sure that the walk over the children in queryVersionRecord
    // moves forward.
    if (length < 6 || offset + length > limit)
        return std::nullopt;
    Block block;
    block.end = offset + length;
    const quint16 valueLength = Word(record, offset + 2);
    const quint16 type = Word(record, offset + 4);
    qsizetype p = offset + 6;
    for (;;) {
        if (p + 2 > block.end)
            return std::nullopt;
        const quint16 c = Word(record, p);
        p += 2;
        if (c == 0)
            break;
        block.key.append(QChar(c));
    }
    p = qMin<qsizetype>(alignUp4(p), block.end);
    // Text values count their length in characters, binary ones in bytes.
    const qsizetype wanted = type == 1 ? qsizetype(valueLength) * 2 : qsizetype(valueLength);
    // For the outer block of a built record the key ends at 6 + 32 = 38, the value starts at 40
    // and has 52 bytes, and the children start at 92. A value that claims more than the block
    // holds is cut at its end.
    block.valueStart = p;
    block.valueBytes = qMin(wanted, block.end - p);
    block.childrenStart = alignUp4(p + block.valueBytes);
    return block;
}

} // namespace

QByteArray buildVersionRecord(const QString& fileVersion, const QList<VersionStringTable>& tables)
{
    QByteArray record;
    const QByteArray fixed = fixedFileInfo(fileVersion);
    putBlock(record, QStringLiteral("VS_VERSION_INFO"), 0, fixed, static_cast<quint16>(fixed.size()), [&] {
        putBlock(record, QStringLiteral("StringFileInfo"), 1, {}, 0, [&] {
            for (const VersionStringTable& table : tables) {
                putBlock(record, tableKey(table.language, table.codePage), 1, {}, 0, [&] {
                    for (const auto& [name, value] : table.strings) {
                        QByteArray text;
                        putText(text, value);
                        putBlock(record, name, 1, text, static_cast<quint16>(value.size() + 1), noChildren);
                    }
                });
            }
        });
        QByteArray translations;
        // The language goes into the low half, so it comes first in the bytes: 09 04 B0 04 for
        // 0x0409 and 0x04B0. versionRecordString reads them in that order.
        for (const VersionStringTable& table : tables)
            putDword(translations, (quint32(table.codePage) << 16) | table.language);
        putBlock(record, QStringLiteral("VarFileInfo"), 1, {}, 0, [&] {
            putBlock(record, QStringLiteral("Translation"), 0, translations, static_cast<quint16>(translations.size()),
                     noChildren);
        });
    });
    return record;
}

std::optional<QByteArray> queryVersionRecord(const QByteArray& record, const QString& subBlock)
{
    std::optional<Block> current = parseBlock(record, 0, record.size());
    if (!current)
        return std::nullopt;
    const QStringList path = subBlock.split(u'\\', Qt::SkipEmptyParts);
    // Each part of the path replaces the current block with its child of that name. A path without
    // parts leaves the outer block, whose value is the fixed file info.
    for (const QString& name : path) {
        std::optional<Block> found;
        qsizetype at = current->childrenStart;
        while (at < current->end) {
            // A malformed child ends the search on this level, since the place of the next one
            // depends on its length.
            const std::optional<Block> child = parseBlock(record, at, current->end);
            if (!child)
                break;
            if (child->key.compare(name, Qt::CaseInsensitive) == 0) {
                found = child;
                break;
            }
            at = alignUp4(child->end);
        }
        if (!found)
            return std::nullopt;
        current = found;
    }
    return record.mid(current->valueStart, current->valueBytes);
}

QString versionRecordString(const QByteArray& record, int index)
{
    const std::optional<QByteArray> translation =
        queryVersionRecord(record, QStringLiteral("\\VarFileInfo\\Translation"));
    if (!translation || translation->size() < 4)
        throw VersionInfoError(QStringLiteral("情報の取得に失敗しました"));
    // Checked after the translation list, so a record without one throws even for an index out of
    // range.
    if (index < 0 || index >= static_cast<int>(kVersionStringNames.size()))
        return {};
    const quint16 language = Word(*translation, 0);
    const quint16 codePage = Word(*translation, 2);
    const std::optional<QByteArray> value =
        queryVersionRecord(record, QStringLiteral("\\StringFileInfo\\%1\\%2")
                                       .arg(tableKey(language, codePage), QLatin1String(kVersionStringNames[index])));
    if (!value || value->size() < 2)
        return {};
    // The value's length counts its terminating zero.
    const qsizetype chars = value->size() / 2 - 1;
    // "1.0" is stored as 4 characters in 8 bytes, and 8 / 2 - 1 gives 3. A value of 2 bytes gives
    // an empty text.
    QString text(chars, Qt::Uninitialized);
    for (qsizetype i = 0; i < chars; ++i)
        text[i] = QChar(Word(*value, i * 2));
    // A zero inside the value ends the text early.
    const qsizetype zero = text.indexOf(QChar(0));
    return zero < 0 ? text : text.left(zero);
}

} // namespace quorlet
