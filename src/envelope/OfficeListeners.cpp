#include "envelope/OfficeListeners.h"

#include "envelope/LibreOfficeSession.h"

#include <com/sun/star/task/XInteractionAbort.hpp>
#include <com/sun/star/task/XInteractionDisapprove.hpp>
#include <com/sun/star/util/CloseVetoException.hpp>

#include <algorithm>
#include <chrono>

namespace quorlet {

using css::uno::Any;
using css::uno::Reference;
using css::uno::UNO_QUERY;

void RefusingInteraction::handle(const Reference<css::task::XInteractionRequest>& request)
{
    {
        std::lock_guard lock(mutex);
        const Any asked = request->getRequest();
        css::uno::Exception e;
        question = (asked >>= e) ? messageOf(e.Message) : QString();
    }
    const auto continuations = request->getContinuations();
    for (const auto& continuation : continuations) {
        if (const Reference<css::task::XInteractionAbort> abort{continuation, UNO_QUERY}; abort.is()) {
            abort->select();
            return;
        }
    }
    for (const auto& continuation : continuations) {
        if (const Reference<css::task::XInteractionDisapprove> no{continuation, UNO_QUERY}; no.is()) {
            no->select();
            return;
        }
    }
}

QString RefusingInteraction::lastQuestion()
{
    std::lock_guard lock(mutex);
    return question;
}

void CloseNotice::post()
{
    std::lock_guard lock(mutex);
    if (LibreOfficeSession* s = session)
        QMetaObject::invokeMethod(
            s, [s] { s->closeWasRefused(); }, Qt::QueuedConnection);
}

void CloseGuard::queryClosing(const css::lang::EventObject&, sal_Bool)
{
    notice->post();
    throw css::util::CloseVetoException(rtl::OUString("The envelope document is in use by Quorlet"),
                                        static_cast<cppu::OWeakObject*>(this));
}

void PrintWatch::printJobEvent(const css::view::PrintJobEvent& event)
{
    std::lock_guard lock(mutex);
    states.push_back(event.State);
    changed.notify_all();
}

css::view::PrintableState PrintWatch::waitForEnd(int timeoutMs)
{
    std::unique_lock lock(mutex);
    css::view::PrintableState last = css::view::PrintableState_JOB_STARTED;
    changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        for (const auto state : states) {
            if (state != css::view::PrintableState_JOB_STARTED && state != css::view::PrintableState_JOB_COMPLETED) {
                last = state;
                return true;
            }
        }
        return false;
    });
    return last;
}

DialogWatch::DialogWatch(Reference<css::uno::XComponentContext> context, int graceMs)
    : context(std::move(context)), leave(topWindows(this->context)), watch(graceMs, 500, [this] { endNew(); })
{
}

void DialogWatch::endNew()
{
    const auto windows = topWindows(context);
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        // Once told, a dialog may take a moment to go; telling it again can hit it half gone.
        if (std::find(leave.begin(), leave.end(), *it) == leave.end() && endDialog(context, *it, NoAnswer))
            leave.push_back(*it);
    }
}

} // namespace quorlet
