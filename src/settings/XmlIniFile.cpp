/*
 * Keeps typed settings in an XML document held in memory, with nested elements as sections and one
 * element per value. Readers and writers look up a key as the first child element of that name,
 * under a given parent or else under the current section, which openNode moves and which starts at
 * the document element. Readers pass the stored text through a converter from xmlini, and writers
 * turn a value into text and record its type in an attribute. Changes only set m_modified;
 * updateFile writes them to disk. Failures to load, convert or save are thrown as XmlIniError,
 * while bad paths in openNode come back as false.
 */
#include "settings/XmlIniFile.h"

#include "settings/XmlIniDocument.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace quorlet {

namespace {

// Must match the attribute name that XmlIniDocument.cpp looks for when it restores values made
// only of white space: an element without it would lose such a value on loading.
const QString kTypeAttribute = QStringLiteral("Type");

using xmlini::isXmlName;

} // namespace

// An existing file must load or the constructor throws; a file that is there but unreadable is not
// replaced by an empty document.
XmlIniFile::XmlIniFile(const QString& fileName) : m_fileName(fileName)
{
    if (!fileName.isEmpty() && QFileInfo::exists(fileName)) {
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly))
            throw XmlIniError(
                QStringLiteral("%1: cannot be read: %2").arg(QDir::toNativeSeparators(fileName), file.errorString()));
        load(file.readAll());
    } else {
        // Present only in memory: saveDocument skips this node and writes its own declaration, so
        // the file does not get two. A new file holds that declaration and an empty root element.
        m_xml.appendChild(m_xml.createProcessingInstruction(QStringLiteral("xml"),
                                                            QStringLiteral("version=\"1.0\" encoding=\"utf-8\"")));
        m_xml.appendChild(m_xml.createElement(QStringLiteral("root")));
        // The file exists from this moment, even if nothing is ever written to it.
        if (!fileName.isEmpty())
            saveToFile();
    }
    // Has to follow both branches, because the document element exists only once the document is
    // loaded or built.
    startAtRoot();
}

// The contents are not written to fileName here, and m_modified stays false, so updateFile does
// nothing until something changes the document.
XmlIniFile::XmlIniFile(const QString& fileName, const QByteArray& contents) : m_fileName(fileName)
{
    load(contents);
    startAtRoot();
}

void XmlIniFile::load(const QByteArray& contents)
{
    QString error;
    if (!xmlini::loadDocument(m_xml, contents, &error))
        throw XmlIniError(QDir::toNativeSeparators(m_fileName) + QStringLiteral(": ") + error);
}

// The elements are handles into m_xml, not copies, so they must be taken again whenever m_xml gets
// new content. Node and path are set together because relative paths and error messages rely on
// the path describing the current node.
void XmlIniFile::startAtRoot()
{
    m_rootNode = m_xml.documentElement();
    m_currentNode = m_rootNode;
    m_currentLocationPath = QStringLiteral("/");
}

// Does not save: changes made since the last updateFile are lost with the object.
XmlIniFile::~XmlIniFile() = default;

// A null element selects the current section, so passing on the null result of a failed lookup
// acts on the current section instead of failing.
QDomElement XmlIniFile::nodeOrCurrent(const QDomElement& parentNode) const
{
    return parentNode.isNull() ? m_currentNode : parentNode;
}

// Gives a path that starts and ends with a slash, the form pathPieces needs. With "/A/" current,
// "B" becomes "/A/B/", "/C" becomes "/C/", and an empty path becomes "/A/", the current section
// itself.
QString XmlIniFile::expandLocationPath(const QString& locationPath) const
{
    QString path = locationPath;
    if (!path.startsWith(u'/')) {
        QString base = m_currentLocationPath;
        if (!base.endsWith(u'/'))
            base += u'/';
        path = base + path;
    }
    if (!path.endsWith(u'/'))
        path += u'/';
    return path;
}

// Needs an expanded path, since the first and last pieces are dropped unseen. "/" splits into two
// empty pieces and leaves an empty list, which callers take as the root element. "/A//B/" leaves
// an empty piece in the middle, which they refuse.
static QStringList pathPieces(const QString& expandedPath)
{
    // "/A/B/" -> "", "A", "B", "": the outer two are not names.
    QStringList pieces = expandedPath.split(u'/');
    pieces.removeFirst();
    pieces.removeLast();
    return pieces;
}

// Follows the first element of each name and does not go back: if two siblings are called A and
// only the second holds B, "/A/B/" is not found.
QDomElement XmlIniFile::findNodeByPath(const QString& expandedPath) const
{
    QDomElement node = m_rootNode;
    for (const QString& piece : pathPieces(expandedPath)) {
        if (piece.isEmpty())
            return {};
        node = node.firstChildElement(piece);
        if (node.isNull())
            return {};
    }
    return node;
}

