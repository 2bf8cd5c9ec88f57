// The cloud library on the Recordings page, offscreen over a real recording controller whose
// cloud lists what the test gives: a thousand recordings build about a screenful of cards, the
// 30-second clock updates the cards in place, a failing reload keeps the cards and shows the
// cloud's words as text, and "Delete" asks the page's question, inside the card that asked,
// before anything is sent.
#include "publishing/views/CloudLibrarySection.h"
#include "publishing/views/CloudRecordingCard.h"
#include "publishing/views/PublishingViews.h"

#include "common/InternetDate.h"
#include "recording/RecordingController.h"
#include "recording/RecordingPublication.h"
#include "recording/views/RecordingsPane.h"
#include "ui/InPlaceConfirmation.h"
#include "ui/LazyRowList.h"

#include "FakeCaptureDevices.h"
#include "FakeClock.h"
#include "FakeRecordingAccount.h"
#include "FakeScheduler.h"
#include "FakeUrlOpener.h"
#include "UnscriptedCloudService.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace velmo;
using namespace velmo::test;

namespace {

// A cloud that answers from plain fields. The tests share the object with the controller, so a
// field changed in the middle of a test takes effect at the next request.
class ListedRecordings : public UnscriptedCloudService {
public:
    // The co_return makes this a coroutine, so the throw does not leave the call itself: it is
    // kept in the task and reaches whoever awaits it, as a failing network request would.
    QCoro::Task<std::vector<CloudRecording>> list(QString) override
    {
        ++lists;
        // A failure stays set until a test clears it, so each later request fails too, and the
        // recordings are left as they were.
        if (failure)
            throw std::runtime_error(failure->toStdString());
        co_return recordings;
    }
    QCoro::Task<> remove(QUuid id, QString) override
    {
        removed.push_back(id);
        co_return;
    }
    std::vector<CloudRecording> recordings;
    std::optional<QString> failure;
    std::vector<QUuid> removed;
    int lists = 0;
};

// Publishing as far as the library's deletions go.
struct NotedPublishing final : RecordingPublishing {
    QCoro::Task<RecordingPublicationOutcome> publish(QUuid) override { co_return RecordingPublicationOutcome{}; }
    // Notes the title and succeeds without suspending. The cloud's list is left alone, so a
    // confirmed deletion shows up here and not as a recording missing from a later reload.
    QCoro::Task<RecordingPublicationOutcome> deleteFromCloud(CloudRecording recording) override
    {
        deleted.push_back(recording.title);
        co_return RecordingPublicationOutcome{};
    }
    std::vector<QString> deleted;
};

// Handling one event can post others, such as a layout after a show, so several passes are made.
// The count is fixed so that this returns even if something posts an event in every pass.
void settle()
{
    for (int i = 0; i < 8; ++i)
        QCoreApplication::processEvents();
}

// Puts a real controller and a real pane over fakes. A test first fills the cloud's recordings and
// then calls show(), which hands back the section whose cards it checks.
class CloudLibrarySectionTest : public ::testing::Test {
protected:
    CloudLibrarySectionTest()
    {
        // The sign-in comes first because a library without a signed-in account asks the cloud for
        // nothing, and no card would ever appear.
        account.signInAs(QStringLiteral("ada@example.com"));
        RecordingController::Services services;
        // Clock and scheduler are handed over as bare pointers to fixture members, so the
        // controller must not outlive the fixture. Cloud and publisher are shared pointers, of
        // which the fixture keeps its own copies to steer and inspect them.
        services.clock = &clock;
        services.scheduler = &scheduler;
        services.capture = fakeCaptureWithDevices();
        services.cloudService = cloud;
        services.publisher = publishing;
        controller =
            RecordingController::make(dir.path() + QStringLiteral("/recordings"), account, true, std::move(services));
        addPublishingViews(slots);
        // The same library, on the test's clock.
        slots.add({.id = RecordingsPaneSlots::library,
                   .make = [this](const RecordingsPaneSlots::Context& context, QWidget* parent) -> QWidget* {
                       // The time is passed as a function and read at each call, so advancing the
                       // fake clock is seen by the next tick without building the section again.
                       return new CloudLibrarySection(
                           cloudLibraryParts(context), {.askDelete = context.askDelete, .now = [this] { return clock.now(); }},
                           parent);
                   }});
        // The window is the pane's parent and deletes it, which is why the fixture keeps only a
        // bare pointer to the pane.
        pane = new RecordingsPane({.controller = [this]() -> RecordingController& { return *controller; },
                                   .slots = &slots,
                                   .opener = &opener},
                                  &window);
        window.resize(900, 700);
        pane->resize(900, 700);
    }

