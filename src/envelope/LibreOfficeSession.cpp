#include "envelope/LibreOfficeSession.h"

#include "envelope/DocumentFile.h"
#include "envelope/EnvelopeLog.h"
#include "envelope/OfficeConnection.h"

#include <com/sun/star/awt/PosSize.hpp>
#include <com/sun/star/awt/Toolkit.hpp>
#include <com/sun/star/awt/XTopWindow2.hpp>
#include <com/sun/star/awt/XWindow.hpp>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/configuration/theDefaultProvider.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/frame/XComponentLoader.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/lang/IndexOutOfBoundsException.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/task/XInteractionAbort.hpp>
#include <com/sun/star/task/XInteractionDisapprove.hpp>
#include <com/sun/star/task/XInteractionHandler.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/text/XTextTable.hpp>
#include <com/sun/star/text/XTextTablesSupplier.hpp>
#include <com/sun/star/util/CloseVetoException.hpp>
#include <com/sun/star/util/XCloseBroadcaster.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/util/XMacroExpander.hpp>
#include <com/sun/star/util/XModifiable.hpp>
#include <com/sun/star/util/theMacroExpander.hpp>
#include <com/sun/star/view/DocumentZoomType.hpp>
#include <com/sun/star/view/PrintableState.hpp>
#include <com/sun/star/view/XPrintJobBroadcaster.hpp>
#include <com/sun/star/view/XPrintJobListener.hpp>
#include <com/sun/star/view/XPrintable.hpp>
#include <com/sun/star/view/XViewSettingsSupplier.hpp>
#include <cppuhelper/implbase1.hxx>
#include <rtl/ref.hxx>

#include <QDeadlineTimer>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <exception>

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <vector>

namespace quorlet {

using css::uno::Any;
using css::uno::Reference;
using css::uno::Sequence;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;

namespace {

// How long a failed call waits for the bridge to tell that the office has gone.
constexpr int BridgeEndGraceMs = 500;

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

// Answers every question the office would put to the user while loading (repair a damaged file,
// document in use, ...) with "cancel": the load fails and we report it, instead of a dialog that
// waits for somebody and blocks our call. Remembers what was asked, for the error text.
class RefusingInteraction : public cppu::WeakImplHelper1<css::task::XInteractionHandler>
{
public:
    void SAL_CALL handle(const Reference<css::task::XInteractionRequest>& request) override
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

    QString lastQuestion()
    {
        std::lock_guard lock(mutex);
        return question;
    }

private:
    std::mutex mutex;
    QString question;
};

} // namespace

// Where a refused close is reported. The office asks the close guard on one of the bridge's threads;
// the session lives on the GUI thread and may be gone by then.
struct CloseNotice
{
    std::mutex mutex;
    LibreOfficeSession* session = nullptr;

    void post()
    {
        std::lock_guard lock(mutex);
        if (LibreOfficeSession* s = session)
            QMetaObject::invokeMethod(
                s, [s] { s->closeWasRefused(); }, Qt::QueuedConnection);
    }
};

namespace {

// Refuses every close of the envelope document and of its window while it is registered. Never
// blocks the office: it throws at once and leaves the telling of the user to the GUI thread.
class CloseGuard : public cppu::WeakImplHelper1<css::util::XCloseListener>
{
public:
    explicit CloseGuard(std::shared_ptr<CloseNotice> notice) : notice(std::move(notice)) {}

    void SAL_CALL queryClosing(const css::lang::EventObject&, sal_Bool) override
    {
        notice->post();
        throw css::util::CloseVetoException(rtl::OUString("The envelope document is in use by Quorlet"),
                                            static_cast<cppu::OWeakObject*>(this));
    }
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
    void SAL_CALL printJobEvent(const css::view::PrintJobEvent& event) override
    {
        std::lock_guard lock(mutex);
        states.push_back(event.State);
        changed.notify_all();
    }
    void SAL_CALL disposing(const css::lang::EventObject&) override {}

