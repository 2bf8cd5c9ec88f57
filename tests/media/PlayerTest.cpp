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

#include <sched.h>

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
    bool waitFor(Condition condition, std::chrono::milliseconds limit = 30s)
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
        // These tests move the clock the moment they press Play, before the decoder has read
        // on: playing begins at once (the wait for a late picture has a test of its own).
        return std::make_unique<Player>(
            seen.events(), Player::Options{.sound = false, .clock = [this] { return clock.now(); }, .prerollAtMost = 0ms});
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

namespace {

// A movie whose pictures after a seek wait until the test lets them come, as a Studio
// composition's first pictures after a seek take several times as long as later ones.
struct Gate {
    std::mutex lock;
    std::condition_variable opened;
    bool open = false;
    void release()
    {
        std::lock_guard guard(lock);
        open = true;
        opened.notify_all();
    }
};

class SlowAfterSeekItem final : public PlayerItem {
public:
    SlowAfterSeekItem(const QString& path, std::shared_ptr<Gate> gate) : m_movie(path), m_gate(std::move(gate)) {}
    qint64 duration() const override { return m_movie.duration(); }
    bool hasAudio() const override { return false; }
    std::optional<MovieReader::VideoFrame> seek(qint64 time) override { return m_movie.seek(time); }
    std::optional<MovieReader::VideoFrame> nextVideo() override
    {
        std::unique_lock guard(m_gate->lock);
        m_gate->opened.wait(guard, [this] { return m_gate->open; });
        return m_movie.nextVideo();
    }
    std::optional<MovieReader::AudioChunk> nextAudio() override { return std::nullopt; }

private:
    MoviePlayerItem m_movie;
    std::shared_ptr<Gate> m_gate;
};

} // namespace

