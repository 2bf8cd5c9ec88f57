/*
 * Checks the dashboard window on two levels. The first tests call functions that work from plain
 * arguments: which toolbar buttons a page gets, how wide the notch header's sides are, which
 * backdrop applies. The others build a DashboardView on the fixture's store and shell, change
 * settings, navigation or saved state, let the event loop run and then read the widgets. State
 * flows from the store and shell into the view, and clicks on its buttons flow back the same way.
 * The store and the shell's views must exist before the view is built, and the view must go before
 * they do.
 */
#include "FakeViewContext.h"

#include "FakeDesktopAppearance.h"

#include "ui/AppColorScheme.h"
#include "ui/DashboardPalette.h"
#include "ui/VelmoAction.h"
#include "workspace/views/DashboardNotchHeader.h"
#include "workspace/views/DashboardToolbar.h"
#include "workspace/views/DashboardView.h"
#include "workspace/views/HistoryView.h"
#include "workspace/views/TaskDragView.h"
#include "workspace/views/TaskListPane.h"
#include "workspace/views/TasksNotesView.h"
#include "workspace/views/UnifiedSearchView.h"
#include "workspace/views/WorkspacePaneView.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace velmo::test {

using Command = DashboardToolbar::Command;

namespace {

// Each item by name: a section's button by the section's saved name, the separator as "|".
QStringList toolbarNames(const std::vector<DashboardToolbar::Item>& items, bool selectedOnly = false)
{
    // The result keeps the order of the items, so a comparison with a QStringList checks both
    // which buttons exist and where they stand.
    QStringList result;
    for (const auto& item : items) {
        // With selectedOnly the same walk yields just the highlighted buttons; an empty list then
        // means that nothing is highlighted.
        if (selectedOnly && !item.selected)
            continue;
        // There is no default branch: a command without a case adds nothing to the list, so a new
        // Command needs its own line here or the comparisons below will not notice it. A section
        // item must carry its section, because the optional is dereferenced without a check.
        switch (item.command) {
        case Command::clipboard: result << "clipboard"; break;
        case Command::tasks: result << "tasks"; break;
        case Command::section: result << rawValue(*item.section); break;
        case Command::separator: result << "|"; break;
        case Command::undo: result << "undo"; break;
        case Command::history: result << "history"; break;
        case Command::settings: result << "settings"; break;
        case Command::close: result << "close"; break;
        }
    }
    return result;
}

} // namespace

