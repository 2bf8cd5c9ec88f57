// The Studio editor on an hour-long take (120,000 interaction events, 200 zooms and 200
// highlights), through its real parts: the lanes, the "Zoom strength" slider of the zoom panel,
// the edits into the recording controller's Studio session and the preview's playback, with the
// capture module's player and stills. The page does this per edit: the edit through
// `StudioEdits`, then, once the Studio session announces the new draft, the timeline's blocks and one
// `StudioEditorPlayback::update(draft, false)`; the bench drives the parts the same way.
//
//  - Timeline: one painted frame of both lanes at 1000 px with one block selected, rendered into
//    an image, beside the same 400 rounded blocks drawn straight with a QPainter; a press on a
//    block (it is chosen) and on an empty stretch of track, per event, beside the same press on
//    a bare widget. Target < 8 ms a painted frame.
//  - A 2 s drag of "Zoom strength" with mouse moves at 60 Hz: main-thread time per edit (the move,
//    the draft's announcement with the page's updates, the repaint; target < 2 ms), previews the
//    player built (target one, after the drag pauses), "draft.json" writes seen by inotify
//    (target 1–2), and from the last edit to the live preview's frame at the playhead. Beside
//    it, the same drag on a ValueSlider that nothing listens to; and, to show where an edit's
//    time goes, one copy of the draft and one preview update alone. Main-thread time is given
//    as wall time and as the thread's CPU time (on a busy machine the first includes waiting
//    for a core).
//  - Edit-to-frame latency at 1920 × 1080 after one edit (a key on the slider) at a random
//    playhead, and from a change while picking to the still shown (target ≤ 0.18 s + one still,
//    ≤ 0.5 s in all); split into the wait, the item's opening and the frame, or the still's job;
//    on the hour's take and on a minute's (2,000 interactions, 4 zooms and 4 highlights).
//    Beside them `ffmpeg -threads 2 -ss T -i screen.mov -frames:v 1 -f null -` at the same time.
//
// Medians with their ranges over interleaved rounds. The bench keeps the processors it was
// started on: `taskset -c 2,3 build/bench/StudioEditorBench`. The hour's screen movie (1920 ×
// 1080, 30 fps, a key frame a second, fragmented, with sound) is made with the `ffmpeg` command
// line: one minute, then the minute repeated without re-encoding.
#include "common/Json.h"
#include "common/UuidText.h"
#include "media/MediaJobs.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/Scheduler.h"
#include "recording/RecordingCaptureModule.h"
#include "recording/RecordingController.h"
#include "recording/RecordingLibrary.h"
#include "recording/RecordingMediaServices.h"
#include "recording/RecordingPlayer.h"
#include "recording/RecordingStudioSession.h"
#include "studio/RecordingStudioProject.h"
#include "studio/views/ControllerStudioDraftTarget.h"
#include "studio/views/StudioEditorPlayback.h"
#include "studio/views/StudioEdits.h"
#include "studio/views/StudioTimelineLanes.h"
#include "studio/views/StudioZoomPanel.h"
#include "studio/views/ValueSlider.h"

#include "FakeRecordingAccount.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <sys/inotify.h>
#include <unistd.h>

using namespace velmo;

namespace {

constexpr double takeSeconds = 3600;
constexpr int hourBlocksPerLane = 200;
constexpr int maxJournalEvents = 120000;
constexpr int laneWidth = 1000;
constexpr double displayRate = 60;
constexpr double dragSeconds = 2;

// ---- Figures

double msSince(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// Nanosecond moments, for spans between events seen in different callbacks.
qint64 nowNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The calling thread's CPU time in milliseconds.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The median and the range of a figure, as counters "<name>_p50", "<name>_min" and "<name>_max".
void report(benchmark::State& state, const std::string& name, const std::vector<double>& values)
{
    if (values.empty())
        return;
    state.counters[name + "_p50"] = median(values);
    state.counters[name + "_min"] = *std::min_element(values.begin(), values.end());
    state.counters[name + "_max"] = *std::max_element(values.begin(), values.end());
}

// Runs the event loop until `done` holds or `seconds` have passed, sleeping between events;
// whether it holds.
bool waitUntil(const std::function<bool()>& done, double seconds)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    QElapsedTimer timer;
    timer.start();
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || timer.elapsed() > qint64(seconds * 1000))
            loop.quit();
    });
    poll.start(2);
    loop.exec();
    return done();
}

