#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace quorlet {

// The fields of one form post, in the order they are sent. Names and values are taken whole,
// whatever characters they hold.
using FormFields = QList<QPair<QString, QString>>;

// One name or value of an application/x-www-form-urlencoded body: the UTF-8 bytes of `text`,
// with A-Z a-z 0-9 * - . _ kept, a space as "+" and every other byte as %XX (upper-case hex).
QByteArray encodeFormText(const QString& text);

// The whole body: name=value pairs joined with "&", in the order given.
QByteArray encodeForm(const FormFields& fields);

} // namespace quorlet
