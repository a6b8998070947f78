#include "settings/XmlIniDocument.h"

#include "settings/XmlIniFile.h"

#include <QList>
#include <QTextStream>
#include <QXmlStreamReader>

#include <vector>

namespace quorlet::xmlini {

namespace {

const QString kTypeAttribute = QStringLiteral("Type");

bool isNameStartChar(char32_t c)
{
    return (c >= U'A' && c <= U'Z') || c == U'_' || (c >= U'a' && c <= U'z') || (c >= 0xC0 && c <= 0xD6) ||
           (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
           (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
           (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool isNameChar(char32_t c)
{
    return isNameStartChar(c) || c == U'-' || c == U'.' || (c >= U'0' && c <= U'9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// The XML 1.0 Name production; a colon, which namespaces give a meaning, only where `colon` allows.
// The reader implements an older table of letters than the production: a name must pass both.
bool isName(const QString& name, bool colon)
{
    if (name.isEmpty())
        return false;
    // Half a surrogate pair reads as U+FFFD here; the reader below refuses it.
    const QList<uint> characters = name.toUcs4();
    for (qsizetype i = 0; i < characters.size(); ++i) {
        const char32_t c = characters.at(i);
        if (!((colon && c == U':') || (i == 0 ? isNameStartChar(c) : isNameChar(c))))
            return false;
    }
    QXmlStreamReader reader(u'<' + name + QStringLiteral("/>"));
    reader.setNamespaceProcessing(false);
    while (!reader.atEnd())
        reader.readNext();
    return !reader.hasError();
}

QByteArray escapeXml(const QString& text, bool attribute)
{
    const QString clean = xmlCharactersOnly(text);
    QString out;
    out.reserve(clean.size() + 8);
    for (const QChar c : clean) {
        switch (c.unicode()) {
        case u'&':
            out += QStringLiteral("&amp;");
            break;
        case u'<':
            out += QStringLiteral("&lt;");
            break;
        case u'>':
            out += QStringLiteral("&gt;");
            break;
        case u'"':
            out += attribute ? QStringLiteral("&quot;") : QStringLiteral("\"");
            break;
        // A parser turns a raw CR (and, in attributes, tab and LF) into something else;
        // character references keep the value exactly as written.
        case u'\r':
            out += QStringLiteral("&#xD;");
            break;
        case u'\n':
            out += attribute ? QStringLiteral("&#xA;") : QStringLiteral("\n");
            break;
        case u'\t':
            out += attribute ? QStringLiteral("&#x9;") : QStringLiteral("\t");
            break;
        default:
            out += c;
        }
    }
    return out.toUtf8();
}

// Markup of a node that holds no nodes of its own.
QByteArray leafMarkup(const QDomNode& node)
{
    switch (node.nodeType()) {
    case QDomNode::CDATASectionNode:
        return "<![CDATA[" + node.nodeValue().toUtf8() + "]]>";
    case QDomNode::EntityReferenceNode:
        return "&" + node.nodeName().toUtf8() + ";";
    case QDomNode::CommentNode:
        return "<!--" + node.nodeValue().toUtf8() + "-->";
    case QDomNode::ProcessingInstructionNode: {
        const QDomProcessingInstruction pi = node.toProcessingInstruction();
        const QByteArray data = pi.data().toUtf8();
        return "<?" + pi.target().toUtf8() + (data.isEmpty() ? QByteArray() : ' ' + data) + "?>";
    }
    default:
        return escapeXml(node.nodeValue(), false);
    }
}

void writeStartTag(QByteArray& out, const QDomElement& element)
{
    out += '<' + element.tagName().toUtf8();
    const QDomNamedNodeMap attributes = element.attributes();
    for (int i = 0; i < attributes.count(); ++i) {
        const QDomNode attribute = attributes.item(i);
        out += ' ' + attribute.nodeName().toUtf8() + "=\"" + escapeXml(attribute.nodeValue(), true) + '"';
    }
}

// A value, or another program's text beside elements: a line break or tab added inside would
// become part of the text, so such an element is written exactly as stored.
bool holdsText(const QDomElement& element)
{
    for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (child.isText() || child.isCDATASection() || child.isEntityReference())
            return true;
    }
    return false;
}

// Writes `top` and all it holds. Iterative, so no file's depth can exhaust the stack.
void writeTree(QByteArray& out, const QDomNode& top)
{
    struct Open
    {
        QDomElement element;
        QDomNode next;   // the child to write next
        int depth;       // of the element
        bool lineOfOwn;  // the element starts and ends lines of its own
        bool childLines; // its children do
    };
    std::vector<Open> open;
    const auto start = [&](const QDomNode& node, int depth, bool lines) {
        if (lines)
            out.append(depth, '\t');
        if (!node.isElement()) {
            out += leafMarkup(node);
        } else {
            const QDomElement element = node.toElement();
            writeStartTag(out, element);
            if (element.hasChildNodes()) {
                const bool childLines = lines && !holdsText(element);
                out += childLines ? ">\n" : ">";
                open.push_back({element, element.firstChild(), depth, lines, childLines});
                return;
            }
            out += "/>";
        }
        if (lines)
            out += '\n';
    };
    start(top, 0, true);
    while (!open.empty()) {
        Open& last = open.back();
        if (last.next.isNull()) {
            if (last.childLines)
                out.append(last.depth, '\t');
            out += "</" + last.element.tagName().toUtf8() + '>';
            if (last.lineOfOwn)
                out += '\n';
            open.pop_back();
            continue;
        }
        const QDomNode child = last.next;
        last.next = child.nextSibling();
        start(child, last.depth + 1, last.childLines); // may move `last`
    }
}

// Checks what QDomDocument would take without complaint but the store could not keep: elements
// nested deeper than MaxDepth (the DOM parser takes time growing with the square of the depth),
// and processing instruction targets that are no names (saved, they would not load again).
// Errors of the XML itself are left to the DOM parser, which reports them the same way.
bool checkStructure(const QByteArray& bytes, QString* error)
{
    QXmlStreamReader reader(bytes);
    reader.setNamespaceProcessing(false);
    int depth = 0;
    QString problem;
    while (!reader.atEnd() && problem.isEmpty()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            if (++depth > XmlIniFile::MaxDepth)
                problem = QStringLiteral("elements are nested deeper than %1 levels").arg(XmlIniFile::MaxDepth);
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        case QXmlStreamReader::ProcessingInstruction:
            if (!isName(reader.processingInstructionTarget().toString(), true))
                problem = QStringLiteral("\"%1\" is an invalid processing instruction name")
                              .arg(xmlCharactersOnly(reader.processingInstructionTarget().toString()));
            break;
        default:
            break;
        }
    }
    if (problem.isEmpty())
        return true;
    *error = QStringLiteral("line %1, column %2: %3").arg(reader.lineNumber()).arg(reader.columnNumber()).arg(problem);
    return false;
}

// QDomDocument drops text made only of white space, so a value such as " " or "\r\n" would read
// back empty. A second pass with the stream reader, which keeps such text, puts it back into the
// value elements (those with a type) that the DOM left empty. Both parsers see the same elements
// in the same order; at the first sign that they do not, nothing more is touched.
void restoreWhitespaceValues(QDomDocument& document, const QByteArray& bytes)
{
    QList<QDomElement> elements;
    for (QDomNode node = document.firstChild(); !node.isNull();) {
        if (node.isElement())
            elements.append(node.toElement());
        if (node.hasChildNodes()) {
            node = node.firstChild();
            continue;
        }
        while (!node.isNull() && node.nextSibling().isNull())
            node = node.parentNode();
        if (!node.isNull())
            node = node.nextSibling();
    }

    struct Open
    {
        QDomElement element;
        QString text;
        bool onlyText = true;
    };
    QList<Open> open;
    qsizetype next = 0;
    QXmlStreamReader reader(bytes);
    reader.setNamespaceProcessing(false);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            if (next >= elements.size() || elements.at(next).tagName() != reader.qualifiedName())
                return;
            if (!open.isEmpty())
                open.last().onlyText = false;
            open.append({elements.at(next++), {}, true});
            break;
        case QXmlStreamReader::Characters:
            if (!open.isEmpty())
                open.last().text += reader.text();
            break;
        case QXmlStreamReader::EndElement: {
            if (open.isEmpty())
                return;
            Open closed = open.takeLast();
            if (closed.onlyText && !closed.text.isEmpty() && !closed.element.hasChildNodes() &&
                closed.element.hasAttribute(kTypeAttribute))
                closed.element.appendChild(document.createTextNode(closed.text));
            break;
        }
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::ProcessingInstruction:
        case QXmlStreamReader::EntityReference:
            if (!open.isEmpty())
                open.last().onlyText = false;
            break;
        default:
            break;
        }
    }
}

} // namespace

bool isXmlName(const QString& name)
{
    return isName(name, false);
}

// XML 1.0 has no form, not even a character reference, for most C0 controls, U+FFFE, U+FFFF
// and half a surrogate pair: one of them in the file makes the whole file unreadable.
QString xmlCharactersOnly(const QString& text)
{
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const char16_t c = out.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < out.size() && QChar::isLowSurrogate(out.at(i + 1).unicode())) {
            ++i;
            continue;
        }
        if ((c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c == 0xFFFE || c == 0xFFFF || QChar::isSurrogate(c))
            out[i] = QChar::ReplacementCharacter;
    }
    return out;
}

bool loadDocument(QDomDocument& document, const QByteArray& bytes, QString* error)
{
    if (!checkStructure(bytes, error))
        return false;
    QString message;
    int line = 0;
    int column = 0;
    if (!document.setContent(bytes, &message, &line, &column)) {
        *error = QStringLiteral("line %1, column %2: %3").arg(line).arg(column).arg(message);
        return false;
    }
    if (document.documentElement().isNull()) {
        *error = QStringLiteral("no document element");
        return false;
    }
    restoreWhitespaceValues(document, bytes);
    return true;
}

QByteArray saveDocument(const QDomDocument& document)
{
    QByteArray out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    for (QDomNode node = document.firstChild(); !node.isNull(); node = node.nextSibling()) {
        // The declaration is always ours: the file is always written as UTF-8.
        if (node.isProcessingInstruction() && node.toProcessingInstruction().target() == QLatin1String("xml"))
            continue;
        if (node.isDocumentType()) {
            QString text;
            QTextStream stream(&text);
            node.save(stream, 0);
            out += text.trimmed().toUtf8() + '\n';
            continue;
        }
        writeTree(out, node);
    }
    return out;
}

} // namespace quorlet::xmlini
