#include "envelope/IEnvelopeSession.h"

namespace quorlet {

OfficeLoss IEnvelopeSession::loss() const
{
    return {};
}

void IEnvelopeSession::endHungOffice() {}

} // namespace quorlet
