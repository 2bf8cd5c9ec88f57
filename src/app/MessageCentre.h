#pragma once

#include "platform/Scheduler.h"
#include "ui/Messages.h"

namespace velmo {

class EditingSessions;

// The dashboard's message line: a message shows for 4 seconds; one with an Undo keeps its
// action until it goes or another message replaces it.
class MessageCentre final : public Messages {
    Q_OBJECT
public:
    MessageCentre(Scheduler& scheduler, EditingSessions& editing, QObject* parent = nullptr);

    std::optional<QString> message() const override { return m_message; }
    bool undoAvailable() const override { return m_undoAvailable; }
    void notify(const QString& text) override;
    void notifyUndo(const QString& text, std::function<void()> undo) override;
    // Commits the edit in progress, then runs the offered Undo once.
    void undoLastAction() override;
    // The message and its Undo go at once.
    void cancel();
    // At shutdown: the timer stops and the Undo's action is dropped; the line stays as it is.
    void stop();

private:
    void setMessage(const std::optional<QString>& text);
    void setUndoAvailable(bool available);
    void scheduleHide();

    Scheduler& m_scheduler;
    EditingSessions& m_editing;
    std::optional<QString> m_message;
    bool m_undoAvailable = false;
    std::function<void()> m_undoAction;
    ScheduledWork m_hideWork;
    quint64 m_generation = 0;
};

} // namespace velmo
