#include "envelope/IEnvelopeSession.h"

namespace quorlet {

OfficeLoss IEnvelopeSession::loss() const
{
    return {};
}

void IEnvelopeSession::endHungOffice() {}

bool IEnvelopeSession::writeRows(const QStringList& texts, QString* error)
{
    for (int row = 1; row <= texts.size(); ++row) {
        if (!writeCell(row, texts.at(row - 1), error))
            return false;
    }
    return true;
}

} // namespace quorlet
