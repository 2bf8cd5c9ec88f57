/*
 * Drives NoteTaskReview from request to confirmed tasks, with a fake generator and a fake secret
 * store under a real AppStore. A test opens a review with begin(), delivers the outcome by call
 * index with answer(), then compares the review's state with the copy the store keeps in its
 * workspace. Calling makeReview() again stands for a relaunch: the review and generator are new,
 * while the store, the notes and the secrets carry over. Call indexes therefore start again at 0
 * after each makeReview().
 */
#include "ai/NoteTaskReview.h"
#include "ai/NoteAIError.h"
#include "ai/OpenAIKeychain.h"
#include "common/NotificationCenter.h"
#include "common/NotificationNames.h"
#include "store/AppStore.h"

#include "AITestSupport.h"
#include "FakeNoteTaskGenerator.h"
#include "FakeSecretStore.h"
#include "QtPrinters.h"
#include "StoreFixture.h"

#include <gtest/gtest.h>

#include <QTest>

using namespace velmo;
using namespace velmo::test;
using Code = NoteAIError::Code;

namespace {

// Has 26 characters and no space, so the keychain accepts it; the "too short" typed in the key
// test has nine and a space.
const QString storedKey = QStringLiteral("sk-stored-0123456789abcdef");

class NoteTaskReviewTest : public StoreFixture {
protected:
    void SetUp() override
    {
        makeStore();
        // Both notes are copies, so a later rename or removal in the store does not reach noteA or
        // noteB.
        noteA = *noteNamed(store->notes().create(QStringLiteral("Trip"), QStringLiteral("Book flights")));
        noteB = *noteNamed(store->notes().create(QStringLiteral("House"), QStringLiteral("Fix the tap")));
    }

    const Note* noteNamed(const QUuid& id) const
    {
        for (const Note& note : store->notes().list()) {
            if (note.id == id)
                return &note;
        }
        return nullptr;
    }

    // A review over a fake generator; `needsKey` makes it the OpenAI kind.
    NoteTaskReview& makeReview(bool needsKey = false, bool allowsConnections = true)
    {
        // The old review goes before the new one is built, so two reviews never work on the same
        // store. Its generator goes with it, which leaves `generator` dangling until it is set
        // again below.
        review.reset();
        auto fake = std::make_unique<FakeNoteTaskGenerator>(needsKey);
        // Taken before the move, because `fake` is null once the review owns the generator.
        generator = fake.get();
        review = std::make_unique<NoteTaskReview>(*store, std::move(fake), keys, allowsConnections);
        return *review;
    }

    // Lets the answer's coroutine reach the review.
    void answer(int index, std::variant<QStringList, std::exception_ptr> outcome)
    {
        generator->answer(index, std::move(outcome));
        QCoreApplication::processEvents();
    }

    static std::exception_ptr failure(Code code) { return std::make_exception_ptr(NoteAIError(code)); }

    // A reference to the live value, so each call sees the latest save; a test that needs an
    // earlier state has to copy it.
    const std::optional<SavedNoteTaskReview>& saved() const { return store->workspace().noteTaskReview; }

    QStringList draftTitles() const
    {
        QStringList titles;
        for (const NoteTaskDraft& draft : review->drafts())
            titles.append(draft.title);
        return titles;
    }

    // Order matters from here on: `keys` is built from `secrets`, and members are destroyed in
    // reverse, so the review goes before the keychain and the secrets it was given.
    Note noteA;
    Note noteB;
    FakeSecretStore secrets;
    OpenAIKeychain keys{secrets};
    FakeNoteTaskGenerator* generator = nullptr;
    std::unique_ptr<NoteTaskReview> review;
};

} // namespace

TEST_F(NoteTaskReviewTest, DraftsArriveOnlyForTheCurrentRequest)
{
    makeReview();
    review->begin(noteA);
    EXPECT_TRUE(review->isGenerating());
    ASSERT_TRUE(saved());
    EXPECT_FALSE(saved()->ready);
    review->begin(noteB);
    // Stops the test if the second request is missing, since calls[1] is read next.
    ASSERT_EQ(generator->calls.size(), 2);
    EXPECT_EQ(generator->calls[1].note.id, noteB.id);

    // A's slow answer lands after B's: it is dropped.
    answer(1, QStringList{QStringLiteral("Call the plumber")});
    answer(0, QStringList{QStringLiteral("Book flights")});
    EXPECT_EQ(review->source()->id, noteB.id);
    EXPECT_EQ(draftTitles(), QStringList{QStringLiteral("Call the plumber")});
    EXPECT_TRUE(review->isReady());
    EXPECT_FALSE(review->isGenerating());
    EXPECT_EQ(saved()->drafts, review->drafts());
    EXPECT_TRUE(saved()->ready);
    EXPECT_EQ(saved()->noteTitle, QStringLiteral("House"));

    // generate() while a request runs does nothing.
    review->generate();
    review->generate();
    // The two begin() calls and the first generate() make three; the second generate() finds that
    // third request unanswered and adds none.
    EXPECT_EQ(generator->calls.size(), 3);
}

