#include "settings/XMLInifile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QXmlStreamReader>

#include <cmath>

namespace quorlet {

namespace {

const QString kTypeAttribute = QStringLiteral("Type");

// Element and key names must be XML names, or the saved file would not load again.
bool IsXmlName(const QString& name)
{
    if (name.isEmpty())
        return false;
    const QChar first = name.front();
    if (!first.isLetter() && first != u'_' && first != u':')
        return false;
    for (const QChar c : name) {
        if (c.isLetterOrNumber() || c == u'_' || c == u':' || c == u'-' || c == u'.' || c.isMark())
            continue;
        return false;
    }
    return true;
}

// The user's locale without digit grouping, so numbers read back as they were written.
QLocale NumberLocale()
{
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return locale;
}

// The locale's long time format without the time-zone part: a stored time of day has no zone.
QString TimeFormat(const QLocale& locale)
{
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString out;
    bool quoted = false;
    for (const QChar c : format) {
        if (c == u'\'')
            quoted = !quoted;
        if (!quoted && c == u't')
            continue;
        out += c;
    }
    return out.trimmed();
}

QString DateFormat(const QLocale& locale)
{
    return locale.dateFormat(QLocale::ShortFormat);
}

// A short date format with a two-digit year would read "26" as 1926; keep such years within
// fifty years of today, as desktop locales conventionally do.
QDate ApplyCenturyWindow(QDate date, const QString& format)
{
    if (!date.isValid() || format.contains(QStringLiteral("yyyy")) || !format.contains(QStringLiteral("yy")))
        return date;
    const int pivot = QDate::currentDate().year() - 50;
    while (date.year() < pivot)
        date = date.addYears(100);
    while (date.year() >= pivot + 100)
        date = date.addYears(-100);
    return date;
}

// XML 1.0 has no form, not even a character reference, for most C0 controls, U+FFFE, U+FFFF
// and half a surrogate pair: one of them in the file makes the whole file unreadable.
QString XmlCharactersOnly(const QString& text)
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

QByteArray EscapeXml(const QString& text, bool attribute)
{
    const QString clean = XmlCharactersOnly(text);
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

void WriteNode(QByteArray& out, const QDomNode& node, int depth);

void WriteIndent(QByteArray& out, int depth)
{
    out.append(depth, '\t');
}

// Markup of a node that holds no nodes of its own.
QByteArray LeafMarkup(const QDomNode& node)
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
        return "<?" + pi.target().toUtf8() + ' ' + pi.data().toUtf8() + "?>";
    }
    default:
        return EscapeXml(node.nodeValue(), false);
    }
}

void WriteStartTag(QByteArray& out, const QDomElement& element)
{
    out += '<' + element.tagName().toUtf8();
    const QDomNamedNodeMap attributes = element.attributes();
    for (int i = 0; i < attributes.count(); ++i) {
        const QDomNode attribute = attributes.item(i);
        out += ' ' + attribute.nodeName().toUtf8() + "=\"" + EscapeXml(attribute.nodeValue(), true) + '"';
    }
}

// The node and all it holds as they stand, without a line break or tab added anywhere.
void WriteInline(QByteArray& out, const QDomNode& node)
{
    if (!node.isElement()) {
        out += LeafMarkup(node);
        return;
    }
    const QDomElement element = node.toElement();
    WriteStartTag(out, element);
    if (!element.hasChildNodes()) {
        out += "/>";
        return;
    }
    out += '>';
    for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling())
        WriteInline(out, child);
    out += "</" + element.tagName().toUtf8() + '>';
}

void WriteElement(QByteArray& out, const QDomElement& element, int depth)
{
    WriteIndent(out, depth);
    bool holdsText = false;
    for (QDomNode child = element.firstChild(); !child.isNull() && !holdsText; child = child.nextSibling())
        holdsText = child.isText() || child.isCDATASection() || child.isEntityReference();
    if (holdsText) {
        // A value, or another program's text beside elements: a line break or tab added inside
        // would become part of the text, so it stays on the element's line exactly as stored.
        WriteInline(out, element);
        out += '\n';
        return;
    }
    WriteStartTag(out, element);
    if (!element.hasChildNodes()) {
        out += "/>\n";
        return;
    }
    out += ">\n";
    for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling())
        WriteNode(out, child, depth + 1);
    WriteIndent(out, depth);
    out += "</" + element.tagName().toUtf8() + ">\n";
}

