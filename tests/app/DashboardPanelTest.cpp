#include "PanelFixture.h"

#include "app/DashboardAuxiliaryWindows.h"
#include "app/DashboardResizeHandle.h"
#include "common/NotificationCenter.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QMouseEvent>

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
    a.openPage(AppPage::tasks, false, true);
    ASSERT_TRUE(panelVisible());
    EXPECT_TRUE(panel().dockedToNotch());
    EXPECT_TRUE(panel().windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(panel().windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(a.notchInset(), 38);
    EXPECT_EQ(a.notchCutoutWidth(), 186);
    EXPECT_TRUE(a.isAnimatingOpening());
    EXPECT_EQ(panel().frame(), housing);
    // The content keeps its final size while the window grows around it, without handles.
    DashboardContainerView& content = *a.panelContent();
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
    EXPECT_FALSE(a.isAnimatingOpening());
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
    a.openPage(AppPage::tasks, false, true);
    EXPECT_FALSE(a.isAnimatingOpening());
    EXPECT_EQ(panel().frame(), dockedFrame);

    reduceMotion = false;
    a.rememberDashboardSize(QSizeF(700, 500));
    a.openPage(AppPage::history, false, false);
    EXPECT_FALSE(a.isAnimatingOpening());
    EXPECT_EQ(panel().frame(), QRectF(406, 482, 700, 500));
}

TEST_F(DashboardPanelTest, OpeningAnotherPageCutsTheAnimationShort)
{
    AppCoordinator& a = launch();
    a.openPage(AppPage::tasks, false, true);
    scheduler.advance(0.1);
    a.openPage(AppPage::clipboard, false, true);
    EXPECT_FALSE(a.isAnimatingOpening());
    EXPECT_FALSE(panel().dockedToNotch());
    EXPECT_EQ(a.notchInset(), 0);
    EXPECT_FALSE(a.notch()->dashboardVisible());
    const QRectF clipboardFrame(551, 746, 410, 190);
    EXPECT_EQ(panel().frame(), clipboardFrame);
    scheduler.advance(0.5);
    EXPECT_EQ(panel().frame(), clipboardFrame);
    EXPECT_EQ(a.userDashboardSize(), QSizeF(960, 640)) << "a panel still growing is remembered at its target size";
}

TEST_F(DashboardPanelTest, WithoutANotchThePanelFloatsFree)
{
    screens.screenList = {FakeScreenGeometry::plainScreen()};
    AppCoordinator& a = launch();
    a.openPage(AppPage::tasks, false, true);
    EXPECT_FALSE(panel().dockedToNotch());
    EXPECT_FALSE(panel().windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(panel().windowFlags().testFlag(Qt::Tool));
    EXPECT_FALSE(a.isAnimatingOpening());
    EXPECT_EQ(panel().frame(), QRectF(480, 407, 960, 640));
    EXPECT_EQ(a.notchInset(), 0);
    DashboardContainerView& content = *a.panelContent();
    EXPECT_FALSE(content.attached());
    EXPECT_TRUE(panel().mask().isEmpty());
    for (DashboardResizeHandle* handle : content.resizeHandles())
        EXPECT_TRUE(handle->isHidden());

    // The clipboard opens under the tray icon (given in the window system's coordinates).
    a.setStatusItemGeometry(QRect(1896, 0, 24, 25));
    a.openPage(AppPage::clipboard, false, true);
    EXPECT_EQ(panel().frame(), QRectF(1502, 857, 410, 190));
    EXPECT_EQ(a.userDashboardSize(), QSizeF(960, 640)) << "leaving Tasks remembered its size";
}

TEST_F(DashboardPanelTest, AResizedDashboardKeepsItsSizeAcrossARestart)
{
    AppCoordinator& a = launch();
    openTasks();
    int focusRequests = 0;
    auto c = QObject::connect(&NotificationCenter::defaultCenter(), &NotificationCenter::posted,
                              [&](const QString& name, QObject*) { focusRequests += name == QStringLiteral("VelmoFocusNotes"); });

    using E = DashboardResizeEdge;
    a.beginDashboardResize();
    ASSERT_TRUE(a.dashboardIsResizing());
    const QRectF initial = panel().frame();
    a.resizeDashboard(E::right, initial, QPointF(50, 0));
    EXPECT_EQ(panel().frame(), QRectF(226, 342, 1060, 640));
    a.resizeDashboard(E::right | E::bottom, initial, QPointF(50, -40));
    EXPECT_EQ(panel().frame(), QRectF(226, 302, 1060, 680));
    EXPECT_EQ(nativeGeometry().y(), 0);
    a.endDashboardResize();
    EXPECT_FALSE(a.dashboardIsResizing());
    EXPECT_EQ(focusRequests, 0);
    // Saved at once, not only scheduled.
    EXPECT_EQ(readState()["workspace"]["dashboardWidth"], 1060);
    EXPECT_EQ(readState()["workspace"]["dashboardHeight"], 680);

    // Drag events after the drag ended change nothing.
    a.resizeDashboard(E::right, initial, QPointF(100, 0));
    EXPECT_EQ(panel().frame().width(), 1060);

    // In the Notes section the end of a resize hands the keyboard back to the note.
    a.setSelectedSection(WorkspaceSection::notes);
    a.beginDashboardResize();
    a.endDashboardResize();
    EXPECT_EQ(focusRequests, 1);
    QObject::disconnect(c);

    AppCoordinator& again = relaunch();
    EXPECT_EQ(again.userDashboardSize(), QSizeF(1060, 680));
    openTasks();
    EXPECT_EQ(panel().frame(), QRectF(226, 302, 1060, 680));
}

TEST_F(DashboardPanelTest, OnlyAPositiveFiniteDashboardSizeIsRemembered)
{
    AppCoordinator& a = launch();
    const double inf = std::numeric_limits<double>::infinity();
    for (const QSizeF size : {QSizeF(0, 0), QSizeF(-5, 400), QSizeF(inf, 400), QSizeF(600, std::nan(""))})
        a.rememberDashboardSize(size);
    EXPECT_FALSE(a.userDashboardSize());
    EXPECT_EQ(store->workspace().dashboardWidth, 0);

    // The clipboard page's size is never remembered.
    a.openPage(AppPage::clipboard, false, true);
    a.dismissPanel();
    EXPECT_FALSE(a.userDashboardSize());
}

TEST_F(DashboardPanelTest, TheLargeSizeFillsMostOfTheNotchScreen)
{
    AppCoordinator& a = launch();
    reduceMotion = true;
    a.useLargeDashboardSize();
    ASSERT_TRUE(a.userDashboardSize());
    EXPECT_DOUBLE_EQ(a.userDashboardSize()->width(), 1391.04);
    EXPECT_DOUBLE_EQ(a.userDashboardSize()->height(), 883.8);
    EXPECT_DOUBLE_EQ(store->workspace().dashboardWidth, 1391.04);
    // Whole pixels at the window boundary, still flush with the top edge.
    EXPECT_EQ(nativeGeometry(), QRect(60, 0, 1391, 884));

    a.resetDashboardSize();
    EXPECT_FALSE(a.userDashboardSize());
    EXPECT_EQ(store->workspace().dashboardHeight, 0);
    EXPECT_EQ(panel().frame(), dockedFrame);
}

TEST_F(DashboardPanelTest, ClosingAndReopening)
{
    AppCoordinator& a = launch();
    openTasks();
    ASSERT_TRUE(a.notch()->hoverState().isSuspended);
    a.closePanel();
    EXPECT_FALSE(panelVisible());
    EXPECT_TRUE(a.notchInteraction().hoverSuppressed);
    EXPECT_FALSE(a.notchInteraction().menuIsOpen);
    EXPECT_FALSE(a.notch()->hoverState().isSuspended);
    EXPECT_FALSE(a.notch()->dashboardVisible());

    // Reopening the application from Settings or History comes back to Tasks.
    a.openPage(AppPage::settings, false, true);
    a.dismissPanel();
    a.reopen();
    EXPECT_EQ(a.page(), AppPage::tasks);
    EXPECT_TRUE(panelVisible());

    // Closing the clipboard page leaves hovering free.
    a.openPage(AppPage::clipboard, false, true);
    a.closePanel();
    EXPECT_FALSE(a.notchInteraction().hoverSuppressed);
}

TEST_F(DashboardPanelTest, ANewBackdropReachesTheDockedPanel)
{
    AppCoordinator& a = launch();
    openTasks();
    DashboardContainerView& content = *a.panelContent();
    ASSERT_EQ(content.backdrop(), AppBackdrop::black);
    store->updateSettings([](Settings& s) { s.appBackdrop = AppBackdrop::glass; });
    QCoreApplication::processEvents();
    EXPECT_EQ(content.backdrop(), AppBackdrop::glass);
    EXPECT_FALSE(content.usesDarkAppearance());
    store->updateSettings([](Settings& s) { s.appBackdrop = AppBackdrop::black; });
    QCoreApplication::processEvents();
    EXPECT_TRUE(content.usesDarkAppearance());
}

TEST_F(DashboardPanelTest, ACornerHandleTakesClicksOnlyAlongTheOutline)
{
    AppCoordinator& a = launch();
    openTasks();
    DashboardContainerView& content = *a.panelContent();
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
    DashboardResizeHandle* bottom = a.panelContent()->resizeHandles()[2];
    const auto send = [&](QEvent::Type type, QPointF global, Qt::MouseButtons buttons) {
        QMouseEvent event(type, bottom->mapFromGlobal(global), global, Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(bottom, &event);
    };

    // A release without a press on the handle is no drag.
    send(QEvent::MouseButtonRelease, QPointF(756, 635), Qt::NoButton);
    EXPECT_FALSE(a.userDashboardSize());

    // Window-system coordinates grow downwards: dragging down 40 makes the panel 40 taller.
    send(QEvent::MouseButtonPress, QPointF(756, 635), Qt::LeftButton);
    EXPECT_TRUE(a.dashboardIsResizing());
    send(QEvent::MouseMove, QPointF(790, 675), Qt::LeftButton);
    EXPECT_EQ(nativeGeometry(), QRect(276, 0, 960, 680));
    send(QEvent::MouseButtonRelease, QPointF(790, 675), Qt::NoButton);
    EXPECT_FALSE(a.dashboardIsResizing());
    EXPECT_EQ(a.userDashboardSize(), QSizeF(960, 680));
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
