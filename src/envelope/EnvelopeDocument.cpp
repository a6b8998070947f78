#include "envelope/EnvelopeDocument.h"

#include "envelope/DocumentFile.h"
#include "envelope/EnvelopeLog.h"
#include "envelope/OfficeListeners.h"

#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/frame/XComponentLoader.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/lang/IndexOutOfBoundsException.hpp>
#include <com/sun/star/sheet/XCellRangeData.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/text/XTextTable.hpp>
#include <com/sun/star/text/XTextTablesSupplier.hpp>
#include <com/sun/star/util/XCloseBroadcaster.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/view/DocumentZoomType.hpp>
#include <com/sun/star/view/XViewSettingsSupplier.hpp>
#include <rtl/ref.hxx>

#include <QFileInfo>
#include <QUrl>

#include <algorithm>

namespace quorlet {

css::beans::PropertyValue propertyValue(const char* name, const Any& value)
{
    css::beans::PropertyValue p;
    p.Name = rtl::OUString::createFromAscii(name);
    p.Value = value;
    return p;
}

Sequence<css::beans::PropertyValue> properties(std::initializer_list<css::beans::PropertyValue> list)
{
    Sequence<css::beans::PropertyValue> sequence(static_cast<sal_Int32>(list.size()));
    std::copy(list.begin(), list.end(), sequence.getArray());
    return sequence;
}

std::vector<Reference<css::frame::XModel>> openDocuments(OfficeConnection& office)
{
    std::vector<Reference<css::frame::XModel>> documents;
    const auto components = office.desktop()->getComponents()->createEnumeration();
    while (components->hasMoreElements()) {
        // A start centre is a component too, but no document.
        if (Reference<css::frame::XModel> model{components->nextElement(), UNO_QUERY}; model.is())
            documents.push_back(std::move(model));
    }
    return documents;
}

namespace {

// The document the office has open from the file at `path`, if any.
Reference<css::frame::XModel> openModel(OfficeConnection& office, const QString& path)
{
    const QString wanted = QFileInfo(path).canonicalFilePath();
    for (const auto& document : openDocuments(office)) {
        const QUrl url(toQString(document->getURL()));
        if (url.isLocalFile() && QFileInfo(url.toLocalFile()).canonicalFilePath() == wanted)
            return document;
    }
    return nullptr;
}

// Who has a document open, as the lock file tells.
QString describeHolder(const LockOwner& holder)
{
    const QString who = !holder.name.isEmpty() ? holder.name : holder.user;
    if (who.isEmpty() && holder.host.isEmpty())
        return QStringLiteral("another office has it open");
    if (holder.host.isEmpty())
        return QStringLiteral("%1 has it open").arg(who);
    return QStringLiteral("%1 has it open on %2").arg(who.isEmpty() ? QStringLiteral("someone") : who, holder.host);
}

} // namespace

void EnvelopeDocument::show()
{
    if (const auto window = frame.is() ? frame->getContainerWindow() : nullptr; window.is())
        window->setVisible(true);
}

void EnvelopeDocument::showWholePage()
{
    const auto controller = model->getCurrentController();
    const Reference<css::view::XViewSettingsSupplier> supplier{controller, UNO_QUERY};
    if (!supplier.is())
        return;
    supplier->getViewSettings()->setPropertyValue(rtl::OUString("ZoomType"),
                                                  Any(sal_Int16(css::view::DocumentZoomType::ENTIRE_PAGE)));
}

void EnvelopeDocument::clearModified()
{
    if (modifiable.is())
        modifiable->setModified(false);
}

void EnvelopeDocument::guardAgainstClose()
{
    if (const Reference<css::util::XCloseBroadcaster> broadcaster{model, UNO_QUERY}; broadcaster.is())
        broadcaster->addCloseListener(guard);
    if (const Reference<css::util::XCloseBroadcaster> broadcaster{frame, UNO_QUERY}; broadcaster.is())
        broadcaster->addCloseListener(guard);
}

void EnvelopeDocument::dropGuard()
{
    for (const Reference<css::uno::XInterface>& target :
         {Reference<css::uno::XInterface>(model, UNO_QUERY), Reference<css::uno::XInterface>(frame, UNO_QUERY)}) {
        try {
            if (const Reference<css::util::XCloseBroadcaster> broadcaster{target, UNO_QUERY}; broadcaster.is())
                broadcaster->removeCloseListener(guard);
        } catch (const css::uno::Exception& e) {
            qCWarning(lcEnvelope) << "Dropping the close guard:" << describe(e);
        }
    }
}

EnvelopeOpen LibreOfficeSession::openDocument(const QString& path)
{
    EnvelopeOpen result;
    if (!reachable(&result.error))
        return result;
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        result.status = EnvelopeOpen::Status::Missing;
        return result;
    }
    if (m_wordDoc)
        closeDocument();

