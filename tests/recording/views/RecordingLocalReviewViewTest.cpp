// The review of a local take offscreen, over a real recording controller: a take whose file is
// gone shows why, with Prepare preview for a recovery copy only; Retry upload saves the typed
// title before the upload; the primary place follows the share and the account; Back closes the
// review.
#include "recording/views/RecordingLocalReview.h"

#include "recording/RecordingController.h"
#include "recording/RecordingPublication.h"
#include "recording/views/RecordingControls.h"

#include "FakeClock.h"
#include "FakeRecordingAccount.h"
#include "FakeScheduler.h"
#include "QtPrinters.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace velmo;
using namespace velmo::test;

namespace {

// Drives the review of a local take through a real controller whose publisher only notes its
// calls. A test adds takes that have no file, opens one through the controller's review, then
// presses buttons or changes the share and the account, and reads the visible texts, the buttons
// and the noted calls. Both view and controller act through the event loop, so this helper has to
// run before the results are checked. Several passes are made, as one event may queue the next.
void settleReview()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Null means that no such button is visible within `root`, which the tests use to prove that an
// action is not offered. A disabled button is still found.
QAbstractButton* reviewButton(QWidget& root, const QString& name)
{
    for (QAbstractButton* button : root.findChildren<QAbstractButton*>())
        if (button->accessibleName() == name && button->isVisibleTo(&root))
            return button;
    return nullptr;
}

// Matches a label's whole text, so "Uploading…" is not satisfied by the longer state line.
bool showsText(QWidget& root, const QString& text)
{
    for (QLabel* label : root.findChildren<QLabel*>())
        if (label->text() == text && label->isVisibleTo(&root))
            return true;
    return false;
}

// Publishing as the review reaches it, noting what it was asked in order.
struct NotedPublisher final : RecordingPublishing {
    // One list for all three operations, so that a test can check their order as well as their
    // number.
    std::vector<QString> calls;
    QCoro::Task<RecordingPublicationOutcome> publish(QUuid) override
    {
        calls.push_back(QStringLiteral("upload"));
        // Finishes without waiting on anything and reports an empty outcome, so no network is
        // needed.
        co_return RecordingPublicationOutcome{};
    }
    QCoro::Task<> prepareMP4(QUuid) override
    {
        calls.push_back(QStringLiteral("prepare"));
        co_return;
    }
    RecordingPublicationOutcome rename(QUuid, QString title) override
    {
        // Notes the title exactly as received, which shows whether the view trimmed it on the way.
        calls.push_back(QStringLiteral("rename ") + title);
        return {};
    }
};

class RecordingLocalReviewViewTest : public ::testing::Test {
protected:
    RecordingLocalReviewViewTest()
    {
        account.signInAs(QStringLiteral("ada@example.com"));
        RecordingController::Services services;
        services.clock = &clock;
        services.scheduler = &scheduler;
        // Shared with the controller, so the fixture can still read the noted calls after handing
        // the services over.
        services.publisher = publisher;
        controller =
            RecordingController::make(dir.path() + QStringLiteral("/recordings"), account, true, std::move(services));
    }

    // A take whose file is not on disk.
    QUuid add(const QString& title, bool recoverable)
    {
        VelmoRecording entry;
        entry.id = QUuid::createUuid();
        entry.title = title;
        entry.duration = 12;
        entry.isRecoverable = recoverable;
        // Only the name is set. No file is written under `dir`, and that is what makes the preview
        // fail with an error.
        entry.filename = entry.id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".mp4");
        controller->library().recordings.push_back(entry);
        controller->publish();
        return entry.id;
    }

    // Opens a take for review. The first call also builds the view, after the take has been
    // chosen; later calls keep the same view, so they test that it follows a change of take.
    void review(const QUuid& id)
    {
        controller->review().previewLocal(id);
        if (!view) {
            auto* column = new QVBoxLayout(&window);
            view = new RecordingLocalReview(*controller, &window);
            column->addWidget(view);
            window.resize(800, 700);
            window.show();
        }
        settleReview();
    }

    QTemporaryDir dir;
    FakeRecordingAccount account;
    FakeClock clock;
    FakeScheduler scheduler{clock};
    std::shared_ptr<NotedPublisher> publisher = std::make_shared<NotedPublisher>();
    std::unique_ptr<RecordingController> controller;
    // Comes after the controller so that it is destroyed first, taking along the view that refers
    // to the controller.
    QWidget window;
    RecordingLocalReview* view = nullptr;
};

} // namespace

