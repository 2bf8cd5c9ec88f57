#pragma once

#include <QString>

#include <stop_token>

namespace velmo {

// What a movie holds, found by reading it as a player would: whether a picture of it decodes,
// and how far its pictures go. A take killed while recording keeps only the fragments that
// reached its file, and its header may say more or less than they hold: the length is where
// the last picture ends, read from the file itself.
struct MovieProbe {
    // At the media timescale: the end of the last picture that decodes; 0 without one, whatever
    // the container says.
    qint64 duration = 0;
    bool hasVideoFrame = false;

    // Reads the movie at `path`. Throws MediaError when it cannot be opened or read at all;
    // throws MediaJob::Cancelled once `stop` is requested (checked between its reads).
    static MovieProbe of(const QString& path, std::stop_token stop = {});
};

} // namespace velmo
