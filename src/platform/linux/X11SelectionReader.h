#pragma once

#include "MimePasteboard.h"

#include <QByteArray>
#include <QThread>

#include <functional>
#include <memory>

namespace velmo {

// Reads another client's X selection on a thread of its own, over a connection of its own,
// so that an owner that answers slowly or never holds up no other thread. Each answer is
// waited for at most the reply timeout and each transfer (increments included) at most the
// transfer deadline; an owner that misses either is given up on for the rest of that change.
class X11SelectionReader {
public:
    static constexpr int defaultReplyTimeout = 2000;
    static constexpr int defaultTransferDeadline = 5000;

    // An empty display name means the DISPLAY of the environment.
    X11SelectionReader(const QByteArray& selectionName, const QByteArray& displayName);
    // A read in progress gives up at once; the thread is joined.
    ~X11SelectionReader();
    X11SelectionReader(const X11SelectionReader&) = delete;
    X11SelectionReader& operator=(const X11SelectionReader&) = delete;

    // In milliseconds.
    void setReplyTimeout(int milliseconds);
    void setTransferDeadline(int milliseconds);

    // The selection has moved on to this change: reads of older changes give up at once.
    void changed(qint64 change);

    // Runs `read` on the reader thread with the owner's contents as of `change` (nothing,
    // once that change has been given up on) and finishes on the main thread after it.
    QCoro::Task<> read(qint64 change, std::function<void(MimePasteboard::Contents&)> read);

private:
    struct Shared;
    class Worker;

    std::shared_ptr<Shared> m_shared;
    QThread m_thread;
    Worker* m_worker = nullptr;
};

} // namespace velmo
