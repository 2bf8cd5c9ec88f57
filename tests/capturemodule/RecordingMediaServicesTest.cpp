// The capture module's media services as the program opens them: what a movie holds, read
// in the module from whole, cut-short and damaged files, and run as a media job.
#include "recording/RecordingMediaServices.h"
#include "media/MediaJobs.h"
#include "media/MediaTime.h"
#include "media/MovieWriter.h"
#include "recording/RecordingCaptureModule.h"
#include "recording/RecordingMediaCall.h"

#include "Ffprobe.h"
#include "SyntheticMovie.h"
#include "recording/RecordingShareText.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <semaphore>
#include <sys/stat.h>

using namespace velmo;
using namespace velmo::test;

namespace {

// When the last picture that ffprobe decodes from the movie starts, in seconds, reading all of
// its tracks in time order as a player does: a sample the kill cut off, in any track, ends the
// reading there (a reader of the pictures alone would go on past a torn sound sample).
double lastPictureTime(const QString& movie)
{
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
                  {QStringLiteral("-v"), QStringLiteral("quiet"), QStringLiteral("-show_entries"),
                   QStringLiteral("frame=media_type,pts_time"), QStringLiteral("-of"), QStringLiteral("csv=p=0"),
                   movie});
    EXPECT_TRUE(ffprobe.waitForFinished(60000));
    double last = 0;
    for (const QByteArray& line : ffprobe.readAllStandardOutput().trimmed().split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(',');
        if (fields.size() >= 2 && fields[0] == "video")
            last = std::max(last, fields[1].toDouble());
    }
    return last;
}

class RecordingMediaServicesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        const RecordingCaptureModule* module = recordingCaptureModule(&error);
        ASSERT_NE(module, nullptr) << error;
        services.reset(module->makeMediaServices(1));
        ASSERT_TRUE(services);
    }

    static const RecordingCaptureModule* module()
    {
        std::string error;
        return recordingCaptureModule(&error);
    }

    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }

    // A ten-second capture in fragments, as a take writes it.
    QString take(const char* name, double seconds = 10)
    {
        SyntheticMovie movie;
        movie.seconds = seconds;
        writeSyntheticMovie(path(name), movie);
        return path(name);
    }

    // The first `bytes` of `source`, as a process killed while writing leaves it.
    QString cut(const QString& source, const char* name, qint64 bytes)
    {
        QFile in(source);
        EXPECT_TRUE(in.open(QIODevice::ReadOnly));
        QFile out(path(name));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(in.read(bytes));
        return path(name);
    }

    QTemporaryDir dir;
    std::unique_ptr<RecordingMediaServices> services;
};

} // namespace