void WriteNode(QByteArray& out, const QDomNode& node, int depth)
{
    switch (node.nodeType()) {
    case QDomNode::ElementNode:
        WriteElement(out, node.toElement(), depth);
        break;
    case QDomNode::TextNode:
    case QDomNode::CDATASectionNode:
    case QDomNode::EntityReferenceNode:
    case QDomNode::CommentNode:
    case QDomNode::ProcessingInstructionNode:
        WriteIndent(out, depth);
        out += LeafMarkup(node) + '\n';
        break;
    case QDomNode::DocumentTypeNode: {
        QString text;
        QTextStream stream(&text);
        node.save(stream, 0);
        out += text.trimmed().toUtf8() + '\n';
        break;
    }
    default:
        break;
    }
}

// QDomDocument drops text made only of white space, so a value such as " " or "\r\n" would read
// back empty. A second pass with the stream reader, which keeps such text, puts it back into the
// value elements (those with a type) that the DOM left empty. Both parsers see the same elements
// in the same order; at the first sign that they do not, nothing more is touched.
void RestoreWhitespaceValues(QDomDocument& document, const QByteArray& bytes)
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

namespace xmlini {

QString EscapeString(const QString& Value)
{
    QString s = Value;
    s.replace(u'&', QStringLiteral("&amp;"));
    s.replace(u'>', QStringLiteral("&gt;"));
    s.replace(u'<', QStringLiteral("&lt;"));
    s.replace(u'"', QStringLiteral("&quot;"));
    return s;
}

QString UnescapeString(const QString& Text)
{
    QString s = Text;
    s.replace(QStringLiteral("&gt;"), QStringLiteral(">"), Qt::CaseInsensitive);
    s.replace(QStringLiteral("&lt;"), QStringLiteral("<"), Qt::CaseInsensitive);
    s.replace(QStringLiteral("&quot;"), QStringLiteral("\""), Qt::CaseInsensitive);
    s.replace(QStringLiteral("&amp;"), QStringLiteral("&"), Qt::CaseInsensitive);
    return s;
}

QString BinaryToText(const QByteArray& Value)
{
    QString out;
    out.reserve(Value.size() * 3 + Value.size() / 8);
    for (qsizetype i = 0; i < Value.size(); ++i) {
        out += QString::number(static_cast<unsigned char>(Value[i]), 16).rightJustified(2, u'0').toUpper();
        if (i + 1 < Value.size()) {
            out += u',';
            if ((i + 1) % 16 == 0)
                out += QStringLiteral("\r\n");
        }
    }
    return out;
}

QByteArray TextToBinary(const QString& Text)
{
    QString s = Text;
    s.remove(QStringLiteral("\r\n"));
    s.remove(u' ');
    QByteArray out;
    const QStringList items = s.split(u',');
    for (const QString& raw : items) {
        const QString item = raw.trimmed();
        if (item.isEmpty())
            continue;
        bool ok = false;
        const qulonglong value = item.toULongLong(&ok, 16);
        if (!ok)
            throw EXmlIniError(QStringLiteral("\"%1\" is not a hexadecimal byte").arg(item));
        out += static_cast<char>(value & 0xFF);
    }
    return out;
}

bool TextToBool(const QString& Text, bool* Value)
{
    if (Text.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0) {
        *Value = true;
        return true;
    }
    if (Text.compare(QStringLiteral("false"), Qt::CaseInsensitive) == 0) {
        *Value = false;
        return true;
    }
    bool ok = false;
    double number = QLocale().toDouble(Text, &ok);
    if (!ok)
        number = QLocale::c().toDouble(Text, &ok);
    if (!ok)
        return false;
    *Value = number != 0.0;
    return true;
}

QString ExpandEnvironmentStrings(const QString& Text)
{
    QString out;
    qsizetype i = 0;
    while (i < Text.size()) {
        const qsizetype open = Text.indexOf(u'%', i);
        if (open < 0) {
            out += Text.mid(i);
            break;
        }
        out += Text.mid(i, open - i);
        const qsizetype close = Text.indexOf(u'%', open + 1);
        if (close < 0) {
            out += Text.mid(open);
            break;
        }
        const QString name = Text.mid(open + 1, close - open - 1);
        if (!name.isEmpty() && qEnvironmentVariableIsSet(name.toLocal8Bit().constData())) {
            out += qEnvironmentVariable(name.toLocal8Bit().constData());
            i = close + 1;
        } else {
            // Unknown references stay as written; the closing sign may open the next one.
            out += u'%' + name;
            i = close;
        }
    }
    return out;
}

} // namespace xmlini

