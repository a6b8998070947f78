#include "log/LogModel.h"

#include <QCryptographicHash>

namespace quorlet::adif {

const LogField* LogRecord::field(QStringView name) const
{
    for (const LogField& f : fields) {
        if (f.name.compare(name, Qt::CaseInsensitive) == 0)
            return &f;
    }
    return nullptr;
}

QString LogRecord::value(QStringView name) const
{
    const LogField* f = field(name);
    return f ? f->value : QString();
}

QByteArray contentHash(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

} // namespace quorlet::adif
