#include "DesktopUrlOpener.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace velmo {

bool DesktopUrlOpener::open(const QUrl& url)
{
    return openWithDesktop(url);
}

bool DesktopUrlOpener::openWithDesktop(const QUrl& url)
{
    if (!url.isValid() || url.isEmpty())
        return false;
    // xdg-open is started here rather than through Qt, whose detached start waits on the
    // interface's thread, on a pipe, for the child to reach its exec: a wait seen never to end
    // on a busy machine while a movie played, which froze every window. posix_spawn shares
    // no pipe and returns once the child runs xdg-open.
    QByteArray program("xdg-open");
    QByteArray address = url.toEncoded();
    char* arguments[] = {program.data(), address.data(), nullptr};

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // The addresses Velmo opens can carry sign-in values, which xdg-open and the browsers it
    // starts may print: none of it reaches the terminal.
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A session of its own (a browser it starts outlives Velmo and its terminal), no blocked
    // signals and the usual handling of those Velmo handles itself.
    sigset_t none;
    sigemptyset(&none);
    sigset_t handled;
    sigemptyset(&handled);
    for (const int signal : {SIGPIPE, SIGCHLD, SIGTERM, SIGINT, SIGHUP})
        sigaddset(&handled, signal);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &handled);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t child = 0;
    const int failed = posix_spawnp(&child, program.constData(), &files, &attributes, arguments, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&files);
    if (failed != 0)
        return false;
    // xdg-open hands the address on and ends; it is reaped away from the interface.
    std::thread([child] {
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

} // namespace velmo
