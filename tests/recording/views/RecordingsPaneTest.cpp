// The Recordings page offscreen, over a real recording controller on a scripted desktop: the
// views of its places come from their records, leaving the page is told apart from the
// dashboard going away, the sources are listed again when Velmo becomes active, and "Browser
// tab" opens the website's recordings through the opener, and the keyboard stays where the user
// is.
#include "recording/views/RecordingsPane.h"
#include "RecordingTestPeers.h"
#include "StandInStudioDraft.h"
#include "recording/views/RecordingFeature.h"
#include "recording/views/RecordingLocalLibrary.h"
#include "ui/InPlaceConfirmation.h"
#include "ui/LazyRowList.h"

#include "recording/RecordingCameraPresenting.h"
#include "recording/RecordingController.h"
#include "recording/RecordingDevicePreviewing.h"

#include "FakeCaptureDevices.h"
#include "FakeClock.h"
#include "FakeRecordingAccount.h"
#include "FakeScheduler.h"
#include "FakeUrlOpener.h"
#include "QtPrinters.h"
#include "UnscriptedMediaServices.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>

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

// A player whose every movie opens at once, a minute long.
struct ReadyServices final : UnscriptedMediaServices {
    std::unique_ptr<RecordingPlayerEngine> makePlayer(RecordingPlayerEngine::Events events) override
    {
        struct Ready final : RecordingPlayerEngine {
            explicit Ready(Events given) : events(std::move(given)) {}
            void openMovie(const QString&, const QString&) override { events.status(Status::ready, {}, 60); }
            void openStudio(const RecordingStudioProjectText&, double) override {}
            void close() override {}
            void play() override {}
            void pause() override {}
            void seek(double) override {}
            Events events;
        };
        return std::make_unique<Ready>(std::move(events));
    }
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
        services.media = &media;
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

    // A take of a minute whose movie, `suffix` after its id, is an empty file, listed and
    // published as a recovery copy.
    VelmoRecording addRecoverableTake(const QString& title, const QString& suffix)
    {
        VelmoRecording entry;
        entry.id = QUuid::createUuid();
        entry.title = title;
        entry.duration = 60;
        entry.isRecoverable = true;
        entry.filename = entry.id.toString(QUuid::WithoutBraces).toUpper() + suffix;
        QFile file(controller->library().pathOf(entry.filename));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        controller->library().recordings.push_back(entry);
        controller->publish();
        return entry;
    }

    QTemporaryDir dir;
    FakeRecordingAccount account;
    FakeClock clock;
    FakeScheduler scheduler{clock};
    std::shared_ptr<FakeMediaCapture> capture = fakeCaptureWithDevices();
    std::shared_ptr<NotedPreview> preview = std::make_shared<NotedPreview>();
    std::shared_ptr<NotedBubble> bubble = std::make_shared<NotedBubble>();
    FakeUrlOpener opener;
    ReadyServices media;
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

    controller->setup().setSetupVisible(true);
    settle();
    ASSERT_NE(pane->slotView(RecordingsPaneSlots::setup), nullptr);
    EXPECT_EQ(preview->configures, 1) << "the card previews the devices when it appears";
    EXPECT_NE(pane->slotView(RecordingsPaneSlots::library), nullptr) << "the library stays below the card";

    // A Studio session shows the Studio editor in the main place, in place of the library.
    RecordingStudioSessionTestPeer::setDraft(controller->studio(), QUuid::createUuid(), std::make_shared<PlainDraft>());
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
    RecordingTakeTestPeer::beginTake(controller->take(), QUuid::createUuid(), nullptr);
    settle();
    QWidget* panel = pane->slotView(RecordingsPaneSlots::takePanel);
    ASSERT_NE(panel, nullptr);
    RecordingTakeTestPeer::setPhase(controller->take(), {RecordingPhase::Kind::saving});
    controller->publication().apply({.processingID = QUuid::createUuid()});
    controller->publication().apply({.processingProgress = 0.29});
    settle();
    const QList<QLabel*> labels = panel->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                            [](QLabel* label) { return label->text() == QStringLiteral("Processing video…"); }));
    RecordingTakeTestPeer::setPhase(controller->take(), {RecordingPhase::Kind::idle});
    settle();
    EXPECT_EQ(pane->slotView(RecordingsPaneSlots::takePanel), nullptr);
}

TEST_F(RecordingsPaneTest, AnotherPageIsALeaveButTheDashboardGoingAwayIsNot)
{
    showPage();
    controller->setup().setSetupVisible(true);
    settle();
    ASSERT_EQ(preview->configures, 1);
    ASSERT_TRUE(bubble->shown);

    // The dashboard goes (by hover, or closed: the recording feature closes what a real close
    // must) and comes back: the card and its camera are where they were.
    window.hide();
    settle();
    EXPECT_TRUE(controller->setup().setupVisible());
    EXPECT_EQ(preview->stops, 0);
    EXPECT_TRUE(bubble->shown);
    window.show();
    settle();
    EXPECT_NE(pane->slotView(RecordingsPaneSlots::setup), nullptr);
    EXPECT_EQ(preview->configures, 1) << "the card did not appear anew";

    // Another page of the dashboard is a leave: the card closes and the camera goes.
    pages->setCurrentIndex(1);
    settle();
    EXPECT_FALSE(controller->setup().setupVisible());
    EXPECT_EQ(preview->stops, 1);
    EXPECT_FALSE(bubble->shown);
}

