#pragma once

#include "settings/XmlIniText.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QDomDocument>
#include <QDomElement>
#include <QString>
#include <QStringList>
#include <QTime>

#include <stdexcept>

namespace quorlet {

// Raised by the settings store: a file that cannot be read, parsed or saved, a value that does
// not convert, a child that is not there. The text names the file (and line) where it can.
class EXmlIniError : public std::runtime_error
{
public:
    explicit EXmlIniError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

// Fixed-point money value with four decimals, as the settings file stores it.
using Currency = double;

// A small typed key/value store kept as an XML file, in the manner of an INI file: sections are
// nested elements addressed by location paths ("/A/B/"), a value is an element named after its
// key whose text is the value and whose "Type" attribute says which writer stored it. Works on
// the document in memory; the file is written only by UpdateFile().
class TXMLIniFile
{
public:
    // Value type codes, written in the "Type" attribute.
    enum ValueType {
        vtBinary = 1,
        vtBool = 2,
        vtCurrency = 3,
        vtDate = 4,
        vtDateTime = 5,
        vtExpandString = 6,
        vtFloat = 7,
        vtInt64 = 8,
        vtInteger = 9,
        vtString = 10,
        vtTime = 11,
    };

    // Elements nested deeper than this (the document element counting as one) make a file
    // malformed: settings need four levels, and each level costs the parser and the indented
    // file more than the one before.
    static constexpr int MaxDepth = 64;

    // Loads FileName when it exists; otherwise starts an empty document with the element "root"
    // and, when FileName is not empty, saves it at once. Throws EXmlIniError.
    explicit TXMLIniFile(const QString& FileName);
    // A store over `Contents` as if they were the file's text; UpdateFile saves to FileName when
    // it is not empty. Throws EXmlIniError when the text is refused.
    TXMLIniFile(const QString& FileName, const QByteArray& Contents);
    ~TXMLIniFile();
    TXMLIniFile(const TXMLIniFile&) = delete;
    TXMLIniFile& operator=(const TXMLIniFile&) = delete;

    QDomElement CurrentNode() const { return FCurrentNode; }
    QString CurrentLocationPath() const { return FCurrentLocationPath; }
    QDomElement RootNode() const { return FRootNode; }
    QString RootNodeName() const { return FRootNode.tagName(); }
    const QDomDocument& XMLDocument() const { return FXML; }
    QString FileName() const { return FFileName; }
    bool Modified() const { return FModified; }

    // Sections.
    bool OpenNode(const QString& LocationPath, bool CanCreate);
    void CloseNode();
    bool NodeExists(const QString& LocationPath) const;

    // Structure; a null ParentNode means the current section.
    bool CreateNode(const QString& TagName, QDomElement ParentNode = {});
    bool DeleteNode(const QString& TagName, QDomElement ParentNode = {});
    int GetNodeType(const QString& TagName, QDomElement ParentNode = {}) const;
    void GetNodeNames(QStringList& Strings, QDomElement ParentNode = {}) const;
    bool HasChildNodes(QDomElement ParentNode = {}) const;
    QDomElement ChildNodeByName(const QString& TagName, QDomElement ParentNode = {}) const;
    QDomNode ChildNodes(int Index, QDomElement ParentNode = {}) const;
    int ChildNodesCount(QDomElement ParentNode = {}) const;

    // Readers; they throw EXmlIniError when a stored text does not convert.
    bool ReadBool(const QString& TagName, bool Default, QDomElement ParentNode = {}) const;
    Currency ReadCurrency(const QString& TagName, Currency Default, QDomElement ParentNode = {}) const;
    QDate ReadDate(const QString& TagName, const QDate& Default, QDomElement ParentNode = {}) const;
    QDateTime ReadDateTime(const QString& TagName, const QDateTime& Default, QDomElement ParentNode = {}) const;
    QString ReadExpandString(const QString& TagName, const QString& Default, QDomElement ParentNode = {}) const;
    double ReadFloat(const QString& TagName, double Default, QDomElement ParentNode = {}) const;
    qint64 ReadInt64(const QString& TagName, qint64 Default, QDomElement ParentNode = {}) const;
    int ReadInteger(const QString& TagName, int Default, QDomElement ParentNode = {}) const;
    QString ReadString(const QString& TagName, const QString& Default, QDomElement ParentNode = {}) const;
    QTime ReadTime(const QString& TagName, const QTime& Default, QDomElement ParentNode = {}) const;
    QByteArray ReadBinaryData(const QString& TagName, QDomElement ParentNode = {}) const;

    // Writers.
    void WriteBinaryData(const QString& TagName, const QByteArray& Value, QDomElement ParentNode = {});
    void WriteBool(const QString& TagName, bool Value, QDomElement ParentNode = {});
    void WriteCurrency(const QString& TagName, Currency Value, QDomElement ParentNode = {});
    void WriteDate(const QString& TagName, const QDate& Value, QDomElement ParentNode = {});
    void WriteDateTime(const QString& TagName, const QDateTime& Value, QDomElement ParentNode = {});
    void WriteExpandString(const QString& TagName, const QString& Value, QDomElement ParentNode = {});
    void WriteFloat(const QString& TagName, double Value, QDomElement ParentNode = {});
    void WriteInt64(const QString& TagName, qint64 Value, QDomElement ParentNode = {});
    void WriteInteger(const QString& TagName, int Value, QDomElement ParentNode = {});
    void WriteString(const QString& TagName, const QString& Value, QDomElement ParentNode = {});
    void WriteTime(const QString& TagName, const QTime& Value, QDomElement ParentNode = {});

    // Saves the document when it has changes; throws EXmlIniError when the file cannot be written.
    void UpdateFile();

    // The file's text as UpdateFile writes it.
    QByteArray SaveToBytes() const;

private:
    QDomElement NodeOrCurrent(const QDomElement& ParentNode) const;
    QString ExpandLocationPath(const QString& LocationPath) const;
    QDomElement FindNodeByPath(const QString& ExpandedPath) const;
    QDomElement FindChild(const QString& TagName, const QDomElement& ParentNode) const;
    QDomElement FindOrAddChild(const QString& TagName, const QDomElement& ParentNode);
    // Whether an empty stored text gives the reader's default or goes to its conversion.
    enum class EmptyText { IsDefault, Converts };
    // The one reader behind all typed readers: the element missing gives Default; otherwise its
    // text through `convert`, a text that does not convert being an error that names `what`.
    template <class T, class Convert>
    T ReadValue(const QString& TagName, const T& Default, const QDomElement& ParentNode, EmptyText empty,
                Convert convert, const char* what) const;
    void WriteValue(const QString& TagName, const QString& Text, ValueType Type, const QDomElement& ParentNode);
    [[noreturn]] void ConversionError(const QString& TagName, const QString& Text, const char* what) const;
    void SaveToFile() const;
    void Load(const QByteArray& Contents);
    void StartAtRoot();

    QDomElement FCurrentNode;
    QString FCurrentLocationPath;
    QDomElement FRootNode;
    QDomDocument FXML;
    QString FFileName;
    bool FModified = false;
};

} // namespace quorlet