// A Play whose next picture is not made yet waits for it, its clock standing, instead of
// starting with nothing to show and passing pictures over; it waits a bounded while at most.
TEST_F(PlayerTest, APlayWaitsForTheNextPictureABoundedWhile)
{
    for (const bool comes : {true, false}) {
        SCOPED_TRACE(comes ? "the picture comes" : "the picture is late");
        Seen told;
        auto gate = std::make_shared<Gate>();
        Player player(told.events(), Player::Options{.sound = false,
                                                     .clock = [this] { return clock.now(); },
                                                     .prerollAtMost = 400ms});
        const QString movie = path("ten.mp4");
        player.replaceItem([movie, gate] { return std::make_unique<SlowAfterSeekItem>(movie, gate); },
                           QStringLiteral("No."));
        ASSERT_EQ(told.nextFrame(0).index, 0);
        player.play();
        clock.advance(mediaTimescale / 4);
        EXPECT_EQ(player.currentTime(), 0) << "the clock ran with no picture to show";
        if (comes) {
            gate->release();
            // The clock starts once the picture is there, and shows it a frame's time later.
            const auto deadline = std::chrono::steady_clock::now() + 10s;
            while (player.statistics().shown == 0 && std::chrono::steady_clock::now() < deadline) {
                clock.advance(frameStep);
                told.waitFor([&] { return told.frames.size() > 1; }, 50ms);
            }
            EXPECT_EQ(told.lastFrame().index, 1);
            EXPECT_EQ(player.statistics().dropped, 0);
        } else {
            // Past the bounded wait, playing begins without it.
            clock.advance(mediaTimescale / 5);
            const auto deadline = std::chrono::steady_clock::now() + 10s;
            while (player.currentTime() == 0 && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(2ms);
                clock.advance(frameStep / 4);
            }
            EXPECT_GT(player.currentTime(), 0);
            gate->release();
        }
    }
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

namespace {

// What the private sound server's sink plays, as it plays it.
class SinkMonitor {
public:
    SinkMonitor()
    {
        m_process.start(QStringLiteral("parec"),
                        {QStringLiteral("-d"), QStringLiteral("@DEFAULT_MONITOR@"), QStringLiteral("--raw"),
                         QStringLiteral("--format=s16le"), QStringLiteral("--rate=48000"),
                         QStringLiteral("--channels=2"), QStringLiteral("--latency-msec=20")});
    }
    ~SinkMonitor()
    {
        m_process.terminate();
        m_process.waitForFinished();
    }
    bool listening() { return m_process.waitForStarted() && m_process.waitForReadyRead(10000); }
    // Forgets what was played so far.
    void skip() { m_process.readAllStandardOutput(); }
    // The next `seconds` of what the sink plays.
    QByteArray next(double seconds)
    {
        const qsizetype wanted = qsizetype(seconds * 48000) * 4;
        QByteArray heard;
        while (heard.size() < wanted && m_process.waitForReadyRead(5000))
            heard += m_process.readAllStandardOutput();
        return heard.left(wanted);
    }

private:
    QProcess m_process;
};

// Where in `heard` the sound first reaches -40 dB over a twentieth of a second, in seconds;
// nothing when it stays silent.
std::optional<double> firstSound(const QByteArray& heard)
{
    constexpr qsizetype window = 48000 / 20 * 4;
    for (qsizetype at = 0; at + window <= heard.size(); at += window)
        if (rmsDecibels(heard.mid(at, window)) > -40)
            return double(at) / (48000 * 4);
    return std::nullopt;
}

// Two busy loops on the two processors this process keeps to from now on, for as long as it lives.
class BusyProcessors {
public:
    BusyProcessors()
    {
        CPU_ZERO(&m_before);
        sched_getaffinity(0, sizeof m_before, &m_before);
        cpu_set_t two;
        CPU_ZERO(&two);
        QStringList list;
        for (int cpu = 0; cpu < CPU_SETSIZE && list.size() < 2; ++cpu)
            if (CPU_ISSET(cpu, &m_before)) {
                CPU_SET(cpu, &two);
                list << QString::number(cpu);
            }
        sched_setaffinity(0, sizeof two, &two);
        for (auto& loop : m_loops)
            loop.start(QStringLiteral("taskset"), {QStringLiteral("-c"), list.join(QLatin1Char(',')),
                                                   QStringLiteral("sh"), QStringLiteral("-c"),
                                                   QStringLiteral("while :; do :; done")});
    }
    ~BusyProcessors()
    {
        for (auto& loop : m_loops) {
            loop.kill();
            loop.waitForFinished();
        }
        sched_setaffinity(0, sizeof m_before, &m_before);
    }

private:
    cpu_set_t m_before;
    QProcess m_loops[2];
};

} // namespace

// Every Play is heard at the sink within a second of the picture moving: the first, and one
// after a pause, on quiet processors and on two the player shares with two busy loops.
TEST_F(PlayerSoundTest, EveryPlayIsHeardAtTheSinkEvenOnBusyProcessors)
{
    if (qEnvironmentVariableIsSet("VELMO_NO_SOUND_SERVER") || !qEnvironmentVariableIsSet("PULSE_SERVER"))
        GTEST_SKIP() << "needs the private sound server (scripts/with-pulse.sh)";
    for (const bool busy : {false, true}) {
        SCOPED_TRACE(busy ? "busy processors" : "quiet processors");
        std::optional<BusyProcessors> loops;
        if (busy)
            loops.emplace();
        SinkMonitor sink;
        ASSERT_TRUE(sink.listening());
        Seen played;
        Player player(played.events());
        player.replaceItem(movieItem(folder.filePath(QStringLiteral("tone.mp4"))), QStringLiteral("No."));
        ASSERT_TRUE(played.waitFor([&] { return !played.frames.empty(); }));
        for (const char* round : {"first Play", "Play after a pause"}) {
            SCOPED_TRACE(round);
            const size_t shown = played.frameCount();
            sink.skip();
            player.play();
            // From the Play until a second after the picture moves.
            QByteArray heard;
            while (played.frameCount() <= shown + 1 && heard.size() < 48000 * 4 * 4)
                heard += sink.next(0.05);
            const double moved = double(heard.size()) / (48000 * 4);
            heard += sink.next(1.0);
            const std::optional<double> sound = firstSound(heard);
            ASSERT_TRUE(sound) << "silent for " << double(heard.size()) / (48000 * 4) << " s after the Play";
            EXPECT_LT(*sound, moved + 1.0) << "the picture moved at " << moved << " s";
            player.pause();
            sink.next(1.5);
        }
    }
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
    qint64 skipped = 0; // passed over since the last start, at the media timescale
    qsizetype discarded = 0; // frames passed over, all told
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
    void discard(qsizetype frames) override
    {
        std::lock_guard guard(m_control->lock);
        m_control->discarded += frames;
        m_control->skipped += frames * mediaTimescale / 48000;
        m_control->queued = std::max<qsizetype>(m_control->queued - frames, 0);
    }
    void start(qint64 from) override
    {
        std::unique_lock guard(m_control->lock);
        m_control->starts.push_back(from);
        m_control->from = from;
        m_control->played = 0;
        m_control->skipped = 0;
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
        return m_control->from + m_control->played + m_control->skipped;
    }

private:
    std::shared_ptr<FakeSoundControl> m_control;
};

} // namespace

