// What the "Needs attention" rows and the review of a local take say and offer: the state's
// precedence, the one primary action, which buttons stand and when they wait.
#include "recording/views/RecordingLocalModels.h"

#include <gtest/gtest.h>

using namespace velmo;

namespace {

// Checks the functions that turn a take and a state into texts, a primary action and enabled
// flags, with no widgets or controller involved. Most checks run through tables of named cases,
// and a failure prints the case's name. Entries built by `take` share this id, so a state naming
// it speaks of the take under test, while one naming `otherID` speaks of some other take. The
// first tests cover the list's rows, the later ones the review.
const QUuid takeID = QUuid::fromString(QStringLiteral("{8D5C0C55-0000-4000-8000-000000000001}"));
const QUuid otherID = QUuid::fromString(QStringLiteral("{8D5C0C55-0000-4000-8000-000000000002}"));

// The default duration of 95 seconds shows as 1:35. Leaving `confirmed` out is not the same value
// as false, though both must read as not confirmed.
VelmoRecording take(bool recoverable, std::optional<bool> confirmed = std::nullopt, double duration = 95)
{
    VelmoRecording entry;
    entry.id = takeID;
    entry.title = QStringLiteral("Quarterly review");
    entry.duration = duration;
    entry.isRecoverable = recoverable;
    entry.cloudPublicationConfirmed = confirmed;
    return entry;
}

} // namespace

TEST(RecordingLocalModelTest, TheStateTakesTheFirstThatHolds)
{
    using namespace RecordingLocalModel;
    struct Case {
        const char* name;
        VelmoRecording entry;
        State state;
        QString status;
    };
    // Together the cases fix the order: processing, uploading, confirmed, recovery copy, waiting.
    // For example, `take(true, true)` is both confirmed and a recovery copy and reads as clean-up
    // needed, but once `sharingID` names it, it reads as uploading.
    const Case cases[] = {
        {"a recovery copy", take(true), {}, RecordingLocalText::recoveryCopy},
        {"a share-ready take that is no recovery copy", take(false), {}, RecordingLocalText::waiting},
        {"absent confirmation counts as none", take(false, false), {}, RecordingLocalText::waiting},
        {"confirmed in the cloud, files left", take(true, true), {}, RecordingLocalText::cleanupNeeded},
        {"being uploaded, over confirmed", take(true, true), {.sharingID = takeID}, RecordingLocalText::uploading},
        {"being converted, over being uploaded",
         take(false),
         {.processingID = takeID, .sharingID = takeID},
         RecordingLocalText::processing},
        {"another take's share says nothing of this one",
         take(true),
         {.processingID = otherID, .sharingID = otherID},
         RecordingLocalText::recoveryCopy},
    };
    for (const Case& c : cases)
        EXPECT_EQ(status(c.entry, c.state), c.status) << c.name;

    // The second line: the clock, the separator and the state.
    EXPECT_EQ(statusLine(take(true), {}), QStringLiteral("1:35 \u00b7 Recovery copy \u00b7 upload unfinished"));
    // The clock drops the fraction instead of rounding: 7.9 seconds is 0:07, not 0:08.
    EXPECT_EQ(statusLine(take(false, std::nullopt, 7.9), {}), QStringLiteral("0:07 \u00b7 Waiting for upload"));
}