// Section buttons and the separator depend on page and docking together. With Notes chosen but the
// window docked, the section buttons are left out and nothing is highlighted, since "tasks" is
// highlighted only while the task section is the one shown.
TEST(DashboardToolbarItemsTest, ActionsFollowPageSectionAndDocking)
{
    const std::vector<WorkspaceSectionRecord> sections = FakeViewContext::standardSections().sections();
    struct Case {
        AppPage page;
        WorkspaceSection section;
        bool docked;
        bool undo;
        QStringList items;
        QStringList selected;
    };
    // The clipboard page gets just the two page buttons even though its row passes undo as true,
    // so an available undo shows on the Tasks page but not there. On the history page the section
    // buttons are gone as well, but the separator and the buttons after it stay.
    const Case cases[] = {
        {AppPage::tasks,
         WorkspaceSection::tasks,
         false,
         false,
         {"clipboard", "tasks", "notes", "calendar", "recordings", "|", "history", "settings", "close"},
         {"tasks"}},
        {AppPage::tasks,
         WorkspaceSection::calendar,
         false,
         true,
         {"clipboard", "tasks", "notes", "calendar", "recordings", "|", "undo", "history", "settings", "close"},
         {"calendar"}},
        {AppPage::tasks,
         WorkspaceSection::notes,
         true,
         false,
         {"clipboard", "tasks", "|", "history", "settings", "close"},
         {}},
        {AppPage::clipboard, WorkspaceSection::tasks, false, true, {"clipboard", "tasks"}, {"clipboard"}},
        {AppPage::history,
         WorkspaceSection::tasks,
         false,
         false,
         {"clipboard", "tasks", "|", "history", "settings", "close"},
         {"history"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << rawValue(c.page).toStdString() << " " << rawValue(c.section).toStdString()
                                        << (c.docked ? " docked" : " free"));
        // The items are computed once and read twice, so the full list and the highlighted ones
        // come from the same call.
        const auto items = DashboardToolbar::items(c.page, c.section, c.docked, c.undo, sections);
        EXPECT_EQ(toolbarNames(items), c.items);
        EXPECT_EQ(toolbarNames(items, true), c.selected);
    }

    // Index 1 is the tasks button, because "clipboard" comes first in every list above. From
    // settings it leads back to the section that was open, so its full label names Notes while the
    // text on the button is shortened to "Back".
    const auto back = DashboardToolbar::items(AppPage::settings, WorkspaceSection::notes, false, false, sections)[1];
    EXPECT_EQ(back.label, "Back to Notes");
    EXPECT_EQ(back.displayLabel, "Back");
    const auto tasks = DashboardToolbar::items(AppPage::tasks, WorkspaceSection::notes, false, false, sections)[1];
    EXPECT_EQ(tasks.label, "Tasks");
    EXPECT_FALSE(tasks.selected);
    // Index 2 is the first section button, which exists here because the page is Tasks and the
    // window is not docked.
    const auto notes = DashboardToolbar::items(AppPage::tasks, WorkspaceSection::notes, false, false, sections)[2];
    EXPECT_EQ(notes.label, "Notes");
    EXPECT_EQ(notes.symbol, "note.text");
}

// A shortened text changes only what is drawn. Tooltip and accessible name keep the full label, so
// "Completed" on the button still reads "Completed tasks" to a screen reader.
TEST(VelmoActionTest, TooltipIsAlwaysTheFullLabel)
{
    VelmoAction labelled("checkmark.circle", "Completed tasks", true, QString("Completed"), false, {});
    EXPECT_EQ(labelled.shownText(), "Completed");
    EXPECT_EQ(labelled.toolTip(), "Completed tasks");
    EXPECT_EQ(labelled.accessibleName(), "Completed tasks");

    // Without a short text, given as nullopt, the label itself is shown.
    VelmoAction plain("gearshape", "Settings", true, std::nullopt, false, {});
    EXPECT_EQ(plain.shownText(), "Settings");

    // A symbol in place of the label: no text, the full label still the tooltip.
    VelmoAction symbol("gearshape", "Settings", false, std::nullopt, true, {});
    EXPECT_EQ(symbol.shownText(), "");
    EXPECT_EQ(symbol.symbol(), "gearshape");
    EXPECT_EQ(symbol.toolTip(), "Settings");
    EXPECT_EQ(symbol.accessibleName(), "Settings");
    // A button that shows only its symbol asks for a fixed square, which is also the size the
    // drawing test below gives its button.
    EXPECT_EQ(symbol.sizeHint(), QSize(28, 28));
}

// The colour is checked twice: as the value the action reports, and as pixels in a grabbed image,
// so a right value that never reaches the painter would still fail.
TEST(VelmoActionTest, SymbolIsDrawnInTheSchemesPrimaryColour)
{
    struct Case {
        const char* scheme;
        QPalette palette;
        QColor expected;
    };
    const Case cases[] = {{"dark", DashboardPalette::dark(), QColor::fromRgbF(1, 1, 1, 0.8)},
                          {"light", DashboardPalette::light(), QColor::fromRgbF(0, 0, 0, 0.8)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scheme);
        QWidget host;
        host.setPalette(c.palette);
        // The host owns the action as its child, so both go at the end of each round and no
        // palette carries over to the next one.
        auto* action = new VelmoAction("xmark", "Close panel", false, std::nullopt, false, {}, &host);
        action->resize(28, 28);
        // Comparing rgba() reduces both colours to 8 bits a channel, where an alpha of 0.8 is 204
        // of 255; comparing the QColor objects would also compare their finer internal values.
        EXPECT_EQ(action->foreground().rgba(), c.expected.rgba());

        // Somewhere on the drawn symbol the colour shows over the host's window colour.
        host.setAutoFillBackground(true);
        host.resize(28, 28);
        const QImage image = host.grab().toImage();
        const QColor window = c.palette.color(QPalette::Window);
        // The search stops at the first pixel that proves the symbol was drawn; both loop
        // conditions look at the flag.
        bool drawn = false;
        for (int y = 0; y < image.height() && !drawn; ++y)
            for (int x = 0; x < image.width() && !drawn; ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // Lightness runs from 0 to 255. A pixel counts when it differs from the window by
                // more than 100 and in the right direction: lighter for the white symbol
                // (lightness 255), darker for the black one (lightness 0). Faint antialiased edges
                // are therefore not enough.
                drawn = std::abs(pixel.lightness() - window.lightness()) > 100
                        && (pixel.lightness() > window.lightness()) == (c.expected.lightness() > 128);
            }
        EXPECT_TRUE(drawn);
    }
}

TEST(DashboardNotchHeaderTest, CompactBelowTwoHundredEightyPointsBesideTheNotch)
{
    struct Case {
        double width;
        double cutout;
        double side;
        bool compact;
    };
    // The expected side is half of what the cutout leaves: (760 - 200) / 2 = 280, which is just
    // wide enough not to be compact, while 759.8 gives 279.9 and is. A window narrower than the
    // cutout, or a width that is not a number, gives 0 instead of a negative or NaN side.
    const Case cases[] = {
        {759.8, 200, 279.9, true},
        {760, 200, 280, false},
        {150, 200, 0, true},
        {std::numeric_limits<double>::quiet_NaN(), 200, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        const double side = DashboardNotchHeader::sideWidth(c.width, c.cutout);
        // A tolerance is needed because 759.8 has no exact binary form, so the halved difference
        // may miss 279.9 by a rounding error.
        EXPECT_NEAR(side, c.side, 1e-9);
        EXPECT_EQ(DashboardNotchHeader::isCompact(side), c.compact);
    }
}

TEST(DashboardBackdropTest, BlackOnlyWhereTheDarkSchemeIsForced)
{
    using B = DashboardView::Backdrop;
    // Glass ignores the other two arguments in these cases. Black holds when the flag is true or
    // the page is Tasks; on the remaining pages without the flag it gives way to the ordinary
    // window background.
    EXPECT_EQ(DashboardView::backdrop(AppBackdrop::glass, true, AppPage::tasks), B::glass);
    EXPECT_EQ(DashboardView::backdrop(AppBackdrop::glass, false, AppPage::clipboard), B::glass);
    EXPECT_EQ(DashboardView::backdrop(AppBackdrop::black, true, AppPage::clipboard), B::black);
    EXPECT_EQ(DashboardView::backdrop(AppBackdrop::black, false, AppPage::tasks), B::black);
    for (AppPage page : {AppPage::clipboard, AppPage::history, AppPage::settings})
        EXPECT_EQ(DashboardView::backdrop(AppBackdrop::black, false, page), B::windowBackground);
}

// Holds the view under test beside the store and shell of the base fixture. Tests call onboard()
// or prepare the state first and makeView() last, so the view starts from what they set up.
class DashboardViewTest : public ViewContextFixture {
protected:
    std::unique_ptr<DashboardView> view;

    // makeViews() has to run first, because the view is built on shell->views. The final
    // processEvents() lets pending layout and show events run, so sizes and visibility can be read
    // as soon as this returns.
    void makeView(QSize size = {700, 500})
    {
        makeViews();
        view = std::make_unique<DashboardView>(*store, shell->views);
        view->resize(size);
        activate(view.get());
        QApplication::processEvents();
    }

    void TearDown() override
    {
        // The view was built on the store and shell, so it is destroyed before the base fixture
        // takes its own objects down.
        view.reset();
        ViewContextFixture::TearDown();
    }
};

TEST_F(DashboardViewTest, ToolbarFallsBackToSymbolsWhenLabelsDoNotFit)
{
    onboard();
    store->settings().update([](Settings& s) { s.showLabels = true; });
    makeView({900, 500});
    DashboardToolbar* toolbar = view->toolbar();
    EXPECT_TRUE(toolbar->showsLabels());

    // The width is measured while labels are shown; once the toolbar has fallen back to symbols
    // its size hint need not be the same.
    const int labelledWidth = toolbar->sizeHint().width();
    // One pixel less than the labelled row asks for is the smallest shortage that must trigger the
    // fallback. The assertion after it makes sure the window really became that narrow and was not
    // held wider by a minimum size.
    view->resize(labelledWidth - 1, 500);
    QApplication::processEvents();
    ASSERT_LT(toolbar->width(), labelledWidth);
    EXPECT_FALSE(toolbar->showsLabels());
    for (auto* action : toolbar->shownRow()->findChildren<VelmoAction*>())
        EXPECT_FALSE(action->showsLabel()) << action->label().toStdString();

    // Widening again shows that the fallback is not a one-way switch: labels return as soon as
    // there is room.
    view->resize(labelledWidth + 40, 500);
    QApplication::processEvents();
    EXPECT_TRUE(toolbar->showsLabels());

    // Symbols only with labels switched off.
    store->settings().update([](Settings& s) { s.showLabels = false; });
    // At 900 pixels the labels did fit at the start of this test, so their absence now can only
    // come from the setting.
    view->resize(900, 500);
    QApplication::processEvents();
    for (auto* action : toolbar->shownRow()->findChildren<VelmoAction*>())
        EXPECT_FALSE(action->showsLabel());
}

TEST_F(DashboardViewTest, RecoveryBannerOpensSettingsAndDisablesOtherPages)
{
    // The broken state must be on disk before makeStore() opens it, and the view is built after
    // that so it binds to the store that needs recovery.
    writeState(QByteArray("{ not json"));
    makeStore();
    ASSERT_TRUE(store->recoveryRequired());
    makeView();

    // isVisibleTo() asks whether the line would show along with the view, so the answer does not
    // depend on the window system having mapped the window.
    EXPECT_TRUE(view->errorLine()->isVisibleTo(view.get()));
    EXPECT_EQ(view->errorText()->text(), store->lastError().value());
    EXPECT_EQ(view->errorButton()->text(), "Recovery");
    EXPECT_FALSE(view->messageLine()->isVisibleTo(view.get()));
    // Only the page is blocked; the toolbar stays usable so the user can still move to another
    // page.
    EXPECT_FALSE(view->pageArea()->isEnabled());
    EXPECT_TRUE(view->toolbar()->isEnabled());

    view->errorButton()->click();
    QApplication::processEvents();
    EXPECT_EQ(shell->navigation.page(), AppPage::settings);
    // Nothing has repaired the state yet, but settings must be usable because the recovery is
    // reached there. The page area is therefore enabled by page as well as by the store's state.
    EXPECT_TRUE(view->pageArea()->isEnabled());
    EXPECT_NE(view->currentPage(), nullptr);
    EXPECT_FALSE(view->workspacePane()->isVisibleTo(view.get()));
}

TEST_F(DashboardViewTest, SaveErrorOffersRetryAndMessagesShowOtherwise)
{
    onboard();
    makeView();
    EXPECT_FALSE(view->errorLine()->isVisibleTo(view.get()));

    shell->messages.notify("Task deleted");
    EXPECT_TRUE(view->messageLine()->isVisibleTo(view.get()));
    EXPECT_EQ(view->messageLine()->text(), "Task deleted");

    // Only atomic writes that concern "state" are made to fail, and the explicit save() brings the
    // failure out at once. The earlier message is still there, which is what lets the next checks
    // show which of the two lines wins.
    files.failOn(FaultyFileSystem::Operation::writeAtomically, "state");
    store->save();
    ASSERT_TRUE(store->lastError().has_value());
    EXPECT_TRUE(view->errorLine()->isVisibleTo(view.get()));
    EXPECT_EQ(view->errorButton()->text(), "Retry saving");
    // The error line wins over the message.
    EXPECT_FALSE(view->messageLine()->isVisibleTo(view.get()));

    files.heal();
    // The retry button runs the save again; with the file system healed it succeeds, which clears
    // the error and takes the line away.
    view->errorButton()->click();
    QApplication::processEvents();
    EXPECT_FALSE(store->lastError().has_value());
    EXPECT_FALSE(view->errorLine()->isVisibleTo(view.get()));
}

TEST_F(DashboardViewTest, WorkspaceIsKeptWhileOtherPagesComeAndGo)
{
    onboard();
    store->tasks().add({"alpha", "beta"});
    makeView();
    // The pointer is kept to compare identity at the end: the same task list must come back, not a
    // new one that merely looks alike.
    TaskListPane* tasks = view->workspace()->taskList();
    EXPECT_TRUE(view->workspacePane()->isVisibleTo(view.get()));
    // A null current page means that the workspace itself is shown; the other pages are separate
    // widgets made on demand.
    EXPECT_EQ(view->currentPage(), nullptr);
    EXPECT_TRUE(view->usesDark());

    shell->navigation.setPage(AppPage::history);
    QApplication::processEvents();
    EXPECT_FALSE(view->workspacePane()->isVisibleTo(view.get()));
    // A QPointer turns null when its widget is destroyed, so it can tell whether the page was
    // deleted or just hidden. processEvents() alone does not run deferred deletions, hence the
    // explicit sendPostedEvents() further down.
    QPointer<QWidget> history = view->currentPage();
    ASSERT_TRUE(history);
    EXPECT_FALSE(view->usesDark());
    EXPECT_EQ(view->currentBackdrop(), DashboardView::Backdrop::windowBackground);

    shell->navigation.setPage(AppPage::clipboard);
    QApplication::processEvents();
    // Pages go on the next turn of the event loop: one may still be inside its own click.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(history);

    shell->navigation.setPage(AppPage::tasks);
    QApplication::processEvents();
    EXPECT_EQ(view->workspace()->taskList(), tasks);
    EXPECT_EQ(view->currentPage(), nullptr);
    EXPECT_TRUE(view->workspacePane()->isVisibleTo(view.get()));
}

TEST_F(DashboardViewTest, TheDesktopsColourSchemeHoldsWhereTheBlackBackdropForcesNoDark)
{
    // Read before the fake desktop changes anything, because the case without a preference expects
    // the application's original palette.
    const bool desktopIsDark = DashboardPalette::isDark(QApplication::palette());
    FakeDesktopAppearance desktop;
    // What the shell does with the desktop's scheme.
    AppColorScheme scheme(desktop);
    onboard();
    // One task gives the list a row, and with it the TaskDropRow that the loop looks up.
    store->tasks().add({"alpha"});
    makeView();

    struct Case {
        const char* name;
        AppBackdrop backdrop;
        AppPage page;
        ColorScheme scheme;
        bool dark;
    };
    // The cases run on one view, so each also tests the change from the one before. From the first
    // to the second only the page changes, and the view must turn from dark to light although the
    // desktop stays light. The last follows a dark desktop and must fall back to the starting
    // scheme.
    const Case cases[] = {
        {"black, Tasks, light desktop", AppBackdrop::black, AppPage::tasks, ColorScheme::light, true},
        {"black, Completed tasks, light desktop", AppBackdrop::black, AppPage::history, ColorScheme::light, false},
        {"black, Completed tasks, dark desktop", AppBackdrop::black, AppPage::history, ColorScheme::dark, true},
        {"black, Clipboard, light desktop", AppBackdrop::black, AppPage::clipboard, ColorScheme::light, false},
        {"black, Clipboard, dark desktop", AppBackdrop::black, AppPage::clipboard, ColorScheme::dark, true},
        {"glass, Tasks, light desktop", AppBackdrop::glass, AppPage::tasks, ColorScheme::light, false},
        {"glass, Tasks, dark desktop", AppBackdrop::glass, AppPage::tasks, ColorScheme::dark, true},
        {"glass, Clipboard, no preference", AppBackdrop::glass, AppPage::clipboard, ColorScheme::noPreference,
         desktopIsDark},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store->settings().update([&](Settings& s) { s.appBackdrop = c.backdrop; });
        shell->navigation.setPage(c.page);
        // The desktop switches while the dashboard is open.
        desktop.setColorScheme(c.scheme);
        QApplication::processEvents();

        EXPECT_EQ(DashboardPalette::isDark(view->palette()), c.dark);
        const auto actions = view->toolbar()->shownRow()->findChildren<VelmoAction*>();
        // front() on an empty list is undefined behaviour, so the loop must stop here if no action
        // is found.
        ASSERT_FALSE(actions.isEmpty());
        // A light symbol belongs to a dark scheme, so lightness above the middle has to agree with
        // the expected darkness.
        EXPECT_EQ(actions.front()->foreground().lightness() > 128, c.dark);
        // The drop line of the kept task list contrasts with its scheme.
        auto* row = view->findChild<TaskDropRow*>();
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->dropHint()->palette().color(QPalette::Window).lightness() > 128, c.dark);
    }
}

TEST_F(DashboardViewTest, HidingASectionTakesTheFocusAwayFromIt)
{
    onboard();
    makeView();
    QLineEdit* search = view->workspace()->taskList()->searchField();
    search->setFocus();
    // Without this check the test could pass for the wrong reason: a field that never had the
    // focus cannot lose it.
    ASSERT_TRUE(search->hasFocus());

    shell->navigation.activateSection(WorkspaceSection::notes);
    QApplication::processEvents();
    EXPECT_FALSE(search->hasFocus());
    EXPECT_FALSE(view->workspace()->pane(WorkspaceSection::tasks)->isVisibleTo(view.get()));
    EXPECT_TRUE(view->workspace()->pane(WorkspaceSection::notes)->isVisibleTo(view.get()));
}

// A section nobody opens is never built; the one opened is built once, shown at the pane's
// size, and kept while another section is shown.
TEST_F(DashboardViewTest, ASectionIsBuiltWhenFirstShown)
{
    // The steps of makeView() are written out because the maker has to be registered after
    // makeViews() and before the view is built.
    onboard();
    makeViews();
    int made = 0;
    QPointer<QWidget> calendar;
    shell->pages.setSection(WorkspaceSection::calendar, [&](ViewContext&, QWidget* parent) {
        ++made;
        calendar = new QLabel(QStringLiteral("Calendar"), parent);
        return calendar.data();
    });
    view = std::make_unique<DashboardView>(*store, shell->views);
    view->resize(700, 500);
    activate(view.get());
    QApplication::processEvents();
    EXPECT_EQ(made, 0);

    // Calendar is visited twice with Tasks in between. A section built on each visit would count
    // 2, and one thrown away when hidden would leave the QPointer null or pointing to a second
    // widget.
    for (const WorkspaceSection section :
         {WorkspaceSection::calendar, WorkspaceSection::tasks, WorkspaceSection::calendar}) {
        shell->navigation.activateSection(section);
        QApplication::processEvents();
    }
    EXPECT_EQ(made, 1);
    ASSERT_TRUE(calendar);
    EXPECT_TRUE(calendar->isVisibleTo(view.get()));
    EXPECT_EQ(calendar->size(), view->workspace()->pane(WorkspaceSection::calendar)->size());
    // Guards the comparison before it, which two empty sizes would also satisfy.
    EXPECT_FALSE(calendar->size().isEmpty());
}

// A section is a record its feature registers: one more joins the toolbar, the notch header
// and the Tasks page where its order puts it, and is saved under its own name.
TEST_F(DashboardViewTest, ARegisteredSectionJoinsEveryListInItsOrder)
{
    onboard();
    makeViews();
    static constexpr WorkspaceSection drafts{QLatin1StringView("drafts")};
    int made = 0;
    // Order 15 places the section after Notes and before Calendar, as the expected list below
    // shows; where it is registered in the code does not matter. It has to be registered before
    // the view is built.
    shell->pages.addSection({.id = drafts,
                             .title = QStringLiteral("Drafts"),
                             .symbol = QStringLiteral("doc"),
                             .order = 15,
                             .maker = [&](ViewContext&, QWidget* parent) {
                                 ++made;
                                 return new QLabel(QStringLiteral("Drafts"), parent);
                             }});
    view = std::make_unique<DashboardView>(*store, shell->views);
    view->resize(700, 500);
    activate(view.get());
    QApplication::processEvents();

    EXPECT_EQ(toolbarNames(DashboardToolbar::items(AppPage::tasks, WorkspaceSection::tasks, false, false,
                                                   shell->pages.sections())),
              (QStringList{"clipboard", "tasks", "notes", "drafts", "calendar", "recordings", "|", "history",
                           "settings", "close"}));
    QAbstractButton* tab = view->notchHeader()->tab(drafts);
    ASSERT_TRUE(tab);
    EXPECT_EQ(tab->accessibleName(), "Show Drafts");

    // One click has to pass through the whole chain: navigation selects the section, the store
    // saves its name, and the pane builds its widget on this first visit.
    tab->click();
    QApplication::processEvents();
    EXPECT_EQ(shell->navigation.selectedSection(), drafts);
    EXPECT_EQ(store->workspace().section, "drafts");
    EXPECT_EQ(made, 1);
    ASSERT_TRUE(view->workspace()->pane(drafts));
    EXPECT_TRUE(view->workspace()->pane(drafts)->isVisibleTo(view.get()));
    EXPECT_FALSE(view->workspace()->pane(WorkspaceSection::tasks)->isVisibleTo(view.get()));

    // A saved name no feature registers opens the task list.
    store->updateWorkspace([](SavedWorkspace& w) { w.section = QStringLiteral("gone"); });
    shell->navigation.restoreSelectedSection();
    EXPECT_EQ(shell->navigation.selectedSection(), WorkspaceSection::tasks);
}

// The pane gets a new geometry while hidden. When asked to preserve, its content stays at 300 by
// 200, which spares it a layout nobody sees; otherwise it follows to 400 by 250 at once. Shown
// again, the content has the new size in both cases.
TEST(WorkspacePaneViewTest, HiddenPaneKeepsItsLaidOutSizeOnlyWhenAsked)
{
    for (bool preserves : {true, false}) {
        SCOPED_TRACE(preserves);
        QWidget parent;
        auto* content = new QWidget;
        auto* pane = new WorkspacePaneView(content, true, preserves, &parent);
        pane->setPaneGeometry(QRect(0, 0, 300, 200));
        EXPECT_EQ(content->geometry(), QRect(0, 0, 300, 200));
        pane->setPaneVisible(false);
        pane->setPaneGeometry(QRect(0, 0, 400, 250));
        EXPECT_EQ(content->size(), preserves ? QSize(300, 200) : QSize(400, 250));
        pane->setPaneVisible(true);
        EXPECT_EQ(content->geometry(), QRect(0, 0, 400, 250));
    }
}

TEST_F(DashboardViewTest, TheCompletedPageAndTheSearchSheetAreHosted)
{
    onboard();
    makeView();
    shell->navigation.setPage(AppPage::history);
    QApplication::processEvents();
    EXPECT_TRUE(qobject_cast<HistoryView*>(view->currentPage()));

    EXPECT_FALSE(view->searchSheet());
    // No events are processed between these steps, so the sheet must be there, and be gone again,
    // by the time setSearchPresented() returns.
    shell->navigation.setSearchPresented(true);
    ASSERT_TRUE(view->searchSheet());
    EXPECT_TRUE(qobject_cast<UnifiedSearchView*>(view->searchSheet()));
    EXPECT_TRUE(view->searchSheet()->isVisible());
    shell->navigation.setSearchPresented(false);
    EXPECT_FALSE(view->searchSheet());
    // Shown again, the sheet is a new one with an empty query.
    shell->navigation.setSearchPresented(true);
    EXPECT_EQ(qobject_cast<UnifiedSearchView*>(view->searchSheet())->query(), QString());
}

} // namespace velmo::test
