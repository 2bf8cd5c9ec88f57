#pragma once

#include <QCoreApplication>
#include <QObject>

#include <functional>

namespace velmo {

// Watches every event of the application's own objects while it lives: the handler sees the
// receiver and the event and returns true to swallow it.
class EventMonitor : public QObject {
public:
    using Handler = std::function<bool(QObject* receiver, QEvent* event)>;

    explicit EventMonitor(Handler handler) : m_handler(std::move(handler))
    {
        if (QCoreApplication* app = QCoreApplication::instance())
            app->installEventFilter(this);
    }
    ~EventMonitor() override
    {
        if (QCoreApplication* app = QCoreApplication::instance())
            app->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override { return m_handler(receiver, event); }

private:
    Handler m_handler;
};

} // namespace velmo
