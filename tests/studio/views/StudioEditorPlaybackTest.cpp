// The Studio editor's preview playback on a scripted player and virtual time: the wait that
// lets a burst of edits render once, the playhead kept inside the take, the still for picking
// without the Studio's effects, the live item's failures, the player's reports of the
// playhead, and leaving the page.
#include "studio/views/StudioEditorPlayback.h"

#include "common/Json.h"
#include "media/MediaJobs.h"
#include "recording/RecordingPlayer.h"

#include "FakeClock.h"
#include "FakeScheduler.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>

using namespace velmo;
using namespace velmo::test;

// Named, so that the unity build's neighbours in this program never meet its helpers.
namespace studio_editor_playback_test {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// A player whose item, status and playhead the test reports, recording what it is asked.
class ScriptedPlayer final : public RecordingPlayer {
public:
    void openStudio(const RecordingStudioProjectText& project, double seconds) override
    {
        opened.push_back(project);
        calls << QStringLiteral("open at %1").arg(seconds);
        setTime(0);
        setStatus(Status::unknown, {}, 0);
    }
    void play() override
    {
        calls << QStringLiteral("play");
        setPlaying(true);
    }
    void pause() override
    {
        calls << QStringLiteral("pause");
        setPlaying(false);
    }
    void seek(double seconds) override
    {
        calls << QStringLiteral("seek %1").arg(seconds);
        if (status() == Status::ready)
            setTime(seconds);
    }
    void report(Status status, const QString& sentence = {}) { setStatus(status, sentence, 12); }
    void reportTime(double seconds) { setTime(seconds); }
    void reportPlaying(bool playing) { setPlaying(playing); }

    std::vector<RecordingStudioProjectText> opened;
    QStringList calls;
};

// Stills the test answers, each remembered with what it was asked and whether it was cancelled.
struct ScriptedStills {
    struct Request {
        RecordingStudioProject project;
        double seconds = 0;
        std::function<void(MediaOutcome<QImage>)> done;
        std::shared_ptr<bool> cancelled = std::make_shared<bool>(false);
    };
    struct Handle final : StudioEditorPlayback::StillRequest {
        explicit Handle(std::shared_ptr<bool> flag) : cancelled(std::move(flag)) {}
        ~Handle() override { *cancelled = true; }
        std::shared_ptr<bool> cancelled;
    };

    StudioEditorPlayback::StillMaker maker()
    {
        return [this](const RecordingStudioProject& project, double seconds,
                      std::function<void(MediaOutcome<QImage>)> done) {
            requests.push_back({project, seconds, std::move(done)});
            return std::make_unique<Handle>(requests.back().cancelled);
        };
    }
    std::vector<Request> requests;
};

// The project a live load handed the player, its interactions put back.
RecordingStudioProject projectOf(const RecordingStudioProjectText& text)
{
    RecordingStudioProject p = studioProjectFromJson(json::parse(text.json));
    EXPECT_TRUE(p.events.empty()) << "the interactions come apart";
    if (text.events)
        p.events = json::readArray<RecordingStudioEvent>(json::parse(*text.events), studioEventFromJson);
    return p;
}

QImage picture()
{
    QImage image(4, 2, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::red);
    return image;
}

RecordingStudioProject project(double duration)
{
    RecordingStudioProject p;
    p.directoryURL = QUrl::fromLocalFile(QStringLiteral("/recordings/take.studio/"));
    p.duration = duration;
    p.width = 1920;
    p.height = 1080;
    p.cameraFilename = QStringLiteral("camera.mov");
    p.style.frame = true;
    p.style.autoZoom = true;
    p.style.cursorEnabled = true;
    p.style.smoothCursor = false;
    p.style.cursorScale = 2.25;
    p.style.clickHighlights = true;
    p.style.motionBlur = true;
    p.style.cameraCorner = QStringLiteral("top-left");
    p.style.selectionHighlights = false;
    RecordingStudioZoom zoom;
    zoom.start = 1;
    zoom.end = 2;
    p.zooms.push_back(zoom);
    RecordingStudioHighlight highlight;
    highlight.start = 1;
    highlight.end = 2;
    highlight.width = highlight.height = 0.5;
    p.highlights.push_back(highlight);
    return p;
}

class StudioEditorPlaybackTest : public ::testing::Test {
protected:
    // The playhead somewhere, as the player reports it while playing.
    void at(double seconds) { player.reportTime(seconds); }

