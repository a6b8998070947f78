/*
 * Keeps typed settings as elements of an XML document, addressed like the sections and keys of an
 * ini file. The document is loaded or started afresh on construction, after which one section is
 * current, and keys are looked up in it unless a parent element is passed. Typed readers and
 * writers are thin wrappers around one shared read and one shared write routine, with the text
 * conversions done by the xmlini helpers. Changes stay in memory under a modified flag until
 * UpdateFile saves them. Unreadable files, malformed values and failed saves are thrown as
 * EXmlIniError.
 */
#include "settings/XMLInifile.h"

#include "settings/XmlIniDocument.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace quorlet {

namespace {

// Holds the ValueType number of a value. WriteValue sets it and GetNodeType reports it; the typed
// readers go by the text alone.
const QString kTypeAttribute = QStringLiteral("Type");

using xmlini::IsXmlName;

} // namespace

// An existing file is parsed; a missing one is created at once with an empty root. An empty
// FileName gives a document that lives in memory only. Throws when the file cannot be read, parsed
// or created, so a constructed object always has a document.
TXMLIniFile::TXMLIniFile(const QString& FileName) : FFileName(FileName)
{
    if (!FileName.isEmpty() && QFileInfo::exists(FileName)) {
        QFile file(FileName);
        if (!file.open(QIODevice::ReadOnly))
            throw EXmlIniError(
                QStringLiteral("%1: cannot be read: %2").arg(QDir::toNativeSeparators(FileName), file.errorString()));
        Load(file.readAll());
    } else {
        FXML.appendChild(FXML.createProcessingInstruction(QStringLiteral("xml"),
                                                          QStringLiteral("version=\"1.0\" encoding=\"utf-8\"")));
        FXML.appendChild(FXML.createElement(QStringLiteral("root")));
        // The file exists from this moment, even if nothing is ever written to it.
        if (!FileName.isEmpty())
            SaveToFile();
    }
    // Must come last: it takes the root element from the document built above.
    StartAtRoot();
}

// Parses the given bytes without reading the file. FileName serves for error messages and as the
// target of later saves.
TXMLIniFile::TXMLIniFile(const QString& FileName, const QByteArray& Contents) : FFileName(FileName)
{
    Load(Contents);
    StartAtRoot();
}

void TXMLIniFile::Load(const QByteArray& Contents)
{
    QString error;
    if (!xmlini::LoadDocument(FXML, Contents, &error))
        throw EXmlIniError(QDir::toNativeSeparators(FFileName) + QStringLiteral(": ") + error);
}

// Makes the root element current. Its tag name is not part of any path: "/" stands for the root
// whatever it is called.
void TXMLIniFile::StartAtRoot()
{
    FRootNode = FXML.documentElement();
    FCurrentNode = FRootNode;
    FCurrentLocationPath = QStringLiteral("/");
}

TXMLIniFile::~TXMLIniFile() = default;

// The rule behind each ParentNode parameter: a null element means the current section. QDomElement
// is a handle, so changes made through the returned copy land in the document itself.
QDomElement TXMLIniFile::NodeOrCurrent(const QDomElement& ParentNode) const
{
    return ParentNode.isNull() ? FCurrentNode : ParentNode;
}

// Makes a path absolute and ends it with a slash. With "/A/" current, "B" becomes "/A/B/", while
// "/B" becomes "/B/". The result is not checked against the document.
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

// Expects a path from ExpandLocationPath, with a slash at both ends. "/" splits into two empty
// pieces, both dropped, and the empty list then means the root.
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
        // firstChildElement takes an empty name to mean any element, so "/A//B/" would otherwise
        // wander into whichever child comes first.
        if (piece.isEmpty())
            return {};
        node = node.firstChildElement(piece);
        if (node.isNull())
            return {};
    }
    return node;
}

// Makes a section current, creating its missing parts if CanCreate is set. On false the current
// section and its path stay as they were.
bool TXMLIniFile::OpenNode(const QString& LocationPath, bool CanCreate)
{
    const QString path = ExpandLocationPath(LocationPath);
    QDomElement node;
    if (CanCreate) {
        const QStringList pieces = PathPieces(path);
        // All names are checked before the first element is made, so a bad name late in the path
        // leaves no half-made branch behind.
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
                // Only a created element marks the document as changed; opening a section that
                // exists does not cause a save.
                FModified = true;
            }
            node = child;
        }
    } else {
        node = FindNodeByPath(path);
        if (node.isNull())
            return false;
    }
    // The element and its path change together: lookups use the one, relative paths and error
    // messages the other.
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

// Returns the first child of that name, or appends a new one. The name is checked only when an
// element has to be made. FModified is left to WriteValue, which sets it after each write.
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