TEST_F(RecordingsPaneTest, BecomingActiveListsTheSourcesAgainWhileThePageIsShown)
{
    showPage();
    ASSERT_EQ(controller->setup().sources().list().size(), 1u);
    const CaptureWindow editor{.id = 5,
                               .pid = 9,
                               .title = "notes.txt",
                               .owner = "Editor",
                               .frame = QRect(0, 0, 800, 600)};
    capture->windowList = {editor};
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    settle();
    EXPECT_EQ(controller->setup().sources().list().size(), 2u);

    // Not while another page is shown.
    pages->setCurrentIndex(1);
    capture->windowList = {};
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    settle();
    EXPECT_EQ(controller->setup().sources().list().size(), 2u);
}

TEST_F(RecordingsPaneTest, TheBrowserTabOpensTheWebsitesRecordingsThroughTheOpener)
{
    showPage();
    controller->setup().setSetupVisible(true);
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
    EXPECT_FALSE(controller->setup().setupVisible());
    EXPECT_FALSE(bubble->shown);
}

// The smallest dashboard: the review's picture is sized so that its Play, playhead and time are
// on screen without scrolling, and a review opened from a page scrolled down starts at its top.
TEST_F(RecordingsPaneTest, TheReviewsTransportIsInViewInTheSmallestDashboard)
{
    slots.add({.id = RecordingsPaneSlots::library, .make = [](const RecordingsPaneSlots::Context&, QWidget* parent) {
                   auto* tall = new QLabel(QStringLiteral("The cloud library"), parent);
                   tall->setMinimumHeight(2000);
                   return tall;
               }});
    // The dashboard's 960 × 640, less its toolbar.
    window.resize(960, 580);
    pages->resize(window.size());
    showPage();
    auto* scroll = pane->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    ASSERT_GT(scroll->verticalScrollBar()->value(), 0);

    const VelmoRecording entry = addRecoverableTake(QStringLiteral("Small screen"), QStringLiteral(".mov"));
    controller->review().previewLocal(entry.id);
    settle();
    ASSERT_EQ(controller->player().status(), RecordingPlayer::Status::ready);
    QWidget* review = pane->slotView(RecordingsPaneSlots::localReview);
    ASSERT_NE(review, nullptr);
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 0) << "the review opens at its top";

    const QRect inView = scroll->viewport()->rect();
    const auto shown = [&](QWidget* control) {
        return QRect(control->mapTo(scroll->viewport(), QPoint(0, 0)), control->size());
    };
    const auto where = [&](QWidget* control) {
        const QRect r = shown(control);
        return QStringLiteral("%1,%2 %3×%4 in %5×%6")
            .arg(r.x())
            .arg(r.y())
            .arg(r.width())
            .arg(r.height())
            .arg(inView.width())
            .arg(inView.height())
            .toStdString();
    };
    QWidget* play = nullptr;
    for (QToolButton* button : review->findChildren<QToolButton*>())
        if (button->accessibleName() == QStringLiteral("Play"))
            play = button;
    ASSERT_NE(play, nullptr);
    QSlider* playhead = review->findChild<QSlider*>();
    ASSERT_NE(playhead, nullptr);
    QLabel* time = nullptr;
    for (QLabel* label : review->findChildren<QLabel*>())
        if (label->text().endsWith(QStringLiteral(" / 1:00")))
            time = label;
    ASSERT_NE(time, nullptr);
    for (QWidget* control : {play, static_cast<QWidget*>(playhead), static_cast<QWidget*>(time)}) {
        EXPECT_TRUE(control->isVisible()) << control->metaObject()->className();
        EXPECT_TRUE(inView.contains(shown(control))) << control->metaObject()->className() << " at " << where(control);
    }
    for (const QString& name : {QStringLiteral("Retry upload"), QStringLiteral("Back to recordings")}) {
        QAbstractButton* button = nullptr;
        for (QAbstractButton* b : review->findChildren<QAbstractButton*>())
            if (b->accessibleName() == name && b->isVisible())
                button = b;
        ASSERT_NE(button, nullptr) << name.toStdString();
        EXPECT_TRUE(inView.contains(shown(button))) << name.toStdString() << " at " << where(button);
    }

    // Where there is room, the picture is 16:9 of the width again.
    window.resize(960, 1400);
    pages->resize(window.size());
    settle();
    QWidget* box =
        play->window() == review->window() ? review->findChild<QWidget*>(QStringLiteral("reviewPlayer")) : nullptr;
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->height(), std::max(200, box->width() * 9 / 16));
}

