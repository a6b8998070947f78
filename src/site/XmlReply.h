#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <functional>
#include <initializer_list>

namespace quorlet {

// Longest reply the XML readers take; a real one is a few kilobytes.
constexpr qsizetype kMaxXmlReplyBytes = 64 * 1024;
// Deepest element nesting they take; the services nest three levels.
constexpr int kMaxXmlReplyDepth = 8;

// Reads a service's reply of the shape <root><group><field>text</field>…</group>…</root>, calling
// `field(group, name, text)` for every field (text trimmed, names without namespace). A reply is
// never trusted: one larger than kMaxXmlReplyBytes, nested deeper than kMaxXmlReplyDepth, holding
// a document type declaration or an entity reference, not well-formed, or with another root
// element is refused. Returns why it was refused, in words fit for the user; empty when it was read.
QString readXmlReply(const QByteArray& reply, QStringView root,
                     const std::function<void(QStringView group, QStringView name, const QString& text)>& field);

// One field of a record: its name in the reply, and where its text goes.
struct XmlField
{
    const char16_t* name;
    QString* target;
};
// Stores `text` in the field called `name` (case ignored) unless that field already has a value:
// a field that comes twice keeps its first.
void storeField(std::initializer_list<XmlField> fields, QStringView name, const QString& text);

// "Yes" for a service's yes ("Y", "1", "yes"), "No" for its no ("N", "0", "no"), empty for anything
// else ("?", blank): the words the QRZ page shows for its QSL answers.
QString yesNoWord(const QString& value);

// The parts that are not empty, joined with `separator`.
QString joinNonEmpty(const QStringList& parts, const QString& separator);

// `text` without any of `secrets` (each non-empty one replaced by "…"), cut to `maxLength`
// characters: a service's own message, fit to quote to the user.
QString quotedServiceText(const QString& text, const QStringList& secrets, qsizetype maxLength = 120);

} // namespace quorlet
