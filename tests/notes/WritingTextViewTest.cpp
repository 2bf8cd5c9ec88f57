/*
 * Drives the note editor's text view as a user would, with keys, clicks, composed input, the
 * clipboard and the formatting commands, and reads back text, character formats, selection and
 * undo names. A case builds a body or a title through the fixture, places a caret or selection,
 * acts, then compares; offsets start at 0 and a line break takes one. The fixture also records
 * what the view reports outward: published text, a count of publications, submissions and named
 * hooks. Several cases rest on that record to show that a change was published, or that nothing
 * was.
 */
#include "EditorFixture.h"

#include "notes/WritingText.h"

#include <QAction>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>

namespace velmo::test {
namespace {

class WritingTextViewTest : public EditorFixture {};

TEST_F(WritingTextViewTest, ChecklistTogglesTheSelectedParagraphs)
{
    // Paragraphs are toggled one by one, not brought to a common state: over the 9 characters of
    // the first case the plain line gains an open box, the open one is checked and the checked one
    // is opened.
    const struct {
        QString text;
        int start;
        int end;
        QString result;
    } cases[] = {
        {QStringLiteral("a\n☐ b\n☑ c"), 0, 9, QStringLiteral("☐ a\n☑ b\n☐ c")},
        {QString(), 0, 0, QStringLiteral("☐ ")},
        // One paragraph selected with its line break: the next one is left alone.
        {QStringLiteral("a\nb"), 0, 2, QStringLiteral("☐ a\nb")},
        // A caret boxes its own paragraph.
        {QStringLiteral("a\nb"), 3, 3, QStringLiteral("a\n☐ b")},
        {QStringLiteral("a\n\nb"), 0, 4, QStringLiteral("☐ a\n☐ \n☐ b")},
        // A box without its space is not an item.
        {QStringLiteral("☐"), 0, 1, QStringLiteral("☐ ☐")},
    };
    for (const auto& c : cases) {
        makeBody(c.text);
        select(c.start, c.end);
        view->velmoChecklist();
        EXPECT_EQ(text(), c.result) << c.text.toStdString();
    }
}

TEST_F(WritingTextViewTest, ChecklistKeepsEachLinesFormatAndIsOneUndoStep)
{
    makeBody(QStringLiteral("title\nbody"));
    select(0, 0);
    view->velmoHeading();
    // Both lines, 5 + 1 + 4 = 10 characters, go in one command, so the single undo below must take
    // out both boxes.
    select(0, 10);
    view->velmoChecklist();
    EXPECT_EQ(text(), QStringLiteral("☐ title\n☐ body"));
    // With the boxes in, index 3 is the "i" of "title" and 11 the "o" of "body": the heading size
    // 20 survives on its line and the body size 15 on the other.
    EXPECT_EQ(formatAt(3).fontPointSize(), 20);
    EXPECT_EQ(formatAt(11).fontPointSize(), 15);
    view->undo();
    EXPECT_EQ(text(), QStringLiteral("title\nbody"));
}

TEST_F(WritingTextViewTest, ReturnContinuesOrEndsAList)
{
    const struct {
        QString text;
        int caret;
        QString result;
        int caretAfter;
    } cases[] = {
        // A new item is always open, whatever the state of the current one.
        {QStringLiteral("☑ x"), 3, QStringLiteral("☑ x\n☐ "), 6},
        {QStringLiteral("☐ x\nmore"), 3, QStringLiteral("☐ x\n☐ \nmore"), 6},
        // An empty item ends the list: it goes, with its line break.
        {QStringLiteral("☐ \nb"), 2, QStringLiteral("b"), 0},
        // On the last line, which has no break, the line simply becomes empty.
        {QStringLiteral("a\n☐ "), 4, QStringLiteral("a\n"), 2},
        {QStringLiteral("plain"), 5, QStringLiteral("plain\n"), 6},
    };
    for (const auto& c : cases) {
        makeBody(c.text);
        caretAt(c.caret);
        press(Qt::Key_Return);
        EXPECT_EQ(text(), c.result) << c.text.toStdString();
        EXPECT_EQ(selection().first, c.caretAfter) << c.text.toStdString();
    }
}

TEST_F(WritingTextViewTest, ClickOnABoxTogglesItWithinTwoPoints)
{
    makeBody(QStringLiteral("☐ item\nline"));
    // The caret waits in the second line, at 9, so a click that moved it to the box would show in
    // the selection.
    caretAt(9);
    // A new cursor stands at 0, before the box, and position 1 is behind it; the two caret
    // rectangles give the box's left and right edges in viewport coordinates.
    QTextCursor box(view->document());
    const QRect left = view->cursorRect(box);
    box.setPosition(1);
    const QRect right = view->cursorRect(box);
    const int middle = left.center().y();

    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(right.left() + 1, middle));
    EXPECT_EQ(text(), QStringLiteral("☑ item\nline"));
    EXPECT_EQ(selection(), std::make_pair(9, 9)) << "the click leaves the selection where it was";
    EXPECT_EQ(publishedText, QStringLiteral("☑ item\nline"));

    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(left.left() + 2, middle));
    EXPECT_EQ(text(), QStringLiteral("☐ item\nline"));

