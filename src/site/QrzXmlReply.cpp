#include "site/QrzXmlReply.h"

#include "site/PostalOrder.h"
#include "site/XmlReply.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <utility>

namespace quorlet {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("QrzXmlReply", text);
}

// How an attention line says what it is: care of, for the attention of (English, German).
const QRegularExpression& designationPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(?:c\s*/\s*o\b|\x{2105}|care\s+of\b|attn\b|att\b|attention\b|)"
                       R"(z\.?\s*hd\b|zu\s+h(?:ä|ae)nden\b)[\s.:,]*)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

// The words of a name as two spellings of it are compared: letter case, accents and punctuation
// do not count ("O'Brien" is "obrien", "Hložek" is "hlozek", "Fred L." is "fred l").
QStringList nameWords(const QString& text)
{
    QString kept;
    for (const QChar c : text.normalized(QString::NormalizationForm_KD)) {
        if (c.isLetterOrNumber())
            kept += c.toCaseFolded();
        else if (c.isMark() || c == u'\'' || c == u'\u2019')
            continue;
        else
            kept += u' ';
    }
    return kept.split(u' ', Qt::SkipEmptyParts);
}

// A word and another spelling of it: the same, or one of them its initial.
bool sameWord(const QString& a, const QString& b)
{
    return a == b || (a.size() == 1 && b.startsWith(a)) || (b.size() == 1 && a.startsWith(b));
}

// Whether two names name one person: the shorter's words are the longer's in order, some left out
// (a middle name, a nickname), with the same first word or its initial and the same last word.
bool samePerson(QStringList a, QStringList b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    if (a.size() > b.size())
        std::swap(a, b);
    if (!sameWord(a.first(), b.first()) || a.last() != b.last())
        return false;
    qsizetype next = 0;
    for (const QString& word : a) {
        while (next < b.size() && !sameWord(word, b.at(next)))
            ++next;
        if (next == b.size())
            return false;
        ++next;
    }
    return true;
}

// The envelope's first line: the addressee, and the attention line when it names someone else.
// The post reads the addressee first and the attention line after it ("DARC OV Berlin, Attn: Hans
// Mueller", "Fred Lloyd, c/o QRZ LLC"); an attention line without its own word gets "c/o" on a
// person's record (who the post is in the care of) and "Attn:" on a club's, which has no first name.
QString addressee(const QrzXmlReply& reply)
{
    const QString fullName = joinNonEmpty({reply.fname, reply.name}, QStringLiteral(" "));
    const QString person = reply.nameFmt.isEmpty() ? fullName : reply.nameFmt;
    if (reply.attn.isEmpty())
        return person;
    if (person.isEmpty())
        return reply.attn;
    const QRegularExpressionMatch designation = designationPattern().match(reply.attn);
    const QStringList named =
        nameWords(designation.hasMatch() ? reply.attn.mid(designation.capturedEnd()) : reply.attn);
    if (named.isEmpty() || samePerson(named, nameWords(person)) || samePerson(named, nameWords(fullName)))
        return person;
    if (designation.hasMatch())
        return person + QStringLiteral(", ") + reply.attn;
    return person + (reply.fname.isEmpty() ? QStringLiteral(", Attn: ") : QStringLiteral(", c/o ")) + reply.attn;
}

} // namespace

QrzXmlReply parseQrzXmlReply(const QByteArray& reply)
{
    QrzXmlReply r;
    const auto field = [&r](QStringView group, QStringView name, const QString& text) {
        if (group.compare(u"Session", Qt::CaseInsensitive) == 0) {
            storeField({{u"Key", &r.key}, {u"Error", &r.error}, {u"Message", &r.message}}, name, text);
            return;
        }
        if (group.compare(u"Callsign", Qt::CaseInsensitive) != 0)
            return;
        r.hasRecord = true;
        storeField({{u"call", &r.call},
                    {u"fname", &r.fname},
                    {u"name", &r.name},
                    {u"name_fmt", &r.nameFmt},
                    {u"attn", &r.attn},
                    {u"addr1", &r.addr1},
                    {u"addr2", &r.addr2},
                    {u"state", &r.state},
                    {u"zip", &r.zip},
                    {u"country", &r.country},
                    {u"qslmgr", &r.qslmgr},
                    {u"mqsl", &r.mqsl},
                    {u"eqsl", &r.eqsl},
                    {u"lotw", &r.lotw}},
                   name, text);
    };
    const QString problem = readXmlReply(reply, u"QRZDatabase", field);
    if (!problem.isEmpty()) {
        QrzXmlReply refused;
        refused.problem = problem;
        return refused;
    }
    return r;
}

bool isQrzSessionExpired(const QString& error)
{
    return error.contains(QStringLiteral("Session Timeout"), Qt::CaseInsensitive) ||
           error.contains(QStringLiteral("Invalid session key"), Qt::CaseInsensitive);
}

bool isQrzNotFound(const QString& error)
{
    return error.startsWith(QStringLiteral("Not found"), Qt::CaseInsensitive);
}

bool isQrzWrongPassword(const QString& error)
{
    return error.contains(QStringLiteral("password"), Qt::CaseInsensitive) ||
           error.contains(QStringLiteral("username"), Qt::CaseInsensitive);
}

LookupResult qrzXmlLookupResult(const QrzXmlReply& reply)
{
    LookupResult result;
    if (!reply.problem.isEmpty()) {
        result.reason = tr("QRZ XML's answer could not be read: %1").arg(reply.problem);
        return result;
    }
    if (!reply.hasRecord) {
        if (isQrzNotFound(reply.error)) {
            result.status = LookupResult::Status::NotFound;
            result.reason = tr("QRZ XML does not know this callsign");
        } else {
            result.reason = reply.error.isEmpty() ? tr("QRZ XML answered without a record")
                                                  : tr("QRZ XML answered: %1").arg(quotedServiceText(reply.error, {}));
        }
        return result;
    }

    result.qsl = QslInfo{reply.qslmgr, yesNoWord(reply.mqsl), yesNoWord(reply.eqsl), yesNoWord(reply.lotw)};
    if (reply.addr1.isEmpty() || (reply.addr2.isEmpty() && reply.zip.isEmpty())) {
        result.status = LookupResult::Status::NoFullAddress;
        result.reason = reply.message.contains(QStringLiteral("subscription"), Qt::CaseInsensitive)
                            ? tr("no full address without a subscription")
                            : tr("QRZ XML has no full postal address for this station");
        return result;
    }
    result.status = LookupResult::Status::Found;
    result.address = StationAddress{addressee(reply), reply.addr1,
                                    cityLine(reply.country, reply.addr2, reply.state, reply.zip), reply.country};
    return result;
}

} // namespace quorlet
