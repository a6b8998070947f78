#include "envelope/EnvelopeDocument.h"

#include "envelope/OfficeListeners.h"

#include <com/sun/star/view/XPrintJobBroadcaster.hpp>
#include <com/sun/star/view/XPrintable.hpp>
#include <rtl/ref.hxx>

namespace quorlet {

bool LibreOfficeSession::printFirstPage(const QString& printer, QString* error)
{
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!reachable(error))
        return false;
    if (!WordDoc)
        return fail(QStringLiteral("no envelope document is open"));
    CallBound bound(*this, options.longCallDeadlineMs);
    try {
        const Reference<css::view::XPrintable> printable{WordDoc->model, UNO_QUERY_THROW};
        // The document's own printer, never the system default.
        printable->setPrinter(properties({propertyValue("Name", Any(toOUString(printer)))}));
        rtl::OUString chosen;
        const auto descriptor = printable->getPrinter();
        for (const auto& p : descriptor) {
            if (p.Name == "Name")
                p.Value >>= chosen;
        }
        WordDoc->clearModified();
        // The office ignores a printer it does not know (it knows the queues that existed when it
        // started) and would print on its fallback without a word.
        if (toQString(chosen) != printer)
            return fail(QStringLiteral("LibreOffice does not know this printer and would print on \"%1\" instead. "
                                       "A printer added after LibreOffice started is known to it only after a "
                                       "restart of LibreOffice.")
                            .arg(toQString(chosen)));
        const rtl::Reference<PrintWatch> watch = new PrintWatch;
        const Reference<css::view::XPrintJobBroadcaster> broadcaster{WordDoc->model, UNO_QUERY};
        if (broadcaster.is())
            broadcaster->addPrintJobListener(watch.get());
        {
            // A printer that fails may make the office say so in a dialog of its own.
            const DialogWatch watch(WordApp->context());
            printable->print(properties({propertyValue("Pages", Any(rtl::OUString("1"))),
                                         propertyValue("CopyCount", Any(sal_Int16(1))),
                                         propertyValue("Collate", Any(true)), propertyValue("Wait", Any(true))}));
        }
        // Wait = true makes print() return once the job is handed over; the verdict arrives as an event.
        const auto end = broadcaster.is() ? watch->waitForEnd(3000) : std::nullopt;
        if (broadcaster.is())
            broadcaster->removePrintJobListener(watch.get());
        WordDoc->clearModified();
        if (end == css::view::PrintableState_JOB_SPOOLING_FAILED)
            return fail(QStringLiteral("the printer refused the job"));
        if (end == css::view::PrintableState_JOB_FAILED || end == css::view::PrintableState_JOB_ABORTED)
            return fail(QStringLiteral("the print job was aborted"));
        return true;
    } catch (const css::uno::Exception& e) {
        return fail(noteLoss(bound) ? lost.detail : describe(e));
    }
}

} // namespace quorlet