TEST(RecordingLocalModelTest, ThePrimaryActionAndWhichButtonsStand)
{
    using namespace RecordingLocalModel;
    struct Case {
        const char* name;
        VelmoRecording entry;
        bool signedIn;
        // Says whether a Studio project exists for the take. That is needed for the edit button
        // but not enough, as the third case has a project and still expects no button.
        bool hasStudioProject;
        QString primary;
        bool preview;
        bool editStudio;
    };
    // Confirmation outweighs the account: a confirmed take offers clean-up whether signed in or
    // out, and loses its preview. The account decides between upload and sign-in only for a take
    // not yet confirmed.
    const Case cases[] = {
        {"signed in", take(true), true, true, RecordingLocalText::retryUpload, true, true},
        {"signed out", take(true), false, false, RecordingLocalText::signIn, true, false},
        {"confirmed: clean-up only, signed in or not", take(true, true), false, true, RecordingLocalText::retryCleanup,
         false, false},
        {"confirmed while signed in", take(false, true), true, false, RecordingLocalText::retryCleanup, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(primaryTitle(primary(c.entry, {.signedIn = c.signedIn})), c.primary) << c.name;
        EXPECT_EQ(showsPreview(c.entry), c.preview) << c.name;
        EXPECT_EQ(showsEditStudio(c.entry, c.hasStudioProject), c.editStudio) << c.name;
    }
    EXPECT_EQ(optionsName(take(true)), QStringLiteral("Options for Quarterly review"));

    // Any share, or a Studio save rendering, holds every row's actions.
    EXPECT_TRUE(actionsEnabled({}));
    // `actionsEnabled` takes no entry, so it cannot tell whose share is running, and any id holds
    // all rows.
    EXPECT_FALSE(actionsEnabled({.sharingID = otherID}));
    EXPECT_FALSE(actionsEnabled({.studioRendering = true}));
    // A pending operation does not hold the rows, while in the review below it does hold the
    // upload.
    EXPECT_TRUE(actionsEnabled({.signedIn = true, .pendingOperation = true})) << "only a share or a render";
}

TEST(RecordingReviewModelTest, ThePrimaryPlaceFollowsTheShareThenTheTake)
{
    using namespace RecordingReviewModel;
    using Kind = Primary::Kind;
    struct Case {
        const char* name;
        VelmoRecording entry;
        State state;
        // Compared as a whole: the kind, the text and whether it can be pressed.
        Primary primary;
        bool editStudioEnabled;
    };
    // Two rules meet in this table. A pending operation alone disables the upload but leaves
    // Studio open, while a share of any take closes Studio too. Only a share of this very take
    // turns the primary place into progress; with another take's share the upload button stays,
    // disabled.
    const Case cases[] = {
        {"signed in, nothing pending",
         take(true),
         {.signedIn = true},
         {Kind::retryUpload, RecordingLocalText::retryUpload, true},
         true},
        {"signed in, another take shared: upload and Studio wait",
         take(true),
         {.sharingID = otherID, .signedIn = true, .pendingOperation = true},
         {Kind::retryUpload, RecordingLocalText::retryUpload, false},
         false},
        {"a Studio draft pending holds the upload only",
         take(true),
         {.signedIn = true, .pendingOperation = true},
         {Kind::retryUpload, RecordingLocalText::retryUpload, false},
         true},
        {"this take converted",
         take(false),
         {.processingID = takeID, .sharingID = takeID, .signedIn = true, .pendingOperation = true},
         {Kind::progress, RecordingLocalText::processing, true},
         false},
        {"this take uploaded",
         take(false),
         {.sharingID = takeID, .signedIn = true, .pendingOperation = true},
         {Kind::progress, QStringLiteral("Uploading\u2026"), true},
         false},
        {"confirmed",
         take(true, true),
         {.signedIn = true},
         {Kind::retryCleanup, RecordingLocalText::retryCleanup, true},
         true},
        {"signed out", take(true), {}, {Kind::signIn, RecordingLocalText::signIn, true}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RecordingReviewModel::primary(c.entry, c.state), c.primary) << c.name;
        EXPECT_EQ(editStudioEnabled(c.state), c.editStudioEnabled) << c.name;
    }
    // The state line uses the same text as the list's rows, while the primary place has the
    // shorter "Uploading…" for the same state.
    EXPECT_EQ(stateLine(take(false), {.sharingID = takeID}), RecordingLocalText::uploading);
    EXPECT_EQ(stateLine(take(true), {}), RecordingLocalText::recoveryCopy);
    // A confirmed take has no Studio to open, even with a project on disk.
    EXPECT_FALSE(showsEditStudio(take(true, true), true));
}

TEST(RecordingReviewModelTest, APreviewThatFailedOffersPreparingOnlyARecoveryCopy)
{
    using namespace RecordingReviewModel;
    const QString gone = QStringLiteral("This recording is no longer on this computer. Check Trash or a backup.");
    struct Case {
        const char* name;
        VelmoRecording entry;
        std::optional<QString> error;
        State state;
        PlayerArea area;
    };
    // An empty area means the player itself is shown. Otherwise the first flag offers preparing,
    // which follows `isRecoverable`, and the second enables it, which needs nothing pending. A
    // recovery copy with an operation pending therefore gives true, false: the button stands but
    // waits.
    const Case cases[] = {
        {"the player", take(true), std::nullopt, {}, {}},
        {"a recovery copy that failed", take(true), gone, {}, {gone, true, true}},
        {"while something is pending", take(true), gone, {.pendingOperation = true}, {gone, true, false}},
        {"no recovery copy: the files only", take(false), gone, {}, {gone, false, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(playerArea(c.entry, c.error, c.state), c.area) << c.name;
}
