#pragma once

#include "PlayerItem.h"

#include <memory>

namespace velmo {

// A movie file as a player plays it: its first picture stream and, when it has one, its sound.
// Only local files open (FFmpeg's protocols are limited to "file"): cloud media arrive as
// files fetched through the program's own transport. A take cut short by a kill plays as far
// as its file holds whole pictures. Throws MediaError when the file is no movie with pictures.
class MoviePlayerItem final : public PlayerItem {
public:
    // `decoderThreads`: the picture decoder's threads.
    explicit MoviePlayerItem(const QString& path, int decoderThreads = 1);
    ~MoviePlayerItem() override;

    qint64 duration() const override { return m_duration; }
    bool hasAudio() const override { return m_audio != nullptr; }
    std::optional<MovieReader::VideoFrame> seek(qint64 time) override;
    std::optional<MovieReader::VideoFrame> nextVideo() override;
    std::optional<MovieReader::AudioChunk> nextAudio() override;

    // The options every reader of the player opens its input with.
    static QMap<QString, QString> localOnly();

private:
    std::unique_ptr<MovieReader> m_video;
    std::unique_ptr<MovieReader> m_audio;
    qint64 m_duration = 0;
    // Sound before this time is dropped (after a seek).
    qint64 m_audioFrom = 0;
};

// The sound of the movie at `path` (its first sound stream) for a player; null when the movie
// has none. Throws MediaError when it has sound that cannot be opened.
std::unique_ptr<MovieReader> openPlayerSound(const QString& path);

// Cuts the part of `chunk` before `from` off; false when nothing is left.
bool trimAudioBefore(MovieReader::AudioChunk& chunk, qint64 from);

} // namespace velmo
