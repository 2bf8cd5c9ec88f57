#pragma once

#include <QObject>

#include <functional>

namespace velmo {

// Announces a change once, on the next turn of the event loop, however many changes are
// asked for in this one, so that whoever redraws from it reads a settled state and redraws
// once. Nothing is announced once the owner is gone.
class ChangeCoalescer {
public:
    ChangeCoalescer(QObject* owner, std::function<void()> announce) : m_owner(owner), m_announce(std::move(announce)) {}

    void request()
    {
        if (m_pending)
            return;
        m_pending = true;
        QMetaObject::invokeMethod(
            m_owner,
            [this] {
                m_pending = false;
                m_announce();
            },
            Qt::QueuedConnection);
    }

private:
    QObject* m_owner;
    std::function<void()> m_announce;
    bool m_pending = false;
};

} // namespace velmo
