/*
 * Gives fixed answers in place of a site and a word processor: login and lookup return futures
 * that have already finished, and opening, writing and printing fail at once. The window placement
 * is the one piece of state, handed back as it was set.
 */
#include "NullSessions.h"

namespace quorlet {

namespace {
const char* const kNoOffice = "there is no word processor in this build";
}

QFuture<LoginResult> NullSiteSession::login(const QString&, const QString&)
{
    return QtFuture::makeReadyFuture(
        LoginResult{LoginResult::Outcome::Unreachable, QStringLiteral("this build has no connection to the site")});
}

QFuture<LookupResult> NullSiteSession::lookup(const QString&)
{
    return QtFuture::makeReadyFuture(LookupResult{});
}

EnvelopeOpen NullEnvelopeSession::openDocument(const QString&)
{
    return {EnvelopeOpen::Status::Missing, {}};
}

bool NullEnvelopeSession::writeCell(int, const QString&, QString* error)
{
    // The pointer defaults to null, so the text is written only on request.
    if (error)
        *error = QString::fromLatin1(kNoOffice);
    return false;
}

bool NullEnvelopeSession::window(WordWindow* window, QString*)
{
    *window = m_window;
    return true;
}

bool NullEnvelopeSession::printFirstPage(const QString&, QString* error)
{
    if (error)
        *error = QString::fromLatin1(kNoOffice);
    return false;
}

} // namespace quorlet
