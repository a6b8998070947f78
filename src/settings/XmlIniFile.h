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
class XmlIniError : public std::runtime_error
{
public:
    explicit XmlIniError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

// Fixed-point money value with four decimals, as the settings file stores it.
using Currency = double;

// A small typed key/value store kept as an XML file, in the manner of an INI file: sections are
// nested elements addressed by location paths ("/A/B/"), a value is an element named after its
// key whose text is the value and whose "Type" attribute says which writer stored it. Works on
// the document in memory; the file is written only by updateFile().
class XmlIniFile
{
public:
    // Value type codes, written in the "Type" attribute.
    enum ValueType {
        BinaryType = 1,
        BoolType = 2,
        CurrencyType = 3,
        DateType = 4,
        DateTimeType = 5,
        ExpandStringType = 6,
        FloatType = 7,
        Int64Type = 8,
        IntegerType = 9,
        StringType = 10,
        TimeType = 11,
    };

    // Elements nested deeper than this (the document element counting as one) make a file
    // malformed: settings need four levels, and each level costs the parser and the indented
    // file more than the one before.
    static constexpr int MaxDepth = 64;

    // Loads fileName when it exists; otherwise starts an empty document with the element "root"
    // and, when fileName is not empty, saves it at once. Throws XmlIniError.
    explicit XmlIniFile(const QString& fileName);
    // A store over `Contents` as if they were the file's text; updateFile saves to fileName when
    // it is not empty. Throws XmlIniError when the text is refused.
    XmlIniFile(const QString& fileName, const QByteArray& contents);
    ~XmlIniFile();
    XmlIniFile(const XmlIniFile&) = delete;
    XmlIniFile& operator=(const XmlIniFile&) = delete;

    QDomElement currentNode() const { return m_currentNode; }
    QString currentLocationPath() const { return m_currentLocationPath; }
    QDomElement rootNode() const { return m_rootNode; }
    QString rootNodeName() const { return m_rootNode.tagName(); }
    const QDomDocument& xmlDocument() const { return m_xml; }
    QString fileName() const { return m_fileName; }
    bool modified() const { return m_modified; }

    // Sections.
    bool openNode(const QString& locationPath, bool canCreate);
    void closeNode();
    bool nodeExists(const QString& locationPath) const;

    // Structure; a null parentNode means the current section.
    bool createNode(const QString& tagName, QDomElement parentNode = {});
    bool deleteNode(const QString& tagName, QDomElement parentNode = {});
    int getNodeType(const QString& tagName, QDomElement parentNode = {}) const;
    void nodeNames(QStringList& strings, QDomElement parentNode = {}) const;
    bool hasChildNodes(QDomElement parentNode = {}) const;
    QDomElement childNodeByName(const QString& tagName, QDomElement parentNode = {}) const;
    QDomNode childNodes(int index, QDomElement parentNode = {}) const;
    int childNodesCount(QDomElement parentNode = {}) const;

    // Readers; they throw XmlIniError when a stored text does not convert.
    bool readBool(const QString& tagName, bool defaultValue, QDomElement parentNode = {}) const;
    Currency readCurrency(const QString& tagName, Currency defaultValue, QDomElement parentNode = {}) const;
    QDate readDate(const QString& tagName, const QDate& defaultValue, QDomElement parentNode = {}) const;
    QDateTime readDateTime(const QString& tagName, const QDateTime& defaultValue, QDomElement parentNode = {}) const;
    QString readExpandString(const QString& tagName, const QString& defaultValue, QDomElement parentNode = {}) const;
    double readFloat(const QString& tagName, double defaultValue, QDomElement parentNode = {}) const;
    qint64 readInt64(const QString& tagName, qint64 defaultValue, QDomElement parentNode = {}) const;
    int readInteger(const QString& tagName, int defaultValue, QDomElement parentNode = {}) const;
    QString readString(const QString& tagName, const QString& defaultValue, QDomElement parentNode = {}) const;
    QTime readTime(const QString& tagName, const QTime& defaultValue, QDomElement parentNode = {}) const;
    QByteArray readBinaryData(const QString& tagName, QDomElement parentNode = {}) const;

    // Writers.
    void writeBinaryData(const QString& tagName, const QByteArray& value, QDomElement parentNode = {});
    void writeBool(const QString& tagName, bool value, QDomElement parentNode = {});
    void writeCurrency(const QString& tagName, Currency value, QDomElement parentNode = {});
    void writeDate(const QString& tagName, const QDate& value, QDomElement parentNode = {});
    void writeDateTime(const QString& tagName, const QDateTime& value, QDomElement parentNode = {});
    void writeExpandString(const QString& tagName, const QString& value, QDomElement parentNode = {});
    void writeFloat(const QString& tagName, double value, QDomElement parentNode = {});
    void writeInt64(const QString& tagName, qint64 value, QDomElement parentNode = {});
    void writeInteger(const QString& tagName, int value, QDomElement parentNode = {});
    void writeString(const QString& tagName, const QString& value, QDomElement parentNode = {});
    void writeTime(const QString& tagName, const QTime& value, QDomElement parentNode = {});

    // Saves the document when it has changes; throws XmlIniError when the file cannot be written.
    void updateFile();

    // The file's text as updateFile writes it.
    QByteArray saveToBytes() const;

private:
    QDomElement nodeOrCurrent(const QDomElement& parentNode) const;
    QString expandLocationPath(const QString& locationPath) const;
    QDomElement findNodeByPath(const QString& expandedPath) const;
    QDomElement findChild(const QString& tagName, const QDomElement& parentNode) const;
    QDomElement findOrAddChild(const QString& tagName, const QDomElement& parentNode);
    // Whether an empty stored text gives the reader's default or goes to its conversion.
    enum class EmptyText { IsDefault, Converts };
    // The one reader behind all typed readers: the element missing gives Default; otherwise its
    // text through `convert`, a text that does not convert being an error that names `what`.
    template <class T, class Convert>
    T readValue(const QString& tagName, const T& defaultValue, const QDomElement& parentNode, EmptyText empty,
                Convert convert, const char* what) const;
    void writeValue(const QString& tagName, const QString& text, ValueType Type, const QDomElement& parentNode);
    [[noreturn]] void conversionError(const QString& tagName, const QString& text, const char* what) const;
    void saveToFile() const;
    void load(const QByteArray& contents);
    void startAtRoot();

    QDomElement m_currentNode;
    QString m_currentLocationPath;
    QDomElement m_rootNode;
    QDomDocument m_xml;
    QString m_fileName;
    bool m_modified = false;
};

} // namespace quorlet