// Appends without looking for an element of the same name, so a second call makes a duplicate.
// Lookups by name then still find the earlier one.
bool TXMLIniFile::CreateNode(const QString& TagName, QDomElement ParentNode)
{
    if (!IsXmlName(TagName))
        return false;
    NodeOrCurrent(ParentNode).appendChild(FXML.createElement(TagName));
    FModified = true;
    return true;
}

// Removes the first child of that name only. A child that is not there counts as success and
// leaves the document unmodified.
bool TXMLIniFile::DeleteNode(const QString& TagName, QDomElement ParentNode)
{
    QDomElement parent = NodeOrCurrent(ParentNode);
    const QDomElement child = parent.firstChildElement(TagName);
    if (!child.isNull()) {
        // removeChild returns a null node when it fails.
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

// Appends to Strings without clearing it. All kinds of child nodes are listed, so text and
// comments appear as "#text" and "#comment" among the element names.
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

// For callers that require the element: where FindChild returns a null element, this throws.
QDomElement TXMLIniFile::ChildNodeByName(const QString& TagName, QDomElement ParentNode) const
{
    const QDomElement parent = NodeOrCurrent(ParentNode);
    const QDomElement child = parent.firstChildElement(TagName);
    if (child.isNull())
        throw EXmlIniError(QStringLiteral("%1: no element \"%2\" in \"%3\"")
                               .arg(QDir::toNativeSeparators(FFileName), TagName, parent.tagName()));
    return child;
}

// Index starts at 0 and counts nodes of every kind, as ChildNodesCount does, so valid values run
// from 0 to that count minus 1.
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

// The one path for all typed reads. A missing element gives Default; an empty one gives Default or
// goes to the converter, as `empty` says; text that the converter rejects throws instead of
// falling back to Default.
template <class T, class Convert>
T TXMLIniFile::ReadValue(const QString& TagName, const T& Default, const QDomElement& ParentNode, EmptyText empty,
                         Convert convert, const char* what) const
{
    const QDomElement child = FindChild(TagName, ParentNode);
    if (child.isNull())
        return Default;
    const QString text = child.text();
    if (text.isEmpty() && empty == EmptyText::IsDefault)
        return Default;
    const std::optional<T> value = convert(text);
    // ConversionError always throws, so the dereference below is reached only with a value.
    if (!value)
        ConversionError(TagName, text, what);
    return *value;
}

// Names the file, the text and the full key: with "/App/Logger/" current, a bad "Port" is reported
// as "/App/Logger/Port".
void TXMLIniFile::ConversionError(const QString& TagName, const QString& Text, const char* what) const
{
    throw EXmlIniError(
        QStringLiteral("%1: \"%2\" of %3 is not a valid %4")
            .arg(QDir::toNativeSeparators(FFileName), Text, FCurrentLocationPath + TagName, QLatin1String(what)));
}

// An empty element is left to TextToBool to judge; Default stands in only for a missing one.
bool TXMLIniFile::ReadBool(const QString& TagName, bool Default, QDomElement ParentNode) const
{
    return ReadValue(TagName, Default, ParentNode, EmptyText::Converts, xmlini::TextToBool, "boolean");
}

Currency TXMLIniFile::ReadCurrency(const QString& TagName, Currency Default, QDomElement ParentNode) const
{
    return ReadValue(TagName, Default, ParentNode, EmptyText::Converts, xmlini::TextToCurrency, "currency value");
}

QDate TXMLIniFile::ReadDate(const QString& TagName, const QDate& Default, QDomElement ParentNode) const
{
    return ReadValue(TagName, Default, ParentNode, EmptyText::Converts, xmlini::TextToDate, "date");
}

QDateTime TXMLIniFile::ReadDateTime(const QString& TagName, const QDateTime& Default, QDomElement ParentNode) const
{
    return ReadValue(TagName, Default, ParentNode, EmptyText::Converts, xmlini::TextToDateTime, "date and time");
}

// Expansion happens at read time, on Default too, so the file keeps the variables unexpanded.
QString TXMLIniFile::ReadExpandString(const QString& TagName, const QString& Default, QDomElement ParentNode) const
{
    return xmlini::ExpandEnvironmentStrings(ReadString(TagName, Default, ParentNode));
}

double TXMLIniFile::ReadFloat(const QString& TagName, double Default, QDomElement ParentNode) const
{
    return ReadValue(TagName, Default, ParentNode, EmptyText::IsDefault, xmlini::TextToFloat, "floating-point number");
}

qint64 TXMLIniFile::ReadInt64(const QString& TagName, qint64 Default, QDomElement ParentNode) const
{
    return ReadValue(TagName, Default, ParentNode, EmptyText::IsDefault, xmlini::TextToInt64, "64-bit integer");
}

// An empty element reads as Default here, unlike in ReadBool or ReadString.
int TXMLIniFile::ReadInteger(const QString& TagName, int Default, QDomElement ParentNode) const
{
    return ReadValue(TagName, Default, ParentNode, EmptyText::IsDefault, xmlini::TextToInteger, "integer");
}

QString TXMLIniFile::ReadString(const QString& TagName, const QString& Default, QDomElement ParentNode) const
{
    // Wrapped in an optional to fit ReadValue; it always holds a value, so reading a string never
    // raises a conversion error.
    const auto unescape = [](const QString& text) { return std::optional<QString>(xmlini::UnescapeString(text)); };
    return ReadValue(TagName, Default, ParentNode, EmptyText::Converts, unescape, "text");
}

QTime TXMLIniFile::ReadTime(const QString& TagName, const QTime& Default, QDomElement ParentNode) const
{
    return ReadValue(TagName, Default, ParentNode, EmptyText::IsDefault, xmlini::TextToTime, "time");
}

QByteArray TXMLIniFile::ReadBinaryData(const QString& TagName, QDomElement ParentNode) const
{
    return ReadValue(TagName, QByteArray(), ParentNode, EmptyText::Converts, xmlini::TextToBinary,
                     "list of hexadecimal bytes");
}

// The one path for all typed writes. It reuses an existing element, so the key keeps its place in
// the section, and replaces both text and type. Nothing reaches the disk before UpdateFile or
// SaveToFile.
void TXMLIniFile::WriteValue(const QString& TagName, const QString& Text, ValueType Type, const QDomElement& ParentNode)
{
    QDomElement child = FindOrAddChild(TagName, ParentNode);
    // Removes all old content, nested elements included; otherwise the new text would be added to
    // the old. An empty Text then leaves an element without children.
    while (!child.firstChild().isNull())
        child.removeChild(child.firstChild());
    // Cleaned here as well as on saving, so a value reads the same before and after a save.
    if (!Text.isEmpty())
        child.appendChild(FXML.createTextNode(xmlini::XmlCharactersOnly(Text)));
    child.setAttribute(kTypeAttribute, static_cast<int>(Type));
    // Set even if the new text equals the old, so each write leads to a save at the next
    // UpdateFile.
    FModified = true;
}

void TXMLIniFile::WriteBinaryData(const QString& TagName, const QByteArray& Value, QDomElement ParentNode)
{
    WriteValue(TagName, xmlini::BinaryToText(Value), vtBinary, ParentNode);
}

void TXMLIniFile::WriteBool(const QString& TagName, bool Value, QDomElement ParentNode)
{
    // True is stored as "-1", not "1"; other readers of the file have to expect that.
    WriteValue(TagName, Value ? QStringLiteral("-1") : QStringLiteral("0"), vtBool, ParentNode);
}

void TXMLIniFile::WriteCurrency(const QString& TagName, Currency Value, QDomElement ParentNode)
{
    WriteValue(TagName, xmlini::CurrencyToText(Value), vtCurrency, ParentNode);
}

void TXMLIniFile::WriteDate(const QString& TagName, const QDate& Value, QDomElement ParentNode)
{
    WriteValue(TagName, xmlini::DateToText(Value), vtDate, ParentNode);
}

void TXMLIniFile::WriteDateTime(const QString& TagName, const QDateTime& Value, QDomElement ParentNode)
{
    WriteValue(TagName, xmlini::DateTimeToText(Value), vtDateTime, ParentNode);
}

// Stores the text with its variables as they stand. It differs from WriteString only in the
// recorded type; the caller chooses expansion by reading with ReadExpandString.
void TXMLIniFile::WriteExpandString(const QString& TagName, const QString& Value, QDomElement ParentNode)
{
    WriteValue(TagName, xmlini::EscapeString(Value), vtExpandString, ParentNode);
}

void TXMLIniFile::WriteFloat(const QString& TagName, double Value, QDomElement ParentNode)
{
    WriteValue(TagName, xmlini::FloatToText(Value), vtFloat, ParentNode);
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
    WriteValue(TagName, xmlini::TimeToText(Value), vtTime, ParentNode);
}

// Gives the document as it stands in memory, with changes not yet saved, and leaves FModified
// alone.
QByteArray TXMLIniFile::SaveToBytes() const
{
    return xmlini::SaveDocument(FXML);
}

void TXMLIniFile::SaveToFile() const
{
    // Written beside the file and renamed over it, so a crash never leaves half a settings file.
    QSaveFile file(FFileName);
    // The old file is replaced only by commit(), so a failure at any of the three steps leaves it
    // as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(SaveToBytes()) < 0 || !file.commit())
        throw EXmlIniError(
            QStringLiteral("%1: cannot be saved: %2").arg(QDir::toNativeSeparators(FFileName), file.errorString()));
}

// Saves only if something changed and there is a file to save to, so calling it often is cheap.
void TXMLIniFile::UpdateFile()
{
    if (!FModified || FFileName.isEmpty())
        return;
    SaveToFile();
    // Cleared only after the save: if SaveToFile throws, the flag stays set and the next call
    // tries again.
    FModified = false;
}

} // namespace quorlet