    FakeClock clock;
    FakeScheduler scheduler{clock};
    ScriptedPlayer player;
    ScriptedStills stills;
    StudioEditorPlayback playback{player, stills.maker(), scheduler};
};

TEST_F(StudioEditorPlaybackTest, ALiveLoadWaitsThenShowsTheItemAtTheOldPlayheadPaused)
{
    at(4.5);
    player.calls.clear();
    QSignalSpy loading(&playback, &StudioEditorPlayback::loadingChanged);
    const RecordingStudioProject draft = project(12);
    playback.update(draft, false);
    EXPECT_TRUE(playback.loading());
    EXPECT_EQ(player.calls, QStringList{QStringLiteral("pause")});

    scheduler.advance(StudioEditorPlayback::loadDelay - 0.01);
    EXPECT_TRUE(player.opened.empty());
    scheduler.advance(0.01);
    ASSERT_EQ(player.opened.size(), 1u);
    EXPECT_EQ(player.opened[0].directory, QStringLiteral("/recordings/take.studio/"));
    EXPECT_EQ(projectOf(player.opened[0]), draft);
    // Opened at the playhead, so that its first picture is the one there; no seek follows.
    EXPECT_EQ(player.calls.last(), QStringLiteral("open at 4.5"));
    EXPECT_EQ(playback.time(), 4.5);
    EXPECT_TRUE(playback.loading());
    // What the player reports before the item is ready is not the playhead.
    player.reportTime(0);
    EXPECT_EQ(playback.time(), 4.5);

    player.report(RecordingPlayer::Status::ready);
    EXPECT_EQ(player.calls.filter(QStringLiteral("seek")), QStringList{});
    EXPECT_EQ(playback.time(), 4.5);
    EXPECT_FALSE(playback.loading());
    EXPECT_FALSE(playback.error());
    EXPECT_FALSE(player.calls.contains(QStringLiteral("play")));
    EXPECT_EQ(loading.count(), 2);
}

// The interactions are written once and reused while they stay the same; every load still
// hands the player the whole project as it is then.
TEST_F(StudioEditorPlaybackTest, EachLiveLoadCarriesTheWholeProjectAsItIsThen)
{
    RecordingStudioProject draft = project(12);
    for (int i = 0; i < 40; ++i) {
        RecordingStudioEvent e;
        e.kind = i % 10 == 0 ? RecordingStudioEvent::Kind::click : RecordingStudioEvent::Kind::cursor;
        e.time = i * 0.25;
        e.point = StudioPoint{0.01 * i, 0.5};
        draft.events.push_back(e);
    }
    std::optional<QByteArray> written;
    const auto load = [&](const RecordingStudioProject& p) {
        playback.update(p, false);
        scheduler.advance(StudioEditorPlayback::loadDelay);
        ASSERT_FALSE(player.opened.empty());
        EXPECT_EQ(projectOf(player.opened.back()), p);
        written = player.opened.back().events;
        player.opened.clear();
    };
    load(draft);
    const std::optional<QByteArray> first = written;
    // An edit: the same interactions, another zoom; their bytes are handed over again.
    draft.zooms[0].scale = 2;
    load(draft);
    ASSERT_TRUE(first && written);
    EXPECT_TRUE(written->isSharedWith(*first));
    // Other interactions, fewer of them, then none.
    draft.events.edit().resize(7);
    draft.events.edit()[3].point = StudioPoint{0.9, 0.1};
    load(draft);
    draft.events.clear();
    load(draft);

    // An interaction whose numbers cannot be written: nothing to show; the next load is whole.
    RecordingStudioProject broken = draft;
    RecordingStudioEvent bad;
    bad.zoom = nan;
    broken.events.push_back(bad);
    playback.update(broken, false);
    scheduler.advance(StudioEditorPlayback::loadDelay);
    EXPECT_TRUE(player.opened.empty());
    EXPECT_EQ(playback.error(), StudioEditorPlayback::openFailedMessage());
    draft.events.push_back(RecordingStudioEvent{});
    load(draft);
    EXPECT_FALSE(playback.error());
}

TEST_F(StudioEditorPlaybackTest, ThePlayheadIsKeptJustInsideTheTake)
{
    struct Case {
        const char* name;
        double duration;
        double playhead;
        double expected;
    };
    const Case cases[] = {
        {"beyond the end", 12, 30, 11.999}, {"within", 12, 3, 3},
        {"a take of no length", 0, 5, 0},   {"a take shorter than a millisecond", 0.0005, 5, 0},
        {"a negative length", -3, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        player.report(RecordingPlayer::Status::unknown);
        at(c.playhead);
        playback.update(project(c.duration), false);
        scheduler.advance(StudioEditorPlayback::loadDelay);
        EXPECT_DOUBLE_EQ(playback.time(), c.expected);
        EXPECT_EQ(player.calls.last(), QStringLiteral("open at %1").arg(c.expected));
        player.report(RecordingPlayer::Status::ready);
        EXPECT_DOUBLE_EQ(playback.time(), c.expected);
        // The still is taken at the same time.
        at(c.playhead);
        playback.update(project(c.duration), true);
        scheduler.advance(StudioEditorPlayback::loadDelay);
        ASSERT_FALSE(stills.requests.empty());
        EXPECT_DOUBLE_EQ(stills.requests.back().seconds, c.expected);
    }
}

TEST_F(StudioEditorPlaybackTest, TheStillForPickingShowsTheSourceFrameAlone)
{
    QSignalSpy image(&playback, &StudioEditorPlayback::imageChanged);
    at(2);
    RecordingStudioProject draft = project(12);
    RecordingStudioEvent click;
    click.kind = RecordingStudioEvent::Kind::click;
    click.time = 1.5;
    click.point = StudioPoint{0.5, 0.5};
    draft.events = {click};
    playback.update(draft, true);
    scheduler.advance(StudioEditorPlayback::loadDelay);
    ASSERT_EQ(stills.requests.size(), 1u);
    EXPECT_TRUE(player.opened.empty());
    const RecordingStudioProject& still = stills.requests[0].project;
    EXPECT_FALSE(still.style.frame || still.style.autoZoom || still.style.cursorEnabled || still.style.clickHighlights
                 || still.style.motionBlur);
    EXPECT_TRUE(still.zooms.empty());
    EXPECT_TRUE(still.highlights.empty());
    EXPECT_FALSE(still.cameraFilename);
    // Nothing left draws the interactions (see the renderer's tests), so the still goes without.
    EXPECT_TRUE(still.events.empty());
    // What does not add an effect stays as the draft has it.
    EXPECT_FALSE(still.style.smoothCursor);
    EXPECT_EQ(still.style.cursorScale, 2.25);
    EXPECT_EQ(still.style.selectionHighlights, false);
    EXPECT_EQ(still.style.cameraCorner, QStringLiteral("top-left"));
    EXPECT_EQ(still.duration, 12);
    EXPECT_EQ(still.width, 1920);
    EXPECT_TRUE(playback.loading());

    stills.requests[0].done(MediaOutcome<QImage>::success(picture()));
    EXPECT_EQ(playback.image(), picture());
    EXPECT_FALSE(playback.loading());
    EXPECT_EQ(image.count(), 1);

    // The next load clears the still at once.
    playback.update(project(12), false);
    EXPECT_TRUE(playback.image().isNull());
}

TEST_F(StudioEditorPlaybackTest, ABurstOfEditsRendersOnlyTheLast)
{
    for (int i = 0; i < 5; ++i) {
        RecordingStudioProject p = project(12);
        p.zooms[0].scale = 1 + i * 0.1;
        playback.update(p, i % 2 == 0);
        scheduler.advance(0.1);
    }
    EXPECT_TRUE(stills.requests.empty());
    EXPECT_TRUE(player.opened.empty());
    scheduler.advance(StudioEditorPlayback::loadDelay);
    ASSERT_EQ(stills.requests.size(), 1u);
    EXPECT_TRUE(player.opened.empty());
    EXPECT_EQ(playback.generation(), 5u);
}

TEST_F(StudioEditorPlaybackTest, AnOlderLoadLeavesANewerOneAlone)
{
    playback.update(project(12), true);
    scheduler.advance(StudioEditorPlayback::loadDelay);
    ASSERT_EQ(stills.requests.size(), 1u);
    playback.update(project(12), true);
    // The older still's work is cancelled.
    EXPECT_TRUE(*stills.requests[0].cancelled);

    // Its failure, picture or cancellation arriving late changes nothing of the newer load.
    QSignalSpy changes(&playback, &StudioEditorPlayback::errorChanged);
    stills.requests[0].done(MediaOutcome<QImage>::failure(QStringLiteral("Couldn’t draw the Studio preview.")));
    stills.requests[0].done(MediaOutcome<QImage>::success(picture()));
    stills.requests[0].done(MediaOutcome<QImage>::stopped());
    EXPECT_EQ(changes.count(), 0);
    EXPECT_TRUE(playback.image().isNull());
    EXPECT_TRUE(playback.loading());

    scheduler.advance(StudioEditorPlayback::loadDelay);
    ASSERT_EQ(stills.requests.size(), 2u);
    stills.requests[1].done(MediaOutcome<QImage>::failure(QStringLiteral("Couldn’t draw the Studio preview.")));
    EXPECT_EQ(playback.error(), QStringLiteral("Couldn’t draw the Studio preview."));
    EXPECT_FALSE(playback.loading());

    // A live item opened by an older load and failing afterwards is not this load's failure.
    playback.update(project(12), false);
    scheduler.advance(StudioEditorPlayback::loadDelay);
    playback.update(project(12), true);
    player.report(RecordingPlayer::Status::failed,
                  QStringLiteral("The Studio preview needs a complete screen recording."));
    EXPECT_FALSE(playback.error());
    EXPECT_TRUE(playback.loading());
}

TEST_F(StudioEditorPlaybackTest, FailuresEndInTheErrorSentence)
{
    struct Case {
        const char* name;
        QString sentence;
        QString shown;
    };
    const Case cases[] = {
        {"the item's own sentence", QStringLiteral("The saved camera track couldn’t open for preview."),
         QStringLiteral("The saved camera track couldn’t open for preview.")},
        {"an item failing without one", QString(), StudioEditorPlayback::openFailedMessage()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        player.report(RecordingPlayer::Status::unknown);
        playback.update(project(12), false);
        scheduler.advance(StudioEditorPlayback::loadDelay);
        player.reportPlaying(true);
        player.report(RecordingPlayer::Status::failed, c.sentence);
        EXPECT_EQ(playback.error(), c.shown);
        EXPECT_FALSE(playback.loading());
        EXPECT_FALSE(playback.isPlaying());
        EXPECT_EQ(player.calls.last(), QStringLiteral("pause"));
        // The next load clears it at once.
        playback.update(project(12), false);
        EXPECT_FALSE(playback.error());
    }
    EXPECT_EQ(StudioEditorPlayback::openFailedMessage(),
              QStringLiteral("The Studio preview could not open. Your saved recording is unchanged."));

    // A still that fails without a reason, and one the media work cancelled.
    playback.update(project(12), true);
    scheduler.advance(StudioEditorPlayback::loadDelay);
    stills.requests.back().done(MediaOutcome<QImage>::failure(QString()));
    EXPECT_EQ(playback.error(), StudioEditorPlayback::openFailedMessage());
    playback.update(project(12), true);
    scheduler.advance(StudioEditorPlayback::loadDelay);
    stills.requests.back().done(MediaOutcome<QImage>::stopped());
    EXPECT_FALSE(playback.error());
    EXPECT_FALSE(playback.loading());

    // A draft whose numbers cannot be written has nothing to show, and says so.
    RecordingStudioProject broken = project(12);
    broken.zooms[0].scale = nan;
    playback.update(broken, false);
    scheduler.advance(StudioEditorPlayback::loadDelay);
    EXPECT_EQ(playback.error(), StudioEditorPlayback::openFailedMessage());
    EXPECT_FALSE(playback.loading());
}

TEST_F(StudioEditorPlaybackTest, ThePlayersReportsMoveThePlayhead)
{
    playback.update(project(12), false);
    scheduler.advance(StudioEditorPlayback::loadDelay);
    player.report(RecordingPlayer::Status::ready);
    QSignalSpy times(&playback, &StudioEditorPlayback::timeChanged);
    at(1.3);
    EXPECT_EQ(playback.time(), 1.3);
    at(-0.2);
    EXPECT_EQ(playback.time(), 0);
    at(2);
    at(nan);
    at(std::numeric_limits<double>::infinity());
    EXPECT_EQ(playback.time(), 2);
    EXPECT_EQ(times.count(), 3);

    QSignalSpy playing(&playback, &StudioEditorPlayback::playingChanged);
    player.play();
    EXPECT_TRUE(playback.isPlaying());
    player.pause();
    EXPECT_FALSE(playback.isPlaying());
    EXPECT_EQ(playing.count(), 2);

    // An editor's seek sets the playhead first, then the player exactly.
    playback.seek(7.25);
    EXPECT_EQ(playback.time(), 7.25);
    EXPECT_EQ(player.calls.last(), QStringLiteral("seek 7.25"));
}

TEST_F(StudioEditorPlaybackTest, LeavingDropsEveryLoadAndPauses)
{
    // A live item waiting to be ready, then a still waiting to be made.
    playback.update(project(12), false);
    scheduler.advance(StudioEditorPlayback::loadDelay);
    player.reportPlaying(true);
    playback.leave();
    EXPECT_EQ(player.calls.last(), QStringLiteral("pause"));
    player.report(RecordingPlayer::Status::failed);
    EXPECT_FALSE(playback.error());

    playback.update(project(12), true);
    scheduler.advance(StudioEditorPlayback::loadDelay);
    const quint64 generation = playback.generation();
    playback.leave();
    EXPECT_EQ(playback.generation(), generation + 1);
    EXPECT_TRUE(*stills.requests.back().cancelled);
    stills.requests.back().done(MediaOutcome<QImage>::success(picture()));
    EXPECT_TRUE(playback.image().isNull());

    // A load still waiting never starts.
    playback.update(project(12), true);
    playback.leave();
    scheduler.advance(1);
    EXPECT_EQ(stills.requests.size(), 1u);
    EXPECT_EQ(scheduler.pendingCount(), 0);
}

TEST_F(StudioEditorPlaybackTest, AStillAnsweredAtOnceIsTaken)
{
    StudioEditorPlayback quick(
        player,
        [](const RecordingStudioProject&, double, std::function<void(MediaOutcome<QImage>)> done) {
            done(MediaOutcome<QImage>::success(picture()));
            return std::unique_ptr<StudioEditorPlayback::StillRequest>();
        },
        scheduler);
    quick.update(project(12), true);
    scheduler.advance(StudioEditorPlayback::loadDelay);
    EXPECT_EQ(quick.image(), picture());
    EXPECT_FALSE(quick.loading());
}

// The media services' stills: one that answers with a picture of what it was asked, and one
// that waits until its work is stopped.
class StillServices final : public RecordingMediaServices {
public:
    MediaOutcome<RecordingMovieProbe> probeMovie(const QString&, std::stop_token) override { return {}; }
    MediaOutcome<double> makeMP4(const QString&, const QString&, bool, std::stop_token, const MediaProgress&) override
    {
        return {};
    }
    MediaOutcome<void> exportStudioProject(const QByteArray&, const QString&, const QString&, std::stop_token,
                                           const MediaProgress&) override
    {
        return {};
    }
    std::unique_ptr<RecordingPlayerEngine> makePlayer(RecordingPlayerEngine::Events) override { return nullptr; }
    MediaOutcome<QImage> thumbnail(const QString&, double, QSize, bool, std::stop_token) override { return {}; }
    MediaOutcome<QImage> studioStill(const RecordingStudioProjectText& project, double seconds,
                                     std::stop_token stop) override
    {
        if (waitForStop) {
            while (!stop.stop_requested())
                std::this_thread::yield();
            return MediaOutcome<QImage>::stopped();
        }
        const Json json = json::parse(project.json);
        QImage image(int(json["width"].get<qint64>()), 1, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::blue);
        directory = project.directory;
        asked = seconds;
        return MediaOutcome<QImage>::success(image);
    }

    std::atomic<bool> waitForStop = false;
    QString directory;
    double asked = -1;
};

TEST(StudioEditorPlaybackStills, TheMediaServicesStillsRunAsCancellableMediaJobs)
{
    MediaJobs jobs(MediaJobs::Limits{.running = 1, .threadsPerJob = 1});
    StillServices media;
    const QUuid recording = QUuid::createUuid();
    const StudioEditorPlayback::StillMaker stills = StudioEditorPlayback::mediaStills(jobs, &media, recording);

    RecordingStudioProject small = project(12);
    small.width = 8;
    std::optional<MediaOutcome<QImage>> answer;
    auto request = stills(small, 2.5, [&](MediaOutcome<QImage> outcome) { answer = std::move(outcome); });
    EXPECT_TRUE(jobs.has(recording, MediaJobKind::still));
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }));
    ASSERT_TRUE(answer->value);
    EXPECT_EQ(answer->value->width(), 8);
    EXPECT_EQ(media.asked, 2.5);
    EXPECT_EQ(media.directory, QStringLiteral("/recordings/take.studio/"));

    // Dropping the request stops the work.
    media.waitForStop = true;
    answer.reset();
    request = stills(small, 1, [&](MediaOutcome<QImage> outcome) { answer = std::move(outcome); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return jobs.running() == 1; }));
    request.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }));
    EXPECT_TRUE(answer->cancelled);
    EXPECT_FALSE(answer->value);

    // Without the media services, or for a draft that cannot be written, the answer is the
    // preview's own sentence at once.
    for (RecordingMediaServices* services :
         {static_cast<RecordingMediaServices*>(nullptr), static_cast<RecordingMediaServices*>(&media)}) {
        RecordingStudioProject p = small;
        if (services)
            p.duration = nan;
        answer.reset();
        const auto none = StudioEditorPlayback::mediaStills(jobs, services, recording)(
            p, 1, [&](MediaOutcome<QImage> outcome) { answer = std::move(outcome); });
        EXPECT_FALSE(none);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->error, StudioEditorPlayback::openFailedMessage());
    }
    jobs.shutdown();
}

} // namespace studio_editor_playback_test
