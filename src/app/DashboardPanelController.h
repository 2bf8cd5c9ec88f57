#pragma once

#include "DashboardResizeGeometry.h"
#include "PanelPlacement.h"

#include "platform/Scheduler.h"
#include "platform/ScreenGeometry.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <optional>

namespace velmo {

class AppStore;
class DashboardContainerView;
class EditingSessions;
class Navigation;
class VelmoPanel;

// The dashboard's window: where it is placed, its opening animation out of the notch, the
// user's resizing of the docked dashboard, and the size remembered for the next opening.
class DashboardPanelController final : public QObject {
    Q_OBJECT
public:
    struct Environment {
        Scheduler* scheduler = nullptr;
        ScreenGeometry* screens = nullptr;
        // Monotonic seconds for the opening animation.
        std::function<double()> mediaSeconds;
    };

    DashboardPanelController(AppStore& store, EditingSessions& editing, Navigation& navigation, Environment environment,
                             QObject* parent = nullptr);

    // The window and its content, made by the shell on the first opening.
    void adopt(VelmoPanel* panel, DashboardContainerView* content);
    VelmoPanel* panel() const { return m_panel; }
    DashboardContainerView* content() const { return m_content; }
    bool isShown() const;

    // The first screen with a camera notch, else the main screen.
    std::optional<ScreenDescription> preferredScreen() const;
    // Places the window as `placement` says for a page opened on `screen`: the free panel the
    // user moved stays where they put it while it is open; a docked one grows out of the
    // notch unless `animate` is false.
    void place(const PanelPlacement& placement, const std::optional<ScreenDescription>& screen, bool animate);
    // Starts the opening animation towards the placement's frame.
    void animateOpening(const PanelPlacement& placement);
    void cancelOpeningAnimation();
    bool isAnimatingOpening() const { return m_openingTimer.isScheduled(); }
    // Lays out the content again (after the backdrop changed).
    void refreshContent();

    double notchInset() const { return m_notchInset; }
    double notchCutoutWidth() const { return m_notchCutoutWidth; }
    void setNotchGeometry(double inset, double cutoutWidth);
    bool fillsScreen() const { return m_fillsScreen; }
    void updateFill(const QRectF& frame, const std::optional<ScreenDescription>& screen);

    bool isResizing() const { return m_isResizing; }
    void setResizing(bool resizing);
    void beginResize();
    void resize(DashboardResizeEdges edges, const QRectF& initial, QPointF delta);
    void endResize();

    std::optional<QSizeF> userSize() const { return m_userSize; }
    void rememberSize(QSizeF size);
    // Remembers the shown dashboard's size (not the Clipboard's, which follows its clips).
    void captureSize();
    void forgetSize();

Q_SIGNALS:
    void notchInsetChanged();
    void notchCutoutWidthChanged();
    void fillsScreenChanged();

private:
    AppStore& m_store;
    EditingSessions& m_editing;
    Navigation& m_navigation;
    Environment m_environment;
    QPointer<VelmoPanel> m_panel;
    QPointer<DashboardContainerView> m_content;
    ScheduledWork m_openingTimer;
    quint64 m_openingGeneration = 0;
    std::optional<QRectF> m_openingTargetFrame;
    bool m_isResizing = false;
    std::optional<QSizeF> m_userSize;
    bool m_fillsScreen = false;
    double m_notchInset = 0;
    double m_notchCutoutWidth = 0;
    QSizeF m_normalMinimumSize{340, 170};
};

} // namespace velmo