TEST_F(RecordingMediaServicesTest, AProbeTellsHowFarAMoviePlaysWhateverItsHeaderSays)
{
    const QString whole = take("whole.mov");
    QFile file(whole);
    const qint64 size = file.size();
    const QByteArray bytes = [&] {
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }();
    // The header ends where the first fragment begins.
    const qint64 headerEnd = bytes.indexOf("moof") - 4;
    ASSERT_GT(headerEnd, 0);
    SyntheticMovie share;
    share.seconds = 3;
    share.container = MovieWriter::Container::mp4;
    share.fragmentSeconds = 0;
    share.fastStart = true;
    writeSyntheticMovie(path("share.mp4"), share);

    // A share file whose pictures came slowly (a capture starved under load): a picture every
    // 0.16 s, the last one told to last a frame. It plays to where its track says, not as long
    // again as the pictures came apart.
    {
        MovieWriter::Settings slow;
        slow.container = MovieWriter::Container::mp4;
        slow.width = 64;
        slow.height = 48;
        slow.fastStart = true;
        MovieWriter writer(path("slow.mp4"), slow);
        QImage picture(64, 48, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::gray);
        for (int i = 0; i < 10; ++i)
            ASSERT_TRUE(writer.appendVideo(picture, i * mediaTimescale * 16 / 100));
        writer.finish(9 * mediaTimescale * 16 / 100 + mediaTimescale / 30);
    }
    const QString killed = cut(whole, "killed.mov", size * 3 / 4);
    // What FFmpeg's own decoder gets out of the cut file: its pictures up to the torn fragment.
    const double playable = lastPictureTime(killed) + 1.0 / 30;
    ASSERT_GT(playable, 2);
    ASSERT_LT(playable, 9.5);

    // The length counts only what the file holds in full: the picture torn by the kill, which
    // the decoder still makes something of, is not.
    const double torn = 1.0 / 30;
    const struct {
        const char* name;
        QString file;
        bool hasVideoFrame;
        double duration;
        double slack;
    } plays[] = {
        {"a finished take", whole, true, 10, 2.0 / 30},
        {"a take killed in its last fragments", killed, true, playable - torn / 2, 2.0 / 30 + torn / 2},
        {"a share file with its index in front", path("share.mp4"), true, 3, 2.0 / 30},
        {"a share file whose pictures came slowly", path("slow.mp4"), true, 1.44 + 1.0 / 30, 0.002},
        {"a take killed before its first fragment", cut(whole, "header.mov", headerEnd), false, 0, 0},
        {"a take killed inside its first picture", cut(whole, "torn.mov", 4608), false, 0, 0},
    };
    for (const auto& c : plays) {
        const MediaOutcome<RecordingMovieProbe> probed = services->probeMovie(c.file, {});
        ASSERT_TRUE(probed) << c.name << ": " << probed.error.toStdString();
        EXPECT_EQ(probed.value->hasVideoFrame, c.hasVideoFrame) << c.name;
        EXPECT_NEAR(probed.value->duration, c.duration, c.slack + 1e-6) << c.name;
    }

    // What cannot be read at all says why, in the reader's words.
    QFile text(path("notes.mov"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write(QByteArray(4608, 'x'));
    text.close();
    for (const QString& unreadable : {path("notes.mov"), path("missing.mov")}) {
        const MediaOutcome<RecordingMovieProbe> probed = services->probeMovie(unreadable, {});
        EXPECT_FALSE(probed) << unreadable.toStdString();
        EXPECT_FALSE(probed.error.isEmpty()) << unreadable.toStdString();
        EXPECT_FALSE(probed.cancelled);
    }

    // A probe asked to stop answers as cancelled, with nothing to show.
    std::stop_source stop;
    stop.request_stop();
    const MediaOutcome<RecordingMovieProbe> stopped = services->probeMovie(whole, stop.get_token());
    EXPECT_FALSE(stopped);
    EXPECT_TRUE(stopped.cancelled);
    EXPECT_TRUE(stopped.error.isEmpty());
}

TEST_F(RecordingMediaServicesTest, AModuleCallRunsAsAMediaJobAndAnswersOnTheMainThread)
{
    const QString movie = take("take.mov", 2);
    const QUuid recording = QUuid::createUuid();
    MediaJobs jobs({.running = 1, .threadsPerJob = 1});
    const auto probe = [this, movie](std::stop_token stop, const MediaProgress&) {
        return services->probeMovie(movie, stop);
    };

    std::optional<MediaOutcome<RecordingMovieProbe>> answered;
    bool onMainThread = false;
    const auto answer = [&](MediaOutcome<RecordingMovieProbe> outcome) {
        onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        answered = std::move(outcome);
    };
    ASSERT_TRUE(startMediaCall<RecordingMovieProbe>(jobs, recording, MediaJobKind::still, probe, answer));
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered.has_value(); }, 60000));
    EXPECT_TRUE(onMainThread);
    ASSERT_TRUE(*answered) << answered->error.toStdString();
    EXPECT_TRUE(answered->value->hasVideoFrame);
    EXPECT_NEAR(answered->value->duration, 2, 2.0 / 30);

    // Behind a running job, a probe of the same take cancelled with it never runs.
    std::binary_semaphore release(0);
    jobs.start(recording, MediaJobKind::mp4Preparation, [&](const MediaJob::Context&) { release.acquire(); });
    answered.reset();
    ASSERT_TRUE(startMediaCall<RecordingMovieProbe>(jobs, recording, MediaJobKind::still, probe, answer));
    jobs.cancel(recording, MediaJobKind::still);
    release.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered.has_value(); }, 60000));
    EXPECT_TRUE(answered->cancelled);
    EXPECT_FALSE(answered->value);

    // Once the jobs are shut down, nothing starts and nothing answers.
    jobs.shutdown();
    answered.reset();
    EXPECT_EQ(startMediaCall<RecordingMovieProbe>(jobs, recording, MediaJobKind::still, probe, answer), nullptr);
    QCoreApplication::processEvents();
    EXPECT_FALSE(answered);
}