class PlayerFakeSoundTest : public PlayerTest {
protected:
    void SetUp() override { control->seen = &seen; }
    std::unique_ptr<Player> soundPlayer()
    {
        auto player = std::make_unique<Player>(
            seen.events(), Player::Options{.sound = true,
                                           .clock = [this] { return clock.now(); },
                                           .makeSound = [c = control] { return std::make_unique<FakeSound>(c); },
                                           .soundStartWait = std::chrono::milliseconds(1500),
                                           .soundStartRetry = std::chrono::milliseconds(2000),
                                           .prerollAtMost = 0ms});
        player->replaceItem(movieItem(path("tones.mp4")), QStringLiteral("No."));
        EXPECT_TRUE(seen.waitFor([&] { return !seen.frames.empty(); }));
        return player;
    }
    std::vector<qint64> starts()
    {
        std::lock_guard guard(control->lock);
        return control->starts;
    }
    // Waits until the output was asked to start `count` times; the clock read makes the player
    // look at its sound at once.
    bool startedTimes(Player& player, size_t count)
    {
        player.currentTime();
        return seen.waitFor([&] {
            std::lock_guard guard(control->lock);
            return control->starts.size() >= count;
        });
    }
    std::shared_ptr<FakeSoundControl> control = std::make_shared<FakeSoundControl>();
};

// A sound output that is slow to begin, then fails: the pictures wait for it a bounded while,
// then play on by the wall clock, and the output is started again where they are for as long
// as they play, until it plays; then the clock is the sound's again, and what the pictures
// passed while it began is passed over.
TEST_F(PlayerFakeSoundTest, TheSoundIsStartedAgainWhileThePicturesPlayUntilItIsHeard)
{
    control->scripted = {PlayerSound::State::starting, PlayerSound::State::failed, PlayerSound::State::starting};
    auto player = soundPlayer();
    player->play();
    // Starting: the clock stands, the first picture waits with the sound.
    clock.advance(mediaTimescale);
    EXPECT_EQ(player->currentTime(), 0);
    EXPECT_EQ(seen.lastFrame().index, 0);
    EXPECT_EQ(starts(), std::vector<qint64>{0});
    // Past the wait the pictures go on from where they stood, and the user is told; a start
    // that has not begun in two seconds is asked again, where the pictures are.
    clock.advance(mediaTimescale);
    EXPECT_EQ(player->currentTime(), mediaTimescale / 2);
    ASSERT_TRUE(seen.waitFor([&] { return seen.soundMissing == std::vector<bool>{true}; }));
    ASSERT_TRUE(startedTimes(*player, 2));
    EXPECT_EQ(starts()[1], mediaTimescale / 2);
    // That one fails: it is asked again a moment later.
    clock.advance(mediaTimescale / 4);
    ASSERT_TRUE(startedTimes(*player, 3));
    EXPECT_EQ(starts()[2], mediaTimescale * 3 / 4);
    ASSERT_TRUE(seen.waitFor([&] { return seen.frames.back().index >= 22; }, 5s)) << seen.lastFrame().index;
    EXPECT_FALSE(player->statistics().soundClock);

    // Heard 0.3 s after it was asked: the sound passes over those 0.3 s, the clock keeps on.
    clock.advance(mediaTimescale * 3 / 10);
    {
        std::lock_guard guard(control->lock);
        control->discarded = 0;
        control->state = PlayerSound::State::playing;
    }
    EXPECT_EQ(player->currentTime(), mediaTimescale * 105 / 100);
    {
        std::lock_guard guard(control->lock);
        EXPECT_EQ(control->discarded, 48000 * 3 / 10);
    }
    // From here the sound keeps time: the wall clock no longer counts.
    {
        std::lock_guard guard(control->lock);
        control->played = mediaTimescale / 10;
    }
    clock.advance(mediaTimescale / 2);
    EXPECT_EQ(player->currentTime(), mediaTimescale * 115 / 100);
    EXPECT_TRUE(player->statistics().soundClock);
    ASSERT_TRUE(seen.waitFor([&] { return seen.soundMissing == std::vector<bool>{true, false}; }));
    ASSERT_TRUE(seen.waitFor([&] { return seen.frames.back().index == 34; }, 5s)) << seen.lastFrame().index;
}