// Runs the event loop, sleeping, until `timer` reaches `ms`.
void runUntil(const QElapsedTimer& timer, double ms)
{
    const double left = ms - msSince(timer);
    if (left <= 0)
        return;
    QEventLoop loop;
    QTimer::singleShot(int(std::ceil(left)), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// ---- The hour-long take

// An hour of pointer movement at 33 samples a second (the most a journal gives), a click every
// three seconds and a text selection every half minute; 200 zooms (every other one planned from
// a click) and 200 highlights of the three effects spread along it.
RecordingStudioProject takeProject(const QString& folder, double seconds = takeSeconds)
{
    const int journalEvents = int(maxJournalEvents * seconds / takeSeconds);
    const int blocksPerLane = std::max(4, int(hourBlocksPerLane * seconds / takeSeconds));
    RecordingStudioProject p;
    p.directoryURL = QUrl::fromLocalFile(folder + QLatin1Char('/'));
    p.duration = seconds;
    p.width = 1920;
    p.height = 1080;
    p.isComplete = true;
    p.effectsAppliedAfterRecording = true;
    for (int i = 0; i < journalEvents; ++i) {
        RecordingStudioEvent e;
        e.time = i * seconds / journalEvents;
        e.point = StudioPoint{0.5 + 0.4 * std::sin(i * 0.01), 0.5 + 0.4 * std::cos(i * 0.013)};
        if (i % 100 == 0)
            e.kind = RecordingStudioEvent::Kind::click;
        if (i % 1000 == 500) {
            e.kind = RecordingStudioEvent::Kind::selection;
            e.point.reset();
            e.regions = std::vector<StudioRect>{{{0.1, 0.4}, {0.5, 0.03}}, {{0.1, 0.36}, {0.3, 0.03}}};
        }
        p.events.push_back(e);
    }
    const double span = seconds / blocksPerLane;
    for (int i = 0; i < blocksPerLane; ++i) {
        RecordingStudioZoom z;
        z.start = i * span + 1;
        z.end = std::min(z.start + 4 + std::fmod(i * 1.7, 5.0), seconds);
        z.x = 0.2 + 0.6 * std::fmod(i * 0.37, 1.0);
        z.y = 0.3 + 0.4 * std::fmod(i * 0.53, 1.0);
        z.scale = 1.4 + 0.5 * std::fmod(i * 0.31, 1.0);
        if (i % 2 == 0) {
            z.automatic = true;
            z.clickTime = z.start + 0.5;
            z.holdUntil = z.start + 2;
        }
        p.zooms.push_back(z);

        RecordingStudioHighlight h;
        h.start = i * span + 8;
        h.end = std::min(h.start + 3 + std::fmod(i * 2.3, 6.0), seconds);
        h.x = 0.1 + 0.5 * std::fmod(i * 0.29, 1.0);
        h.y = 0.1 + 0.5 * std::fmod(i * 0.41, 1.0);
        h.width = 0.3;
        h.height = 0.1;
        h.kind = RecordingStudioHighlight::Kind(i % 3);
        p.highlights.push_back(h);
    }
    return p;
}

std::vector<StudioTimelineEvent> laneEvents(const RecordingStudioProject& p, StudioTimelineLanes::Lane lane)
{
    std::vector<StudioTimelineEvent> events;
    if (lane == StudioTimelineLanes::Lane::zoom)
        for (const RecordingStudioZoom& z : p.zooms)
            events.push_back({z.id, z.start, z.end});
    else
        for (const RecordingStudioHighlight& h : p.highlights)
            events.push_back({h.id, h.start, h.end});
    return events;
}

bool runFfmpeg(const QStringList& arguments, int timeoutMs)
{
    QProcess ffmpeg;
    ffmpeg.setStandardOutputFile(QProcess::nullDevice());
    ffmpeg.setStandardErrorFile(QProcess::nullDevice());
    ffmpeg.start(QStringLiteral("ffmpeg"), arguments);
    return ffmpeg.waitForFinished(timeoutMs) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
}

// A screen movie of `seconds` (a whole number of minutes), made once a run: a screen of colour
// bars with a moving window, and a tone; a minute encoded, then repeated without re-encoding.
QString screenMovie(double seconds)
{
    static QTemporaryDir dir;
    static std::map<int, QString> made;
    const int minutes = std::max(1, int(seconds / 60));
    if (const auto found = made.find(minutes); found != made.end())
        return found->second;
    const QString fragments = QStringLiteral("+frag_keyframe+empty_moov+default_base_moof");
    const QString minute = dir.filePath(QStringLiteral("minute.mov"));
    if (!QFile::exists(minute)
        && !runFfmpeg(
            QStringLiteral("-v error -y -f lavfi -i smptehdbars=s=1920x1080:r=30:d=60 -f lavfi -i "
                           "testsrc2=s=480x270:r=30:d=60 -f lavfi -i sine=frequency=440:sample_rate=48000:d=60 "
                           "-filter_complex [0][1]overlay=x='mod(t*120,1440)':y=400,format=yuv420p[v] "
                           "-map [v] -map 2 -c:v libx264 -preset ultrafast -g 30 -bf 0 -c:a aac -movflags")
                    .split(QLatin1Char(' '))
                + QStringList{fragments, minute},
            600'000))
        return {};
    QString movie = minute;
    if (minutes > 1) {
        movie = dir.filePath(QStringLiteral("screen-%1.mov").arg(minutes));
        if (!runFfmpeg({"-v", "error", "-y", "-stream_loop", QString::number(minutes - 1), "-i", minute, "-c", "copy",
                        "-movflags", fragments, movie},
                       600'000))
            return {};
    }
    made[minutes] = movie;
    return movie;
}

// A kept take of that hour open in the Studio: the real controller (its library, Studio
// session, player and media jobs) with the capture module's media services and project model,
// the page's edit target and its playback.
class EditorSession {
public:
    explicit EditorSession(double seconds = takeSeconds)
    {
        const QString movie = screenMovie(seconds);
        if (movie.isEmpty()) {
            failure = "ffmpeg could not make the screen movie";
            return;
        }
        std::string error;
        const RecordingCaptureModule* module = recordingCaptureModule(&error);
        if (!module) {
            failure = "no capture module: " + error;
            return;
        }
        jobs = std::make_unique<MediaJobs>();
        media.reset(module->makeMediaServices(jobs->limits().threadsPerJob));
        RecordingController::Services services;
        services.mediaJobs = jobs.get();
        services.media = media.get();
        services.studioProjects.reset(module->makeStudioProjects());
        const QString folder = dir.filePath(QStringLiteral("recordings"));
        controller = RecordingController::make(folder, account, true, std::move(services));

        entry = VelmoRecording::make(QStringLiteral("A take"), seconds, QString(), Clock::system().now());
        entry.filename = uuidText(entry.id) + QStringLiteral(".capture.mov");
        const QString capture = controller->library().pathOf(entry.filename);
        studioFolder = RecordingLibrary::studioDirectory(capture);
        takeProject(studioFolder, seconds).save(FileSystem::real());
        // The take's movies: the kept take and the Studio's screen source, the same hour, as
        // hard links (Velmo opens no symbolic link in place of its own files).
        const auto place = [&](const QString& to) {
            return ::link(QFile::encodeName(movie).constData(), QFile::encodeName(to).constData()) == 0
                   || QFile::copy(movie, to);
        };
        if (!place(capture) || !place(QDir(studioFolder).filePath(QStringLiteral("screen.mov")))) {
            failure = "cannot place the movies";
            return;
        }
        controller->library().recordings.push_back(entry);
        controller->library().persist();
        controller->studio().edit(entry.id);
        if (controller->studio().editingID() != entry.id) {
            failure =
                "the Studio session did not open: "
                + controller->studio().error().value_or(controller->status().error().value_or(QString())).toStdString();
            return;
        }
        target.emplace(*controller);
        const StudioEditorPlayback::StillMaker stills = StudioEditorPlayback::mediaStills(*jobs, media.get(), entry.id);
        playback = std::make_unique<StudioEditorPlayback>(
            controller->player(),
            [this, stills](const RecordingStudioProject& project, double seconds,
                           std::function<void(MediaOutcome<QImage>)> done) {
                stillAsked = nowNs();
                return stills(project, seconds, std::move(done));
            },
            Scheduler::main());
        QObject::connect(&controller->player(), &RecordingPlayer::statusChanged, [this] {
            if (controller->player().status() == RecordingPlayer::Status::unknown) {
                ++opened;
                openedAt = nowNs();
            } else if (controller->player().status() == RecordingPlayer::Status::ready) {
                readyAt = nowNs();
            }
        });
        // The frame at the playhead: the player tells its time right after it hands the
        // picture over.
        QObject::connect(&controller->player(), &RecordingPlayer::timeChanged, [this](double seconds) {
            if (awaitedFrame && !controller->player().frame().isNull() && std::abs(seconds - *awaitedFrame) < 0.01) {
                awaitedFrame.reset();
                frameAt = nowNs();
            }
        });
        QObject::connect(playback.get(), &StudioEditorPlayback::imageChanged, [this] {
            if (!playback->image().isNull())
                stillAt = nowNs();
        });
    }

    ~EditorSession()
    {
        playback.reset();
        target.reset();
        controller.reset();
        if (jobs)
            jobs->shutdown();
        media.reset();
    }

    const RecordingStudioProject& draft() const { return *target->draft(); }

    // Where the preview of the draft shows once loaded: the playhead, kept inside the take.
    double shownTime() const { return std::min(playback->time(), std::max(draft().duration - 0.001, 0.0)); }

    // Shows the live preview at `seconds` and waits for its frame.
    bool showLive(double seconds)
    {
        playback->setTime(seconds);
        expectFrame(shownTime());
        playback->update(draft(), false);
        return waitUntil([&] { return !awaitedFrame && !playback->loading(); }, 60);
    }
    void expectFrame(double seconds)
    {
        awaitedFrame = seconds;
        frameAt = 0;
    }

    std::string failure;
    QTemporaryDir dir;
    std::unique_ptr<MediaJobs> jobs;
    std::unique_ptr<RecordingMediaServices> media;
    test::FakeRecordingAccount account;
    std::unique_ptr<RecordingController> controller;
    VelmoRecording entry;
    QString studioFolder;
    std::optional<ControllerStudioDraftTarget> target;
    std::unique_ptr<StudioEditorPlayback> playback;

    // Items the player opened, and when (nowNs) the latest was opened and became ready.
    int opened = 0;
    qint64 openedAt = 0;
    qint64 readyAt = 0;
    // The playhead whose frame is awaited, and when it came.
    std::optional<double> awaitedFrame;
    qint64 frameAt = 0;
    // When the latest still was asked of the media jobs, and when a still was shown.
    qint64 stillAsked = 0;
    qint64 stillAt = 0;
};

} // namespace

// ---- The timeline: paint and hit-testing

namespace {

void BM_TimelinePaint(benchmark::State& state)
{
    const RecordingStudioProject project = takeProject(QStringLiteral("/tmp/timeline.studio"));
    StudioTimelineLanes lanes;
    lanes.resize(laneWidth, lanes.sizeHint().height());
    lanes.setDuration(project.duration);
    for (StudioTimelineLanes::Lane lane : StudioTimelineLanes::lanes)
        lanes.setEvents(lane, laneEvents(project, lane));
    lanes.setSelected(StudioTimelineLanes::Lane::zoom, project.zooms[hourBlocksPerLane / 2].id);
    lanes.show();
    QImage image(lanes.size(), QImage::Format_ARGB32_Premultiplied);

    // The yardstick: the track and the same blocks drawn straight, without the widget.
    std::vector<QRectF> blocks;
    for (StudioTimelineLanes::Lane lane : StudioTimelineLanes::lanes)
        for (size_t i = 0; i < lanes.events(lane).size(); ++i)
            blocks.push_back(lanes.blockRect(lane, i));
    const auto plainFrame = [&] {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 12));
        for (StudioTimelineLanes::Lane lane : StudioTimelineLanes::lanes)
            painter.drawRoundedRect(lanes.trackRect(lane), 4, 4);
        painter.setBrush(QColor(40, 110, 220, 90));
        for (const QRectF& r : blocks)
            painter.drawRoundedRect(r, 3, 3);
    };
    const auto lanesFrame = [&] {
        image.fill(Qt::transparent);
        lanes.render(&image);
    };

    // Once each first: the fonts and the painter's set-up are the page's, not the lanes'.
    lanesFrame();
    plainFrame();

    constexpr int rounds = 9;
    constexpr int framesPerRound = 40;
    std::vector<double> lanesMs;
    std::vector<double> plainMs;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            const auto measure = [&](const std::function<void()>& frame, std::vector<double>& into) {
                for (int i = 0; i < framesPerRound; ++i) {
                    QElapsedTimer timer;
                    timer.start();
                    frame();
                    benchmark::DoNotOptimize(image.constBits());
                    into.push_back(msSince(timer));
                }
            };
            if (round % 2) {
                measure(plainFrame, plainMs);
                measure(lanesFrame, lanesMs);
            } else {
                measure(lanesFrame, lanesMs);
                measure(plainFrame, plainMs);
            }
        }
    }
    report(state, "lanes_frame_ms", lanesMs);
    report(state, "plain_blocks_frame_ms", plainMs);
    state.counters["blocks"] = double(blocks.size());
}

void BM_TimelineHitTest(benchmark::State& state)
{
    const RecordingStudioProject project = takeProject(QStringLiteral("/tmp/timeline.studio"));
    StudioTimelineLanes lanes;
    lanes.resize(laneWidth, lanes.sizeHint().height());
    lanes.setDuration(project.duration);
    for (StudioTimelineLanes::Lane lane : StudioTimelineLanes::lanes)
        lanes.setEvents(lane, laneEvents(project, lane));
    lanes.show();
    QWidget bare;
    bare.resize(lanes.size());
    bare.show();
    int chosen = 0;
    QObject::connect(&lanes, &StudioTimelineLanes::chosen, [&] { ++chosen; });

    // Points on blocks of both lanes, and points on the track that no block covers.
    std::vector<QPointF> onBlocks;
    std::vector<QPointF> onTrack;
    for (StudioTimelineLanes::Lane lane : StudioTimelineLanes::lanes) {
        const QRectF track = lanes.trackRect(lane);
        for (size_t i = 0; i < lanes.events(lane).size(); ++i)
            onBlocks.push_back(lanes.blockRect(lane, i).center());
        for (double x = track.left() + 0.5; x < track.right(); x += 1) {
            const QPointF p(x, track.center().y());
            bool covered = false;
            for (size_t i = 0; i < lanes.events(lane).size() && !covered; ++i)
                covered = lanes.blockRect(lane, i).contains(p);
            if (!covered)
                onTrack.push_back(p);
        }
    }
    std::mt19937 random(61);
    const auto press = [](QWidget& widget, QPointF at) {
        QMouseEvent down(QEvent::MouseButtonPress, at, widget.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&widget, &down);
        QMouseEvent up(QEvent::MouseButtonRelease, at, widget.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                       Qt::NoModifier);
        QApplication::sendEvent(&widget, &up);
    };

    constexpr int rounds = 9;
    constexpr int eventsPerBatch = 100;
    std::vector<double> blockUs;
    std::vector<double> trackUs;
    std::vector<double> bareUs;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            const auto batch = [&](QWidget& widget, const std::vector<QPointF>& points, std::vector<double>& into) {
                std::uniform_int_distribution<size_t> pick(0, points.size() - 1);
                std::vector<QPointF> chosenPoints;
                for (int i = 0; i < eventsPerBatch; ++i)
                    chosenPoints.push_back(points[pick(random)]);
                QElapsedTimer timer;
                timer.start();
                for (const QPointF& p : chosenPoints)
                    press(widget, p);
                into.push_back(double(timer.nsecsElapsed()) / 1e3 / eventsPerBatch);
            };
            if (round % 2)
                batch(bare, onBlocks, bareUs);
            batch(lanes, onBlocks, blockUs);
            batch(lanes, onTrack, trackUs);
            if (round % 2 == 0)
                batch(bare, onBlocks, bareUs);
        }
    }
    report(state, "press_on_block_us", blockUs);
    report(state, "press_on_track_us", trackUs);
    report(state, "press_on_bare_widget_us", bareUs);
    // Every press on a block chose one; none on the empty track did.
    state.counters["chosen_per_block_press"] = double(chosen) / double(blockUs.size() * eventsPerBatch);
}

} // namespace

