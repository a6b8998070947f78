#include "log/LogWriter.h"

#include "log/AdxEdits.h"
#include "log/LogText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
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

// A piece of the new file: `removed` bytes at `offset` replaced by a field written as
// <NAME:LENGTH[:TYPE]>DATA and what follows it. The texts point into the file or into Edits.
struct Splice
{
    qsizetype offset;
    qsizetype removed;
    QByteArrayView name;
    QByteArrayView type;
    QByteArrayView data;
    QByteArrayView after;
};

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The edits of one record with each name once, holding the last value given for it (names in any
// letter case); what they need to be written, made once for the many records a mark touches.
class Edits
{
public:
    struct Edit
    {
        const QString* name; // upper case
        int number;          // the log's number for the name, or -1 when no record has it
        const QByteArray* upperName;
        const QByteArray* lowerName;
        const QByteArray* data;
    };

    explicit Edits(const LogText* text) : m_text(text) {}

    const std::vector<Edit>& of(const RecordEdit* const* begin, const RecordEdit* const* end)
    {
        m_edits.clear();
        for (auto e = begin; e != end; ++e) {
            for (const FieldEdit& fe : (*e)->fields) {
                const Name& name = nameOf(fe.name);
                const QByteArray* data = &encoded(fe.value);
                const auto same = std::find_if(m_edits.begin(), m_edits.end(),
                                               [&](const Edit& edit) { return edit.name == &name.upper; });
                if (same != m_edits.end())
                    same->data = data;
                else
                    m_edits.push_back({&name.upper, name.number, &name.upperUtf8, &name.lowerUtf8, data});
            }
        }
        return m_edits;
    }

private:
    struct Name
    {
        QString upper;
        int number = -1;
        QByteArray upperUtf8;
        QByteArray lowerUtf8;
    };

    // By the name as given; each upper-case name is one entry, so that its address tells it apart.
    const Name& nameOf(const QString& given)
    {
        const auto known = m_given.constFind(given);
        if (known != m_given.constEnd())
            return *known.value();
        const QString upper = given.toUpper(); // as the reader keeps names
        std::shared_ptr<Name>& name = m_names[upper];
        if (!name) {
            name = std::make_shared<Name>();
            name->upper = upper;
            name->number = m_text ? static_cast<int>(m_text->names.indexOf(upper)) : -1;
            name->upperUtf8 = upper.toUtf8();
            name->lowerUtf8 = name->upperUtf8.toLower();
        }
        m_given.insert(given, name);
        return *name;
    }

    const QByteArray& encoded(const QString& value)
    {
        auto it = m_values.find(value);
        if (it == m_values.end())
            it = m_values.insert(value, std::make_shared<QByteArray>(value.toUtf8())); // lengths count bytes
        return **it;
    }

    const LogText* m_text;
    std::vector<Edit> m_edits;
    QHash<QString, std::shared_ptr<Name>> m_given;
    QHash<QString, std::shared_ptr<Name>> m_names;
    QHash<QString, std::shared_ptr<QByteArray>> m_values;
};

// A new field is written in the record's style: lower-case names where the record has them, and
// the blank that stands before its <EOR> after the field too.
Splice newField(const QByteArray& b, const LogRecord& record, const Edits::Edit& edit)
{
    Splice s{record.endOffset, 0, *edit.upperName, {}, *edit.data, {}};
    if (record.fields.isEmpty())
        return s;
    // The first name as written, as long as its upper-case form: all small letters where there are any.
    const LogField& first = record.fields.first();
    const QByteArrayView written =
        QByteArrayView(b)
            .sliced(first.tagOffset + 1)
            .first(std::min<qsizetype>(record.name(first).size(), b.size() - first.tagOffset - 1));
    const auto has = [&written](char from, char to) {
        return std::any_of(written.begin(), written.end(), [=](char c) { return c >= from && c <= to; });
    };
    if (has('a', 'z') && !has('A', 'Z'))
        s.name = *edit.lowerName;
    const LogField& last = record.fields.last();
    const qsizetype end = last.dataOffset + last.dataSize;
    const QByteArrayView separator(b.constData() + end, record.endOffset - end);
    if (std::all_of(separator.begin(), separator.end(), isBlank))
        s.after = separator;
    return s;
}

QByteArray applyAdiEdits(const LogFile& log, const QList<RecordEdit>& edits)
{
    const QByteArray& b = log.bytes;
    // The edits of a record side by side, in the order given (usually already so).
    std::vector<const RecordEdit*> byRecord;
    byRecord.reserve(edits.size());
    for (const RecordEdit& edit : edits) {
        if (edit.record >= 0 && edit.record < log.records.size())
            byRecord.push_back(&edit);
    }
    const auto recordOrder = [](const RecordEdit* a, const RecordEdit* c) { return a->record < c->record; };
    if (!std::is_sorted(byRecord.begin(), byRecord.end(), recordOrder))
        std::stable_sort(byRecord.begin(), byRecord.end(), recordOrder);

    std::vector<Splice> splices;
    splices.reserve(byRecord.size() * 3);
    Edits merged(log.records.isEmpty() ? nullptr : log.records.first().text.get());
    for (auto group = byRecord.cbegin(); group != byRecord.cend();) {
        const auto next =
            std::find_if(group, byRecord.cend(), [&](const RecordEdit* e) { return e->record != (*group)->record; });
        const LogRecord& record = log.records[(*group)->record];
        for (const Edits::Edit& edit : merged.of(&*group, &*group + (next - group))) {
            bool found = false;
            for (const LogField& f : record.fields) {
                if (f.name != edit.number || edit.number < 0)
                    continue;
                found = true;
                // The tag as written between '<' and '>': name, length and an optional type.
                const QByteArrayView inner(b.constData() + f.tagOffset + 1, f.dataOffset - f.tagOffset - 2);
                const qsizetype colon = inner.indexOf(':');
                const qsizetype typeColon = inner.indexOf(':', colon + 1);
                splices.push_back({f.tagOffset,
                                   f.dataOffset + f.dataSize - f.tagOffset,
                                   inner.first(colon),
                                   typeColon < 0 ? QByteArrayView() : inner.sliced(typeColon + 1),
                                   *edit.data,
                                   {}});
            }
            if (!found)
                splices.push_back(newField(b, record, edit));
        }
        group = next;
    }
    const auto offsetOrder = [](const Splice& a, const Splice& c) { return a.offset < c.offset; };
    if (!std::is_sorted(splices.begin(), splices.end(), offsetOrder))
        std::stable_sort(splices.begin(), splices.end(), offsetOrder);

    char length[24];
    const auto lengthOf = [&length](const QByteArrayView data) {
        return QByteArrayView(length, std::to_chars(length, length + sizeof length, data.size()).ptr - length);
    };
    qsizetype size = b.size();
    for (const Splice& s : splices)
        size += 3 + s.name.size() + lengthOf(s.data).size() + (s.type.isEmpty() ? 0 : 1 + s.type.size()) +
                s.data.size() + s.after.size() - s.removed;
    QByteArray out;
    out.reserve(size);
    qsizetype pos = 0;
    for (const Splice& s : splices) {
        out.append(QByteArrayView(b.constData() + pos, s.offset - pos));
        out.append('<').append(s.name).append(':').append(lengthOf(s.data));
        if (!s.type.isEmpty())
            out.append(':').append(s.type);
        out.append('>').append(s.data).append(s.after);
        pos = s.offset + s.removed;
    }
    out.append(QByteArrayView(b.constData() + pos, b.size() - pos));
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

// A hidden file beside the log, ".NAME.quorlet-XXXXXX", locked (flock) for as long as this object
// lives: the lock tells a write in progress from the leftover of a writer that was killed, which the
// next write removes (removeLeftovers).
class Temporary
{
public:
    Temporary() = default;
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;
    ~Temporary() { release(); }

    // Makes the file holding `bytes`, on disk before this returns. False on failure (errno set).
    bool write(const QByteArray& target, const QByteArray& bytes, mode_t mode)
    {
        release();
        const qsizetype slash = target.lastIndexOf('/');
        const QByteArray pattern = target.left(slash + 1) + '.' + target.mid(slash + 1) + ".quorlet-XXXXXX";
        // A cleaner may take a file in the moment between its making and its locking: then another.
        for (int attempt = 0; attempt < 10; ++attempt) {
            m_name = pattern;
            m_fd = ::mkostemp(m_name.data(), O_CLOEXEC);
            if (m_fd < 0)
                return false;
            struct stat st;
            if (::flock(m_fd, LOCK_EX) != 0 || ::fstat(m_fd, &st) != 0) {
                release();
                return false;
            }
            if (st.st_nlink > 0)
                break;
            ::close(m_fd);
            m_fd = -1;
        }
        if (m_fd < 0) {
            errno = EAGAIN;
            return false;
        }
        if (!writeAllTo(m_fd, bytes) || ::fchmod(m_fd, mode) != 0 || ::fsync(m_fd) != 0) {
            const int saved = errno;
            remove();
            errno = saved;
            return false;
        }
        return true;
    }

    const QByteArray& name() const { return m_name; }

    // Unlinks the file, if it is still there under its name.
    void remove()
    {
        if (m_fd >= 0)
            ::unlink(m_name.constData());
        release();
    }

    // Ends the lock: after the file took the log's name, or was removed.
    void release()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    QByteArray m_name;
    int m_fd = -1;
};

// Removes the temporary files of earlier writes of `target` that no writer holds any more: those a
// killed or crashed write left. A live writer's lock keeps its own.
void removeLeftovers(const QByteArray& target)
{
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash <= 0 ? QByteArray("/") : target.left(slash);
    const QString prefix = QFile::decodeName('.' + target.mid(slash + 1) + ".quorlet-");
    const QStringList names =
        QDir(QFile::decodeName(folder)).entryList({prefix + QStringLiteral("??????")}, QDir::Files | QDir::Hidden);
    for (const QString& name : names) {
        const QByteArray path = folder + '/' + QFile::encodeName(name);
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat held;
        struct stat now;
        // Only a regular file of this user's that nobody holds, and still the file under that name.
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::getuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(path.constData(), &now) == 0 && now.st_dev == held.st_dev &&
            now.st_ino == held.st_ino)
            ::unlink(path.constData());
        ::close(fd);
    }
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
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || st.st_dev != identity.device ||
        st.st_ino != identity.inode)
        return false;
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
    Temporary copy;
    if (!copy.write(target, original, mode))
        return systemError(failed, errno);
    struct stat st;
    if (::link(copy.name().constData(), backup.constData()) == 0) {
        *made = true;
    } else if (errno != EEXIST && ::lstat(backup.constData(), &st) != 0) {
        // No links on this file system: the copy takes the name, as long as none has it.
        if (::rename(copy.name().constData(), backup.constData()) != 0) {
            const int saved = errno;
            copy.remove();
            return systemError(failed, saved);
        }
        *made = true;
        return {};
    }
    copy.remove();
    return {};
}

} // namespace

QByteArray applyEdits(const LogFile& log, const QList<RecordEdit>& edits, QString* error)
{
    if (error)
        error->clear();
    return log.format == LogFormat::Adi ? applyAdiEdits(log, edits) : applyAdxEdits(log, edits, error);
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

    removeLeftovers(target);
    Temporary temporary;
    if (!temporary.write(target, bytes, mode))
        return systemError(QStringLiteral("cannot write %1").arg(log.path), errno);
    bool backupMade = false;
    QString error = keepBackup(target, log.bytes, mode, &backupMade);
    // A program that wrote the log while the new one was being written has the last word.
    if (error.isEmpty() && !sameAsRead(canonical, log, false))
        error = changed;
    if (error.isEmpty() && ::rename(temporary.name().constData(), target.constData()) != 0)
        error = systemError(QStringLiteral("cannot write %1").arg(log.path), errno);
    if (!error.isEmpty()) {
        temporary.remove();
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
    QString error;
    const QByteArray bytes = applyEdits(log, markSentEdits(records, date, via), &error);
    if (!error.isEmpty())
        return QStringLiteral("cannot mark the QSOs in %1: %2").arg(log.path, error);
    return writeBack(log, bytes);
}

} // namespace quorlet::adif
