#pragma once

#include "calendar/CalendarPinnedReminder.h"
#include "recording/NotchRecordingStatus.h"

#include <QObject>
#include <QUuid>

#include <functional>
#include <optional>

namespace velmo {

class AppStore;

// What the coordinator tells the notch strip to show.
struct NotchPresentation {
    std::optional<CalendarPinnedReminder> reminder;
    std::optional<NotchRecordingStatus> recording;
    bool interfaceHidden = true; // pinned tasks are not shown while true
};

struct NotchHoverState {
    bool isInside = false;
    bool isSuspended = false;
};

// The strip around the camera notch. Until the notch overlay is built this stand-in keeps
// the state the coordinator sets and shows nothing.
class NotchController : public QObject {
    Q_OBJECT
public:
    explicit NotchController(AppStore& store, QObject* parent = nullptr) : QObject(parent), m_store(store) {}

    bool isShown = false;
    bool dashboardVisible = false;
    NotchPresentation presentation;
    NotchHoverState hoverState;

    virtual void observeEnvironment() {}
    virtual void refreshWindows() {}
    virtual void hide() { isShown = false; }

    std::function<void()> onToggle;
    std::function<void(bool)> onHoverChanged;
    std::function<void(const QUuid&)> onHidePinned;
    std::function<void(const QString&)> onDismissReminder;
    std::function<void()> onPauseRecording;
    std::function<void()> onStopRecording;
    std::function<void()> onRestartRecording;

protected:
    AppStore& m_store;
};

} // namespace velmo
