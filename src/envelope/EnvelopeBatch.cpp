// Several envelopes at once, and envelopes as PDF files.

#include "envelope/EnvelopeDocument.h"

#include "envelope/EnvelopeLog.h"
#include "envelope/OfficeListeners.h"

#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/document/XDocumentInsertable.hpp>
#include <com/sun/star/frame/XComponentLoader.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/lang/IndexOutOfBoundsException.hpp>
#include <com/sun/star/text/ControlCharacter.hpp>
#include <com/sun/star/text/XPageCursor.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/text/XTextDocument.hpp>
#include <com/sun/star/text/XTextTable.hpp>
#include <com/sun/star/text/XTextTablesSupplier.hpp>
#include <com/sun/star/text/XTextViewCursorSupplier.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <rtl/ref.hxx>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QUrl>
#include <QtAlgorithms>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <vector>

namespace quorlet {

namespace {

rtl::OUString fileUrl(const QString& path)
{
    return toOUString(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded));
}

// The permissions a new file gets here, which a temporary file does not have.
QFileDevice::Permissions newFilePermissions()
{
    // umask() tells the mask only by replacing it, so it is set to 0 and put back at once. A mask
    // of 022 gives 0666 & ~022 = 0644: the owner reads and writes, group and others read.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const mode_t mode = 0666 & ~mask;
    QFileDevice::Permissions permissions;
    const std::pair<mode_t, QFileDevice::Permission> bits[] = {
        {S_IRUSR, QFileDevice::ReadOwner},  {S_IWUSR, QFileDevice::WriteOwner}, {S_IRGRP, QFileDevice::ReadGroup},
        {S_IWGRP, QFileDevice::WriteGroup}, {S_IROTH, QFileDevice::ReadOther},  {S_IWOTH, QFileDevice::WriteOther}};
    for (const auto& [bit, permission] : bits) {
        if (mode & bit)
            permissions |= permission;
    }
    return permissions;
}

// Closes a hidden document of ours when it goes, whatever happened.
class ClosingModel
{
public:
    explicit ClosingModel(Reference<css::frame::XModel> model) : model(std::move(model)) {}
    ~ClosingModel()
    {
        // Empty when the document could not be loaded; there is nothing to close then.
        if (!model.is())
            return;
        try {
            // With true, whoever objects to the closing takes over the duty to close the document
            // later. Exceptions are caught here because one that left a destructor would end the
            // program.
            Reference<css::util::XCloseable>(model, UNO_QUERY_THROW)->close(true);
        } catch (const css::uno::Exception& e) {
            qCWarning(lcEnvelope) << "Closing the hidden envelopes:" << describe(e);
        }
    }
    // A second owner would close the same document again.
    ClosingModel(const ClosingModel&) = delete;
    ClosingModel& operator=(const ClosingModel&) = delete;

    const Reference<css::frame::XModel> model;
};

// Why no PDF file can be written at `pdfPath`, before any work is done for it.
std::optional<QString> pdfPathProblem(const QString& pdfPath)
{
    const QFileInfo target(pdfPath);
    // A path that ends in a slash has an empty file name and is refused here.
    if (pdfPath.isEmpty() || target.fileName().isEmpty())
        return QStringLiteral("no file name given for the PDF file");
    if (!target.absoluteDir().exists())
        return QStringLiteral("the folder %1 does not exist").arg(QDir::toNativeSeparators(target.absolutePath()));
    if (target.isDir())
        return QStringLiteral("%1 is a folder").arg(QDir::toNativeSeparators(target.absoluteFilePath()));
    return std::nullopt;
}

} // namespace