TXMLIniFile::TXMLIniFile(const QString& FileName) : FFileName(FileName)
{
    if (!FileName.isEmpty() && QFileInfo::exists(FileName)) {
        QFile file(FileName);
        if (!file.open(QIODevice::ReadOnly))
            throw EXmlIniError(
                QStringLiteral("%1: cannot be read: %2").arg(QDir::toNativeSeparators(FileName), file.errorString()));
        QString message;
        int line = 0;
        int column = 0;
        const QByteArray bytes = file.readAll();
        if (!FXML.setContent(bytes, &message, &line, &column))
            throw EXmlIniError(QStringLiteral("%1: line %2, column %3: %4")
                                   .arg(QDir::toNativeSeparators(FileName))
                                   .arg(line)
                                   .arg(column)
                                   .arg(message));
        if (FXML.documentElement().isNull())
            throw EXmlIniError(QStringLiteral("%1: no document element").arg(QDir::toNativeSeparators(FileName)));
        RestoreWhitespaceValues(FXML, bytes);
    } else {
        FXML.appendChild(FXML.createProcessingInstruction(QStringLiteral("xml"),
                                                          QStringLiteral("version=\"1.0\" encoding=\"utf-8\"")));
        FXML.appendChild(FXML.createElement(QStringLiteral("root")));
        // The file exists from this moment, even if nothing is ever written to it.
        if (!FileName.isEmpty())
            SaveToFile();
    }
    FRootNode = FXML.documentElement();
    FCurrentNode = FRootNode;
    FCurrentLocationPath = QStringLiteral("/");
}

TXMLIniFile::~TXMLIniFile() = default;

QDomElement TXMLIniFile::NodeOrCurrent(const QDomElement& ParentNode) const
{
    return ParentNode.isNull() ? FCurrentNode : ParentNode;
}

QString TXMLIniFile::ExpandLocationPath(const QString& LocationPath) const
{
    QString path = LocationPath;
    if (!path.startsWith(u'/')) {
        QString base = FCurrentLocationPath;
        if (!base.endsWith(u'/'))
            base += u'/';
        path = base + path;
    }
    if (!path.endsWith(u'/'))
        path += u'/';
    return path;
}

static QStringList PathPieces(const QString& ExpandedPath)
{
    // "/A/B/" -> "", "A", "B", "": the outer two are not names.
    QStringList pieces = ExpandedPath.split(u'/');
    pieces.removeFirst();
    pieces.removeLast();
    return pieces;
}

QDomElement TXMLIniFile::FindNodeByPath(const QString& ExpandedPath) const
{
    QDomElement node = FRootNode;
    for (const QString& piece : PathPieces(ExpandedPath)) {
        if (piece.isEmpty())
            return {};
        node = node.firstChildElement(piece);
        if (node.isNull())
            return {};
    }
    return node;
}

bool TXMLIniFile::OpenNode(const QString& LocationPath, bool CanCreate)
{
    const QString path = ExpandLocationPath(LocationPath);
    QDomElement node;
    if (CanCreate) {
        const QStringList pieces = PathPieces(path);
        for (const QString& piece : pieces) {
            if (!IsXmlName(piece))
                return false;
        }
        node = FRootNode;
        for (const QString& piece : pieces) {
            QDomElement child = node.firstChildElement(piece);
            if (child.isNull()) {
                child = FXML.createElement(piece);
                node.appendChild(child);
                FModified = true;
            }
            node = child;
        }
    } else {
        node = FindNodeByPath(path);
        if (node.isNull())
            return false;
    }
    FCurrentNode = node;
    FCurrentLocationPath = path;
    return true;
}

void TXMLIniFile::CloseNode()
{
    // Nothing to release: the current section stays current, as callers expect.
}

bool TXMLIniFile::NodeExists(const QString& LocationPath) const
{
    return !FindNodeByPath(ExpandLocationPath(LocationPath)).isNull();
}

QDomElement TXMLIniFile::FindChild(const QString& TagName, const QDomElement& ParentNode) const
{
    return NodeOrCurrent(ParentNode).firstChildElement(TagName);
}

