// The player on movies whose pictures show their own index: exact seeks, playing against a
// clock the test moves, pausing, replacing the item, the end, damaged and foreign files, and
// the two clocks (the sound server's and the wall's).
#include "media/Player.h"
#include "media/MediaTime.h"
#include "media/MoviePlayerItem.h"

#include "IndexedMovie.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <random>

using namespace velmo;
using namespace velmo::test;
using namespace std::chrono_literals;

namespace {

constexpr qint64 frameStep = mediaTimescale / 30;

// A wall clock that moves only when the test says.
struct TestClock {
    std::atomic<qint64> nanoseconds{1'000'000'000};
    std::chrono::steady_clock::time_point now() const
    {
        return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(nanoseconds.load()));
    }
    void advance(qint64 media) { nanoseconds += media * 1'000'000'000 / mediaTimescale; }
};

// What the player told, from its threads.
struct Seen {
    struct Shown {
        int index = -1;
        qint64 time = 0;
    };

    std::mutex lock;
    std::condition_variable changed;
    std::vector<Shown> frames;
    std::vector<Player::Status> statuses;
    QString sentence;
    qint64 duration = 0;
    std::vector<bool> playing;
    std::vector<qint64> times;
    std::vector<bool> soundMissing;

    Player::Events events()
    {
        return {
            .status =
                [this](Player::Status status, const QString& s, qint64 d) {
                    std::lock_guard guard(lock);
                    statuses.push_back(status);
                    sentence = s;
                    duration = d;
                    changed.notify_all();
                },
            .frame =
                [this](const QImage& image, qint64 time) {
                    std::lock_guard guard(lock);
                    frames.push_back({frameIndex(image), time});
                    changed.notify_all();
                },
            .time =
                [this](qint64 t) {
                    std::lock_guard guard(lock);
                    times.push_back(t);
                    changed.notify_all();
                },
            .playing =
                [this](bool p) {
                    std::lock_guard guard(lock);
                    playing.push_back(p);
                    changed.notify_all();
                },
            .soundMissing =
                [this](bool missing) {
                    std::lock_guard guard(lock);
                    soundMissing.push_back(missing);
                    changed.notify_all();
                },
        };
    }

    template <class Condition>
    bool waitFor(Condition condition, std::chrono::seconds limit = 30s)
    {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, limit, [&] { return condition(); });
    }
    size_t frameCount()
    {
        std::lock_guard guard(lock);
        return frames.size();
    }
    Shown lastFrame()
    {
        std::lock_guard guard(lock);
        return frames.empty() ? Shown{} : frames.back();
    }
    // Waits for the next picture after the `before` seen so far.
    Shown nextFrame(size_t before)
    {
        EXPECT_TRUE(waitFor([&] { return frames.size() > before; })) << "no picture came";
        std::lock_guard guard(lock);
        return frames.size() > before ? frames.back() : Shown{};
    }
};

Player::ItemMaker movieItem(const QString& path)
{
    return [path] { return std::make_unique<MoviePlayerItem>(path); };
}

QByteArray digest(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

class PlayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = new QTemporaryDir;
        IndexedMovie mp4;
        mp4.seconds = 10;
        writeIndexedMovie(path("ten.mp4"), mp4);
        IndexedMovie take = mp4;
        take.container = MovieWriter::Container::quickTime;
        take.fragmentSeconds = 2;
        writeIndexedMovie(path("take.mov"), take);
        IndexedMovie other;
        other.seconds = 1;
        other.firstIndex = 1000;
        writeIndexedMovie(path("other.mp4"), other);
        // A take's two sound tracks: a 440 Hz microphone and the computer's 1 kHz.
        IndexedMovie tones;
        tones.seconds = 4;
        tones.sound = true;
        tones.secondTone = true;
        writeIndexedMovie(path("tones.mp4"), tones);
        // Pictures that stalled two seconds before the sound ended.
        IndexedMovie stalled;
        stalled.seconds = 2;
        stalled.sound = true;
        stalled.soundSeconds = 4;
        writeIndexedMovie(path("stalled.mp4"), stalled);
    }
    static void TearDownTestSuite()
    {
        delete folder;
        folder = nullptr;
    }
    static QString path(const char* name) { return folder->filePath(QString::fromUtf8(name)); }

