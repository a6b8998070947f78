#include "log/LogWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorlet::adif {

QList<RecordEdit> markSentEdits(const QList<qsizetype>& records, QDate date, SentVia via)
{
    QList<qsizetype> sorted = records;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    const QString day = date.toString(QStringLiteral("yyyyMMdd"));
    const QString how = via == SentVia::Direct ? QStringLiteral("D") : QStringLiteral("B");
    QList<RecordEdit> edits;
    edits.reserve(sorted.size());
    for (qsizetype r : sorted)
        edits.append({r,
                      {{QStringLiteral("QSL_SENT"), QStringLiteral("Y")},
                       {QStringLiteral("QSLSDATE"), day},
                       {QStringLiteral("QSL_SENT_VIA"), how}}});
    return edits;
}

namespace {

struct Splice
{
    qsizetype offset;
    qsizetype removed;
    QByteArray inserted;
};

QByteArray tag(const QByteArray& name, const QByteArray& data, const QByteArray& type)
{
    QByteArray out;
    out.reserve(name.size() + type.size() + data.size() + 24);
    out += '<';
    out += name;
    out += ':';
    out += QByteArray::number(data.size()); // lengths count bytes
    if (!type.isEmpty()) {
        out += ':';
        out += type;
    }
    out += '>';
    out += data;
    return out;
}

// A new field is written in the record's style: lower-case names where the record has them, and
// the blank that stands before its <EOR> after the field too.
void addNewField(const LogFile& log, const LogRecord& record, const FieldEdit& edit, std::vector<Splice>& splices)
{
    const QByteArray& b = log.bytes;
    QByteArray name = edit.name.toUpper().toUtf8();
    QByteArray separator;
    if (!record.fields.isEmpty()) {
        const LogField& first = record.fields.first();
        const QByteArray written = b.mid(first.tagOffset + 1, record.name(first).size());
        if (written == written.toLower() && written != written.toUpper())
            name = name.toLower();
        const LogField& last = record.fields.last();
        const qsizetype end = last.dataOffset + last.dataSize;
        separator = b.mid(end, record.endOffset - end);
        if (!std::all_of(separator.cbegin(), separator.cend(),
                         [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }))
            separator.clear();
    }
    splices.push_back({record.endOffset, 0, tag(name, edit.value.toUtf8(), {}) + separator});
}

QByteArray applyAdiEdits(const LogFile& log, const QList<RecordEdit>& edits)
{
    const QByteArray& b = log.bytes;
    std::vector<Splice> splices;
    for (const RecordEdit& edit : edits) {
        if (edit.record < 0 || edit.record >= log.records.size())
            continue;
        const LogRecord& record = log.records[edit.record];
        for (const FieldEdit& fe : edit.fields) {
            const QString name = fe.name.toUpper(); // as the reader keeps names
            bool found = false;
            for (const LogField& f : record.fields) {
                if (record.name(f) != name)
                    continue;
                found = true;
                // The tag as written between '<' and '>': name, length and an optional type.
                const QByteArray inner = b.mid(f.tagOffset + 1, f.dataOffset - f.tagOffset - 2);
                const qsizetype colon = inner.indexOf(':');
                const qsizetype typeColon = inner.indexOf(':', colon + 1);
                const QByteArray type = typeColon < 0 ? QByteArray() : inner.mid(typeColon + 1);
                splices.push_back({f.tagOffset, f.dataOffset + f.dataSize - f.tagOffset,
                                   tag(inner.left(colon), fe.value.toUtf8(), type)});
            }
            if (!found)
                addNewField(log, record, fe, splices);
        }
    }
    std::stable_sort(splices.begin(), splices.end(),
                     [](const Splice& a, const Splice& c) { return a.offset < c.offset; });
    QByteArray out;
    qsizetype grow = 0;
    for (const Splice& s : splices)
        grow += s.inserted.size() - s.removed;
    out.reserve(b.size() + std::max<qsizetype>(grow, 0));
    qsizetype pos = 0;
    for (const Splice& s : splices) {
        out.append(b.constData() + pos, s.offset - pos);
        out += s.inserted;
        pos = s.offset + s.removed;
    }
    out.append(b.constData() + pos, b.size() - pos);
    return out;
}

// The fields of a record, with the edits made: a field the record has (every occurrence of it) gets
// the last value given for its name, one it lacks is added after the others.
void writeAdxFields(QXmlStreamWriter& xml, const LogRecord& record, const QList<FieldEdit>& edits)
{
    QList<std::pair<QString, QString>> edited; // upper-case name, value
    for (const FieldEdit& fe : edits) {
        const QString name = fe.name.toUpper();
        const auto same = std::find_if(edited.begin(), edited.end(), [&](const auto& e) { return e.first == name; });
        if (same == edited.end())
            edited.append({name, fe.value});
        else
            same->second = fe.value;
    }
    QList<bool> found(edited.size(), false);
    const auto write = [&xml](const QString& element, const QXmlStreamAttributes* attributes, const QString& value) {
        xml.writeStartElement(element);
        if (attributes)
            xml.writeAttributes(*attributes);
        // A reader turns a literal CR LF into LF: carriage returns go out as references (multi-line
        // fields such as ADDRESS hold CR LF).
        const QStringList lines = value.split(u'\r');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0)
                xml.writeEntityReference(QStringLiteral("#13"));
            xml.writeCharacters(lines[i]);
        }
        xml.writeEndElement();
    };
    for (const LogField& f : record.fields) {
        const QString name = record.name(f);
        QString value;
        bool changed = false;
        for (qsizetype i = 0; i < edited.size(); ++i) {
            if (edited[i].first == name) {
                value = edited[i].second;
                changed = found[i] = true;
            }
        }
        if (!changed)
            value = record.value(f);
        const AdxElement* element = record.element(f);
        write(element ? element->name : name, element ? &element->attributes : nullptr, value);
    }
    for (qsizetype i = 0; i < edited.size(); ++i) {
        if (!found[i])
            write(edited[i].first, nullptr, edited[i].second);
    }
}