QDomElement TXMLIniFile::FindOrAddChild(const QString& TagName, const QDomElement& ParentNode)
{
    QDomElement parent = NodeOrCurrent(ParentNode);
    QDomElement child = parent.firstChildElement(TagName);
    if (child.isNull()) {
        if (!IsXmlName(TagName))
            throw EXmlIniError(QStringLiteral("\"%1\" cannot be a key: it is not an XML name").arg(TagName));
        child = FXML.createElement(TagName);
        parent.appendChild(child);
    }
    return child;
}

bool TXMLIniFile::CreateNode(const QString& TagName, QDomElement ParentNode)
{
    if (!IsXmlName(TagName))
        return false;
    NodeOrCurrent(ParentNode).appendChild(FXML.createElement(TagName));
    FModified = true;
    return true;
}

bool TXMLIniFile::DeleteNode(const QString& TagName, QDomElement ParentNode)
{
    QDomElement parent = NodeOrCurrent(ParentNode);
    const QDomElement child = parent.firstChildElement(TagName);
    if (!child.isNull()) {
        if (parent.removeChild(child).isNull())
            return false;
        FModified = true;
    }
    return true;
}

int TXMLIniFile::GetNodeType(const QString& TagName, QDomElement ParentNode) const
{
    // A missing child, or one without a readable type, has type 0 (no writer uses it).
    const QDomElement child = FindChild(TagName, ParentNode);
    if (child.isNull())
        return 0;
    bool ok = false;
    const int type = child.attribute(kTypeAttribute).toInt(&ok);
    return ok ? type : 0;
}

void TXMLIniFile::GetNodeNames(QStringList& Strings, QDomElement ParentNode) const
{
    const QDomNodeList children = NodeOrCurrent(ParentNode).childNodes();
    for (int i = 0; i < children.count(); ++i)
        Strings.append(children.item(i).nodeName());
}

bool TXMLIniFile::HasChildNodes(QDomElement ParentNode) const
{
    return NodeOrCurrent(ParentNode).hasChildNodes();
}

QDomElement TXMLIniFile::ChildNodeByName(const QString& TagName, QDomElement ParentNode) const
{
    const QDomElement parent = NodeOrCurrent(ParentNode);
    const QDomElement child = parent.firstChildElement(TagName);
    if (child.isNull())
        throw EXmlIniError(QStringLiteral("%1: no element \"%2\" in \"%3\"")
                               .arg(QDir::toNativeSeparators(FFileName), TagName, parent.tagName()));
    return child;
}

QDomNode TXMLIniFile::ChildNodes(int Index, QDomElement ParentNode) const
{
    const QDomElement parent = NodeOrCurrent(ParentNode);
    const QDomNodeList children = parent.childNodes();
    if (Index < 0 || Index >= children.count())
        throw EXmlIniError(QStringLiteral("%1: \"%2\" has no child %3 (it has %4)")
                               .arg(QDir::toNativeSeparators(FFileName), parent.tagName())
                               .arg(Index)
                               .arg(children.count()));
    return children.item(Index);
}

int TXMLIniFile::ChildNodesCount(QDomElement ParentNode) const
{
    return NodeOrCurrent(ParentNode).childNodes().count();
}

QString TXMLIniFile::ReadText(const QString& TagName, const QDomElement& ParentNode, bool* found) const
{
    const QDomElement child = FindChild(TagName, ParentNode);
    *found = !child.isNull();
    return *found ? child.text() : QString();
}

void TXMLIniFile::ConversionError(const QString& TagName, const QString& Text, const char* what) const
{
    throw EXmlIniError(
        QStringLiteral("%1: \"%2\" of %3 is not a valid %4")
            .arg(QDir::toNativeSeparators(FFileName), Text, FCurrentLocationPath + TagName, QLatin1String(what)));
}

bool TXMLIniFile::ReadBool(const QString& TagName, bool Default, QDomElement ParentNode) const
{
    bool found = false;
    const QString text = ReadText(TagName, ParentNode, &found);
    if (!found)
        return Default;
    bool value = false;
    if (!xmlini::TextToBool(text, &value))
        ConversionError(TagName, text, "boolean");
    return value;
}

