#include "MovieProbe.h"

#include "MediaError.h"
#include "MediaJob.h"
#include "MovieReader.h"

#include <algorithm>
#include <optional>

namespace velmo {

namespace {

void checkStop(const std::stop_token& stop)
{
    if (stop.stop_requested())
        throw MediaJob::Cancelled();
}

// The last picture at or before `time`, or none when the seek finds no picture there: in a
// file cut short, the index may place a key frame where no data reached the file.
std::optional<MovieReader::VideoFrame> pictureAt(MovieReader& reader, qint64 time)
{
    try {
        return reader.frameAt(time);
    } catch (const MediaError&) {
        return std::nullopt;
    }
}

// The next picture, or none at the end or where the pictures stop decoding (a torn fragment).
std::optional<MovieReader::VideoFrame> nextPicture(MovieReader& reader)
{
    try {
        return reader.readVideoFrame();
    } catch (const MediaError&) {
        return std::nullopt;
    }
}

} // namespace

MovieProbe MovieProbe::of(const QString& path, std::stop_token stop)
{
    checkStop(stop);
    MovieReader reader(path, MovieReader::Media::video);
    const std::optional<qint64> told = reader.duration();
    checkStop(stop);
    // None when the header reads but no picture decodes: not a movie that plays.
    const std::optional<MovieReader::VideoFrame> first = nextPicture(reader);
    if (!first)
        return {.duration = 0, .hasVideoFrame = false};

    // A picture near the end, searched for from the end the container tells, stepping back
    // further each time the seek finds nothing: a take killed while writing keeps only the
    // fragments that reached its file, and its last index may promise more than they hold.
    std::optional<MovieReader::VideoFrame> found;
    if (told && *told > first->time) {
        qint64 back = 0;
        for (qint64 step = mediaTimescale; !found; step *= 2) {
            checkStop(stop);
            const qint64 at = *told - back;
            if (at <= first->time)
                break;
            found = pictureAt(reader, at);
            back += step;
        }
    }
    // Nothing found that way (no length told, or nothing after the first picture): the
    // pictures are read from the first on.
    if (!found) {
        checkStop(stop);
        found = pictureAt(reader, first->time);
    }
    MovieReader::VideoFrame last = found ? *found : *first;

    // Then on to the last picture that decodes.
    std::optional<qint64> beforeLast;
    for (int read = 0;; ++read) {
        if (read % 30 == 0)
            checkStop(stop);
        std::optional<MovieReader::VideoFrame> next = nextPicture(reader);
        if (!next)
            break;
        if (next->time <= last.time)
            continue;
        beforeLast = last.time;
        last = std::move(*next);
    }
    // The picture before the last tells how long the last one is shown.
    if (!beforeLast && last.time > first->time) {
        checkStop(stop);
        if (const std::optional<MovieReader::VideoFrame> before = pictureAt(reader, last.time - 1))
            beforeLast = before->time;
    }
    const qint64 shown = beforeLast ? std::max<qint64>(last.time - *beforeLast, 0) : 0;
    return {.duration = last.time + shown, .hasVideoFrame = true};
}

} // namespace velmo
