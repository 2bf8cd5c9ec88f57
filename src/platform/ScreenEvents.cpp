/*
 * Funnels Qt's application-wide and per-screen notifications into noteChange(), which keeps at
 * most one queued delivery outstanding and so turns a burst into a single signal.
 */
#include "ScreenEvents.h"

#include <QGuiApplication>
#include <QScreen>

namespace velmo {

ScreenEvents::ScreenEvents(QObject* parent) : QObject(parent)
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    connect(app, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        // A screen that arrives later needs its own geometry connections; the constructor's loop
        // covers only those already present.
        watch(screen);
        noteChange();
    });
    connect(app, &QGuiApplication::screenRemoved, this, &ScreenEvents::noteChange);
    connect(app, &QGuiApplication::primaryScreenChanged, this, &ScreenEvents::noteChange);
    for (QScreen* screen : QGuiApplication::screens())
        watch(screen);
}

void ScreenEvents::watch(QScreen* screen)
{
    // Qt drops these connections when the screen is destroyed.
    connect(screen, &QScreen::geometryChanged, this, &ScreenEvents::noteChange, Qt::UniqueConnection);
    connect(screen, &QScreen::availableGeometryChanged, this, &ScreenEvents::noteChange, Qt::UniqueConnection);
}

void ScreenEvents::noteChange()
{
    if (m_pending)
        return;
    m_pending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before emitting, so a change noted while a slot runs queues another delivery
            // instead of being swallowed.
            m_pending = false;
            Q_EMIT screensChanged();
        },
        Qt::QueuedConnection);
}

} // namespace velmo

#include "moc_ScreenEvents.cpp"