bool XmlIniFile::openNode(const QString& locationPath, bool canCreate)
{
    const QString path = expandLocationPath(locationPath);
    QDomElement node;
    if (canCreate) {
        // All names are checked before any element is created, so a bad name late in the path
        // cannot leave half of the path behind in the document.
        const QStringList pieces = pathPieces(path);
        for (const QString& piece : pieces) {
            if (!isXmlName(piece))
                return false;
        }
        node = m_rootNode;
        for (const QString& piece : pieces) {
            QDomElement child = node.firstChildElement(piece);
            if (child.isNull()) {
                child = m_xml.createElement(piece);
                node.appendChild(child);
                // Set only when an element was really added; opening a section that exists does
                // not cause a save.
                m_modified = true;
            }
            node = child;
        }
    } else {
        node = findNodeByPath(path);
        if (node.isNull())
            return false;
    }
    // Reached only on success, so after a false return the previous section is still current.
    m_currentNode = node;
    m_currentLocationPath = path;
    return true;
}

void XmlIniFile::closeNode()
{
    // Nothing to release: the current section stays current, as callers expect.
}

bool XmlIniFile::nodeExists(const QString& locationPath) const
{
    return !findNodeByPath(expandLocationPath(locationPath)).isNull();
}

QDomElement XmlIniFile::findChild(const QString& tagName, const QDomElement& parentNode) const
{
    return nodeOrCurrent(parentNode).firstChildElement(tagName);
}

// The name is checked only when the element has to be created, so an existing element can be
// reused even if its name would be refused as a new key. Leaves m_modified to the caller;
// writeValue sets it.
QDomElement XmlIniFile::findOrAddChild(const QString& tagName, const QDomElement& parentNode)
{
    QDomElement parent = nodeOrCurrent(parentNode);
    QDomElement child = parent.firstChildElement(tagName);
    if (child.isNull()) {
        if (!isXmlName(tagName))
            throw XmlIniError(QStringLiteral("\"%1\" cannot be a key: it is not an XML name").arg(tagName));
        child = m_xml.createElement(tagName);
        parent.appendChild(child);
    }
    return child;
}

// Appends without looking for an element of the same name. After a second call with the same name,
// lookups by name still find the first one.
bool XmlIniFile::createNode(const QString& tagName, QDomElement parentNode)
{
    if (!isXmlName(tagName))
        return false;
    nodeOrCurrent(parentNode).appendChild(m_xml.createElement(tagName));
    m_modified = true;
    return true;
}

// Removes just the first match, with everything below it. A missing child counts as success and
// leaves m_modified alone, so false means that the removal itself failed.
bool XmlIniFile::deleteNode(const QString& tagName, QDomElement parentNode)
{
    QDomElement parent = nodeOrCurrent(parentNode);
    const QDomElement child = parent.firstChildElement(tagName);
    if (!child.isNull()) {
        if (parent.removeChild(child).isNull())
            return false;
        m_modified = true;
    }
    return true;
}

int XmlIniFile::getNodeType(const QString& tagName, QDomElement parentNode) const
{
    // A missing child, or one without a readable type, has type 0 (no writer uses it).
    const QDomElement child = findChild(tagName, parentNode);
    if (child.isNull())
        return 0;
    bool ok = false;
    const int type = child.attribute(kTypeAttribute).toInt(&ok);
    return ok ? type : 0;
}

// Adds to the list without clearing it. Nodes that are not elements are listed too, so a comment
// appears as "#comment" and a value's text as "#text".
void XmlIniFile::nodeNames(QStringList& strings, QDomElement parentNode) const
{
    const QDomNodeList children = nodeOrCurrent(parentNode).childNodes();
    for (int i = 0; i < children.count(); ++i)
        strings.append(children.item(i).nodeName());
}

// Text counts as a child, so a value element with stored text gives true although it has no
// elements below it.
bool XmlIniFile::hasChildNodes(QDomElement parentNode) const
{
    return nodeOrCurrent(parentNode).hasChildNodes();
}

QDomElement XmlIniFile::childNodeByName(const QString& tagName, QDomElement parentNode) const
{
    const QDomElement parent = nodeOrCurrent(parentNode);
    const QDomElement child = parent.firstChildElement(tagName);
    if (child.isNull())
        throw XmlIniError(QStringLiteral("%1: no element \"%2\" in \"%3\"")
                              .arg(QDir::toNativeSeparators(m_fileName), tagName, parent.tagName()));
    return child;
}

