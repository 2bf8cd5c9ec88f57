// The share-ready MP4 of a take's capture movie: ScreenRecorder::makeMP4.
#include "ScreenRecorder.h"

#include "media/MediaJob.h"
#include "media/MovieProbe.h"
#include "media/MovieReader.h"
#include "media/MovieTranscoder.h"
#include "recording/RecordingError.h"
#include "recording/RecordingShareText.h"

namespace velmo {

namespace {

// An output may end this much before its source: the encoder's last frame.
constexpr double shortfallAllowed = 0.25;

void stopIfAsked(const std::stop_token& stop)
{
    if (stop.stop_requested())
        throw MediaJob::Cancelled();
}

} // namespace

double ScreenRecorder::makeMP4(const QString& source, const QString& destination, bool requirePostProcessing,
                               const MediaProgress& progress, std::stop_token stop, const StudioRoad& studio,
                               int threads)
{
    stopIfAsked(stop);
    if (studio && studio(source, destination, progress, stop)) {
        const double rendered = mediaSeconds(MovieProbe::length(destination, stop));
        stopIfAsked(stop);
        return rendered;
    }
    if (requirePostProcessing)
        throw RecordingError(RecordingShareText::needsStudioSources);

    const int soundTracks = MovieReader::tracks(source, MovieReader::Media::audio);
    // A copy is taken only when it fits with its index: a capture just under the sharing
    // limit would be cut by the writer's cap and refused, where an encoding fits.
    if (soundTracks <= 1 && MovieTranscoder::copiedBytes(source) <= MovieTranscoder::shareByteLimit) {
        MovieTranscoder::copyToMP4(source, destination, MovieTranscoder::shareByteLimit, {}, stop);
    } else {
        MovieTranscoder::Encoding encoding;
        encoding.video = source;
        encoding.threads = threads;
        for (int track = 0; track < soundTracks; ++track)
            encoding.sound.push_back({source, track});
        MovieTranscoder::encodeForSharing(destination, encoding, {}, stop);
    }
    stopIfAsked(stop);

    // The cap stops a file early: one shorter than its source is not the whole take. Both
    // lengths come from the containers, as a player reads them; no picture is decoded.
    const double sourceLength = mediaSeconds(MovieProbe::length(source, stop));
    const double written = mediaSeconds(MovieProbe::length(destination, stop));
    if (written < sourceLength - shortfallAllowed)
        throw RecordingError(RecordingShareText::exceedsSharingLimit);
    if (progress)
        progress(1.0);
    // A stop that came meanwhile wins over the file made: its caller no longer wants it.
    stopIfAsked(stop);
    return written;
}

} // namespace velmo
