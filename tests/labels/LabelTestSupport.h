#pragma once

#include "labels/SheetCatalogue.h"

#include <QList>
#include <QProcess>
#include <QRectF>
#include <QXmlStreamReader>
#include <QtGlobal>

// The built-in sheet of that name ("Avery L7160"); a test asking for one that does not exist is wrong.
inline quorlet::labels::LabelSheet builtInSheet(const QString& name)
{
    for (const auto& s : quorlet::labels::SheetCatalogue::builtInSheets()) {
        if (s.name() == name)
            return s;
    }
    qFatal("no built-in sheet %s", qPrintable(name));
}

inline constexpr double kMmPerPoint = 25.4 / 72;

struct Word
{
    QString text;
    QRectF mm;
};

struct Page
{
    QSizeF mm;
    QList<Word> words;
};

// The words of each page of a PDF with their boxes in millimetres, as poppler's pdftotext reads them.
inline QList<Page> pdfWords(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox-layout"), path, QStringLiteral("-")});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        qFatal("pdftotext failed: %s", p.readAllStandardError().constData());
    QList<Page> pages;
    QXmlStreamReader xml(p.readAllStandardOutput());
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto a = xml.attributes();
        auto num = [&](const char* n) { return a.value(QLatin1String(n)).toDouble() * kMmPerPoint; };
        if (xml.name() == QLatin1String("page")) {
            pages.append({QSizeF(num("width"), num("height")), {}});
        } else if (xml.name() == QLatin1String("word")) {
            const QRectF box(QPointF(num("xMin"), num("yMin")), QPointF(num("xMax"), num("yMax")));
            pages.last().words.append({xml.readElementText(), box});
        }
    }
    return pages;
}
