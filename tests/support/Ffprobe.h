#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace velmo::test {

// What `ffprobe` says of a movie's streams, for assertions on what the media layer wrote.
struct ProbedStream {
    QString type; // "video", "audio"
    QString codec;
    QString profile;
    QString pixelFormat;
    QString colorSpace;
    QString colorPrimaries;
    QString colorTransfer;
    QString colorRange;
    QString timeBase; // "1/600000"
    int width = 0;
    int height = 0;
    int sampleRate = 0;
    int channels = 0;
    qint64 packets = 0; // counted by reading the whole stream
    qint64 keyFrames = 0;
    qint64 bytes = 0; // of all packets
    double lastPacketEnd = 0; // seconds
    double firstPacketStart = -1; // seconds; -1 without packets
};

struct ProbedMovie {
    QString formatName;
    double duration = 0; // the container's, seconds
    std::vector<ProbedStream> streams;
    // A copy, so that it outlives a probe result used in the same statement.
    std::optional<ProbedStream> first(const QString& type) const;
};

// Runs ffprobe on the file; throws std::runtime_error when it fails.
ProbedMovie ffprobe(const QString& path);
// The MD5 of the file's video packets as they stand (`ffmpeg -map 0:v -c copy -f md5`).
QString videoPacketsDigest(const QString& path);
// The types of the file's top-level ISO boxes in order ("ftyp", "moov", "moof", …).
QStringList topLevelBoxes(const QString& path);

} // namespace velmo::test
