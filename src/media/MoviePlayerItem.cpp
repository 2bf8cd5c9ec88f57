#include "MoviePlayerItem.h"

#include "FfmpegSupport.h"
#include "MediaError.h"

#include <algorithm>
#include <utility>

namespace velmo {

namespace {

// The pictures a player has at once: those it queues, the one shown and those on their way.
constexpr int pooledPictures = 14;

} // namespace

QMap<QString, QString> MoviePlayerItem::localOnly()
{
    return {{QStringLiteral("protocol_whitelist"), QStringLiteral("file")}};
}

MoviePlayerItem::MoviePlayerItem(const QString& path, int decoderThreads)
    : m_video(std::make_unique<MovieReader>(path, MovieReader::Media::video, QString(), localOnly()))
{
    m_video->setDecoderThreads(decoderThreads);
    // The player holds a few pictures queued and one shown: their images are reused once let go.
    m_video->poolPictures(pooledPictures);
    // A take killed while recording plays as far as its file holds, whatever its header says.
    const std::optional<qint64> end = m_video->playableVideoEnd();
    const std::optional<qint64> told = m_video->duration();
    m_videoEnd = end ? *end : told.value_or(0);
    if (m_videoEnd <= 0)
        throw MediaError(QStringLiteral("read the movie: no picture plays"));
    qint64 soundEnd = 0;
    try {
        m_sound = openPlayerSound(path, nullptr, std::nullopt, &soundEnd);
    } catch (const MediaError&) {
        m_sound.reset(); // sound that cannot be read: the pictures play alone
    }
    m_duration = std::max(m_videoEnd, m_sound ? soundEnd : 0);
}

MoviePlayerItem::~MoviePlayerItem() = default;

std::optional<MovieReader::VideoFrame> MoviePlayerItem::seek(qint64 time)
{
    m_skippedTo.reset();
    if (m_sound)
        m_sound->seek(time);
    // Past the last picture, the last one stays.
    return m_video->frameAt(std::min(time, m_videoEnd - 1));
}

std::optional<MovieReader::VideoFrame> MoviePlayerItem::nextVideo()
{
    std::optional<MovieReader::VideoFrame> frame =
        m_skippedTo ? std::exchange(m_skippedTo, std::nullopt) : m_video->readVideoFrame();
    if (frame && frame->time >= m_videoEnd)
        return std::nullopt;
    return frame;
}

qint64 MoviePlayerItem::skipVideoTo(qint64 time)
{
    if (m_skippedTo)
        return 0; // the picture stopped at is still to be shown
    // Never past the last picture, which playing ends on.
    qint64 passed = 0;
    if (std::optional<MovieReader::VideoFrame> frame =
            m_video->readVideoFrameShownAt(std::min(time, m_videoEnd - 1), &passed))
        m_skippedTo = std::move(frame);
    return passed;
}

std::optional<MovieReader::AudioChunk> MoviePlayerItem::nextAudio()
{
    return m_sound ? m_sound->next() : std::nullopt;
}

std::unique_ptr<SoundMix> openPlayerSound(const QString& path, MovieReaderCache* readers, std::optional<qint64> end,
                                          qint64* soundEnd)
{
    const auto open = [&](int track) {
        return MovieReaderCache::take(
            readers, path, QStringLiteral("sound/%1").arg(track), [&path, track]() -> std::unique_ptr<MovieReader> {
                try {
                    return std::make_unique<MovieReader>(path, MovieReader::Media::audio, track, 1,
                                                         MoviePlayerItem::localOnly());
                } catch (const MediaError& error) {
                    if (error.code() == AVERROR_STREAM_NOT_FOUND || error.code() == AVERROR_DECODER_NOT_FOUND)
                        return nullptr;
                    throw;
                }
            });
    };
    std::vector<MovieReaderCache::Lease> tracks;
    tracks.push_back(open(0));
    if (!tracks.front())
        return nullptr;
    const int count = tracks.front()->streams(MovieReader::Media::audio);
    for (int track = 1; track < count; ++track)
        if (MovieReaderCache::Lease reader = open(track))
            tracks.push_back(std::move(reader));
    if (soundEnd) {
        *soundEnd = 0;
        for (const MovieReaderCache::Lease& reader : tracks)
            *soundEnd = std::max(*soundEnd, reader->playableEnd().value_or(reader->duration().value_or(0)));
    }
    return std::make_unique<SoundMix>(std::move(tracks), end);
}

} // namespace velmo
