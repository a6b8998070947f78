#include "OfficeConnection.h"

#include <com/sun/star/bridge/BridgeFactory.hpp>
#include <com/sun/star/connection/Connector.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <rtl/bootstrap.hxx>

#include <QRegularExpression>
#include <QUrl>

#include <csignal>
#include <mutex>

#ifndef QUORLET_LIBREOFFICE_PROGRAM_DIR
#define QUORLET_LIBREOFFICE_PROGRAM_DIR "/usr/lib/libreoffice/program"
#endif

namespace quorlet {

using css::uno::Reference;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;

QString toQString(const rtl::OUString& text)
{
    return QString(reinterpret_cast<const QChar*>(text.getStr()), text.getLength());
}

rtl::OUString toOUString(const QString& text)
{
    return rtl::OUString(reinterpret_cast<const sal_Unicode*>(text.utf16()), text.size());
}

QString describe(const css::uno::Exception& e)
{
    // The office appends where in its sources it threw ("... at ./sfx2/source/x.cxx:17"); that
    // tells the user nothing.
    static const QRegularExpression location(QStringLiteral("\\s*at \\S+:\\d+\\s*$"));
    QString message = toQString(e.Message);
    message.remove(location);
    message = message.trimmed();
    return message.isEmpty() ? QStringLiteral("no reason given") : message;
}

OfficeConnection::~OfficeConnection()
{
    disconnect();
    if (const Reference<css::lang::XComponent> component{localContext, UNO_QUERY}; component.is()) {
        try {
            component->dispose();
        } catch (const css::uno::Exception&) {
        }
    }
}

bool OfficeConnection::ensureLocalContext(QString* error)
{
    if (localContext.is())
        return true;
    static std::once_flag once;
    std::call_once(once, [] {
        // A peer that goes away mid-write must not take this process with it.
        std::signal(SIGPIPE, SIG_IGN);
        // The local UNO runtime (type library, bridge and connector services) comes from the office
        // installation; name its parts here rather than rely on an ini file beside this program.
        const QString program = QUrl::fromLocalFile(QStringLiteral(QUORLET_LIBREOFFICE_PROGRAM_DIR)).toString();
        rtl::Bootstrap::set(rtl::OUString("URE_INTERNAL_LIB_DIR"), toOUString(program));
        rtl::Bootstrap::set(rtl::OUString("UNO_TYPES"), toOUString(program + QLatin1String("/types.rdb ") + program +
                                                     QLatin1String("/types/offapi.rdb")));
        rtl::Bootstrap::set(rtl::OUString("UNO_SERVICES"), toOUString(program + QLatin1String("/services.rdb")));
    });
    try {
        localContext = cppu::defaultBootstrap_InitialComponentContext();
    } catch (const css::uno::Exception& e) {
        if (error)
            *error = QStringLiteral("The UNO runtime of LibreOffice could not be loaded: %1").arg(describe(e));
        return false;
    }
    return true;
}

OfficeConnection::Result OfficeConnection::connect(const QString& pipeName, QString* error)
{
    if (isConnected())
        return Result::Connected;
    if (!ensureLocalContext(error))
        return Result::Failed;
    try {
        const auto connector = css::connection::Connector::create(localContext);
        const auto connection = connector->connect(toOUString(QStringLiteral("pipe,name=") + pipeName));
        const auto factory = css::bridge::BridgeFactory::create(localContext);
        bridge = factory->createBridge(rtl::OUString(), rtl::OUString("urp"), connection, {});
        remoteContext.set(bridge->getInstance(rtl::OUString("StarOffice.ComponentContext")), UNO_QUERY_THROW);
        desktopRef = css::frame::Desktop::create(remoteContext);
        return Result::Connected;
    } catch (const css::connection::NoConnectException& e) {
        disconnect();
        if (error)
            *error = describe(e);
        return Result::NoOffice;
    } catch (const css::uno::Exception& e) {
        disconnect();
        if (error)
            *error = describe(e);
        return Result::Failed;
    }
}

void OfficeConnection::disconnect()
{
    desktopRef.clear();
    remoteContext.clear();
    if (const Reference<css::lang::XComponent> component{bridge, UNO_QUERY}; component.is()) {
        try {
            component->dispose();
        } catch (const css::uno::Exception&) {
        }
    }
    bridge.clear();
}

} // namespace quorlet
