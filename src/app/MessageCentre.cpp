/*
 * Shows one message at a time and hides it through a scheduled callback. Each new message, undo or
 * cancellation first cancels the pending hide and raises m_generation, so a callback from an
 * earlier message cannot clear a later one. The two setters emit only on a real change.
 */
#include "MessageCentre.h"

#include "ui/EditingSessions.h"

namespace velmo {

MessageCentre::MessageCentre(Scheduler& scheduler, EditingSessions& editing, QObject* parent)
    : Messages(parent)
    , m_scheduler(scheduler)
    , m_editing(editing)
{}

void MessageCentre::setMessage(const std::optional<QString>& text)
{
    if (m_message == text)
        return;
    m_message = text;
    Q_EMIT messageChanged();
}

void MessageCentre::setUndoAvailable(bool available)
{
    if (m_undoAvailable == available)
        return;
    m_undoAvailable = available;
    Q_EMIT undoAvailableChanged();
}

void MessageCentre::scheduleHide()
{
    // With one message at 0 s and another at 3 s, the first hide is cancelled and the line clears
    // at 7 s.
    const quint64 generation = m_generation;
    m_hideWork = m_scheduler.after(4, [this, generation] {
        if (m_generation == generation)
            setMessage(std::nullopt);
    });
}

void MessageCentre::notify(const QString& text)
{
    m_hideWork.cancel();
    ++m_generation;
    m_undoAction = nullptr;
    setUndoAvailable(false);
    setMessage(text);
    scheduleHide();
}

void MessageCentre::notifyUndo(const QString& text, std::function<void()> undo)
{
    m_hideWork.cancel();
    ++m_generation;
    setMessage(text);
    m_undoAction = std::move(undo);
    setUndoAvailable(true);
    scheduleHide();
}

void MessageCentre::undoLastAction()
{
    m_editing.flushEditing();
    if (!m_undoAvailable || !m_undoAction)
        return;
    m_hideWork.cancel();
    ++m_generation;
    // Moved out and cleared before it runs, so the action cannot run twice and may itself call
    // notifyUndo without its new offer being wiped.
    auto action = std::move(m_undoAction);
    m_undoAction = nullptr;
    setUndoAvailable(false);
    setMessage(std::nullopt);
    action();
}

void MessageCentre::cancel()
{
    m_hideWork.cancel();
    ++m_generation;
    m_undoAction = nullptr;
    setUndoAvailable(false);
    setMessage(std::nullopt);
}

void MessageCentre::stop()
{
    m_hideWork.cancel();
    ++m_generation;
    m_undoAction = nullptr;
}

} // namespace velmo

#include "moc_MessageCentre.cpp"
