/*
 * Drives the note-to-tasks review view with key presses, clicks and input-method events, and
 * checks what the view shows, what the review holds and what reaches the store. The view, the
 * review and the tests work on one store, while a fake generator stands in for the AI and replies
 * when a test tells it to. A test calls open() first, which begins a review of the note made in
 * SetUp(), and then answer() where it needs drafts. Counts the view reports on confirming collect
 * in a list.
 */
#include "ai/views/NoteTaskReviewView.h"
#include "ai/NoteAIError.h"
#include "ai/NoteTaskReview.h"
#include "ai/OpenAIKeychain.h"
#include "ai/views/DraftTitleField.h"
#include "store/AppStore.h"

#include "AccessibleEdit.h"
#include "AccessibleTree.h"
#include "FakeNoteTaskGenerator.h"
#include "FakeSecretStore.h"
#include "QtPrinters.h"
#include "StoreFixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace velmo;
using namespace velmo::test;
using Code = NoteAIError::Code;

namespace {

class NoteTaskReviewViewTest : public StoreFixture {
protected:
    void SetUp() override
    {
        makeStore();
        const QUuid id = store->notes().create(QStringLiteral("Trip"), QStringLiteral("Book flights"));
        // The new note is matched by id at either end of the list, so the fixture does not depend
        // on where create() puts it.
        note = store->notes().list().front().id == id ? store->notes().list().front() : store->notes().list().back();
    }

    void open(bool needsKey = false)
    {
        auto fake = std::make_unique<FakeNoteTaskGenerator>(needsKey);
        // Taken before the move gives the generator to the review; the pointer is good only while
        // that review lives.
        generator = fake.get();
        review = std::make_unique<NoteTaskReview>(*store, std::move(fake), keys);
        // Recording every reported count lets a test tell no report (an empty list) from a report
        // of 0.
        view = std::make_unique<NoteTaskReviewView>(*review, *store, [this](int n) { added.append(n); });
        view->resize(600, 500);
        view->show();
        review->begin(note);
    }

    void answer(const QStringList& titles)
    {
        // Answers the newest request. With no request yet the index would be -1, so the review
        // must have asked already.
        generator->answer(int(generator->calls.size()) - 1, titles);
        QApplication::processEvents();
    }

    bool shows(const QString& text) const
    {
        // A label that still holds the text but is hidden inside the view does not count.
        for (const QLabel* label : view->findChildren<QLabel*>()) {
            if (label->text() == text && label->isVisibleTo(view.get()))
                return true;
        }
        return false;
    }

    // The index is a position in the current drafts and shifts when one above is removed; hold the
    // draft's id to follow a row across a removal.
    DraftTitleField* row(size_t index) const { return view->titleField(review->drafts().at(index).id); }

    Note note;
    FakeSecretStore secrets;
    // Members are destroyed in reverse order, so the view goes before the review it was built on,
    // and the review before the keys and the secrets.
    OpenAIKeychain keys{secrets};
    FakeNoteTaskGenerator* generator = nullptr;
    std::unique_ptr<NoteTaskReview> review;
    std::unique_ptr<NoteTaskReviewView> view;
    QList<int> added;
};

} // namespace