// Where the keyboard goes on the page's own events: a control disabled under it while it
// works keeps it (the Camera switch while the camera stops, rather than the header's Refresh),
// and the page opened by the user takes it from a page left behind, onto one of its controls.
TEST_F(RecordingsPaneTest, TheKeyboardStaysWhereTheUserIs)
{
    auto* field = new QLineEdit;
    pages->addWidget(field);
    window.show();
    QApplication::setActiveWindow(&window);
    pages->setCurrentWidget(field);
    field->setFocus();
    settle();
    ASSERT_EQ(QApplication::focusWidget(), field);

    // Opened by a click on its button: the field of the page left is hidden now.
    pages->setCurrentWidget(pane);
    settle();
    pane->takeKeyboard();
    settle();
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_TRUE(pane->isAncestorOf(focused) && focused->isVisible() && !qobject_cast<QScrollArea*>(focused))
        << (focused ? focused->accessibleName().toStdString() : std::string());

    // The setup card's Camera switch, disabled while the camera stops, keeps the keyboard and
    // has it still when it is back; Tab from a control that stays disabled moves on.
    controller->setup().setSetupVisible(true);
    settle();
    QAbstractButton* camera = nullptr;
    for (QAbstractButton* button : pane->findChildren<QAbstractButton*>())
        if (button->accessibleName() == QStringLiteral("Camera") && button->isVisible())
            camera = button;
    ASSERT_NE(camera, nullptr);
    camera->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), camera);
    camera->setEnabled(false);
    EXPECT_EQ(QApplication::focusWidget(), camera);
    camera->setEnabled(true);
    EXPECT_EQ(QApplication::focusWidget(), camera);
    camera->setEnabled(false);
    EXPECT_EQ(QApplication::focusWidget(), camera) << "disabled once more, it keeps the keyboard again";
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(camera, &tab);
    EXPECT_NE(QApplication::focusWidget(), camera) << "Tab from a control still disabled moves on";
    camera->setEnabled(true);
}

// "Discard recovery copy…" in a row's options asks inside the page's own window, outside the
// rows the list builds itself (which it drops and rebuilds as the take is published anew), with
// buttons a click reaches; Cancel keeps the take, and the take's row survives being rebuilt
// while the question stands.
TEST_F(RecordingsPaneTest, TheRecoveryCopysQuestionStandsInThePageOutsideTheRows)
{
    window.resize(960, 580);
    pages->resize(window.size());
    showPage();
    const VelmoRecording entry = addRecoverableTake(QStringLiteral("Recovered recording"), QStringLiteral(".capture.mov"));
    settle();
    auto* library = qobject_cast<RecordingLocalLibrary*>(pane->slotView(RecordingsPaneSlots::localLibrary));
    ASSERT_NE(library, nullptr);
    ASSERT_EQ(library->list()->built().size(), 1u);
    auto* row = static_cast<RecordingLocalRow*>(library->list()->built()[0].row);

    const auto open = [&]() -> InPlaceConfirmation* {
        for (auto* question : window.findChildren<InPlaceConfirmation*>())
            if (question->isVisible())
                return question;
        return nullptr;
    };
    for (const bool rebuilt : {false, true}) {
        SCOPED_TRACE(rebuilt ? "the list published anew" : "as asked");
        QList<QAction*> actions = row->optionsMenu()->actions();
        ASSERT_EQ(actions.size(), 2);
        actions[1]->trigger();
        settle();
        InPlaceConfirmation* question = open();
        ASSERT_NE(question, nullptr);
        EXPECT_EQ(question->text(), QStringLiteral("Discard this recovery copy?"));
        EXPECT_FALSE(question->isWindow());
        EXPECT_EQ(question->window(), &window);
        EXPECT_FALSE(library->list()->isAncestorOf(question)) << "asked inside a row the list rebuilds";
        EXPECT_TRUE(window.rect().contains(QRect(question->mapTo(&window, QPoint()), question->size())));
        if (rebuilt) {
            controller->publish();
            settle();
            ASSERT_EQ(open(), question);
        }
        QPushButton* cancel = nullptr;
        for (QPushButton* button : question->findChildren<QPushButton*>()) {
            EXPECT_TRUE(button->isVisible()) << button->text().toStdString();
            EXPECT_FALSE(button->size().isEmpty()) << button->text().toStdString();
            if (button->text() == QStringLiteral("Cancel"))
                cancel = button;
        }
        ASSERT_NE(cancel, nullptr);
        QTest::mouseClick(cancel, Qt::LeftButton);
        settle();
        EXPECT_EQ(open(), nullptr);
        ASSERT_NE(controller->library().find(entry.id), nullptr);
        EXPECT_TRUE(QFile::exists(controller->library().pathOf(entry.filename)));
    }
}