    // A player on the test's clock, without the sound output.
    std::unique_ptr<Player> makePlayer()
    {
        return std::make_unique<Player>(seen.events(),
                                        Player::Options{.sound = false, .clock = [this] { return clock.now(); }});
    }
    // Opens a movie and waits for its first picture.
    void open(Player& player, const QString& movie)
    {
        const size_t before = seen.frameCount();
        player.replaceItem(movieItem(movie), QStringLiteral("This recording couldn’t play."));
        ASSERT_TRUE(
            seen.waitFor([&] { return !seen.statuses.empty() && seen.statuses.back() == Player::Status::ready; }));
        seen.nextFrame(before);
    }

    static QTemporaryDir* folder;
    TestClock clock;
    Seen seen;
};

QTemporaryDir* PlayerTest::folder = nullptr;

} // namespace

TEST_F(PlayerTest, SeeksExactlyToRandomTimesWhateverTheKeyFrames)
{
    const struct {
        const char* movie;
        int seeks;
    } cases[] = {{"ten.mp4", 100}, {"take.mov", 30}};
    std::mt19937 random(57);
    for (const auto& c : cases) {
        auto player = makePlayer();
        open(*player, path(c.movie));
        EXPECT_EQ(seen.lastFrame().index, 0) << c.movie;
        EXPECT_EQ(player->duration(), 10 * mediaTimescale) << c.movie;
        std::uniform_int_distribution<qint64> anywhere(0, 10 * mediaTimescale - 1);
        for (int i = 0; i < c.seeks; ++i) {
            const qint64 t = anywhere(random);
            const size_t before = seen.frameCount();
            player->seek(t);
            const Seen::Shown shown = seen.nextFrame(before);
            ASSERT_EQ(shown.index, int(t / frameStep)) << c.movie << " at " << mediaSeconds(t) << " s";
            EXPECT_EQ(player->currentTime(), t) << c.movie;
        }
    }
}

TEST_F(PlayerTest, SeeksBeforeTheStartShowTheFirstPictureAndPastTheEndTheLast)
{
    auto player = makePlayer();
    open(*player, path("ten.mp4"));
    const struct {
        qint64 time;
        int index;
    } cases[] = {
        {-3 * mediaTimescale, 0},   {std::numeric_limits<qint64>::min(), 0},
        {10 * mediaTimescale, 299}, {3600 * mediaTimescale, 299},
        {5 * mediaTimescale, 150},
    };
    for (const auto& c : cases) {
        const size_t before = seen.frameCount();
        player->seek(c.time);
        EXPECT_EQ(seen.nextFrame(before).index, c.index) << mediaSeconds(c.time);
    }
}

TEST_F(PlayerTest, PlaysByTheClockPausesAndGoesOn)
{
    auto player = makePlayer();
    open(*player, path("ten.mp4"));
    player->play();
    EXPECT_TRUE(player->playing());
    // Two seconds, a frame's time at a time: each picture comes when its time is reached,
    // never before.
    for (qint64 elapsed = frameStep; elapsed <= 2 * mediaTimescale; elapsed += frameStep) {
        clock.advance(frameStep);
        const int due = int(elapsed / frameStep);
        ASSERT_TRUE(seen.waitFor([&] { return !seen.frames.empty() && seen.frames.back().index == due; }, 5s))
            << "picture " << due << " shown " << seen.frames.size() << " last " << seen.lastFrame().index << " at "
            << seen.lastFrame().time << " now " << player->currentTime();
        ASSERT_EQ(seen.lastFrame().index, due) << "a picture came before its time";
    }
    {
        std::lock_guard guard(seen.lock);
        ASSERT_EQ(seen.frames.size(), 61u); // the first picture, then one per step
        for (size_t i = 0; i < seen.frames.size(); ++i)
            EXPECT_EQ(seen.frames[i].index, int(i));
    }
    player->pause();
    EXPECT_FALSE(player->playing());
    const qint64 pausedAt = player->currentTime();
    EXPECT_EQ(pausedAt, 2 * mediaTimescale);
    clock.advance(mediaTimescale);
    EXPECT_EQ(player->currentTime(), pausedAt);
    EXPECT_EQ(seen.frameCount(), 61u);

    player->play();
    clock.advance(frameStep);
    ASSERT_TRUE(seen.waitFor([&] { return seen.frames.back().index == 61; }));
    EXPECT_EQ(seen.frameCount(), 62u);
}

