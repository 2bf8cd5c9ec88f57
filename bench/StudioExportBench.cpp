// The Studio export against the ffmpeg command line, on the cores the program was started
// with (`taskset -c 0,1 build/bench/StudioExportBench`), each round running the case and then
// its yardstick:
// - the Studio export of a 30 s 1920 × 1080 screen-like source (text, panels, a line being
//   typed, a moving window; a sine) with the cursor's own image along its path, three clicks
//   and a zoom on each, beside the one ffmpeg command that does comparable work: decoding, a
//   crop and a scale for each zoom, the cursor image laid over along the same path, x264 with
//   the same settings (veryfast, CRF 23 within 6 Mbit/s peaks, no B-frames, key frames every
//   60 frames), AAC at 128 kbit/s and the index in front. Figures: CPU seconds per output
//   second of each (medians of the rounds), their ratio and each round's own, and the bit
//   rates.
// - `style:1`, the style a new take has (the Studio frame, the smoothed cursor at 1.5 × its
//   size, click highlights and motion blur): what a user who exports a take unchanged pays.
// - `style:0`, without the Studio frame and motion blur and with the cursor at its own size,
//   which the command has counterparts for: also the PSNR of Y, U and V of both against the
//   source where neither is zoomed (1 s to 5 s). The command switches its crops at once where
//   the export eases into each zoom and out of it over 0.8 s: those moving frames cost the
//   export's file most of the bits it has above the command's.
// With VELMO_EXPORT_BENCH_KEEP naming a folder, each case's last export is kept there as
// `style-N.mp4`, so that a change to the export can be compared with what it made before
// (`ffmpeg -i before.mp4 -i after.mp4 -lavfi psnr -f null -`).
// The share-ready MP4 of a take without Studio effects (the copy road and the encoding road)
// is measured by ShareMP4Bench.
#include "BenchCores.h"
#include "ProcessCpu.h"
#include "SyntheticMovie.h"

#include "media/MovieTranscoder.h"
#include "studio/RecordingStudioExporter.h"
#include "studio/RecordingStudioProject.h"

#include <benchmark/benchmark.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QBuffer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace velmo;
using namespace velmo::test;

