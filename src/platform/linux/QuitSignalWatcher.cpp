#include "QuitSignalWatcher.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velmo {

namespace {

int s_fds[2] = {-1, -1};
// SIGHUP: the terminal or the session that started Velmo went away.
constexpr int watchedSignals[] = {SIGTERM, SIGINT, SIGHUP};
// A hang-up ignored when Velmo started (`nohup velmo`) stays ignored.
bool s_hangUpIgnored = false;
bool s_hangUpChecked = false;
// Read by the handler: a lock-free atomic is safe there.
std::atomic<bool> s_starting{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void onQuitSignal(int signal)
{
    if (s_starting.load(std::memory_order_relaxed))
        ::_exit(0);
    if (s_fds[0] < 0)
        return;
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    // A full socket already holds a request; losing this byte loses nothing.
    [[maybe_unused]] const ssize_t written = ::write(s_fds[0], &byte, 1);
    errno = saved;
}

void setHandler(void (*handler)(int))
{
    if (!s_hangUpChecked) {
        s_hangUpChecked = true;
        struct sigaction current = {};
        s_hangUpIgnored = ::sigaction(SIGHUP, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
    }
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = handler == SIG_DFL ? 0 : SA_RESTART;
    for (const int signal : watchedSignals) {
        if (signal == SIGHUP && s_hangUpIgnored)
            continue;
        ::sigaction(signal, &action, nullptr);
    }
}

} // namespace

QuitSignalWatcher::QuitSignalWatcher(QObject* parent) : QObject(parent)
{
    Q_ASSERT(s_fds[0] < 0);
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, s_fds) != 0) {
        s_fds[0] = s_fds[1] = -1;
        return;
    }
    m_notifier = new QSocketNotifier(s_fds[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignalWatcher::readSignals);
    setHandler(onQuitSignal);
}

QuitSignalWatcher::~QuitSignalWatcher()
{
    if (s_fds[0] < 0)
        return;
    s_starting.store(false);
    setHandler(SIG_DFL);
    delete m_notifier;
    ::close(s_fds[0]);
    ::close(s_fds[1]);
    s_fds[0] = s_fds[1] = -1;
}

void QuitSignalWatcher::startupBegan()
{
    s_starting.store(true);
    setHandler(onQuitSignal);
}

void QuitSignalWatcher::startupFinished()
{
    s_starting.store(false);
    // No watcher to hand a signal to: the default action ends the process.
    if (s_fds[0] < 0)
        setHandler(SIG_DFL);
}

bool QuitSignalWatcher::isStarting()
{
    return s_starting.load();
}

void QuitSignalWatcher::readSignals()
{
    unsigned char bytes[16];
    ssize_t count = 0;
    while ((count = ::read(s_fds[1], bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < count; ++i)
            Q_EMIT quitRequested(int(bytes[i]));
    }
}

} // namespace velmo

#include "moc_QuitSignalWatcher.cpp"
