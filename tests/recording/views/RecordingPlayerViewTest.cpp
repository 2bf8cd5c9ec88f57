// The player view on players the test scripts: the attach rules (the same player again, another
// one, the view going), the transport (play and pause, the playhead's seeks, the keyboard),
// the picture whole on black, and full screen.
#include "recording/views/RecordingPlayerView.h"
#include "recording/RecordingPlayer.h"
#include "recording/VelmoRecording.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QLabel>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace velmo;

namespace {

// A player whose state the test sets, and which notes what the view asks of it.
class ScriptedPlayer final : public RecordingPlayer {
public:
    void openMovie(const QString&, const QString&) override {}
    void play() override
    {
        calls.push_back(QStringLiteral("play"));
        setPlaying(true);
    }
    void pause() override
    {
        calls.push_back(QStringLiteral("pause"));
        setPlaying(false);
    }
    void seek(double seconds) override
    {
        calls.push_back(QStringLiteral("seek %1").arg(seconds));
        setTime(seconds);
    }

    void ready(double duration) { setStatus(Status::ready, {}, duration); }
    void picture(const QImage& image) { showFrame(image); }
    void reachTime(double seconds) { setTime(seconds); }
    void reportPlaying(bool playing) { setPlaying(playing); }

    QStringList calls;
};

QToolButton* button(QWidget& view, const QString& name)
{
    for (QToolButton* b : view.findChildren<QToolButton*>())
        if (b->accessibleName() == name)
            return b;
    return nullptr;
}

QSlider* playhead(QWidget& view)
{
    for (QSlider* s : view.findChildren<QSlider*>())
        if (s->accessibleName() == QStringLiteral("Video playhead"))
            return s;
    return nullptr;
}

QImage solid(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

} // namespace

TEST(RecordingPlayerViewTest, ShowsAPlayerAsItsOwnerLeftItAndPausesOnlyTheOneItLetsGoOf)
{
    ScriptedPlayer first, second;
    first.ready(10);
    second.ready(20);
    second.reachTime(7);
    first.play();
    first.calls.clear();

    auto view = std::make_unique<RecordingPlayerView>(first);
    EXPECT_TRUE(first.calls.isEmpty()) << "showing a player changes nothing in it";
    ASSERT_NE(button(*view, QStringLiteral("Pause")), nullptr) << "a playing player shows Pause";

    // The same player again: no pause, no seek, nothing.
    view->setPlayer(first);
    EXPECT_TRUE(first.calls.isEmpty());
    EXPECT_TRUE(first.isPlaying());

    // Another: the first is paused, the second shown as its owner left it, never started.
    view->setPlayer(second);
    EXPECT_EQ(first.calls, QStringList{QStringLiteral("pause")});
    EXPECT_TRUE(second.calls.isEmpty());
    EXPECT_EQ(view->player(), &second);
    ASSERT_NE(button(*view, QStringLiteral("Play")), nullptr);
    EXPECT_EQ(playhead(*view)->maximum(), 20000);
    EXPECT_EQ(playhead(*view)->value(), 7000);
    // The first no longer reaches the view.
    first.reachTime(9);
    EXPECT_EQ(playhead(*view)->value(), 7000);

    // The view goes: what it showed is paused and let go of, and stays where it was.
    second.play();
    second.calls.clear();
    view.reset();
    EXPECT_EQ(second.calls, QStringList{QStringLiteral("pause")});
    EXPECT_EQ(second.currentTime(), 7);
    second.reachTime(8); // reaches no view any more
}

TEST(RecordingPlayerViewTest, TheTransportPlaysPausesAndSeeksLikeTheUsersHand)
{
    ScriptedPlayer player;
    RecordingPlayerView view(player);
    view.resize(480, 270);
    view.show();
    QToolButton* play = button(view, QStringLiteral("Play"));
    ASSERT_NE(play, nullptr);
    EXPECT_FALSE(play->isEnabled()) << "nothing to play before the item is ready";
    player.ready(60);
    EXPECT_TRUE(play->isEnabled());

    // A screen reader's Press is a click.
    play->click();
    EXPECT_EQ(player.calls, QStringList{QStringLiteral("play")});
    EXPECT_EQ(play->accessibleName(), QStringLiteral("Pause"));
    play->click();
    EXPECT_EQ(player.calls.last(), QStringLiteral("pause"));
    EXPECT_EQ(play->accessibleName(), QStringLiteral("Play"));

    // While playing the playhead follows the time; the time reads as the recordings' clock.
    player.reachTime(65.0 / 2);
    QSlider* head = playhead(view);
    EXPECT_EQ(head->value(), 32500);
    bool clockShown = false;
    for (QLabel* label : view.findChildren<QLabel*>())
        clockShown = clockShown || label->text().startsWith(QStringLiteral("0:32"));
    EXPECT_TRUE(clockShown);

    // Dragging seeks at once, then at most once a while; letting go seeks exactly there.
    player.calls.clear();
    head->setSliderDown(true);
    for (int at : {10000, 11000, 12000, 13000})
        head->setSliderPosition(at);
    EXPECT_EQ(player.calls, QStringList{QStringLiteral("seek 10")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.calls.size() == 2; }));
    EXPECT_EQ(player.calls.last(), QStringLiteral("seek 13"));
    player.reachTime(40); // the time the player reports does not pull the playhead from the hand
    EXPECT_EQ(head->value(), 13000);
    head->setSliderPosition(14321);
    head->setSliderDown(false);
    EXPECT_EQ(player.calls.last(), QStringLiteral("seek 14.321"));