    const rtl::Reference<RefusingInteraction> interaction = new RefusingInteraction;
    CallBound bound(*this, options.longCallDeadlineMs);
    try {
        // Open in this office already: left by an earlier run that ended without closing it, or
        // opened by the user. Unmodified, it is taken over; with changes not saved it is the user's,
        // and ours to leave alone.
        Reference<css::frame::XModel> model = openModel(*m_wordApp, path);
        if (model.is()) {
            if (const Reference<css::util::XModifiable> modifiable{model, UNO_QUERY};
                modifiable.is() && modifiable->isModified()) {
                result.status = EnvelopeOpen::Status::Modified;
                return result;
            }
            result.takenOver = true;
        } else {
            LockOwner holder;
            if (!checkDocumentFile(path, ownLock, &holder)) {
                result.status = EnvelopeOpen::Status::InUse;
                result.error = describeHolder(holder);
                return result;
            }
            removeStaleLock(path);
            const auto url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded);
            const DialogWatch watch(m_wordApp->context());
            model.set(m_wordApp->desktop()->loadComponentFromURL(
                          toOUString(url), rtl::OUString("_default"), 0,
                          properties({propertyValue("Hidden", Any(false)),
                                      propertyValue("MacroExecutionMode", Any(sal_Int16(0))),
                                      propertyValue("InteractionHandler", Any(Reference<css::task::XInteractionHandler>(
                                                                              interaction.get())))})),
                      UNO_QUERY);
        }
        if (!model.is()) {
            QString why = interaction->lastQuestion();
            if (why.isEmpty())
                why = QStringLiteral("the file is damaged or of a kind LibreOffice cannot read");
            result.error = why;
            return result;
        }
        auto document = std::make_unique<EnvelopeDocument>();
        document->path = path;
        document->model = model;
        document->modifiable.set(model, UNO_QUERY);
        if (const auto controller = model->getCurrentController(); controller.is())
            document->frame = controller->getFrame();
        // The window the office reuses for it may be one it had hidden.
        document->show();
        // A document taken over keeps the zoom its user may have chosen since.
        if (!result.takenOver)
            document->showWholePage();
        document->clearModified();

        const Reference<css::text::XTextTablesSupplier> supplier{model, UNO_QUERY};
        const Reference<css::container::XIndexAccess> tables{supplier.is() ? supplier->getTextTables() : nullptr,
                                                             UNO_QUERY};
        if (!tables.is() || tables->getCount() == 0) {
            result.status = EnvelopeOpen::Status::NoTable;
            return result;
        }
        const Reference<css::text::XTextTable> table{tables->getByIndex(0), UNO_QUERY_THROW};
        if (table->getRows()->getCount() < 4) {
            result.status = EnvelopeOpen::Status::ShortTable;
            return result;
        }
        document->table.set(table, UNO_QUERY_THROW);
        writeSenderBlock(model, sender());
        document->clearModified();
        document->guard = new CloseGuard(notice);
        document->guardAgainstClose();
        m_wordDoc = std::move(document);
        result.status = EnvelopeOpen::Status::Opened;
    } catch (const css::uno::Exception& e) {
        result.status = EnvelopeOpen::Status::Failed;
        result.takenOver = false;
        if (noteLoss(bound)) {
            result.error = lost.detail;
            return result;
        }
        QString why = interaction->lastQuestion();
        if (why.isEmpty())
            why = messageOf(e.Message);
        if (why.isEmpty())
            why = QStringLiteral("the file is damaged or of a kind LibreOffice cannot read");
        result.error = why;
    }
    return result;
}

namespace {

void setCellText(const Reference<css::table::XCellRange>& table, int row, const QString& text)
{
    const Reference<css::text::XText> cell{table->getCellByPosition(0, row - 1), UNO_QUERY_THROW};
    cell->setString(toOUString(text));
}

} // namespace

void writeColumn(const Reference<css::table::XCellRange>& table, const QStringList& texts, int* failedRow)
{
    if (texts.isEmpty())
        return;
    // The column's cells as one range and their texts as one array: a single write for all rows.
    Reference<css::sheet::XCellRangeData> range;
    try {
        range.set(table->getCellRangeByPosition(0, 0, 0, sal_Int32(texts.size()) - 1), UNO_QUERY);
    } catch (const css::lang::IndexOutOfBoundsException&) {
    }
    // Writer has no range past the table's last row (the user may have removed rows since),
    // nor any in a table it calls complex: there the cells are written one by one, which
    // also finds the row that is missing.
    if (range.is()) {
        Sequence<Sequence<Any>> data(sal_Int32(texts.size()));
        for (sal_Int32 i = 0; i < data.getLength(); ++i) {
            const Any text(toOUString(texts.at(i)));
            data.getArray()[i] = Sequence<Any>(&text, 1);
        }
        range->setDataArray(data);
        return;
    }
    for (int row = 1; row <= texts.size(); ++row) {
        *failedRow = row;
        setCellText(table, row, texts.at(row - 1));
    }
}

