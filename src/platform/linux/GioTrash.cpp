#include "platform/Trash.h"

#include "common/SharedLibrary.h"

#include <gio/gio.h>

#include <QFile>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace velmo {

namespace {

// GIO is loaded when something first goes to the Trash, not with the program: most runs never
// trash anything, and the dynamic linker's work is a large part of a start-up.
struct Gio {
    decltype(&g_vfs_get_local) vfsGetLocal;
    decltype(&g_vfs_get_file_for_path) vfsGetFileForPath;
    decltype(&g_file_trash) fileTrash;
    decltype(&g_cancellable_new) cancellableNew;
    decltype(&g_cancellable_cancel) cancellableCancel;
    decltype(&g_object_unref) objectUnref;
    decltype(&g_error_free) errorFree;

    static const Gio& get()
    {
        static SharedLibrary library("libgio-2.0.so.0", "libglib2.0-0");
        static const Gio table = load(library);
        if (!library.isUsable())
            throw TrashError(QStringLiteral("The Trash library ") + QString::fromStdString(library.error()));
        return table;
    }

private:
    static Gio load(SharedLibrary& library)
    {
        Gio g{};
        library.resolve(g.vfsGetLocal, "g_vfs_get_local");
        library.resolve(g.vfsGetFileForPath, "g_vfs_get_file_for_path");
        library.resolve(g.fileTrash, "g_file_trash");
        library.resolve(g.cancellableNew, "g_cancellable_new");
        library.resolve(g.cancellableCancel, "g_cancellable_cancel");
        library.resolve(g.objectUnref, "g_object_unref");
        library.resolve(g.errorFree, "g_error_free");
        return g;
    }
};

// What the mover and the waiter share; the last of them to let go frees it.
struct Move {
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    bool moved = false;
    QString reason;
    GCancellable* cancellable = nullptr;
    ~Move()
    {
        if (cancellable)
            Gio::get().objectUnref(cancellable);
    }
};

} // namespace

void moveToDesktopTrash(const QString& path, std::chrono::milliseconds bound)
{
    const Gio& gio = Gio::get();
    auto move = std::make_shared<Move>();
    move->cancellable = gio.cancellableNew();
    const QByteArray native = QFile::encodeName(path);
    // The local file system's own GFile, never one of a desktop's virtual file system modules,
    // which may talk to a daemon: a path in the data folder is a local file.
    std::thread([move, native, &gio] {
        GFile* file = gio.vfsGetFileForPath(gio.vfsGetLocal(), native.constData());
        GError* error = nullptr;
        const bool moved = gio.fileTrash(file, move->cancellable, &error);
        gio.objectUnref(file);
        QString reason;
        if (error) {
            reason = QString::fromUtf8(error->message);
            gio.errorFree(error);
        }
        const std::lock_guard hold(move->lock);
        move->moved = moved;
        move->reason = reason;
        move->done = true;
        move->finished.notify_all();
    }).detach();
    std::unique_lock hold(move->lock);
    if (!move->finished.wait_for(hold, bound, [&] { return move->done; })) {
        gio.cancellableCancel(move->cancellable);
        throw TrashError(QStringLiteral("The Trash did not answer: ") + path, false);
    }
    if (!move->moved)
        throw TrashError(QStringLiteral("The Trash refused %1: %2").arg(path, move->reason));
}

} // namespace velmo