TEST_F(NoteTaskReviewTest, CancellingDuringDraftingClosesForGood)
{
    makeReview();
    review->begin(noteA);
    review->cancel();
    EXPECT_FALSE(review->isOpen());
    EXPECT_FALSE(saved());
    // The request was already out when the review was cancelled, so its answer still arrives and
    // must not reopen the review or save anything.
    answer(0, QStringList{QStringLiteral("Book flights")});
    EXPECT_FALSE(review->isOpen());
    EXPECT_TRUE(review->drafts().empty());
    EXPECT_FALSE(saved());
    // Written out first, so that the absence is checked in the saved state as well as in memory.
    store->save();
    EXPECT_FALSE(readState().contains("noteTaskReview"));
}

TEST_F(NoteTaskReviewTest, TheKeyIsReadOnlyForAGeneratorThatNeedsIt)
{
    // Shared: no key is read, and no failure asks for one.
    makeReview(false);
    review->begin(noteA);
    EXPECT_EQ(secrets.finds, 0);
    EXPECT_EQ(generator->calls[0].key, QString());
    answer(0, failure(Code::authentication));
    // The same authentication failure makes the OpenAI kind ask for a key further down; here there
    // is no key the user could replace.
    EXPECT_FALSE(review->needsKey());
    EXPECT_EQ(review->errorMessage(), NoteAIError::message(Code::authentication));
    EXPECT_EQ(secrets.finds, 0);

    // OpenAI without a key: asks for one, without drafting.
    makeReview(true);
    review->begin(noteA);
    EXPECT_TRUE(review->needsKey());
    EXPECT_EQ(review->errorMessage(), NoteAIError::message(Code::missingKey));
    EXPECT_TRUE(generator->calls.isEmpty());
    review->saveKeyAndGenerate(QStringLiteral("too short"));
    EXPECT_TRUE(review->needsKey());
    EXPECT_EQ(review->errorMessage(), NoteAIError::message(Code::invalidKey));
    // The space and the line break are trimmed before the check, so the generator receives exactly
    // storedKey.
    review->saveKeyAndGenerate(QStringLiteral(" ") + storedKey + QStringLiteral("\n"));
    EXPECT_FALSE(review->needsKey());
    ASSERT_EQ(generator->calls.size(), 1);
    EXPECT_EQ(generator->calls[0].key, storedKey);
    EXPECT_EQ(generator->calls[0].model, store->settings().current().openAIModel);

    // A refused key asks again; another failure does not.
    answer(0, failure(Code::authentication));
    EXPECT_TRUE(review->needsKey());
    review->generate();
    answer(1, failure(Code::rateLimit));
    EXPECT_FALSE(review->needsKey());
    EXPECT_EQ(review->errorMessage(), NoteAIError::message(Code::rateLimit));
    review->generate();
    // An exception of another type has no sentence of its own, so the review shows its general
    // interruption message.
    answer(2, std::make_exception_ptr(std::runtime_error("not an AI error")));
    EXPECT_EQ(review->errorMessage(), NoteTaskReview::interruptedMessage);
    EXPECT_FALSE(review->isReady());

    // A locked keyring.
    secrets.failWith = SecretStoreError::Kind::locked;
    review->generate();
    EXPECT_TRUE(review->needsKey());
    EXPECT_EQ(review->errorMessage(), NoteAIError::message(Code::keychain));
}

