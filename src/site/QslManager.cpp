#include "site/QslManager.h"

#include "site/LookupExtraction.h"

#include <QRegularExpression>
#include <QStringList>

namespace quorlet {

namespace {

// An amateur callsign as managers use them: a prefix of one to three letters or digits, one digit, then
// a suffix ending in a letter (W1AW, 2E0ABC, 3DA0RU, VP2EAA, 4U1UN). Words such as SAE, OQRS, LOTW and
// numbers such as 73 or 2024 do not match.
bool isCallsign(const QString& word)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Z0-9]{1,3}[0-9][A-Z0-9]{0,3}[A-Z]$"));
    return pattern.match(word).hasMatch();
}

// Words that may stand between the marker and the manager's callsign: "via QSL manager K1ABC",
// "QSL via home call DL1ABC".
bool isFiller(const QString& word)
{
    static const QStringList fillers = {QStringLiteral("QSL"),  QStringLiteral("MGR"),   QStringLiteral("MANAGER"),
                                        QStringLiteral("HOME"), QStringLiteral("CALL"),  QStringLiteral("CALLSIGN"),
                                        QStringLiteral("MY"),   QStringLiteral("THE"),   QStringLiteral("TO"),
                                        QStringLiteral("IS"),   QStringLiteral("QSLMGR")};
    return fillers.contains(word);
}

bool isMarker(const QString& word)
{
    return word == QLatin1String("VIA") || word == QLatin1String("MGR") || word == QLatin1String("MANAGER") ||
           word == QLatin1String("QSLMGR");
}

// The route's words in upper case, without tags, punctuation or a possessive "'s".
QStringList wordsOf(const QString& route)
{
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    // Unicode white space, so that a no-break space separates words too.
    static const QRegularExpression separators(QStringLiteral("[\\s,;:/&()\\[\\]{}\"!?|+=]+"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression possessive(QStringLiteral("['\u2019]S$"));
    QString text = decodeHtmlEntities(QString(route).replace(tag, QStringLiteral(" "))).toUpper();
    QStringList words;
    for (QString word : text.split(separators, Qt::SkipEmptyParts)) {
        word.remove(possessive);
        // A sentence's full stop or a dash stuck to a word is not part of a callsign.
        while (!word.isEmpty() && (word.back() == u'.' || word.back() == u'-'))
            word.chop(1);
        while (!word.isEmpty() && (word.front() == u'.' || word.front() == u'-'))
            word.remove(0, 1);
        if (!word.isEmpty())
            words.append(word);
    }
    return words;
}

} // namespace

std::optional<QString> qslManagerCallsign(const QString& route)
{
    const QStringList words = wordsOf(route);
    // A manager field holds the callsign alone, or with a label: "EA5XX", "QSL: EA5XX".
    QStringList meaningful = words;
    meaningful.removeIf(isFiller);
    if (meaningful.size() == 1 && isCallsign(meaningful.front()))
        return meaningful.front();
    // Otherwise only a callsign a marker points at counts: "73 de DL1ABC" names the station itself,
    // and "via bureau" names no one, though a later "or via M0OXO" may.
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (!isMarker(words[i]))
            continue;
        qsizetype next = i + 1;
        while (next < words.size() && isFiller(words[next]))
            ++next;
        if (next < words.size() && isCallsign(words[next]))
            return words[next];
    }
    return std::nullopt;
}

} // namespace quorlet