// The index runs over nodes of every kind, comments and text included, in step with
// childNodesCount and nodeNames. Valid values go from 0 to the count minus one.
QDomNode XmlIniFile::childNodes(int index, QDomElement parentNode) const
{
    const QDomElement parent = nodeOrCurrent(parentNode);
    const QDomNodeList children = parent.childNodes();
    if (index < 0 || index >= children.count())
        throw XmlIniError(QStringLiteral("%1: \"%2\" has no child %3 (it has %4)")
                              .arg(QDir::toNativeSeparators(m_fileName), parent.tagName())
                              .arg(index)
                              .arg(children.count()));
    return children.item(index);
}

int XmlIniFile::childNodesCount(QDomElement parentNode) const
{
    return nodeOrCurrent(parentNode).childNodes().count();
}

// The Type attribute is not consulted: the converter alone decides whether the text fits, so a
// number stored by writeInteger can also be read with readString. The converter must return
// std::optional<T>, where no value means the text is not valid.
template <class T, class Convert>
T XmlIniFile::readValue(const QString& tagName, const T& defaultValue, const QDomElement& parentNode, EmptyText empty,
                        Convert convert, const char* what) const
{
    const QDomElement child = findChild(tagName, parentNode);
    if (child.isNull())
        return defaultValue;
    const QString text = child.text();
    if (text.isEmpty() && empty == EmptyText::IsDefault)
        return defaultValue;
    const std::optional<T> value = convert(text);
    // conversionError always throws, so the dereference below is reached only with a value
    // present.
    if (!value)
        conversionError(tagName, text, what);
    return *value;
}

void XmlIniFile::conversionError(const QString& tagName, const QString& text, const char* what) const
{
    // The current path ends with a slash, so key "C" in section "/A/B/" is reported as "/A/B/C".
    throw XmlIniError(
        QStringLiteral("%1: \"%2\" of %3 is not a valid %4")
            .arg(QDir::toNativeSeparators(m_fileName), text, m_currentLocationPath + tagName, QLatin1String(what)));
}

bool XmlIniFile::readBool(const QString& tagName, bool defaultValue, QDomElement parentNode) const
{
    return readValue(tagName, defaultValue, parentNode, EmptyText::Converts, xmlini::textToBool, "boolean");
}

Currency XmlIniFile::readCurrency(const QString& tagName, Currency defaultValue, QDomElement parentNode) const
{
    return readValue(tagName, defaultValue, parentNode, EmptyText::Converts, xmlini::textToCurrency, "currency value");
}

QDate XmlIniFile::readDate(const QString& tagName, const QDate& defaultValue, QDomElement parentNode) const
{
    return readValue(tagName, defaultValue, parentNode, EmptyText::Converts, xmlini::textToDate, "date");
}

QDateTime XmlIniFile::readDateTime(const QString& tagName, const QDateTime& defaultValue, QDomElement parentNode) const
{
    return readValue(tagName, defaultValue, parentNode, EmptyText::Converts, xmlini::textToDateTime, "date and time");
}

// Expansion happens on each read and after unescaping, so the result follows the environment at
// that moment. A default that is returned gets expanded as well.
QString XmlIniFile::readExpandString(const QString& tagName, const QString& defaultValue, QDomElement parentNode) const
{
    return xmlini::expandEnvironmentStrings(readString(tagName, defaultValue, parentNode));
}

double XmlIniFile::readFloat(const QString& tagName, double defaultValue, QDomElement parentNode) const
{
    // With IsDefault, an element that is there but empty reads as the default, as if it were
    // missing; readInt64, readInteger and readTime do the same.
    return readValue(tagName, defaultValue, parentNode, EmptyText::IsDefault, xmlini::textToFloat,
                     "floating-point number");
}

qint64 XmlIniFile::readInt64(const QString& tagName, qint64 defaultValue, QDomElement parentNode) const
{
    return readValue(tagName, defaultValue, parentNode, EmptyText::IsDefault, xmlini::textToInt64, "64-bit integer");
}

int XmlIniFile::readInteger(const QString& tagName, int defaultValue, QDomElement parentNode) const
{
    return readValue(tagName, defaultValue, parentNode, EmptyText::IsDefault, xmlini::textToInteger, "integer");
}

QString XmlIniFile::readString(const QString& tagName, const QString& defaultValue, QDomElement parentNode) const
{
    // Wrapped in an optional to fit readValue; it always holds a value, so reading a string never
    // ends in a conversion error. An empty stored text is converted too, so it is not mistaken for
    // a missing key.
    const auto unescape = [](const QString& text) { return std::optional<QString>(xmlini::unescapeString(text)); };
    return readValue(tagName, defaultValue, parentNode, EmptyText::Converts, unescape, "text");
}

