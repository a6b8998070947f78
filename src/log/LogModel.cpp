#include "log/LogModel.h"

#include <algorithm>

namespace quorlet::adif {

const LogField* LogRecord::field(QStringView name) const
{
    // Names are kept in upper case: a name asked for in upper case (as the program's own are) compares
    // as it is.
    if (std::any_of(name.begin(), name.end(), [](QChar c) { return c.isLower(); }))
        return field(name.toString().toUpper());
    for (const LogField& f : fields) {
        if (f.name == name)
            return &f;
    }
    return nullptr;
}

QString LogRecord::value(QStringView name) const
{
    const LogField* f = field(name);
    return f ? f->value : QString();
}

} // namespace quorlet::adif
