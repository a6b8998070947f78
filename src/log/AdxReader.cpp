#include "log/LogReader.h"

#include "log/LogText.h"

#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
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

ReadResult readLog(const QString& path)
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
    r.log.path = path;
    if (r.ok()) {
        r.log.identity.device = st.st_dev;
        r.log.identity.inode = st.st_ino;
        r.log.identity.size = bytes.size();
        r.log.identity.modified = modified;
    }
    return r;
}

} // namespace quorlet::adif