    // The job's last state once it has ended (handed over, or failed), or nothing when the office
    // says nothing more within the time.
    std::optional<css::view::PrintableState> waitForEnd(int timeoutMs)
    {
        std::unique_lock lock(mutex);
        std::optional<css::view::PrintableState> last;
        changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            for (const auto state : states) {
                if (state != css::view::PrintableState_JOB_STARTED &&
                    state != css::view::PrintableState_JOB_COMPLETED) {
                    last = state;
                    return true;
                }
            }
            return false;
        });
        return last;
    }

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
    explicit DialogWatch(Reference<css::uno::XComponentContext> context, int graceMs = 1000)
        : context(std::move(context)), leave(topWindows(this->context)), watch(graceMs, 500, [this] { endNew(); })
    {
    }

private:
    void endNew()
    {
        const auto windows = topWindows(context);
        for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
            // Once told, a dialog may take a moment to go; telling it again can hit it half gone.
            if (std::find(leave.begin(), leave.end(), *it) == leave.end() && endDialog(context, *it, NoAnswer))
                leave.push_back(*it);
        }
    }

    static constexpr sal_Int32 NoAnswer = 3; // the office's "No" button

    Reference<css::uno::XComponentContext> context;
    // The user's windows and the dialogs told to end: the watch thread's own once it runs.
    std::vector<Reference<css::uno::XInterface>> leave;
    Watchdog watch; // last: it uses the members above
};

bool processGone(qint64 pid)
{
    if (pid <= 0)
        return false;
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
        return true;
    // An exited process nobody has reaped yet.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const int end = line.lastIndexOf(')');
    return end > 0 && line.size() > end + 2 && line.at(end + 2) == 'Z';
}

// The documents (models) open in the office, ours included.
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

// Bounds the office calls made while it lives: at the deadline it cuts the bridge, so that a call
// waiting for a hung office fails instead of blocking the window for ever.
class LibreOfficeSession::CallBound
{
public:
    CallBound(const OfficeConnection& office, int deadlineMs)
        : deadlineMs(deadlineMs), watch(deadlineMs, 0, office.cutter())
    {
    }
    // Ends the watch; true when it has cut the bridge.
    bool cut()
    {
        watch.stop();
        return watch.fired();
    }
    const int deadlineMs;

private:
    Watchdog watch;
};

// The envelope document as the session holds it: the model, its window and its first table.
class EnvelopeDocument
{
public:
    QString path;
    Reference<css::frame::XModel> model;
    Reference<css::frame::XFrame> frame;
    Reference<css::table::XCellRange> table;
    Reference<css::util::XModifiable> modifiable;
    Reference<css::util::XCloseListener> guard;

    void show()
    {
        if (const auto window = frame.is() ? frame->getContainerWindow() : nullptr; window.is())
            window->setVisible(true);
    }

    // The whole page in view, so that the address table is never half off a small screen.
    void showWholePage()
    {
        const auto controller = model->getCurrentController();
        const Reference<css::view::XViewSettingsSupplier> supplier{controller, UNO_QUERY};
        if (!supplier.is())
            return;
        supplier->getViewSettings()->setPropertyValue(rtl::OUString("ZoomType"),
                                                      Any(sal_Int16(css::view::DocumentZoomType::ENTIRE_PAGE)));
    }

    void clearModified()
    {
        if (modifiable.is())
            modifiable->setModified(false);
    }

    // Puts the guard on the document and on its frame: the frame's own close is what keeps the
    // window when the user closes it; the model's keeps the document against other closes.
    void guardAgainstClose()
    {
        if (const Reference<css::util::XCloseBroadcaster> broadcaster{model, UNO_QUERY}; broadcaster.is())
            broadcaster->addCloseListener(guard);
        if (const Reference<css::util::XCloseBroadcaster> broadcaster{frame, UNO_QUERY}; broadcaster.is())
            broadcaster->addCloseListener(guard);
    }

    void dropGuard()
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
};

LibreOfficeSession::LibreOfficeSession(QObject* parent) : LibreOfficeSession(Options(), parent) {}