    // The keyboard (and a screen reader setting the value) seeks at once.
    player.calls.clear();
    head->setFocus();
    QTest::keyClick(head, Qt::Key_Right);
    EXPECT_EQ(player.calls, QStringList{QStringLiteral("seek 15.321")});

    // Every control says what it is.
    for (QWidget* control : view.findChildren<QWidget*>()) {
        if (qobject_cast<QAbstractButton*>(control) || qobject_cast<QSlider*>(control)) {
            EXPECT_FALSE(control->accessibleName().isEmpty()) << control->metaObject()->className();
        }
    }
}

// Where the user points on the playhead's track the playhead goes, in one seek; the keys keep
// their steps, and a screen reader's value seeks too.
TEST(RecordingPlayerViewTest, APressOnThePlayheadsTrackSeeksThere)
{
    ScriptedPlayer player;
    RecordingPlayerView view(player);
    view.resize(640, 360);
    view.show();
    player.ready(20);
    player.reachTime(14.9);
    QSlider* head = playhead(view);
    ASSERT_NE(head, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    for (const double fraction : {0.75, 0.25, 0.9}) {
        player.calls.clear();
        const QRect track = head->rect();
        const QPoint at(track.left() + int(track.width() * fraction), track.center().y());
        QTest::mouseClick(head, Qt::LeftButton, {}, at);
        ASSERT_EQ(player.calls.size(), 1) << player.calls.join(QStringLiteral(", ")).toStdString();
        const double sought = player.calls.first().mid(5).toDouble();
        // Within a handle's width of the point.
        EXPECT_NEAR(sought, 20 * fraction, 20.0 * 24 / track.width()) << fraction;
        EXPECT_EQ(head->value(), qRound(sought * 1000));
        EXPECT_TRUE(view.timeLabel()->text().startsWith(VelmoRecording::clock(sought))) << fraction;
    }

    player.calls.clear();
    head->setFocus();
    head->setValue(10000);
    player.calls.clear();
    QTest::keyClick(head, Qt::Key_PageUp);
    QTest::keyClick(head, Qt::Key_Left);
    EXPECT_EQ(player.calls, (QStringList{QStringLiteral("seek 20"), QStringLiteral("seek 19")}));

    player.calls.clear();
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(head);
    ASSERT_NE(accessible, nullptr);
    ASSERT_NE(accessible->valueInterface(), nullptr);
    accessible->valueInterface()->setCurrentValue(7500);
    EXPECT_EQ(player.calls, QStringList{QStringLiteral("seek 7.5")});
    EXPECT_EQ(accessible->valueInterface()->currentValue().toInt(), 7500);
}

TEST(RecordingPlayerViewTest, APictureIsShownWholeOnBlackAndFullScreenComesBackWithEscape)
{
    ScriptedPlayer player;
    player.ready(5);
    RecordingPlayerView view(player);
    view.resize(400, 200);
    view.show();
    // A portrait picture in a wide view: empty bands at the sides.
    player.picture(solid(QSize(100, 200), Qt::red));
    const QImage shot = view.grab().toImage();
    EXPECT_EQ(shot.pixelColor(200, 60), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(20, 60), QColor(Qt::black));
    EXPECT_EQ(shot.pixelColor(380, 60), QColor(Qt::black));
    EXPECT_EQ(shot.pixelColor(145, 60), QColor(Qt::black));
    EXPECT_EQ(shot.pixelColor(155, 60), QColor(Qt::red));

    QToolButton* full = button(view, QStringLiteral("Full screen"));
    ASSERT_NE(full, nullptr);
    QSlider* head = playhead(view);
    full->click();
    ASSERT_TRUE(view.isShowingFullScreen());
    QWidget* window = head->window();
    ASSERT_NE(window, view.window()) << "the picture and its transport moved into a window of their own";
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(full->accessibleName(), QStringLiteral("Exit full screen"));
    EXPECT_TRUE(player.calls.isEmpty()) << "full screen neither plays nor pauses";

    head->setFocus();
    QTest::keyClick(head, Qt::Key_Escape);
    EXPECT_FALSE(view.isShowingFullScreen());
    EXPECT_EQ(head->window(), view.window());
    EXPECT_EQ(full->accessibleName(), QStringLiteral("Full screen"));
}
