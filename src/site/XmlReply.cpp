#include "site/XmlReply.h"

#include <QCoreApplication>
#include <QStringList>
#include <QXmlStreamReader>

namespace quorlet {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("XmlReply", text);
}

// Where the declaration starts when only blanks and byte-order marks come before it (what a server
// script that echoes a blank line or includes a file saved with a mark sends); else 0, and the
// reader judges the reply as it came.
qsizetype declarationStart(const QByteArray& reply)
{
    static const QByteArray kByteOrderMark = QByteArrayLiteral("\xEF\xBB\xBF");
    qsizetype at = 0;
    while (at < reply.size()) {
        const char c = reply.at(at);
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            ++at;
        else if (reply.mid(at, kByteOrderMark.size()) == kByteOrderMark)
            at += kByteOrderMark.size();
        else
            break;
    }
    // "<?xml" and a blank: not a processing instruction whose name only starts with "xml".
    const QByteArray start = reply.mid(at, 6);
    const bool declaration = start.size() == 6 && start.startsWith("<?xml") && QByteArray(" \t\r\n").contains(start[5]);
    return declaration ? at : 0;
}

} // namespace

QString readXmlReply(const QByteArray& reply, QStringView root,
                     const std::function<void(QStringView group, QStringView name, const QString& text)>& field)
{
    if (reply.size() > kMaxXmlReplyBytes)
        return tr("the answer is too large");
    QXmlStreamReader xml(reply.mid(declarationStart(reply)));
    // Internal entities are refused below anyway; this bounds what Qt expands before we see them.
    xml.setEntityExpansionLimit(0);
    int depth = 0;
    QString group;
    QString name;
    QString text;
    bool sawRoot = false;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::DTD:
            return tr("the answer holds a document type declaration");
        case QXmlStreamReader::EntityReference:
            return tr("the answer holds an entity reference");
        case QXmlStreamReader::StartElement:
            if (++depth > kMaxXmlReplyDepth)
                return tr("the answer is nested too deeply");
            if (depth == 1) {
                if (xml.name().compare(root, Qt::CaseInsensitive) != 0)
                    return tr("the answer is not the service's XML");
                sawRoot = true;
            } else if (depth == 2) {
                group = xml.name().toString();
            } else if (depth == 3) {
                name = xml.name().toString();
                text.clear();
            }
            break;
        case QXmlStreamReader::Characters:
            // Only a field's own text counts; text of elements inside a field is not one the services send.
            if (depth == 3)
                text += xml.text();
            break;
        case QXmlStreamReader::EndElement:
            if (depth == 3)
                field(group, name, text.trimmed());
            --depth;
            break;
        default:
            break;
        }
    }
    if (xml.hasError())
        return xml.error() == QXmlStreamReader::PrematureEndOfDocumentError ? tr("the answer is incomplete")
                                                                            : tr("the answer is not well-formed XML");
    if (!sawRoot)
        return tr("the answer is empty");
    return {};
}

void storeField(std::initializer_list<XmlField> fields, QStringView name, const QString& text)
{
    for (const XmlField& field : fields) {
        if (name.compare(field.name, Qt::CaseInsensitive) == 0) {
            if (field.target->isEmpty())
                *field.target = text;
            return;
        }
    }
}

QString yesNoWord(const QString& value)
{
    const QString v = value.trimmed().toLower();
    if (v == u"y" || v == u"1" || v == u"yes")
        return QStringLiteral("Yes");
    if (v == u"n" || v == u"0" || v == u"no")
        return QStringLiteral("No");
    return {};
}

QString joinNonEmpty(const QStringList& parts, const QString& separator)
{
    QStringList kept;
    for (const QString& part : parts) {
        if (!part.isEmpty())
            kept.append(part);
    }
    return kept.join(separator);
}

QString quotedServiceText(const QString& text, const QStringList& secrets, qsizetype maxLength)
{
    QString out = text.simplified();
    for (const QString& secret : secrets) {
        if (!secret.isEmpty())
            out.replace(secret, QStringLiteral("…"), Qt::CaseInsensitive);
    }
    if (out.size() > maxLength)
        out = out.left(maxLength - 1) + QStringLiteral("…");
    return out;
}

} // namespace quorlet
