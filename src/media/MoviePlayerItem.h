#pragma once

#include "MovieReaderCache.h"
#include "PlayerItem.h"
#include "SoundMix.h"

#include <memory>

namespace velmo {

// A movie file as a player plays it: its first picture stream and every sound track it holds,
// mixed at volume 1.0 (a take keeps the computer's sound and the microphone apart until it is
// prepared for sharing). It plays to where the last of them ends: a take whose pictures stalled
// before its end still has its sound heard to the end, on its last picture. Only local files
// open (FFmpeg's protocols are limited to "file"): cloud media arrive as files fetched through
// the program's own transport. A take cut short by a kill plays as far as its file holds. Throws
// MediaError when the file is no movie with pictures.
class MoviePlayerItem final : public PlayerItem {
public:
    // `decoderThreads`: the picture decoder's threads.
    explicit MoviePlayerItem(const QString& path, int decoderThreads = 1);
    ~MoviePlayerItem() override;

    qint64 duration() const override { return m_duration; }
    bool hasAudio() const override { return m_sound != nullptr; }
    std::optional<MovieReader::VideoFrame> seek(qint64 time) override;
    std::optional<MovieReader::VideoFrame> nextVideo() override;
    qint64 skipVideoTo(qint64 time) override;
    std::optional<MovieReader::AudioChunk> nextAudio() override;

    // The options every reader of the player opens its input with.
    static QMap<QString, QString> localOnly();

private:
    std::unique_ptr<MovieReader> m_video;
    std::unique_ptr<SoundMix> m_sound;
    qint64 m_duration = 0;
    qint64 m_videoEnd = 0;
    // The picture a skip stopped at, given by the next nextVideo.
    std::optional<MovieReader::VideoFrame> m_skippedTo;
};

// Every sound track of the movie at `path`, mixed for a player, with sound at or after `end`
// left out; null when the movie has none. `readers`, when given, keeps the tracks' readers open
// between items. Sets `soundEnd` to where the sound stops, when asked. Throws MediaError when it
// has sound that cannot be opened.
std::unique_ptr<SoundMix> openPlayerSound(const QString& path, MovieReaderCache* readers = nullptr,
                                          std::optional<qint64> end = std::nullopt, qint64* soundEnd = nullptr);

} // namespace velmo