TEST_F(NoteTaskReviewViewTest, ShowsDraftingThenTheDraftsWithTheirCount)
{
    store->tasks().add({QStringLiteral("Water the plants")});
    open();
    EXPECT_TRUE(shows(QStringLiteral("Turning this note into tasks…")));
    EXPECT_TRUE(shows(QStringLiteral("Trip")));
    // A screen reader can name all it reaches, the drafting progress among it.
    EXPECT_EQ(unnamedAccessibles(view.get()), QStringList());
    EXPECT_FALSE(view->confirmButton()->isEnabled());
    EXPECT_FALSE(view->countLabel()->isVisibleTo(view.get()));

    // Four drafts make four rows but count as one task: "buy milk" repeats the first once case and
    // spacing are ignored, the third is empty, and the last is already in the task list.
    answer({QStringLiteral(" Buy  milk "), QStringLiteral("buy milk"), QString(), QStringLiteral("water the plants")});
    EXPECT_FALSE(shows(QStringLiteral("Turning this note into tasks…")));
    EXPECT_EQ(view->countLabel()->text(), QStringLiteral("1 to add"));
    EXPECT_TRUE(view->confirmButton()->isEnabled());
    EXPECT_EQ(row(0)->accessibleName(), QStringLiteral("Suggested task 1"));
    EXPECT_EQ(row(3)->text(), QStringLiteral("water the plants"));
    EXPECT_EQ(unnamedAccessibles(view.get()), QStringList());

    // Typing a new title counts at once; removing a row renumbers the ones below.
    QTest::keyClicks(row(2), QStringLiteral("Pack"));
    EXPECT_EQ(view->countLabel()->text(), QStringLiteral("2 to add"));
    EXPECT_EQ(review->drafts()[2].title, QStringLiteral("Pack"));
    // A screen reader's edit counts like typing.
    ASSERT_TRUE(replaceTextAccessibly(row(2), QStringLiteral("Pack bags")));
    EXPECT_EQ(review->drafts()[2].title, QStringLiteral("Pack bags"));
    // Read before the removal, which moves this draft from index 3 to 2 and so renames it from
    // task 4 to task 3.
    const QUuid last = review->drafts()[3].id;
    review->removeDraft(review->drafts()[1].id);
    EXPECT_EQ(view->titleField(last)->accessibleName(), QStringLiteral("Suggested task 3"));

    view->confirmButton()->click();
    // "Buy milk" and "Pack bags" are added; the plants row is still there but stays uncounted as
    // an existing task.
    EXPECT_EQ(added, QList<int>{2});
    EXPECT_FALSE(review->isOpen());
}

TEST_F(NoteTaskReviewViewTest, NothingToAddDisablesConfirmAndAddingFocusesTheNewRow)
{
    open();
    answer({});
    EXPECT_TRUE(shows(QStringLiteral("No tasks to add yet. Add one below, or return to your note.")));
    EXPECT_EQ(view->countLabel()->text(), QStringLiteral("0 to add"));
    EXPECT_FALSE(view->confirmButton()->isEnabled());
    // A widget has focus only in the active window, so without this the hasFocus() check below
    // could not pass.
    QApplication::setActiveWindow(view.get());
    view->addDraft();
    ASSERT_EQ(review->drafts().size(), 1u);
    EXPECT_EQ(row(0)->accessibleName(), QStringLiteral("Suggested task 1"));
    EXPECT_TRUE(row(0)->hasFocus());
    // A Confirm the review refuses reports nothing and keeps the review.
    view->confirmReview();
    EXPECT_TRUE(added.isEmpty());
    EXPECT_TRUE(review->isOpen());
}

TEST_F(NoteTaskReviewViewTest, TheKeyEntryHandsOverWhatIsTypedAndForgetsIt)
{
    open(true);
    EXPECT_TRUE(shows(QStringLiteral("Connect OpenAI")));
    EXPECT_TRUE(shows(NoteAIError::message(Code::missingKey)));
    const auto tryAgain = view->findChildren<QPushButton*>();
    for (const QPushButton* button : tryAgain)
        EXPECT_FALSE(button->text() == QStringLiteral("Try again") && button->isVisibleTo(view.get()));

    // Return submits even an empty field and gets the invalid key message, whereas the button
    // below stays disabled for a blank one.
    QTest::keyClick(view->keyField(), Qt::Key_Return);
    EXPECT_TRUE(shows(NoteAIError::message(Code::invalidKey)));
    view->keyField()->setText(QStringLiteral("   "));
    const auto save = std::find_if(tryAgain.begin(), tryAgain.end(),
                                   [](const QPushButton* b) { return b->text() == QStringLiteral("Save and draft"); });
    ASSERT_NE(save, tryAgain.end());
    EXPECT_FALSE((*save)->isEnabled());

    // Leaving the view forgets a half-typed key.
    view->keyField()->setText(QStringLiteral("sk-half"));
    view->hide();
    view->show();
    EXPECT_TRUE(view->keyField()->text().isEmpty());

    QTest::keyClicks(view->keyField(), QStringLiteral("sk-test-0123456789abcdef"));
    QTest::keyClick(view->keyField(), Qt::Key_Return);
    EXPECT_TRUE(view->keyField()->text().isEmpty());
    // One call in total also shows that the empty Return earlier started no request.
    ASSERT_EQ(generator->calls.size(), 1);
    EXPECT_EQ(generator->calls[0].key, QStringLiteral("sk-test-0123456789abcdef"));
    EXPECT_TRUE(shows(QStringLiteral("Turning this note into tasks…")));
}

