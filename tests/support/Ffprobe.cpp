/*
 * Inspects finished movies for tests. Two functions run the ffprobe and ffmpeg command-line tools
 * and turn their output into values, while the box listing reads the file's bytes directly. A tool
 * that fails or a file that cannot be opened ends in a runtime_error.
 */
#include "Ffprobe.h"

#include "common/Json.h"

#include <QFile>
#include <QProcess>
#include <QtEndian>

#include <algorithm>
#include <stdexcept>

namespace velmo::test {

namespace {

QString text(const Json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// ffprobe prints some numbers as JSON strings, such as a sample rate of "48000", so both forms are
// read. A missing or unreadable field counts as 0.
int integer(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end())
        return 0;
    return it->is_number() ? it->get<int>() : text(object, key).toInt();
}

} // namespace

std::optional<ProbedStream> ProbedMovie::first(const QString& type) const
{
    for (const auto& s : streams)
        if (s.type == type)
            return s;
    return std::nullopt;
}

ProbedMovie ffprobe(const QString& path)
{
    QProcess process;
    process.start(QStringLiteral("ffprobe"),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-print_format"),
                   QStringLiteral("json"), QStringLiteral("-show_streams"), QStringLiteral("-show_format"),
                   QStringLiteral("-show_packets"), path});
    // Waiting also fails when the tool could not be started, so a machine without ffprobe ends up
    // here too.
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        throw std::runtime_error("ffprobe failed: " + process.readAllStandardError().toStdString());
    const Json root = json::parse(process.readAllStandardOutput());
    ProbedMovie movie;
    movie.formatName = text(root["format"], "format_name");
    movie.duration = text(root["format"], "duration").toDouble();
    for (const auto& s : root["streams"]) {
        ProbedStream stream;
        stream.type = text(s, "codec_type");
        stream.codec = text(s, "codec_name");
        stream.profile = text(s, "profile");
        stream.pixelFormat = text(s, "pix_fmt");
        stream.colorSpace = text(s, "color_space");
        stream.colorPrimaries = text(s, "color_primaries");
        stream.colorTransfer = text(s, "color_transfer");
        stream.colorRange = text(s, "color_range");
        stream.timeBase = text(s, "time_base");
        stream.width = integer(s, "width");
        stream.height = integer(s, "height");
        stream.sampleRate = integer(s, "sample_rate");
        stream.channels = integer(s, "channels");
        movie.streams.push_back(stream);
    }
    if (root.contains("packets")) {
        for (const auto& p : root["packets"]) {
            // The streams were added in the order ffprobe lists them, so a packet's stream index
            // is used as a position in that list.
            const size_t index = size_t(integer(p, "stream_index"));
            if (index >= movie.streams.size())
                continue;
            auto& stream = movie.streams[index];
            ++stream.packets;
            stream.bytes += integer(p, "size");
            if (text(p, "flags").startsWith(QLatin1Char('K')))
                ++stream.keyFrames;
            const double start = text(p, "pts_time").toDouble();
            // Packets are listed in decoding order, where the first need not be the earliest
            // shown, so the smallest start is kept. A negative value gives way to whichever start
            // comes next.
            if (stream.firstPacketStart < 0 || start < stream.firstPacketStart)
                stream.firstPacketStart = start;
            // The latest end over the packets so far: one starting at 1.96 and lasting 0.04 ends
            // at 2.0.
            stream.lastPacketEnd =
                std::max(stream.lastPacketEnd, text(p, "pts_time").toDouble() + text(p, "duration_time").toDouble());
        }
    }
    return movie;
}

QStringList topLevelBoxes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot open " + path.toStdString());
    QStringList boxes;
    qint64 at = 0;
    const qint64 size = file.size();
    while (at + 8 <= size) {
        file.seek(at);
        // A box starts with a 4-byte big-endian length and a 4-byte type. Sixteen bytes also cover
        // the 64-bit length that follows when the first is 1; near the end of the file fewer may
        // come back.
        const QByteArray header = file.read(16);
        quint64 length = qFromBigEndian<quint32>(header.constData());
        if (length == 1 && header.size() == 16)
            length = qFromBigEndian<quint64>(header.constData() + 8);
        else if (length == 0)
            length = quint64(size - at);
        // The type is noted before the length is judged, so a box with an unusable length is still
        // listed, as the last one.
        boxes.append(QString::fromLatin1(header.mid(4, 4)));
        // A length shorter than the header cannot lead to a next box, and a zero step would loop
        // forever.
        if (length < 8)
            break;
        at += qint64(length);
    }
    return boxes;
}

QString videoPacketsDigest(const QString& path)
{
    QProcess process;
    // Stream copy hashes the encoded video packets without decoding them, so the digest compares
    // the stored video itself. Audio is left out by the 0:v mapping.
    process.start(QStringLiteral("ffmpeg"),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path, QStringLiteral("-map"),
                   QStringLiteral("0:v"), QStringLiteral("-c"), QStringLiteral("copy"), QStringLiteral("-f"),
                   QStringLiteral("md5"), QStringLiteral("-")});
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        throw std::runtime_error("ffmpeg failed: " + process.readAllStandardError().toStdString());
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

} // namespace velmo::test
