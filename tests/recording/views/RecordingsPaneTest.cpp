// The Recordings page offscreen, over a real recording controller on a scripted desktop: the
// views of its places come from their records, leaving the page is told apart from the
// dashboard going away, the sources are listed again when Velmo becomes active, and "Browser
// tab" opens the website's recordings through the opener.
#include "recording/views/RecordingsPane.h"
#include "StandInStudioDraft.h"
#include "recording/views/RecordingFeature.h"

#include "recording/RecordingCameraPresenting.h"
#include "recording/RecordingController.h"
#include "recording/RecordingDevicePreviewing.h"

#include "FakeCaptureDevices.h"
#include "FakeClock.h"
#include "FakeRecordingAccount.h"
#include "FakeScheduler.h"
#include "FakeUrlOpener.h"
#include "QtPrinters.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmo;
using namespace velmo::test;

namespace {

// The setup's preview, recording what it was asked.
struct NotedPreview final : RecordingDevicePreviewing {
    RecordingCameraFeed feed;
    int configures = 0;
    int stops = 0;
    RecordingCameraFeed& session() override { return feed; }
    bool ready() const override { return configures > stops; }
    QCoro::Task<> configure(bool, bool, QString, QString) override
    {
        ++configures;
        co_return;
    }
    QCoro::Task<> stop() override
    {
        ++stops;
        co_return;
    }
};

struct NotedBubble final : RecordingCameraPresenting {
    bool shown = false;
    void show(RecordingCameraFeed&) override { shown = true; }
    void close() override { shown = false; }
};

struct PlainDraft : velmo::test::StandInStudioDraft {
    bool hasChanges() const override { return false; }
    void write(const QString&, const VelmoRecording&) const override {}
};

void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

class RecordingsPaneTest : public ::testing::Test {
protected:
    RecordingsPaneTest()
    {
        account.signInAs(QStringLiteral("ada@example.com"));
        RecordingController::Services services;
        services.clock = &clock;
        services.scheduler = &scheduler;
        services.capture = capture;
        services.previewCapture = preview;
        services.cameraOverlay = bubble;
        controller =
            RecordingController::make(dir.path() + QStringLiteral("/recordings"), account, true, std::move(services));
        RecordingFeature::addRecordingViews(slots);
        pages = new QStackedWidget(&window);
        pane = new RecordingsPane({.controller = [this]() -> RecordingController& { return *controller; },
                                   .slots = &slots,
                                   .opener = &opener});
        pages->addWidget(pane);
        pages->addWidget(new QLabel(QStringLiteral("Tasks")));
        window.resize(900, 700);
    }

    void showPage()
    {
        window.show();
        pages->setCurrentWidget(pane);
        settle();
    }

    QTemporaryDir dir;
    FakeRecordingAccount account;
    FakeClock clock;
    FakeScheduler scheduler{clock};
    std::shared_ptr<FakeMediaCapture> capture = fakeCaptureWithDevices();
    std::shared_ptr<NotedPreview> preview = std::make_shared<NotedPreview>();
    std::shared_ptr<NotedBubble> bubble = std::make_shared<NotedBubble>();
    FakeUrlOpener opener;
    std::unique_ptr<RecordingController> controller;
    RecordingsPaneSlots slots;
    QWidget window;
    QStackedWidget* pages = nullptr;
    RecordingsPane* pane = nullptr;
};

} // namespace

TEST_F(RecordingsPaneTest, ThePlacesShowTheViewsRegisteredForThem)
{
    slots.add({.id = RecordingsPaneSlots::library, .make = [](const RecordingsPaneSlots::Context&, QWidget* parent) {
                   return new QLabel(QStringLiteral("The cloud library"), parent);
               }});
    slots.add({.id = RecordingsPaneSlots::studio, .make = [](const RecordingsPaneSlots::Context&, QWidget* parent) {
                   return new QLabel(QStringLiteral("The Studio editor"), parent);
               }});
    showPage();
    EXPECT_NE(pane->slotView(RecordingsPaneSlots::library), nullptr);
    EXPECT_EQ(pane->slotView(RecordingsPaneSlots::setup), nullptr);

    controller->setSetupVisible(true);
    settle();
    ASSERT_NE(pane->slotView(RecordingsPaneSlots::setup), nullptr);
    EXPECT_EQ(preview->configures, 1) << "the card previews the devices when it appears";
    EXPECT_NE(pane->slotView(RecordingsPaneSlots::library), nullptr) << "the library stays below the card";

    // A Studio session shows the Studio editor in the main place, in place of the library.
    controller->setStudioDraft(QUuid::createUuid(), std::make_shared<PlainDraft>());
    settle();
    ASSERT_NE(pane->slotView(RecordingsPaneSlots::studio), nullptr);
    EXPECT_TRUE(pane->slotView(RecordingsPaneSlots::studio)->isVisible());
    EXPECT_EQ(pane->slotView(RecordingsPaneSlots::library), nullptr);

    // A place nobody registered a view for shows nothing, and hides what stood there.
    RecordingsPaneSlots bare;
    bare.add({.id = RecordingsPaneSlots::library, .make = [](const RecordingsPaneSlots::Context&, QWidget* parent) {
                  return new QLabel(QStringLiteral("The cloud library"), parent);
              }});
    auto* other = new RecordingsPane(
        {.controller = [this]() -> RecordingController& { return *controller; }, .slots = &bare, .opener = &opener});
    pages->addWidget(other);
    pages->setCurrentWidget(other);
    settle();
    EXPECT_EQ(other->slotView(RecordingsPaneSlots::studio), nullptr);
    EXPECT_EQ(other->slotView(RecordingsPaneSlots::library), nullptr);
}

