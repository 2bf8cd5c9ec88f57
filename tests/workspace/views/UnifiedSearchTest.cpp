#include "workspace/UnifiedSearchModel.h"
#include "workspace/views/UnifiedSearchView.h"

#include "CoordinatorFixture.h"
#include "WorkspaceSamples.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace velmo {
namespace {

using Kind = UnifiedSearchResult::Kind;

// A workspace with something of every kind: "plan" is in a task, in a note's body only, in a
// completed task and in a clip's source only.
class UnifiedSearchTest : public test::CoordinatorFixture {
protected:
    FocusTask task = test::sampleTask(QStringLiteral("PLAN the trip"));
    FocusTask otherTask = test::sampleTask(QStringLiteral("Buy milk"));
    Note note = test::sampleNote(QString(), QStringLiteral("\n  Holiday list\nplan the route"));
    Note otherNote = test::sampleNote(QStringLiteral("Café ideas"), QStringLiteral("espresso"));
    FocusTask completed = test::sampleCompletedTask(QStringLiteral("Planning meeting"));
    Clip clip = test::sampleClip(QStringLiteral("https://example.com"));
    Clip image = test::sampleClip(QString());

    void SetUp() override
    {
        clip.source = QStringLiteral("Planner");
        image.kind = ClipKind::image;
        image.source = QStringLiteral("Screenshot");
        test::SampleWorkspace workspace;
        workspace.tasks = {task, otherTask};
        workspace.notes = {note, otherNote};
        workspace.completedTasks = {completed};
        workspace.clips = {clip, image};
        writeState(workspace.state());
        makeStore();
        store->updateSettings([](Settings& s) { s.onboardingVersion = 1; });
        makeApp().launch(false);
    }

    std::vector<UnifiedSearchResult> results(const QString& query) const
    {
        return UnifiedSearchModel(*store, query).results();
    }
};

TEST_F(UnifiedSearchTest, FindsTheFourKindsInTheirOrder)
{
    EXPECT_EQ(results(QStringLiteral(" plan ")),
              (std::vector<UnifiedSearchResult>{
                  {Kind::task, task.id, task.title, QStringLiteral("Task")},
                  {Kind::note, note.id, QStringLiteral("Holiday list"), QStringLiteral("Note")},
                  {Kind::completedTask, completed.id, completed.title, QStringLiteral("Completed")},
                  {Kind::clip, clip.id, clip.text, QStringLiteral("Clipboard · Planner")},
              }));
    EXPECT_EQ(results(QStringLiteral("screenshot")),
              (std::vector<UnifiedSearchResult>{
                  {Kind::clip, image.id, QStringLiteral("Image"), QStringLiteral("Clipboard · Screenshot")}}));
}

TEST_F(UnifiedSearchTest, MatchesTheTrimmedQueryIgnoringCaseButNotDiacritics)
{
    const struct {
        const char* query;
        std::vector<QUuid> ids;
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
        const UnifiedSearchModel model(*store, QString::fromUtf8(c.query));
        std::vector<QUuid> ids;
        for (const UnifiedSearchResult& r : model.results())
            ids.push_back(r.id);
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(model.hasResults(), !c.ids.empty());
        EXPECT_EQ(model.statusText(), c.status);
    }
}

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
        app.reset();
        store->updateWorkspace([](SavedWorkspace& w) {
            w.taskSearch.clear();
            w.historySearch.clear();
            w.section = QStringLiteral("tasks");
        });
        makeApp().launch(false);
        app->openPage(AppPage::clipboard, {.captureSize = true});
        app->navigation().setSearchPresented(true);
        UnifiedSearchView view(*store, app->views());
        view.show();
        QTest::keyClicks(view.field(), QString::fromUtf8(c.query));
        QTest::keyClick(view.field(), Qt::Key_Return);

        EXPECT_EQ(app->navigation().searchPresented(), c.stillPresented);
        EXPECT_EQ(app->navigation().page(), c.page);
        EXPECT_EQ(app->navigation().selectedSection(), c.section);
        EXPECT_EQ(app->navigation().taskSearch(), c.taskSearch);
        EXPECT_EQ(app->navigation().historySearch(), c.historySearch);
        if (c.selectedNote) {
            EXPECT_EQ(store->selectedNoteID(), c.selectedNote);
        }
        EXPECT_TRUE(clipboard->copied.empty());
    }
}

TEST_F(UnifiedSearchTest, ChoosingAClipCopiesItOrSaysItCouldNot)
{
    const RunningApplication editor{0x1200007, 4242};
    for (const bool succeeds : {true, false}) {
        SCOPED_TRACE(succeeds);
        app.reset();
        makeApp().launch(false);
        activation.front = editor;
        app->openPage(AppPage::tasks, {.captureSize = true});
        app->navigation().setSearchPresented(true);
        activation.activations.clear();
        clipboard->succeeds = succeeds;
        UnifiedSearchView view(*store, app->views());
        view.setQuery(QStringLiteral("example"));
        const QList<QPushButton*> rows = view.resultRows();
        ASSERT_EQ(rows.size(), 1);
        rows[0]->click();

        EXPECT_FALSE(app->navigation().searchPresented());
        ASSERT_EQ(clipboard->copied.size(), 1u);
        EXPECT_EQ(clipboard->copied[0].id, clip.id);
        EXPECT_EQ(app->dashboard().panel()->isVisible(), !succeeds);
        if (succeeds) {
            EXPECT_EQ(app->messages().message(), std::nullopt);
            ASSERT_FALSE(activation.activations.empty());
            EXPECT_EQ(activation.activations.back(), editor);
        } else {
            EXPECT_EQ(app->messages().message(), QStringLiteral("Couldn’t copy this item."));
            EXPECT_TRUE(activation.activations.empty());
        }
    }
}

TEST_F(UnifiedSearchTest, RowsFollowTheQueryAndTheStore)
{
    UnifiedSearchView view(*store, app->views());
    EXPECT_EQ(view.statusLabel()->text(), UnifiedSearchModel::emptyQueryText);
    EXPECT_TRUE(view.resultRows().isEmpty());
    view.setQuery(QStringLiteral("milk"));
    EXPECT_TRUE(view.statusLabel()->isHidden());
    ASSERT_EQ(view.resultRows().size(), 1);
    EXPECT_EQ(view.resultRows()[0]->findChild<QLabel*>(QStringLiteral("resultDetail"))->text(), QStringLiteral("Task"));
    store->addTasks({QStringLiteral("Oat milk")});
    EXPECT_EQ(view.resultRows().size(), 2);
    view.setQuery(QStringLiteral("zzz"));
    EXPECT_EQ(view.statusLabel()->text(), UnifiedSearchModel::noResultsText);
}

TEST_F(UnifiedSearchTest, EscapeClosesTheSheetWithoutChangingAnySearch)
{
    app->navigation().setTaskSearch(QStringLiteral("old tasks"));
    app->navigation().setHistorySearch(QStringLiteral("old history"));
    app->navigation().setSearchPresented(true);
    UnifiedSearchView view(*store, app->views());
    view.show();
    QTest::keyClicks(view.field(), QStringLiteral("plan"));
    QTest::keyClick(view.field(), Qt::Key_Escape);
    EXPECT_FALSE(app->navigation().searchPresented());
    EXPECT_EQ(app->navigation().taskSearch(), QStringLiteral("old tasks"));
    EXPECT_EQ(app->navigation().historySearch(), QStringLiteral("old history"));
    EXPECT_TRUE(clipboard->copied.empty());
}

} // namespace
} // namespace velmo
