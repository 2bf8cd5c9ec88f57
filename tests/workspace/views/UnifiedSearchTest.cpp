#include "workspace/UnifiedSearchModel.h"
#include "workspace/views/UnifiedSearchView.h"

#include "FakeViewContext.h"
#include "WorkspaceSamples.h"

#include "ui/ClipCopying.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace velmo {
namespace {

using Kind = UnifiedSearchResult::Kind;

// Copies nothing; remembers which clips it was asked for.
class RecordingClipCopying final : public ClipCopying {
public:
    // Ids in the order they were asked for, repeats included, so a clip copied twice would show.
    std::vector<QUuid> copied;
    void copyClipBack(const QUuid& id) override { copied.push_back(id); }
};

// A workspace with something of every kind: "plan" is in a task, in a note's body only, in a
// completed task and in a clip's source only.
class UnifiedSearchTest : public test::ViewContextFixture {
protected:
    RecordingClipCopying clips;

    // The views with the clips' copying answered by the test.
    void makeCopyingViews()
    {
        // The copying is set on the views just made, so it has to be set again each time they are
        // rebuilt. Clearing the list keeps earlier requests out of the next check.
        makeViews();
        shell->views.setClipCopying(&clips);
        clips.copied.clear();
    }
    FocusTask task = test::sampleTask(QStringLiteral("PLAN the trip"));
    FocusTask otherTask = test::sampleTask(QStringLiteral("Buy milk"));
    // This note has no title, so results name it by its first line with text, without the spaces
    // around it: "Holiday list". The word "plan" comes only in the line after that.
    Note note = test::sampleNote(QString(), QStringLiteral("\n  Holiday list\nplan the route"));
    Note otherNote = test::sampleNote(QStringLiteral("Café ideas"), QStringLiteral("espresso"));
    FocusTask completed = test::sampleCompletedTask(QStringLiteral("Planning meeting"));
    Clip clip = test::sampleClip(QStringLiteral("https://example.com"));
    Clip image = test::sampleClip(QString());

    void SetUp() override
    {
        // The samples are copied into the workspace below, so their fields have to be set before
        // that.
        clip.source = QStringLiteral("Planner");
        image.kind = ClipKind::image;
        image.source = QStringLiteral("Screenshot");
        test::SampleWorkspace workspace;
        workspace.tasks = {task, otherTask};
        workspace.notes = {note, otherNote};
        workspace.completedTasks = {completed};
        workspace.clips = {clip, image};
        writeState(workspace.state());
        onboard();
        makeCopyingViews();
    }

    Navigation& navigation() const { return shell->navigation; }

    // Builds a new model on each call, so the results reflect the store at that moment.
    std::vector<UnifiedSearchResult> results(const QString& query) const
    {
        return UnifiedSearchModel(*store, query).results();
    }