BENCHMARK(BM_TimelinePaint)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimelineHitTest)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- The "Zoom strength" drag and the preview's latency

namespace {

// "draft.json" being replaced or written in the Studio folder.
class DraftWrites {
public:
    explicit DraftWrites(const QString& folder)
    {
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd >= 0)
            inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_MOVED_TO | IN_CLOSE_WRITE);
    }
    ~DraftWrites()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool valid() const { return m_fd >= 0; }
    // The writes since the last call.
    int take()
    {
        int writes = 0;
        alignas(inotify_event) char buffer[8192];
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                if (e->len > 0 && std::string(e->name) == "draft.json")
                    ++writes;
                at += ssize_t(sizeof(inotify_event) + e->len);
            }
        }
        return writes;
    }

private:
    int m_fd = -1;
};

// The page's arrangement around the parts: the lanes under the preview's column, the zoom panel
// in the controls column, both redrawn from the draft the Studio session announces, and the
// preview updated once per new draft.
class EditorPage {
public:
    explicit EditorPage(EditorSession& session) : m_session(session)
    {
        window.resize(laneWidth + 340, 700);
        auto* row = new QHBoxLayout(&window);
        auto* previewColumn = new QVBoxLayout;
        previewColumn->addStretch(1);
        lanes = new StudioTimelineLanes(&window);
        previewColumn->addWidget(lanes);
        row->addLayout(previewColumn, 1);
        StudioPanelActions actions;
        actions.playhead = [&s = m_session] { return s.playback->time(); };
        actions.seek = [&s = m_session](double seconds) { s.playback->seek(seconds); };
        actions.pausePlayer = [&s = m_session] { s.controller->player().pause(); };
        actions.select = [this](const std::optional<QUuid>& id) { selected = id; };
        actions.setPicking = [](const std::optional<QString>&) {};
        panel = new StudioZoomPanel(*m_session.target, std::move(actions), &window);
        panel->setFixedWidth(300);
        row->addWidget(panel);
        showDraft();
        QObject::connect(&m_session.controller->studio(), &RecordingStudioSession::changed, &window, [this] {
            if (m_session.controller->studio().draft().get() == m_shown)
                return;
            showDraft();
            ++updates;
            m_session.playback->update(m_session.draft(), false);
        });
        window.show();
        waitUntil([&] { return window.isVisible(); }, 5);
    }

