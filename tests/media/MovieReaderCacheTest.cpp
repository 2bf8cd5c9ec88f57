// Movie readers kept open between their users: a reader given back is handed out again only for
// the same unchanged file and kind, reads exactly what a freshly opened one reads, and is closed
// instead of kept once the cache was cleared or the file changed.
#include "media/MovieReaderCache.h"
#include "media/MediaTime.h"

#include "IndexedMovie.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <optional>

using namespace velmo;
using namespace velmo::test;

// Named, so that the unity build's neighbours in this program never meet its helpers.
namespace movie_reader_cache_test {

constexpr qint64 frameStep = mediaTimescale / 30;

class MovieReaderCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        IndexedMovie movie;
        movie.seconds = 3;
        movie.container = MovieWriter::Container::quickTime;
        movie.fragmentSeconds = 1;
        movie.sound = true;
        writeIndexedMovie(path(), movie);
    }
    QString path() const { return folder.filePath(QStringLiteral("screen.mov")); }

    // Takes the movie's picture reader, counting the openings.
    MovieReaderCache::Lease pictures(MovieReaderCache& cache, const QString& kind = QStringLiteral("pictures"))
    {
        return cache.take(path(), kind, [this] {
            ++opened;
            return std::make_unique<MovieReader>(path(), MovieReader::Media::video);
        });
    }

    QTemporaryDir folder;
    int opened = 0;
};

} // namespace movie_reader_cache_test

using namespace movie_reader_cache_test;

TEST_F(MovieReaderCacheTest, AReaderGivenBackIsTakenAgainAndReadsWhatAFreshOneReads)
{
    MovieReaderCache cache;
    {
        MovieReaderCache::Lease first = pictures(cache);
        EXPECT_FALSE(first.reused());
        // Left in the middle of the movie, with a picture decoded past its target.
        ASSERT_TRUE(first->frameAt(2 * mediaTimescale));
    }
    EXPECT_EQ(cache.kept(), 1);
    MovieReaderCache::Lease again = pictures(cache);
    EXPECT_TRUE(again.reused());
    EXPECT_EQ(opened, 1) << "the headers were read once";
    EXPECT_EQ(cache.kept(), 0) << "one holder at a time";
    // A second user meanwhile gets a reader of its own.
    {
        const MovieReaderCache::Lease other = pictures(cache);
        EXPECT_FALSE(other.reused());
        EXPECT_EQ(opened, 2);
    }

    MovieReader fresh(path(), MovieReader::Media::video);
    for (const qint64 t : {qint64(0), 45 * frameStep + 7, 89 * frameStep, 10 * frameStep}) {
        const std::optional<MovieReader::VideoFrame> kept = again->frameAt(t);
        const std::optional<MovieReader::VideoFrame> made = fresh.frameAt(t);
        ASSERT_TRUE(kept && made);
        EXPECT_EQ(kept->time, made->time);
        EXPECT_EQ(frameIndex(kept->image), frameIndex(made->image)) << mediaSeconds(t);
        // Reading on from there too.
        const std::optional<MovieReader::VideoFrame> keptNext = again->readVideoFrame();
        const std::optional<MovieReader::VideoFrame> madeNext = fresh.readVideoFrame();
        ASSERT_EQ(keptNext.has_value(), madeNext.has_value());
        if (keptNext) {
            EXPECT_EQ(frameIndex(keptNext->image), frameIndex(madeNext->image));
        }
    }
}

TEST_F(MovieReaderCacheTest, AReaderIsHandedOutOnlyForTheSameKindOfTheUnchangedFile)
{
    MovieReaderCache cache;
    const auto giveBack = [&] {
        MovieReaderCache::Lease lease = pictures(cache);
        ASSERT_TRUE(lease);
    };

    giveBack();
    EXPECT_FALSE(pictures(cache, QStringLiteral("pictures/4")).reused()) << "another kind";
    EXPECT_TRUE(pictures(cache).reused());

    // The file written again (a longer movie now): the kept reader is closed, a new one opened.
    giveBack();
    IndexedMovie longer;
    longer.seconds = 5;
    longer.firstIndex = 500;
    writeIndexedMovie(path(), longer);
    {
        const MovieReaderCache::Lease lease = pictures(cache);
        EXPECT_FALSE(lease.reused());
        const std::optional<MovieReader::VideoFrame> first = lease->readVideoFrame();
        ASSERT_TRUE(first);
        EXPECT_EQ(frameIndex(first->image), 500);
    }
    EXPECT_EQ(cache.kept(), 1);

    // Cleared: what is kept is closed, and a reader held meanwhile is not kept when it comes back.
    MovieReaderCache::Lease held = pictures(cache);
    ASSERT_TRUE(held.reused());
    giveBack();
    cache.clear();
    EXPECT_EQ(cache.kept(), 0);
    held = MovieReaderCache::Lease();
    EXPECT_EQ(cache.kept(), 0);
    EXPECT_FALSE(pictures(cache).reused());

    // A file that is not there is never kept, nor what an opening that failed left.
    QFile::remove(path());
    EXPECT_THROW(pictures(cache), std::exception);
    EXPECT_EQ(cache.kept(), 0);
}

TEST_F(MovieReaderCacheTest, KeepsTheNewestUpToItsCapacity)
{
    MovieReaderCache cache(2);
    int soundless = 0;
    const auto noSound = [&] {
        return cache.take(path(), QStringLiteral("none"), [&] {
            ++soundless;
            return std::unique_ptr<MovieReader>();
        });
    };
    // A kind whose movie holds no such stream is remembered as such.
    EXPECT_FALSE(noSound());
    {
        const MovieReaderCache::Lease again = noSound();
        EXPECT_TRUE(again.reused());
        EXPECT_FALSE(again);
    }
    EXPECT_EQ(soundless, 1);
    // Two more given back after it: it is the oldest, and goes.
    pictures(cache, QStringLiteral("a"));
    pictures(cache, QStringLiteral("b"));
    EXPECT_EQ(cache.kept(), 2);
    EXPECT_FALSE(noSound().reused());
    EXPECT_EQ(soundless, 2);
    EXPECT_TRUE(pictures(cache, QStringLiteral("b")).reused());
}
