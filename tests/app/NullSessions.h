#pragma once

#include "core/ISiteSession.h"
#include "envelope/IEnvelopeSession.h"

namespace quorlet {

// A site session that reaches no site: every request fails at once.
class NullSiteSession : public ISiteSession
{
public:
    QFuture<LoginResult> login(const QString& userName, const QString& password) override;
    QFuture<void> logout() override { return QtFuture::makeReadyFuture(); }
    QFuture<LookupResult> lookup(const QString& callsign) override;
    bool busy() const override { return false; }
    void abort() override {}
};

// An envelope session without an office: it starts, but no document ever opens. It keeps the
// window placement it is given so that the settings write it back unchanged.
class NullEnvelopeSession : public IEnvelopeSession
{
    Q_OBJECT
public:
    using IEnvelopeSession::IEnvelopeSession;

    EnvelopeStart start() override { return {EnvelopeStart::Status::Started, {}}; }
    EnvelopeOpen openDocument(const QString& path) override;
    bool writeCell(int row, const QString& text, QString* error = nullptr) override;
    void closeDocument() override {}
    void activate() override {}
    void setWindow(const WordWindow& window) override { m_window = window; }
    bool window(WordWindow* window, QString* error = nullptr) override;
    bool printFirstPage(const QString& printer, QString* error = nullptr) override;
    void end() override {}

private:
    WordWindow m_window;
};

} // namespace quorlet