    // expiresIn is in seconds from the fake clock's present. The expiry is turned into text here,
    // so a later advance of the clock brings it nearer: with 20 seconds given and 30 passed, it
    // lies 10 seconds in the past. The index goes into the title, by which the tests tell the
    // cards apart.
    CloudRecording entry(int index, double expiresIn = 7200)
    {
        return {.id = QUuid::createUuid(),
                .title = QStringLiteral("Recording %1").arg(index),
                .duration = 42,
                .status = QStringLiteral("ready"),
                .expiresAt = internetDateText(clock.now() + expiresIn),
                .shareToken = QString(64, 'a'),
                .viewCount = index};
    }

    // Null when the slot holds no view or one of another type. An ASSERT cannot be used in a
    // function that returns a value, so the EXPECT only notes the failure and each test has to
    // check the pointer before using it.
    CloudLibrarySection* show()
    {
        window.show();
        settle();
        auto* section = qobject_cast<CloudLibrarySection*>(pane->slotView(RecordingsPaneSlots::library));
        EXPECT_NE(section, nullptr);
        return section;
    }

    QTemporaryDir dir;
    FakeRecordingAccount account;
    FakeClock clock;
    // Built on the clock, so it must stay declared after it.
    FakeScheduler scheduler{clock};
    std::shared_ptr<ListedRecordings> cloud = std::make_shared<ListedRecordings>();
    std::shared_ptr<NotedPublishing> publishing = std::make_shared<NotedPublishing>();
    FakeUrlOpener opener;
    // Members are destroyed in reverse order: the window goes first and takes the pane with it,
    // while the slots and the controller the pane refers to still exist; the controller then goes
    // before its fakes. Moving a declaration can break this.
    std::unique_ptr<RecordingController> controller;
    RecordingsPaneSlots slots;
    QWidget window;
    RecordingsPane* pane = nullptr;
};

} // namespace

TEST_F(CloudLibrarySectionTest, AThousandRecordingsBuildAScreenfulOfCards)
{
    for (int i = 0; i < 1000; ++i)
        cloud->recordings.push_back(entry(i));
    CloudLibrarySection* section = show();
    ASSERT_NE(section, nullptr);
    const std::vector<CloudRecordingCard*> first = section->cards();
    ASSERT_FALSE(first.empty());
    // A loose bound, since the exact number depends on the height of a card and the number of
    // columns. It only has to be far from a thousand.
    EXPECT_LT(first.size(), 60u) << "only the rows near the viewport";
    EXPECT_EQ(first.front()->recording().title, QStringLiteral("Recording 0"));
    EXPECT_GE(section->columns(), 2);
    // Only the cards in the viewport ask for their pictures.
    const auto inView = [](const std::vector<CloudRecordingCard*>& cards) {
        // count_if gives a signed count, hence the cast of the vector's size in the comparison
        // below.
        return std::count_if(cards.begin(), cards.end(), [](const CloudRecordingCard* card) { return card->inView(); });
    };
    EXPECT_GT(inView(first), 0);
    // Strictly fewer: some cards are built outside the viewport, and those must not count as in
    // view.
    EXPECT_LT(inView(first), std::ptrdiff_t(first.size()));

    auto* area = pane->findChild<QScrollArea*>();
    ASSERT_NE(area, nullptr);
    // Jumps straight to the end without passing the rows between. The scroll range therefore has
    // to cover all thousand recordings although only a few cards exist, or the last one could not
    // be reached.
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    settle();
    // Asked for anew, because the cards in the first vector may be gone after the scroll and must
    // not be touched.
    const std::vector<CloudRecordingCard*> last = section->cards();
    EXPECT_LT(last.size(), 60u);
    EXPECT_EQ(last.back()->recording().title, QStringLiteral("Recording 999"));
}

TEST_F(CloudLibrarySectionTest, TheClockUpdatesCardsInPlace)
{
    // The first link has 20 seconds left, which the card rounds up to "1 min"; the second has two
    // hours and serves as the one that must not change.
    cloud->recordings = {entry(1, 20), entry(2, 7200)};
    CloudLibrarySection* section = show();
    ASSERT_NE(section, nullptr);
    const std::vector<CloudRecordingCard*> before = section->cards();
    ASSERT_EQ(before.size(), 2u);
    EXPECT_TRUE(before[0]->copyButton()->isEnabled());
    EXPECT_EQ(before[0]->expiryLabel()->text(), QStringLiteral("Expires in 1 min"));

    clock.advance(30);
    // Called directly so that the test need not wait for a real timer. After 30 seconds the first
    // link is 10 seconds past its end and the second still has 7170 seconds.
    section->tick();
    // The vectors hold pointers, so this compares the widgets themselves: a new card with the same
    // contents would fail.
    EXPECT_EQ(section->cards(), before) << "no card is rebuilt";
    EXPECT_FALSE(before[0]->copyButton()->isEnabled());
    EXPECT_EQ(before[0]->expiryLabel()->text(), QStringLiteral("Share link expired"));
    EXPECT_TRUE(before[1]->copyButton()->isEnabled());

    // Under "Active links" the expired one leaves at the tick.
    section->setFilter(QStringLiteral("live"));
    ASSERT_EQ(section->cards().size(), 1u);
    EXPECT_EQ(section->cards()[0]->recording().title, QStringLiteral("Recording 2"));
}

