// The player view on a real X display with the capture module's real engine: a colour-bar
// movie plays when Play is pressed, the playhead moves on with it and the window shows its
// picture; a second player given to the view pauses the first.
#include "recording/RecordingCaptureModule.h"
#include "recording/RecordingMediaServices.h"
#include "recording/RecordingPlayer.h"
#include "recording/views/RecordingPlayerView.h"

#include "SyntheticMovie.h"

#include <QApplication>
#include <QScreen>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace velmo;
using namespace velmo::test;

namespace {

// Names are compared exactly and the first match wins. Null means the view has no such button, so
// a caller must check the result before clicking it.
QToolButton* button(QWidget& view, const QString& name)
{
    for (QToolButton* b : view.findChildren<QToolButton*>())
        if (b->accessibleName() == name)
            return b;
    return nullptr;
}

// How much of the picture is not black.
double litFraction(const QImage& image)
{
    qint64 lit = 0;
    // Every second pixel is sampled in both directions, so a quarter of the picture stands for the
    // whole. A grey level of 40 or less counts as black.
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            lit += qGray(image.pixel(x, y)) > 40;
    // For even sizes the divisor is the number of samples: 480 by 320 gives 240 * 160 = 38400. A
    // null image gives 0 / 0, which is not a number and so fails the caller's greater-than check
    // too.
    return double(lit) / double((image.width() / 2) * (image.height() / 2));
}

} // namespace

TEST(RecordingPlayerViewX11Test, PlaysAColourBarMovieAndPausesItForAnotherPlayer)
{
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        GTEST_SKIP() << "needs an X display";
    std::string error;
    const RecordingCaptureModule* module = recordingCaptureModule(&error);
    ASSERT_NE(module, nullptr) << error;
    std::unique_ptr<RecordingMediaServices> services(module->makeMediaServices(2));
    // Both players get their engines through this reference to the services. The services are
    // declared before the players and so are destroyed after them.
    const auto engines = [&](RecordingPlayerEngine::Events events) { return services->makePlayer(std::move(events)); };

    QTemporaryDir folder;
    const QString movie = folder.filePath(QStringLiteral("bars.mp4"));
    SyntheticMovie bars;
    bars.seconds = 5;
    bars.width = 640;
    bars.height = 360;
    bars.container = MovieWriter::Container::mp4;
    bars.fragmentSeconds = 0;
    writeSyntheticMovie(movie, bars);

    RecordingPlayer first(engines), second(engines);
    first.openMovie(movie, QStringLiteral("This recording couldn’t play."));
    second.openMovie(movie, QStringLiteral("This recording couldn’t play."));
    // A first frame from each player shows that both have opened the movie, so the view never
    // starts on a player that is still loading.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !first.frame().isNull() && !second.frame().isNull(); }, 30000));

    RecordingPlayerView view(first);
    view.resize(480, 320);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QSlider* playhead = view.findChild<QSlider*>();
    ASSERT_NE(playhead, nullptr);
    ASSERT_EQ(playhead->accessibleName(), QStringLiteral("Video playhead"));
    EXPECT_EQ(playhead->value(), 0);

    // The pointer is kept for the later check: once the movie plays, the same button is named
    // Pause and a search for Play would miss it.
    QToolButton* play = button(view, QStringLiteral("Play"));
    ASSERT_NE(play, nullptr);
    QTest::mouseClick(play, Qt::LeftButton);
    // A slider value of 1000 goes with the current time of at least 1.0 checked below, well before
    // the end of the five-second movie.
    ASSERT_TRUE(QTest::qWaitFor([&] { return playhead->value() >= 1000; }, 10000)) << "the playhead stood still";
    EXPECT_TRUE(first.isPlaying());
    EXPECT_EQ(play->accessibleName(), QStringLiteral("Pause"));
    const QImage shot = view.screen()->grabWindow(view.winId()).toImage();
    EXPECT_GT(litFraction(shot), 0.5) << "the window shows no picture";

    view.setPlayer(second);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !first.isPlaying(); }, 10000));
    const double pausedAt = first.currentTime();
    EXPECT_GE(pausedAt, 1.0);
    EXPECT_FALSE(second.isPlaying()) << "the view never starts a player";
    // The slider now follows the second player, which still stands at its start.
    EXPECT_EQ(playhead->value(), 0);
    first.shutdown();
    second.shutdown();
}
