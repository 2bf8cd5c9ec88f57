#pragma once

#include "calendar/CalendarPinnedReminder.h"
#include "platform/ScreenGeometry.h"
#include "recording/NotchRecordingStatus.h"

#include <QObject>
#include <QRectF>
#include <QUuid>

#include <algorithm>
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
    explicit NotchController(AppStore& store, ScreenGeometry& screens = ScreenGeometry::system(),
                             QObject* parent = nullptr)
        : QObject(parent), m_store(store), m_screens(screens)
    {
    }

    bool isShown = false;
    bool dashboardVisible = false;
    NotchPresentation presentation;
    NotchHoverState hoverState;
    // The camera housing in desktop coordinates (y up): between the notch screen's two top
    // areas, or 96 x 28 at the top centre of a screen without a notch. None while the strip is
    // not shown or no screen exists.
    std::optional<QRectF> cameraScreenFrame;

    virtual void observeEnvironment() {}
    virtual void refreshWindows()
    {
        if (isShown)
            cameraScreenFrame = cameraFrame(m_screens);
    }
    virtual void hide()
    {
        isShown = false;
        hoverState = {};
        cameraScreenFrame.reset();
    }

    static std::optional<QRectF> cameraFrame(const ScreenGeometry& screens)
    {
        for (const ScreenDescription& screen : screens.screens()) {
            if (screen.safeAreaTopInset > 0 && screen.auxiliaryTopLeftArea && screen.auxiliaryTopRightArea) {
                const QRectF left = *screen.auxiliaryTopLeftArea, right = *screen.auxiliaryTopRightArea;
                const double top = screen.frame.y() + screen.frame.height();
                const double x = left.x() + left.width();
                return QRectF(x, top - screen.safeAreaTopInset, std::max(right.x() - x, 0.0), screen.safeAreaTopInset);
            }
        }
        if (const auto main = screens.mainScreen()) {
            const QRectF frame = main->frame;
            return QRectF(frame.x() + frame.width() / 2 - 48, frame.y() + frame.height() - 28, 96, 28);
        }
        return std::nullopt;
    }

    std::function<void()> onToggle;
    std::function<void(bool)> onHoverChanged;
    std::function<void(const QUuid&)> onHidePinned;
    std::function<void(const QString&)> onDismissReminder;
    std::function<void()> onPauseRecording;
    std::function<void()> onStopRecording;
    std::function<void()> onRestartRecording;

protected:
    AppStore& m_store;
    ScreenGeometry& m_screens;
};

} // namespace velmo
