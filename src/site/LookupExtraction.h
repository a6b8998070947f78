#pragma once

#include "core/ISiteSession.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorlet {

// How a lookup page is read. The page is never parsed as HTML: only the markers and tag sequences
// of the patterns below count, so a change of the site's markup is met by changing them.
//
// The patterns open and close with ".*" and are matched with dot-matches-newline on. On a page of
// megabytes, PCRE's backtracking through those wrappers and the lazy groups goes quadratic (or
// worse) and then gives up at its match limit. So the search*() functions below reach the very
// groups the patterns capture by a linear search for the literal pieces; the regular expressions
// stay here as the reference they are tested against.

// ".*(begin calldata)(.*)(end calldata).*", ignore case, dot matches newline.
const QRegularExpression& calldataRegex();
// ".*(begin detail)(.*)(end detail).*", ignore case, dot matches newline.
const QRegularExpression& detailRegex();
// The station's name and address lines; ignore case, multi-line, dot matches newline. The name
// group takes any text up to the next tag, so that names such as "J. O'Brien-Smith" match.
const QRegularExpression& addressRegex();
// The four QSL answers; ignore case, multi-line, dot matches newline.
const QRegularExpression& qslRegex();
// The site's answer to a wrong user name or password; ignore case, multi-line.
const QRegularExpression& loginFailureRegex();

// The search reads the text in windows of this many characters.
constexpr qsizetype kSearchWindow = 64 * 1024;

// The groups the named pattern captures on `text`, at index 1..n (index 0 is left empty), or
// nothing when the pattern does not match. Same result as the regular expression, in linear time.
std::optional<QStringList> searchCalldata(const QString& text);
std::optional<QStringList> searchDetail(const QString& text);
std::optional<QStringList> searchAddress(const QString& text);
std::optional<QStringList> searchQsl(const QString& text);

// The text with every character that the patterns' caseless matching takes for an ASCII letter
// replaced by that letter in lower case: A-Z, and KELVIN SIGN and LONG S, which PCRE matches to
// "k" and "s". Same length and positions as the text.
QString foldCaseForPatterns(const QString& text);

// Removes every leading and trailing character whose code is 32 or less.
QString trim(const QString& text);
// Decodes the character references &amp; &lt; &gt; &quot; &apos; &nbsp; &#NNN; and &#xHH; in one
// pass. Anything else that starts with "&" stays as written.
QString decodeHtmlEntities(const QString& text);
// Removes every CR LF pair.
QString removeCrLf(const QString& text);

// The envelope fields in a calldata block, or nothing when the address pattern does not match.
std::optional<StationAddress> parseAddressBlock(const QString& block);
// The QSL answers in a detail block; all empty when the QSL pattern does not match.
QslInfo parseDetailBlock(const QString& block);
// Reads a whole lookup page (the response lines, each followed by CR LF) into `result`. Returns
// false, leaving `result` empty, when the page does not contain "begin calldata" in lower case.
bool parseLookupResponse(const QString& text, LookupResult& result);

// True when a login answer is the site's "username or password incorrect" page.
bool isLoginRejected(const QString& text);

} // namespace quorlet
