#include "envelope/EnvelopeDocument.h"

#include "envelope/OfficeListeners.h"

#include <com/sun/star/view/XPrintJobBroadcaster.hpp>
#include <com/sun/star/view/XPrintable.hpp>
#include <rtl/ref.hxx>

namespace quorlet {

std::optional<QString> printPages(OfficeConnection& office, const Reference<css::frame::XModel>& document,
                                  const QString& printer, const QString& pages)
{
    const Reference<css::view::XPrintable> printable{document, UNO_QUERY_THROW};
    const Reference<css::util::XModifiable> modifiable{document, UNO_QUERY};
    const auto clearModified = [&modifiable] {
        if (modifiable.is())
            modifiable->setModified(false);
    };
    // The document's own printer, never the system default.
    printable->setPrinter(properties({propertyValue("Name", Any(toOUString(printer)))}));
    rtl::OUString chosen;
    const auto descriptor = printable->getPrinter();
    for (const auto& p : descriptor) {
        if (p.Name == "Name")
            p.Value >>= chosen;
    }
    clearModified();
    // The office ignores a printer it does not know (it knows the queues that existed when it
    // started) and would print on its fallback without a word.
    if (toQString(chosen) != printer)
        return QStringLiteral("LibreOffice does not know this printer and would print on \"%1\" instead. "
                              "A printer added after LibreOffice started is known to it only after a "
                              "restart of LibreOffice.")
            .arg(toQString(chosen));
    const rtl::Reference<PrintWatch> watch = new PrintWatch;
    const Reference<css::view::XPrintJobBroadcaster> broadcaster{document, UNO_QUERY};
    if (broadcaster.is())
        broadcaster->addPrintJobListener(watch.get());
    {
        // A printer that fails may make the office say so in a dialog of its own.
        const DialogWatch watch(office.context());
        printable->print(
            properties({propertyValue("Pages", Any(toOUString(pages))), propertyValue("CopyCount", Any(sal_Int16(1))),
                        propertyValue("Collate", Any(true)), propertyValue("Wait", Any(true))}));
    }
    // Wait = true makes print() return once the job is handed over; the verdict arrives as an event.
    css::view::PrintableState end = css::view::PrintableState_JOB_STARTED; // no verdict heard
    if (broadcaster.is()) {
        end = watch->waitForEnd(3000);
        broadcaster->removePrintJobListener(watch.get());
    }
    clearModified();
    if (end == css::view::PrintableState_JOB_SPOOLING_FAILED)
        return QStringLiteral("the printer refused the job");
    if (end == css::view::PrintableState_JOB_FAILED || end == css::view::PrintableState_JOB_ABORTED)
        return QStringLiteral("the print job was aborted");
    return std::nullopt;
}

bool LibreOfficeSession::onEnvelope(int deadlineMs, const std::function<std::optional<QString>()>& call, QString* error)
{
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!reachable(error))
        return false;
    if (!m_wordDoc)
        return fail(QStringLiteral("no envelope document is open"));
    CallBound bound(*this, deadlineMs);
    try {
        const auto why = call();
        return why ? fail(*why) : true;
    } catch (const css::uno::Exception& e) {
        return fail(noteLoss(bound) ? lost.detail : describe(e));
    }
}

bool LibreOfficeSession::printFirstPage(const QString& printer, QString* error)
{
    return onEnvelope(
        options.longCallDeadlineMs,
        [&] { return printPages(*m_wordApp, m_wordDoc->model, printer, QStringLiteral("1")); }, error);
}

} // namespace quorlet