    // Selects the zoom at `index` as the timeline's block does: the panel shows it and the
    // playhead goes into it.
    void choose(size_t index)
    {
        const RecordingStudioZoom& zoom = m_session.draft().zooms[index];
        selected = zoom.id;
        lanes->setSelected(StudioTimelineLanes::Lane::zoom, zoom.id);
        panel->refresh(selected);
        m_session.playback->seek(StudioEdits::zoomEntryTime(zoom.start, zoom.end));
    }

    QSlider* strength() const { return panel->strength()->slider(); }

    QWidget window;
    StudioTimelineLanes* lanes = nullptr;
    StudioZoomPanel* panel = nullptr;
    std::optional<QUuid> selected;
    int updates = 0;

private:
    void showDraft()
    {
        m_shown = m_session.controller->studio().draft().get();
        const RecordingStudioProject& draft = m_session.draft();
        lanes->setDuration(draft.duration);
        for (StudioTimelineLanes::Lane lane : StudioTimelineLanes::lanes)
            lanes->setEvents(lane, laneEvents(draft, lane));
    }

    EditorSession& m_session;
    const StudioDraft* m_shown = nullptr;
};

// The centre of a slider's handle, in the slider.
QPoint handleCentre(QSlider* slider)
{
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.subControls = QStyle::SC_None;
    option.activeSubControls = QStyle::SC_None;
    option.orientation = slider->orientation();
    option.maximum = slider->maximum();
    option.minimum = slider->minimum();
    option.tickPosition = slider->tickPosition();
    option.tickInterval = slider->tickInterval();
    option.upsideDown = slider->invertedAppearance() != (option.direction == Qt::RightToLeft);
    option.direction = Qt::LeftToRight;
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    option.singleStep = slider->singleStep();
    option.pageStep = slider->pageStep();
    return slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider).center();
}