TEST_F(PlayerTest, ReplacingTheItemPausesAndShowsTheNewOnesFirstPicture)
{
    auto player = makePlayer();
    open(*player, path("ten.mp4"));
    player->play();
    clock.advance(10 * frameStep);
    ASSERT_TRUE(seen.waitFor([&] { return seen.frames.back().index == 10; }));

    open(*player, path("other.mp4"));
    EXPECT_FALSE(player->playing());
    EXPECT_EQ(seen.lastFrame().index, 1000);
    EXPECT_EQ(player->duration(), mediaTimescale);
    EXPECT_EQ(player->currentTime(), 0);
    {
        std::lock_guard guard(seen.lock);
        EXPECT_EQ(seen.playing, (std::vector<bool>{true, false})) << "the first was paused, the second never started";
    }
    clock.advance(mediaTimescale);
    EXPECT_EQ(player->currentTime(), 0);
    EXPECT_EQ(seen.lastFrame().index, 1000);
}

// An item opened where the user was shows that picture first, never the start's before it.
TEST_F(PlayerTest, AnItemOpenedAtATimeShowsThatPictureFirst)
{
    const struct {
        const char* movie;
        qint64 start;
        int index;
    } cases[] = {
        {"take.mov", 7 * mediaTimescale + mediaTimescale / 2, 225},
        {"ten.mp4", 3 * mediaTimescale + 1, 90},
        {"ten.mp4", 20 * mediaTimescale, 299},
        {"ten.mp4", 0, 0},
    };
    for (const auto& c : cases) {
        auto player = makePlayer();
        const size_t before = seen.frameCount();
        player->replaceItem(movieItem(path(c.movie)), QStringLiteral("This recording couldn’t play."), c.start);
        const Seen::Shown first = seen.nextFrame(before);
        EXPECT_EQ(first.index, c.index) << c.movie << " at " << mediaSeconds(c.start) << " s";
        EXPECT_EQ(player->currentTime(), std::min(c.start, 10 * mediaTimescale - 1));
        EXPECT_FALSE(player->playing());
        // Playing goes on from there.
        player->play();
        if (c.index < 299) {
            clock.advance(frameStep);
            ASSERT_TRUE(seen.waitFor([&] { return seen.frames.back().index == c.index + 1; }));
        }
        player->pause();
    }
}

TEST_F(PlayerTest, PlayingToTheEndPausesOnTheLastPictureAndPlayingAgainStartsOver)
{
    auto player = makePlayer();
    open(*player, path("other.mp4"));
    player->play();
    clock.advance(2 * mediaTimescale);
    ASSERT_TRUE(seen.waitFor([&] { return !seen.playing.empty() && !seen.playing.back(); }));
    EXPECT_EQ(seen.lastFrame().index, 1029);
    EXPECT_EQ(player->currentTime(), mediaTimescale);
    EXPECT_FALSE(player->playing());

    const size_t before = seen.frameCount();
    player->play();
    EXPECT_EQ(seen.nextFrame(before).index, 1000);
}