LibreOfficeSession::LibreOfficeSession(Options options, QObject* parent)
    : IEnvelopeSession(parent), options(std::move(options)), notice(std::make_shared<CloseNotice>())
{
    notice->session = this;
    viewCheck.setInterval(250);
    connect(&viewCheck, &QTimer::timeout, this, [this] {
        keepAView();
        if (--viewChecksLeft <= 0)
            viewCheck.stop();
    });
}

LibreOfficeSession::~LibreOfficeSession()
{
    {
        std::lock_guard lock(notice->mutex);
        notice->session = nullptr;
    }
    if (WordDoc && reachable()) {
        const CallBound bound(*WordApp, options.callDeadlineMs);
        WordDoc->dropGuard();
    }
}

bool LibreOfficeSession::reachable(QString* error)
{
    if (lost.kind != OfficeLoss::Kind::None) {
        if (error)
            *error = lost.detail;
        return false;
    }
    if (!WordApp) {
        if (error)
            *error = QStringLiteral("LibreOffice is not running");
        return false;
    }
    return true;
}

bool LibreOfficeSession::noteLoss(CallBound& bound)
{
    // Called while the call's exception is handled. A call that meets an office gone may fail on the
    // broken pipe a moment before the bridge learns that it has ended.
    const auto bridgeEnded = [this] {
        try {
            std::rethrow_exception(std::current_exception());
        } catch (const css::lang::DisposedException&) {
            return true;
        } catch (const css::uno::RuntimeException&) {
            const QDeadlineTimer deadline(BridgeEndGraceMs);
            while (!WordApp->isBroken() && !deadline.hasExpired())
                QThread::msleep(10);
            return WordApp->isBroken();
        } catch (...) {
            return false;
        }
    };
    if (bound.cut())
        lost = {OfficeLoss::Kind::NotAnswering,
                QStringLiteral("LibreOffice did not answer within %1 s").arg(bound.deadlineMs / 1000.0)};
    else if (WordApp && bridgeEnded())
        lost = {OfficeLoss::Kind::Gone, QStringLiteral("LibreOffice has gone away")};
    if (lost.kind == OfficeLoss::Kind::None)
        return false;
    qCWarning(lcEnvelope) << lost.detail;
    return true;
}

void LibreOfficeSession::endHungOffice()
{
    if (lost.kind != OfficeLoss::Kind::NotAnswering || officePid <= 0)
        return;
    ::kill(static_cast<pid_t>(officePid), SIGKILL);
    // A new office must not find this one still on its way out and hand over to it.
    const QDeadlineTimer deadline(10000);
    while (!processGone(officePid) && !deadline.hasExpired())
        QThread::msleep(50);
    officePid = 0;
}

QString LibreOfficeSession::documentPath() const
{
    return WordDoc ? WordDoc->path : QString();
}

bool LibreOfficeSession::spawnOffice(qint64* pid, QString* error)
{
    QStringList arguments{QStringLiteral("--accept=pipe,name=%1;urp;").arg(options.pipeName),
                          QStringLiteral("--norestore"), QStringLiteral("--nologo"), QStringLiteral("--nodefault")};
    if (options.headless)
        arguments << QStringLiteral("--headless") << QStringLiteral("--invisible");
    if (!options.userProfile.isEmpty()) {
        const QString url = QUrl::fromLocalFile(QFileInfo(options.userProfile).absoluteFilePath()).toString();
        arguments << QStringLiteral("-env:UserInstallation=%1").arg(url);
    }
    // Detached: the office outlives us when the user keeps working in it. Its output goes nowhere,
    // so it can never block on a pipe of ours.
    QProcess process;
    process.setProgram(options.sofficePath);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (!process.startDetached(pid)) {
        *error = QStringLiteral("%1 could not be started: %2").arg(options.sofficePath, process.errorString());
        return false;
    }
    return true;
}

