#pragma once

// What the envelope session hands the office to call back, or runs beside a call: the interaction
// handler of a load, the close guard of the envelope document, the watch on a print job, and the
// watch for dialogs that would block a call. Internal to the envelope library.

#include "envelope/OfficeConnection.h"

#include <com/sun/star/task/XInteractionHandler.hpp>
#include <com/sun/star/util/XCloseListener.hpp>
#include <com/sun/star/view/PrintableState.hpp>
#include <com/sun/star/view/XPrintJobListener.hpp>
#include <cppuhelper/implbase1.hxx>

#include <QString>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace quorlet {

class LibreOfficeSession;

// Answers every question the office would put to the user while loading (repair a damaged file,
// document in use, ...) with "cancel": the load fails and we report it, instead of a dialog that
// waits for somebody and blocks our call. Remembers what was asked, for the error text.
class RefusingInteraction : public cppu::WeakImplHelper1<css::task::XInteractionHandler>
{
public:
    void SAL_CALL handle(const css::uno::Reference<css::task::XInteractionRequest>& request) override;
    QString lastQuestion();

private:
    std::mutex mutex;
    QString question;
};

// Where a refused close is reported. The office asks the close guard on one of the bridge's threads;
// the session lives on the GUI thread and may be gone by then.
struct CloseNotice
{
    std::mutex mutex;
    LibreOfficeSession* session = nullptr;

    void post();
};

// Refuses every close of the envelope document and of its window while it is registered. Never
// blocks the office: it throws at once and leaves the telling of the user to the GUI thread.
class CloseGuard : public cppu::WeakImplHelper1<css::util::XCloseListener>
{
public:
    explicit CloseGuard(std::shared_ptr<CloseNotice> notice) : notice(std::move(notice)) {}

    void SAL_CALL queryClosing(const css::lang::EventObject&, sal_Bool) override;
    void SAL_CALL notifyClosing(const css::lang::EventObject&) override {}
    void SAL_CALL disposing(const css::lang::EventObject&) override {}

private:
    std::shared_ptr<CloseNotice> notice;
};

// What the office reports about a print job while it hands it to the printer. A job the printer
// refuses ends in a failed state, not in an error from print().
class PrintWatch : public cppu::WeakImplHelper1<css::view::XPrintJobListener>
{
public:
    void SAL_CALL printJobEvent(const css::view::PrintJobEvent& event) override;
    void SAL_CALL disposing(const css::lang::EventObject&) override {}

    // The job's state once it has ended (handed over, or failed), or JOB_STARTED when the office
    // says nothing more within the time.
    css::view::PrintableState waitForEnd(int timeoutMs);

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<css::view::PrintableState> states;
};

// Ends a modal dialog the office puts up while a call of ours waits for it: nobody may be there to
// answer, and the call would wait for ever. Loading a damaged document asks whether to ignore the
// error, past any interaction handler. Looks after a grace time, then every half second, until the
// watch is dropped. Dialogs already open when the call began are the user's and are left alone.
class DialogWatch
{
public:
    explicit DialogWatch(css::uno::Reference<css::uno::XComponentContext> context, int graceMs = 1000);

private:
    void endNew();

    static constexpr sal_Int32 NoAnswer = 3; // the office's "No" button

    css::uno::Reference<css::uno::XComponentContext> context;
    // The user's windows and the dialogs told to end: the watch thread's own once it runs.
    std::vector<css::uno::Reference<css::uno::XInterface>> leave;
    Watchdog watch; // last: it uses the members above
};

} // namespace quorlet
