#include "site/LookupExtraction.h"

#include <QList>

#include <algorithm>
#include <vector>

namespace quorlet {

namespace {

constexpr auto kCaseDot = QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption |
                          QRegularExpression::UseUnicodePropertiesOption;
constexpr auto kCaseMultiDot = kCaseDot | QRegularExpression::MultilineOption;

// Literal pieces of the patterns, as written there. None of them can overlap another occurrence
// of itself, so a left-to-right search for non-overlapping occurrences finds every place one occurs.
const QString kBeginCalldata = QStringLiteral("begin calldata");
const QString kEndCalldata = QStringLiteral("end calldata");
const QString kBeginDetail = QStringLiteral("begin detail");
const QString kEndDetail = QStringLiteral("end detail");
const QString kNameOpen = QStringLiteral(R"(<p class="m0">)");
const QString kCallsignSpan = QStringLiteral(R"(<span class="csgnl none">, )");
const QString kSpanEnd = QStringLiteral(R"(</span><br />)");
const QString kBreak = QStringLiteral(R"(<br/>)");
const QString kParagraphEnd = QStringLiteral(R"(</p>)");
const QString kQslInfo = QStringLiteral(R"(QSL Info</td><td class="dw">)");
const QString kCellEnd = QStringLiteral(R"(</td>)");
const QString kQslByMail = QStringLiteral(R"(QSL by Mail?</td><td class="dw">)");
const QString kMarginSpan = QStringLiteral(R"(<span style="margin)");
const QString kQslByEqsl = QStringLiteral(R"(QSL by eQSL?</td><td class="dw">)");
const QString kUsesLotw = QStringLiteral(R"(Uses LOTW?</td><td class="dw">)");

struct Span
{
    qsizetype start = 0;
    qsizetype end = 0;
    // For the name stage: where the name group lies inside the span.
    qsizetype innerStart = 0;
    qsizetype innerEnd = 0;
};
using Spans = QList<Span>;

char16_t foldChar(char16_t c)
{
    if (c >= u'A' && c <= u'Z')
        return char16_t(c + (u'a' - u'A'));
    if (c == u'\u212A') // KELVIN SIGN
        return u'k';
    if (c == u'\u017F') // LATIN SMALL LETTER LONG S
        return u's';
    return c;
}

// Every place each of a few literals (ASCII) occurs in a text, compared as the patterns compare
// them. One pass over the text, folded a window at a time (a folded copy of a page of megabytes
// would cost more in fresh memory than the search itself); in each window a vectorised search for
// the literals' first characters finds the candidates.
class Occurrences
{
public:
    Occurrences(const QString& text, const QList<QString>& literals) : text(text), m_originals(literals)
    {
        qsizetype longest = 0;
        QList<std::pair<char16_t, QList<qsizetype>>> byFirst; // first character → literals
        for (const QString& literal : literals) {
            const QString needle = foldCaseForPatterns(literal);
            const char16_t first = needle.front().unicode();
            auto it = std::find_if(byFirst.begin(), byFirst.end(), [first](const auto& g) { return g.first == first; });
            if (it == byFirst.end())
                byFirst.append({first, {m_literals.size()}});
            else
                it->second.append(m_literals.size());
            m_literals.append(needle);
            longest = std::max(longest, needle.size());
        }
        m_spans.resize(m_literals.size());
        QList<qsizetype> resumeAt(m_literals.size(), 0); // where the next occurrence may start

        std::vector<char16_t> window(size_t(std::min(kSearchWindow + longest, text.size())));
        const auto* source = reinterpret_cast<const char16_t*>(text.constData());
        for (qsizetype start = 0; start < text.size(); start += kSearchWindow) {
            // Read with enough of the next window to complete a match that starts in this one.
            const qsizetype length = std::min(kSearchWindow + longest - 1, text.size() - start);
            std::transform(source + start, source + start + length, window.begin(), foldChar);
            const QStringView folded(window.data(), length);
            for (const auto& [first, indexes] : byFirst) {
                for (qsizetype at = folded.indexOf(QChar(first)); at >= 0 && at < kSearchWindow;
                     at = folded.indexOf(QChar(first), at + 1)) {
                    for (const qsizetype i : indexes) {
                        const QString& needle = m_literals.at(i);
                        if (start + at < resumeAt[i] || at + needle.size() > length ||
                            !std::equal(needle.cbegin(), needle.cend(), folded.begin() + at))
                            continue;
                        m_spans[i].append({start + at, start + at + needle.size(), 0, 0});
                        resumeAt[i] = start + at + needle.size();
                    }
                }
            }
        }
    }

