/*
 * Drives a real NotesPane inside a window and checks what it does to the store, the messages and
 * the navigation it works with. Each test first calls makePane, which fills the store, makes the
 * views and then builds the pane; after that the tests act mostly through the pane's own buttons,
 * rows and fields. Results are read back from the widgets and from the store or workspace, so a
 * row that looks right over wrong data still fails. The task generator and the secret store are
 * fakes handed in by the fixture.
 */
#include "FakeNoteTaskGenerator.h"
#include "FakeSecretStore.h"
#include "FakeViewContext.h"

#include "ai/NoteTaskReview.h"
#include "ai/OpenAIKeychain.h"
#include "ai/views/NoteTaskReviewView.h"
#include "common/NotificationCenter.h"
#include "common/NotificationNames.h"
#include "notes/views/NotesPane.h"
#include "notes/views/PlainWritingEditor.h"
#include "ui/Messages.h"
#include "ui/Navigation.h"
#include "ui/VelmoAction.h"
#include "ui/ViewContext.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace velmo::test {
namespace {

// Holds what the pane is given, so that it outlives the pane. The tests reach the pane through a
// raw pointer, and window owns it.
class NotesPaneTest : public ViewContextFixture {
protected:
    // What the pane last told the shell: whether a review of a note's tasks is open.
    std::unique_ptr<NoteEditorSessions> sessions;
    FakeSecretStore secrets;
    // Bound to secrets, so secrets has to stay declared above it: members are initialised in
    // declaration order.
    OpenAIKeychain keys{secrets};
    std::unique_ptr<NoteTaskReview> review;
    std::unique_ptr<QWidget> window;
    NotesPane* pane = nullptr;
    // What the pane told the shell: a review of a note's tasks is open.
    bool reviewing = false;

    // The default size is a wide pane, since the layout turns narrow below 560. Tests of the
    // narrow layout pass their own size.
    void makePane(const QStringList& titles = {}, bool isolated = false, QSize size = {800, 600})
    {
        onboard();
        // Created in turn, each first in the list: the list shows them newest first.
        for (const QString& title : titles) {
            // The clock moves on before each note so that their times differ. For {"a", "b", "c"}
            // the store then holds c, b, a.
            clock.advance(1);
            store->notes().create(title, title + QStringLiteral(" body"));
        }
        makeViews();
        shell->navigation.setPage(AppPage::tasks);
        // Notes has to be the active section before the pane is built: the test of leaving the
        // section expects the body to be eligible for focus from the start.
        shell->navigation.activateSection(WorkspaceSection::notes);
        sessions = std::make_unique<NoteEditorSessions>(store.get());
        review = std::make_unique<NoteTaskReview>(*store, std::make_unique<FakeNoteTaskGenerator>(), keys);
        window = std::make_unique<QWidget>();
        window->resize(size);
        // The window is the parent and deletes the pane. The callback writes to this fixture, so
        // the pane must be gone before the fixture is.
        pane = new NotesPane(*store, shell->views, *sessions, *review,
                             NotesShell{isolated, [this](bool r) { reviewing = r; }}, window.get());
        pane->resize(size);
        activate(window.get());
        // Lets queued layout and focus events run before a test looks at rows or visibility.
        QApplication::processEvents();
    }

    // Takes things down in the reverse of the order they were built in. The window goes first
    // because it deletes the pane, which was given review and sessions; the base comes last
    // because both of those were given its store.
    void TearDown() override
    {
        window.reset();
        review.reset();
        sessions.reset();
        ViewContextFixture::TearDown();
    }

