#include "log/LogReader.h"

#include "log/LogText.h"

#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <sys/mman.h>
#include <sys/stat.h>

namespace quorlet::adif {

namespace {

bool isElement(const QXmlStreamReader& xml, QStringView name)
{
    return xml.name().compare(name, Qt::CaseInsensitive) == 0;
}

// The key an .adx field is found by, the same as the .adi name of that field.
QString adxFieldName(const AdxElement& e, bool inHeader)
{
    if (e.name.compare(u"APP", Qt::CaseInsensitive) == 0)
        return (QStringLiteral("APP_") + e.attributes.value(QLatin1String("PROGRAMID")).toString() + u'_' +
                e.attributes.value(QLatin1String("FIELDNAME")).toString())
            .toUpper();
    if (e.name.compare(u"USERDEF", Qt::CaseInsensitive) == 0) {
        if (inHeader) // a definition: <USERDEF FIELDID="n">NAME</USERDEF>, as USERDEFn in the tagged form
            return QStringLiteral("USERDEF") + e.attributes.value(QLatin1String("FIELDID")).toString();
        return e.attributes.value(QLatin1String("FIELDNAME")).toString().toUpper();
    }
    return e.name.toUpper();
}

void readFields(QXmlStreamReader& xml, LogRecord& into, bool inHeader, LogText& text, NameTable& names)
{
    while (xml.readNextStartElement()) {
        AdxItem item;
        item.element.name = xml.name().toString();
        item.element.attributes = xml.attributes();
        item.text = xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (xml.hasError())
            return;
        LogField f;
        f.name = names.number(adxFieldName(item.element, inHeader));
        f.item = static_cast<int>(text.items.size());
        text.items.append(std::move(item));
        into.fields.append(f);
    }
}

} // namespace

ReadResult parseAdx(const QByteArray& bytes)
{
    ReadResult r;
    r.log.format = LogFormat::Adx;
    r.log.bytes = bytes;
    const auto text = std::make_shared<LogText>();
    text->bytes = bytes;
    NameTable names(*text);
    r.log.header.text = text;
    QXmlStreamReader xml(bytes);
    if (xml.readNextStartElement()) {
        if (!isElement(xml, u"ADX")) {
            xml.raiseError(QStringLiteral("the document is <%1>, not <ADX>").arg(xml.name()));
        } else {
            while (xml.readNextStartElement()) {
                if (isElement(xml, u"HEADER")) {
                    r.log.hasHeader = true;
                    readFields(xml, r.log.header, true, *text, names);
                } else if (isElement(xml, u"RECORDS")) {
                    while (xml.readNextStartElement()) {
                        if (isElement(xml, u"RECORD")) {
                            LogRecord record;
                            record.text = text;
                            readFields(xml, record, false, *text, names);
                            r.log.records.append(std::move(record));
                        } else {
                            xml.skipCurrentElement();
                        }
                    }
                } else {
                    xml.skipCurrentElement();
                }
            }
        }
    }
    while (!xml.atEnd() && !xml.hasError()) // what follows the document must be nothing but comments and blanks
        xml.readNext();
    if (xml.hasError()) {
        r.line = static_cast<int>(xml.lineNumber());
        r.column = static_cast<int>(xml.columnNumber()) + 1;
        r.error = QStringLiteral("line %1, column %2: %3").arg(r.line).arg(r.column).arg(xml.errorString());
        r.log = LogFile();
        r.log.format = LogFormat::Adx;
    }
    return r;
}

namespace {

// Asks the kernel for huge pages behind the 2 MB-aligned part of a big buffer: faulting a log of tens
// of megabytes in 4 KB page by 4 KB page took a good part of its reading.
void adviseHugePages(char* data, qsizetype size)
{
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t huge = std::uintptr_t(2) << 20;
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(data) + huge - 1) & ~(huge - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + std::uintptr_t(size)) & ~(huge - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    Q_UNUSED(data);
    Q_UNUSED(size);
#endif
}

// The whole file; what it grew by while being read too.
bool readAll(QFile& file, QByteArray* bytes)
{
    const qint64 size = file.size();
    if (size <= 0 || size >= std::numeric_limits<qint32>::max()) {
        *bytes = file.readAll();
        return file.error() == QFileDevice::NoError;
    }
    *bytes = QByteArray(qsizetype(size), Qt::Uninitialized);
    adviseHugePages(bytes->data(), bytes->size());
    qint64 done = 0;
    while (done < size) {
        const qint64 n = file.read(bytes->data() + done, size - done);
        if (n < 0)
            return false;
        if (n == 0)
            break;
        done += n;
    }
    bytes->truncate(qsizetype(done));
    if (done == size)
        bytes->append(file.readAll());
    return file.error() == QFileDevice::NoError;
}

} // namespace

namespace {

// A file another program is writing may end in the middle of a record: the complete part ends with
// its last <EOR>. None when there is no <EOR>, or the part up to it does not read either (the fault is
// then in a record that was ended, not in one still being written).
std::optional<ReadResult> completePart(const QByteArray& bytes)
{
    for (qsizetype at = bytes.size() - 5; at >= 0; --at) {
        if (bytes[at] != '<' || bytes[at + 4] != '>' || bytes.mid(at + 1, 3).toUpper() != "EOR")
            continue;
        ReadResult r = parseAdi(bytes.first(at + 5));
        return r.ok() ? std::optional<ReadResult>(std::move(r)) : std::nullopt;
    }
    return std::nullopt;
}

ReadResult readFrom(const QString& path, bool* waiting)
{
    ReadResult r;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        r.error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return r;
    }
    const QFileInfo info(file);
    const QDateTime modified = info.lastModified();
    struct stat st;
    if (::fstat(file.handle(), &st) != 0) {
        r.error = QStringLiteral("cannot read %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return r;
    }
    QByteArray bytes;
    if (!readAll(file, &bytes)) {
        r.error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return r;
    }
    const bool xmlStart = bytes.left(64).trimmed().startsWith("<?xml") || bytes.startsWith("\xEF\xBB\xBF<?xml");
    const bool adx = path.endsWith(QStringLiteral(".adx"), Qt::CaseInsensitive) || xmlStart;
    r = adx ? parseAdx(bytes) : parseAdi(bytes);
    if (waiting && !r.ok() && !adx) {
        // The log's bytes stay those of the complete part: a write-back compares them with the file's
        // and refuses while the rest is not there.
        if (std::optional<ReadResult> part = completePart(bytes)) {
            r = std::move(*part);
            *waiting = true;
        }
    }
    r.log.path = path;
    if (r.ok()) {
        r.log.identity.device = st.st_dev;
        r.log.identity.inode = st.st_ino;
        r.log.identity.size = bytes.size();
        r.log.identity.modified = modified;
    }
    return r;
}

} // namespace

ReadResult readLog(const QString& path)
{
    return readFrom(path, nullptr);
}

ReadResult readLogSoFar(const QString& path, bool* waiting)
{
    *waiting = false;
    return readFrom(path, waiting);
}

} // namespace quorlet::adif
