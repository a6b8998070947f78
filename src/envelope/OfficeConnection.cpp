#include "envelope/OfficeConnection.h"

#include <com/sun/star/awt/Key.hpp>
#include <com/sun/star/awt/KeyEvent.hpp>
#include <com/sun/star/awt/Toolkit.hpp>
#include <com/sun/star/awt/XDialog2.hpp>
#include <com/sun/star/awt/XExtendedToolkit.hpp>
#include <com/sun/star/awt/XMessageBox.hpp>
#include <com/sun/star/awt/XToolkitRobot.hpp>
#include <com/sun/star/bridge/BridgeFactory.hpp>
#include <com/sun/star/connection/Connector.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/connection/XConnection.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <cppuhelper/implbase1.hxx>
#include <rtl/bootstrap.hxx>
#include <rtl/ref.hxx>

#include "envelope/EnvelopeLog.h"

#include <QRegularExpression>
#include <QUrl>

#include <csignal>
#include <cstring>
#include <map>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#ifndef QUORLET_LIBREOFFICE_PROGRAM_DIR
#define QUORLET_LIBREOFFICE_PROGRAM_DIR "/usr/lib/libreoffice/program"
#endif

namespace quorlet {

Q_LOGGING_CATEGORY(lcEnvelope, "quorlet.envelope")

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

QString messageOf(const rtl::OUString& text)
{
    // The office appends where in its sources it threw ("... at ./sfx2/source/x.cxx:17"); that
    // tells the user nothing.
    static const QRegularExpression location(QStringLiteral("\\s*at \\./\\S+:\\d+\\s*$"));
    QString message = toQString(text);
    message.remove(location);
    return message.trimmed();
}

QString describe(const css::uno::Exception& e)
{
    const QString message = messageOf(e.Message);
    return message.isEmpty() ? QStringLiteral("no reason given") : message;
}

Watchdog::Watchdog(int firstMs, int repeatMs, std::function<void()> action)
    : action(std::move(action)), thread([this, firstMs, repeatMs] { run(firstMs, repeatMs); })
{
}

void Watchdog::stop()
{
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    wake.notify_all();
    if (thread.joinable())
        thread.join();
}

void Watchdog::run(int firstMs, int repeatMs)
{
    std::unique_lock lock(mutex);
    int waitMs = firstMs;
    while (!wake.wait_for(lock, std::chrono::milliseconds(waitMs), [this] { return done; })) {
        lock.unlock();
        action();
        ran = true;
        lock.lock();
        if (repeatMs <= 0)
            return;
        waitMs = repeatMs;
    }
}

DeadlineWatch::DeadlineWatch() : thread([this] { run(); }) {}

DeadlineWatch::~DeadlineWatch()
{
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    wake.notify_all();
    thread.join();
}

void DeadlineWatch::arm(int deadlineMs, std::function<void()> then)
{
    {
        std::lock_guard lock(mutex);
        action = std::move(then);
        deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMs);
        armed = true;
        fired = false;
    }
    wake.notify_all();
}

bool DeadlineWatch::disarm()
{
    std::unique_lock lock(mutex);
    armed = false;
    wake.wait(lock, [this] { return !acting; });
    action = nullptr;
    return fired;
}

void DeadlineWatch::run()
{
    std::unique_lock lock(mutex);
    while (!done) {
        if (!armed) {
            wake.wait(lock);
            continue;
        }
        if (wake.wait_until(lock, deadline) != std::cv_status::timeout || !armed ||
            std::chrono::steady_clock::now() < deadline)
            continue;
        armed = false;
        acting = true;
        const auto act = action;
        lock.unlock();
        act();
        lock.lock();
        acting = false;
        fired = true;
        wake.notify_all();
    }
}

// The toolkit's window list is marked deprecated without a successor; it is still the only way to
// see the office's dialogs from outside.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
std::vector<Reference<css::uno::XInterface>> topWindows(const Reference<css::uno::XComponentContext>& context)
{
    std::vector<Reference<css::uno::XInterface>> windows;
    try {
        const Reference<css::awt::XExtendedToolkit> extended{css::awt::Toolkit::create(context), UNO_QUERY_THROW};
        for (sal_Int32 i = 0; i < extended->getTopWindowCount(); ++i)
            windows.emplace_back(extended->getTopWindow(i), UNO_QUERY);
    } catch (const css::uno::Exception&) {
    }
    return windows;
}
#pragma GCC diagnostic pop

bool endDialog(const Reference<css::uno::XComponentContext>& context, const Reference<css::uno::XInterface>& window,
               sal_Int32 answer)
{
    try {
        if (const Reference<css::awt::XDialog2> dialog{window, UNO_QUERY}; dialog.is()) {
            dialog->endDialog(answer);
            return true;
        }
        if (const Reference<css::awt::XMessageBox> box{window, UNO_QUERY}; box.is()) {
            css::awt::KeyEvent escape;
            escape.Source = window;
            escape.KeyCode = css::awt::Key::ESCAPE;
            Reference<css::awt::XToolkitRobot>(css::awt::Toolkit::create(context), UNO_QUERY_THROW)->keyPress(escape);
            return true;
        }
    } catch (const css::uno::Exception&) {
        // Gone meanwhile.
    }
    return false;
}