    // Titles of the rows that exist at the moment, top to bottom. In a long list these are only
    // the rows near the visible part, not every note.
    QStringList rowTitles() const
    {
        QStringList result;
        for (NoteRow* row : pane->rows())
            result.append(row->titleText());
        return result;
    }
    Messages& messages() const { return shell->messages; }
    Navigation& navigation() const { return shell->navigation; }
    std::optional<QString> message() const { return messages().message(); }
    // Asks whether the widget would be visible if the window were, so a hidden parent between the
    // two counts as hidden. A null widget counts as not shown.
    bool shown(QWidget* w) const { return w && w->isVisibleTo(window.get()); }
};

TEST_F(NotesPaneTest, SearchFiltersTheListAndIsKeptInTheWorkspace)
{
    makePane({"alpha", "beta"});
    EXPECT_EQ(rowTitles(), (QStringList{"beta", "alpha"}));
    EXPECT_EQ(pane->rows()[0]->accessibleName(), "Open note: beta");
    // Return opens a row from the keyboard.
    QTest::keyClick(pane->rows()[1], Qt::Key_Return);
    // Index 1 of the store is alpha, the older note. Opening it must not move it up, so the row
    // order is checked again next.
    EXPECT_EQ(store->notes().selectedID(), store->notes().list()[1].id);
    EXPECT_EQ(rowTitles(), (QStringList{"beta", "alpha"}));
    pane->searchField()->setFocus();
    QTest::keyClicks(pane->searchField(), "ALP");
    EXPECT_EQ(rowTitles(), QStringList{"alpha"});
    // The search is stored as typed, capitals included; only the matching ignores case.
    EXPECT_EQ(store->workspace().noteSearch, "ALP");
    EXPECT_TRUE(shown(pane->clearSearchButton()));

    // The keys are appended, so the search is now "ALPzz", which matches neither a title nor a
    // body.
    QTest::keyClicks(pane->searchField(), "zz");
    EXPECT_TRUE(rowTitles().isEmpty());
    EXPECT_EQ(pane->emptyListLabel()->text(), "No matching notes");
    pane->clearSearchButton()->click();
    EXPECT_EQ(rowTitles().size(), 2);
    EXPECT_FALSE(shown(pane->clearSearchButton()));

    // A replaced workspace empties the search as the store emptied it.
    pane->setSearch("beta");
    // This empties only the stored search; the field is checked after the notification, which has
    // to bring it in line at once.
    store->updateWorkspace([](SavedWorkspace& w) { w.noteSearch.clear(); });
    NotificationCenter::defaultCenter().post(notification::workspaceReplaced, store.get());
    EXPECT_EQ(pane->searchField()->text(), "");
    EXPECT_EQ(rowTitles().size(), 2);
}

TEST_F(NotesPaneTest, EmptyStatesOfTheListAndTheDocument)
{
    makePane();
    EXPECT_EQ(pane->emptyListLabel()->text(), "No notes");
    EXPECT_TRUE(shown(pane->noNoteView()));
    EXPECT_FALSE(shown(pane->deleteButton()));
    EXPECT_TRUE(shown(pane->newNoteButton()));
    // Blanks alone do not filter the list, but the text for an empty list looks at the search
    // untrimmed, so it speaks of matching.
    pane->setSearch("   ");
    EXPECT_EQ(pane->emptyListLabel()->text(), "No matching notes");

    pane->emptyNewNoteButton()->click();
    EXPECT_EQ(store->notes().list().size(), 1u);
    EXPECT_TRUE(shown(pane->noteView()));
}

TEST_F(NotesPaneTest, NewNoteDuringASearchEmptiesItAndOpensTheTitle)
{
    makePane({"alpha", "beta"});
    pane->setSearch("alpha");
    // Without emptying the search, the new note would be filtered out by "alpha" and its row would
    // be missing from the three expected.
    pane->newNoteButton()->click();
    QApplication::processEvents();
    EXPECT_EQ(pane->search(), "");
    EXPECT_EQ(store->workspace().noteSearch, "");
    ASSERT_EQ(rowTitles().size(), 3);
    EXPECT_EQ(rowTitles()[0], "New note");
    EXPECT_EQ(store->notes().selectedID(), store->notes().list()[0].id);
    EXPECT_EQ(sessions->activeField(), NoteEditorField::title);
    // Focus arrives through queued events, so the queue runs once more before hasFocus is asked.
    QApplication::processEvents();
    WritingTextView* title = pane->titleHost()->session()->editor();
    EXPECT_TRUE(title->hasFocus());

    // What is typed is the new note's title.
    QTest::keyClicks(title, "Plans");
    EXPECT_EQ(store->notes().list()[0].title, "Plans");
    EXPECT_EQ(rowTitles()[0], "Plans");
}

TEST_F(NotesPaneTest, DeleteOffersUndoThatPutsTheNoteBackAtItsPlace)
{
    makePane({"a", "b", "c"}); // store order c, b, a
    // The middle note is deleted on purpose: a note put back at the top or at the end would not
    // land at index 1.
    pane->openNote(store->notes().list()[1].id);
    const QUuid b = store->notes().list()[1].id;
    pane->deleteButton()->click();
    EXPECT_EQ(store->notes().list().size(), 2u);
    EXPECT_EQ(message(), "Note deleted");
    ASSERT_TRUE(messages().undoAvailable());
    messages().undoLastAction();
    ASSERT_EQ(store->notes().list().size(), 3u);
    EXPECT_EQ(store->notes().list()[1].id, b);
    EXPECT_EQ(store->notes().selectedID(), b);

    // Nothing selected: nothing happens, no message.
    store->notes().setSelectedID(std::nullopt);
    messages().notify("other");
    // Called directly, because the pane hides the delete button when there is no note to show.
    pane->deleteNote();
    EXPECT_EQ(store->notes().list().size(), 3u);
    EXPECT_EQ(message(), "other");
}

TEST_F(NotesPaneTest, NarrowLayoutShowsTheListOrTheNote)
{
    // One below the narrowest wide pane, so the list and the note share the space in turns.
    makePane({"a"}, false, {559, 500});
    EXPECT_FALSE(pane->geometry().wide);
    // A note selected and the list off: the note, with "Notes", "Delete" and "New note".
    EXPECT_TRUE(shown(pane->documentColumn()));
    EXPECT_FALSE(shown(pane->listColumn()));
    EXPECT_EQ(pane->listToggleButton()->accessibleName(), "Notes list");
    EXPECT_TRUE(shown(pane->listToggleButton()));
    EXPECT_TRUE(shown(pane->deleteButton()));

    pane->listToggleButton()->click();
    EXPECT_TRUE(store->workspace().noteListVisible);
    EXPECT_TRUE(shown(pane->listColumn()));
    EXPECT_FALSE(shown(pane->documentColumn()));
    EXPECT_EQ(pane->listToggleButton()->accessibleName(), "Back to note");
    EXPECT_TRUE(shown(pane->listToggleButton()));
    EXPECT_FALSE(shown(pane->deleteButton()));

    // Opening a note from the list shows it.
    pane->rows()[0]->click();
    EXPECT_FALSE(pane->showsList());
    EXPECT_TRUE(shown(pane->documentColumn()));

    // Wide: both, whatever the toggle says; no toggle.
    window->resize(560, 500);
    // The window has no layout, so resizing it leaves the pane as it was; the pane needs its own
    // resize.
    pane->resize(560, 500);
    EXPECT_TRUE(pane->geometry().wide);
    EXPECT_TRUE(shown(pane->listColumn()));
    EXPECT_TRUE(shown(pane->documentColumn()));
    EXPECT_FALSE(shown(pane->listToggleButton()));
    // The content is 560 - 40 = 520 wide, and 0.24 of that is 124.8, which is raised to the list's
    // minimum of 165.
    EXPECT_EQ(pane->listColumn()->width(), 165);
}

TEST_F(NotesPaneTest, MakeTasksInTheIsolatedWorkspaceOnlySaysSo)
{
    makePane({"a"}, true);
    // The button stays enabled in an isolated workspace; the click is answered with a message
    // instead of a review.
    EXPECT_TRUE(pane->makeTasksButton()->isEnabled());
    pane->makeTasksButton()->click();
    EXPECT_EQ(message(), "AI connections are disabled in this isolated test workspace.");
    EXPECT_FALSE(review->isOpen());

    // With only blanks in title and body there is nothing to draft from, and the button must
    // follow the store's change by itself.
    store->notes().update(store->notes().list()[0].id, QStringLiteral(" "), QStringLiteral("\n"), std::nullopt);
    EXPECT_FALSE(pane->makeTasksButton()->isEnabled());
}

TEST_F(NotesPaneTest, AnOpenReviewReplacesTheNoteAndHoldsThePanel)
{
    makePane({"a"});
    pane->makeTasksButton()->click();
    ASSERT_TRUE(review->isOpen());
    EXPECT_TRUE(reviewing);
    EXPECT_FALSE(shown(pane->content()));
    ASSERT_TRUE(pane->reviewView());
    EXPECT_TRUE(shown(pane->reviewView()));
    // The hidden body editor must not take the keyboard while the review is in front. Cancelling
    // makes it eligible again.
    EXPECT_FALSE(pane->bodyHost()->session()->coordinator()->isFocusEligible());

    pane->reviewView()->cancelButton()->click();
    EXPECT_FALSE(reviewing);
    EXPECT_TRUE(shown(pane->content()));
    EXPECT_TRUE(pane->bodyHost()->session()->coordinator()->isFocusEligible());
}

TEST_F(NotesPaneTest, ACompletedReviewCountsTheTasksAndShowsThem)
{
    makePane({"a"});
    struct Case {
        int added;
        std::optional<QString> message;
    };
    // The cases share one pane, so each round sets the message, the task search and the section
    // anew. Zero tasks must leave message and section alone.
    const Case cases[] = {{1, "1 task added"}, {3, "3 tasks added"}, {0, std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.added);
        messages().notify("before");
        navigation().setTaskSearch("x");
        navigation().activateSection(WorkspaceSection::notes);
        // Called with the count directly, so no tasks have to be generated. The search "x" set
        // above must be emptied, or it could hide the tasks just added.
        pane->reviewCompleted(c.added);
        if (c.message) {
            EXPECT_EQ(message(), c.message);
            EXPECT_EQ(navigation().taskSearch(), "");
            EXPECT_EQ(navigation().selectedSection(), WorkspaceSection::tasks);
        } else {
            EXPECT_EQ(message(), "before");
            EXPECT_EQ(navigation().selectedSection(), WorkspaceSection::notes);
        }
    }
}

TEST_F(NotesPaneTest, LeavingTheSectionPublishesTheTextAndNoEditorKeepsTheKeyboard)
{
    makePane({"a"});
    WritingTextView* body = pane->bodyHost()->session()->editor();
    EXPECT_TRUE(pane->bodyHost()->session()->coordinator()->isFocusEligible());
    body->setFocus();
    body->moveCursor(QTextCursor::End);
    // Carries only preedit text and commits nothing, so "é" is not yet in the document. Leaving
    // the section has to commit it before publishing, or the character would be lost.
    QInputMethodEvent compose(QStringLiteral("é"), {});
    QApplication::sendEvent(body, &compose);
    navigation().activateSection(WorkspaceSection::tasks);
    EXPECT_EQ(store->notes().list()[0].body, QStringLiteral("a bodyé"));
    EXPECT_FALSE(pane->bodyHost()->session()->coordinator()->isFocusEligible());
}

// Rows are built for the visible part only, so their positions come from counted heights.
// QRect::bottom() is y + height - 1: a row at 0 of height 50 has bottom 49, and the next must
// start at 49 + 1 + 2 = 52, a gap of 2.
TEST_F(NotesPaneTest, AListOfManyNotesBuildsOnlyTheRowsInViewAndFollowsTheWidth)
{
    QStringList titles;
    for (int i = 0; i < 200; ++i)
        titles.append(QStringLiteral("note %1").arg(i, 3, 10, QLatin1Char('0')));
    makePane(titles);
    ASSERT_FALSE(pane->rows().empty());
    EXPECT_LT(pane->rows().size(), 30u);
    EXPECT_EQ(rowTitles().front(), "note 199");
    QScrollArea* area = pane->listColumn()->findChild<QScrollArea*>();
    ASSERT_NE(area, nullptr);
    QScrollBar* bar = area->verticalScrollBar();
    bar->setValue(bar->maximum());
    QApplication::processEvents();
    // The oldest note ends the list, so reaching it shows that the rows were built anew for the
    // new scroll position.
    EXPECT_EQ(rowTitles().back(), "note 000");
    EXPECT_LT(pane->rows().size(), 30u);
    // Rows sit at the heights the list counted for them, one under the other.
    for (size_t i = 1; i < pane->rows().size(); ++i)
        EXPECT_EQ(pane->rows()[i]->y(), pane->rows()[i - 1]->geometry().bottom() + 1 + 2);
    // A narrower list wraps the excerpts anew: each row's height follows.
    window->resize(420, 600);
    pane->resize(420, 600);
    QApplication::processEvents();
    for (NoteRow* row : pane->rows())
        EXPECT_EQ(row->height(), row->heightForWidth(row->width())) << row->titleText().toStdString();
}

} // namespace
} // namespace velmo::test
