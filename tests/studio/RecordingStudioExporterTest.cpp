#include "studio/RecordingStudioExporter.h"

#include "Ffprobe.h"
#include "StudioSamples.h"
#include "SyntheticMovie.h"

#include "media/Bt709Conversion.h"
#include "media/MediaJob.h"
#include "media/MovieReader.h"
#include "recording/RecordingError.h"
#include "studio/RecordingStudioProjectRenderer.h"
#include "studio/StudioExportText.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <vector>

using namespace velmo;
using namespace velmo::test;

namespace {

// Runs ffmpeg with these arguments; its error output, or nothing when it failed.
std::optional<QString> ffmpegSays(const QStringList& arguments)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-nostats"), QStringLiteral("-y")} + arguments);
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(ffmpeg.readAllStandardError());
}

// The PSNR of Y, U and V of every picture of `movie` against those of `source`, compared as
// the movies store them (4:2:0), by ffmpeg.
std::optional<std::array<double, 3>> planePsnr(const QString& movie, const QString& source)
{
    const auto said = ffmpegSays({QStringLiteral("-i"), movie, QStringLiteral("-i"), source, QStringLiteral("-lavfi"),
                                  QStringLiteral("[0:v][1:v]psnr"), QStringLiteral("-f"), QStringLiteral("null"),
                                  QStringLiteral("-")});
    static const QRegularExpression line(QStringLiteral("PSNR y:([0-9.]+|inf) u:([0-9.]+|inf) v:([0-9.]+|inf)"));
    const QRegularExpressionMatch match = said ? line.match(*said) : QRegularExpressionMatch();
    if (!match.hasMatch())
        return std::nullopt;
    const auto value = [&](int i) {
        return match.captured(i) == QLatin1String("inf") ? 99.0 : match.captured(i).toDouble();
    };
    return std::array<double, 3>{value(1), value(2), value(3)};
}

// PSNR of the luma of two pictures of the same size, in dB.
double lumaPsnr(const QImage& a, const QImage& b)
{
    const auto luma = [](const QImage& image) {
        const QImage bgra = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        std::vector<std::uint8_t> y(size_t(bgra.width()) * size_t(bgra.height()));
        std::vector<std::uint8_t> chroma(size_t((bgra.width() + 1) / 2) * size_t((bgra.height() + 1) / 2) * 2);
        std::uint8_t* u = chroma.data();
        std::uint8_t* v = chroma.data() + chroma.size() / 2;
        Bt709Conversion::bgraToYuv420(bgra.constBits(), int(bgra.bytesPerLine()), bgra.width(), bgra.height(),
                                      {y.data(), u, v, bgra.width(), (bgra.width() + 1) / 2, (bgra.width() + 1) / 2});
        return y;
    };
    const std::vector<std::uint8_t> p = luma(a);
    const std::vector<std::uint8_t> q = luma(b);
    double sum = 0;
    for (size_t i = 0; i < p.size(); ++i)
        sum += (p[i] - q[i]) * (p[i] - q[i]);
    return sum == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / (sum / double(p.size())));
}

class StudioExport : public ::testing::Test {
public:
    void SetUp() override { prepare(); }

    // A fresh recordings folder with a four-second take's Studio sources and project.
    void prepare()
    {
        dir.emplace();
        folder = dir->filePath(QStringLiteral("take.studio"));
        QDir().mkpath(folder);
        SyntheticMovie screen;
        screen.width = 960;
        screen.height = 540;
        screen.seconds = 4;
        screen.silentAudioTracks = 1; // the system's sound and the microphone
        writeSyntheticMovie(inFolder("screen.mov"), screen);
        SyntheticMovie camera;
        camera.width = 320;
        camera.height = 240;
        camera.seconds = 4;
        camera.audio = false;
        writeSyntheticMovie(inFolder("camera.mov"), camera);
        project = studioProject(folder, 4);
        project.width = 960;
        project.height = 540;
        project.cameraFilename = QStringLiteral("camera.mov");
        project.isComplete = true;
        project.style.cursorEnabled = false;
        project.zooms = {zoomRegion(1.5, 3.5, 0.3, 0.6, 2)};
        destination = dir->filePath(QStringLiteral("take.mp4"));
    }