TEST_F(RecordingLocalReviewViewTest, AMissingFileShowsWhyWithPreparingOfferedForARecoveryCopyOnly)
{
    const QUuid copy = add(QStringLiteral("Recovery copy"), true);
    const QUuid prepared = add(QStringLiteral("Prepared"), false);
    review(copy);
    // Must hold before the next line, which reads the optional's value.
    ASSERT_TRUE(controller->cloudRecordings().previewError());
    EXPECT_TRUE(showsText(*view, *controller->cloudRecordings().previewError()));
    ASSERT_NE(reviewButton(*view, QStringLiteral("Prepare preview")), nullptr);
    EXPECT_TRUE(reviewButton(*view, QStringLiteral("Prepare preview"))->isEnabled());
    EXPECT_NE(reviewButton(*view, QStringLiteral("Show files in file manager")), nullptr);
    EXPECT_TRUE(showsText(*view, QStringLiteral("Recovery copy \u00b7 upload unfinished")));

    review(prepared);
    EXPECT_EQ(reviewButton(*view, QStringLiteral("Prepare preview")), nullptr);
    EXPECT_NE(reviewButton(*view, QStringLiteral("Show files in file manager")), nullptr);
    EXPECT_TRUE(showsText(*view, QStringLiteral("Waiting for upload")));
    // The view was built for the other take, so the title field has to be refilled when the review
    // moves on.
    EXPECT_EQ(view->findChild<QLineEdit*>()->text(), QStringLiteral("Prepared")) << "the field follows the take";

    reviewButton(*view, QStringLiteral("Back to recordings"))->click();
    settleReview();
    EXPECT_FALSE(controller->cloudRecordings().localPreviewID());
}

TEST_F(RecordingLocalReviewViewTest, RetryUploadSavesTheTypedTitleFirst)
{
    const QUuid id = add(QStringLiteral("Before"), true);
    review(id);
    auto* field = view->findChild<QLineEdit*>();
    field->setText(QStringLiteral("  Typed, not saved  "));
    QAbstractButton* upload = reviewButton(*view, QStringLiteral("Retry upload"));
    ASSERT_NE(upload, nullptr);
    upload->click();
    settleReview();
    // Three spaces follow "rename": one from the publisher's own prefix and two that were typed.
    // The title therefore arrives untrimmed, and before the upload starts.
    EXPECT_EQ(publisher->calls,
              (std::vector<QString>{QStringLiteral("rename   Typed, not saved  "), QStringLiteral("upload")}));

    // Preparing the preview converts the take (and then reviews it again).
    publisher->calls.clear();
    reviewButton(*view, QStringLiteral("Prepare preview"))->click();
    settleReview();
    EXPECT_EQ(publisher->calls, std::vector<QString>{QStringLiteral("prepare")});
}

TEST_F(RecordingLocalReviewViewTest, ThePrimaryPlaceFollowsTheShareAndTheAccount)
{
    const QUuid id = add(QStringLiteral("Mine"), true);
    const QUuid other = add(QStringLiteral("Other"), true);
    review(id);

    // Another take's share holds the upload back.
    controller->publication().apply({.sharingID = other});
    settleReview();
    EXPECT_FALSE(reviewButton(*view, QStringLiteral("Retry upload"))->isEnabled());

    // This take's share shows its progress in the button's place.
    controller->publication().apply({.sharingID = id});
    controller->publication().apply({.processingID = id});
    settleReview();
    EXPECT_EQ(reviewButton(*view, QStringLiteral("Retry upload")), nullptr);
    EXPECT_TRUE(showsText(*view, QStringLiteral("Processing video\u2026")));
    controller->publication().apply({.processingID = std::nullopt});
    settleReview();
    // The short text stands in the primary place and the longer one checked next is the state
    // line, so both are visible at once.
    EXPECT_TRUE(showsText(*view, QStringLiteral("Uploading\u2026")));
    EXPECT_TRUE(showsText(*view, QStringLiteral("Uploading to Velmo Cloud\u2026"))) << "the state line";

    // Signed out, the sign-in is offered, and pressing it signs in.
    controller->publication().apply({.sharingID = std::nullopt});
    account.signOut();
    controller->publish();
    settleReview();
    QAbstractButton* signIn = reviewButton(*view, QStringLiteral("Sign in to upload"));
    ASSERT_NE(signIn, nullptr);
    signIn->click();
    EXPECT_EQ(account.signIns, 1);
}