// A sound that fails after it played, and a Pause and Play on a failed sound: each is started
// afresh where the pictures are, and the Play waits for it as the first did.
TEST_F(PlayerFakeSoundTest, ASoundThatStopsIsStartedAgainAndAPlayAfterAPauseStartsIt)
{
    control->scripted = {PlayerSound::State::playing, PlayerSound::State::failed, PlayerSound::State::starting};
    auto player = soundPlayer();
    player->play();
    EXPECT_EQ(player->currentTime(), 0);
    clock.advance(mediaTimescale / 2);
    {
        std::lock_guard guard(control->lock);
        control->played = mediaTimescale / 2;
    }
    EXPECT_EQ(player->currentTime(), mediaTimescale / 2);
    clock.advance(mediaTimescale / 2);
    control->set(PlayerSound::State::failed);
    ASSERT_TRUE(startedTimes(*player, 2));
    EXPECT_EQ(starts()[1], mediaTimescale);
    // Paused with the output failed: the next Play starts it again, and the clock waits for it.
    player->pause();
    const qint64 pausedAt = player->currentTime();
    player->play();
    ASSERT_TRUE(startedTimes(*player, 3));
    EXPECT_EQ(starts()[2], pausedAt);
    clock.advance(mediaTimescale);
    EXPECT_EQ(player->currentTime(), pausedAt);
    {
        std::lock_guard guard(control->lock);
        control->state = PlayerSound::State::playing;
        control->played = mediaTimescale / 4;
    }
    clock.advance(mediaTimescale / 4);
    EXPECT_EQ(player->currentTime(), pausedAt + mediaTimescale / 4);
}

// The clock never runs faster than the wall clock: a sound position a little ahead is taken up
// no faster than the wall clock allows, and one that leaps far ahead starts the sound again
// where the pictures are instead of carrying them along.
TEST_F(PlayerFakeSoundTest, ASoundPositionThatLeapsAheadNeverHurriesThePictures)
{
    control->scripted = {PlayerSound::State::playing, PlayerSound::State::playing};
    auto player = soundPlayer();
    player->play();
    EXPECT_EQ(player->currentTime(), 0);
    const struct {
        qint64 wall;
        qint64 heard;
    } steps[] = {{mediaTimescale / 10, mediaTimescale / 10}, {mediaTimescale / 10, mediaTimescale / 4}};
    qint64 wall = 0;
    for (const auto& step : steps) {
        wall += step.wall;
        {
            std::lock_guard guard(control->lock);
            control->played += step.heard;
        }
        clock.advance(step.wall);
        EXPECT_LE(player->currentTime(), qint64(double(wall) * 1.05) + mediaTimescale / 100) << mediaSeconds(wall);
    }
    // Five seconds in a tenth of a second: played again from where the pictures are.
    {
        std::lock_guard guard(control->lock);
        control->played += 5 * mediaTimescale;
    }
    clock.advance(mediaTimescale / 10);
    wall += mediaTimescale / 10;
    const qint64 now = player->currentTime();
    EXPECT_LE(now, qint64(double(wall) * 1.05) + mediaTimescale / 100);
    ASSERT_TRUE(startedTimes(*player, 2));
    EXPECT_NEAR(double(starts()[1]), double(now), double(mediaTimescale) / 10);
    EXPECT_LE(seen.lastFrame().index, 10);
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
