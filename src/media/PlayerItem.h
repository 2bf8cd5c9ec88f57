#pragma once

#include "MovieReader.h"

#include <QString>

#include <optional>
#include <stdexcept>
#include <vector>

namespace velmo {

// Why an item cannot play, in the sentence the user is shown. What else an item's making
// throws is answered with the sentence its caller gave.
class PlayerItemError : public std::runtime_error {
public:
    explicit PlayerItemError(const QString& sentence) : std::runtime_error(sentence.toStdString()), m_sentence(sentence)
    {}
    const QString& sentence() const { return m_sentence; }

private:
    QString m_sentence;
};

// What a player plays: pictures in presentation order, each shown from its time until the
// next one's, and its sound as interleaved stereo float at 48 kHz. Made, read and destroyed on
// the player's decoding thread alone. Reading may throw: the item then ends where it is.
class PlayerItem {
public:
    virtual ~PlayerItem() = default;

    // How long it plays, at the media timescale; positive.
    virtual qint64 duration() const = 0;
    virtual bool hasAudio() const = 0;

    // The picture shown at `time` (0 ≤ time < duration): the last one starting at or before
    // it, exactly. Reading goes on with the pictures after it and with the sound from `time`.
    virtual std::optional<MovieReader::VideoFrame> seek(qint64 time) = 0;
    // The next picture; nothing at the end.
    virtual std::optional<MovieReader::VideoFrame> nextVideo() = 0;
    // Playing has fallen behind: the pictures before `time` (the clock, and the item's lead
    // after it) may be passed over without being made, so that the next one read is the one
    // shown at `time` or the first after it. How many were passed over.
    virtual qint64 skipVideoTo(qint64 /*time*/) { return 0; }
    // How far past the clock a skip aims: a picture that takes long to make is aimed that
    // much later, so that it is ready by its time.
    virtual qint64 catchUpLead() const { return 0; }
    // The next stretch of sound; nothing at the end (or without sound).
    virtual std::optional<MovieReader::AudioChunk> nextAudio() = 0;
    // The item is let go of or moved elsewhere: work queued on other threads for it may stop.
    virtual void cancel() {}
};

} // namespace velmo