TEST_F(CloudLibrarySectionTest, AFailingReloadKeepsTheCardsAndShowsTheWordsAsText)
{
    cloud->recordings = {entry(1), entry(2)};
    CloudLibrarySection* section = show();
    ASSERT_NE(section, nullptr);
    ASSERT_EQ(section->cards().size(), 2u);

    // The words contain markup on purpose: a label that guessed its format could show them as bold
    // text instead of the characters the cloud sent.
    cloud->failure = QStringLiteral("<b>Bad</b> gateway");
    // The wait returns normally although the request throws: the load keeps the failure as the
    // list's error, which is checked next.
    QCoro::waitFor(controller->loadLibrary());
    settle();
    EXPECT_EQ(section->cards().size(), 2u);
    // An ASSERT, because the error is dereferenced from here on.
    ASSERT_TRUE(controller->cloudRecordings().error());
    bool shown = false;
    // Searches the whole pane, so the test does not depend on which view shows the error. The flag
    // is needed because a loop that finds no such label would otherwise pass.
    for (QLabel* label : pane->findChildren<QLabel*>())
        if (label->isVisible() && label->text() == *controller->cloudRecordings().error()) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
            shown = true;
        }
    EXPECT_TRUE(shown) << controller->cloudRecordings().error()->toStdString();
}

TEST_F(CloudLibrarySectionTest, DeleteAsksFirst)
{
    cloud->recordings = {entry(1), entry(2)};
    CloudLibrarySection* section = show();
    ASSERT_NE(section, nullptr);
    ASSERT_EQ(section->cards().size(), 2u);
    CloudRecordingCard* card = section->cards()[0];
    EXPECT_EQ(card->deleteButton()->accessibleName(), QStringLiteral("Delete Recording 1"));

    // The question open now; one answered is hidden at once and deleted later.
    const auto openQuestion = [this]() -> InPlaceConfirmation* {
        for (InPlaceConfirmation* sheet : pane->findChildren<InPlaceConfirmation*>())
            if (sheet->isVisible())
                return sheet;
        return nullptr;
    };
    // Declining comes first, so that the list of deletions is still empty when the second round
    // confirms and its one entry can only come from that answer.
    for (const bool confirm : {false, true}) {
        // Each card asks in itself: the second card's question never stands over the first.
        for (CloudRecordingCard* asking : {section->cards()[1], section->cards()[0]}) {
            asking->deleteButton()->click();
            settle();
            auto* sheet = openQuestion();
            ASSERT_NE(sheet, nullptr);
            EXPECT_TRUE(sheet->isVisible());
            EXPECT_EQ(sheet->parentWidget(), asking);
            // The sheet's corner is translated into the card's coordinates, so the whole rectangle
            // is compared and not just its origin.
            EXPECT_TRUE(asking->rect().contains(QRect(sheet->mapTo(asking, QPoint()), sheet->size())))
                << "the question stands outside the card that asked";
            // Focus is demanded only of an active window, since the platform may leave the test's
            // window inactive.
            EXPECT_TRUE(sheet->isAncestorOf(QApplication::focusWidget()) || !window.isActiveWindow());
            // The first card's question is left open for the checks below the loop; only the
            // second card's is cancelled here.
            if (asking == section->cards()[0])
                break;
            for (QPushButton* button : sheet->findChildren<QPushButton*>())
                if (button->text() == QStringLiteral("Cancel"))
                    button->click();
            settle();
            ASSERT_EQ(openQuestion(), nullptr);
        }
        auto* sheet = openQuestion();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->text(), QStringLiteral("Delete recording?"));
        EXPECT_EQ(sheet->informativeText(),
                  QStringLiteral("\u201cRecording 1\u201d and its share link will be removed."));
        // The comparison picks the button for both rounds: when confirm is true it clicks
        // "Delete", and when it is false it clicks the button that is not "Delete".
        for (QPushButton* button : sheet->findChildren<QPushButton*>())
            if ((button->text() == QStringLiteral("Delete")) == confirm)
                button->click();
        settle();
        EXPECT_EQ(openQuestion(), nullptr);
        // The first round must leave nothing noted, and the second exactly one title, that of the
        // first card.
        EXPECT_EQ(publishing->deleted,
                  confirm ? std::vector<QString>{QStringLiteral("Recording 1")} : std::vector<QString>{});
    }
}
