/*
 * Exercises the link between a note's text in the model and its text editor, in both directions.
 * What is typed or formatted is published as plain text with RTF; what the model sends is taken in
 * while selection, scroll position, undo history and running composition are kept as far as the
 * new text allows. Most tests build an editor with makeBody or makeTitle, act on it with the
 * fixture's helpers and read the published values. The last test binds the editor to a real store,
 * whose change signal brings each edit back as an echo.
 */
#include "EditorFixture.h"

#include "NoteBodyEditor.h"
#include "StoreFixture.h"
#include "common/NotificationCenter.h"
#include "common/NotificationNames.h"
#include "text/RtfReader.h"
#include "text/RtfTextDocument.h"

namespace velmo::test {
namespace {

class PlainWritingEditorTest : public EditorFixture {};

TEST_F(PlainWritingEditorTest, ATypedCharacterPublishesOnceAndItsEchoChangesNothing)
{
    makeBody(QStringLiteral("hello"));
    // Start and end, not start and length: positions 1 to 3 hold "el", and typing "E" over them
    // turns "hello" into "hElo".
    select(1, 3);
    type(QStringLiteral("E"));
    ASSERT_EQ(publications, 1);
    EXPECT_EQ(publishedText, QStringLiteral("hElo"));
    ASSERT_TRUE(publishedRtf);
    EXPECT_EQ(RtfReader::plainText(*publishedRtf), QStringLiteral("hElo"));

    const auto before = selection();
    const int steps = view->document()->availableUndoSteps();
    // Hands back exactly what was published. Setting the document again would drop the undo steps
    // and could move the caret, so the editor has to recognise its own text.
    coordinator->receiveModelRichText(publishedText, publishedRtf);
    EXPECT_EQ(selection(), before);
    EXPECT_EQ(view->document()->availableUndoSteps(), steps);
    // Guards the comparison above, which would also hold if both counts were zero.
    EXPECT_GT(steps, 0);
    EXPECT_EQ(publications, 1);
}

TEST_F(PlainWritingEditorTest, FormattingAloneIsPublished)
{
    makeBody(QStringLiteral("word"));
    select(0, 4);
    // Bold changes no character, so a check of the plain text alone would miss this edit and the
    // format would never be saved.
    view->velmoBold();
    ASSERT_EQ(publications, 1);
    const std::optional<RtfDocument> rich = RtfReader::read(*publishedRtf);
    ASSERT_TRUE(rich);
    EXPECT_EQ(rich->paragraphs.at(0).runs.at(0).format.weight, RtfWeight::bold);
}

TEST_F(PlainWritingEditorTest, AModelReplacementMapsTheSelectionAndClearsUndo)
{
    // In the first case six characters come in before "world", so the caret goes from 5 to 11. In
    // the second the text grows behind the caret, which stays at 3. In the third the text gets two
    // shorter inside the selection, so its end moves from 13 to 11.
    const struct {
        QString before;
        std::pair<int, int> selected;
        QString after;
        std::pair<int, int> expected;
    } cases[] = {
        {QStringLiteral("world"), {5, 5}, QStringLiteral("hello world"), {11, 11}},
        {QStringLiteral("abc"), {3, 3}, QStringLiteral("abcdef"), {3, 3}},
        {QStringLiteral("one two three"), {0, 13}, QStringLiteral("one 2 three"), {0, 11}},
    };
    for (const auto& c : cases) {
        makeBody(c.before);
        // Typing and undoing leaves the text equal to c.before, so the selection is still mapped
        // from that text.
        caretAt(0);
        type(QStringLiteral("x"));
        view->undo(); // an undo history that must not reach across the replacement
        select(c.selected.first, c.selected.second);
        coordinator->receiveModelRichText(c.after, std::nullopt);
        EXPECT_EQ(text(), c.after);
        EXPECT_EQ(selection(), c.expected) << c.after.toStdString();
        EXPECT_EQ(view->document()->availableUndoSteps(), 0);
    }
}

TEST_F(PlainWritingEditorTest, AModelReplacementKeepsTheVisibleText)
{
    QStringList lines;
    for (int i = 0; i < 200; ++i)
        lines << QStringLiteral("line %1").arg(i);
    makeBody(lines.join(QLatin1Char('\n')));
    // The caret is placed before scrolling, so it ends up above the visible part. An editor that
    // scrolls to its caret after a replacement would then fail the check.
    caretAt(0);
    scroll->scrollTo(QPointF(0, 300));
    coordinator->receiveModelRichText(text() + QStringLiteral("\nappended elsewhere"), std::nullopt);
    EXPECT_EQ(scroll->scrollOffset().y(), 300) << "the caret above the visible text does not pull it back";

    // Text shrunk below the visible part scrolls to the end of what is left.
    coordinator->receiveModelRichText(QStringLiteral("short"), std::nullopt);
    // "short" fits into the view, so the offset has nowhere to go but 0.
    EXPECT_EQ(scroll->scrollOffset().y(), 0);
}

TEST_F(PlainWritingEditorTest, RtfRoundTripsSizesWeightsAndSpacing)
{
    makeBody(QStringLiteral("Heading\nbody bold"));
    // A bare caret is enough for a heading: the format goes to the whole paragraph, as the 20
    // point semibold run below shows.
    select(0, 0);
    view->velmoHeading();
    // "Heading" and its line break take positions 0 to 7 and "body " takes 8 to 12, so 13 to 17 is
    // the word "bold".
    select(13, 17);
    view->velmoBold();
    // Taken from the live document, as the reference for both the decoded RTF and the second
    // editor.
    const RtfDocument written = NoteRichText::content(*view->document());
    ASSERT_TRUE(publishedRtf);
    const std::optional<RtfDocument> read = RtfReader::read(*publishedRtf);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, written);
    ASSERT_EQ(read->paragraphs.size(), 2u);
    EXPECT_EQ(read->paragraphs[0].runs.at(0).format, (RtfCharacterFormat{20, RtfWeight::semibold}));
    EXPECT_EQ(read->paragraphs[1].runs.at(0).format, (RtfCharacterFormat{15, RtfWeight::regular}));
    EXPECT_EQ(read->paragraphs[1].runs.at(1).format, (RtfCharacterFormat{15, RtfWeight::bold}));
    EXPECT_EQ(read->paragraphs[1].lineSpacing, 4);

