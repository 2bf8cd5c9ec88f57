/*
 * Tests the page of completed tasks, from its text and search rules to its scrolling list. The
 * first tests call static functions with hand-made tasks; the fixture then writes a saved state
 * with two completed tasks, opens a store on it and builds HistoryView over the store and shell.
 * The tests find entries by the object names of their widgets. Since the view rebuilds entries
 * when the store changes, a pointer to an entry must be looked up again after an edit.
 */
#include "workspace/views/HistoryView.h"
#include "ui/VelmoAction.h"
#include "workspace/views/TimeCorrectionButton.h"

#include "FakeViewContext.h"
#include "WorkspaceSamples.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

namespace velmo {
namespace {

// The duration is set apart from the times: start and end lie 1990 seconds apart here, whatever
// duration is given, so a text computed from the times instead of the stored duration would be
// noticed. Passing nullopt gives a completion that was never started.
CompletionRecord completion(double duration, std::optional<Date> startedAt = Date(test::sampleTime + 10))
{
    CompletionRecord record;
    record.queuedAt = Date(test::sampleTime);
    record.startedAt = startedAt;
    record.completedAt = Date(test::sampleTime + 2000);
    record.duration = duration;
    return record;
}

FocusTask completedTask(const QString& title, std::vector<CompletionRecord> completions)
{
    FocusTask task = test::sampleTask(title);
    task.completions = std::move(completions);
    return task;
}

TEST(HistorySummaryTest, ShowsTheOnlyTimeOrTheNumberOfCompletions)
{
    // A single completion shows its time, 1500 s = 25 min, so "25m 0s". From two on, the number of
    // completions is shown and not the sum, which for 1500 and 60 would be 26 minutes.
    const struct {
        const char* name;
        std::vector<CompletionRecord> completions;
        const char* summary;
    } cases[] = {
        {"never completed", {}, "0s"},
        {"once", {completion(1500)}, "25m 0s"},
        {"twice", {completion(1500), completion(60)}, "2 completions"},
        {"three times", {completion(1), completion(2), completion(3)}, "3 completions"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HistoryView::summary(completedTask(QStringLiteral("Task"), c.completions)),
                  QString::fromUtf8(c.summary));
    }
}

TEST(HistorySummaryTest, SearchKeepsTheStoresOrderAndTellsWhyNothingIsShown)
{
    const std::vector<FocusTask> tasks = {completedTask(QStringLiteral("Write REPORT"), {completion(60)}),
                                          completedTask(QStringLiteral("Call Zoë"), {completion(60)}),
                                          completedTask(QStringLiteral("Report bug"), {completion(60)})};
    // An empty expected text means that no message is due because something matched. The search is
    // trimmed at both ends and ignores case, so " report\n" finds "REPORT" and "Report".
    const struct {
        const char* search;
        std::vector<QString> titles;
        QString empty;
    } cases[] = {
        {"", {"Write REPORT", "Call Zoë", "Report bug"}, {}},
        // Only spaces is no search at all.
        {"   ", {"Write REPORT", "Call Zoë", "Report bug"}, {}},
        {" report\n", {"Write REPORT", "Report bug"}, {}},
        {"ZOË", {"Call Zoë"}, {}},
        // Diacritics count.
        {"zoe", {}, HistoryView::noMatchesText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.search);
        std::vector<QString> titles;
        // The matches are pointers into the vector passed in, so that vector has to outlive them.
        for (const FocusTask* task : HistoryView::matchingTasks(tasks, QString::fromUtf8(c.search)))
            titles.push_back(task->title);
        EXPECT_EQ(titles, c.titles);
        EXPECT_EQ(HistoryView::emptyStateText(tasks, QString::fromUtf8(c.search)), c.empty);
    }
    // With no completed tasks at all the message says so, even while a search is entered; "no
    // matches" is kept for a history that has something to search.
    EXPECT_EQ(HistoryView::emptyStateText({}, QStringLiteral("report")), HistoryView::noCompletedTasksText);
}

// Starts each test with two completed tasks, "Write report" with two completions and "Pay rent"
// with one that was never started. Both stay as members so tests can use their ids.
class HistoryViewTest : public test::ViewContextFixture {
protected:
    FocusTask once = completedTask(QStringLiteral("Pay rent"), {completion(1500, std::nullopt)});
    FocusTask twice = completedTask(QStringLiteral("Write report"), {completion(1500), completion(600)});