struct DragFigures {
    std::vector<double> frameMs;
    std::vector<double> frameCpuMs;
    int edits = 0;
};

// A drag of the slider's handle for two seconds at the display's rate: to the left end in the
// first third, then to the right end. Each frame's main-thread time is the move's handling and
// what the event loop then runs before the next frame is due (the announcements, the repaint).
DragFigures drag(QSlider* slider, const std::function<int()>& edits)
{
    DragFigures figures;
    const QPoint start = handleCentre(slider);
    const int left = 0;
    const int right = slider->width();
    const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(at), QPointF(slider->mapToGlobal(at)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(slider, &event);
    };
    const int before = edits();
    send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    const int frames = int(dragSeconds * displayRate);
    QElapsedTimer clock;
    clock.start();
    for (int k = 1; k <= frames; ++k) {
        runUntil(clock, k * 1000 / displayRate);
        const double f = double(k) / frames;
        const int x = f < 1.0 / 3 ? int(start.x() + (left - start.x()) * f * 3)
                                  : int(left + (right + 10 - left) * (f - 1.0 / 3) * 1.5);
        QElapsedTimer timer;
        timer.start();
        const double cpu = threadCpuMs();
        send(QEvent::MouseMove, QPoint(x, start.y()), Qt::NoButton, Qt::LeftButton);
        QCoreApplication::processEvents();
        figures.frameMs.push_back(msSince(timer));
        figures.frameCpuMs.push_back(threadCpuMs() - cpu);
    }
    send(QEvent::MouseButtonRelease, QPoint(right + 10, start.y()), Qt::LeftButton, Qt::NoButton);
    figures.edits = edits() - before;
    return figures;
}

