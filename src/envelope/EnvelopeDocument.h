#pragma once

// The envelope document as the session holds it, how long a call may take, and the helpers the
// parts of the session share. Internal to the envelope library.

#include "envelope/LibreOfficeSession.h"
#include "envelope/OfficeConnection.h"

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/util/XCloseListener.hpp>
#include <com/sun/star/util/XModifiable.hpp>

#include <initializer_list>
#include <optional>
#include <vector>

namespace quorlet {

// The UNO names every part of the session uses.
using css::uno::Any;
using css::uno::Reference;
using css::uno::Sequence;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;

css::beans::PropertyValue propertyValue(const char* name, const css::uno::Any& value);
css::uno::Sequence<css::beans::PropertyValue> properties(std::initializer_list<css::beans::PropertyValue> list);

// The documents (models) open in the office, ours included.
std::vector<css::uno::Reference<css::frame::XModel>> openDocuments(OfficeConnection& office);

// A hidden document with one envelope per destination, and which of its pages are those envelopes.
struct EnvelopeCopies
{
    css::uno::Reference<css::frame::XModel> model;
    QString pages; // as a print's "Pages" and a PDF's "PageRange" take them: "1,3,5"
};

// Writes `texts` into column 1 of rows 1 to texts.size() of `table`; `failedRow` gets the row being
// written when a row is missing (IndexOutOfBoundsException).
void writeColumn(const css::uno::Reference<css::table::XCellRange>& table, const QStringList& texts, int* failedRow);
// Prints `pages` of `document` on `printer` (a system queue name) as one job, leaving the system's
// default printer alone, and leaves the document unmodified. The reason when it did not print.
std::optional<QString> printPages(OfficeConnection& office, const css::uno::Reference<css::frame::XModel>& document,
                                  const QString& printer, const QString& pages);
// Writes `pages` of `document` to a PDF file at `pdfPath`, which is replaced in one step: a failure
// leaves it as it was and nothing beside it. The reason when it did not. When `cancelled` says so
// once the pages are written, they are thrown away and the file left as it was.
std::optional<QString> writePdf(const css::uno::Reference<css::frame::XModel>& document, const QString& pdfPath,
                                const QString& pages, const std::function<bool()>& cancelled = {});

// Writes `lines` into the sender block of `document` (the paragraphs its bookmark "QuorletSender"
// covers), one line per paragraph: paragraphs left over are emptied, lines left over become paragraphs
// after the last, each line keeps its paragraph's formatting. False, and nothing changed, when `lines`
// is empty or the document has no sender block.
bool writeSenderBlock(const css::uno::Reference<css::frame::XModel>& document, const QStringList& lines);

// Bounds the office calls made while it lives: at the deadline it cuts the bridge, so that a call
// waiting for a hung office fails instead of blocking the window for ever.
class LibreOfficeSession::CallBound
{
public:
    CallBound(LibreOfficeSession& session, int deadlineMs) : deadlineMs(deadlineMs), watch(*session.callWatch)
    {
        watch.arm(deadlineMs, session.m_wordApp->cutter());
    }
    ~CallBound() { watch.disarm(); }
    CallBound(const CallBound&) = delete;
    CallBound& operator=(const CallBound&) = delete;

    // Ends the watch; true when it has cut the bridge.
    bool cut() { return watch.disarm(); }
    const int deadlineMs;

private:
    DeadlineWatch& watch;
};
// The envelope document as the session holds it: the model, its window and its first table.
class EnvelopeDocument
{
public:
    QString path;
    css::uno::Reference<css::frame::XModel> model;
    css::uno::Reference<css::frame::XFrame> frame;
    css::uno::Reference<css::table::XCellRange> table;
    css::uno::Reference<css::util::XModifiable> modifiable;
    css::uno::Reference<css::util::XCloseListener> guard;

    void show();
    // The whole page in view, so that the address table is never half off a small screen.
    void showWholePage();
    void clearModified();
    // Puts the guard on the document and on its frame: the frame's own close is what keeps the
    // window when the user closes it; the model's keeps the document against other closes.
    void guardAgainstClose();
    void dropGuard();
};

} // namespace quorlet