namespace {

// The SHA-256 of every file under a folder (or of one file), by relative name.
std::map<QString, QByteArray> fingerprints(const QString& root)
{
    std::map<QString, QByteArray> prints;
    const QFileInfo info(root);
    if (!info.exists())
        return prints;
    const QStringList files =
        info.isDir() ? QDir(root).entryList(QDir::Files | QDir::Hidden, QDir::Name) : QStringList{info.fileName()};
    const QDir base = info.isDir() ? QDir(root) : info.dir();
    for (const QString& name : files) {
        QFile file(base.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        prints[name] = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
    }
    return prints;
}

// A take's Studio project as its capture writes it, on a screen source of the given size.
void writeStudioProject(const QString& folder, QSize size, bool complete)
{
    QDir().mkpath(folder);
    const QString json =
        QStringLiteral(R"({"version":1,"directoryURL":"%1","duration":2,"width":%2,"height":%3,"cameraOnly":false,
        "cursorEmbedded":true,"sourceFilename":"screen.mov","style":{"frame":true,"autoZoom":false,
        "cursorEnabled":false,"smoothCursor":true,"cursorScale":1,"clickHighlights":false,"motionBlur":false,
        "cameraCorner":"bottom-right"},"zooms":[],"highlights":[],"events":[],"isComplete":%4,
        "effectsAppliedAfterRecording":true})")
            .arg(QUrl::fromLocalFile(folder + QLatin1Char('/')).toString())
            .arg(size.width())
            .arg(size.height())
            .arg(complete ? QStringLiteral("true") : QStringLiteral("false"));
    QFile file(folder + QStringLiteral("/project.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(json.toUtf8());
}

} // namespace

TEST_F(RecordingMediaServicesTest, TheShareReadyMP4TakesTheRoadTheTakeCallsFor)
{
    enum class Road { copy, encode, studio, refused };
    struct Case {
        const char* name;
        int silentTracks;
        // The Studio project beside the capture: none, complete or not.
        std::optional<bool> studioComplete;
        bool requirePostProcessing;
        Road road;
        QString sentence;
    };
    const Case cases[] = {
        {"one sound track is copied", 0, std::nullopt, false, Road::copy, {}},
        {"two sound tracks are summed into one", 1, std::nullopt, false, Road::encode, {}},
        {"a Studio take is rendered", 0, true, false, Road::studio, {}},
        {"a Studio take is rendered when only that will do", 0, true, true, Road::studio, {}},
        {"an incomplete Studio take is refused", 0, false, false, Road::refused, RecordingShareText::studioIncomplete},
        {"no Studio sources when they are required", 0, std::nullopt, true, Road::refused,
         RecordingShareText::needsStudioSources},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString capture = folder.filePath(QStringLiteral("take.capture.mov"));
        SyntheticMovie movie;
        movie.seconds = 2;
        movie.silentAudioTracks = c.silentTracks;
        writeSyntheticMovie(capture, movie);
        const QString studio = folder.filePath(QStringLiteral("take.studio"));
        if (c.studioComplete) {
            writeStudioProject(studio, {640, 360}, *c.studioComplete);
            SyntheticMovie screen;
            screen.width = 640;
            screen.height = 360;
            screen.seconds = 2;
            writeSyntheticMovie(studio + QStringLiteral("/screen.mov"), screen);
        }
        const auto before = fingerprints(capture);
        const auto studioBefore = fingerprints(studio);
        const QString destination = folder.filePath(QStringLiteral("take.mp4"));
        std::vector<double> reported;
        const MediaOutcome<double> made = services->makeMP4(capture, destination, c.requirePostProcessing, {},
                                                            [&](double f) { reported.push_back(f); });
        EXPECT_EQ(fingerprints(capture), before);
        EXPECT_EQ(fingerprints(studio), studioBefore);
        if (c.road == Road::refused) {
            EXPECT_FALSE(made);
            EXPECT_EQ(made.error, c.sentence);
            continue;
        }
        ASSERT_TRUE(made) << made.error.toStdString();
        EXPECT_NEAR(*made.value, 2, 0.25);
        EXPECT_EQ(reported.back(), 1.0);
        const ProbedMovie share = ffprobe(destination);
        int audioStreams = 0;
        for (const ProbedStream& stream : share.streams)
            audioStreams += stream.type == QStringLiteral("audio") ? 1 : 0;
        EXPECT_EQ(audioStreams, 1);
        const auto video = share.first(QStringLiteral("video"));
        ASSERT_TRUE(video);
        EXPECT_EQ(video->codec, QStringLiteral("h264"));
        EXPECT_EQ(videoPacketsDigest(destination) == videoPacketsDigest(capture), c.road == Road::copy);
        // The Studio renders at the project's size, not the capture's.
        EXPECT_EQ(QSize(video->width, video->height), c.road == Road::studio ? QSize(640, 360) : QSize(320, 240));
        const QStringList boxes = topLevelBoxes(destination);
        EXPECT_LT(boxes.indexOf(QStringLiteral("moov")), boxes.indexOf(QStringLiteral("mdat")));
        EXPECT_EQ(QDir(folder.path()).entryList({QStringLiteral(".studio-export-*")}, QDir::AllEntries | QDir::Hidden),
                  QStringList());
    }
}

TEST_F(RecordingMediaServicesTest, ATakeWhoseScreenStoodStillAtItsEndPlaysToItsEnd)
{
    // A second of pictures, then none for three seconds: the last picture lasts to the end,
    // as the take writer ends a take whose screen stopped changing or whose pictures stalled.
    const QString capture = path("still.capture.mov");
    {
        MovieWriter::Settings settings;
        settings.width = 320;
        settings.height = 240;
        settings.keyFrameSeconds = 1;
        settings.fragmentSeconds = 0.5;
        MovieWriter writer(capture, settings);
        QImage picture(320, 240, QImage::Format_ARGB32_Premultiplied);
        for (int i = 0; i < 30; ++i) {
            picture.fill(QColor::fromHsv(i * 12, 200, 200));
            writer.appendVideo(picture, qint64(i) * mediaTimescale / 30);
        }
        writer.finish(4 * mediaTimescale);
    }
    const MediaOutcome<RecordingMovieProbe> probed = services->probeMovie(capture, {});
    ASSERT_TRUE(probed) << probed.error.toStdString();
    EXPECT_NEAR(probed.value->duration, 4, 0.01);
    ASSERT_TRUE(module()->movieDuration);
    EXPECT_NEAR(module()->movieDuration(capture).value_or(0), 4, 0.01);

    // The share-ready copy plays as long, and says so.
    const QString share = path("still.mp4");
    const MediaOutcome<double> made = services->makeMP4(capture, share, false, {}, {});
    ASSERT_TRUE(made) << made.error.toStdString();
    EXPECT_NEAR(*made.value, 4, 0.01);
    const auto video = ffprobe(share).first(QStringLiteral("video"));
    ASSERT_TRUE(video);
    EXPECT_NEAR(video->lastPacketEnd, 4, 0.01);
}

TEST_F(RecordingMediaServicesTest, AConversionStopsWhenItsJobIsCancelled)
{
    const QString capture = take("take.mov", 3);
    for (const bool studio : {false, true}) {
        SCOPED_TRACE(studio);
        QTemporaryDir folder;
        const QString source = folder.filePath(QStringLiteral("take.capture.mov"));
        SyntheticMovie movie;
        movie.seconds = 3;
        movie.silentAudioTracks = 1; // encoded, so that progress is reported along the way
        writeSyntheticMovie(source, movie);
        if (studio) {
            writeStudioProject(folder.filePath(QStringLiteral("take.studio")), {640, 360}, true);
            QFile::copy(capture, folder.filePath(QStringLiteral("take.studio/screen.mov")));
        }
        std::stop_source stop;
        const MediaOutcome<double> made = services->makeMP4(source, folder.filePath(QStringLiteral("take.mp4")), false,
                                                            stop.get_token(), [&](double fraction) {
                                                                if (fraction >= 0.2)
                                                                    stop.request_stop();
                                                            });
        EXPECT_TRUE(made.cancelled);
        EXPECT_FALSE(made);
        EXPECT_EQ(QDir(folder.path()).entryList({QStringLiteral(".studio-export-*")}, QDir::AllEntries | QDir::Hidden),
                  QStringList());
    }
}

// A Studio source that is not a file of the take's own (a link to a movie outside, a FIFO, a
// link in place of the Studio folder) is never read: the share-ready MP4 and the Studio save
// end at once with a sentence that names no path, and no outside picture reaches the take.
TEST_F(RecordingMediaServicesTest, AStudioSourceThatIsNotTheTakesOwnFileIsRefusedAtOnce)
{
    const QString outside = take("outside.mov", 2);
    enum class Planted { linkedScreen, fifoScreen, linkedCamera, linkedStudioFolder };
    const std::pair<const char*, Planted> cases[] = {
        {"a linked screen source", Planted::linkedScreen},
        {"a FIFO screen source", Planted::fifoScreen},
        {"a linked camera source", Planted::linkedCamera},
        {"a linked Studio folder", Planted::linkedStudioFolder},
    };
    for (const auto& [name, planted] : cases) {
        SCOPED_TRACE(name);
        QTemporaryDir folder;
        const QString capture = folder.filePath(QStringLiteral("take.capture.mov"));
        SyntheticMovie movie;
        movie.seconds = 2;
        writeSyntheticMovie(capture, movie);
        const QString studio = folder.filePath(QStringLiteral("take.studio"));
        const QString projectFolder = planted == Planted::linkedStudioFolder ? folder.filePath(QStringLiteral("elsewhere")) : studio;
        writeStudioProject(projectFolder, {320, 240}, true);
        const QString screen = projectFolder + QStringLiteral("/screen.mov");
        if (planted == Planted::linkedScreen)
            ASSERT_TRUE(QFile::link(outside, screen));
        else if (planted == Planted::fifoScreen)
            ASSERT_EQ(::mkfifo(QFile::encodeName(screen).constData(), 0600), 0);
        else
            ASSERT_TRUE(QFile::copy(outside, screen));
        if (planted == Planted::linkedCamera) {
            // The project names a camera, which stands outside.
            QFile file(projectFolder + QStringLiteral("/project.json"));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            QByteArray json = file.readAll();
            file.close();
            json.replace("\"sourceFilename\":\"screen.mov\"",
                         "\"sourceFilename\":\"screen.mov\",\"cameraFilename\":\"camera.mov\"");
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(json);
            file.close();
            ASSERT_TRUE(QFile::link(outside, projectFolder + QStringLiteral("/camera.mov")));
        }
        if (planted == Planted::linkedStudioFolder) {
            ASSERT_TRUE(QFile::link(projectFolder, studio));
        }

        const QString destination = folder.filePath(QStringLiteral("take.mp4"));
        const MediaOutcome<double> made = services->makeMP4(capture, destination, true, {}, {});
        EXPECT_FALSE(made);
        EXPECT_FALSE(made.cancelled);
        EXPECT_FALSE(made.error.isEmpty());
        EXPECT_FALSE(made.error.contains(folder.path())) << made.error.toStdString();
        EXPECT_FALSE(QFileInfo::exists(destination));

        QFile project(projectFolder + QStringLiteral("/project.json"));
        ASSERT_TRUE(project.open(QIODevice::ReadOnly));
        const MediaOutcome<void> saved = services->exportStudioProject(project.readAll(), studio, destination, {}, {});
        EXPECT_FALSE(saved);
        EXPECT_FALSE(saved.cancelled);
        EXPECT_FALSE(saved.error.contains(folder.path())) << saved.error.toStdString();
        EXPECT_FALSE(QFileInfo::exists(destination));
        EXPECT_EQ(QDir(folder.path()).entryList({QStringLiteral(".studio-export-*")}, QDir::AllEntries | QDir::Hidden),
                  QStringList());
    }
}
