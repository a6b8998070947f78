#pragma once

#include "settings/XMLInifile.h"

#include <QStringList>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace quorlet::fuzz {

// A store over `bytes`, or none when the store refuses them.
inline std::unique_ptr<TXMLIniFile> Load(const QByteArray& bytes)
{
    try {
        return std::make_unique<TXMLIniFile>(QString(), bytes);
    } catch (const EXmlIniError&) {
        return nullptr;
    }
}

template <class Read> QString Try(Read read)
{
    try {
        return read();
    } catch (const EXmlIniError&) {
        return QStringLiteral("<error>");
    }
}

inline QString Number(double value)
{
    return std::isnan(value) ? QStringLiteral("nan") : QString::number(value, 'g', 17);
}

// The element after `element` in document order, or none.
inline QDomElement NextElement(QDomElement element)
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
inline QStringList ReadAsEveryType(const TXMLIniFile& ini)
{
    QStringList out;
    for (QDomElement element = NextElement(ini.RootNode()); !element.isNull(); element = NextElement(element)) {
        const QDomElement parent = element.parentNode().toElement();
        const QString name = element.tagName();
        QStringList values{name, QString::number(ini.GetNodeType(name, parent))};
        values << Try([&] { return ini.ReadString(name, {}, parent); })
               << Try([&] { return ini.ReadExpandString(name, {}, parent); })
               << Try([&] { return QString::number(ini.ReadBool(name, false, parent)); })
               << Try([&] { return QString::number(ini.ReadInteger(name, 0, parent)); })
               << Try([&] { return QString::number(ini.ReadInt64(name, 0, parent)); })
               << Try([&] { return Number(ini.ReadFloat(name, 0, parent)); })
               << Try([&] { return Number(ini.ReadCurrency(name, 0, parent)); })
               << Try([&] { return ini.ReadDate(name, {}, parent).toString(Qt::ISODate); })
               << Try([&] { return ini.ReadDateTime(name, {}, parent).toString(Qt::ISODateWithMs); })
               << Try([&] { return ini.ReadTime(name, {}, parent).toString(Qt::ISODateWithMs); })
               << Try([&] { return QString::fromLatin1(ini.ReadBinaryData(name, parent).toHex()); });
        out << values.join(u'|');
    }
    return out;
}

// Every element with its depth, its attributes and the text every reader starts from: equal
// lists read equal through every reader.
inline QStringList ReadAsStored(const TXMLIniFile& ini)
{
    QStringList out;
    for (QDomElement element = ini.RootNode(); !element.isNull(); element = NextElement(element)) {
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

[[noreturn]] inline void Fail(const char* what, const QByteArray& detail)
{
    std::fprintf(stderr, "%s\n%s\n", what, detail.constData());
    std::abort();
}

} // namespace quorlet::fuzz
