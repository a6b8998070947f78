// A log as any program or hand may leave it, read as .adi and as .adx: each reader gives records or an
// error, and what it reads the writer writes back faithfully. Unchanged, an .adi file is the same
// bytes; with every QSO marked sent, it reads back with the marks and every other field as it was.
// The same for an .adx file, in an encoding it can be written back in.
#include "log/LogReader.h"
#include "log/LogWriter.h"

#include <cstdio>
#include <cstdlib>

using namespace quorlet::adif;

namespace {

[[noreturn]] void fail(const char* what, const QByteArray& detail)
{
    std::fprintf(stderr, "%s\n%s\n", what, detail.constData());
    std::abort();
}

QList<qsizetype> allRecords(const LogFile& log)
{
    QList<qsizetype> all;
    for (qsizetype i = 0; i < log.records.size(); ++i)
        all.append(i);
    return all;
}

bool isMark(const QString& name)
{
    return name == u"QSL_SENT" || name == u"QSLSDATE" || name == u"QSL_SENT_VIA";
}

QStringList unmarkedValues(const LogRecord& record)
{
    QStringList out;
    for (const LogField& f : record.fields) {
        const QString name = record.name(f);
        if (!isMark(name))
            out << name << record.value(f);
    }
    return out;
}

void checkAdi(const QByteArray& bytes)
{
    const ReadResult r = parseAdi(bytes);
    if (!r.ok()) {
        if (r.line < 1 || r.column < 1)
            fail("an error without a place:", r.error.toUtf8());
        return;
    }
    if (applyEdits(r.log, {}) != bytes)
        fail("written back unchanged, the file differs:", bytes);
    const QByteArray marked = applyEdits(r.log, markSentEdits(allRecords(r.log), QDate(2026, 12, 16), SentVia::Direct));
    const ReadResult again = parseAdi(marked);
    if (!again.ok())
        fail("the marked file does not read:", (again.error + u'\n').toUtf8() + marked);
    if (again.log.records.size() != r.log.records.size())
        fail("marking changed the number of records:", marked);
    for (qsizetype i = 0; i < r.log.records.size(); ++i) {
        const LogRecord& now = again.log.records[i];
        if (now.value(u"QSL_SENT") != u"Y" || now.value(u"QSLSDATE") != u"20261216" ||
            now.value(u"QSL_SENT_VIA") != u"D")
            fail("a record lacks its marks:", marked);
        if (unmarkedValues(now) != unmarkedValues(r.log.records[i]))
            fail("marking changed another field:", marked);
    }
}

void checkAdx(const QByteArray& bytes)
{
    const ReadResult r = parseAdx(bytes);
    if (!r.ok())
        return;
    QString error;
    const QByteArray unchanged = applyEdits(r.log, {}, &error);
    // An encoding that cannot be written back as it was is refused; elements the reader found and the
    // writer cannot are a fault.
    if (error.contains(QStringLiteral("not where they were read")))
        fail("the writer does not find the reader's elements:", bytes);
    if (!error.isEmpty())
        return;
    if (unchanged != bytes)
        fail("written back unchanged, the .adx file differs:", bytes);
    const QByteArray marked =
        applyEdits(r.log, markSentEdits(allRecords(r.log), QDate(2026, 12, 16), SentVia::Direct), &error);
    if (!error.isEmpty())
        fail("an .adx file written back unchanged cannot be marked:", (error + u'\n').toUtf8() + bytes);
    const ReadResult again = parseAdx(marked);
    if (!again.ok())
        fail("the marked .adx does not read:", (again.error + u'\n').toUtf8() + marked);
    if (again.log.records.size() != r.log.records.size())
        fail("marking changed the number of .adx records:", marked);
    for (qsizetype i = 0; i < r.log.records.size(); ++i) {
        const LogRecord& now = again.log.records[i];
        if (now.value(u"QSL_SENT") != u"Y" || now.value(u"QSLSDATE") != u"20261216" ||
            now.value(u"QSL_SENT_VIA") != u"D")
            fail("an .adx record lacks its marks:", marked);
        if (unmarkedValues(now) != unmarkedValues(r.log.records[i]))
            fail("marking changed another .adx field:", marked);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    checkAdi(bytes);
    checkAdx(bytes);
    return 0;
}
