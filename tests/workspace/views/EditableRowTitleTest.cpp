/*
 * Tests editing a task's title in place, driving the row's text editor with key and input method
 * events and comparing it with the store. While typing, the store gets the trimmed text and the
 * editor keeps what was typed; ending the edit brings the two together. Return, a flush or an edit
 * begun in another row commits, and Escape goes back to the starting title. Each test fills the
 * store, shows the list and then opens an edit, in that order.
 */
#include "WorkspaceFixture.h"

#include "workspace/views/EditableRowTitle.h"

#include <QInputMethodEvent>
#include <QTest>

using namespace velmo;
using namespace velmo::test;

namespace {

// Rows and tasks are both addressed by their position in the list, so editor(0) and title(0) mean
// the same task as long as no task is added, removed or moved.
class EditableRowTitleTest : public WorkspaceFixture {
protected:
    EditableRowTitle& editor(int row) { return *rows[size_t(row)]->row()->titleEditor(); }

    // Puts the caret at the end of a row's title, as a click would.
    EditableRowTitle& beginEdit(int row)
    {
        // The window must be active before a child can take the keyboard focus, and the focus is
        // what opens the edit. The checks at the end confirm that the shared editing state names
        // this very editor.
        activate(window.get());
        EditableRowTitle& e = editor(row);
        e.setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
        e.moveCursor(QTextCursor::End);
        EXPECT_TRUE(e.isEditing());
        EXPECT_EQ(shell->editing.activeEditID(), e.sessionID());
        return e;
    }

    // Reads the store and not the widget, so a test can tell what was saved from what is on
    // screen.
    QString title(int index) const { return store->tasks().list()[size_t(index)].title; }
};

TEST_F(EditableRowTitleTest, TypingUpdatesTheTitleAndTheEditEndsTrimmed)
{
    withTasks({QStringLiteral("Call Anna"), QStringLiteral("Buy milk")});
    showList();
    EditableRowTitle& e = beginEdit(0);

    // The two trailing spaces show the difference: the store has "Call Anna back" while the editor
    // still holds "Call Anna back  ".
    QTest::keyClicks(&e, QStringLiteral(" back  "));
    EXPECT_EQ(title(0), QStringLiteral("Call Anna back")) << "every keystroke reaches the store";

    // A change from elsewhere does not replace what is being typed.
    store->tasks().updateTitle(store->tasks().list()[0].id, QStringLiteral("Synced"));
    EXPECT_EQ(e.toPlainText(), QStringLiteral("Call Anna back  "));

    // The commit also settles the conflict with the outside change: the typed text replaces
    // "Synced" in the store.
    QTest::keyClick(&e, Qt::Key_Return);
    EXPECT_FALSE(e.isEditing());
    EXPECT_FALSE(shell->editing.activeEditID());
    EXPECT_EQ(e.toPlainText(), QStringLiteral("Call Anna back")) << "Return commits without a line break";
    EXPECT_EQ(title(0), QStringLiteral("Call Anna back"));
}

TEST_F(EditableRowTitleTest, AnEmptiedTitleDeletesTheTaskWithUndo)
{
    withTasks({QStringLiteral("Call Anna"), QStringLiteral("Buy milk")});
    showList();
    EditableRowTitle& e = beginEdit(0);
    e.selectAll();
    QTest::keyClick(&e, Qt::Key_Backspace);
    QTest::keyClicks(&e, QStringLiteral("   "));
    EXPECT_EQ(title(0), QStringLiteral("Call Anna")) << "a blank text is not pushed";

    // The stored title was never blanked, so the undo below can bring the task back under its full
    // name.
    QTest::keyClick(&e, Qt::Key_Return);
    ASSERT_EQ(store->tasks().list().size(), 1u);
    EXPECT_EQ(title(0), QStringLiteral("Buy milk"));
    EXPECT_EQ(shell->messages.message(), QStringLiteral("Task deleted"));
    ASSERT_TRUE(shell->messages.undoAvailable());

    shell->messages.undoLastAction();
    ASSERT_EQ(store->tasks().list().size(), 2u);
    EXPECT_EQ(title(0), QStringLiteral("Call Anna"));
}

TEST_F(EditableRowTitleTest, EscapeRestoresTheTitleTheEditBeganWith)
{
    withTasks({QStringLiteral("Call Anna")});
    showList();
    EditableRowTitle& e = beginEdit(0);
    // These keys already changed the stored title, so Escape has to write the old one back and not
    // merely drop the editor's text.
    QTest::keyClicks(&e, QStringLiteral(" now"));
    EXPECT_EQ(title(0), QStringLiteral("Call Anna now"));
    e.selectAll();
    QTest::keyClick(&e, Qt::Key_Backspace);

    QTest::keyClick(&e, Qt::Key_Escape);
    EXPECT_FALSE(e.isEditing());
    EXPECT_FALSE(shell->editing.activeEditID());
    EXPECT_EQ(e.toPlainText(), QStringLiteral("Call Anna"));
    ASSERT_EQ(store->tasks().list().size(), 1u) << "Escape never deletes";
    EXPECT_EQ(title(0), QStringLiteral("Call Anna"));
}

TEST_F(EditableRowTitleTest, AComposingInputMethodReachesTheStoreOnlyWhenCommitted)
{
    withTasks({QStringLiteral("Call")});
    showList();
    EditableRowTitle& e = beginEdit(0);

    // An event with only a preedit string is text still being composed; it shows in the editor but
    // is not part of its document yet, so the store must not change.
    QInputMethodEvent composing(QStringLiteral("か"), {});
    QApplication::sendEvent(&e, &composing);
    QInputMethodEvent more(QStringLiteral("かぞ"), {});
    QApplication::sendEvent(&e, &more);
    EXPECT_EQ(title(0), QStringLiteral("Call"));

    // The commit string ends the composition and inserts the final text at the caret, which
    // beginEdit() put after "Call".
    QInputMethodEvent committed;
    committed.setCommitString(QStringLiteral("家族"));
    QApplication::sendEvent(&e, &committed);
    EXPECT_EQ(title(0), QStringLiteral("Call家族"));
}

TEST_F(EditableRowTitleTest, AnotherActionCommitsTheOpenEdit)
{
    withTasks({QStringLiteral("Call"), QStringLiteral("Buy")});
    showList();
    EditableRowTitle& first = beginEdit(0);
    QTest::keyClicks(&first, QStringLiteral("  "));

    // Starting to edit another title commits the first.
    EditableRowTitle& second = beginEdit(1);
    EXPECT_FALSE(first.isEditing());
    EXPECT_EQ(first.toPlainText(), QStringLiteral("Call"));
    QTest::keyClicks(&second, QStringLiteral(" bread "));

    // Flushing ends the open edit without any key or focus change, so code that needs current
    // titles can call it first.
    shell->editing.flushEditing();
    EXPECT_FALSE(second.isEditing());
    EXPECT_EQ(second.toPlainText(), QStringLiteral("Buy bread"));
    EXPECT_EQ(title(1), QStringLiteral("Buy bread"));
}

} // namespace
