#include "PanelFixture.h"

#include "workspace/TaskListLayout.h"
#include "workspace/views/DashboardNotchHeader.h"
#include "workspace/views/DashboardToolbar.h"
#include "workspace/views/DashboardView.h"
#include "workspace/views/TaskListPane.h"
#include "workspace/views/TasksNotesView.h"

#include <QApplication>
#include <QScrollArea>
#include <QTest>

#include <cmath>

namespace velmo::test {

// The dashboard inside the panel docked under the notch of the default laptop screen.
class DashboardDockedTest : public PanelFixture {
protected:
    DashboardView* view() { return app->dashboard().content()->findChild<DashboardView*>(); }

    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }
};

TEST_F(DashboardDockedTest, NotchHeaderReplacesTheToolbarAndTheBottomRowFollowsTheSection)
{
    launch();
    openTasks();
    settle();
    ASSERT_TRUE(panel().dockedToNotch());
    DashboardView* v = view();
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->docked());
    EXPECT_TRUE(v->notchHeader()->isVisibleTo(v));
    EXPECT_EQ(v->notchHeader()->height(), 38);
    EXPECT_FALSE(v->toolbar()->isVisibleTo(v));
    EXPECT_EQ(v->minimumSize(), QSize(0, 0));
    // 960 wide around a 186-point cut-out leaves 387 points a side: titles, not symbols.
    EXPECT_FALSE(v->notchHeader()->compact());

    // The Tasks section carries its own toolbar under the list; the other sections use the
    // bottom row.
    TaskListPane* tasks = v->workspace()->taskList();
    EXPECT_FALSE(v->bottomToolbar()->isVisibleTo(v));
    EXPECT_TRUE(tasks->toolbar()->isVisibleTo(tasks));
    const double height = tasks->height();
    EXPECT_LE(tasks->scrollArea()->height(), std::lround(TaskListLayout::availableHeight(height, true)));

    app->navigation().activateSection(WorkspaceSection::notes);
    settle();
    EXPECT_TRUE(v->bottomToolbar()->isVisibleTo(v));

    // Any other page shows the bottom row whatever the section.
    app->navigation().activateSection(WorkspaceSection::tasks);
    app->openPage(AppPage::history, {.captureSize = true});
    scheduler.advance(0.3);
    settle();
    EXPECT_TRUE(v->bottomToolbar()->isVisibleTo(v));
    // The black backdrop shows behind the Completed tasks page too, not the window colour.
    ASSERT_NE(v->currentPage(), nullptr);
    const QImage dashboard = v->grab().toImage();
    const QPoint inPage = v->pageArea()->geometry().bottomRight() - QPoint(30, 30);
    EXPECT_EQ(dashboard.pixelColor(inPage), QColor(Qt::black));

    // Escape anywhere in the dashboard closes the panel.
    QApplication::setActiveWindow(&panel());
    QTest::keyClick(&panel(), Qt::Key_Escape);
    scheduler.advance(0.5);
    settle();
    EXPECT_FALSE(panelVisible());
}

TEST_F(DashboardDockedTest, SectionTabOffTheTasksPageOpensTasksOnThatSection)
{
    launch();
    app->openPage(AppPage::history, {.captureSize = true});
    scheduler.advance(0.3);
    settle();
    DashboardView* v = view();
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(v->docked());
    QAbstractButton* calendar = v->notchHeader()->tab(WorkspaceSection::calendar);
    EXPECT_EQ(calendar->accessibleName(), "Show Calendar");
    EXPECT_EQ(calendar->toolTip(), "Calendar");
    calendar->click();
    settle();
    scheduler.advance(0.3);
    EXPECT_EQ(app->navigation().page(), AppPage::tasks);
    EXPECT_EQ(app->navigation().selectedSection(), WorkspaceSection::calendar);
}

} // namespace velmo::test