Currency TXMLIniFile::ReadCurrency(const QString& TagName, Currency Default, QDomElement ParentNode) const
{
    bool found = false;
    const QString text = ReadText(TagName, ParentNode, &found);
    if (!found)
        return Default;
    bool ok = false;
    const double value = NumberLocale().toDouble(text, &ok);
    if (!ok)
        ConversionError(TagName, text, "currency value");
    return std::round(value * 10000.0) / 10000.0;
}

QDate TXMLIniFile::ReadDate(const QString& TagName, const QDate& Default, QDomElement ParentNode) const
{
    bool found = false;
    const QString text = ReadText(TagName, ParentNode, &found);
    if (!found)
        return Default;
    const QLocale locale;
    const QString format = DateFormat(locale);
    const QDate value = ApplyCenturyWindow(locale.toDate(text, format), format);
    if (!value.isValid())
        ConversionError(TagName, text, "date");
    return value;
}

QDateTime TXMLIniFile::ReadDateTime(const QString& TagName, const QDateTime& Default, QDomElement ParentNode) const
{
    bool found = false;
    const QString text = ReadText(TagName, ParentNode, &found);
    if (!found)
        return Default;
    const QLocale locale;
    const QString dateFormat = DateFormat(locale);
    QDateTime value = locale.toDateTime(text, dateFormat + u' ' + TimeFormat(locale));
    if (!value.isValid()) {
        // A date alone is a valid date and time: midnight.
        const QDate date = locale.toDate(text, dateFormat);
        if (date.isValid())
            value = QDateTime(date, QTime(0, 0));
    }
    if (!value.isValid())
        ConversionError(TagName, text, "date and time");
    value.setDate(ApplyCenturyWindow(value.date(), dateFormat));
    return value;
}

QString TXMLIniFile::ReadExpandString(const QString& TagName, const QString& Default, QDomElement ParentNode) const
{
    return xmlini::ExpandEnvironmentStrings(ReadString(TagName, Default, ParentNode));
}

double TXMLIniFile::ReadFloat(const QString& TagName, double Default, QDomElement ParentNode) const
{
    bool found = false;
    const QString text = ReadText(TagName, ParentNode, &found);
    if (!found || text.isEmpty())
        return Default;
    bool ok = false;
    const double value = NumberLocale().toDouble(text, &ok);
    if (!ok)
        ConversionError(TagName, text, "floating-point number");
    return value;
}

qint64 TXMLIniFile::ReadInt64(const QString& TagName, qint64 Default, QDomElement ParentNode) const
{
    bool found = false;
    const QString text = ReadText(TagName, ParentNode, &found);
    if (!found || text.isEmpty())
        return Default;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    if (!ok)
        ConversionError(TagName, text, "64-bit integer");
    return value;
}

int TXMLIniFile::ReadInteger(const QString& TagName, int Default, QDomElement ParentNode) const
{
    bool found = false;
    const QString text = ReadText(TagName, ParentNode, &found);
    if (!found || text.isEmpty())
        return Default;
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok)
        ConversionError(TagName, text, "integer");
    return value;
}

QString TXMLIniFile::ReadString(const QString& TagName, const QString& Default, QDomElement ParentNode) const
{
    bool found = false;
    const QString text = ReadText(TagName, ParentNode, &found);
    return found ? xmlini::UnescapeString(text) : Default;
}

QTime TXMLIniFile::ReadTime(const QString& TagName, const QTime& Default, QDomElement ParentNode) const
{
    bool found = false;
    const QString text = ReadText(TagName, ParentNode, &found);
    if (!found || text.isEmpty())
        return Default;
    const QLocale locale;
    const QTime value = locale.toTime(text, TimeFormat(locale));
    if (!value.isValid())
        ConversionError(TagName, text, "time");
    return value;
}

QByteArray TXMLIniFile::ReadBinaryData(const QString& TagName, QDomElement ParentNode) const
{
    bool found = false;
    const QString text = ReadText(TagName, ParentNode, &found);
    if (!found)
        return {};
    try {
        return xmlini::TextToBinary(text);
    } catch (const EXmlIniError&) {
        ConversionError(TagName, text, "list of hexadecimal bytes");
    }
}