QTime XmlIniFile::readTime(const QString& tagName, const QTime& defaultValue, QDomElement parentNode) const
{
    return readValue(tagName, defaultValue, parentNode, EmptyText::IsDefault, xmlini::textToTime, "time");
}

QByteArray XmlIniFile::readBinaryData(const QString& tagName, QDomElement parentNode) const
{
    return readValue(tagName, QByteArray(), parentNode, EmptyText::Converts, xmlini::textToBinary,
                     "list of hexadecimal bytes");
}

// All writers end here. The key's old content is removed entirely, child elements included, while
// attributes other than the type stay. The document counts as modified even when the new text
// equals the old one.
void XmlIniFile::writeValue(const QString& tagName, const QString& text, ValueType Type, const QDomElement& parentNode)
{
    QDomElement child = findOrAddChild(tagName, parentNode);
    while (!child.firstChild().isNull())
        child.removeChild(child.firstChild());
    // Cleaned here as well as on saving, so a value reads the same before and after a save.
    if (!text.isEmpty())
        child.appendChild(m_xml.createTextNode(xmlini::xmlCharactersOnly(text)));
    child.setAttribute(kTypeAttribute, static_cast<int>(Type));
    m_modified = true;
}

void XmlIniFile::writeBinaryData(const QString& tagName, const QByteArray& value, QDomElement parentNode)
{
    writeValue(tagName, xmlini::binaryToText(value), BinaryType, parentNode);
}

void XmlIniFile::writeBool(const QString& tagName, bool value, QDomElement parentNode)
{
    // The texts must remain ones that xmlini::textToBool accepts, since readBool converts through
    // it.
    writeValue(tagName, value ? QStringLiteral("-1") : QStringLiteral("0"), BoolType, parentNode);
}

void XmlIniFile::writeCurrency(const QString& tagName, Currency value, QDomElement parentNode)
{
    writeValue(tagName, xmlini::currencyToText(value), CurrencyType, parentNode);
}

void XmlIniFile::writeDate(const QString& tagName, const QDate& value, QDomElement parentNode)
{
    writeValue(tagName, xmlini::dateToText(value), DateType, parentNode);
}

void XmlIniFile::writeDateTime(const QString& tagName, const QDateTime& value, QDomElement parentNode)
{
    writeValue(tagName, xmlini::dateTimeToText(value), DateTimeType, parentNode);
}

// Stores the text with its variables unexpanded; readExpandString resolves them.
void XmlIniFile::writeExpandString(const QString& tagName, const QString& value, QDomElement parentNode)
{
    writeValue(tagName, xmlini::escapeString(value), ExpandStringType, parentNode);
}

void XmlIniFile::writeFloat(const QString& tagName, double value, QDomElement parentNode)
{
    writeValue(tagName, xmlini::floatToText(value), FloatType, parentNode);
}

void XmlIniFile::writeInt64(const QString& tagName, qint64 value, QDomElement parentNode)
{
    writeValue(tagName, QString::number(value), Int64Type, parentNode);
}

void XmlIniFile::writeInteger(const QString& tagName, int value, QDomElement parentNode)
{
    writeValue(tagName, QString::number(value), IntegerType, parentNode);
}

void XmlIniFile::writeString(const QString& tagName, const QString& value, QDomElement parentNode)
{
    writeValue(tagName, xmlini::escapeString(value), StringType, parentNode);
}

void XmlIniFile::writeTime(const QString& tagName, const QTime& value, QDomElement parentNode)
{
    writeValue(tagName, xmlini::timeToText(value), TimeType, parentNode);
}

QByteArray XmlIniFile::saveToBytes() const
{
    return xmlini::saveDocument(m_xml);
}

// Leaves m_modified alone, so the constructor can use it for a new file. The steps stop at the
// first failure, and without a commit QSaveFile leaves the existing file as it was.
void XmlIniFile::saveToFile() const
{
    // Written beside the file and renamed over it, so a crash never leaves half a settings file.
    QSaveFile file(m_fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(saveToBytes()) < 0 || !file.commit())
        throw XmlIniError(
            QStringLiteral("%1: cannot be saved: %2").arg(QDir::toNativeSeparators(m_fileName), file.errorString()));
}

void XmlIniFile::updateFile()
{
    if (!m_modified || m_fileName.isEmpty())
        return;
    saveToFile();
    // Cleared only after the save has succeeded: if saveToFile throws, the changes still count as
    // unsaved and a later call tries again.
    m_modified = false;
}

} // namespace quorlet