    QString inFolder(const char* name) const { return folder + QLatin1Char('/') + QLatin1String(name); }

    // SHA-256 of every file in the recordings folder and the Studio folder.
    std::map<QString, QByteArray> fingerprints() const
    {
        std::map<QString, QByteArray> prints;
        for (const QString& root : {dir->path(), folder})
            for (const QString& name : QDir(root).entryList(QDir::Files | QDir::Hidden)) {
                QFile file(QDir(root).filePath(name));
                EXPECT_TRUE(file.open(QIODevice::ReadOnly));
                prints[QDir(root).filePath(name)] =
                    QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
            }
        return prints;
    }

    QStringList stagingFolders() const
    {
        return QDir(dir->path()).entryList({QStringLiteral(".studio-export-*")}, QDir::AllEntries | QDir::Hidden);
    }

    std::optional<QTemporaryDir> dir;
    QString folder;
    QString destination;
    RecordingStudioProject project;
};

} // namespace

TEST_F(StudioExport, AProjectBecomesOneShareReadyMP4WithItsEditsBurntIn)
{
    std::vector<double> reported;
    RecordingStudioExporter::exportProject(project, destination, [&](double f) { reported.push_back(f); }, {});

    const ProbedMovie share = ffprobe(destination);
    ASSERT_EQ(share.streams.size(), 2u);
    const auto video = share.first(QStringLiteral("video"));
    ASSERT_TRUE(video);
    EXPECT_EQ(video->codec, QStringLiteral("h264"));
    EXPECT_EQ(QSize(video->width, video->height), QSize(960, 540));
    EXPECT_EQ(share.first(QStringLiteral("audio"))->codec, QStringLiteral("aac"));
    EXPECT_NEAR(share.duration, 4, 0.25);
    const QStringList boxes = topLevelBoxes(destination);
    EXPECT_LT(boxes.indexOf(QStringLiteral("moov")), boxes.indexOf(QStringLiteral("mdat")));
    EXPECT_EQ(stagingFolders(), QStringList());

    // Render fractions in steps of at least 1 %, scaled into 0.85, then one 1.
    ASSERT_GE(reported.size(), 2u);
    EXPECT_LE(reported.size(), 102u);
    EXPECT_EQ(reported.back(), 1.0);
    for (size_t i = 0; i + 1 < reported.size(); ++i) {
        EXPECT_LE(reported[i], 0.85);
        if (i > 0) {
            EXPECT_GE(reported[i] - reported[i - 1], 0.0085 - 1e-9);
        }
    }

    // A frame in the zoom is the project renderer's at that time, the camera in its bubble; its
    // luma, as below for a take without the camera.
    MovieReader screen(inFolder("screen.mov"), MovieReader::Media::video, 0);
    MovieReader camera(inFolder("camera.mov"), MovieReader::Media::video, 0);
    const qint64 at = 2 * mediaTimescale;
    RecordingStudioProjectRenderer renderer(project);
    const QImage expected = renderer.image(screen.frameAt(at)->image, camera.frameAt(at)->image, mediaSeconds(at));
    MovieReader exported(destination, MovieReader::Media::video, 0);
    const auto frame = exported.frameAt(at);
    ASSERT_TRUE(frame);
    EXPECT_GT(lumaPsnr(frame->image, expected), 35);
    EXPECT_LT(lumaPsnr(frame->image, renderer.image(screen.frameAt(at)->image, std::nullopt, mediaSeconds(at))), 30)
        << "the camera's bubble is in the picture";
}

