/*
 * Moves one scroll offset between the store's workspace and a scroll bar by way of a single
 * optional, m_pendingY. readSavedOffset() fills it at construction and on a restore notification,
 * and a queued restore() applies and empties it. capture() writes back only while it is empty.
 * Show and parent-change events of the area, caught by the event filter, queue the restore, so an
 * offset that could not be applied yet waits for the next of them.
 */
#include "ScrollPositionMemory.h"

#include "common/NotificationCenter.h"
#include "common/NotificationNames.h"
#include "store/AppStore.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QEvent>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace velmo {

ScrollPositionMemory::ScrollPositionMemory(AppStore& store, const QString& key, QAbstractScrollArea* area)
    : QObject(area)
    , m_store(&store)
    , m_key(key)
    , m_area(area)
{
    readSavedOffset();
    area->installEventFilter(this);
    connect(&NotificationCenter::defaultCenter(), &NotificationCenter::posted, this,
            [this](const QString& name, QObject* sender) {
                // Without the null check, a posting with no sender would match m_store once the
                // store is destroyed and the QPointer reads null.
                if (!sender || sender != m_store.data())
                    return;
                if (name == notification::captureWorkspace) {
                    capture();
                } else if (name == notification::restoreWorkspace) {
                    readSavedOffset();
                    scheduleRestore();
                }
            });
}

// A missing, negative or non-finite entry becomes 0, so an offset is pending after every call and
// a list with nothing saved goes to the top.
void ScrollPositionMemory::readSavedOffset()
{
    double offset = 0;
    if (m_store) {
        const auto& positions = m_store->workspace().scrollPositions;
        const auto it = positions.constFind(m_key);
        if (it != positions.constEnd() && std::isfinite(*it) && *it >= 0)
            offset = *it;
    }
    m_pendingY = offset;
}

bool ScrollPositionMemory::areaIsShown() const
{
    // Hidden, or inside a hidden pane: neither captured nor restored.
    return m_area && m_area->window() && m_area->isVisibleTo(m_area->window()) && !m_area->window()->isHidden();
}

void ScrollPositionMemory::capture()
{
    // This asks whether an offset is held, not whether it is non-zero: a pending 0 blocks the
    // capture too.
    if (m_pendingY || !areaIsShown() || !m_store)
        return;
    const double offset = std::max(double(m_area->verticalScrollBar()->value()), 0.0);
    m_store->updateWorkspace([&](SavedWorkspace& w) { w.scrollPositions[m_key] = offset; });
}

void ScrollPositionMemory::scheduleRestore()
{
    if (!m_pendingY || m_restoreScheduled)
        return;
    m_restoreScheduled = true;
    QPointer<ScrollPositionMemory> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self)
                return;
            // Cleared first, so a request made while restore() runs can queue another attempt.
            self->m_restoreScheduled = false;
            self->restore();
        },
        Qt::QueuedConnection);
}

void ScrollPositionMemory::restore()
{
    if (!m_pendingY || !areaIsShown())
        return;
    // Pending layouts first, so the scroll range matches the content.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // Leaves the offset pending for a later attempt.
    if (m_area->viewport()->height() <= 0)
        return;
    QScrollBar* bar = m_area->verticalScrollBar();
    // Limited as a double before rounding, so a huge saved value cannot overflow int: 900 with a
    // maximum of 640 gives 640.
    const int target = int(std::lround(std::min(*m_pendingY, double(std::max(bar->maximum(), 0)))));
    bar->setValue(target);
    m_pendingY.reset();
}

bool ScrollPositionMemory::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_area && (event->type() == QEvent::Show || event->type() == QEvent::ParentChange))
        scheduleRestore();
    return QObject::eventFilter(watched, event);
}

} // namespace velmo

#include "moc_ScrollPositionMemory.cpp"