void TXMLIniFile::WriteValue(const QString& TagName, const QString& Text, ValueType Type, const QDomElement& ParentNode)
{
    QDomElement child = FindOrAddChild(TagName, ParentNode);
    while (!child.firstChild().isNull())
        child.removeChild(child.firstChild());
    // Cleaned here as well as on saving, so a value reads the same before and after a save.
    if (!Text.isEmpty())
        child.appendChild(FXML.createTextNode(XmlCharactersOnly(Text)));
    child.setAttribute(kTypeAttribute, static_cast<int>(Type));
    FModified = true;
}

void TXMLIniFile::WriteBinaryData(const QString& TagName, const QByteArray& Value, QDomElement ParentNode)
{
    WriteValue(TagName, xmlini::BinaryToText(Value), vtBinary, ParentNode);
}

void TXMLIniFile::WriteBool(const QString& TagName, bool Value, QDomElement ParentNode)
{
    WriteValue(TagName, Value ? QStringLiteral("-1") : QStringLiteral("0"), vtBool, ParentNode);
}

void TXMLIniFile::WriteCurrency(const QString& TagName, Currency Value, QDomElement ParentNode)
{
    const QLocale locale = NumberLocale();
    QString text = locale.toString(Value, 'f', 4);
    // Money keeps four decimals but writes only those it needs, as "12.5" rather than "12.5000".
    const QString point = locale.decimalPoint();
    if (text.contains(point)) {
        while (text.endsWith(locale.zeroDigit()))
            text.chop(locale.zeroDigit().size());
        if (text.endsWith(point))
            text.chop(point.size());
    }
    WriteValue(TagName, text, vtCurrency, ParentNode);
}

void TXMLIniFile::WriteDate(const QString& TagName, const QDate& Value, QDomElement ParentNode)
{
    const QLocale locale;
    WriteValue(TagName, locale.toString(Value, DateFormat(locale)), vtDate, ParentNode);
}

void TXMLIniFile::WriteDateTime(const QString& TagName, const QDateTime& Value, QDomElement ParentNode)
{
    const QLocale locale;
    WriteValue(TagName, locale.toString(Value, DateFormat(locale) + u' ' + TimeFormat(locale)), vtDateTime, ParentNode);
}

void TXMLIniFile::WriteExpandString(const QString& TagName, const QString& Value, QDomElement ParentNode)
{
    WriteValue(TagName, xmlini::EscapeString(Value), vtExpandString, ParentNode);
}

void TXMLIniFile::WriteFloat(const QString& TagName, double Value, QDomElement ParentNode)
{
    WriteValue(TagName, NumberLocale().toString(Value, 'g', QLocale::FloatingPointShortest), vtFloat, ParentNode);
}

void TXMLIniFile::WriteInt64(const QString& TagName, qint64 Value, QDomElement ParentNode)
{
    WriteValue(TagName, QString::number(Value), vtInt64, ParentNode);
}

void TXMLIniFile::WriteInteger(const QString& TagName, int Value, QDomElement ParentNode)
{
    WriteValue(TagName, QString::number(Value), vtInteger, ParentNode);
}

void TXMLIniFile::WriteString(const QString& TagName, const QString& Value, QDomElement ParentNode)
{
    WriteValue(TagName, xmlini::EscapeString(Value), vtString, ParentNode);
}

void TXMLIniFile::WriteTime(const QString& TagName, const QTime& Value, QDomElement ParentNode)
{
    const QLocale locale;
    WriteValue(TagName, locale.toString(Value, TimeFormat(locale)), vtTime, ParentNode);
}

QByteArray TXMLIniFile::SaveToBytes() const
{
    QByteArray out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    for (QDomNode node = FXML.firstChild(); !node.isNull(); node = node.nextSibling()) {
        // The declaration is always ours: the file is always written as UTF-8.
        if (node.isProcessingInstruction() && node.toProcessingInstruction().target() == QLatin1String("xml"))
            continue;
        WriteNode(out, node, 0);
    }
    return out;
}

void TXMLIniFile::SaveToFile() const
{
    // Written beside the file and renamed over it, so a crash never leaves half a settings file.
    QSaveFile file(FFileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(SaveToBytes()) < 0 || !file.commit())
        throw EXmlIniError(
            QStringLiteral("%1: cannot be saved: %2").arg(QDir::toNativeSeparators(FFileName), file.errorString()));
}

void TXMLIniFile::UpdateFile()
{
    if (!FModified || FFileName.isEmpty())
        return;
    SaveToFile();
    FModified = false;
}

} // namespace quorlet
