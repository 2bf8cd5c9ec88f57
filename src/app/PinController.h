#pragma once

#include <QObject>
#include <QUuid>

#include <functional>
#include <optional>

namespace velmo {

class AppStore;
class NotchStrip;
class NotchHoverController;

// Whether the pinned tasks show beside the notch: the setting and the pins the user changes
// from the notch strip and the dashboard, kept in step with the notch's windows and the hover.
class PinController final : public QObject {
    Q_OBJECT

public:
    struct Actions {
        // Commits the edit in progress before a pin changes under it.
        std::function<void()> flushEditing;
        // Closes the dashboard after the user acted on a pin.
        std::function<void()> dismissPanel;
        // The notch strip once it exists; null before launch.
        std::function<NotchStrip*()> notch;
    };

    PinController(AppStore& store, NotchHoverController& hover, Actions actions, QObject* parent = nullptr);

    // Whether pinned tasks show at the notch now.
    bool isTaskPinned() const { return m_isTaskPinned; }

    // The notch strip's toggle: turns the pins' setting over (when there is a pinned task)
    // and closes the dashboard.
    void toggle();
    // Unpins one task from the notch strip and closes the dashboard.
    void hide(const QUuid& id);
    // Shows the pins when they are enabled and a task exists.
    void applyPreference(bool enabled, bool hasTask);
    // Applies the stored setting and the current tasks.
    void synchronize();
    // Saves a task's estimate; a pinned task that now has one starts its timer.
    void saveEstimate(const QUuid& id, std::optional<qint64> minutes);

private:
    AppStore& m_store;
    NotchHoverController& m_hover;
    Actions m_actions;
    bool m_isTaskPinned = false;
};

} // namespace velmo
