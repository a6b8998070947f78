// A reply of either XML service as the sessions read it: through the bounded reader, the record and
// its mapping onto the envelope; the input taken as a typed callsign as well. Checked: a refused
// reply leaves nothing else behind, a reply with a document type declaration is always refused, a
// result is Found exactly when it has an address and has a reason otherwise, QSL answers only use
// the QRZ page's words, and a home callsign is one of the typed parts.

#include "site/HamQthReply.h"
#include "site/HomeCallsign.h"
#include "site/QrzXmlReply.h"

#include <QByteArray>
#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char* why)
{
    std::fprintf(stderr, "fuzz_xml_replies: %s\n", why);
    std::abort();
}

void checkResult(const quorlet::LookupResult& result)
{
    using S = quorlet::LookupResult::Status;
    if ((result.status == S::Found) != result.address.has_value())
        fail("Found and an address do not go together");
    if ((result.status == S::Found) == !result.reason.isEmpty())
        fail("a reason for Found, or none for a failure");
    if (result.qsl) {
        for (const QString& word : {result.qsl->byMail, result.qsl->byEqsl, result.qsl->lotw}) {
            if (!word.isEmpty() && word != QLatin1String("Yes") && word != QLatin1String("No"))
                fail("a QSL answer in words the QRZ page does not use");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray body = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const bool hasDoctype = body.contains("<!DOCTYPE");

    const quorlet::HamQthReply hamQth = quorlet::parseHamQthReply(body);
    if (!hamQth.problem.isEmpty() && (hamQth.hasRecord || !hamQth.sessionId.isEmpty() || !hamQth.error.isEmpty()))
        fail("a refused HamQTH reply left fields behind");
    if (hasDoctype && hamQth.problem.isEmpty())
        fail("a HamQTH reply with a document type declaration was read");
    checkResult(quorlet::hamQthLookupResult(hamQth));

    const quorlet::QrzXmlReply qrz = quorlet::parseQrzXmlReply(body);
    if (!qrz.problem.isEmpty() && (qrz.hasRecord || !qrz.key.isEmpty() || !qrz.error.isEmpty()))
        fail("a refused QRZ XML reply left fields behind");
    if (hasDoctype && qrz.problem.isEmpty())
        fail("a QRZ XML reply with a document type declaration was read");
    checkResult(quorlet::qrzXmlLookupResult(qrz));

    if (size <= 64) {
        const QString typed = QString::fromUtf8(body);
        const QString home = quorlet::homeCallsign(typed);
        if (!home.isEmpty() && !typed.trimmed().toUpper().split(u'/').contains(home))
            fail("the home callsign is not one of the typed parts");
    }
    return 0;
}
