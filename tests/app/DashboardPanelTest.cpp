#include "PanelFixture.h"

#include "app/DashboardAuxiliaryWindows.h"
#include "app/DashboardResizeHandle.h"
#include "app/PanelEdgeGrip.h"
#include "common/NotificationCenter.h"
#include "common/NotificationNames.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QMouseEvent>
#include <QWindow>

#include <cmath>
#include <limits>

using namespace velmo;
using namespace velmo::test;

namespace {

class DashboardPanelTest : public PanelFixture {};

} // namespace

TEST_F(DashboardPanelTest, TheTasksPageGrowsOutOfTheNotchWithAnEaseOut)
{
    AppCoordinator& a = launch();
    const double start = clock.now().secondsSince1970();
    a.openPage(AppPage::tasks, {.captureSize = true});
    ASSERT_TRUE(panelVisible());
    EXPECT_TRUE(panel().dockedToNotch());
    EXPECT_TRUE(panel().windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(panel().windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(a.dashboard().notchInset(), 38);
    EXPECT_EQ(a.dashboard().notchCutoutWidth(), 186);
    EXPECT_TRUE(a.dashboard().isAnimatingOpening());
    EXPECT_EQ(panel().frame(), housing);
    // The content keeps its final size while the window grows around it, without handles.
    DashboardContainerView& content = *a.dashboard().content();
    EXPECT_EQ(content.fixedHostingSize(), QSizeF(960, 640));
    for (DashboardResizeHandle* handle : content.resizeHandles())
        EXPECT_TRUE(handle->isHidden());

    scheduler.advance(0.07);
    // The last step ran on a 1/60 s tick; its size follows the ease-out cubic.
    const double tick = std::floor((clock.now().secondsSince1970() - start) * 60 + 1e-6) / 60;
    const double t = tick / 0.28;
    const double eased = 1 - std::pow(1 - t, 3);
    const QRect native = nativeGeometry();
    EXPECT_NEAR(native.width(), 186 + eased * (960 - 186), 1);
    EXPECT_NEAR(native.height(), 38 + eased * (640 - 38), 1);
    EXPECT_EQ(native.y(), 0) << "the top edge stays on the screen's top edge";
    EXPECT_NEAR(native.x() + native.width() / 2.0, 756, 1) << "centred on the housing";

    scheduler.advance(0.3);
    EXPECT_FALSE(a.dashboard().isAnimatingOpening());
    EXPECT_EQ(panel().frame(), dockedFrame);
    EXPECT_EQ(nativeGeometry(), QRect(276, 0, 960, 640));
    EXPECT_EQ(panel().minimumFrameSize(), QSizeF(540, 280));
    EXPECT_FALSE(content.fixedHostingSize());
    EXPECT_EQ(content.hosting()->geometry(), QRect(0, 0, 960, 640));
    for (DashboardResizeHandle* handle : content.resizeHandles())
        EXPECT_FALSE(handle->isHidden());
    EXPECT_FALSE(panel().mask().isEmpty()) << "the window is shaped to the outline";
    EXPECT_FALSE(panel().mask().contains(QPoint(959, 639))) << "outside the rounded corner";
    EXPECT_TRUE(content.usesDarkAppearance());
}

TEST_F(DashboardPanelTest, ReduceMotionOrAnAlreadyDockedPanelAppearsAtOnce)
{
    AppCoordinator& a = launch();
    reduceMotion = true;
    a.openPage(AppPage::tasks, {.captureSize = true});
    EXPECT_FALSE(a.dashboard().isAnimatingOpening());
    EXPECT_EQ(panel().frame(), dockedFrame);

    reduceMotion = false;
    a.dashboard().rememberSize(QSizeF(700, 500));
    a.openPage(AppPage::history);
    EXPECT_FALSE(a.dashboard().isAnimatingOpening());
    EXPECT_EQ(panel().frame(), QRectF(406, 482, 700, 500));
}

TEST_F(DashboardPanelTest, OpeningAnotherPageCutsTheAnimationShort)
{
    AppCoordinator& a = launch();
    a.openPage(AppPage::tasks, {.captureSize = true});
    scheduler.advance(0.1);
    a.openPage(AppPage::clipboard, {.captureSize = true});
    EXPECT_FALSE(a.dashboard().isAnimatingOpening());
    EXPECT_FALSE(panel().dockedToNotch());
    EXPECT_EQ(a.dashboard().notchInset(), 0);
    EXPECT_FALSE(a.feature<NotchFeature>()->controller()->dashboardVisible());
    // No tray reports the icon and none was clicked: under the top-right corner.
    const QRectF clipboardFrame(1094, 746, 410, 190);
    EXPECT_EQ(panel().frame(), clipboardFrame);
    scheduler.advance(0.5);
    EXPECT_EQ(panel().frame(), clipboardFrame);
    EXPECT_EQ(a.dashboard().userSize(), QSizeF(960, 640)) << "a panel still growing is remembered at its target size";
}

TEST_F(DashboardPanelTest, WithoutANotchThePanelFloatsFree)
{
    screens.screenList = {FakeScreenGeometry::plainScreen()};
    AppCoordinator& a = launch();
    a.openPage(AppPage::tasks, {.captureSize = true});
    EXPECT_FALSE(panel().dockedToNotch());
    // No title bar from the window manager: the panel moves by its background instead.
    EXPECT_TRUE(panel().windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(panel().windowFlags().testFlag(Qt::Tool));
    EXPECT_TRUE(panel().movableByBackground());
    EXPECT_FALSE(a.dashboard().isAnimatingOpening());
    // Below the housing the notch strip hangs from: nothing of the panel lies under the strip.
    EXPECT_EQ(panel().frame(), QRectF(480, 379, 960, 640));
    EXPECT_EQ(a.dashboard().notchInset(), 0);
    DashboardContainerView& content = *a.dashboard().content();
    EXPECT_FALSE(content.attached());
    // Shaped to the dashboard's rounded rectangle, so no window background shows at its corners.
    EXPECT_TRUE(panel().mask().contains(QPoint(480, 320)));
    EXPECT_FALSE(panel().mask().contains(QPoint(0, 0)));
    EXPECT_FALSE(panel().mask().contains(QPoint(959, 639)));
    EXPECT_TRUE(panel().mask().contains(QPoint(12, 0)));
    for (DashboardResizeHandle* handle : content.resizeHandles())
        EXPECT_TRUE(handle->isHidden());
    for (PanelEdgeGrip* grip : panel().findChildren<PanelEdgeGrip*>())
        EXPECT_FALSE(grip->isHidden()) << "the free panel resizes by its edges";

    // The clipboard opens under the tray icon (given in the window system's coordinates).
    a.tray().setStatusItemGeometry(QRect(1896, 0, 24, 25));
    a.openPage(AppPage::clipboard, {.captureSize = true});
    EXPECT_EQ(panel().frame(), QRectF(1502, 857, 410, 190));
    EXPECT_EQ(a.dashboard().userSize(), QSizeF(960, 640)) << "leaving Tasks remembered its size";
}

TEST_F(DashboardPanelTest, AResizedDashboardKeepsItsSizeAcrossARestart)
{
    AppCoordinator& a = launch();
    openTasks();
    int focusRequests = 0;
    auto c =
        QObject::connect(&NotificationCenter::defaultCenter(), &NotificationCenter::posted,
                         [&](const QString& name, QObject*) { focusRequests += name == notification::focusNotes; });

    using E = DashboardResizeEdge;
    a.dashboard().beginResize();
    ASSERT_TRUE(a.dashboard().isResizing());
    const QRectF initial = panel().frame();
    a.dashboard().resize(E::right, initial, QPointF(50, 0));
    EXPECT_EQ(panel().frame(), QRectF(226, 342, 1060, 640));
    a.dashboard().resize(E::right | E::bottom, initial, QPointF(50, -40));
    EXPECT_EQ(panel().frame(), QRectF(226, 302, 1060, 680));
    EXPECT_EQ(nativeGeometry().y(), 0);
    a.dashboard().endResize();
    EXPECT_FALSE(a.dashboard().isResizing());
    EXPECT_EQ(focusRequests, 0);
    // Saved at once, not only scheduled.
    EXPECT_EQ(readState()["workspace"]["dashboardWidth"], 1060);
    EXPECT_EQ(readState()["workspace"]["dashboardHeight"], 680);

    // Drag events after the drag ended change nothing.
    a.dashboard().resize(E::right, initial, QPointF(100, 0));
    EXPECT_EQ(panel().frame().width(), 1060);

    // In the Notes section the end of a resize hands the keyboard back to the note.
    a.navigation().setSelectedSection(WorkspaceSection::notes);
    a.dashboard().beginResize();
    a.dashboard().endResize();
    EXPECT_EQ(focusRequests, 1);
    QObject::disconnect(c);

    AppCoordinator& again = relaunch();
    EXPECT_EQ(again.dashboard().userSize(), QSizeF(1060, 680));
    openTasks();
    EXPECT_EQ(panel().frame(), QRectF(226, 302, 1060, 680));
}

TEST_F(DashboardPanelTest, OnlyAPositiveFiniteDashboardSizeIsRemembered)
{
    AppCoordinator& a = launch();
    const double inf = std::numeric_limits<double>::infinity();
    for (const QSizeF size : {QSizeF(0, 0), QSizeF(-5, 400), QSizeF(inf, 400), QSizeF(600, std::nan(""))})
        a.dashboard().rememberSize(size);
    EXPECT_FALSE(a.dashboard().userSize());
    EXPECT_EQ(store->workspace().dashboardWidth, 0);

    // The clipboard page's size is never remembered.
    a.openPage(AppPage::clipboard, {.captureSize = true});
    a.dismissPanel();
    EXPECT_FALSE(a.dashboard().userSize());
}

TEST_F(DashboardPanelTest, TheLargeSizeFillsMostOfTheNotchScreen)
{
    AppCoordinator& a = launch();
    reduceMotion = true;
    a.useLargeDashboardSize();
    ASSERT_TRUE(a.dashboard().userSize());
    EXPECT_DOUBLE_EQ(a.dashboard().userSize()->width(), 1391.04);
    EXPECT_DOUBLE_EQ(a.dashboard().userSize()->height(), 883.8);
    EXPECT_DOUBLE_EQ(store->workspace().dashboardWidth, 1391.04);
    // Whole pixels at the window boundary, still flush with the top edge.
    EXPECT_EQ(nativeGeometry(), QRect(60, 0, 1391, 884));

    a.resetDashboardSize();
    EXPECT_FALSE(a.dashboard().userSize());
    EXPECT_EQ(store->workspace().dashboardHeight, 0);
    EXPECT_EQ(panel().frame(), dockedFrame);
}

TEST_F(DashboardPanelTest, ClosingAndReopening)
{
    AppCoordinator& a = launch();
    openTasks();
    ASSERT_TRUE(a.feature<NotchFeature>()->controller()->hoverState().isSuspended);
    a.closePanel();
    EXPECT_FALSE(panelVisible());
    EXPECT_TRUE(a.notchHover().state().hoverSuppressed);
    EXPECT_FALSE(a.notchHover().state().menuIsOpen);
    EXPECT_FALSE(a.feature<NotchFeature>()->controller()->hoverState().isSuspended);
    EXPECT_FALSE(a.feature<NotchFeature>()->controller()->dashboardVisible());

    // Reopening the application from Settings or History comes back to Tasks.
    a.openPage(AppPage::settings, {.captureSize = true});
    a.dismissPanel();
    a.reopen();
    EXPECT_EQ(a.navigation().page(), AppPage::tasks);
    EXPECT_TRUE(panelVisible());

    // Closing the clipboard page leaves hovering free.
    a.openPage(AppPage::clipboard, {.captureSize = true});
    a.closePanel();
    EXPECT_FALSE(a.notchHover().state().hoverSuppressed);
}

TEST_F(DashboardPanelTest, ANewBackdropReachesTheDockedPanel)
{
    AppCoordinator& a = launch();
    openTasks();
    DashboardContainerView& content = *a.dashboard().content();
    ASSERT_EQ(content.backdrop(), AppBackdrop::black);
    store->settings().update([](Settings& s) { s.appBackdrop = AppBackdrop::glass; });
    QCoreApplication::processEvents();
    EXPECT_EQ(content.backdrop(), AppBackdrop::glass);
    EXPECT_FALSE(content.usesDarkAppearance());
    store->settings().update([](Settings& s) { s.appBackdrop = AppBackdrop::black; });
    QCoreApplication::processEvents();
    EXPECT_TRUE(content.usesDarkAppearance());
}

TEST_F(DashboardPanelTest, ACornerHandleTakesClicksOnlyAlongTheOutline)
{
    AppCoordinator& a = launch();
    openTasks();
    DashboardContainerView& content = *a.dashboard().content();
    DashboardResizeHandle* lowerLeft = content.resizeHandles()[3];
    ASSERT_EQ(lowerLeft->geometry(), QRect(12, 614, 36, 26));
    // Widget points: the handle's bottom-left corner is at (12, 640).
    EXPECT_NE(content.childAt(13, 639), lowerLeft) << "outside the rounded corner";
    EXPECT_EQ(content.childAt(32, 630), lowerLeft) << "within reach of the curve";
    EXPECT_NE(content.childAt(32, 620), lowerLeft) << "too far inside";
    EXPECT_EQ(content.childAt(500, 635), content.resizeHandles()[2]);
}

TEST_F(DashboardPanelTest, DraggingAHandleResizesThePanelAndRemembersTheSize)
{
    AppCoordinator& a = launch();
    openTasks();
    DashboardResizeHandle* bottom = a.dashboard().content()->resizeHandles()[2];
    const auto send = [&](QEvent::Type type, QPointF global, Qt::MouseButtons buttons) {
        QMouseEvent event(type, bottom->mapFromGlobal(global), global, Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(bottom, &event);
    };

    // A release without a press on the handle is no drag.
    send(QEvent::MouseButtonRelease, QPointF(756, 635), Qt::NoButton);
    EXPECT_FALSE(a.dashboard().userSize());

    // Window-system coordinates grow downwards: dragging down 40 makes the panel 40 taller.
    send(QEvent::MouseButtonPress, QPointF(756, 635), Qt::LeftButton);
    EXPECT_TRUE(a.dashboard().isResizing());
    send(QEvent::MouseMove, QPointF(790, 675), Qt::LeftButton);
    EXPECT_EQ(nativeGeometry(), QRect(276, 0, 960, 680));
    send(QEvent::MouseButtonRelease, QPointF(790, 675), Qt::NoButton);
    EXPECT_FALSE(a.dashboard().isResizing());
    EXPECT_EQ(a.dashboard().userSize(), QSizeF(960, 680));
}

TEST(DashboardAuxiliaryWindows, WindowsBelongToThePanelThroughTheirParentsWithinEightSteps)
{
    QWidget panel(nullptr, Qt::Tool);
    panel.show();
    // Each window of the chain is owned by the one before it, the first by the panel.
    std::vector<QWidget*> chain;
    QWidget* parent = &panel;
    for (int i = 0; i < 9; ++i) {
        chain.push_back(new QWidget(parent, Qt::Window));
        chain.back()->show();
        parent = chain.back();
    }
    // Keep every window of the chain from being the active one.
    panel.activateWindow();
    QCoreApplication::processEvents();

    EXPECT_FALSE(DashboardAuxiliaryWindows::contains(&panel, &panel, false));
    EXPECT_TRUE(DashboardAuxiliaryWindows::contains(chain[7], &panel, false)) << "8 steps";
    EXPECT_FALSE(DashboardAuxiliaryWindows::contains(chain[8], &panel, false)) << "9 steps";
    chain[0]->hide();
    EXPECT_FALSE(DashboardAuxiliaryWindows::contains(chain[0], &panel, false)) << "hidden";

    QColorDialog colors;
    colors.show();
    panel.activateWindow();
    QCoreApplication::processEvents();
    EXPECT_FALSE(DashboardAuxiliaryWindows::contains(&colors, &panel, false));
    EXPECT_TRUE(DashboardAuxiliaryWindows::contains(&colors, &panel, true));

    QDialog sheet(&panel);
    sheet.setWindowModality(Qt::WindowModal);
    sheet.show();
    EXPECT_TRUE(DashboardAuxiliaryWindows::contains(&sheet, &panel, false));
    sheet.hide();
    EXPECT_FALSE(DashboardAuxiliaryWindows::contains(&sheet, &panel, false)) << "an invisible sheet";
}

namespace {

// The free panel on a screen without a notch, as a user drags it.
class FreePanelTest : public PanelFixture {
protected:
    void SetUp() override
    {
        PanelFixture::SetUp();
        screens.screenList = {FakeScreenGeometry::plainScreen()};
    }

    void send(QWidget* target, QEvent::Type type, QPoint global, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, QPointF(target->mapFromGlobal(global)), QPointF(global), Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
    }

    void drag(QWidget* target, QPoint from, QPoint to)
    {
        send(target, QEvent::MouseButtonPress, from, Qt::LeftButton);
        send(target, QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
        send(target, QEvent::MouseMove, to, Qt::LeftButton);
        send(target, QEvent::MouseButtonRelease, to, Qt::NoButton);
    }

    PanelEdgeGrip* grip(Qt::Edges edges)
    {
        for (PanelEdgeGrip* g : panel().findChildren<PanelEdgeGrip*>())
            if (g->edges() == edges)
                return g;
        return nullptr;
    }
};

} // namespace

TEST_F(FreePanelTest, DraggingTheBackgroundMovesThePanelWhichKeepsItsPlaceWhileOpen)
{
    AppCoordinator& a = launch();
    a.openPage(AppPage::tasks, {.captureSize = true});
    ASSERT_EQ(nativeGeometry(), QRect(480, 61, 960, 640));
    EXPECT_FALSE(panel().movedByUser());

    drag(&panel(), QPoint(520, 50), QPoint(420, 200));
    EXPECT_EQ(nativeGeometry(), QRect(380, 211, 960, 640));
    EXPECT_TRUE(panel().movedByUser());

    // Another page while it stays open: the place the user chose stays.
    a.openPage(AppPage::history, {.captureSize = true});
    EXPECT_EQ(nativeGeometry().topLeft(), QPoint(380, 211));
    // A place partly off the screen is pulled back inside the visible frame.
    drag(&panel(), QPoint(400, 220), QPoint(1400, 220));
    a.openPage(AppPage::tasks, {.captureSize = true});
    EXPECT_EQ(nativeGeometry(), QRect(960, 211, 960, 640));

    // Closed and opened again, it comes back to its usual place.
    a.closePanel();
    a.openPage(AppPage::tasks, {.captureSize = true});
    EXPECT_EQ(nativeGeometry(), QRect(480, 61, 960, 640));
}

TEST_F(FreePanelTest, TheEdgesResizeTheFreePanelWithinItsLimits)
{
    AppCoordinator& a = launch();
    a.openPage(AppPage::tasks, {.captureSize = true});
    ASSERT_EQ(nativeGeometry(), QRect(480, 61, 960, 640));

    drag(grip(Qt::BottomEdge | Qt::RightEdge), QPoint(1434, 695), QPoint(1484, 735));
    EXPECT_EQ(nativeGeometry(), QRect(480, 61, 1010, 680));
    // Dragging the left edge far inwards stops at the page's minimum width.
    drag(grip(Qt::LeftEdge), QPoint(482, 300), QPoint(1400, 300));
    EXPECT_EQ(nativeGeometry(), QRect(950, 61, 540, 680));
    EXPECT_FALSE(panel().movedByUser()) << "resizing is no move";
    // Its size is remembered when it closes.
    a.closePanel();
    EXPECT_EQ(a.dashboard().userSize(), QSizeF(540, 680));
}

TEST_F(FreePanelTest, TheDockedPanelNeitherMovesNorShowsEdgeGrips)
{
    screens.screenList = {FakeScreenGeometry::notchScreen()};
    launch();
    openTasks();
    ASSERT_TRUE(panel().dockedToNotch());
    EXPECT_FALSE(panel().movableByBackground());
    for (PanelEdgeGrip* g : panel().findChildren<PanelEdgeGrip*>())
        EXPECT_TRUE(g->isHidden());
    const QRect docked = nativeGeometry();
    drag(&panel(), QPoint(700, 30), QPoint(500, 300));
    EXPECT_EQ(nativeGeometry(), docked);
}

TEST_F(FreePanelTest, TheWindowManagerCanNeitherMaximiseNorCloseThePanelBehindVelmosBack)
{
    AppCoordinator& a = launch();
    a.openPage(AppPage::tasks, {.captureSize = true});
    panel().setWindowState(Qt::WindowMaximized);
    EXPECT_FALSE(panel().windowState() & Qt::WindowMaximized);
    panel().setWindowState(Qt::WindowMinimized);
    EXPECT_FALSE(panel().windowState() & Qt::WindowMinimized);

    // Its close (Alt+F4, the window menu) is the panel's own: the coordinator tidies up.
    EXPECT_FALSE(panel().close());
    EXPECT_TRUE(panelVisible());
    QCoreApplication::processEvents();
    EXPECT_FALSE(panelVisible());
    EXPECT_FALSE(a.notchHover().state().menuIsOpen);
}

TEST_F(FreePanelTest, TheClipboardOpensUnderTheTrayIconAsWellAsItIsKnown)
{
    AppCoordinator& a = launch();
    // Offscreen, the tray reports no icon rectangle. Nothing clicked yet: the top-right corner.
    ASSERT_TRUE(a.tray().statusItem());
    a.openPage(AppPage::clipboard, {.captureSize = true});
    EXPECT_EQ(panel().frame(), QRectF(1502, 857, 410, 190));
    a.closePanel();

    // A click shows where the icon is: centred under the pointer (desktop y up).
    pointAt(QPointF(900, 1070));
    a.tray().statusClicked(false);
    EXPECT_TRUE(panelVisible());
    const QRectF underClick = panel().frame();
    EXPECT_NEAR(underClick.x() + underClick.width() / 2, 900, 1);
    // Under a click near the top centre it stays below the notch strip's housing.
    EXPECT_EQ(underClick.y(), 829);
    // The next click on it closes the page; the right button never opens it.
    a.tray().statusClicked(false);
    EXPECT_FALSE(panelVisible());
    a.tray().statusClicked(true);
    EXPECT_FALSE(panelVisible());

    // Later openings without a click (the hot key, a menu) use that place; near an edge the
    // panel stays 8 points inside.
    a.commands().run(QStringLiteral("menuClipboard"));
    EXPECT_EQ(panel().frame(), underClick);
    a.closePanel();
    pointAt(QPointF(10.5, 1070.5));
    a.tray().statusClicked(false);
    EXPECT_EQ(panel().frame(), QRectF(8, 857, 410, 190));
}

TEST(VelmoPanelGeometry, ADraggedEdgeFollowsThePointerWithinTheSizeLimits)
{
    const QRect start(100, 50, 600, 400);
    const QSize minimum(540, 280), maximum(1000, 700);
    struct Case {
        const char* name;
        Qt::Edges edges;
        QPoint delta;
        QRect expected;
    };
    const Case cases[] = {
        {"right edge out", Qt::RightEdge, {50, 30}, {100, 50, 650, 400}},
        {"bottom edge down", Qt::BottomEdge, {10, 40}, {100, 50, 600, 440}},
        {"left edge out keeps the right edge", Qt::LeftEdge, {-100, 0}, {0, 50, 700, 400}},
        {"top edge down stops at the minimum height", Qt::TopEdge, {0, 300}, {100, 170, 600, 280}},
        {"left edge in stops at the minimum width", Qt::LeftEdge, {200, 0}, {160, 50, 540, 400}},
        {"corner out stops at the maximum", Qt::BottomEdge | Qt::RightEdge, {900, 900}, {100, 50, 1000, 700}},
        {"top-left corner", Qt::TopEdge | Qt::LeftEdge, {-20, -10}, {80, 40, 620, 410}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VelmoPanel::resizedGeometry(start, c.edges, c.delta, minimum, maximum), c.expected);
    }
    // A window already smaller than the minimum is not made to jump.
    EXPECT_EQ(VelmoPanel::resizedGeometry(QRect(0, 0, 300, 200), Qt::RightEdge, {10, 0}, minimum, maximum),
              QRect(0, 0, 310, 200));
}

TEST_F(DashboardPanelTest, OnlyAHoverOpeningAsksTheWindowManagerNotToFocusThePanel)
{
    AppCoordinator& a = launch();
    const auto withoutActivating = [&] {
        return panel().windowHandle()->property("_q_showWithoutActivating").toBool();
    };
    a.openPage(AppPage::tasks, {.fromHover = true, .captureSize = true});
    EXPECT_TRUE(withoutActivating());
    a.dismissPanel();
    a.openPage(AppPage::tasks, {.captureSize = true});
    EXPECT_FALSE(withoutActivating()) << "a hot key or a click brings the panel forward with the keyboard";
    a.dismissPanel();
    a.openPage(AppPage::tasks, {.fromHover = true, .captureSize = true});
    EXPECT_TRUE(withoutActivating());
}
