#include "MovieProbe.h"

#include "FfmpegSupport.h"
#include "MediaError.h"
#include "MediaJob.h"
#include "MovieFileInput.h"
#include "MovieReader.h"

#include <algorithm>
#include <optional>

namespace velmo {

using namespace ffmpeg;

namespace {

void checkStop(const std::stop_token& stop)
{
    if (stop.stop_requested())
        throw MediaJob::Cancelled();
}

bool whole(const AVIndexEntry* entry, int64_t fileSize)
{
    return fileSize < 0 || entry->pos + entry->size <= fileSize;
}

} // namespace

// Where the stream stops playing, in its own time base, from its index: the end of its last
// sample whose data the file holds in full. A sample lasts until the next one starts (whether
// or not that one's data reached the file); the last one of all until the end of the track,
// which the container tells from its samples' lengths, as its muxer wrote them: a picture held
// to the end of a take that stood still lasts to that end. Nothing when no sample is whole.
std::optional<int64_t> MovieProbe::streamEnd(AVStream* stream, int64_t fileSize)
{
    const int count = avformat_index_get_entries_count(stream);
    int lastWhole = count - 1;
    while (lastWhole >= 0 && !whole(avformat_index_get_entry(stream, lastWhole), fileSize))
        --lastWhole;
    if (lastWhole < 0)
        return std::nullopt;
    const AVIndexEntry* last = avformat_index_get_entry(stream, lastWhole);
    if (lastWhole + 1 < count)
        return std::max(last->timestamp, avformat_index_get_entry(stream, lastWhole + 1)->timestamp);
    // The track's length counts from its first sample.
    const int64_t told = stream->duration > 0 ? avformat_index_get_entry(stream, 0)->timestamp + stream->duration : 0;
    // Only a track whose length is not told (or is told to end before its last sample starts)
    // has that sample guessed to last as long as the one before it: a guess in place of the
    // told length would stretch the last picture of a take whose pictures came slowly, and the
    // length listed would pass where the file's pictures end.
    if (told > last->timestamp)
        return told;
    const AVIndexEntry* before = lastWhole > 0 ? avformat_index_get_entry(stream, lastWhole - 1) : nullptr;
    const int64_t step = before ? std::max<int64_t>(last->timestamp - before->timestamp, 0) : 0;
    return last->timestamp + step;
}

qint64 MovieProbe::length(const QString& path, std::stop_token stop)
{
    checkStop(stop);
    quietLibraries();
    MovieFileInput input(path);
    if (!MovieReader::fragmentsPlausible(input))
        throw MediaError(QStringLiteral("read the movie: a fragment lists more samples than the file holds"));
    AVFormatContext* format = avformat_alloc_context();
    if (!format)
        throw MediaError(QStringLiteral("out of memory"));
    input.attach(format);
    // The container's header and index: nothing is probed by decoding.
    check(avformat_open_input(&format, nullptr, nullptr, nullptr), "open the movie");
    const std::unique_ptr<AVFormatContext*, void (*)(AVFormatContext**)> closing(&format, avformat_close_input);
    checkStop(stop);
    const int64_t fileSize = format->pb ? avio_size(format->pb) : -1;
    // The pictures tell: a take's sound is padded to its end, and without a whole picture the
    // movie does not play at all, whatever its sound holds.
    qint64 end = 0;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        AVStream* stream = format->streams[i];
        if (stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
            continue;
        if (const std::optional<int64_t> streamEnds = streamEnd(stream, fileSize))
            end = std::max(end, qint64(av_rescale_q(*streamEnds, stream->time_base, mediaTimeBase)));
    }
    // A file a kill cut short plays as far as a demuxer reading it in time order gets before the
    // first sample the kill cut off, in any track, where it stops: its pictures are read (not
    // decoded) to find the last one before that, which lasts one step like the one before it.
    bool cut = false;
    for (unsigned i = 0; i < format->nb_streams && !cut; ++i) {
        AVStream* stream = format->streams[i];
        const int count = avformat_index_get_entries_count(stream);
        cut = count > 0 && !whole(avformat_index_get_entry(stream, count - 1), fileSize);
    }
    if (!cut)
        return end;
    int video = -1;
    for (unsigned i = 0; i < format->nb_streams; ++i)
        if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            video = int(i);
            break;
        }
    if (video < 0)
        return end;
    std::optional<int64_t> last;
    int64_t step = 0;
    AVPacket* packet = av_packet_alloc();
    if (!packet)
        throw MediaError(QStringLiteral("out of memory"));
    const std::unique_ptr<AVPacket*, void (*)(AVPacket**)> freeing(&packet, av_packet_free);
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == video && packet->pts != AV_NOPTS_VALUE && !(packet->flags & AV_PKT_FLAG_CORRUPT)) {
            if (last && packet->pts > *last)
                step = packet->pts - *last;
            last = std::max(last.value_or(packet->pts), packet->pts);
        }
        av_packet_unref(packet);
        checkStop(stop);
    }
    if (!last)
        return 0;
    AVStream* stream = format->streams[video];
    return std::min(end, qint64(av_rescale_q(*last + step, stream->time_base, mediaTimeBase)));
}

MovieProbe MovieProbe::of(const QString& path, std::stop_token stop)
{
    checkStop(stop);
    bool decodes = false;
    {
        MovieReader reader(path, MovieReader::Media::video);
        checkStop(stop);
        // A header that reads with no picture that decodes is not a movie that plays.
        try {
            decodes = reader.readVideoFrame().has_value();
        } catch (const MediaError&) {
            decodes = false;
        }
    }
    if (!decodes)
        return {.duration = 0, .hasVideoFrame = false};
    return {.duration = length(path, stop), .hasVideoFrame = true};
}

} // namespace velmo
