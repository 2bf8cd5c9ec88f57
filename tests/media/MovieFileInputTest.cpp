// Every reader of a movie opens the file itself and hands it to FFmpeg open: a link in the
// movie's place is never followed (its pictures are someone else's) and a FIFO, a socket or a
// folder is refused at once (a plain open of a writer-less FIFO never returns: this test
// would hang), while a regular movie reads as before.
#include "SyntheticMovie.h"

#include "media/MediaError.h"
#include "media/MediaTime.h"
#include "media/MovieFileInput.h"
#include "media/MovieProbe.h"
#include "media/MovieReader.h"
#include "media/MovieThumbnail.h"
#include "media/MovieTranscoder.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstring>
#include <functional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace velmo;
using namespace velmo::test;

namespace {

void makeSocket(const QString& at)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(at);
    ASSERT_LT(size_t(native.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

class MovieFileInputTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = new QTemporaryDir;
        SyntheticMovie movie;
        movie.seconds = 1;
        movie.width = 160;
        movie.height = 120;
        writeSyntheticMovie(folder->filePath(QStringLiteral("outside.mov")), movie);
        QFile::copy(folder->filePath(QStringLiteral("outside.mov")), folder->filePath(QStringLiteral("ours.mov")));
        QFile::link(folder->filePath(QStringLiteral("outside.mov")), folder->filePath(QStringLiteral("link.mov")));
        ::mkfifo(QFile::encodeName(folder->filePath(QStringLiteral("fifo.mov"))).constData(), 0600);
        QDir(folder->path()).mkdir(QStringLiteral("folder.mov"));
    }
    static void TearDownTestSuite()
    {
        delete folder;
        folder = nullptr;
    }
    static QString path(const char* name) { return folder->filePath(QString::fromLatin1(name)); }

    static QTemporaryDir* folder;
};

QTemporaryDir* MovieFileInputTest::folder = nullptr;

} // namespace

TEST_F(MovieFileInputTest, EveryReaderOpensOnlyARegularMovieAndNeverWaits)
{
    makeSocket(path("socket.mov"));
    const std::pair<const char*, std::function<void(const QString&)>> readers[] = {
        {"reader", [](const QString& p) { MovieReader(p, MovieReader::Media::video); }},
        {"track reader", [](const QString& p) { MovieReader(p, MovieReader::Media::audio, 0); }},
        {"tracks", [](const QString& p) { (void)MovieReader::tracks(p, MovieReader::Media::video); }},
        {"fragments", [](const QString& p) { (void)MovieReader::fragmentsPlausible(p); }},
        {"length", [](const QString& p) { (void)MovieProbe::length(p); }},
        {"probe", [](const QString& p) { (void)MovieProbe::of(p); }},
        {"thumbnail", [](const QString& p) { (void)movieThumbnail(p, 0, QSize(64, 64), false, {}, 1); }},
        {"copied bytes", [](const QString& p) { (void)MovieTranscoder::copiedBytes(p); }},
    };
    for (const auto& [reader, read] : readers) {
        SCOPED_TRACE(reader);
        EXPECT_NO_THROW(read(path("ours.mov")));
        for (const char* unsafe : {"link.mov", "fifo.mov", "folder.mov", "socket.mov"}) {
            SCOPED_TRACE(unsafe);
            try {
                read(path(unsafe));
                ADD_FAILURE() << "read";
            } catch (const UnsafeMovieFile& error) {
                EXPECT_EQ(error.path(), path(unsafe));
                EXPECT_FALSE(QString::fromUtf8(error.what()).contains(folder->path()));
            }
        }
        // Missing is not unsafe: the reader's own failure, as before.
        try {
            read(path("missing.mov"));
            ADD_FAILURE() << "read a missing movie";
        } catch (const UnsafeMovieFile&) {
            ADD_FAILURE() << "missing taken for unsafe";
        } catch (const MediaError&) {
        }
    }
}

// What FFmpeg reads through the open file is the movie itself: seeking, sizes and every
// picture, as it read the file by its name.
TEST_F(MovieFileInputTest, AMovieReadThroughItsOpenFileReadsWhole)
{
    MovieReader reader(path("ours.mov"), MovieReader::Media::video, 0);
    EXPECT_EQ(reader.size(), QSize(160, 120));
    int frames = 0;
    while (reader.readVideoFrame())
        ++frames;
    EXPECT_EQ(frames, 30);
    const std::optional<MovieReader::VideoFrame> middle = reader.frameAt(mediaTimescale / 2);
    ASSERT_TRUE(middle);
    EXPECT_NEAR(double(middle->time) / double(mediaTimescale), 0.5, 0.04);
    EXPECT_GT(MovieProbe::length(path("ours.mov")), 0);

    MovieFileInput file(path("ours.mov"));
    EXPECT_EQ(file.size(), QFileInfo(path("ours.mov")).size());
    EXPECT_EQ(file.readAt(4, 4), QByteArray("ftyp"));
}