EnvelopeStart LibreOfficeSession::start()
{
    EnvelopeStart result;
    if (WordApp) {
        result.status = EnvelopeStart::Status::Started;
        return result;
    }
    const QFileInfo soffice(options.sofficePath);
    if (!soffice.isFile() || !soffice.isExecutable()) {
        result.detail = QStringLiteral("LibreOffice is not installed (%1 is missing)").arg(options.sofficePath);
        return result;
    }

    auto app = std::make_unique<OfficeConnection>();
    QString error;
    auto connected = app->connect(options.pipeName, &error, options.connectDeadlineMs);
    if (connected == OfficeConnection::Result::NoOffice) {
        qint64 pid = 0;
        if (!spawnOffice(&pid, &error)) {
            result.detail = error;
            return result;
        }
        // A second office on the same profile hands its arguments to the running one and exits, so
        // the process going away is no failure by itself; an office that stays silent after it is.
        const QDeadlineTimer deadline(options.connectDeadlineMs);
        QElapsedTimer gone;
        while ((connected = app->connect(options.pipeName, &error, int(qMax<qint64>(1, deadline.remainingTime())))) ==
               OfficeConnection::Result::NoOffice) {
            if (deadline.hasExpired()) {
                result.detail =
                    QStringLiteral("LibreOffice did not answer within %1 s").arg(options.connectDeadlineMs / 1000.0);
                return result;
            }
            if (!gone.isValid() && processGone(pid))
                gone.start();
            if (gone.isValid() && gone.elapsed() > 10000) {
                result.detail = QStringLiteral("LibreOffice exited without answering");
                return result;
            }
            QThread::msleep(50);
        }
    }
    if (connected == OfficeConnection::Result::NoAnswer) {
        result.detail = error;
        return result;
    }
    if (connected != OfficeConnection::Result::Connected) {
        result.detail = QStringLiteral("LibreOffice did not answer: %1").arg(error);
        return result;
    }

    QString shortVersion;
    try {
        const auto provider = css::configuration::theDefaultProvider::get(app->context());
        Sequence<Any> arguments(1);
        arguments.getArray()[0] <<= propertyValue("nodepath", Any(rtl::OUString("/org.openoffice.Setup/Product")));
        const Reference<css::container::XNameAccess> product(
            provider->createInstanceWithArguments(rtl::OUString("com.sun.star.configuration.ConfigurationAccess"),
                                                  arguments),
            UNO_QUERY_THROW);
        rtl::OUString text;
        product->getByName(rtl::OUString("ooSetupVersion")) >>= text;
        shortVersion = toQString(text);
        product->getByName(rtl::OUString("ooSetupVersionAboutBox")) >>= text;
        version = toQString(text);

        const auto expander = css::util::theMacroExpander::get(app->context());
        ownLock = LockOwner{};
        ownLock->host = QSysInfo::machineHostName();
        ownLock->profileUrl =
            toQString(expander->expandMacros(rtl::OUString("${$BRAND_BASE_DIR/program/bootstraprc:UserInstallation}")));
    } catch (const css::uno::Exception& e) {
        result.detail = QStringLiteral("LibreOffice did not tell its version: %1").arg(describe(e));
        return result;
    }
    if (majorVersion(shortVersion) < options.minimumMajorVersion) {
        result.status = EnvelopeStart::Status::TooOld;
        result.detail =
            QStringLiteral("LibreOffice %1 is older than %2").arg(shortVersion).arg(options.minimumMajorVersion);
        return result;
    }
    WordApp = std::move(app);
    officePid = officeProcessId(options.pipeName);
    lost = {};
    result.status = EnvelopeStart::Status::Started;
    result.detail = QStringLiteral("LibreOffice %1").arg(version);
    return result;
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
    if (WordDoc)
        closeDocument();

    const rtl::Reference<RefusingInteraction> interaction = new RefusingInteraction;
    CallBound bound(*WordApp, options.longCallDeadlineMs);
    try {
        // Open in this office already: left by an earlier run that ended without closing it, or
        // opened by the user. Unmodified, it is taken over; with changes not saved it is the user's,
        // and ours to leave alone.
        Reference<css::frame::XModel> model = openModel(*WordApp, path);
        if (model.is()) {
            if (const Reference<css::util::XModifiable> modifiable{model, UNO_QUERY};
                modifiable.is() && modifiable->isModified()) {
                result.status = EnvelopeOpen::Status::Modified;
                return result;
            }
            result.takenOver = true;
        } else {
            LockOwner holder;
            if (!CheckDocumentFile(path, ownLock, &holder)) {
                result.status = EnvelopeOpen::Status::InUse;
                result.error = describeHolder(holder);
                return result;
            }
            removeStaleLock(path);
            const auto url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded);
            const DialogWatch watch(WordApp->context());
            model.set(WordApp->desktop()->loadComponentFromURL(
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
        document->guard = new CloseGuard(notice);
        document->guardAgainstClose();
        WordDoc = std::move(document);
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

bool LibreOfficeSession::writeCell(int row, const QString& text, QString* error)
{
    if (!reachable(error))
        return false;
    if (!WordDoc) {
        if (error)
            *error = QStringLiteral("no envelope document is open");
        return false;
    }
    CallBound bound(*WordApp, options.callDeadlineMs);
    try {
        const Reference<css::text::XText> cell{WordDoc->table->getCellByPosition(0, row - 1), UNO_QUERY_THROW};
        cell->setString(toOUString(text));
        WordDoc->clearModified();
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

void LibreOfficeSession::closeDocument()
{
    if (!WordDoc)
        return;
    const std::unique_ptr<EnvelopeDocument> document = std::move(WordDoc);
    if (!reachable())
        return;
    CallBound bound(*WordApp, options.callDeadlineMs);
    document->dropGuard();
    try {
        // Never modified, so the office has nothing to ask about.
        document->clearModified();
        const DialogWatch watch(WordApp->context());
        Reference<css::util::XCloseable>(document->model, UNO_QUERY_THROW)->close(true);
    } catch (const css::uno::Exception& e) {
        // Gone already, or closed by someone else: either way it is no longer ours.
        if (!noteLoss(bound))
            qCWarning(lcEnvelope) << "Closing the envelope document:" << describe(e);
    }
}

void LibreOfficeSession::end()
{
    if (!WordApp)
        return;
    closeDocument();
    if (reachable()) {
        CallBound bound(*WordApp, options.callDeadlineMs);
        try {
            if (openDocuments(*WordApp).empty())
                WordApp->desktop()->terminate();
        } catch (const css::uno::Exception& e) {
            if (!noteLoss(bound))
                qCWarning(lcEnvelope) << "Quitting LibreOffice:" << describe(e);
        }
    }
    WordApp.reset();
}

namespace {

Reference<css::awt::XWindow> containerWindow(const Reference<css::frame::XFrame>& frame)
{
    return frame.is() ? frame->getContainerWindow() : nullptr;
}

} // namespace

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
    if (!WordDoc || !reachable())
        return;
    CallBound bound(*WordApp, options.callDeadlineMs);
    try {
        const auto controller = WordDoc->model->getCurrentController();
        if (controller.is() && controller->getFrame().is())
            return;
    } catch (const css::uno::Exception& e) {
        if (!noteLoss(bound))
            qCWarning(lcEnvelope) << "Looking for the envelope's view:" << describe(e);
        return;
    }
    WordDoc->dropGuard();
    const auto descriptor = properties({propertyValue("Model", Any(WordDoc->model))});
    // In the window it had, if the office kept that; else in a new one.
    for (const bool sameWindow : {true, false}) {
        try {
            Reference<css::frame::XComponentLoader> loader;
            if (sameWindow && WordDoc->frame.is() && WordDoc->frame->getContainerWindow().is())
                loader.set(WordDoc->frame, UNO_QUERY);
            else if (!sameWindow)
                loader.set(WordApp->desktop(), UNO_QUERY);
            if (!loader.is())
                continue;
            loader->loadComponentFromURL(rtl::OUString("private:object"),
                                         sameWindow ? rtl::OUString("_self") : rtl::OUString("_blank"), 0, descriptor);
            if (const auto shown = WordDoc->model->getCurrentController(); shown.is() && shown->getFrame().is()) {
                WordDoc->frame = shown->getFrame();
                WordDoc->show();
                break;
            }
        } catch (const css::uno::Exception& e) {
            qCWarning(lcEnvelope) << "Giving the envelope a view again:" << describe(e);
        }
    }
    try {
        WordDoc->guardAgainstClose();
    } catch (const css::uno::Exception& e) {
        if (!noteLoss(bound))
            qCWarning(lcEnvelope) << "Guarding the envelope again:" << describe(e);
    }
}

void LibreOfficeSession::activate()
{
    if (!reachable())
        return;
    CallBound bound(*WordApp, options.callDeadlineMs);
    try {
        const auto frame = WordDoc ? WordDoc->frame : WordApp->desktop()->getCurrentFrame();
        if (const auto window = containerWindow(frame); window.is()) {
            window->setVisible(true);
            if (const Reference<css::awt::XTopWindow> top{window, UNO_QUERY}; top.is())
                top->toFront();
            frame->activate();
        }
    } catch (const css::uno::Exception& e) {
        if (!noteLoss(bound))
            qCWarning(lcEnvelope) << "Bringing LibreOffice forward:" << describe(e);
    }
}

void LibreOfficeSession::setWindow(const WordWindow& placement)
{
    if (!reachable())
        return;
    CallBound bound(*WordApp, options.callDeadlineMs);
    try {
        const auto window = containerWindow(WordDoc ? WordDoc->frame : WordApp->desktop()->getCurrentFrame());
        if (!window.is())
            return;
        const Reference<css::awt::XTopWindow2> top{window, UNO_QUERY};
        // Only the normal state is placed exactly; maximising and minimising are up to the window
        // manager. Telling the office to un-maximise can crash it, so the normal state is restored
        // by placing the window only.
        if (placement.state == WordWindow::Maximized && top.is())
            top->setIsMaximized(true);
        else if (placement.state == WordWindow::Minimized && top.is())
            top->setIsMinimized(true);
        else
            window->setPosSize(placement.left, placement.top, placement.width, placement.height,
                               css::awt::PosSize::POSSIZE);
    } catch (const css::uno::Exception& e) {
        if (!noteLoss(bound))
            qCWarning(lcEnvelope) << "Placing LibreOffice's window:" << describe(e);
    }
}

bool LibreOfficeSession::window(WordWindow* placement, QString* error)
{
    // An office gone or hung has no window to read: the place last seen stays.
    if (lost.kind != OfficeLoss::Kind::None)
        return true;
    if (!reachable(error))
        return lost.kind != OfficeLoss::Kind::None;
    CallBound bound(*WordApp, options.callDeadlineMs);
    try {
        const auto window = containerWindow(WordDoc ? WordDoc->frame : WordApp->desktop()->getCurrentFrame());
        // With no document open an office started for us shows nothing; the place last seen
        // stays for the next time it does.
        if (!window.is())
            return true;
        const Reference<css::awt::XTopWindow2> top{window, UNO_QUERY};
        const auto rectangle = window->getPosSize();
        placement->state = WordWindow::Normal;
        if (top.is() && top->getIsMinimized()) {
            placement->state = WordWindow::Minimized;
        } else if (top.is() && top->getIsMaximized()) {
            // The office keeps calling a window maximised after it has been placed smaller (we
            // never un-maximise it, see setWindow): believe the size.
            const auto area = css::awt::Toolkit::create(WordApp->context())->getWorkArea();
            if (rectangle.Width * 10 >= area.Width * 9 && rectangle.Height * 10 >= area.Height * 9)
                placement->state = WordWindow::Maximized;
        }
        placement->top = rectangle.Y;
        placement->left = rectangle.X;
        placement->height = rectangle.Height;
        placement->width = rectangle.Width;
        return true;
    } catch (const css::uno::Exception& e) {
        if (noteLoss(bound))
            return true;
        if (error)
            *error = describe(e);
        return false;
    }
}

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
    CallBound bound(*WordApp, options.longCallDeadlineMs);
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