namespace {

double wallSeconds(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A 30 s 1920 × 1080 take of a screen: its source as a capture writes it, the cursor's image,
// and a project with the cursor along a wandering path and three zooms, each on a click.
struct ScreenTake {
    static constexpr double seconds = 30;
    static constexpr int width = 1920;
    static constexpr int height = 1080;
    // The zooms: from `start` to `end`, 1.8 × on (0.3, 0.6) (y upward), as the crop
    // 1066 × 600 at (43, 132) in rows.
    static constexpr std::array<double, 3> clicks{6.0, 14.0, 22.0};
    static constexpr double zoomScale = 1.8;
    static constexpr int cursorSide = 32;

    QTemporaryDir dir;
    QString folder;
    QString cursorFile;
    RecordingStudioProject project;
    QString error;

    static double cursorX(double t) { return 0.5 + 0.4 * std::sin(t * 10 / 23); }
    static double cursorY(double t) { return 0.5 + 0.4 * std::cos(t * 10 / 31); }

    ScreenTake()
    {
        folder = dir.filePath(QStringLiteral("take.studio"));
        QDir().mkpath(folder);
        // A desktop: a light window with a title bar, a side bar, lines of text, a line being
        // typed, and a small dark window moving across.
        QStringList lines;
        for (int i = 0; i < 24; ++i)
            lines << QStringLiteral("drawtext=fontfile=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf:fontsize=22:"
                                    "fontcolor=0x202124:x=380:y=%1:text='Line %2 of the notes the user keeps "
                                    "editing while the take runs (%3)'")
                         .arg(110 + i * 36)
                         .arg(i + 1)
                         .arg(i % 3 == 0 ? QStringLiteral("done") : QStringLiteral("open"));
        const QString pictures =
            QStringLiteral("color=c=0xf3f4f6:s=1920x1080:r=30:d=%1,"
                           "drawbox=x=0:y=0:w=1920:h=64:color=0x2b4c7e:t=fill,"
                           "drawbox=x=0:y=64:w=340:h=1016:color=0xe1e6ef:t=fill,"
                           "drawbox=x=24:y=120:w=292:h=40:color=0x4f7cd1:t=fill,"
                           "drawbox=x=1500:y=900:w=360:h=120:color=0xd9534f:t=fill,")
                .arg(seconds)
            + lines.join(QLatin1Char(','))
            + QStringLiteral(",drawtext=fontfile=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf:fontsize=22:"
                             "fontcolor=0x1a73e8:x=380:y=1000:text='Typing at %{eif\\:t*4\\:d} characters',"
                             "drawbox=x='mod(t*60\\,1400)+360':y=640:w=300:h=180:color=0x263238:t=fill");
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                      QStringLiteral("lavfi"), QStringLiteral("-i"), pictures, QStringLiteral("-f"),
                      QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("sine=f=440:sample_rate=48000:d=%1").arg(seconds), QStringLiteral("-c:v"),
                      QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("veryfast"),
                      QStringLiteral("-bf"), QStringLiteral("0"), QStringLiteral("-g"), QStringLiteral("30"),
                      QStringLiteral("-b:v"), QStringLiteral("6M"), QStringLiteral("-pix_fmt"),
                      QStringLiteral("yuv420p"), QStringLiteral("-colorspace"), QStringLiteral("bt709"),
                      QStringLiteral("-color_primaries"), QStringLiteral("bt709"), QStringLiteral("-color_trc"),
                      QStringLiteral("bt709"), QStringLiteral("-c:a"), QStringLiteral("aac"), screen()});
        if (!ffmpeg.waitForFinished(-1) || ffmpeg.exitCode() != 0) {
            error = QString::fromUtf8(ffmpeg.readAllStandardError());
            return;
        }

        // The cursor's image: a black arrow with a white edge, its tip the hot spot.
        QImage cursor(cursorSide, cursorSide, QImage::Format_ARGB32_Premultiplied);
        cursor.fill(Qt::transparent);
        {
            QPainter painter(&cursor);
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath arrow;
            arrow.moveTo(2, 2);
            arrow.lineTo(2, 26);
            arrow.lineTo(8, 20);
            arrow.lineTo(13, 30);
            arrow.lineTo(17, 28);
            arrow.lineTo(12, 19);
            arrow.lineTo(20, 19);
            arrow.closeSubpath();
            painter.setPen(QPen(Qt::white, 2));
            painter.setBrush(Qt::black);
            painter.drawPath(arrow);
        }
        QByteArray png;
        {
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            cursor.save(&buffer, "PNG");
        }
        const QString id = QString::fromLatin1(QCryptographicHash::hash(png, QCryptographicHash::Sha256).toHex());
        const QString cursorName = QStringLiteral("cursor-%1.png").arg(id);
        cursorFile = folder + QLatin1Char('/') + cursorName;
        QFile file(cursorFile);
        if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size()) {
            error = QStringLiteral("cannot write the cursor image");
            return;
        }
        file.close();

