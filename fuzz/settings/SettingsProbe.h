#pragma once

#include "settings/XmlIniFile.h"

#include <QStringList>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace quorlet::fuzz {

// A store over `bytes`, or none when the store refuses them.
inline std::unique_ptr<XmlIniFile> load(const QByteArray& bytes)
{
    try {
        return std::make_unique<XmlIniFile>(QString(), bytes);
    } catch (const XmlIniError&) {
        return nullptr;
    }
}

template <class Read> QString tryValue(Read read)
{
    try {
        return read();
    } catch (const XmlIniError&) {
        return QStringLiteral("<error>");
    }
}

inline QString number(double value)
{
    return std::isnan(value) ? QStringLiteral("nan") : QString::number(value, 'g', 17);
}

// The element after `element` in document order, or none.
inline QDomElement nextElement(QDomElement element)
{
    QDomElement next = element.firstChildElement();
    while (next.isNull() && !element.isNull()) {
        next = element.nextSiblingElement();
        if (next.isNull())
            element = element.parentNode().toElement();
    }
    return next;
}

// Every element below the document element, read as each type: one line per element.
inline QStringList readAsEveryType(const XmlIniFile& ini)
{
    QStringList out;
    for (QDomElement element = nextElement(ini.rootNode()); !element.isNull(); element = nextElement(element)) {
        const QDomElement parent = element.parentNode().toElement();
        const QString name = element.tagName();
        QStringList values{name, QString::number(ini.getNodeType(name, parent))};
        values << tryValue([&] { return ini.readString(name, {}, parent); })
               << tryValue([&] { return ini.readExpandString(name, {}, parent); })
               << tryValue([&] { return QString::number(ini.readBool(name, false, parent)); })
               << tryValue([&] { return QString::number(ini.readInteger(name, 0, parent)); })
               << tryValue([&] { return QString::number(ini.readInt64(name, 0, parent)); })
               << tryValue([&] { return number(ini.readFloat(name, 0, parent)); })
               << tryValue([&] { return number(ini.readCurrency(name, 0, parent)); })
               << tryValue([&] { return ini.readDate(name, {}, parent).toString(Qt::ISODate); })
               << tryValue([&] { return ini.readDateTime(name, {}, parent).toString(Qt::ISODateWithMs); })
               << tryValue([&] { return ini.readTime(name, {}, parent).toString(Qt::ISODateWithMs); })
               << tryValue([&] { return QString::fromLatin1(ini.readBinaryData(name, parent).toHex()); });
        out << values.join(u'|');
    }
    return out;
}

// Every element with its depth, its attributes and the text every reader starts from: equal
// lists read equal through every reader.
inline QStringList readAsStored(const XmlIniFile& ini)
{
    QStringList out;
    for (QDomElement element = ini.rootNode(); !element.isNull(); element = nextElement(element)) {
        int depth = 0;
        for (QDomNode up = element.parentNode(); !up.isNull(); up = up.parentNode())
            ++depth;
        QStringList attributes;
        const QDomNamedNodeMap map = element.attributes();
        for (int i = 0; i < map.count(); ++i)
            attributes << map.item(i).nodeName() + u'=' + map.item(i).nodeValue();
        attributes.sort();
        out << QStringLiteral("%1 %2 [%3] %4").arg(depth).arg(element.tagName(), attributes.join(u' '), element.text());
    }
    return out;
}

[[noreturn]] inline void fail(const char* what, const QByteArray& detail)
{
    std::fprintf(stderr, "%s\n%s\n", what, detail.constData());
    std::abort();
}

} // namespace quorlet::fuzz
