// The share-ready MP4 against the ffmpeg command line, on the cores the program was started
// with (`taskset -c 6,7 build/bench/StudioExportBench`), each round running the case and then
// its yardstick:
// - the Studio export of a 60 s project (a 2494 × 1620 screen source at 12 Mbit/s with a sine,
//   a 640 × 480 camera, the Studio frame, the camera bubble, the cursor and three zooms) beside
//   the two ffmpeg commands that do the same work (render, then encode for sharing); once on
//   moving pictures (testsrc2) and once on a screen-like source (a still pattern and a moving
//   pointer), whose export must keep up with real time;
// - makeMP4's 1920 × 1080 road (two sound tracks summed) beside ffmpeg's scale to fit;
// - makeMP4's copy of a 40 MB capture.
// Figures: seconds of wall time of each, and the case's time over the yardstick's.
#include "BenchCores.h"
#include "SyntheticMovie.h"

#include "capturemodule/ScreenRecorder.h"
#include "media/MovieTranscoder.h"
#include "studio/RecordingStudioExporter.h"
#include "studio/RecordingStudioProject.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

using namespace velmo;
using namespace velmo::test;

namespace {

constexpr double projectSeconds = 60;

double wallSeconds(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A command line's words (the paths in it have no spaces).
QStringList words(const QString& line)
{
    return line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

bool runFfmpeg(const QStringList& arguments, QString& error)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")} + arguments);
    if (!ffmpeg.waitForFinished(-1) || ffmpeg.exitCode() != 0) {
        error = QString::fromUtf8(ffmpeg.readAllStandardError());
        return false;
    }
    return true;
}

// Runs the case, then its yardstick, in each round of `state`: their mean wall times in
// seconds, or nothing once the yardstick failed (the run says why).
std::optional<std::pair<double, double>> interleaved(benchmark::State& state, const std::function<void()>& ours,
                                                     const std::function<bool(QString& error)>& yardstick)
{
    double caseSeconds = 0;
    double yardstickSeconds = 0;
    int rounds = 0;
    for (auto _ : state) {
        caseSeconds += wallSeconds(ours);
        QString error;
        bool ran = true;
        yardstickSeconds += wallSeconds([&] { ran = yardstick(error); });
        if (!ran) {
            state.SkipWithError(error.toUtf8().constData());
            return std::nullopt;
        }
        ++rounds;
        state.SetIterationTime(caseSeconds / rounds);
    }
    return std::pair{caseSeconds / rounds, yardstickSeconds / rounds};
}

// A take's Studio folder: its screen and camera sources and a project that uses everything.
struct StudioTake {
    QTemporaryDir dir;
    QString folder;
    RecordingStudioProject project;

    explicit StudioTake(const QString& pictures)
    {
        folder = dir.filePath(QStringLiteral("take.studio"));
        QDir().mkpath(folder);
        SyntheticMovie screen;
        screen.width = 2494;
        screen.height = 1620;
        screen.seconds = projectSeconds;
        screen.videoBitRate = 12000000;
        screen.pictures = pictures;
        writeSyntheticMovie(folder + QStringLiteral("/screen.mov"), screen);
        SyntheticMovie camera;
        camera.width = 640;
        camera.height = 480;
        camera.seconds = projectSeconds;
        camera.audio = false;
        writeSyntheticMovie(folder + QStringLiteral("/camera.mov"), camera);

        project.directoryURL = QUrl::fromLocalFile(folder + QLatin1Char('/'));
        project.duration = projectSeconds;
        project.width = 1920;
        project.height = 1080;
        project.cameraFilename = QStringLiteral("camera.mov");
        project.isComplete = true;
        project.effectsAppliedAfterRecording = true;
        project.style.autoZoom = false;
        // The pointer wanders over the screen all the time; three zooms follow three clicks.
        for (int i = 0; i <= int(projectSeconds * 10); ++i) {
            RecordingStudioEvent move;
            move.kind = RecordingStudioEvent::Kind::cursor;
            move.time = i / 10.0;
            move.point = StudioPoint{0.5 + 0.4 * std::sin(i / 23.0), 0.5 + 0.4 * std::cos(i / 31.0)};
            project.events.push_back(move);
        }
        for (const double at : {8.0, 25.0, 44.0}) {
            RecordingStudioEvent click;
            click.kind = RecordingStudioEvent::Kind::click;
            click.time = at;
            click.point = StudioPoint{0.3, 0.6};
            project.events.push_back(click);
            RecordingStudioZoom zoom;
            zoom.start = at - 0.5;
            zoom.end = at + 5;
            zoom.x = 0.3;
            zoom.y = 0.6;
            zoom.scale = 1.8;
            project.zooms.push_back(zoom);
        }
    }

    QString screen() const { return folder + QStringLiteral("/screen.mov"); }
    QString camera() const { return folder + QStringLiteral("/camera.mov"); }
};

StudioTake& take(bool screenLike)
{
    static std::unique_ptr<StudioTake> moving;
    static std::unique_ptr<StudioTake> still;
    std::unique_ptr<StudioTake>& made = screenLike ? still : moving;
    if (!made)
        made = std::make_unique<StudioTake>(screenLike ? QStringLiteral("smptebars") : QStringLiteral("testsrc2"));
    return *made;
}

void BM_StudioExportAgainstFfmpeg(benchmark::State& state)
{
    const bool screenLike = state.range(0) != 0;
    StudioTake& source = take(screenLike);
    const Cores cores(2);
    const QString render = source.dir.filePath(QStringLiteral("render.mov"));
    const QString result = source.dir.filePath(QStringLiteral("result.mp4"));
    const auto times = interleaved(
        state,
        [&] {
            RecordingStudioExporter::exportProject(source.project, source.dir.filePath(QStringLiteral("export.mp4")),
                                                   {}, {}, 2);
        },
        [&](QString& error) {
            return runFfmpeg(words(QStringLiteral("-threads 2 -i %1 -i %2 -filter_complex "
                                                  "color=c=0x303a60:s=1920x1080:r=30[bg];[0:v]scale=1766:-2[s];[1:v]"
                                                  "scale=216:216[c];[bg][s]overlay=(W-w)/2:(H-h)/2:shortest=1[b];[b][c]"
                                                  "overlay=W-w-46:H-h-46,format=yuv420p -an -c:v libx264 -preset "
                                                  "veryfast -bf 0 -g 60 -b:v 6M -threads 2 %3")
                                       .arg(source.screen(), source.camera(), render)),
                             error)
                   && runFfmpeg(words(QStringLiteral("-threads 2 -i %1 -i %2 -map 0:v -map 1:a -c:v libx264 -preset "
                                                     "veryfast -bf 0 -g 60 -crf 23 -maxrate 6M -bufsize 12M -c:a aac "
                                                     "-b:a 128k -movflags +faststart -fs 52427776 %3")
                                          .arg(render, source.screen(), result)),
                                error);
        });
    if (!times)
        return;
    state.counters["export_s"] = times->first;
    state.counters["ffmpeg_s"] = times->second;
    state.counters["ratio"] = times->first / times->second;
    state.counters["realtime"] = projectSeconds / times->first;
}

void BM_ShareEncodingAgainstFfmpeg(benchmark::State& state)
{
    static std::unique_ptr<QTemporaryDir> dir;
    if (!dir) {
        dir = std::make_unique<QTemporaryDir>();
        SyntheticMovie capture;
        capture.width = 2494;
        capture.height = 1620;
        capture.seconds = 30;
        capture.videoBitRate = 12000000;
        capture.silentAudioTracks = 1;
        writeSyntheticMovie(dir->filePath(QStringLiteral("take.mov")), capture);
    }
    const QString source = dir->filePath(QStringLiteral("take.mov"));
    const Cores cores(2);
    const auto times = interleaved(
        state,
        [&] { ScreenRecorder::makeMP4(source, dir->filePath(QStringLiteral("ours.mp4")), false, {}, {}, {}, 2); },
        [&](QString& error) {
            return runFfmpeg(words(QStringLiteral("-threads 2 -i %1 -filter_complex "
                                                  "[0:a:0][0:a:1]amix=inputs=2:normalize=0[a] -map 0:v -map [a] -vf "
                                                  "scale=w=1920:h=1080:force_original_aspect_ratio=decrease:force_"
                                                  "divisible_by=2 -c:v libx264 -preset veryfast -bf 0 -g 60 -crf 23 "
                                                  "-maxrate 6M -bufsize 12M -threads 2 -c:a aac -b:a 128k -movflags "
                                                  "+faststart %2")
                                       .arg(source, dir->filePath(QStringLiteral("theirs.mp4")))),
                             error);
        });
    if (!times)
        return;
    state.counters["ours_s"] = times->first;
    state.counters["ffmpeg_s"] = times->second;
    state.counters["speed_vs_ffmpeg"] = times->second / times->first;
}

void BM_CopyOfA40MBCapture(benchmark::State& state)
{
    static std::unique_ptr<QTemporaryDir> dir;
    if (!dir) {
        dir = std::make_unique<QTemporaryDir>();
        SyntheticMovie capture;
        capture.width = 1920;
        capture.height = 1080;
        capture.seconds = 52;
        capture.videoBitRate = 6000000;
        writeSyntheticMovie(dir->filePath(QStringLiteral("take.mov")), capture);
    }
    const QString source = dir->filePath(QStringLiteral("take.mov"));
    const Cores cores(2);
    for (auto _ : state) {
        const double seconds = wallSeconds(
            [&] { ScreenRecorder::makeMP4(source, dir->filePath(QStringLiteral("copy.mp4")), false, {}, {}, {}); });
        state.SetIterationTime(seconds);
    }
    state.counters["capture_MB"] = double(QFileInfo(source).size()) / 1e6;
}

} // namespace

BENCHMARK(BM_StudioExportAgainstFfmpeg)
    ->ArgName("screenLike")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_ShareEncodingAgainstFfmpeg)->Iterations(3)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_CopyOfA40MBCapture)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
