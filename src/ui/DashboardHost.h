#pragma once

#include <QObject>
#include <QUuid>

#include <QtGlobal>
#include <optional>

namespace velmo {

// What the dashboard's views need of the window that holds them: where a notch cuts into
// it, closing it, and the pinned task shown at the notch.
class DashboardHost : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The height of the notch the docked dashboard hangs from; 0 when floating.
    virtual double notchInset() const = 0;
    // The width of the notch's cut-out at the top of the docked dashboard.
    virtual double notchCutoutWidth() const = 0;
    virtual bool dashboardFillsScreen() const = 0;
    // Whether the dashboard is on screen.
    virtual bool isDashboardShown() const = 0;

    // Closes the dashboard as its close button does.
    virtual void closePanel() = 0;
    // Closes the dashboard after an action the user finished (a task started).
    virtual void dismissPanel() = 0;
    // Gives the keyboard back to the application that was active before the dashboard.
    virtual void activatePreviousApplication() = 0;
    // Hovering the notch does nothing until the pointer has left it.
    virtual void suppressNotchHover() = 0;
    // Shows or hides the pinned tasks at the notch.
    virtual void toggleNotch() = 0;
    // The notch follows the pin setting and whether there is a task to pin.
    virtual void synchronizePin() = 0;
    // Sets or removes a task's estimate; a pinned task with an estimate starts its timer.
    virtual void saveTaskEstimate(const QUuid& id, std::optional<qint64> minutes) = 0;

Q_SIGNALS:
    void notchInsetChanged();
    void notchCutoutWidthChanged();
    void dashboardFillsScreenChanged();
};

} // namespace velmo