    // Further away the click places the caret as usual.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(right.left() + 5, middle));
    EXPECT_EQ(text(), QStringLiteral("☐ item\nline"));
    EXPECT_NE(selection().first, 9);
}

TEST_F(WritingTextViewTest, BoldOnARangeIsOneUndoStepNamedFormat)
{
    makeBody(QStringLiteral("ab cd"));
    select(0, 1);
    view->velmoBold();
    ASSERT_GE(formatAt(0).fontWeight(), QFont::Bold);
    ASSERT_EQ(formatAt(1).fontWeight(), QFont::Normal);

    // The selection starts bold, so all of it becomes regular.
    select(0, 5);
    view->velmoBold();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(formatAt(i).fontWeight(), QFont::Normal) << i;
    EXPECT_EQ(view->undoActionName(), QStringLiteral("Format"));

    // The range was mixed before, "a" bold and the rest regular; undo has to bring back that
    // mixture and not one weight for the whole range.
    view->undo();
    EXPECT_GE(formatAt(0).fontWeight(), QFont::Bold);
    EXPECT_EQ(formatAt(3).fontWeight(), QFont::Normal);
    EXPECT_EQ(view->redoActionName(), QStringLiteral("Format"));
    view->redo();
    EXPECT_EQ(formatAt(0).fontWeight(), QFont::Normal);
    EXPECT_EQ(text(), QStringLiteral("ab cd"));

    // Typing after it is its own step.
    caretAt(5);
    type(QStringLiteral("x"));
    EXPECT_EQ(view->undoActionName(), QStringLiteral("Typing"));
}

TEST_F(WritingTextViewTest, BoldAtACaretChangesOnlyTheTyping)
{
    makeBody(QStringLiteral("ab"));
    caretAt(2);
    // Without a selection there is nothing in the document to format, so the step count and the
    // publication count must both stay put; the weight only shows on the next typed character.
    const int steps = view->document()->availableUndoSteps();
    view->velmoBold();
    EXPECT_EQ(view->document()->availableUndoSteps(), steps);
    EXPECT_EQ(publications, 0);
    type(QStringLiteral("c"));
    EXPECT_GE(formatAt(2).fontWeight(), QFont::Bold);
    view->velmoBold();
    type(QStringLiteral("d"));
    EXPECT_EQ(formatAt(3).fontWeight(), QFont::Normal);
}

