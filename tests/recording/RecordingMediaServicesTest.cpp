// The capture module's media services as the program opens them: what a movie holds, read
// in the module from whole, cut-short and damaged files, and run as a media job.
#include "recording/RecordingMediaServices.h"
#include "media/MediaJobs.h"
#include "recording/RecordingCaptureModule.h"
#include "recording/RecordingMediaCall.h"

#include "SyntheticMovie.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <functional>
#include <memory>
#include <semaphore>

using namespace velmo;
using namespace velmo::test;

namespace {

// When the last picture that ffprobe decodes from the movie starts, in seconds.
double lastPictureTime(const QString& movie)
{
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
                  {QStringLiteral("-v"), QStringLiteral("quiet"), QStringLiteral("-select_streams"),
                   QStringLiteral("v"), QStringLiteral("-show_entries"), QStringLiteral("frame=pts_time"),
                   QStringLiteral("-of"), QStringLiteral("csv=p=0"), movie});
    EXPECT_TRUE(ffprobe.waitForFinished(60000));
    const QList<QByteArray> times = ffprobe.readAllStandardOutput().trimmed().split('\n');
    return times.back().trimmed().toDouble();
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

    const QString killed = cut(whole, "killed.mov", size * 3 / 4);
    // What FFmpeg's own decoder gets out of the cut file: its pictures up to the torn fragment.
    const double playable = lastPictureTime(killed) + 1.0 / 30;
    ASSERT_GT(playable, 2);
    ASSERT_LT(playable, 9.5);

    const struct {
        const char* name;
        QString file;
        bool hasVideoFrame;
        double duration;
    } plays[] = {
        {"a finished take", whole, true, 10},
        {"a take killed in its last fragments", killed, true, playable},
        {"a share file with its index in front", path("share.mp4"), true, 3},
        {"a take killed before its first fragment", cut(whole, "header.mov", headerEnd), false, 0},
        {"a take killed inside its first picture", cut(whole, "torn.mov", 4608), false, 0},
    };
    for (const auto& c : plays) {
        const MediaOutcome<RecordingMovieProbe> probed = services->probeMovie(c.file, {});
        ASSERT_TRUE(probed) << c.name << ": " << probed.error.toStdString();
        EXPECT_EQ(probed.value->hasVideoFrame, c.hasVideoFrame) << c.name;
        EXPECT_NEAR(probed.value->duration, c.duration, 2.0 / 30) << c.name;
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
    ASSERT_TRUE(startMediaCall<RecordingMovieProbe>(jobs, recording, MediaJobKind::probe, probe, answer));
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered.has_value(); }, 60000));
    EXPECT_TRUE(onMainThread);
    ASSERT_TRUE(*answered) << answered->error.toStdString();
    EXPECT_TRUE(answered->value->hasVideoFrame);
    EXPECT_NEAR(answered->value->duration, 2, 2.0 / 30);

    // Behind a running job, a probe of the same take cancelled with it never runs.
    std::binary_semaphore release(0);
    jobs.start(recording, MediaJobKind::mp4Preparation, [&](const MediaJob::Context&) { release.acquire(); });
    answered.reset();
    ASSERT_TRUE(startMediaCall<RecordingMovieProbe>(jobs, recording, MediaJobKind::probe, probe, answer));
    jobs.cancel(recording, MediaJobKind::probe);
    release.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered.has_value(); }, 60000));
    EXPECT_TRUE(answered->cancelled);
    EXPECT_FALSE(answered->value);

    // Once the jobs are shut down, nothing starts and nothing answers.
    jobs.shutdown();
    answered.reset();
    EXPECT_EQ(startMediaCall<RecordingMovieProbe>(jobs, recording, MediaJobKind::probe, probe, answer), nullptr);
    QCoreApplication::processEvents();
    EXPECT_FALSE(answered);
}
