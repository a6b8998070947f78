/*
 * Carries exit signals from a signal handler into Qt's event loop. The handler writes the number
 * as one byte into a pipe, and a notifier on the reading end emits it from readPipe(). The pipe is
 * global because a handler gets no object.
 */
#include "app/ExitSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace quorlet {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The pipe's two ends; the handler may only do async-signal-safe work, so it writes the signal's
// number and nothing else.
int g_pipe[2] = {-1, -1};

extern "C" void onExitSignal(int signal)
{
    // write() may change errno under the code that was interrupted.
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &number, 1);
    errno = saved;
}

} // namespace

ExitSignals::ExitSignals(QObject* parent) : QObject(parent)
{
    // With a pipe already open this object stays inert.
    if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    m_notifier->setEnabled(false);
    connect(m_notifier, &QSocketNotifier::activated, this, &ExitSignals::readPipe);

    struct sigaction action = {};
    action.sa_handler = onExitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    m_installed = true;
    for (int signal : kSignals)
        m_installed = ::sigaction(signal, &action, nullptr) == 0 && m_installed;
}

ExitSignals::~ExitSignals()
{
    if (!m_notifier)
        return;
    // Handlers go first, so none writes to a closed pipe.
    for (int signal : kSignals)
        std::signal(signal, SIG_DFL);
    delete m_notifier;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void ExitSignals::start()
{
    if (m_notifier)
        m_notifier->setEnabled(true);
}

void ExitSignals::readPipe()
{
    unsigned char number = 0;
    // The pipe does not block, so reading ends once it is empty.
    while (::read(g_pipe[0], &number, 1) == 1)
        emit received(number);
}

} // namespace quorlet
