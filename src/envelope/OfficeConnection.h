#pragma once

// A UNO connection to a LibreOffice process over a named pipe. Internal to the envelope library
// and the test support: it includes the UNO headers, which the window never sees.

#include <com/sun/star/bridge/XBridge.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace quorlet {

namespace css = com::sun::star;

QString toQString(const rtl::OUString& text);
rtl::OUString toOUString(const QString& text);
// An exception message without the source location the office appends; may be empty.
QString messageOf(const rtl::OUString& text);
// The message of a UNO exception for an error text.
QString describe(const css::uno::Exception& e);

// Runs `action` on a thread of its own after `firstMs`, then every `repeatMs` (0: only once), until
// stopped. Calls into the office can wait for ever; a watch is how they are cut short.
class Watchdog
{
public:
    Watchdog(int firstMs, int repeatMs, std::function<void()> action);
    ~Watchdog() { stop(); }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // Returns once no action runs or will run.
    void stop();
    bool fired() const { return ran; }

private:
    void run(int firstMs, int repeatMs);

    std::function<void()> action;
    std::mutex mutex;
    std::condition_variable wake;
    bool done = false;
    std::atomic<bool> ran = false;
    std::thread thread; // last: it uses the members above
};

// One watch thread that bounds a run of calls, one at a time: arm() before a call, disarm() after.
// At the deadline it runs the action it was armed with. Cheaper than a thread per call.
class DeadlineWatch
{
public:
    DeadlineWatch();
    ~DeadlineWatch();
    DeadlineWatch(const DeadlineWatch&) = delete;
    DeadlineWatch& operator=(const DeadlineWatch&) = delete;

    void arm(int deadlineMs, std::function<void()> action);
    // Returns once the action is not running; true when it ran since arm().
    bool disarm();

private:
    void run();

    std::mutex mutex;
    std::condition_variable wake;
    std::function<void()> action;
    std::chrono::steady_clock::time_point deadline;
    bool armed = false;
    bool acting = false;
    bool fired = false;
    bool done = false;
    std::thread thread; // last: it uses the members above
};

// The office's top windows, as its toolkit lists them.
std::vector<css::uno::Reference<css::uno::XInterface>>
topWindows(const css::uno::Reference<css::uno::XComponentContext>& context);
// Ends `window` with `answer` if it is a dialog (true), or with Escape if it is a message box, which
// has no other way to end it from outside (true); false for any other window.
bool endDialog(const css::uno::Reference<css::uno::XComponentContext>& context,
               const css::uno::Reference<css::uno::XInterface>& window, sal_Int32 answer);

// The process that listens on the office pipe `pipeName` (the office itself), or 0 when none does.
qint64 officeProcessId(const QString& pipeName);

class OfficeConnection
{
public:
    OfficeConnection() = default;
    ~OfficeConnection();
    OfficeConnection(const OfficeConnection&) = delete;
    OfficeConnection& operator=(const OfficeConnection&) = delete;

    enum class Result { Connected, NoOffice, NoAnswer, Dropped, Failed };
    // One attempt to reach the office listening on `pipeName`. NoOffice: nobody accepts on that pipe
    // (yet). NoAnswer: the pipe took the connection but the office did not answer within `answerMs`
    // (a hung office). Dropped: the office took the connection and ended it (one that is restarting
    // or going away). Failed: something else went wrong. `error` says what.
    Result connect(const QString& pipeName, QString* error = nullptr, int answerMs = 30000);
    bool isConnected() const { return link != nullptr; }
    // Lets go of the office (which keeps running).
    void disconnect();

    css::uno::Reference<css::uno::XComponentContext> context() const;
    css::uno::Reference<css::frame::XDesktop2> desktop() const;

    // True once the bridge has ended: the office went away, or the bridge was cut.
    bool isBroken() const;
    // What cuts the bridge: every call waiting on it fails at once, and every later one too. Safe to
    // run on any thread, also after this connection is gone.
    std::function<void()> cutter() const;

    // The bridge to one office, shared by every connection of this process to its pipe.
    struct Link;

private:
    bool ensureLocalContext(QString* error);

    css::uno::Reference<css::uno::XComponentContext> localContext;
    std::shared_ptr<Link> link;
};

} // namespace quorlet