    // Another editor of the same note shows the same text and attributes.
    const QByteArray rtf = *publishedRtf;
    makeBody(QStringLiteral("Heading\nbody bold"), rtf);
    EXPECT_EQ(NoteRichText::content(*view->document()), written);
}

TEST_F(PlainWritingEditorTest, RtfOfAnotherTextShowsThePlainBody)
{
    // Large and bold on purpose: if any of this format reached the body, the checks for 15 points
    // and normal weight would show it.
    RtfDocument other = NoteRichText::plainDocument(QStringLiteral("other"), {20, RtfWeight::bold}, 0);
    const struct {
        const char* name;
        std::optional<QByteArray> rtf;
    } cases[] = {
        {"rtf of another text", NoteRichText::encode(other)},
        {"undecodable data", QByteArray("not rtf")},
        {"no data", std::nullopt},
    };
    for (const auto& c : cases) {
        makeBody(QStringLiteral("plain body"), c.rtf);
        EXPECT_EQ(text(), QStringLiteral("plain body")) << c.name;
        EXPECT_EQ(formatAt(0).fontPointSize(), 15) << c.name;
        EXPECT_EQ(formatAt(0).fontWeight(), QFont::Normal) << c.name;
        // The data is remembered as it was received even when it could not be used for display.
        EXPECT_EQ(coordinator->lastModelRichData(), c.rtf) << c.name;
    }
}

TEST_F(PlainWritingEditorTest, AModelUpdateDuringCompositionKeepsBothTexts)
{
    makeBody(QStringLiteral("ab"));
    caretAt(2);
    // The composed "x" is only marked text, so text() still gives "ab" until it is committed.
    compose(QStringLiteral("x"));
    // Sync brings a new text while the user composes: it waits for the composition.
    coordinator->receiveModelRichText(QStringLiteral("REMOTE ab"), std::nullopt);
    EXPECT_EQ(text(), QStringLiteral("ab"));
    EXPECT_TRUE(view->hasMarkedText());

    commitComposition(QStringLiteral("x"));
    // The waiting text has nine characters and the committed "x" follows the "ab" it was typed
    // after, which makes ten and puts the caret at 10. Taking either text alone would lose the
    // other.
    EXPECT_EQ(text(), QStringLiteral("REMOTE abx"));
    EXPECT_EQ(publishedText, QStringLiteral("REMOTE abx"));
    EXPECT_EQ(selection(), std::make_pair(10, 10));
}

TEST_F(PlainWritingEditorTest, TheEchoDuringCompositionLeavesTheHistory)
{
    makeBody(QStringLiteral("ab"));
    caretAt(2);
    type(QStringLiteral("c"));
    compose(QStringLiteral("x"));
    // The echo equals the text without the marked "x", so there is nothing to replace after the
    // commit. A replacement would clear the undo steps.
    coordinator->receiveModelRichText(publishedText, publishedRtf);
    commitComposition(QStringLiteral("x"));
    EXPECT_EQ(text(), QStringLiteral("abcx"));
    EXPECT_GT(view->document()->availableUndoSteps(), 0);
}

TEST_F(PlainWritingEditorTest, FinishingCommitsTheCompositionAndPublishes)
{
    makeTitle(QStringLiteral("T"));
    caretAt(1);
    compose(QStringLiteral("o"));
    // Must commit the marked "o" first; otherwise the model would keep "T".
    coordinator->finishEditing();
    EXPECT_FALSE(view->hasMarkedText());
    EXPECT_EQ(model, QStringLiteral("To"));
}

TEST_F(PlainWritingEditorTest, FocusWaitsForAnActiveWindowAndKeepsTheScroll)
{
    // A hundred line breaks make the text taller than the view, so that it can be scrolled to 40.
    makeBody(QString(100, QLatin1Char('\n')));
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    scroll->scrollTo(QPointF(0, 40));

    // The editor's window is not active here, so the request has to be kept rather than dropped or
    // carried out.
    coordinator->setFocusEligible(true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(coordinator->hasPendingFocus());
    EXPECT_FALSE(view->hasFocus());

    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // The kept request is carried out through queued events, so the queue is run twice before
    // focus is checked.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(view->hasFocus());
    EXPECT_FALSE(coordinator->hasPendingFocus());
    EXPECT_EQ(scroll->scrollOffset().y(), 40);

    // A request of the notes pane asks again only while the field is eligible.
    coordinator->setFocusEligible(false);
    NotificationCenter::defaultCenter().post(notification::focusNotes);
    QCoreApplication::processEvents();
    EXPECT_FALSE(coordinator->hasPendingFocus());
}

// The body bound to a note of a real store: what is saved is the plain text and its RTF.
class PlainWritingEditorStoreTest : public StoreFixture {};

TEST_F(PlainWritingEditorStoreTest, TheBodyIsStoredAsTextAndRtf)
{
    AppStore& appStore = makeStore();
    const QUuid id = appStore.notes().create(QStringLiteral("Title"), QStringLiteral("body"));
    NoteBodyEditor editor(appStore, id);
    WritingTextView* view = editor.view;
    const auto note = [&] { return editor.note(); };
    editor.scroll.show();

    QTextCursor cursor(view->document());
    cursor.movePosition(QTextCursor::End);
    // A QTextCursor made from the document is separate from the view's own, so moving it has no
    // effect on typing until it is set back.
    view->setTextCursor(cursor);
    QTest::keyClicks(view, QStringLiteral("!"));
    EXPECT_EQ(note().body, QStringLiteral("body!"));
    ASSERT_TRUE(note().richBody);
    EXPECT_EQ(RtfReader::plainText(*note().richBody), QStringLiteral("body!"));
    EXPECT_EQ(view->textCursor().position(), 5) << "the store's echo left the caret alone";
    EXPECT_GT(view->document()->availableUndoSteps(), 0);
    // The store reports the change that the typing caused, but the editor already holds that text
    // and must not apply it again.
    EXPECT_EQ(editor.echoesApplied, 0);
}

} // namespace
} // namespace velmo::test
