#include "studio/RecordingStudioExporter.h"

#include "Ffprobe.h"
#include "StudioSamples.h"
#include "SyntheticMovie.h"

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
#include <QTemporaryDir>

#include <cmath>
#include <functional>
#include <map>
#include <optional>

using namespace velmo;
using namespace velmo::test;

namespace {

// The peak signal-to-noise ratio of two pictures of one size, over their colour channels.
double psnr(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    double squares = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int column = 0; column < x.width(); ++column) {
            const int dr = qRed(p[column]) - qRed(q[column]);
            const int dg = qGreen(p[column]) - qGreen(q[column]);
            const int db = qBlue(p[column]) - qBlue(q[column]);
            squares += dr * dr + dg * dg + db * db;
        }
    }
    const double mean = squares / (3.0 * x.width() * x.height());
    return mean == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mean);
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

    // A frame in the zoom is the project renderer's at that time.
    MovieReader screen(inFolder("screen.mov"), MovieReader::Media::video, 0);
    MovieReader camera(inFolder("camera.mov"), MovieReader::Media::video, 0);
    const qint64 at = 2 * mediaTimescale;
    RecordingStudioProjectRenderer renderer(project);
    const QImage expected = renderer.image(screen.frameAt(at)->image, camera.frameAt(at)->image, mediaSeconds(at));
    MovieReader exported(destination, MovieReader::Media::video, 0);
    const auto frame = exported.frameAt(at);
    ASSERT_TRUE(frame);
    EXPECT_GT(psnr(frame->image, expected), 30);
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
