// A card's still of a movie: the picture at the time asked, turned as its track says, scaled
// down to its bound, and from the start of a file alone only when that start reaches it.
#include "IndexedMovie.h"
#include "SyntheticMovie.h"

#include "media/MediaError.h"
#include "media/MediaJob.h"
#include "media/MediaTime.h"
#include "media/MovieThumbnail.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <stop_token>

using namespace velmo;
using namespace velmo::test;

namespace {

qint64 at(double seconds)
{
    return qint64(seconds * double(mediaTimescale));
}

IndexedMovie indexed(int width, int height, double seconds)
{
    IndexedMovie movie;
    movie.width = width;
    movie.height = height;
    movie.seconds = seconds;
    return movie;
}

} // namespace

TEST(MovieThumbnailTest, TakesThePictureAtTheTimeTurnedAndScaledToItsBound)
{
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("plain.mp4"));
    writeIndexedMovie(plain, indexed(1280, 720, 1));
    // The same pictures, marked as shown a quarter turn round (as a phone's movie is).
    const QString turned = dir.filePath(QStringLiteral("turned.mp4"));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), plain,
                                            QStringLiteral("-c"), QStringLiteral("copy"),
                                            QStringLiteral("-metadata:s:v:0"), QStringLiteral("rotate=90"), turned});
    ASSERT_TRUE(ffmpeg.waitForFinished(60000));
    ASSERT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();

    struct Case {
        const char* name;
        QString path;
        qint64 time;
        QSize bound;
        int index;
        QSize size;
    };
    const Case cases[] = {
        {"at 0.1 s, fitted", plain, at(0.1), {640, 360}, 3, {640, 360}},
        {"at 0.05 s", plain, at(0.05), {640, 360}, 1, {640, 360}},
        {"a bound of another shape", plain, at(0), {320, 320}, 0, {320, 180}},
        {"a bound larger than the picture", plain, at(0.5), {4000, 4000}, 15, {1280, 720}},
        {"turned a quarter", turned, at(0.1), {640, 360}, 3, {202, 360}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage picture = movieThumbnail(c.path, c.time, c.bound, false, {});
        EXPECT_EQ(picture.size(), c.size);
        EXPECT_EQ(frameIndex(picture), c.index);
    }
}

TEST(MovieThumbnailTest, TheStartOfAFileServesOnlyWhenItGoesOnPastThePicture)
{
    QTemporaryDir dir;
    const QString whole = dir.filePath(QStringLiteral("whole.mp4"));
    SyntheticMovie made;
    made.seconds = 2;
    made.audio = false;
    made.container = MovieWriter::Container::mp4;
    made.fragmentSeconds = 0;
    made.fastStart = true;
    writeSyntheticMovie(whole, made);
    QFile source(whole);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();
    const auto cut = [&](const QString& name, qint64 length) {
        const QString path = dir.filePath(name);
        QFile part(path);
        EXPECT_TRUE(part.open(QIODevice::WriteOnly));
        part.write(bytes.left(length));
        return path;
    };
    // Most of the file reaches 0.1 s; the index and a sliver of the first picture do not.
    EXPECT_FALSE(movieThumbnail(cut(QStringLiteral("most.mp4"), bytes.size() * 3 / 4), at(0.1), {640, 360}, true, {})
                     .isNull());
    const qint64 index = bytes.indexOf("mdat");
    ASSERT_GT(index, 0);
    EXPECT_THROW(movieThumbnail(cut(QStringLiteral("sliver.mp4"), index + 200), at(0.1), {640, 360}, true, {}),
                 MediaError);
    // Without an index at all nothing reads.
    EXPECT_THROW(movieThumbnail(cut(QStringLiteral("head.mp4"), 64), at(0.1), {640, 360}, true, {}), MediaError);

    // A load cancelled before it starts reads nothing.
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(movieThumbnail(whole, at(0.1), {640, 360}, false, stop.get_token()), MediaJob::Cancelled);
}