// Exports the given pages through a temporary file and gives nothing on success, else the reason
// in words. Up to the rename a file already at pdfPath is untouched, whichever way the function is
// left. UNO exceptions are not caught here and go on to the caller.
std::optional<QString> writePdf(const Reference<css::frame::XModel>& document, const QString& pdfPath,
                                const QString& pages, const std::function<bool()>& cancelled)
{
    if (auto problem = pdfPathProblem(pdfPath))
        return problem;
    const QFileInfo target(pdfPath);
    const QDir folder = target.absoluteDir();
    // Written beside it and renamed over it: whoever reads the file sees the old one or the new one.
    QTemporaryFile temporary(folder.filePath(QStringLiteral(".%1.XXXXXX").arg(target.fileName())));
    if (!temporary.open())
        return QStringLiteral("cannot write in the folder %1: %2")
            .arg(QDir::toNativeSeparators(folder.path()), temporary.errorString());
    // Closing keeps the empty file and its name for the office to write to, which is why the
    // export below needs Overwrite. The object still removes the file on every early return.
    temporary.close();
    const Reference<css::frame::XStorable> storable{document, UNO_QUERY_THROW};
    storable->storeToURL(
        fileUrl(temporary.fileName()),
        properties(
            {propertyValue("FilterName", Any(rtl::OUString("writer_pdf_Export"))),
             propertyValue("Overwrite", Any(true)),
             propertyValue("FilterData", Any(properties({propertyValue("PageRange", Any(toOUString(pages)))})))}));
    // The temporary file was created empty, so a size of 0 means that nothing was written into it.
    if (QFileInfo(temporary.fileName()).size() == 0)
        return QStringLiteral("LibreOffice wrote no PDF");
    // Without a callback the export cannot be cancelled. This is the last check before the target
    // changes.
    if (cancelled && cancelled())
        return QStringLiteral("cancelled");
    // A file that is replaced hands its permissions on to the new one; otherwise the umask
    // decides.
    const auto permissions = target.exists() ? QFile::permissions(target.absoluteFilePath()) : newFilePermissions();
    QFile::setPermissions(temporary.fileName(), permissions);
    // std::rename() replaces an existing target in one step, which QFile::rename() refuses to do.
    // Both names are in one folder, so the file need not cross to another file system.
    if (std::rename(QFile::encodeName(temporary.fileName()).constData(),
                    QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
        return QStringLiteral("cannot write %1: %2")
            .arg(QDir::toNativeSeparators(target.absoluteFilePath()), QString::fromLocal8Bit(std::strerror(errno)));
    // The temporary name is gone after the rename, so there is nothing left for the object to
    // remove.
    temporary.setAutoRemove(false);
    return std::nullopt;
}

// Loads a hidden copy of the envelope document, multiplies it until there is one copy per
// envelope, writes the addresses and finds the page of each, then hands the model and the page
// list to `use`. The model is closed as soon as the work ends, so `use` must not keep it. A text
// returned at any step, from `use` as well, ends the work as its failure.
bool LibreOfficeSession::withEnvelopes(const QList<QStringList>& envelopes,
                                       const std::function<std::optional<QString>(const EnvelopeCopies& copies)>& use,
                                       QString* error)
{
    if (envelopes.isEmpty()) {
        if (error)
            *error = QStringLiteral("there are no envelopes to make");
        return false;
    }
    // The time allowed grows with the number of envelopes.
    const int deadlineMs = options.longCallDeadlineMs + int(envelopes.size()) * EnvelopeDeadlineMs;
    const int total = int(envelopes.size());
    const std::optional<QString> cancelled = QStringLiteral("cancelled");
    const auto report = [this](BatchProgress::Phase phase, qsizetype done, int of) {
        if (batchProgress)
            batchProgress(BatchProgress{phase, int(done), of});
    };
    // The copies are made in steps of about the same length (below): the copy loaded, each doubling,
    // each stage added to make up the rest.
    int doublings = 0;
    // For 11 envelopes the loop counts n = 2, 4, 8, so 3 doublings. 11 is 1011 in binary with 3
    // bits set, and the highest bit is covered by the doublings, which leaves 2 stages to add: 1 +
    // 3 + 3 - 1 = 6 steps.
    for (qsizetype n = 2; n <= envelopes.size(); n *= 2)
        ++doublings;
    const int copySteps = 1 + doublings + int(qPopulationCount(quint32(envelopes.size()))) - 1;
    int copyStep = 0;
    return onEnvelope(
        deadlineMs,
        [&]() -> std::optional<QString> {
            if (cancelRequested())
                return cancelled;
            // The envelope document's file, copied: the office keeps one document per file, and the user's
            // is not to be touched.
            const QTemporaryDir scratch;
            // Declared before the loaded model, and so destroyed after it: the views are unlocked
            // first, then the document is closed, and only then does the folder go with the copy
            // and the stage files in it.
            if (!scratch.isValid())
                return QStringLiteral("no room for a temporary copy of the envelope document: %1")
                    .arg(scratch.errorString());
            const QString copyPath =
                scratch.filePath(QStringLiteral("envelope.") + QFileInfo(m_wordDoc->path).suffix());
            if (!QFile::copy(m_wordDoc->path, copyPath))
                return QStringLiteral("the envelope document %1 cannot be read").arg(m_wordDoc->path);
            const auto url = fileUrl(copyPath);

            const rtl::Reference<RefusingInteraction> interaction = new RefusingInteraction;
            Reference<css::frame::XModel> loaded;
            {
                // The inner block limits the watch to the time of loading.
                const DialogWatch watch(m_wordApp->context());
                // UNO_QUERY leaves the reference empty when nothing was loaded instead of
                // throwing; that case is handled below with the question the interaction noted.
                loaded.set(
                    m_wordApp->desktop()->loadComponentFromURL(
                        url, rtl::OUString("_blank"), 0,
                        properties({propertyValue("Hidden", Any(true)),
                                    propertyValue("MacroExecutionMode", Any(sal_Int16(0))),
                                    propertyValue("InteractionHandler",
                                                  Any(Reference<css::task::XInteractionHandler>(interaction.get())))})),
                    UNO_QUERY);
            }
            // From here on every way out, an exception included, closes the document.
            const ClosingModel copy(loaded);
            if (!copy.model.is()) {
                const QString why = interaction->lastQuestion();
                return why.isEmpty() ? QStringLiteral("LibreOffice could not load a copy of the envelope document")
                                     : why;
            }
            report(BatchProgress::Phase::Copying, ++copyStep, copySteps);
            if (cancelRequested())
                return cancelled;
            // Before the copies are made, so that every envelope has it.
            writeSenderBlock(copy.model, sender());
            // The copies and their rows without the view following each change: laid out once, below.
            copy.model->lockControllers();
            // Each lock needs exactly one unlock. The flag lets the normal path unlock early,
            // further down, while the guard does it for the early returns and exceptions;
            // whichever comes first clears the flag.
            bool locked = true;
            const auto unlock = qScopeGuard([&] {
                if (std::exchange(locked, false))
                    copy.model->unlockControllers();
            });
            const Reference<css::text::XText> text{
                Reference<css::text::XTextDocument>(copy.model, UNO_QUERY_THROW)->getText()};
            const Reference<css::container::XIndexAccess> tables{
                Reference<css::text::XTextTablesSupplier>(copy.model, UNO_QUERY_THROW)->getTextTables(),
                UNO_QUERY_THROW};
            // Taken while there is a single copy. It is the distance between the address tables of
            // neighbouring copies later on.
            const sal_Int32 perCopy = tables->getCount();
            if (perCopy == 0)
                return QStringLiteral("the envelope document has no table");

            // Each further envelope is the whole document again, from a new page in the page style the
            // document begins with. Only the page with its address table is used.
            rtl::OUString pageStyle;
            // Read at the very start of the text, before anything is appended.
            Reference<css::beans::XPropertySet>(text->createTextCursorByRange(text->getStart()), UNO_QUERY_THROW)
                ->getPropertyValue(rtl::OUString("PageStyleName")) >>= pageStyle;
            const auto append = [&](const rtl::OUString& file) {
                const Reference<css::text::XTextRange> end{text->createTextCursorByRange(text->getEnd()),
                                                           UNO_QUERY_THROW};
                // The end is asked for again after this break, because the inserted file has to go
                // into the new last paragraph and not into the one that was last before.
                text->insertControlCharacter(end, css::text::ControlCharacter::PARAGRAPH_BREAK, false);
                const Reference<css::text::XTextRange> start{text->createTextCursorByRange(text->getEnd()),
                                                             UNO_QUERY_THROW};
                // Giving a paragraph a page style by PageDescName also starts a new page before
                // it, so no separate page break is needed.
                Reference<css::beans::XPropertySet>(start, UNO_QUERY_THROW)
                    ->setPropertyValue(rtl::OUString("PageDescName"), Any(pageStyle));
                Reference<css::document::XDocumentInsertable>(start, UNO_QUERY_THROW)
                    ->insertDocumentFromURL(file, Sequence<css::beans::PropertyValue>());
            };
            // Inserting a file costs about the same for one copy as for many: double the copies while
            // that fits, keeping each stage as a file, and make up the rest from those, the largest first.
            const Reference<css::frame::XStorable> storable{copy.model, UNO_QUERY_THROW};
            std::vector<rtl::OUString> stages; // stages[i] holds 2^i copies
            qsizetype made = 1;
            // Each round stores the document as it is and appends that file to it. For 11
            // envelopes, stage 0 holds 1 copy, stage 1 holds 2 and stage 2 holds 4, and the
            // document ends with 8. No address has been written yet, so the stages carry empty
            // envelopes.
            while (made * 2 <= envelopes.size()) {
                stages.push_back(fileUrl(scratch.filePath(QStringLiteral("stage%1.odt").arg(stages.size()))));
                // storeToURL() writes a copy and leaves the document's own location as it was.
                storable->storeToURL(stages.back(),
                                     properties({propertyValue("FilterName", Any(rtl::OUString("writer8")))}));
                append(stages.back());
                made *= 2;
                report(BatchProgress::Phase::Copying, ++copyStep, copySteps);
                if (cancelRequested())
                    return cancelled;
            }
            // What is missing is less than what is made, so each stage is needed at most once.
            // With 8 of 11 made, stage 2 would give 12 and is passed over, stage 1 gives 10 and
            // stage 0 gives 11. The index is signed so that the loop can end below 0.
            for (auto i = qsizetype(stages.size()) - 1; i >= 0; --i) {
                if (made + (qsizetype(1) << i) <= envelopes.size()) {
                    append(stages.at(std::size_t(i)));
                    made += qsizetype(1) << i;
                    report(BatchProgress::Phase::Copying, ++copyStep, copySteps);
                    if (cancelRequested())
                        return cancelled;
                }
            }
            // The addressing below relies on this count: with a table missing or too many, k *
            // perCopy would point into the wrong envelope.
            if (tables->getCount() != perCopy * envelopes.size())
                return QStringLiteral("LibreOffice did not copy the envelope");

            // Tables count in the order they were made: the first of each copy is its address table.
            const Reference<css::text::XTextViewCursorSupplier> views{copy.model->getCurrentController(),
                                                                      UNO_QUERY_THROW};
            const auto viewCursor = views->getViewCursor();
            // Another interface of the same cursor: moving viewCursor changes the page that
            // pageCursor reports.
            const Reference<css::text::XPageCursor> pageCursor{viewCursor, UNO_QUERY_THROW};
            QStringList pages;
            int lastPage = 0;
            for (qsizetype k = 0; k < envelopes.size(); ++k) {
                // With 2 tables per copy, envelope k = 3 has its address in table 6.
                const Reference<css::text::XTextTable> table{tables->getByIndex(sal_Int32(k) * perCopy),
                                                             UNO_QUERY_THROW};
                int row = 0;
                try {
                    // writeColumn() keeps the row up to date through the pointer, so the message
                    // can name it when the table has too few rows for the address.
                    writeColumn(Reference<css::table::XCellRange>(table, UNO_QUERY_THROW), envelopes.at(k), &row);
                } catch (const css::lang::IndexOutOfBoundsException&) {
                    return QStringLiteral("the envelope table has no row %1").arg(row);
                }
                report(BatchProgress::Phase::Addressing, k + 1, total);
                if (cancelRequested())
                    return cancelled;
            }
            // The page numbers are read from the view, which has to follow the changes again
            // before the loop below.
            if (std::exchange(locked, false))
                copy.model->unlockControllers();
            // Once all are written: a long line may have moved what follows it.
            for (qsizetype k = 0; k < envelopes.size(); ++k) {
                const Reference<css::text::XTextTable> table{tables->getByIndex(sal_Int32(k) * perCopy),
                                                             UNO_QUERY_THROW};
                // false moves the cursor without selecting the text on the way.
                viewCursor->gotoRange(table->getAnchor(), false);
                const int page = pageCursor->getPage();
                // Pages must rise from one envelope to the next. Address tables on pages 1, 3 and
                // 5 give the list "1,3,5"; two on one page would print together, so the work
                // stops. Starting from 0, the first envelope may be on page 1 or later.
                if (page <= lastPage)
                    return QStringLiteral("the envelopes do not come out one to a page");
                pages << QString::number(page);
                lastPage = page;
            }
            // The last moment before anything leaves for the printer or the file.
            if (cancelRequested())
                return cancelled;
            report(BatchProgress::Phase::Output, total, total);
            // Runs while the hidden document is still open. The page list leaves out pages that
            // hold no address table, such as further pages of a copy.
            return use(EnvelopeCopies{copy.model, pages.join(QLatin1Char(','))});
        },
        error);
}

// The printing itself happens inside withEnvelopes(), once all the copies are filled and their
// pages are known.
bool LibreOfficeSession::printEnvelopes(const QList<QStringList>& envelopes, const QString& printer, QString* error)
{
    return withEnvelopes(
        envelopes,
        [&](const EnvelopeCopies& copies) { return printPages(*m_wordApp, copies.model, printer, copies.pages); },
        error);
}

bool LibreOfficeSession::exportEnvelopesPdf(const QList<QStringList>& envelopes, const QString& pdfPath, QString* error)
{
    // Checked before the copies are made, which takes far longer. writePdf() checks again, as the
    // folder may have changed by then.
    if (const auto problem = pdfPathProblem(pdfPath)) {
        if (error)
            *error = *problem;
        return false;
    }
    return withEnvelopes(
        envelopes,
        [&](const EnvelopeCopies& copies) {
            // Passes the cancel check on, so that a request made during the export still leaves
            // the old file in place.
            return writePdf(copies.model, pdfPath, copies.pages, [this] { return cancelRequested(); });
        },
        error);
}

// Exports from the open envelope document itself, not from a hidden copy, and gives writePdf() no
// cancel check.
bool LibreOfficeSession::exportFirstPagePdf(const QString& pdfPath, QString* error)
{
    return onEnvelope(
        options.longCallDeadlineMs,
        [&] {
            const auto failed = writePdf(m_wordDoc->model, pdfPath, QStringLiteral("1"));
            // Comes after the export and runs when it returned a failure too; the result is kept
            // in `failed` until then.
            m_wordDoc->clearModified();
            return failed;
        },
        error);
}

} // namespace quorlet
