#pragma once

#include "QuickCaptureModel.h"
#include "QuickCapturePanel.h"

#include "common/Feature.h"
#include "platform/ApplicationActivation.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

namespace velmo {

class AppStore;

// Summons the quick-capture panel over whatever application the user works in, and gives
// the focus back to that application when the panel closes. The panel is made on the first
// show and then only shown and hidden.
class QuickCaptureController : public QObject {
    Q_OBJECT
public:
    QuickCaptureController(AppStore& store, ApplicationActivation& activation, QObject* parent = nullptr);
    ~QuickCaptureController() override;

    QuickCaptureModel& model() { return m_model; }
    QuickCapturePanel* panel() const { return m_panel; }
    bool isPanelVisible() const;
    // The application to give the focus back to.
    std::optional<RunningApplication> previous() const { return m_previous; }

    // Set when a new-task command opened the panel: the note command pressed again then pins
    // the task instead. Cleared when the panel closes or stops being active, by the other
    // capture commands, and when the command modifier is no longer held.
    bool taskShortcutContext() const { return m_taskShortcutContext; }
    void setTaskShortcutContext(bool context) { m_taskShortcutContext = context; }

    // Shows the panel (made on first use) and focuses its field.
    void show();
    // The close action: saves the store, hides the panel and re-activates the application
    // the panel was summoned from.
    void close();
    // Within a task capture opened by the new-task command, turns it into a pinned task.
    bool pinFromShortcut();

    // The capture commands. Quick capture shows the panel, or closes it when it is shown.
    void toggle();
    // A new task, pinned or not, typed into the panel opened for it.
    void captureTask(bool pinned);
    // A new note. The command pressed inside a fresh task capture pins that task instead: the
    // caller asks pinFromShortcut() first.
    void captureNote();

    // The capture commands: New task…, New note… and New task and pin… in the View menu's
    // first group, Super+T and Super+N reaching the first two from any application once the
    // user asks for it, and Quick capture… among the View menu's pages, also Ctrl+Alt+Space.
    // `flushEditing` commits the dashboard's edit before a capture starts.
    std::vector<FeatureCommand> commands(std::function<void()> flushEditing);

    // Called once with the panel when it is made.
    std::function<void(QuickCapturePanel*)> onPanelCreated;

private:
    bool isThisProcess(const RunningApplication& application) const;
    void createPanel();

    AppStore& m_store;
    ApplicationActivation& m_activation;
    QuickCaptureModel m_model;
    QPointer<QuickCapturePanel> m_panel;
    std::optional<RunningApplication> m_previous;
    bool m_taskShortcutContext = false;
};

} // namespace velmo