TEST_F(StudioExport, WithoutACameraThePointerZoomAndFrameAreBurntInAsTheRendererDrawsThem)
{
    // Such a project is composed in the source's own colour: the same frames all the same,
    // plain or in the Studio frame with the smear.
    project.cameraFilename.reset();
    project.style.cursorEnabled = true;
    project.effectsAppliedAfterRecording = false; // the default arrow
    for (int i = 0; i <= 120; ++i)
        project.events.push_back(
            studioEvent(RecordingStudioEvent::Kind::cursor, i / 30.0, StudioPoint{0.2 + 0.005 * i, 0.5 + 0.002 * i}));
    for (const bool studioLook : {false, true}) {
        SCOPED_TRACE(studioLook ? "in the Studio frame" : "plain");
        project.style.frame = studioLook;
        project.style.motionBlur = studioLook;
        RecordingStudioExporter::exportProject(project, destination, {}, {});

        MovieReader screen(inFolder("screen.mov"), MovieReader::Media::video, 0);
        MovieReader exported(destination, MovieReader::Media::video, 0);
        RecordingStudioProjectRenderer renderer(project);
        // Before the zoom, and in it (a picture on its way in is the encoder's to blur). Its
        // luma: chroma scaled at its own resolution differs from chroma scaled in BGRA where
        // the colour changes every pixel, as in this source's noise.
        for (const double seconds : {1.0, 2.5}) {
            SCOPED_TRACE(seconds);
            const qint64 at = qint64(seconds * mediaTimescale);
            const QImage expected = renderer.image(screen.frameAt(at)->image, std::nullopt, seconds);
            const auto frame = exported.frameAt(at);
            ASSERT_TRUE(frame);
            EXPECT_GT(lumaPsnr(frame->image, expected), 35);
        }
    }
}