    // What "plan" finds: one of each kind.
    std::vector<UnifiedSearchResult> planResults() const
    {
        // The order is part of what is tested: task, note, completed task, clip. A clip's detail
        // also names its source, here the only place where it matches "plan".
        return {
            {Kind::task, task.id, task.title, QStringLiteral("Task")},
            {Kind::note, note.id, QStringLiteral("Holiday list"), QStringLiteral("Note")},
            {Kind::completedTask, completed.id, completed.title, QStringLiteral("Completed")},
            {Kind::clip, clip.id, clip.text, QStringLiteral("Clipboard · Planner")},
        };
    }
};

TEST_F(UnifiedSearchTest, FindsTheFourKindsInTheirOrder)
{
    EXPECT_EQ(results(QStringLiteral(" plan ")), planResults());
    // The image clip has no text, so it is found by its source and titled "Image".
    EXPECT_EQ(results(QStringLiteral("screenshot")),
              (std::vector<UnifiedSearchResult>{
                  {Kind::clip, image.id, QStringLiteral("Image"), QStringLiteral("Clipboard · Screenshot")}}));
}

// A large workspace opens before its notes, completed tasks and clips are read: a search then
// finds them all the same, the store taking them in when asked.
TEST_F(UnifiedSearchTest, ASearchBeforeTheRestOfTheWorkspaceIsReadFindsIt)
{
    // Saved first, because the new store reads the workspace back from what was written. The shell
    // goes before the store is replaced, as its views work on the old one.
    store->save();
    shell.reset();
    makeStore(0, false);
    // Without this the test would prove nothing: a store that had already read everything would
    // find the results anyway.
    ASSERT_TRUE(store->isReadingRest());
    makeCopyingViews();
    EXPECT_EQ(results(QStringLiteral(" plan ")), planResults());
    EXPECT_FALSE(store->isReadingRest());
}

TEST_F(UnifiedSearchTest, MatchesTheTrimmedQueryIgnoringCaseButNotDiacritics)
{
    const struct {
        const char* query;
        std::vector<QUuid> ids;
        // Left empty where there are results, since a status text appears only when there is
        // nothing to list.
        QString status;
    } cases[] = {
        {"", {}, UnifiedSearchModel::emptyQueryText},
        {"  \n ", {}, UnifiedSearchModel::emptyQueryText},
        {"MILK", {otherTask.id}, {}},
        {"café", {otherNote.id}, {}},
        {"cafe", {}, UnifiedSearchModel::noResultsText},
        // The note's title and body are searched as one text.
        {"ideas espresso", {otherNote.id}, {}},
        {"nothing like it", {}, UnifiedSearchModel::noResultsText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        // The queries hold letters outside ASCII, so they are decoded as UTF-8.
        const UnifiedSearchModel model(*store, QString::fromUtf8(c.query));
        std::vector<QUuid> ids;
        for (const UnifiedSearchResult& r : model.results())
            ids.push_back(r.id);
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(model.hasResults(), !c.ids.empty());
        EXPECT_EQ(model.statusText(), c.status);
    }
}

// "plan" matches all four kinds and opens the task, which comes first. A query without results
// leaves the sheet open and the page as it was.
TEST_F(UnifiedSearchTest, ReturnOpensTheFirstResult)
{
    // Each case starts with the sheet shown over the Clipboard page.
    const struct {
        const char* query;
        AppPage page;
        WorkspaceSection section;
        QString taskSearch;
        QString historySearch;
        std::optional<QUuid> selectedNote;
        bool stillPresented;
    } cases[] = {
        // The task search gets the query as typed, spaces and all.
        {"  plan ", AppPage::tasks, WorkspaceSection::tasks, QStringLiteral("  plan "), {}, {}, false},
        // Found only by a word of its body.
        {"holiday", AppPage::tasks, WorkspaceSection::notes, {}, {}, note.id, false},
        {"meeting", AppPage::history, WorkspaceSection::tasks, {}, QStringLiteral("meeting"), {}, false},
        {"nothing like it", AppPage::clipboard, WorkspaceSection::tasks, {}, {}, {}, true},
        {"   ", AppPage::clipboard, WorkspaceSection::tasks, {}, {}, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        // The old shell goes before the saved searches and section are cleared, and the new views
        // start from the cleared values. Otherwise one case's search would still be there in the
        // next.
        shell.reset();
        store->updateWorkspace([](SavedWorkspace& w) {
            w.taskSearch.clear();
            w.historySearch.clear();
            w.section = QStringLiteral("tasks");
        });
        makeViews();
        // No result here leads to the Clipboard page, so a changed page can only come from opening
        // one.
        navigation().openPage(AppPage::clipboard, {.captureSize = true});
        navigation().setSearchPresented(true);
        UnifiedSearchView view(*store, shell->views);
        view.show();
        QTest::keyClicks(view.field(), QString::fromUtf8(c.query));
        QTest::keyClick(view.field(), Qt::Key_Return);

        EXPECT_EQ(navigation().searchPresented(), c.stillPresented);
        EXPECT_EQ(navigation().page(), c.page);
        EXPECT_EQ(navigation().selectedSection(), c.section);
        EXPECT_EQ(navigation().taskSearch(), c.taskSearch);
        EXPECT_EQ(navigation().historySearch(), c.historySearch);
        // The selected note is compared only in the case that opens a note.
        if (c.selectedNote) {
            EXPECT_EQ(store->notes().selectedID(), c.selectedNote);
        }
        EXPECT_TRUE(clips.copied.empty());
    }
}

TEST_F(UnifiedSearchTest, ChoosingAClipClosesTheSheetAndCopiesIt)
{
    // How a clip is copied back, and what a failure says, is the clipboard's.
    navigation().openPage(AppPage::tasks, {.captureSize = true});
    navigation().setSearchPresented(true);
    UnifiedSearchView view(*store, shell->views);
    // Only the web address clip contains "example", so there is exactly one row to click.
    view.setQuery(QStringLiteral("example"));
    const QList<QPushButton*> rows = view.resultRows();
    ASSERT_EQ(rows.size(), 1);
    rows[0]->click();

    EXPECT_FALSE(navigation().searchPresented());
    EXPECT_EQ(clips.copied, std::vector<QUuid>{clip.id});
}

TEST_F(UnifiedSearchTest, RowsFollowTheQueryAndTheStore)
{
    UnifiedSearchView view(*store, shell->views);
    EXPECT_EQ(view.statusLabel()->text(), UnifiedSearchModel::emptyQueryText);
    EXPECT_TRUE(view.resultRows().isEmpty());
    view.setQuery(QStringLiteral("milk"));
    // isHidden reports the label's own state. isVisible would be false here in any case, because
    // the view is never shown.
    EXPECT_TRUE(view.statusLabel()->isHidden());
    ASSERT_EQ(view.resultRows().size(), 1);
    EXPECT_EQ(view.resultRows()[0]->findChild<QLabel*>(QStringLiteral("resultDetail"))->text(), QStringLiteral("Task"));
    // The open view has to pick up the new task without a new query: "Buy milk" and "Oat milk" now
    // both match.
    store->tasks().add({QStringLiteral("Oat milk")});
    EXPECT_EQ(view.resultRows().size(), 2);
    view.setQuery(QStringLiteral("zzz"));
    EXPECT_EQ(view.statusLabel()->text(), UnifiedSearchModel::noResultsText);
}

TEST_F(UnifiedSearchTest, EscapeClosesTheSheetWithoutChangingAnySearch)
{
    // Both searches start with a text of their own, so a query carried over on Escape would be
    // noticed.
    navigation().setTaskSearch(QStringLiteral("old tasks"));
    navigation().setHistorySearch(QStringLiteral("old history"));
    navigation().setSearchPresented(true);
    UnifiedSearchView view(*store, shell->views);
    view.show();
    // "plan" has results, so Escape is tested at a point where Return would have opened one.
    QTest::keyClicks(view.field(), QStringLiteral("plan"));
    QTest::keyClick(view.field(), Qt::Key_Escape);
    EXPECT_FALSE(navigation().searchPresented());
    EXPECT_EQ(navigation().taskSearch(), QStringLiteral("old tasks"));
    EXPECT_EQ(navigation().historySearch(), QStringLiteral("old history"));
    EXPECT_TRUE(clips.copied.empty());
}

} // namespace
} // namespace velmo
