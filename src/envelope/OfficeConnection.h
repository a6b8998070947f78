#pragma once

// A UNO connection to a LibreOffice process over a named pipe. Internal to the envelope library
// and the test support: it includes the UNO headers, which the window never sees.

#include <com/sun/star/bridge/XBridge.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>

#include <QString>

#include <chrono>

namespace quorlet {

namespace css = com::sun::star;

QString toQString(const rtl::OUString& text);
rtl::OUString toOUString(const QString& text);
// The message of a UNO exception, without the office's source location.
QString describe(const css::uno::Exception& e);

class OfficeConnection
{
public:
    OfficeConnection() = default;
    ~OfficeConnection();
    OfficeConnection(const OfficeConnection&) = delete;
    OfficeConnection& operator=(const OfficeConnection&) = delete;

    enum class Result { Connected, NoOffice, Failed };
    // One attempt to reach the office listening on `pipeName`. NoOffice: nobody accepts on that pipe
    // (yet). Failed: something else went wrong; `error` says what.
    Result connect(const QString& pipeName, QString* error = nullptr);
    bool isConnected() const { return remoteContext.is(); }
    // Drops the bridge (the office keeps running).
    void disconnect();

    css::uno::Reference<css::uno::XComponentContext> context() const { return remoteContext; }
    css::uno::Reference<css::frame::XDesktop2> desktop() const { return desktopRef; }

private:
    bool ensureLocalContext(QString* error);

    css::uno::Reference<css::uno::XComponentContext> localContext;
    css::uno::Reference<css::bridge::XBridge> bridge;
    css::uno::Reference<css::uno::XComponentContext> remoteContext;
    css::uno::Reference<css::frame::XDesktop2> desktopRef;
};

} // namespace quorlet