TEST_F(RecordingsPaneTest, TheTakePanelFollowsTheTakeAndItsPublication)
{
    showPage();
    controller->beginTake(QUuid::createUuid(), nullptr);
    settle();
    QWidget* panel = pane->slotView(RecordingsPaneSlots::takePanel);
    ASSERT_NE(panel, nullptr);
    controller->setPhase({RecordingPhase::Kind::saving});
    controller->publication().apply({.processingID = QUuid::createUuid()});
    controller->publication().apply({.processingProgress = 0.29});
    settle();
    const QList<QLabel*> labels = panel->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                            [](QLabel* label) { return label->text() == QStringLiteral("Processing video…"); }));
    controller->setPhase({RecordingPhase::Kind::idle});
    settle();
    EXPECT_EQ(pane->slotView(RecordingsPaneSlots::takePanel), nullptr);
}

TEST_F(RecordingsPaneTest, AnotherPageIsALeaveButTheDashboardGoingAwayIsNot)
{
    showPage();
    controller->setSetupVisible(true);
    settle();
    ASSERT_EQ(preview->configures, 1);
    ASSERT_TRUE(bubble->shown);

    // The dashboard goes (by hover, or closed: the recording feature closes what a real close
    // must) and comes back: the card and its camera are where they were.
    window.hide();
    settle();
    EXPECT_TRUE(controller->setupVisible());
    EXPECT_EQ(preview->stops, 0);
    EXPECT_TRUE(bubble->shown);
    window.show();
    settle();
    EXPECT_NE(pane->slotView(RecordingsPaneSlots::setup), nullptr);
    EXPECT_EQ(preview->configures, 1) << "the card did not appear anew";

    // Another page of the dashboard is a leave: the card closes and the camera goes.
    pages->setCurrentIndex(1);
    settle();
    EXPECT_FALSE(controller->setupVisible());
    EXPECT_EQ(preview->stops, 1);
    EXPECT_FALSE(bubble->shown);
}

TEST_F(RecordingsPaneTest, BecomingActiveListsTheSourcesAgainWhileThePageIsShown)
{
    showPage();
    ASSERT_EQ(controller->sources().list().size(), 1u);
    const CaptureWindow editor{.id = 5,
                               .pid = 9,
                               .title = "notes.txt",
                               .owner = "Editor",
                               .frame = QRect(0, 0, 800, 600)};
    capture->windowList = {editor};
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    settle();
    EXPECT_EQ(controller->sources().list().size(), 2u);

    // Not while another page is shown.
    pages->setCurrentIndex(1);
    capture->windowList = {};
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    settle();
    EXPECT_EQ(controller->sources().list().size(), 2u);
}

TEST_F(RecordingsPaneTest, TheBrowserTabOpensTheWebsitesRecordingsThroughTheOpener)
{
    showPage();
    controller->setSetupVisible(true);
    settle();
    QWidget* card = pane->slotView(RecordingsPaneSlots::setup);
    ASSERT_NE(card, nullptr);
    const QList<QAbstractButton*> buttons = card->findChildren<QAbstractButton*>();
    const auto source = std::find_if(buttons.begin(), buttons.end(), [](QAbstractButton* button) {
        return button->accessibleName().startsWith(QStringLiteral("Recording source: "));
    });
    ASSERT_NE(source, buttons.end());
    (*source)->click();
    settle();
    QAction* browser = nullptr;
    for (QMenu* menu : card->findChildren<QMenu*>())
        for (QAction* action : menu->actions())
            if (action->text() == QStringLiteral("Browser tab · open in browser"))
                browser = action;
    ASSERT_NE(browser, nullptr);
    browser->trigger();
    settle();
    EXPECT_EQ(opener.opened, QList<QUrl>{QUrl(QStringLiteral("https://velmo.example/recordings"))});
    EXPECT_FALSE(controller->setupVisible());
    EXPECT_FALSE(bubble->shown);
}
