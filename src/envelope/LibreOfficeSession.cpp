#include "envelope/LibreOfficeSession.h"

#include "envelope/EnvelopeDocument.h"
#include "envelope/EnvelopeLog.h"
#include "envelope/OfficeListeners.h"

#include <com/sun/star/awt/PosSize.hpp>
#include <com/sun/star/awt/Toolkit.hpp>
#include <com/sun/star/awt/XTopWindow2.hpp>
#include <com/sun/star/awt/XWindow.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/lang/DisposedException.hpp>

#include <QDeadlineTimer>
#include <QThread>

#include <exception>

namespace quorlet {

namespace {

// How long a failed call waits for the bridge to tell that the office has gone.
constexpr int BridgeEndGraceMs = 500;

} // namespace

LibreOfficeSession::LibreOfficeSession(QObject* parent) : LibreOfficeSession(Options(), parent) {}

LibreOfficeSession::LibreOfficeSession(Options options, QObject* parent)
    : IEnvelopeSession(parent), options(std::move(options)), notice(std::make_shared<CloseNotice>()),
      callWatch(std::make_unique<DeadlineWatch>())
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
    if (m_wordDoc && reachable()) {
        const CallBound bound(*this, options.callDeadlineMs);
        m_wordDoc->dropGuard();
    }
}

bool LibreOfficeSession::reachable(QString* error)
{
    if (lost.kind != OfficeLoss::Kind::None) {
        if (error)
            *error = lost.detail;
        return false;
    }
    if (!m_wordApp) {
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
            while (!m_wordApp->isBroken() && !deadline.hasExpired())
                QThread::msleep(10);
            return m_wordApp->isBroken();
        } catch (...) {
            return false;
        }
    };
    if (bound.cut())
        lost = {OfficeLoss::Kind::NotAnswering,
                QStringLiteral("LibreOffice did not answer within %1 s").arg(bound.deadlineMs / 1000.0)};
    else if (m_wordApp && bridgeEnded())
        lost = {OfficeLoss::Kind::Gone, QStringLiteral("LibreOffice has gone away")};
    if (lost.kind == OfficeLoss::Kind::None)
        return false;
    qCWarning(lcEnvelope) << lost.detail;
    return true;
}

QString LibreOfficeSession::documentPath() const
{
    return m_wordDoc ? m_wordDoc->path : QString();
}

void LibreOfficeSession::end()
{
    if (!m_wordApp)
        return;
    closeDocument();
    if (reachable()) {
        CallBound bound(*this, options.callDeadlineMs);
        try {
            if (openDocuments(*m_wordApp).empty())
                m_wordApp->desktop()->terminate();
        } catch (const css::uno::Exception& e) {
            if (!noteLoss(bound))
                qCWarning(lcEnvelope) << "Quitting LibreOffice:" << describe(e);
        }
    }
    m_wordApp.reset();
}

namespace {

Reference<css::awt::XWindow> containerWindow(const Reference<css::frame::XFrame>& frame)
{
    return frame.is() ? frame->getContainerWindow() : nullptr;
}

} // namespace

void LibreOfficeSession::activate()
{
    if (!reachable())
        return;
    CallBound bound(*this, options.callDeadlineMs);
    try {
        const auto frame = m_wordDoc ? m_wordDoc->frame : m_wordApp->desktop()->getCurrentFrame();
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
    CallBound bound(*this, options.callDeadlineMs);
    try {
        const auto window = containerWindow(m_wordDoc ? m_wordDoc->frame : m_wordApp->desktop()->getCurrentFrame());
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
        return false;
    CallBound bound(*this, options.callDeadlineMs);
    try {
        const auto window = containerWindow(m_wordDoc ? m_wordDoc->frame : m_wordApp->desktop()->getCurrentFrame());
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
            const auto area = css::awt::Toolkit::create(m_wordApp->context())->getWorkArea();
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

} // namespace quorlet
