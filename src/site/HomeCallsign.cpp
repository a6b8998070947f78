#include "site/HomeCallsign.h"

#include <QRegularExpression>
#include <QStringList>

namespace quorlet {

namespace {

// An optional leading digit, one to three letters, the digits of the prefix and call area, and the
// suffix: W1ABC, 3D2AG, 9A1A, 2E0ABC, 4U1ITU, TM2024XYZ, K1A.
const QRegularExpression& callShape()
{
    static const QRegularExpression re(QStringLiteral("^[0-9]?[A-Z]{1,3}[0-9]{1,4}([A-Z]{1,5})$"));
    return re;
}

} // namespace

QString homeCallsign(const QString& typed)
{
    const QString text = typed.trimmed().toUpper();
    static const QRegularExpression allowed(QStringLiteral("^[A-Z0-9/]{1,32}$"));
    if (!allowed.match(text).hasMatch())
        return {};
    const QStringList parts = text.split(u'/');
    if (parts.size() > 3)
        return {};

    QString best;
    qsizetype bestSuffix = -1;
    for (const QString& part : parts) {
        if (part.isEmpty())
            return {};
        const QRegularExpressionMatch match = callShape().match(part);
        if (!match.hasMatch())
            continue; // a designator: DL, P, MM, QRP, 3D2, KH6, 4
        const qsizetype suffix = match.capturedLength(1);
        if (suffix > bestSuffix || (suffix == bestSuffix && part.size() < best.size())) {
            best = part;
            bestSuffix = suffix;
        }
    }
    return best;
}

} // namespace quorlet
