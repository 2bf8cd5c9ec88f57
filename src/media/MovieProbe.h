#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <stop_token>

extern "C" {
struct AVStream;
}

namespace velmo {

// What a movie holds, found as a player would find it: whether a picture of it decodes, and
// how long it plays. A take killed while recording keeps only the fragments that reached its
// file, and its header may say more or less than they hold: the length is read from what the
// file holds in full, from its index and its tracks' lengths, and no picture is decoded for it.
struct MovieProbe {
    // At the media timescale: where the movie stops playing (see length); 0 without a picture.
    qint64 duration = 0;
    bool hasVideoFrame = false;

    // Reads the movie at `path`: its first picture is decoded, nothing else. Throws MediaError
    // when it cannot be opened or read at all; throws MediaJob::Cancelled once `stop` is
    // requested (checked between its reads).
    static MovieProbe of(const QString& path, std::stop_token stop = {});

    // How long the movie at `path` plays, at the media timescale: where its last picture whose
    // data the file holds in full ends, lasting as long as the container says (the last
    // picture of a take whose screen stood still lasts to the take's end). From the
    // container's index and its tracks' lengths, decoding nothing and reading no packet;
    // 0 without a whole picture. Throws as `of` does.
    static qint64 length(const QString& path, std::stop_token stop = {});

    // Media-internal: where a stream of an opened container stops playing, in its own time
    // base (see length); nothing when none of its samples is whole in a file of `fileSize`
    // bytes (negative: not known).
    static std::optional<int64_t> streamEnd(AVStream* stream, int64_t fileSize);
};

} // namespace velmo
