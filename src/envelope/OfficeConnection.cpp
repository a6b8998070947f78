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
}

bool OfficeConnection::ensureLocalContext(QString* error)
{
    if (localContext.is())
        return true;
    // One local UNO runtime for the whole process, made on first use and kept to the end: the
    // connections share it (and the proxies they hold live in it).
    static std::mutex mutex;
    static Reference<css::uno::XComponentContext>* shared = nullptr;
    std::lock_guard lock(mutex);
    if (!shared) {
        // A peer that goes away mid-write must not take this process with it.
        std::signal(SIGPIPE, SIG_IGN);
        // The runtime's parts (type library, bridge and connector services) come from the office
        // installation; name them here rather than rely on an ini file beside this program.
        const QString program = QUrl::fromLocalFile(QStringLiteral(QUORLET_LIBREOFFICE_PROGRAM_DIR)).toString();
        rtl::Bootstrap::set(rtl::OUString("URE_INTERNAL_LIB_DIR"), toOUString(program));
        rtl::Bootstrap::set(rtl::OUString("UNO_TYPES"), toOUString(program + QLatin1String("/types.rdb ") + program +
                                                                   QLatin1String("/types/offapi.rdb")));
        rtl::Bootstrap::set(rtl::OUString("UNO_SERVICES"), toOUString(program + QLatin1String("/services.rdb")));
        try {
            shared = new Reference<css::uno::XComponentContext>(cppu::defaultBootstrap_InitialComponentContext());
        } catch (const css::uno::Exception& e) {
            if (error)
                *error = QStringLiteral("The UNO runtime of LibreOffice could not be loaded: %1").arg(describe(e));
            return false;
        }
    }
    localContext = *shared;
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
    // Released, not disposed: the bridge ends by itself once nothing uses it. Another connection of
    // this process to the same office shares its proxies (the runtime finds remote objects by their
    // ids), and disposing the bridge would cut that one off too.
    desktopRef.clear();
    remoteContext.clear();
    bridge.clear();
}

} // namespace quorlet