        project.directoryURL = QUrl::fromLocalFile(folder + QLatin1Char('/'));
        project.duration = seconds;
        project.width = width;
        project.height = height;
        project.isComplete = true;
        project.effectsAppliedAfterRecording = true;
        // The style of a new take; the plain case strips what the command cannot do.
        project.style = RecordingStudioStyle{};
        project.cursorAssets = std::map<QString, RecordingStudioCursorAsset>{
            {id, {cursorName, {double(cursorSide), double(cursorSide)}, {2, 2}}}};
        std::vector<RecordingStudioEvent> events;
        for (int i = 0; i <= int(seconds * 30); ++i) {
            RecordingStudioEvent move;
            move.kind = RecordingStudioEvent::Kind::cursor;
            move.time = i / 30.0;
            move.point = StudioPoint{cursorX(move.time), cursorY(move.time)};
            move.cursorAssetID = id;
            events.push_back(move);
        }
        for (const double at : clicks) {
            RecordingStudioEvent click;
            click.kind = RecordingStudioEvent::Kind::click;
            click.time = at;
            click.point = StudioPoint{0.3, 0.6};
            events.push_back(click);
            RecordingStudioZoom zoom;
            zoom.start = at - 0.5;
            zoom.end = at + 5;
            zoom.x = 0.3;
            zoom.y = 0.6;
            zoom.scale = zoomScale;
            project.zooms.push_back(zoom);
        }
        std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.time < b.time; });
        for (const RecordingStudioEvent& event : events)
            project.events.push_back(event);
    }

    QString screen() const { return folder + QStringLiteral("/screen.mov"); }

    // The one ffmpeg command for the same film: the cursor image laid over along the path, the
    // zooms as crops switched at their starts and ends and scaled back to the full size (a
    // crop of the full size passes through; the cursor is laid over first, since the scaler
    // hands a crop's changed size on to a later overlay unscaled), the sound as AAC.
    QStringList ffmpegCommand(const QString& output) const
    {
        const int cropWidth = int(width / zoomScale) & ~1;
        const int cropHeight = int(height / zoomScale) & ~1;
        const int cropX = std::clamp(int(0.3 * width) - cropWidth / 2, 0, width - cropWidth);
        const int cropY = std::clamp(int((1 - 0.6) * height) - cropHeight / 2, 0, height - cropHeight);
        QStringList commands;
        for (const double at : clicks) {
            commands << QStringLiteral("%1 crop w %2\\, crop h %3\\, crop x %4\\, crop y %5")
                            .arg(at - 0.5)
                            .arg(cropWidth)
                            .arg(cropHeight)
                            .arg(cropX)
                            .arg(cropY);
            commands << QStringLiteral("%1 crop w %2\\, crop h %3\\, crop x 0\\, crop y 0")
                            .arg(at + 5)
                            .arg(width)
                            .arg(height);
        }
        const QString graph =
            QStringLiteral("[0:v][1:v]overlay=x='W*(0.5+0.4*sin(t*10/23))-2':y='H*(0.5-0.4*cos(t*10/31))-2':"
                           "shortest=1,sendcmd=c='%1',crop=%2:%3:0:0,scale=%2:%3:flags=bicubic,format=yuv420p[v]")
                .arg(commands.join(QLatin1Char(';')))
                .arg(width)
                .arg(height);
        return {QStringLiteral("-threads"),
                QStringLiteral("2"),
                QStringLiteral("-i"),
                screen(),
                QStringLiteral("-loop"),
                QStringLiteral("1"),
                QStringLiteral("-framerate"),
                QStringLiteral("30"),
                QStringLiteral("-i"),
                cursorFile,
                QStringLiteral("-filter_complex"),
                graph,
                QStringLiteral("-map"),
                QStringLiteral("[v]"),
                QStringLiteral("-map"),
                QStringLiteral("0:a"),
                QStringLiteral("-c:v"),
                QStringLiteral("libx264"),
                QStringLiteral("-preset"),
                QStringLiteral("veryfast"),
                QStringLiteral("-bf"),
                QStringLiteral("0"),
                QStringLiteral("-g"),
                QStringLiteral("60"),
                QStringLiteral("-crf"),
                QStringLiteral("23"),
                QStringLiteral("-maxrate"),
                QStringLiteral("6M"),
                QStringLiteral("-bufsize"),
                QStringLiteral("12M"),
                QStringLiteral("-threads"),
                QStringLiteral("2"),
                QStringLiteral("-c:a"),
                QStringLiteral("aac"),
                QStringLiteral("-b:a"),
                QStringLiteral("128k"),
                QStringLiteral("-movflags"),
                QStringLiteral("+faststart"),
                output};
    }
};

// PSNR of Y, U and V of `movie` against `source` from 1 s to 5 s, where neither is zoomed.
std::optional<std::array<double, 3>> unzoomedPsnr(const QString& movie, const QString& source)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("info"), QStringLiteral("-nostats"), QStringLiteral("-i"), movie,
                  QStringLiteral("-i"), source, QStringLiteral("-lavfi"),
                  QStringLiteral("[0:v]trim=1:5,setpts=PTS-STARTPTS[a];[1:v]trim=1:5,setpts=PTS-STARTPTS[b];[a][b]psnr"),
                  QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
    if (!ffmpeg.waitForFinished(-1) || ffmpeg.exitCode() != 0)
        return std::nullopt;
    static const QRegularExpression line(QStringLiteral("PSNR y:([0-9.inf]+) u:([0-9.inf]+) v:([0-9.inf]+)"));
    const QRegularExpressionMatch match = line.match(QString::fromUtf8(ffmpeg.readAllStandardError()));
    if (!match.hasMatch())
        return std::nullopt;
    return std::array<double, 3>{match.captured(1).toDouble(), match.captured(2).toDouble(),
                                 match.captured(3).toDouble()};
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double kilobitsPerSecond(const QString& path, double seconds)
{
    return double(QFileInfo(path).size()) * 8 / 1000 / seconds;
}