bool LibreOfficeSession::writeCell(int row, const QString& text, QString* error)
{
    return writeTable(
        [&](int* failedRow) {
            *failedRow = row;
            setCellText(m_wordDoc->table, row, text);
        },
        error);
}

bool LibreOfficeSession::writeRows(const QStringList& texts, QString* error)
{
    return writeTable([&](int* failedRow) { writeColumn(m_wordDoc->table, texts, failedRow); }, error);
}

bool LibreOfficeSession::writeTable(const std::function<void(int* failedRow)>& write, QString* error)
{
    if (!reachable(error))
        return false;
    if (!m_wordDoc) {
        if (error)
            *error = QStringLiteral("no envelope document is open");
        return false;
    }
    CallBound bound(*this, options.callDeadlineMs);
    int row = 0;
    try {
        write(&row);
        m_wordDoc->clearModified();
        return true;
    } catch (const css::lang::IndexOutOfBoundsException&) {
        if (error)
            *error = QStringLiteral("the envelope table has no row %1").arg(row);
        return false;
    } catch (const css::uno::Exception& e) {
        if (error)
            *error = noteLoss(bound) ? lost.detail : describe(e);
        return false;
    }
}

bool LibreOfficeSession::setSender(const QStringList& lines, QString* error)
{
    IEnvelopeSession::setSender(lines);
    if (!m_wordDoc || lines.isEmpty())
        return true;
    return onEnvelope(
        options.callDeadlineMs,
        [&]() -> std::optional<QString> {
            writeSenderBlock(m_wordDoc->model, lines);
            m_wordDoc->clearModified();
            return std::nullopt;
        },
        error);
}

void LibreOfficeSession::closeDocument()
{
    if (!m_wordDoc)
        return;
    const std::unique_ptr<EnvelopeDocument> document = std::move(m_wordDoc);
    if (!reachable())
        return;
    CallBound bound(*this, options.callDeadlineMs);
    document->dropGuard();
    try {
        // Never modified, so the office has nothing to ask about.
        document->clearModified();
        const DialogWatch watch(m_wordApp->context());
        Reference<css::util::XCloseable>(document->model, UNO_QUERY_THROW)->close(true);
    } catch (const css::uno::Exception& e) {
        // Gone already, or closed by someone else: either way it is no longer ours.
        if (!noteLoss(bound))
            qCWarning(lcEnvelope) << "Closing the envelope document:" << describe(e);
    }
}

void LibreOfficeSession::closeWasRefused()
{
    keepAView();
    // The office may still be taking the view down when we look, the longer the busier it is: keep
    // looking for a while.
    viewChecksLeft = 40;
    viewCheck.start();
    Q_EMIT closeRefused();
}

// Closing the last document window makes the office show its start centre in that window: the
// view goes before the document is asked, so the refusal keeps the document but not its view.
// Give it a view again, in the same window when that is still there.
void LibreOfficeSession::keepAView()
{
    if (!m_wordDoc || !reachable())
        return;
    CallBound bound(*this, options.callDeadlineMs);
    try {
        const auto controller = m_wordDoc->model->getCurrentController();
        if (controller.is() && controller->getFrame().is())
            return;
    } catch (const css::uno::Exception& e) {
        if (!noteLoss(bound))
            qCWarning(lcEnvelope) << "Looking for the envelope's view:" << describe(e);
        return;
    }
    m_wordDoc->dropGuard();
    const auto descriptor = properties({propertyValue("Model", Any(m_wordDoc->model))});
    // In the window it had, if the office kept that; else in a new one.
    for (const bool sameWindow : {true, false}) {
        try {
            Reference<css::frame::XComponentLoader> loader;
            if (sameWindow && m_wordDoc->frame.is() && m_wordDoc->frame->getContainerWindow().is())
                loader.set(m_wordDoc->frame, UNO_QUERY);
            else if (!sameWindow)
                loader.set(m_wordApp->desktop(), UNO_QUERY);
            if (!loader.is())
                continue;
            loader->loadComponentFromURL(rtl::OUString("private:object"),
                                         sameWindow ? rtl::OUString("_self") : rtl::OUString("_blank"), 0, descriptor);
            if (const auto shown = m_wordDoc->model->getCurrentController(); shown.is() && shown->getFrame().is()) {
                m_wordDoc->frame = shown->getFrame();
                m_wordDoc->show();
                break;
            }
        } catch (const css::uno::Exception& e) {
            qCWarning(lcEnvelope) << "Giving the envelope a view again:" << describe(e);
        }
    }
    try {
        m_wordDoc->guardAgainstClose();
    } catch (const css::uno::Exception& e) {
        if (!noteLoss(bound))
            qCWarning(lcEnvelope) << "Guarding the envelope again:" << describe(e);
    }
}

} // namespace quorlet
