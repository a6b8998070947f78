#pragma once

#include <QByteArray>
#include <QDomDocument>
#include <QString>

namespace quorlet::xmlini {

// Whether `name` can name an element of the settings file: an XML 1.0 Name without a colon that
// the file's reader also accepts, so that the saved file loads again.
bool isXmlName(const QString& name);

// `text` with the characters XML 1.0 has no form for (most C0 controls, U+FFFE, U+FFFF, half a
// surrogate pair) replaced by U+FFFD.
QString xmlCharactersOnly(const QString& text);

// Parses the settings file's bytes into `document`. A file the store could not save in a form that
// loads again, or nested deeper than XmlIniFile::MaxDepth, is refused like one that is not XML:
// returns false with `error` saying where and why.
bool loadDocument(QDomDocument& document, const QByteArray& bytes, QString* error);

// The file's text: UTF-8, one element per line indented by one tab per level; values and other
// programs' mixed content stay exactly as they are.
QByteArray saveDocument(const QDomDocument& document);

} // namespace quorlet::xmlini