    void SetUp() override
    {
        once.completions[0].queuedAt = Date(test::sampleTime + 5000);
        test::SampleWorkspace workspace;
        workspace.completedTasks = {twice, once};
        // The state must be written before makeStore() reads it, and makeViews() comes last
        // because it works on that store.
        writeState(workspace.state());
        makeStore();
        store->settings().update([](Settings& s) { s.onboardingVersion = 1; });
        makeViews();
    }

    // Collects the texts of all labels below root, at any depth. The default null name matches
    // labels of every name.
    static QStringList texts(QWidget* root, const QString& objectName = {})
    {
        QStringList list;
        for (QLabel* label : root->findChildren<QLabel*>(objectName))
            list << label->text();
        return list;
    }

    // Finds the entry whose title label has exactly this text. It returns null for a task that is
    // filtered out and also for one whose entry is not built at the moment, which the long-history
    // test relies on.
    static QWidget* entry(HistoryView& view, const QString& title)
    {
        for (QWidget* e : view.entries()->findChildren<QWidget*>(QStringLiteral("historyEntry"))) {
            if (texts(e, QStringLiteral("historyTitle")) == QStringList{title})
                return e;
        }
        return nullptr;
    }
};

TEST_F(HistoryViewTest, EntriesShowTheirCompletions)
{
    HistoryView view(*store, shell->views);
    EXPECT_TRUE(view.emptyStateLabel()->isHidden());
    EXPECT_FALSE(view.clearButton()->isVisibleTo(&view));

    QWidget* two = entry(view, QStringLiteral("Write report"));
    ASSERT_TRUE(two);
    EXPECT_EQ(texts(two, QStringLiteral("historySummary")), QStringList{QStringLiteral("2 completions")});
    EXPECT_EQ(texts(two, QStringLiteral("completionHeading")),
              (QStringList{QStringLiteral("Completion 1"), QStringLiteral("Completion 2")}));
    const QStringList lines = texts(two);
    // Of the two completions only the first was added; the second began when the task was returned
    // to the list, so each word appears once.
    EXPECT_EQ(lines.count(QStringLiteral("Added")), 1);
    EXPECT_EQ(lines.count(QStringLiteral("Returned")), 1);
    EXPECT_TRUE(lines.contains(QStringLiteral("10m 0s")));
    EXPECT_EQ(two->findChildren<TimeCorrectionButton*>().size(), 2);
    // The entry opens onto its completions.
    QWidget* details = two->findChild<QWidget*>(QStringLiteral("historyDetails"));
    EXPECT_FALSE(details->isVisibleTo(two));
    two->findChild<QToolButton*>(QStringLiteral("disclosure"))->click();
    EXPECT_TRUE(details->isVisibleTo(two));
    // Every line is shown whole, "Time focused" in its 100-pixel column included.
    view.resize(700, 900);
    view.show();
    QApplication::processEvents();
    for (QLabel* label : details->findChildren<QLabel*>()) {
        // Labels that are hidden have not been laid out for display, so their width says nothing.
        if (label->isVisible()) {
            EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
        }
    }

    QWidget* one = entry(view, QStringLiteral("Pay rent"));
    ASSERT_TRUE(one);
    EXPECT_EQ(texts(one, QStringLiteral("historySummary")), QStringList{QStringLiteral("25m 0s")});
    // A single completion needs no numbered heading, and having no start time it says "Not
    // started".
    EXPECT_TRUE(texts(one, QStringLiteral("completionHeading")).isEmpty());
    EXPECT_TRUE(texts(one).contains(QStringLiteral("Not started")));
    EXPECT_FALSE(texts(one).contains(QStringLiteral("Returned")));
}

TEST_F(HistoryViewTest, TheSearchFiltersAndIsKeptByTheNavigation)
{
    HistoryView view(*store, shell->views);
    // Each key goes from the field to the navigation and on to the saved workspace; no Return is
    // needed.
    QTest::keyClicks(view.searchField(), QStringLiteral("nothing"));
    EXPECT_EQ(shell->navigation.historySearch(), QStringLiteral("nothing"));
    EXPECT_EQ(store->workspace().historySearch, QStringLiteral("nothing"));
    EXPECT_EQ(view.emptyStateLabel()->text(), HistoryView::noMatchesText);
    EXPECT_FALSE(entry(view, QStringLiteral("Pay rent")));

    // Spaces alone match everything and can still be cleared.
    shell->navigation.setHistorySearch(QStringLiteral("  "));
    EXPECT_EQ(view.searchField()->text(), QStringLiteral("  "));
    EXPECT_TRUE(entry(view, QStringLiteral("Pay rent")));
    EXPECT_TRUE(view.clearButton()->isVisibleTo(&view));
    // The button is offered because the field holds text, even though the trimmed search is empty.
    // Clearing goes through the navigation too, which then hides the button.
    view.clearButton()->click();
    EXPECT_EQ(shell->navigation.historySearch(), QString());
    EXPECT_FALSE(view.clearButton()->isVisibleTo(&view));
}

TEST_F(HistoryViewTest, ReturnToTasksMovesTheTaskBackWithoutAsking)
{
    HistoryView view(*store, shell->views);
    QWidget* one = entry(view, QStringLiteral("Pay rent"));
    ASSERT_TRUE(one);
    QAbstractButton* restore = one->findChild<QAbstractButton*>(QStringLiteral("returnToTasks"));
    EXPECT_EQ(restore->toolTip(), QStringLiteral("Return to Tasks"));
    // The click acts at once: no dialog has to be answered before the entry is gone and the task
    // is back in the list under the same id.
    restore->click();
    EXPECT_FALSE(entry(view, QStringLiteral("Pay rent")));
    ASSERT_EQ(store->tasks().list().size(), 1u);
    EXPECT_EQ(store->tasks().list()[0].id, once.id);

    // The second task is restored through the store and not by a button, so this also checks that
    // the view follows changes made elsewhere.
    store->history().restore(twice.id);
    EXPECT_EQ(view.emptyStateLabel()->text(), HistoryView::noCompletedTasksText);
    shell->navigation.setHistorySearch(QStringLiteral("report"));
    EXPECT_EQ(view.emptyStateLabel()->text(), HistoryView::noCompletedTasksText);
}

TEST_F(HistoryViewTest, ACorrectedTimeShowsOnTheRebuiltLine)
{
    HistoryView view(*store, shell->views);
    QWidget* one = entry(view, QStringLiteral("Pay rent"));
    auto* button = one->findChild<TimeCorrectionButton*>();
    ASSERT_TRUE(button);
    button->open();
    button->minutesField()->setText(QStringLiteral("0"));
    button->save();
    // Saving replaces the entry, and the old widgets wait for deferred deletion. Running it here
    // leaves only the new line to be found; button and the old value of one must not be used after
    // this.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    one = entry(view, QStringLiteral("Pay rent"));
    ASSERT_TRUE(one);
    // Zero minutes is accepted as a time, and the summary changes from "25m 0s" to "0s".
    EXPECT_EQ(texts(one, QStringLiteral("historySummary")), QStringList{QStringLiteral("0s")});
}

} // namespace

TEST_F(HistoryViewTest, TheHistoryComesBackWhereItWasScrolled)
{
    // Forty more entries make the list much taller than the 300-pixel view, so that positions 120
    // and 200 both lie within the scroll range.
    for (int i = 0; i < 40; ++i)
        store->tasks().add({QStringLiteral("Task %1").arg(i)});
    // Completing a task takes it out of the list, so the front is a new task each time and the
    // loop ends when the list is empty.
    while (!store->tasks().list().empty())
        store->tasks().complete(store->tasks().list().front().id);
    // The position is stored before the view is built, because the view restores it when it first
    // shows its content.
    store->updateWorkspace([](SavedWorkspace& w) { w.scrollPositions.insert(QStringLiteral("history"), 120); });
    HistoryView view(*store, shell->views);
    view.resize(500, 300);
    view.show();
    QApplication::processEvents();
    auto* area = view.findChild<QScrollArea*>();
    ASSERT_TRUE(area);
    EXPECT_EQ(area->verticalScrollBar()->value(), 120);

    area->verticalScrollBar()->setValue(200);
    // Flushing also saves the scroll position, so the store can be read straight afterwards
    // without waiting.
    shell->editing.flushEditing();
    EXPECT_DOUBLE_EQ(store->workspace().scrollPositions.value(QStringLiteral("history")), 200);
}

// A long history builds the entries in view and a margin, in their order on screen and for
// assistive tools; scrolling builds the ones it reaches, and an entry opened moves those below.
TEST_F(HistoryViewTest, ALongHistoryBuildsOnlyTheEntriesInView)
{
    // Replaces the two tasks of SetUp() with 600. Store and views are made anew because the old
    // ones were built from the earlier state.
    test::SampleWorkspace workspace;
    for (int i = 0; i < 600; ++i)
        workspace.completedTasks.push_back(completedTask(QStringLiteral("Done %1").arg(i), {completion(60)}));
    writeState(workspace.state());
    makeStore();
    makeViews();
    HistoryView view(*store, shell->views);
    view.resize(500, 400);
    view.show();
    QApplication::processEvents();
    // Checks the entries built at the moment: there are some, but far fewer than 600; the order of
    // child widgets equals the order on screen; and they touch without gap or overlap. A failed
    // ASSERT leaves only this lambda, not the whole test.
    const auto expectInOrder = [&] {
        const std::vector<QWidget*> built = view.builtEntries();
        ASSERT_FALSE(built.empty());
        EXPECT_LT(built.size(), size_t(100));
        std::vector<QWidget*> children;
        for (QObject* child : view.entries()->children())
            if (auto* w = qobject_cast<QWidget*>(child); w && !w->isHidden())
                children.push_back(w);
        EXPECT_EQ(children, built) << "the accessibility tree lists the entries as the screen shows them";
        // QRect::bottom() is the last row inside the rectangle, hence the + 1: an entry at y 0
        // with height 50 has its bottom at 49, and the next one starts at 50.
        for (size_t i = 1; i < built.size(); ++i)
            EXPECT_EQ(built[i - 1]->geometry().bottom() + 1, built[i]->y());
    };
    expectInOrder();
    EXPECT_FALSE(entry(view, store->history().list().back().title));

    auto* area = view.findChild<QScrollArea*>();
    ASSERT_TRUE(area);
    // The maximum is read afresh in each pass, so if building entries on the way changes the
    // height of the content, the next pass still gets to the real end.
    for (int pass = 0; pass < 3; ++pass) {
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        QApplication::processEvents();
    }
    // Entries that scrolled out of view may be waiting for deferred deletion; running it first
    // makes sure that a search for the first task finds nothing left over.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(entry(view, store->history().list().back().title));
    EXPECT_FALSE(entry(view, store->history().list().front().title));
    expectInOrder();

    // The third built entry has neighbours above it that must stay put, and it lies near the top,
    // so those after it must move down when it grows. The order and the gapless stacking are then
    // checked once more.
    QWidget* opened = view.builtEntries()[2];
    opened->findChild<QToolButton*>(QStringLiteral("disclosure"))->click();
    QApplication::processEvents();
    expectInOrder();
}

} // namespace velmo
