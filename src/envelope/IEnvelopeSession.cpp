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

bool IEnvelopeSession::setSender(const QStringList& lines, QString*)
{
    m_sender = lines;
    return true;
}

namespace {
bool unsupported(QString* error)
{
    if (error)
        *error = QStringLiteral("this envelope session cannot make several envelopes or a PDF file");
    return false;
}
} // namespace

bool IEnvelopeSession::printEnvelopes(const QList<QStringList>&, const QString&, QString* error)
{
    return unsupported(error);
}

bool IEnvelopeSession::exportEnvelopesPdf(const QList<QStringList>&, const QString&, QString* error)
{
    return unsupported(error);
}

bool IEnvelopeSession::exportFirstPagePdf(const QString&, QString* error)
{
    return unsupported(error);
}

} // namespace quorlet