TEST_F(NoteTaskReviewViewTest, TextStillBeingComposedIsPartOfTheConfirmedTask)
{
    open();
    answer({QStringLiteral("Book")});
    QApplication::setActiveWindow(view.get());
    row(0)->setFocus();
    // The composed text goes in at the cursor, so it has to stand after "Book" to give "Book
    // flights".
    row(0)->moveCursor(QTextCursor::End);
    // An input method shows " flights" as composed but has not committed it.
    QInputMethodEvent composing(QStringLiteral(" flights"), {});
    QApplication::sendEvent(row(0), &composing);
    EXPECT_EQ(review->drafts()[0].title, QStringLiteral("Book"));

    // click() itself moves no focus, so confirming has to bring in the composed text, which the
    // draft did not have a moment ago.
    view->confirmButton()->click();
    EXPECT_EQ(added, QList<int>{1});
    EXPECT_EQ(store->tasks().list().back().title, QStringLiteral("Book flights"));
    EXPECT_EQ(store->tasks().list().back().sourceNoteID, note.id);
}

TEST_F(NoteTaskReviewViewTest, ALongTitleWrapsAndGrowsUpToEightLinesAsOneParagraph)
{
    open();
    answer({QStringLiteral("Call Ana")});
    DraftTitleField* field = row(0);
    // The height of a one-line row is the measure for the limits below.
    const int oneLine = field->height();
    EXPECT_EQ(field->lineCount(), 1);

    QStringList words;
    for (int i = 0; i < 30; ++i)
        words.append(QStringLiteral("plan the trip"));
    review->setDraftTitle(review->drafts()[0].id, words.join(QLatin1Char(' ')));
    QApplication::processEvents();
    EXPECT_GT(field->lineCount(), 1);
    EXPECT_GT(field->height(), oneLine);
    EXPECT_LE(field->height(), oneLine * DraftTitleField::maximumLines);
    // Four times the text needs more lines than the limit, so the line count passes it while the
    // height must not.
    review->setDraftTitle(review->drafts()[0].id, words.join(QLatin1Char(' ')).repeated(4));
    QApplication::processEvents();
    EXPECT_GT(field->lineCount(), DraftTitleField::maximumLines);
    EXPECT_LE(field->height(), oneLine * DraftTitleField::maximumLines);

    // Return adds no line, and a pasted line break becomes a space.
    review->setDraftTitle(review->drafts()[0].id, QStringLiteral("Call"));
    QApplication::processEvents();
    field->moveCursor(QTextCursor::End);
    QTest::keyClick(field, Qt::Key_Return);
    QApplication::clipboard()->setText(QStringLiteral("\nAna\r\nat noon"));
    field->paste();
    // Each line break character becomes one space: "\n" gives the one before "Ana" and "\r\n" the
    // two after it. Return left nothing between "Call" and the paste.
    EXPECT_EQ(review->drafts()[0].title, QStringLiteral("Call Ana  at noon"));
}

TEST_F(NoteTaskReviewViewTest, EscapeClosesLikeCancel)
{
    open();
    answer({QStringLiteral("Book flights")});
    // The key goes to the title field, not the view, so Escape has to work while a title is being
    // edited.
    QTest::keyClick(row(0), Qt::Key_Escape);
    EXPECT_FALSE(review->isOpen());
    EXPECT_FALSE(store->workspace().noteTaskReview);
    EXPECT_TRUE(added.isEmpty());
}