    const Spans& of(const QString& literal) const
    {
        const qsizetype i = m_originals.indexOf(literal);
        Q_ASSERT(i >= 0);
        return m_spans.at(i);
    }

    const QString& text;

private:
    QList<QString> m_originals;
    QList<QString> m_literals;
    QList<Spans> m_spans;
};

// One piece of a pattern of the form ".* P1 gap P2 gap ... Pn .*" (dot matches newline), and
// whether the gap in front of it is lazy (".*?") or greedy (".*").
struct Stage
{
    Spans spans; // in text order, not overlapping
    bool lazyGap = false;
};

// The spans a backtracking engine settles on for such a pattern, or nothing when it does not
// match. Whether the pieces from stage i on can still match is monotone in the position they
// start from, so a greedy gap takes the last span of its stage from which the rest can match, and
// a lazy gap the first span at or after the end of the previous piece.
std::optional<QList<Span>> matchChain(const QList<Stage>& stages)
{
    const qsizetype n = stages.size();
    // latest[i]: index of the last span of stage i from which stages i..n-1 can match.
    QList<qsizetype> latest(n, -1);
    for (qsizetype i = n - 1; i >= 0; --i) {
        const Spans& spans = stages[i].spans;
        if (i == n - 1) {
            latest[i] = spans.size() - 1;
        } else {
            const qsizetype limit = stages[i + 1].spans[latest[i + 1]].start;
            const auto it = std::upper_bound(spans.cbegin(), spans.cend(), limit,
                                             [](qsizetype pos, const Span& s) { return pos < s.end; });
            latest[i] = (it - spans.cbegin()) - 1;
        }
        if (latest[i] < 0)
            return std::nullopt;
    }

    QList<Span> chosen;
    qsizetype position = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const Spans& spans = stages[i].spans;
        qsizetype index = latest[i];
        if (stages[i].lazyGap) {
            const auto it = std::lower_bound(spans.cbegin(), spans.cend(), position,
                                             [](const Span& s, qsizetype pos) { return s.start < pos; });
            index = it - spans.cbegin();
            if (index > latest[i])
                return std::nullopt; // cannot happen while the rest can match; kept as a guard
        }
        if (index < 0 || spans[index].start < position)
            return std::nullopt;
        chosen.append(spans[index]);
        position = spans[index].end;
    }
    return chosen;
}

QString between(const QString& text, const Span& from, const Span& to)
{
    return text.mid(from.end, to.start - from.end);
}

// ".*(open)(.*)(close).*": group 2 runs from the last opening marker that an ending marker
// follows to the last ending marker.
std::optional<QStringList> searchMarkerBlock(const Occurrences& found, const QString& open, const QString& close)
{
    const QString& text = found.text;
    const auto chain = matchChain({{found.of(open), false}, {found.of(close), false}});
    if (!chain)
        return std::nullopt;
    const Span& b = chain->at(0);
    const Span& e = chain->at(1);
    return QStringList{QString(), text.mid(b.start, b.end - b.start), between(text, b, e),
                       text.mid(e.start, e.end - e.start)};
}

// The name stage of the address pattern, '<p class="m0">([^<]*)<span class="csgnl none">, ': the
// name runs to the next "<", where the callsign span must start.
Spans nameSpans(const Occurrences& found)
{
    const QString& text = found.text;
    const Spans& opens = found.of(kNameOpen);
    const Spans& callsigns = found.of(kCallsignSpan);
    Spans spans;
    for (const Span& open : opens) {
        const qsizetype tag = text.indexOf(u'<', open.end);
        if (tag < 0)
            break;
        const auto it = std::lower_bound(callsigns.cbegin(), callsigns.cend(), tag,
                                         [](const Span& s, qsizetype pos) { return s.start < pos; });
        if (it != callsigns.cend() && it->start == tag)
            spans.append({open.start, it->end, open.end, tag});
    }
    return spans;
}

QString extracted(const QString& group)
{
    return trim(decodeHtmlEntities(group));
}

} // namespace