QByteArray applyAdxEdits(const LogFile& log, const QList<RecordEdit>& edits)
{
    // Several edits of one record are made in turn.
    QHash<qsizetype, QList<FieldEdit>> byRecord;
    for (const RecordEdit& edit : edits) {
        if (edit.record >= 0 && edit.record < log.records.size())
            byRecord[edit.record] += edit.fields;
    }
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(2);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("ADX"));
    if (log.hasHeader) {
        xml.writeStartElement(QStringLiteral("HEADER"));
        writeAdxFields(xml, log.header, {});
        xml.writeEndElement();
    }
    xml.writeStartElement(QStringLiteral("RECORDS"));
    for (qsizetype i = 0; i < log.records.size(); ++i) {
        xml.writeStartElement(QStringLiteral("RECORD"));
        writeAdxFields(xml, log.records[i], byRecord.value(i));
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    return out;
}

QString systemError(const QString& what, int error)
{
    return QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(error)));
}

bool writeAllTo(int fd, const QByteArray& bytes)
{
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(std::min<qsizetype>(left, 1 << 20)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

// A file beside `target` holding `bytes`, on disk before this returns. Empty on failure (errno set).
QByteArray writeTemporary(const QByteArray& target, const QByteArray& bytes, mode_t mode)
{
    const qsizetype slash = target.lastIndexOf('/');
    QByteArray name = target.left(slash + 1) + '.' + target.mid(slash + 1) + ".quorlet-XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return {};
    const bool ok = writeAllTo(fd, bytes) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    const int saved = errno;
    if (::close(fd) != 0 || !ok) {
        ::unlink(name.constData());
        errno = ok ? errno : saved;
        return {};
    }
    return name;
}

bool syncFolder(const QByteArray& file)
{
    const qsizetype slash = file.lastIndexOf('/');
    const QByteArray dir = slash <= 0 ? QByteArray("/") : file.left(slash);
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool sameAsRead(const QString& path, const LogFile& log, bool withContent)
{
    const DiskIdentity& identity = log.identity;
    const QFileInfo info(path);
    if (!info.exists() || info.size() != identity.size || info.lastModified() != identity.modified)
        return false;
    if (!withContent)
        return true;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The whole content, not a digest of it: as quick to compare, and never wrong.
    return file.readAll() == log.bytes;
}

// Keeps the original as FILE.bak, once: an existing .bak is never replaced. A hard link keeps the
// original's own bytes (the new file replaces the name, not the inode); where links are not to be had,
// a copy. `made` tells whether this call made it.
QString keepBackup(const QByteArray& target, const QByteArray& original, mode_t mode, bool* made)
{
    *made = false;
    const QByteArray backup = target + ".bak";
    const QString failed = QStringLiteral("cannot keep the original as %1").arg(QFile::decodeName(backup));
    if (::link(target.constData(), backup.constData()) == 0) {
        *made = true;
        return {};
    }
    if (errno == EEXIST)
        return {};
    const QByteArray copy = writeTemporary(target, original, mode);
    if (copy.isEmpty())
        return systemError(failed, errno);
    struct stat st;
    if (::link(copy.constData(), backup.constData()) == 0) {
        *made = true;
    } else if (errno != EEXIST && ::lstat(backup.constData(), &st) != 0) {
        // No links on this file system: the copy takes the name, as long as none has it.
        if (::rename(copy.constData(), backup.constData()) != 0) {
            const int saved = errno;
            ::unlink(copy.constData());
            return systemError(failed, saved);
        }
        *made = true;
        return {};
    }
    ::unlink(copy.constData());
    return {};
}

} // namespace

QByteArray applyEdits(const LogFile& log, const QList<RecordEdit>& edits)
{
    return log.format == LogFormat::Adi ? applyAdiEdits(log, edits) : applyAdxEdits(log, edits);
}

QString writeBack(const LogFile& log, const QByteArray& bytes)
{
    const QString changed = QStringLiteral("%1 changed on disk since it was read (another program wrote it): "
                                           "nothing was written. Open the log again.")
                                .arg(log.path);
    // The name may be a link to the log: the log itself is replaced, not the link.
    const QString canonical = QFileInfo(log.path).canonicalFilePath();
    if (canonical.isEmpty() || !sameAsRead(canonical, log, true))
        return changed;
    const QByteArray target = QFile::encodeName(canonical);
    struct stat st;
    if (::stat(target.constData(), &st) != 0)
        return systemError(QStringLiteral("cannot write %1").arg(log.path), errno);
    const mode_t mode = st.st_mode & 07777;

    const QByteArray temporary = writeTemporary(target, bytes, mode);
    if (temporary.isEmpty())
        return systemError(QStringLiteral("cannot write %1").arg(log.path), errno);
    bool backupMade = false;
    QString error = keepBackup(target, log.bytes, mode, &backupMade);
    // A program that wrote the log while the new one was being written has the last word.
    if (error.isEmpty() && !sameAsRead(canonical, log, false))
        error = changed;
    if (error.isEmpty() && ::rename(temporary.constData(), target.constData()) != 0)
        error = systemError(QStringLiteral("cannot write %1").arg(log.path), errno);
    if (!error.isEmpty()) {
        ::unlink(temporary.constData());
        // A link left to the log would follow the logging program's own writes.
        if (backupMade)
            ::unlink((target + ".bak").constData());
        return error;
    }
    syncFolder(target);
    return {};
}

QString markSent(const LogFile& log, const QList<qsizetype>& records, QDate date, SentVia via)
{
    return writeBack(log, applyEdits(log, markSentEdits(records, date, via)));
}

} // namespace quorlet::adif
