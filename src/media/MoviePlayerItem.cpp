#include "MoviePlayerItem.h"

#include "FfmpegSupport.h"
#include "MediaError.h"

namespace velmo {

QMap<QString, QString> MoviePlayerItem::localOnly()
{
    return {{QStringLiteral("protocol_whitelist"), QStringLiteral("file")}};
}

MoviePlayerItem::MoviePlayerItem(const QString& path, int decoderThreads)
    : m_video(std::make_unique<MovieReader>(path, MovieReader::Media::video, QString(), localOnly()))
{
    m_video->setDecoderThreads(decoderThreads);
    // A take killed while recording plays as far as its file holds, whatever its header says.
    const std::optional<qint64> end = m_video->playableVideoEnd();
    const std::optional<qint64> told = m_video->duration();
    m_duration = end ? *end : told.value_or(0);
    if (m_duration <= 0)
        throw MediaError(QStringLiteral("read the movie: no picture plays"));
    try {
        m_audio = openPlayerSound(path);
    } catch (const MediaError&) {
        m_audio.reset(); // sound that cannot be read: the pictures play alone
    }
}

MoviePlayerItem::~MoviePlayerItem() = default;

std::optional<MovieReader::VideoFrame> MoviePlayerItem::seek(qint64 time)
{
    if (m_audio) {
        m_audio->seek(time);
        m_audioFrom = time;
    }
    return m_video->frameAt(time);
}

std::optional<MovieReader::VideoFrame> MoviePlayerItem::nextVideo()
{
    std::optional<MovieReader::VideoFrame> frame = m_video->readVideoFrame();
    if (frame && frame->time >= m_duration)
        return std::nullopt;
    return frame;
}

std::optional<MovieReader::AudioChunk> MoviePlayerItem::nextAudio()
{
    if (!m_audio)
        return std::nullopt;
    while (std::optional<MovieReader::AudioChunk> chunk = m_audio->readAudio()) {
        if (trimAudioBefore(*chunk, m_audioFrom))
            return chunk;
    }
    return std::nullopt;
}

std::unique_ptr<MovieReader> openPlayerSound(const QString& path)
{
    try {
        return std::make_unique<MovieReader>(path, MovieReader::Media::audio, QString(), MoviePlayerItem::localOnly());
    } catch (const MediaError& error) {
        if (error.code() == AVERROR_STREAM_NOT_FOUND || error.code() == AVERROR_DECODER_NOT_FOUND)
            return nullptr;
        throw;
    }
}

bool trimAudioBefore(MovieReader::AudioChunk& chunk, qint64 from)
{
    if (chunk.time < from) {
        const qint64 drop = (from - chunk.time) * ffmpeg::audioRate / mediaTimescale;
        if (drop >= chunk.frames())
            return false;
        chunk.samples.erase(chunk.samples.begin(), chunk.samples.begin() + drop * 2);
        chunk.time = from;
    }
    return chunk.frames() > 0;
}

} // namespace velmo