TEST_F(NoteTaskReviewTest, ARelaunchRestoresTheReviewAsItWasLastSaved)
{
    makeReview();
    review->begin(noteA);
    // Relaunched while drafting: interrupted, no drafts, no request.
    makeReview();
    ASSERT_TRUE(review->isOpen());
    EXPECT_EQ(review->source()->id, noteA.id);
    EXPECT_FALSE(review->isReady());
    EXPECT_TRUE(review->drafts().empty());
    EXPECT_EQ(review->errorMessage(), NoteTaskReview::interruptedRestoreMessage);
    EXPECT_TRUE(generator->calls.isEmpty());

    review->generate();
    answer(0, QStringList{QStringLiteral("Book flights"), QStringLiteral("Pack")});
    const std::vector<NoteTaskDraft> drafts = review->drafts();
    // Renamed after the drafts were saved: the restored review must still show "Trip", the title
    // saved with it, and not the note's current one.
    store->notes().update(noteA.id, QStringLiteral("Trip to Rome"), std::nullopt, std::nullopt);
    makeReview();
    EXPECT_TRUE(review->isReady());
    EXPECT_EQ(review->drafts(), drafts);
    EXPECT_EQ(review->source()->title, QStringLiteral("Trip"));
    EXPECT_EQ(review->errorMessage(), std::nullopt);

    // A saved review from elsewhere (another version, an edit by hand) is shown, and added,
    // as visible one-line text too.
    store->updateWorkspace([&](SavedWorkspace& w) {
        w.noteTaskReview->drafts.front().title =
            QStringLiteral("Buy") + QChar(0) + QStringLiteral("milk\n") + QChar(0x202E) + QStringLiteral("now");
    });
    makeReview();
    // NUL and the override character vanish and the line break becomes a space, which gives
    // "Buymilk now".
    EXPECT_EQ(draftTitles().front(), QStringLiteral("Buymilk now"));
    EXPECT_EQ(review->confirm(), 2);
    // confirm() appended two tasks, this one and then "Pack", so the cleaned title is second from
    // the end.
    EXPECT_EQ(store->tasks().list().at(store->tasks().list().size() - 2).title, QStringLiteral("Buymilk now"));
    review->begin(noteA);
    answer(0, QStringList{QStringLiteral("Book flights")});
    makeReview();

    // The note is gone: nothing is restored, and the saved review is left alone.
    const auto before = saved();
    store->notes().remove(noteA.id);
    makeReview();
    EXPECT_FALSE(review->isOpen());
    // `before` is a copy, as auto drops the reference that saved() returns; with a reference this
    // would compare the value with itself.
    EXPECT_EQ(saved(), before);
}

TEST_F(NoteTaskReviewTest, ConfirmingAddsOnlyNewTitlesLinkedToTheNote)
{
    store->tasks().add({QStringLiteral("Water the plants")});
    makeReview();
    // With no review open there is nothing to add a draft to, so the call has no effect.
    review->addDraft();
    EXPECT_TRUE(review->drafts().empty());
    review->begin(noteA);
    // Only the first of the four survives. "buy milk" equals it once case and repeated spaces are
    // ignored, the empty title is skipped, and the last matches the open task. The kept title
    // still has its two inner spaces.
    answer(0, QStringList{QStringLiteral(" Buy  milk "), QStringLiteral("buy milk"), QString(),
                          QStringLiteral("WATER the plants")});
    // The store trims a title; repeats among the drafts and open tasks are left out.
    EXPECT_EQ(review->titlesToAdd(), QStringList{QStringLiteral("Buy  milk")});
    ASSERT_TRUE(review->canConfirm());

    review->addDraft();
    // All four answers stay as drafts, even those that will not be added, and the blank one makes
    // five.
    EXPECT_EQ(review->drafts().size(), 5u);
    review->setDraftTitle(review->drafts().back().id, QStringLiteral("Pack"));
    // An id that belongs to no draft removes nothing.
    review->removeDraft(QUuid::createUuid());
    EXPECT_EQ(review->drafts().size(), 5u);
    // Takes "Pack" out again, which is why confirm() adds one task and not two.
    review->removeDraft(review->drafts().back().id);
    EXPECT_EQ(saved()->drafts, review->drafts());

    EXPECT_EQ(review->confirm(), 1);
    EXPECT_FALSE(review->isOpen());
    EXPECT_FALSE(saved());
    const FocusTask& added = store->tasks().list().back();
    EXPECT_EQ(added.title, QStringLiteral("Buy  milk"));
    EXPECT_EQ(added.sourceNoteID, noteA.id);
}

TEST_F(NoteTaskReviewTest, NothingToAddLeavesTheReviewOpen)
{
    makeReview();
    review->begin(noteA);
    // False while the request is still running, and false again below when the drafts are all
    // blank.
    EXPECT_FALSE(review->canConfirm());
    answer(0, QStringList{QStringLiteral(" "), QString()});
    EXPECT_FALSE(review->canConfirm());
    EXPECT_EQ(review->confirm(), 0);
    EXPECT_TRUE(review->isOpen());
}

TEST_F(NoteTaskReviewTest, AReplacedWorkspaceClosesTheReview)
{
    makeReview();
    review->begin(noteA);
    // Only the notification is sent and the workspace itself is not swapped, so it is the review's
    // reaction that closes it and clears the saved copy.
    NotificationCenter::defaultCenter().post(notification::workspaceReplaced, this->store.get());
    EXPECT_FALSE(review->isOpen());
    EXPECT_FALSE(saved());
}

TEST_F(NoteTaskReviewTest, TheIsolatedWorkspaceNeverDrafts)
{
    // No key is stored either, yet the isolation message wins over the missing key one:
    // connections are ruled out before the keyring is searched.
    makeReview(true, false);
    review->begin(noteA);
    EXPECT_TRUE(generator->calls.isEmpty());
    EXPECT_EQ(secrets.finds, 0);
    EXPECT_EQ(review->errorMessage(), NoteAIError::isolatedWorkspaceMessage);
}