void BM_ZoomStrengthDrag(benchmark::State& state)
{
    EditorSession session;
    if (!session.failure.empty()) {
        state.SkipWithError(session.failure.c_str());
        return;
    }
    EditorPage page(session);
    page.choose(hourBlocksPerLane / 2);
    if (!session.showLive(session.playback->time())) {
        state.SkipWithError("the live preview did not show");
        return;
    }
    DraftWrites writes(session.studioFolder);
    if (!writes.valid()) {
        state.SkipWithError("no inotify");
        return;
    }
    // The yardstick: the same drag on a slider of the same width that nothing listens to.
    QWidget bareWindow;
    auto* bareColumn = new QVBoxLayout(&bareWindow);
    auto* bare = new ValueSlider(QStringLiteral("Zoom strength"), &bareWindow);
    bare->setRange(1, 2.2);
    bareColumn->addWidget(bare);
    bareWindow.resize(300, 80);
    bareWindow.show();
    int bareMoves = 0;
    QObject::connect(bare, &ValueSlider::moved, [&] { ++bareMoves; });

    constexpr int rounds = 5;
    // What one copy of the draft costs, made and let go: the edit path copies it once per edit
    // and the preview's wait keeps a copy of its own.
    std::vector<double> copyMs;
    for (int i = 0; i < 9; ++i) {
        QElapsedTimer timer;
        timer.start();
        {
            const RecordingStudioProject copy = session.draft();
            benchmark::DoNotOptimize(copy.events.data());
        }
        copyMs.push_back(msSince(timer));
    }

    // What the preview's share of an edit costs the main thread: an update that replaces the
    // waiting one, and the event loop's turn that lets the older wait go.
    std::vector<double> updateMs;
    for (int i = 0; i < 20; ++i) {
        QElapsedTimer timer;
        timer.start();
        session.playback->update(session.draft(), false);
        QCoreApplication::processEvents();
        updateMs.push_back(msSince(timer));
    }
    if (!session.showLive(session.playback->time())) {
        state.SkipWithError("the live preview did not come back");
        return;
    }

    std::vector<double> editMs, editCpuMs, bareMs, toFrameMs, builtAfterEditMs, buildsPerDrag, writesPerDrag;
    std::vector<double> editsPerDrag;
    std::string failure;
    for (auto _ : state) {
        for (int round = 0; round < rounds && failure.empty(); ++round) {
            const auto yardstick = [&] {
                bare->setValue(1.65, QString());
                const std::vector<double> f = drag(bare->slider(), [&] { return bareMoves; }).frameMs;
                bareMs.insert(bareMs.end(), f.begin(), f.end());
            };
            if (round % 2 == 1)
                yardstick();
            writes.take();
            const int openedBefore = session.opened;
            qint64 lastEdit = 0;
            const QMetaObject::Connection edited =
                QObject::connect(page.panel->strength(), &ValueSlider::moved, [&] { lastEdit = nowNs(); });
            const DragFigures figures = drag(page.strength(), [&] { return page.updates; });
            QObject::disconnect(edited);
            session.expectFrame(session.shownTime());
            if (!waitUntil([&] { return !session.awaitedFrame && !session.playback->loading(); }, 30)) {
                failure = "the preview did not come back after the drag";
                break;
            }
            const qint64 frame = session.frameAt;
            const qint64 openedAt = session.openedAt;
            // The draft's write comes 350 ms after the last edit; anything later is counted too.
            waitUntil([] { return false; }, 0.8);
            editMs.insert(editMs.end(), figures.frameMs.begin(), figures.frameMs.end());
            editCpuMs.insert(editCpuMs.end(), figures.frameCpuMs.begin(), figures.frameCpuMs.end());
            editsPerDrag.push_back(figures.edits);
            toFrameMs.push_back(double(frame - lastEdit) / 1e6);
            builtAfterEditMs.push_back(double(openedAt - lastEdit) / 1e6);
            buildsPerDrag.push_back(session.opened - openedBefore);
            writesPerDrag.push_back(writes.take());
            if (page.panel->strength()->valueText() != QStringLiteral("2.20×"))
                failure = "the drag did not end at 2.20×";
            if (round % 2 == 0)
                yardstick();
        }
    }
    if (!failure.empty()) {
        state.SkipWithError(failure.c_str());
        return;
    }
    report(state, "edit_main_thread_ms", editMs);
    report(state, "edit_main_thread_cpu_ms", editCpuMs);
    report(state, "bare_slider_move_ms", bareMs);
    report(state, "edits_per_drag", editsPerDrag);
    report(state, "previews_built_per_drag", buildsPerDrag);
    report(state, "preview_built_after_last_edit_ms", builtAfterEditMs);
    report(state, "draft_copy_ms", copyMs);
    report(state, "preview_update_ms", updateMs);
    report(state, "draft_writes_per_drag", writesPerDrag);
    report(state, "last_edit_to_frame_ms", toFrameMs);
}