void BM_StudioExportAgainstOneFfmpegCommand(benchmark::State& state)
{
    static std::unique_ptr<ScreenTake> made;
    if (!made)
        made = std::make_unique<ScreenTake>();
    ScreenTake& take = *made;
    if (!take.error.isEmpty()) {
        state.SkipWithError(take.error.toUtf8().constData());
        return;
    }
    RecordingStudioProject project = take.project;
    const bool newTake = state.range(0) != 0;
    if (!newTake) {
        project.style.frame = false;
        project.style.motionBlur = false;
        project.style.smoothCursor = false;
        // The cursor at its own size, as the command lays it over.
        project.style.cursorScale = 1;
    }
    const Cores cores(2);
    const QString ours = take.dir.filePath(QStringLiteral("ours.mp4"));
    const QString theirs = take.dir.filePath(QStringLiteral("theirs.mp4"));
    std::vector<double> ourCpu;
    std::vector<double> theirCpu;
    std::vector<double> ourWall;
    for (auto _ : state) {
        const double cpuBefore = cpuSeconds(RUSAGE_SELF);
        const double wall = wallSeconds([&] { RecordingStudioExporter::exportProject(project, ours, {}, {}, 2); });
        ourCpu.push_back(cpuSeconds(RUSAGE_SELF) - cpuBefore);
        ourWall.push_back(wall);
        state.SetIterationTime(wall);
        const double childrenBefore = cpuSeconds(RUSAGE_CHILDREN);
        QString error;
        if (!runFfmpeg(take.ffmpegCommand(theirs), error)) {
            state.SkipWithError(error.toUtf8().constData());
            return;
        }
        theirCpu.push_back(cpuSeconds(RUSAGE_CHILDREN) - childrenBefore);
    }
    const double ourCpuPerSecond = median(ourCpu) / ScreenTake::seconds;
    const double theirCpuPerSecond = median(theirCpu) / ScreenTake::seconds;
    state.counters["cpu_per_s"] = ourCpuPerSecond;
    state.counters["ffmpeg_cpu_per_s"] = theirCpuPerSecond;
    state.counters["cpu_ratio"] = ourCpuPerSecond / theirCpuPerSecond;
    // Each round's own ratio, the export beside the command that ran right after it.
    for (size_t i = 0; i < ourCpu.size(); ++i)
        state.counters["cpu_ratio_round" + std::to_string(i + 1)] = ourCpu[i] / theirCpu[i];
    state.counters["realtime"] = ScreenTake::seconds / median(ourWall);
    state.counters["kbit_s"] = kilobitsPerSecond(ours, ScreenTake::seconds);
    state.counters["ffmpeg_kbit_s"] = kilobitsPerSecond(theirs, ScreenTake::seconds);
    if (const QByteArray keep = qgetenv("VELMO_EXPORT_BENCH_KEEP"); !keep.isEmpty()) {
        const QString kept = QDir(QString::fromLocal8Bit(keep)).filePath(QStringLiteral("style-%1.mp4").arg(state.range(0)));
        QFile::remove(kept);
        QFile::copy(ours, kept);
    }
    if (newTake)
        return; // the Studio frame lays the picture smaller: no longer the source, pixel for pixel
    const auto ourPsnr = unzoomedPsnr(ours, take.screen());
    const auto theirPsnr = unzoomedPsnr(theirs, take.screen());
    if (ourPsnr && theirPsnr) {
        state.counters["psnr_y"] = (*ourPsnr)[0];
        state.counters["psnr_u"] = (*ourPsnr)[1];
        state.counters["psnr_v"] = (*ourPsnr)[2];
        state.counters["ffmpeg_psnr_y"] = (*theirPsnr)[0];
        state.counters["ffmpeg_psnr_u"] = (*theirPsnr)[1];
        state.counters["ffmpeg_psnr_v"] = (*theirPsnr)[2];
    }
}

} // namespace

BENCHMARK(BM_StudioExportAgainstOneFfmpegCommand)
    ->ArgName("style")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
