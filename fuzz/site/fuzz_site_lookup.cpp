// A lookup page as the site session reads it, through the whole extraction. On texts short enough
// for the regular expressions to finish, the linear searches must capture exactly what the
// patterns they stand for capture.

#include "site/LookupExtraction.h"
#include "site/ResponseText.h"

#include <QByteArray>
#include <QRegularExpression>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

// Backtracking through the patterns' ".*" wrappers grows fast with the length; well below this the
// engine always finishes inside its match limit.
constexpr qsizetype kCompareUpTo = 1024;

void sameAsPattern(const char* name, const QRegularExpression& pattern, const std::optional<QStringList>& found,
                   const QString& text)
{
    const QRegularExpressionMatch match = pattern.match(text);
    bool same = match.hasMatch() == found.has_value();
    for (int i = 1; same && found && i < found->size(); ++i)
        same = match.captured(i) == found->at(i);
    if (same)
        return;
    std::fprintf(stderr, "fuzz_site_lookup: the %s search differs from its pattern\n", name);
    for (int i = 1; i <= pattern.captureCount(); ++i)
        std::fprintf(stderr, "  group %d: pattern \"%s\", search \"%s\"\n", i, qPrintable(match.captured(i)),
                     found ? qPrintable(found->value(i)) : "(no match)");
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray body = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = quorlet::joinResponseLines(quorlet::decodeResponseLines(body));

    quorlet::LookupResult result;
    quorlet::parseLookupResponse(text, result);

    if (text.size() <= kCompareUpTo) {
        sameAsPattern("calldata", quorlet::calldataRegex(), quorlet::searchCalldata(text), text);
        sameAsPattern("detail", quorlet::detailRegex(), quorlet::searchDetail(text), text);
        // The address and QSL patterns read blocks whose CR LF pairs are gone.
        const QString block = quorlet::removeCrLf(text);
        sameAsPattern("address", quorlet::addressRegex(), quorlet::searchAddress(block), block);
        sameAsPattern("QSL", quorlet::qslRegex(), quorlet::searchQsl(block), block);
    }
    return 0;
}