// The runtime hands out one proxy per remote object and process, whichever bridge brought it: two
// bridges to the same office would share proxies, and the end of one would break the other's. So
// every connection of this process to a pipe uses one bridge, which ends when the last lets go.
namespace {

// Learns when a bridge ends, whichever end ended it.
class BridgeEnd : public cppu::WeakImplHelper1<css::lang::XEventListener>
{
public:
    void SAL_CALL disposing(const css::lang::EventObject&) override { ended = true; }
    std::atomic<bool> ended = false;
};

void disposeBridge(const Reference<css::bridge::XBridge>& bridge)
{
    try {
        if (const Reference<css::lang::XComponent> component{bridge, UNO_QUERY}; component.is())
            component->dispose();
    } catch (const css::uno::Exception& e) {
        qCWarning(lcEnvelope) << "Ending the bridge to LibreOffice:" << describe(e);
    }
}

} // namespace

struct OfficeConnection::Link
{
    Reference<css::bridge::XBridge> bridge;
    Reference<css::uno::XComponentContext> context;
    Reference<css::frame::XDesktop2> desktop;
    rtl::Reference<BridgeEnd> end = new BridgeEnd;

    ~Link()
    {
        desktop.clear();
        context.clear();
        disposeBridge(bridge);
    }

    void watchEnd()
    {
        if (const Reference<css::lang::XComponent> component{bridge, UNO_QUERY}; component.is())
            component->addEventListener(end.get());
    }

    bool alive() const
    {
        try {
            return context->getServiceManager().is();
        } catch (const css::uno::Exception&) {
            return false;
        }
    }
};

namespace {

std::mutex linksMutex;
std::map<QString, std::weak_ptr<OfficeConnection::Link>> links;

} // namespace

OfficeConnection::~OfficeConnection()
{
    disconnect();
}

Reference<css::uno::XComponentContext> OfficeConnection::context() const
{
    return link ? link->context : nullptr;
}

Reference<css::frame::XDesktop2> OfficeConnection::desktop() const
{
    return link ? link->desktop : nullptr;
}

bool OfficeConnection::isBroken() const
{
    return !link || link->end->ended;
}

std::function<void()> OfficeConnection::cutter() const
{
    // The bridge, not the link: the link may end on the GUI thread meanwhile.
    return [bridge = link ? link->bridge : nullptr] { disposeBridge(bridge); };
}

qint64 officeProcessId(const QString& pipeName)
{
    // The office's pipe is a local socket; the kernel tells who listens on it.
    const QByteArray path = QStringLiteral("/tmp/OSL_PIPE_%1_%2").arg(::getuid()).arg(pipeName).toLocal8Bit();
    sockaddr_un address{};
    if (size_t(path.size()) >= sizeof(address.sun_path))
        return 0;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    qint64 pid = 0;
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
        ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0)
        pid = credentials.pid;
    ::close(fd);
    return pid;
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

OfficeConnection::Result OfficeConnection::connect(const QString& pipeName, QString* error, int answerMs)
{
    if (isConnected())
        return Result::Connected;
    if (!ensureLocalContext(error))
        return Result::Failed;
    std::lock_guard lock(linksMutex);
    if (auto shared = links[pipeName].lock(); shared && shared->alive()) {
        link = std::move(shared);
        return Result::Connected;
    }
    try {
        auto fresh = std::make_shared<Link>();
        const auto connector = css::connection::Connector::create(localContext);
        const auto connection = connector->connect(toOUString(QStringLiteral("pipe,name=") + pipeName));
        // A call over the bridge waits for its answer for ever; closing the connection under it
        // ends the bridge, and the waiting call fails instead.
        Watchdog watch(answerMs, 0, [connection] {
            try {
                connection->close();
            } catch (const css::uno::Exception&) {
            }
        });
        try {
            const auto factory = css::bridge::BridgeFactory::create(localContext);
            fresh->bridge = factory->createBridge(rtl::OUString(), rtl::OUString("urp"), connection, {});
            fresh->context.set(fresh->bridge->getInstance(rtl::OUString("StarOffice.ComponentContext")),
                               UNO_QUERY_THROW);
            fresh->desktop = css::frame::Desktop::create(fresh->context);
            fresh->watchEnd();
            watch.stop();
        } catch (const css::uno::Exception&) {
            watch.stop();
            if (!watch.fired())
                throw;
        }
        if (watch.fired()) {
            if (error)
                *error = QStringLiteral("LibreOffice did not answer within %1 s").arg(answerMs / 1000.0);
            return Result::NoAnswer;
        }
        links[pipeName] = fresh;
        link = std::move(fresh);
        return Result::Connected;
    } catch (const css::connection::NoConnectException& e) {
        if (error)
            *error = describe(e);
        return Result::NoOffice;
    } catch (const css::lang::DisposedException& e) {
        if (error)
            *error = describe(e);
        return Result::Dropped;
    } catch (const css::uno::Exception& e) {
        if (error)
            *error = describe(e);
        return Result::Failed;
    }
}

void OfficeConnection::disconnect()
{
    link.reset();
}

} // namespace quorlet