void BM_EditToFrame(benchmark::State& state)
{
    const double seconds = double(state.range(0));
    EditorSession session(seconds);
    if (!session.failure.empty()) {
        state.SkipWithError(session.failure.c_str());
        return;
    }
    EditorPage page(session);
    page.choose(0);
    if (!session.showLive(session.playback->time())) {
        state.SkipWithError("the live preview did not show");
        return;
    }
    const QString movie = QDir(session.studioFolder).filePath(QStringLiteral("screen.mov"));

    // What writing the whole project out costs, which a live load no longer does on the main
    // thread (the interactions' text is made once).
    QElapsedTimer dumpTimer;
    dumpTimer.start();
    const QByteArray text = json::dump(studioProjectToJson(session.draft()));
    const double projectTextMs = msSince(dumpTimer);

    constexpr int rounds = 7;
    std::mt19937 random(15105);
    std::uniform_real_distribution<double> anywhere(seconds * 0.1, seconds * 0.9);
    std::vector<double> liveMs, liveWaitMs, liveOpenMs, liveFrameMs;
    std::vector<double> stillTotalMs, stillWaitMs, stillJobMs;
    std::vector<double> ffmpegMs;
    std::string failure;
    for (auto _ : state) {
        for (int round = 0; round < rounds && failure.empty(); ++round) {
            const double at = anywhere(random);
            const auto yardstick = [&] {
                QElapsedTimer timer;
                timer.start();
                if (!runFfmpeg({"-v", "quiet", "-threads", "2", "-ss", QString::number(at, 'f', 3), "-i", movie,
                                "-frames:v", "1", "-f", "null", "-"},
                               60'000))
                    failure = "ffmpeg could not decode the frame";
                ffmpegMs.push_back(msSince(timer));
            };
            if (round % 2 == 1)
                yardstick();

            // An edit at a playhead somewhere in the hour: the key that moves the strength.
            session.expectFrame(at);
            session.playback->seek(at);
            if (!waitUntil([&] { return !session.awaitedFrame; }, 30)) {
                failure = "no picture at the playhead";
                break;
            }
            session.expectFrame(session.shownTime());
            const qint64 edit = nowNs();
            QKeyEvent key(QEvent::KeyPress, round % 2 ? Qt::Key_Left : Qt::Key_Right, Qt::NoModifier);
            QApplication::sendEvent(page.strength(), &key);
            if (!waitUntil([&] { return !session.awaitedFrame && !session.playback->loading(); }, 30)) {
                failure = "the live preview did not show after the edit";
                break;
            }
            const qint64 opened = session.openedAt;
            const qint64 ready = session.readyAt;
            const qint64 frame = session.frameAt;
            liveMs.push_back(double(frame - edit) / 1e6);
            liveWaitMs.push_back(double(opened - edit) / 1e6);
            liveOpenMs.push_back(double(ready - opened) / 1e6);
            liveFrameMs.push_back(double(frame - ready) / 1e6);

            // Picking: the playhead moved, and the page asks for the still there.
            session.stillAt = 0;
            const qint64 change = nowNs();
            session.playback->seek(std::min(at + 1.5, seconds - 1));
            session.playback->update(session.draft(), true);
            if (!waitUntil([&] { return session.stillAt != 0 && !session.playback->loading(); }, 30)) {
                failure = "the still did not show";
                break;
            }
            const qint64 asked = session.stillAsked;
            const qint64 shown = session.stillAt;
            stillTotalMs.push_back(double(shown - change) / 1e6);
            stillWaitMs.push_back(double(asked - change) / 1e6);
            stillJobMs.push_back(double(shown - asked) / 1e6);
            if (session.playback->error())
                failure = "the preview failed: " + session.playback->error()->toStdString();
            // Back to the live preview for the next round.
            if (!session.showLive(session.playback->time()))
                failure = "the live preview did not come back";

            if (round % 2 == 0)
                yardstick();
        }
    }
    if (!failure.empty()) {
        state.SkipWithError(failure.c_str());
        return;
    }
    report(state, "live_edit_to_frame_ms", liveMs);
    report(state, "live_wait_ms", liveWaitMs);
    report(state, "live_item_open_ms", liveOpenMs);
    report(state, "live_seek_and_compose_ms", liveFrameMs);
    report(state, "still_change_to_shown_ms", stillTotalMs);
    report(state, "still_wait_ms", stillWaitMs);
    report(state, "still_job_ms", stillJobMs);
    report(state, "ffmpeg_one_frame_ms", ffmpegMs);
    state.counters["whole_project_text_ms"] = projectTextMs;
    state.counters["project_MB"] = double(text.size()) / 1e6;
}

} // namespace

BENCHMARK(BM_ZoomStrengthDrag)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EditToFrame)
    ->ArgName("take_s")
    ->Arg(60)
    ->Arg(3600)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