const QRegularExpression& calldataRegex()
{
    static const QRegularExpression re(QStringLiteral(".*(begin calldata)(.*)(end calldata).*"), kCaseDot);
    return re;
}

const QRegularExpression& detailRegex()
{
    static const QRegularExpression re(QStringLiteral(".*(begin detail)(.*)(end detail).*"), kCaseDot);
    return re;
}

const QRegularExpression& addressRegex()
{
    static const QRegularExpression re(
        QStringLiteral(
            R"re(.*<p class="m0">([^<]*)<span class="csgnl none">, (.*?)</span><br />(.*?)<br/>(.*?)<br/>(.*?)</p>.*)re"),
        kCaseMultiDot);
    return re;
}

const QRegularExpression& qslRegex()
{
    static const QRegularExpression re(
        QStringLiteral(R"re(.*QSL Info</td><td class="dw">(.*?)</td>.*QSL by Mail\?</td><td class="dw">(.*?))re"
                       R"re(<span style="margin.*QSL by eQSL\?</td><td class="dw">(.*?)<span style="margin.*)re"
                       R"re(Uses LOTW\?</td><td class="dw">(.*?)<span style="margin.*)re"),
        kCaseMultiDot);
    return re;
}

const QRegularExpression& loginFailureRegex()
{
    static const QRegularExpression re(QStringLiteral(".*username or password incorrect.*"),
                                       QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption |
                                           QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

QString foldCaseForPatterns(const QString& text)
{
    QString folded(text.size(), Qt::Uninitialized);
    const auto* from = reinterpret_cast<const char16_t*>(text.constData());
    std::transform(from, from + text.size(), reinterpret_cast<char16_t*>(folded.data()), foldChar);
    return folded;
}

std::optional<QStringList> searchCalldata(const QString& text)
{
    return searchMarkerBlock(Occurrences(text, {kBeginCalldata, kEndCalldata}), kBeginCalldata, kEndCalldata);
}

std::optional<QStringList> searchDetail(const QString& text)
{
    return searchMarkerBlock(Occurrences(text, {kBeginDetail, kEndDetail}), kBeginDetail, kEndDetail);
}

std::optional<QStringList> searchAddress(const QString& text)
{
    const Occurrences found(text, {kNameOpen, kCallsignSpan, kSpanEnd, kBreak, kParagraphEnd});
    const Spans& breaks = found.of(kBreak);
    const auto chain = matchChain({{nameSpans(found), false},
                                   {found.of(kSpanEnd), true},
                                   {breaks, true},
                                   {breaks, true},
                                   {found.of(kParagraphEnd), true}});
    if (!chain)
        return std::nullopt;
    const auto& c = *chain;
    const Span& name = c[0];
    return QStringList{QString(),
                       text.mid(name.innerStart, name.innerEnd - name.innerStart),
                       between(text, c[0], c[1]),
                       between(text, c[1], c[2]),
                       between(text, c[2], c[3]),
                       between(text, c[3], c[4])};
}

std::optional<QStringList> searchQsl(const QString& text)
{
    const Occurrences found(text, {kQslInfo, kCellEnd, kQslByMail, kMarginSpan, kQslByEqsl, kUsesLotw});
    const Spans& margins = found.of(kMarginSpan);
    const auto chain = matchChain({{found.of(kQslInfo), false},
                                   {found.of(kCellEnd), true},
                                   {found.of(kQslByMail), false},
                                   {margins, true},
                                   {found.of(kQslByEqsl), false},
                                   {margins, true},
                                   {found.of(kUsesLotw), false},
                                   {margins, true}});
    if (!chain)
        return std::nullopt;
    const auto& c = *chain;
    return QStringList{QString(), between(text, c[0], c[1]), between(text, c[2], c[3]), between(text, c[4], c[5]),
                       between(text, c[6], c[7])};
}

QString trim(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

QString decodeHtmlEntities(const QString& text)
{
    if (!text.contains(u'&'))
        return text;

    // Longer than any reference worth decoding ("&#x10FFFF;" with a few leading zeros).
    constexpr qsizetype kMaxReference = 16;
    QString out;
    out.reserve(text.size());
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        if (c != u'&') {
            out.append(c);
            continue;
        }
        const qsizetype semicolon = text.indexOf(u';', i + 1);
        if (semicolon < 0 || semicolon - i > kMaxReference) {
            out.append(c);
            continue;
        }
        const QStringView name = QStringView(text).sliced(i + 1, semicolon - i - 1);
        bool known = true;
        if (name.startsWith(u'#')) {
            QStringView digits = name.sliced(1);
            int base = 10;
            if (digits.startsWith(u'x') || digits.startsWith(u'X')) {
                digits = digits.sliced(1);
                base = 16;
            }
            char32_t code = 0;
            known = !digits.isEmpty();
            for (const QChar d : digits) {
                const int value = d.isDigit() && d.unicode() < 128       ? d.unicode() - '0'
                                  : base == 16 && d >= u'a' && d <= u'f' ? d.unicode() - 'a' + 10
                                  : base == 16 && d >= u'A' && d <= u'F' ? d.unicode() - 'A' + 10
                                                                         : -1;
                if (value < 0) {
                    known = false;
                    break;
                }
                code = std::min<char32_t>(code * base + value, 0x110000);
            }
            if (known) {
                // As a browser does: NUL, surrogates and numbers past Unicode become U+FFFD.
                if (code == 0 || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
                    code = 0xFFFD;
                out.append(QString::fromUcs4(&code, 1));
            }
        } else if (name == u"amp") {
            out.append(u'&');
        } else if (name == u"lt") {
            out.append(u'<');
        } else if (name == u"gt") {
            out.append(u'>');
        } else if (name == u"quot") {
            out.append(u'"');
        } else if (name == u"apos") {
            out.append(u'\'');
        } else if (name == u"nbsp") {
            out.append(QChar(0x00A0));
        } else {
            known = false;
        }
        if (known)
            i = semicolon;
        else
            out.append(c);
    }
    return out;
}

QString removeCrLf(const QString& text)
{
    QString out = text;
    out.remove(QStringLiteral("\r\n"));
    return out;
}

std::optional<StationAddress> parseAddressBlock(const QString& block)
{
    const auto groups = searchAddress(removeCrLf(block));
    if (!groups)
        return std::nullopt;
    // Group 2, the text after the comma in the callsign span, is not used.
    return StationAddress{extracted(groups->at(1)), extracted(groups->at(3)), extracted(groups->at(4)),
                          extracted(groups->at(5))};
}

QslInfo parseDetailBlock(const QString& block)
{
    const auto groups = searchQsl(removeCrLf(block));
    if (!groups)
        return {};
    return QslInfo{extracted(groups->at(1)), extracted(groups->at(2)), extracted(groups->at(3)),
                   extracted(groups->at(4))};
}

bool parseLookupResponse(const QString& text, LookupResult& result)
{
    result = {};
    if (!text.contains(kBeginCalldata, Qt::CaseSensitive))
        return false;
    const Occurrences found(text, {kBeginCalldata, kEndCalldata, kBeginDetail, kEndDetail});
    if (const auto calldata = searchMarkerBlock(found, kBeginCalldata, kEndCalldata))
        result.address = parseAddressBlock(calldata->at(2));
    if (const auto detail = searchMarkerBlock(found, kBeginDetail, kEndDetail))
        result.qsl = parseDetailBlock(detail->at(2));
    return true;
}

bool isLoginRejected(const QString& text)
{
    return loginFailureRegex().match(text).hasMatch();
}

} // namespace quorlet
