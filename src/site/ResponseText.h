#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace quorlet {

// A response body as lines: decoded as UTF-8 whatever charset the response declares (a leading
// byte-order mark is skipped, malformed bytes become U+FFFD) and split at CR LF, LF or CR. A line
// break at the very end does not start another line; an empty body has no lines.
QStringList decodeResponseLines(const QByteArray& body);

// The lines as one text, each line followed by CR LF (the last one too).
QString joinResponseLines(const QStringList& lines);

} // namespace quorlet