// The body takes Bold's and Checklist's keys before the window's shortcuts can: a shortcut runs
// as its key arrives, ahead of letters an accessibility bus still holds.
TEST_F(WritingTextViewTest, TheBodyTakesItsFormattingKeysBeforeTheWindowsShortcuts)
{
    makeBody();
    // Counts the window's actions that fire; it has to stay 0 through the body's half, so that the
    // 1 at the end comes from the title.
    int shortcuts = 0;
    for (const QKeyCombination keys : {WritingTextView::boldKey, WritingTextView::checklistKey}) {
        auto* action = new QAction(window.get());
        action->setShortcut(QKeySequence(keys));
        QObject::connect(action, &QAction::triggered, [&] { ++shortcuts; });
        window->addAction(action);
    }
    type(QStringLiteral("ship the "));
    press(Qt::Key_B, Qt::ControlModifier);
    type(QStringLiteral("release"));
    press(Qt::Key_B, Qt::ControlModifier);
    type(QStringLiteral("!"));
    press(Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(shortcuts, 0);
    EXPECT_EQ(text(), QStringLiteral("☐ ship the release!"));
    // The box moved the text by two characters: index 10 is the space before "release", 11 and 17
    // are the word's first and last letters, and 18 is the "!".
    EXPECT_EQ(formatAt(10).fontWeight(), QFont::Normal);
    EXPECT_GE(formatAt(11).fontWeight(), QFont::Bold);
    EXPECT_GE(formatAt(17).fontWeight(), QFont::Bold);
    EXPECT_EQ(formatAt(18).fontWeight(), QFont::Normal);

    // The title has no formatting: its keys stay the window's.
    makeTitle();
    auto* action = new QAction(window.get());
    action->setShortcut(QKeySequence(WritingTextView::boldKey));
    QObject::connect(action, &QAction::triggered, [&] { ++shortcuts; });
    window->addAction(action);
    press(Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(shortcuts, 1);
}

TEST_F(WritingTextViewTest, HeadingAndBodyTakeWholeParagraphs)
{
    makeBody(QStringLiteral("one\ntwo words\nthree"));
    caretAt(6);
    view->velmoHeading();
    // Only a caret was set, at 6 inside "two words"; the command widens it to 4..14, nine
    // characters plus the break.
    EXPECT_EQ(selection(), std::make_pair(4, 14)) << "the paragraph with its line break";
    for (int i = 4; i < 13; ++i) {
        EXPECT_EQ(formatAt(i).fontPointSize(), 20) << i;
        EXPECT_EQ(formatAt(i).fontWeight(), QFont::DemiBold) << i;
    }
    EXPECT_EQ(formatAt(0).fontPointSize(), 15);
    // Index 14 is the first letter of "three": the break at 13 was in the selection, yet the next
    // paragraph keeps its size.
    EXPECT_EQ(formatAt(14).fontPointSize(), 15);

    // One selected character is enough: index 4 lies outside 5..6 and still goes back to the body
    // format.
    select(5, 6);
    view->velmoBody();
    EXPECT_EQ(formatAt(4).fontPointSize(), 15);
    EXPECT_EQ(formatAt(4).fontWeight(), QFont::Normal);
    EXPECT_EQ(view->undoActionName(), QStringLiteral("Format"));
}

TEST_F(WritingTextViewTest, AnEmptiedBodyTypesInItsOwnFont)
{
    makeBody(QStringLiteral("big"));
    select(0, 3);
    view->velmoHeading();
    view->selectAll();
    // Deleting heading text could leave its format behind for the next typing; pending events are
    // run first, so that the check sees the settled state.
    press(Qt::Key_Delete);
    QCoreApplication::processEvents();
    type(QStringLiteral("x"));
    EXPECT_EQ(formatAt(0).fontPointSize(), 15);
    EXPECT_EQ(formatAt(0).fontWeight(), QFont::Normal);
}

TEST_F(WritingTextViewTest, CompositionMakesTheViewsOwnBehaviourInert)
{
    makeBody(QStringLiteral("☐ a"));
    caretAt(3);
    compose(QStringLiteral("か"));
    ASSERT_TRUE(view->hasMarkedText());
    // Checklist would turn "☐ a" into "☑ a" if it acted; with marked text present, it and Bold
    // must do nothing.
    view->velmoChecklist();
    view->velmoBold();
    select(0, 3); // ignored by nothing: the commands look at the composition, not
        // the selection
    caretAt(3);
    compose(QStringLiteral("か"));
    view->velmoHeading();
    EXPECT_EQ(text(), QStringLiteral("☐ a"));
    EXPECT_EQ(formatAt(2).fontPointSize(), 15);
    EXPECT_EQ(publications, 0) << "nothing is published while composing";

    commitComposition(QStringLiteral("か"));
    EXPECT_FALSE(view->hasMarkedText());
    EXPECT_EQ(text(), QStringLiteral("☐ aか"));
    EXPECT_EQ(publishedText, QStringLiteral("☐ aか"));
    EXPECT_EQ(hooks, QStringList{QStringLiteral("committed")});
}

TEST_F(WritingTextViewTest, ThePlaceholderGoesAsSoonAsCompositionStarts)
{
    makeBody();
    // Ink where the placeholder's words stand, well right of one composed character.
    const auto inkRightOfFirstCharacter = [this] {
        // Renders the viewport and takes its bottom right pixel as the background; pixels of
        // another colour at x 40 to 119, y 0 to 29 count as ink. Starting at 40 leaves out the
        // composed character, which would otherwise be taken for the placeholder.
        const QImage image = view->viewport()->grab().toImage();
        const QColor background = image.pixelColor(image.width() - 1, image.height() - 1);
        int ink = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 40; x < 120; ++x)
                ink += image.pixelColor(x, y) != background ? 1 : 0;
        return ink;
    };
    EXPECT_GT(inkRightOfFirstCharacter(), 0);
    compose(QStringLiteral("か"));
    EXPECT_EQ(inkRightOfFirstCharacter(), 0);
    // An empty commit ends the composition with the body still empty, so the placeholder comes
    // back.
    commitComposition(QString());
    EXPECT_GT(inkRightOfFirstCharacter(), 0);
    type(QStringLiteral("a"));
    EXPECT_EQ(inkRightOfFirstCharacter(), 0);
}

TEST_F(WritingTextViewTest, TitleSubmitsOnReturnAndTabAndHoldsOneLine)
{
    makeTitle(QStringLiteral("Plan"));
    caretAt(4);
    press(Qt::Key_Return);
    press(Qt::Key_Tab);
    press(Qt::Key_Enter);
    EXPECT_EQ(text(), QStringLiteral("Plan"));
    EXPECT_EQ(submissions, 3);

    const struct {
        QString pasted;
        QString result;
    } pastes[] = {
        {QStringLiteral("a\nb"), QStringLiteral("Plana b")},
        {QStringLiteral("a\r\nb"), QStringLiteral("Plana  b")},
    };
    for (const auto& paste : pastes) {
        // Puts "Plan" back with the caret behind it, so the pasted text is appended.
        view->selectAll();
        view->insertPlainText(QStringLiteral("Plan"));
        QApplication::clipboard()->setText(paste.pasted);
        view->paste();
        EXPECT_EQ(text(), paste.result);
        EXPECT_EQ(model, paste.result) << "the title is published as it changes";
    }

    // A composition is committed before the submission.
    hooks.clear();
    compose(QStringLiteral("x"));
    press(Qt::Key_Return);
    // The order matters: were "submit" first, the submission would run without the composed "x".
    EXPECT_EQ(hooks, (QStringList{QStringLiteral("committed"), QStringLiteral("submit")}));
    EXPECT_TRUE(text().endsWith(QLatin1Char('x')));

    // An input method that commits a line break commits a space.
    commitComposition(QStringLiteral("c\nd"));
    EXPECT_TRUE(text().endsWith(QStringLiteral("c d")));
}

TEST_F(WritingTextViewTest, OnlyTheBodysMenuHasTheFormattingCommands)
{
    const auto titles = [this] {
        std::unique_ptr<QMenu> menu(view->createContextMenu({}));
        QStringList result;
        for (QAction* action : menu->actions())
            result << action->text();
        return result;
    };
    makeTitle();
    EXPECT_FALSE(titles().contains(QStringLiteral("Bold")));
    makeBody();
    const QStringList body = titles();
    for (const char* title : {"Bold", "Heading", "Body", "Checklist / toggle checked"})
        EXPECT_TRUE(body.contains(QString::fromUtf8(title))) << title;
}

TEST_F(WritingTextViewTest, FinishingStartsANewUndoStep)
{
    makeBody();
    type(QStringLiteral("ab"));
    // Typing in a row can merge into one undo step; finishing has to close the step, or undo would
    // take "ab" along with "c".
    coordinator->finishEditing();
    type(QStringLiteral("c"));
    view->undo();
    EXPECT_EQ(text(), QStringLiteral("ab"));
}

TEST_F(WritingTextViewTest, CopiedRichTextPastesWithItsFormat)
{
    makeBody(QStringLiteral("big small"));
    select(0, 3);
    view->velmoBold();
    // Copies bold "big" and the regular space after it, so the paste carries two formats: 9 to 11
    // bold, 12 regular.
    select(0, 4);
    view->copy();
    ASSERT_TRUE(QApplication::clipboard()->mimeData()->hasFormat(QStringLiteral("text/rtf")));
    caretAt(9);
    view->paste();
    EXPECT_EQ(text(), QStringLiteral("big smallbig "));
    EXPECT_GE(formatAt(9).fontWeight(), QFont::Bold);
    EXPECT_EQ(formatAt(12).fontWeight(), QFont::Normal);
}

} // namespace
} // namespace velmo::test