// Pictures slower to make than to show (a busy machine) leave the clock ahead of them: the
// player passes over the late ones without making their pictures, shows the one due, and ends
// at the movie's end, its time never past its length.
TEST_F(PlayerTest, FallenBehindItPassesOverLatePicturesAndStillEndsAtTheEnd)
{
    auto player = makePlayer();
    open(*player, path("ten.mp4"));
    player->play();
    clock.advance(5 * mediaTimescale);
    // The picture it caught up to is a little ahead of the clock, as any read ahead is.
    // (Passing over tells no event: looked at until it has happened.)
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (player->statistics().dropped < 140 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    ASSERT_GE(player->statistics().dropped, 140);
    clock.advance(3 * frameStep);
    ASSERT_TRUE(seen.waitFor([&] { return !seen.frames.empty() && seen.frames.back().index >= 150; }));
    {
        std::lock_guard guard(seen.lock);
        EXPECT_LT(seen.frames.size(), 10u) << "late pictures were shown one by one";
    }

    clock.advance(6 * mediaTimescale);
    ASSERT_TRUE(seen.waitFor([&] { return !seen.playing.empty() && !seen.playing.back(); }));
    EXPECT_EQ(player->currentTime(), 10 * mediaTimescale);
    std::lock_guard guard(seen.lock);
    for (const qint64 time : seen.times)
        EXPECT_LE(time, 10 * mediaTimescale);
}

TEST_F(PlayerTest, WhatIsNoPlayableMovieFailsWithTheCallersSentenceAndStaysAsItWas)
{
    const QString sentence = QStringLiteral("This recording couldn’t play.");
    QFile text(path("notes.mov"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write(QByteArray("not a movie, only words\n").repeated(200));
    text.close();
    QFile empty(path("empty.mp4"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    // A movie with sound and no picture.
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("quiet"), QStringLiteral("-y"), QStringLiteral("-f"),
                  QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=duration=1"), path("sound.m4a")});
    ASSERT_TRUE(ffmpeg.waitForFinished(60000));
    ASSERT_EQ(ffmpeg.exitCode(), 0);

    const char* cases[] = {"notes.mov", "empty.mp4", "sound.m4a", "missing.mp4"};
    for (const char* name : cases) {
        Seen told;
        const QByteArray before = digest(path(name));
        {
            Player player(told.events(), Player::Options{.sound = false, .clock = {}});
            player.replaceItem(movieItem(path(name)), sentence);
            ASSERT_TRUE(told.waitFor([&] { return !told.statuses.empty(); })) << name;
            EXPECT_EQ(told.statuses.back(), Player::Status::failed) << name;
            EXPECT_EQ(told.sentence, sentence) << name;
            player.play();
            player.seek(mediaTimescale);
            EXPECT_FALSE(player.playing()) << name;
        }
        EXPECT_EQ(digest(path(name)), before) << name;
    }
}

TEST_F(PlayerTest, ATakeCutShortByAKillPlaysWhatIsThereThenEnds)
{
    const QString whole = path("take.mov");
    QFile in(whole);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    // Killed while writing the third fragment's pictures: halfway into its media data.
    qsizetype at = -1;
    for (int fragment = 0; fragment < 3; ++fragment)
        at = bytes.indexOf("mdat", at + 1);
    ASSERT_GT(at, 0);
    const qsizetype size = qFromBigEndian<quint32>(bytes.constData() + at - 4);
    QFile out(path("killed.mov"));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes.left(at + size / 2));
    out.close();

    auto player = makePlayer();
    open(*player, path("killed.mov"));
    const qint64 length = player->duration();
    EXPECT_GE(length, 4 * mediaTimescale);
    EXPECT_LT(length, 6 * mediaTimescale);
    player->play();
    clock.advance(11 * mediaTimescale);
    ASSERT_TRUE(seen.waitFor([&] { return !seen.playing.empty() && !seen.playing.back(); }));
    EXPECT_EQ(seen.lastFrame().index, int((length - 1) / frameStep));
    EXPECT_EQ(player->currentTime(), length);
}

namespace {

// The sound server's clock and the wall clock, on a movie with a sine tone, in real time.
class PlayerSoundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        IndexedMovie movie;
        movie.seconds = 4;
        movie.sound = true;
        writeIndexedMovie(folder.filePath(QStringLiteral("tone.mp4")), movie);
    }
    QTemporaryDir folder;
    Seen seen;
};

// The loudness of 16-bit stereo samples, in dB of the full scale.
double rmsDecibels(const QByteArray& samples)
{
    const auto* values = reinterpret_cast<const qint16*>(samples.constData());
    const qsizetype count = samples.size() / 2;
    if (count == 0)
        return -200;
    double sum = 0;
    for (qsizetype i = 0; i < count; ++i)
        sum += double(values[i]) * double(values[i]);
    return 20 * std::log10(std::sqrt(sum / double(count)) / 32768.0 + 1e-12);
}

} // namespace

TEST_F(PlayerSoundTest, PlaysTheSoundAndKeepsTimeByWhatTheServerPlayed)
{
    if (qEnvironmentVariableIsSet("VELMO_NO_SOUND_SERVER") || !qEnvironmentVariableIsSet("PULSE_SERVER"))
        GTEST_SKIP() << "needs the private sound server (scripts/with-pulse.sh)";
    QProcess monitor;
    monitor.start(QStringLiteral("parec"),
                  {QStringLiteral("-d"), QStringLiteral("@DEFAULT_MONITOR@"), QStringLiteral("--raw"),
                   QStringLiteral("--format=s16le"), QStringLiteral("--rate=48000"), QStringLiteral("--channels=2"),
                   QStringLiteral("--latency-msec=20")});
    ASSERT_TRUE(monitor.waitForStarted());
    // Listening before anything plays: what the monitor hands out from here on is what was played.
    ASSERT_TRUE(monitor.waitForReadyRead(10000));
    monitor.readAllStandardOutput();
    QByteArray heard;
    {
        Player player(seen.events());
        player.replaceItem(movieItem(folder.filePath(QStringLiteral("tone.mp4"))), QStringLiteral("No."));
        ASSERT_TRUE(seen.waitFor([&] { return !seen.frames.empty(); }));
        const auto started = std::chrono::steady_clock::now();
        player.play();
        ASSERT_TRUE(seen.waitFor([&] { return !seen.frames.empty() && seen.frames.back().index >= 60; }));
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        EXPECT_TRUE(player.statistics().soundClock);
        EXPECT_GT(wall, 1.7);
        EXPECT_LT(wall, 3.5);
        // Two seconds of what the sink played, read while the tone plays on.
        constexpr qsizetype twoSeconds = 2 * 48000 * 4;
        while (heard.size() < twoSeconds && monitor.waitForReadyRead(5000))
            heard += monitor.readAllStandardOutput();
        player.pause();
    }
    monitor.terminate();
    ASSERT_TRUE(monitor.waitForFinished());
    EXPECT_GT(rmsDecibels(heard), -40) << heard.size() << " bytes heard";
}

TEST_F(PlayerSoundTest, KeepsWallClockTimeWithoutASoundServer)
{
    if (!qEnvironmentVariableIsSet("VELMO_NO_SOUND_SERVER"))
        GTEST_SKIP() << "runs as PlayerWithoutSoundServer, pointed at a sound server that is not there";
    Player player(seen.events());
    player.replaceItem(movieItem(folder.filePath(QStringLiteral("tone.mp4"))), QStringLiteral("No."));
    ASSERT_TRUE(seen.waitFor([&] { return !seen.frames.empty(); }));
    EXPECT_EQ(player.status(), Player::Status::ready);
    const auto started = std::chrono::steady_clock::now();
    player.play();
    ASSERT_TRUE(seen.waitFor([&] { return seen.frames.back().index >= 30; }));
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_GT(wall, 0.9);
    EXPECT_LT(wall, 1.6);
    EXPECT_FALSE(player.statistics().soundClock);
    EXPECT_TRUE(player.playing());
}

namespace {

// A sound output the test drives: each start becomes what the test scripted for it, and what
// it has played is what the test says.
struct FakeSoundControl {
    std::mutex lock;
    std::deque<PlayerSound::State> scripted; // what each start turns into; `starting` when none
    PlayerSound::State state = PlayerSound::State::stopped;
    std::vector<qint64> starts;
    qint64 from = 0;
    qint64 played = 0; // since the last start
    bool held = false;
    qsizetype queued = 0;
    // Woken when something was pushed or started.
    Seen* seen = nullptr;

    void tell()
    {
        if (!seen)
            return;
        {
            std::lock_guard guard(seen->lock);
        }
        seen->changed.notify_all();
    }

    void set(PlayerSound::State to)
    {
        std::lock_guard guard(lock);
        state = to;
    }
};

class FakeSound final : public PlayerSound {
public:
    explicit FakeSound(std::shared_ptr<FakeSoundControl> control) : m_control(std::move(control)) {}
    qsizetype room() const override
    {
        std::lock_guard guard(m_control->lock);
        return 48000 - m_control->queued;
    }
    qsizetype buffered() const override
    {
        std::lock_guard guard(m_control->lock);
        return m_control->queued;
    }
    void push(const float*, qsizetype frames) override
    {
        {
            std::lock_guard guard(m_control->lock);
            m_control->queued += frames;
        }
        // Told without the lock: the test reads it while holding what it waits on.
        m_control->tell();
    }
    void start(qint64 from) override
    {
        std::unique_lock guard(m_control->lock);
        m_control->starts.push_back(from);
        m_control->from = from;
        m_control->played = 0;
        m_control->held = false;
        m_control->state = State::starting;
        if (!m_control->scripted.empty()) {
            m_control->state = m_control->scripted.front();
            m_control->scripted.pop_front();
        }
        guard.unlock();
        m_control->tell();
    }
    void suspend() override
    {
        std::lock_guard guard(m_control->lock);
        m_control->held = true;
    }
    void resume() override
    {
        std::lock_guard guard(m_control->lock);
        m_control->held = false;
    }
    void stop() override
    {
        std::lock_guard guard(m_control->lock);
        m_control->state = State::stopped;
        m_control->queued = 0;
    }
    State state() const override
    {
        std::lock_guard guard(m_control->lock);
        return m_control->state;
    }
    std::optional<qint64> position() const override
    {
        std::lock_guard guard(m_control->lock);
        if (m_control->state != State::playing || m_control->held)
            return std::nullopt;
        return m_control->from + m_control->played;
    }

private:
    std::shared_ptr<FakeSoundControl> m_control;
};

} // namespace

// The sound output begins late, then fails: the pictures wait for it a bounded while, then play
// alone on the wall clock and say so once; the next Play tries the sound again and keeps time
// by it once it plays.
TEST_F(PlayerTest, PicturesWaitForTheSoundABoundedWhileAndTheNextPlayTriesItAgain)
{
    auto control = std::make_shared<FakeSoundControl>();
    control->scripted = {PlayerSound::State::starting, PlayerSound::State::playing};
    control->seen = &seen;
    Player player(seen.events(),
                  Player::Options{.sound = true,
                                  .clock = [this] { return clock.now(); },
                                  .makeSound = [control] { return std::make_unique<FakeSound>(control); },
                                  .soundStartWait = std::chrono::milliseconds(1500)});
    player.replaceItem(movieItem(path("tones.mp4")), QStringLiteral("No."));
    ASSERT_TRUE(seen.waitFor([&] { return !seen.frames.empty(); }));
    player.play();
    // Starting: the clock stands, the first picture waits with the sound.
    clock.advance(mediaTimescale);
    EXPECT_EQ(player.currentTime(), 0);
    EXPECT_EQ(seen.lastFrame().index, 0);
    {
        std::lock_guard guard(control->lock);
        EXPECT_EQ(control->starts, std::vector<qint64>{0});
    }
    // It fails: the pictures go on alone from where they stood, and the user is told once.
    control->set(PlayerSound::State::failed);
    EXPECT_EQ(player.currentTime(), 0);
    clock.advance(mediaTimescale);
    ASSERT_TRUE(seen.waitFor([&] { return seen.frames.back().index == 30; }, 5s)) << seen.lastFrame().index;
    ASSERT_TRUE(seen.waitFor([&] { return !seen.soundMissing.empty(); }));
    EXPECT_FALSE(player.statistics().soundClock);

    // The next Play starts the sound again where playing stands, and its clock is the sound's.
    player.pause();
    const qint64 pausedAt = player.currentTime();
    EXPECT_EQ(pausedAt, mediaTimescale);
    player.play();
    // Sound read afresh from there: queued before the start (this output never drains, so a
    // decoder quicker than the start fills the ring first) or pushed after it.
    ASSERT_TRUE(seen.waitFor([&] {
        std::lock_guard guard(control->lock);
        return control->starts.size() == 2 && control->queued > 0;
    }));
    {
        std::lock_guard guard(control->lock);
        EXPECT_EQ(control->starts.back(), pausedAt);
        control->played = mediaTimescale / 2;
    }
    clock.advance(5 * mediaTimescale); // the wall clock no longer counts
    ASSERT_TRUE(seen.waitFor([&] { return seen.frames.back().index == 45; }, 5s)) << seen.lastFrame().index;
    EXPECT_EQ(player.currentTime(), pausedAt + mediaTimescale / 2);
    EXPECT_TRUE(player.statistics().soundClock);
    ASSERT_TRUE(seen.waitFor([&] { return seen.soundMissing.size() == 2; }));
    EXPECT_EQ(seen.soundMissing, (std::vector<bool>{true, false}));
}

TEST_F(PlayerTest, EverySoundTrackIsMixedAndPlaysOnPastTheLastPicture)
{
    {
        // Both tones are in what the player is handed, from the start and after a seek.
        MoviePlayerItem item(path("tones.mp4"));
        ASSERT_TRUE(item.hasAudio());
        for (const qint64 from : {qint64(0), 2 * mediaTimescale}) {
            const std::optional<MovieReader::VideoFrame> frame = item.seek(from);
            ASSERT_TRUE(frame);
            std::vector<float> sound;
            std::optional<qint64> first;
            while (sound.size() < 48000 * 2) {
                std::optional<MovieReader::AudioChunk> chunk = item.nextAudio();
                ASSERT_TRUE(chunk);
                if (!first)
                    first = chunk->time;
                sound.insert(sound.end(), chunk->samples.begin(), chunk->samples.end());
            }
            EXPECT_EQ(*first, from);
            // Two tones at half the full scale each: each holds about half of the whole.
            EXPECT_GT(toneShare(sound, 440), 0.3) << mediaSeconds(from);
            EXPECT_GT(toneShare(sound, 1000), 0.3) << mediaSeconds(from);
            EXPECT_LT(toneShare(sound, 700), 0.01) << mediaSeconds(from);
        }
    }

    // Pictures that stop two seconds before the sound: the movie plays to the sound's end.
    auto player = makePlayer();
    open(*player, path("stalled.mp4"));
    EXPECT_GE(player->duration(), 4 * mediaTimescale - mediaTimescale / 20);
    player->play();
    clock.advance(3 * mediaTimescale);
    ASSERT_TRUE(seen.waitFor([&] { return !seen.times.empty() && seen.times.back() >= 3 * mediaTimescale; }))
        << "the time goes on past the last picture";
    EXPECT_TRUE(player->playing());
    clock.advance(2 * mediaTimescale);
    ASSERT_TRUE(seen.waitFor([&] { return !seen.playing.empty() && !seen.playing.back(); }));
    EXPECT_EQ(seen.lastFrame().index, 59);
    EXPECT_EQ(player->currentTime(), player->duration());
}