TEST_F(StudioExport, AnExistingDestinationIsReplaced)
{
    QFile old(destination);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an older export");
    old.close();
    project.cameraFilename.reset();
    RecordingStudioExporter::exportProject(project, destination, {}, {});
    EXPECT_EQ(ffprobe(destination).first(QStringLiteral("video"))->codec, QStringLiteral("h264"));
    EXPECT_EQ(QFile::permissions(destination) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
}

TEST_F(StudioExport, BadSourcesFailWithTheirSentenceAndLeaveEverythingAsItWas)
{
    struct Case {
        const char* name;
        std::function<void(StudioExport&)> spoil;
        // The sentence; empty for the media layer's or the file system's own error.
        QString sentence;
        bool folderMade = true;
    };
    const auto cut = [](const QString& path, qint64 keep) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const QByteArray head = file.read(keep);
        file.resize(0);
        file.seek(0);
        file.write(head);
    };
    const Case cases[] = {
        {"nothing recorded", [](StudioExport& t) { t.project.duration = 0; }, StudioExportText::noFrames, false},
        {"a project that fails its checks", [](StudioExport& t) { t.project.width = 0; }, QString(), false},
        {"a camera source without pictures",
         [](StudioExport& t) {
             QFile::remove(t.inFolder("camera.mov"));
             QProcess ffmpeg;
             ffmpeg.start(QStringLiteral("ffmpeg"),
                          {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                           QStringLiteral("-i"), QStringLiteral("sine=duration=1"), t.inFolder("camera.mov")});
             ASSERT_TRUE(ffmpeg.waitForFinished(60000));
         },
         StudioExportText::cameraMissing},
        {"a camera source that is gone", [](StudioExport& t) { QFile::remove(t.inFolder("camera.mov")); },
         StudioExportText::cameraMissing},
        {"a screen source cut to its header", [&](StudioExport& t) { cut(t.inFolder("screen.mov"), 2000); }, QString()},
        {"a destination folder that is a file",
         [](StudioExport& t) {
             QFile blocker(t.dir->filePath(QStringLiteral("blocked")));
             ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
             t.destination = t.dir->filePath(QStringLiteral("blocked/take.mp4"));
         },
         QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prepare();
        c.spoil(*this);
        QFile existing(destination);
        if (existing.open(QIODevice::WriteOnly)) {
            existing.write("the last export");
            existing.close();
        }
        const auto before = fingerprints();
        bool failed = false;
        try {
            RecordingStudioExporter::exportProject(project, destination, {}, {});
        } catch (const RecordingError& error) {
            failed = true;
            if (!c.sentence.isEmpty()) {
                EXPECT_EQ(error.errorDescription(), c.sentence);
            }
        } catch (const std::exception& error) {
            failed = true;
            EXPECT_TRUE(c.sentence.isEmpty()) << error.what();
        }
        EXPECT_TRUE(failed);
        EXPECT_EQ(fingerprints(), before);
        EXPECT_EQ(stagingFolders(), QStringList());
    }
}

TEST_F(StudioExport, ACancelledExportLeavesNoTraceAtEachPointItStops)
{
    // Raised before anything, at the first rendered frame, halfway through the render and at
    // its end (before the sound is joined).
    for (const double at : {-1.0, 0.0, 0.4, 0.84}) {
        SCOPED_TRACE(at);
        const auto before = fingerprints();
        std::stop_source stop;
        if (at < 0)
            stop.request_stop();
        EXPECT_THROW(RecordingStudioExporter::exportProject(
                         project, destination,
                         [&](double fraction) {
                             if (fraction >= at * 0.85)
                                 stop.request_stop();
                         },
                         stop.get_token()),
                     MediaJob::Cancelled);
        EXPECT_EQ(fingerprints(), before);
        EXPECT_EQ(stagingFolders(), QStringList());
        EXPECT_FALSE(QFile::exists(destination));
    }
}

TEST_F(StudioExport, PicturesShownAsTheyWereKeepTheirColourAndChroma)
{
    // A lossless BT.709 source whose colour changes every few pixels, both ways, in blocks
    // that 4:2:0 keeps: a wrong matrix or range shifts every colour, and a conversion that
    // filters the chroma over more than its own 2 × 2 pixels smears every edge.
    const auto made = ffmpegSays(
        {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("color=c=0xd03020:s=960x540:r=30:d=2,drawgrid=w=12:h=10:t=4:c=0x2040e0,"
                        "drawgrid=w=36:h=30:t=2:c=0x30c060,drawbox=x=600:y=200:w=200:h=200:c=0xf0e040:t=fill"),
         QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-qp"), QStringLiteral("0"),
         QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-colorspace"), QStringLiteral("bt709"),
         QStringLiteral("-color_primaries"), QStringLiteral("bt709"), QStringLiteral("-color_trc"),
         QStringLiteral("bt709"), inFolder("screen.mov")});
    ASSERT_TRUE(made);
    project = studioProject(folder, 2);
    project.width = 960;
    project.height = 540;
    project.isComplete = true;
    project.style.cursorEnabled = false;
    project.style.frame = false;
    project.style.motionBlur = false;
    RecordingStudioExporter::exportProject(project, destination, {}, {});

    // ffmpeg's own encoding of the source with the share file's settings: what is lost there
    // is the encoder's, and the export may lose no more.
    const QString yardstick = dir->filePath(QStringLiteral("ffmpeg.mp4"));
    ASSERT_TRUE(ffmpegSays({QStringLiteral("-i"), inFolder("screen.mov"), QStringLiteral("-c:v"),
                            QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("veryfast"),
                            QStringLiteral("-crf"), QStringLiteral("23"), QStringLiteral("-maxrate"),
                            QStringLiteral("6M"), QStringLiteral("-bufsize"), QStringLiteral("12M"),
                            QStringLiteral("-bf"), QStringLiteral("0"), QStringLiteral("-g"), QStringLiteral("60"),
                            yardstick}));
    const auto ours = planePsnr(destination, inFolder("screen.mov"));
    const auto theirs = planePsnr(yardstick, inFolder("screen.mov"));
    ASSERT_TRUE(ours);
    ASSERT_TRUE(theirs);
    const char* planes[] = {"Y", "U", "V"};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(planes[i]);
        EXPECT_GT((*ours)[i], (*theirs)[i] - 0.25);
    }
}
