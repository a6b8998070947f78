/*
 * Builds the body of a form post by encoding names and values byte by byte, so that separators
 * inside a value cannot be taken for the ones between fields.
 */
#include "site/FormEncoding.h"

namespace quorlet {

namespace {

bool keptAsIs(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
           c == '.' || c == '_';
}

} // namespace

QByteArray encodeFormText(const QString& text)
{
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size() * 3);
    for (const char c : utf8) {
        if (keptAsIs(c)) {
            out.append(c);
        } else if (c == ' ') {
            out.append('+');
        } else {
            // Where char is signed, bytes from 0x80 up would shift to a negative index; "é" is C3
            // A9 and gives "%C3%A9".
            const auto byte = static_cast<unsigned char>(c);
            out.append('%');
            out.append(hex[byte >> 4]);
            out.append(hex[byte & 0x0F]);
        }
    }
    return out;
}

QByteArray encodeForm(const FormFields& fields)
{
    QByteArray body;
    for (const auto& field : fields) {
        // An empty field still leaves "=", so only the first goes without "&".
        if (!body.isEmpty())
            body.append('&');
        body.append(encodeFormText(field.first));
        body.append('=');
        body.append(encodeFormText(field.second));
    }
    return body;
}

} // namespace quorlet
