/*
 * Passes the views' messages and undo requests to the coordinator and chains its change signals
 * back, keeping no copy of the message or of the undo state.
 */
#pragma once

#include "AppCoordinator.h"

#include "ui/Messages.h"

namespace velmo {

// The views' message line, answered by the coordinator's message centre.
class CoordinatorMessages final : public Messages {
public:
    explicit CoordinatorMessages(AppCoordinator& app) : Messages(&app), m_app(app)
    {
        connect(&app, &AppCoordinator::messageChanged, this, &Messages::messageChanged);
        connect(&app, &AppCoordinator::undoAvailableChanged, this, &Messages::undoAvailableChanged);
    }

    std::optional<QString> message() const override { return m_app.message(); }
    bool undoAvailable() const override { return m_app.undoAvailable(); }
    void notify(const QString& text) override { m_app.notify(text); }
    // The undo closure is moved on, so whatever it captures must stay valid until the coordinator
    // runs or drops it.
    void notifyUndo(const QString& text, std::function<void()> undo) override { m_app.notifyUndo(text, std::move(undo)); }
    void undoLastAction() override { m_app.undoLastAction(); }

private:
    AppCoordinator& m_app;
};

} // namespace velmo
