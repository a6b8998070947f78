// A response body as the site session reads it: decoded into lines and joined again for the readers
// of the page. Checked against a plain split of the decoded text, and for being stable when read again.

#include "site/LookupExtraction.h"
#include "site/ResponseText.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char* why)
{
    std::fprintf(stderr, "fuzz_site_response: %s\n", why);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray body = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList lines = quorlet::decodeResponseLines(body);

    // The same lines by the plainest means: skip a byte-order mark, split at every line break, and
    // drop the empty piece after a break at the very end.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    const QString decoded = QString::fromUtf8(body.startsWith("\xEF\xBB\xBF") ? body.sliced(3) : body);
    QStringList expected = decoded.split(lineBreak);
    if (expected.constLast().isEmpty())
        expected.removeLast();
    if (lines != expected)
        fail("lines differ from a plain split of the body");

    const QString text = quorlet::joinResponseLines(lines);
    qsizetype length = 0;
    for (const QString& line : lines)
        length += line.size() + 2;
    if (text.size() != length || (!lines.isEmpty() && !text.endsWith(QLatin1String("\r\n"))))
        fail("joined text is not every line followed by CR LF");
    // Read again, the text gives the same lines; unless its first line starts with a byte-order
    // mark, which the second reading takes for the body's own.
    if (!lines.value(0).startsWith(QChar(0xFEFF)) && quorlet::decodeResponseLines(text.toUtf8()) != lines)
        fail("joined text read again gives other lines");

    // A login answer is read from the same text.
    (void)quorlet::isLoginRejected(text);
    return 0;
}
