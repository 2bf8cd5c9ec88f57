#include "MovieTranscoder.h"

#include "FfmpegSupport.h"
#include "MediaError.h"
#include "MediaJob.h"
#include "MovieReader.h"
#include "MovieWriter.h"
#include "MovieWriterFrames.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmo {

using namespace ffmpeg;

namespace {

void stopIfAsked(const std::stop_token& stop)
{
    if (stop.stop_requested())
        throw MediaJob::Cancelled();
}

struct InputClose {
    void operator()(AVFormatContext* format) const { avformat_close_input(&format); }
};
using Input = std::unique_ptr<AVFormatContext, InputClose>;

Input openInput(const QString& path)
{
    quietLibraries();
    AVFormatContext* format = nullptr;
    const QByteArray location = QFile::encodeName(path);
    check(avformat_open_input(&format, location.constData(), nullptr, nullptr), "open the movie");
    Input input(format);
    check(avformat_find_stream_info(format, nullptr), "read the movie");
    return input;
}

// Reports fractions that grew by at least a hundredth, and the end.
class Reporter {
public:
    explicit Reporter(const MovieTranscoder::Progress& progress) : m_progress(progress) {}
    void operator()(double fraction)
    {
        if (!m_progress || !std::isfinite(fraction))
            return;
        fraction = std::clamp(fraction, 0.0, 1.0);
        if (fraction - m_last >= 0.01 || (fraction == 1.0 && m_last < 1.0)) {
            m_last = fraction;
            m_progress(fraction);
        }
    }

private:
    const MovieTranscoder::Progress& m_progress;
    double m_last = -1;
};

// Creates (or empties) a private file for FFmpeg to write by its name.
void createPrivateFile(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        throw MediaError::fromCode("create the movie file", AVERROR(errno));
    const bool privateNow = ::fchmod(fd, 0600) == 0;
    const int error = errno;
    ::close(fd);
    if (!privateNow)
        throw MediaError::fromCode("create the movie file", AVERROR(error));
}

qint64 sampleOf(qint64 time)
{
    return av_rescale_q_rnd(time, mediaTimeBase, {1, audioRate}, AV_ROUND_NEAR_INF);
}

qint64 timeOfSample(qint64 sample)
{
    return av_rescale_q(sample, {1, audioRate}, mediaTimeBase);
}

// Sums the sound of several tracks sample by sample, each where its own times place it, and
// hands the sum to the writer's one track in order.
class SoundMix {
public:
    SoundMix(const std::vector<MovieTranscoder::Sound>& sound, std::optional<qint64> end)
    {
        if (end)
            m_endSample = sampleOf(*end);
        for (const MovieTranscoder::Sound& source : sound) {
            Track& track = m_tracks.emplace_back();
            track.reader = std::make_unique<MovieReader>(source.path, MovieReader::Media::audio, source.track);
            track.pending = track.reader->readAudio();
        }
    }

    // Adds the sound that starts before `upTo` (a sample), then hands the writer what every
    // track has reached; with `all`, everything up to the end.
    void feed(MovieWriter& writer, qint64 upTo, bool all)
    {
        if (m_tracks.empty())
            return;
        qint64 ready = std::numeric_limits<qint64>::max();
        for (Track& track : m_tracks) {
            while (track.pending && (all || sampleOf(track.pending->time) < upTo)) {
                add(*track.pending);
                track.pending = track.reader->readAudio();
            }
            // Everything before a track's next chunk is in the sum.
            if (track.pending)
                ready = std::min(ready, sampleOf(track.pending->time));
        }
        if (ready == std::numeric_limits<qint64>::max())
            ready = m_start + qint64(m_mixed.size() / 2);
        emit(writer, ready);
    }

private:
    struct Track {
        std::unique_ptr<MovieReader> reader;
        std::optional<MovieReader::AudioChunk> pending;
    };

    void add(const MovieReader::AudioChunk& chunk)
    {
        qint64 first = sampleOf(chunk.time);
        qsizetype skip = 0;
        // Sound before the start of the movie, before what was handed on, or after its end
        // is left out.
        const qint64 floor = std::max<qint64>(m_emitted, 0);
        if (first < floor) {
            skip = qsizetype(std::min<qint64>(floor - first, chunk.frames()));
            first += skip;
        }
        qsizetype frames = chunk.frames() - skip;
        if (m_endSample)
            frames = qsizetype(std::clamp<qint64>(*m_endSample - first, 0, frames));
        if (frames <= 0)
            return;
        if (m_start < 0)
            m_start = first;
        if (first < m_start) {
            // A track that starts earlier than the one seen first: room in front.
            m_mixed.insert(m_mixed.begin(), size_t(m_start - first) * 2, 0.0f);
            m_start = first;
        }
        const size_t at = size_t(first - m_start) * 2;
        if (m_mixed.size() < at + size_t(frames) * 2)
            m_mixed.resize(at + size_t(frames) * 2, 0.0f);
        const float* from = chunk.samples.data() + skip * 2;
        for (size_t i = 0; i < size_t(frames) * 2; ++i)
            m_mixed[at + i] += from[i];
    }

    void emit(MovieWriter& writer, qint64 ready)
    {
        if (m_start < 0 || ready <= m_start)
            return;
        const qsizetype frames = qsizetype(std::min<qint64>(ready - m_start, qint64(m_mixed.size() / 2)));
        if (frames <= 0)
            return;
        for (qsizetype i = 0; i < frames * 2; ++i)
            m_mixed[size_t(i)] = std::clamp(m_mixed[size_t(i)], -1.0f, 1.0f);
        writer.appendAudio(0, m_mixed.data(), frames, timeOfSample(m_start));
        m_mixed.erase(m_mixed.begin(), m_mixed.begin() + frames * 2);
        m_start += frames;
        m_emitted = m_start;
    }

    std::vector<Track> m_tracks;
    std::optional<qint64> m_endSample;
    // The sum from sample m_start on, interleaved stereo; -1 before any sound.
    std::vector<float> m_mixed;
    qint64 m_start = -1;
    qint64 m_emitted = -1;
};

int swsColorspaceOf(const AVFrame* frame)
{
    switch (frame->colorspace) {
    case AVCOL_SPC_BT709: return SWS_CS_ITU709;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL: return SWS_CS_BT2020;
    case AVCOL_SPC_SMPTE240M: return SWS_CS_SMPTE240M;
    case AVCOL_SPC_FCC: return SWS_CS_FCC;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M: return SWS_CS_ITU601;
    default: return frame->height >= 720 ? SWS_CS_ITU709 : SWS_CS_ITU601;
    }
}

} // namespace

QSize MovieTranscoder::fitted(QSize source, QSize limit)
{
    if (source.width() <= 0 || source.height() <= 0)
        return {2, 2};
    double scale = std::min({1.0, double(limit.width()) / source.width(), double(limit.height()) / source.height()});
    const int width = std::max(2, int(std::lround(source.width() * scale)) & ~1);
    const int height = std::max(2, int(std::lround(source.height() * scale)) & ~1);
    return {std::min(width, limit.width() & ~1), std::min(height, limit.height() & ~1)};
}

qint64 MovieTranscoder::copiedBytes(const QString& source)
{
    const Input input = openInput(source);
    qint64 packets = 0;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVMediaType type = input->streams[i]->codecpar->codec_type;
        if (type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO)
            packets += avformat_index_get_entries_count(input->streams[i]);
    }
    return QFileInfo(source).size() + MovieWriterFrames::indexFixedBytes
           + MovieWriterFrames::indexBytesPerPacket * packets;
}

bool MovieTranscoder::copyToMP4(const QString& source, const QString& destination, qint64 byteLimit,
                                const Progress& progress, std::stop_token stop)
{
    stopIfAsked(stop);
    const Input input = openInput(source);
    AVFormatContext* in = input.get();
    const QByteArray name = QFile::encodeName(destination);
    AVFormatContext* out = nullptr;
    check(avformat_alloc_output_context2(&out, nullptr, "mp4", name.constData()), "create the movie");
    const std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> output(out, [](AVFormatContext* format) {
        if (format->pb)
            avio_closep(&format->pb);
        avformat_free_context(format);
    });
    std::vector<int> streamOf(in->nb_streams, -1);
    std::vector<AVRational> timeBaseOf(in->nb_streams);
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        const AVCodecParameters* parameters = in->streams[i]->codecpar;
        if (parameters->codec_type != AVMEDIA_TYPE_VIDEO && parameters->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        AVStream* stream = avformat_new_stream(out, nullptr);
        if (!stream)
            throw MediaError(QStringLiteral("out of memory"));
        check(avcodec_parameters_copy(stream->codecpar, parameters), "describe the stream");
        stream->codecpar->codec_tag = 0; // QuickTime's tags are not MP4's
        stream->time_base = in->streams[i]->time_base;
        streamOf[i] = stream->index;
        timeBaseOf[i] = in->streams[i]->time_base;
    }
    createPrivateFile(destination);
    check(avio_open(&out->pb, name.constData(), AVIO_FLAG_WRITE), "open the movie file");
    AVDictionary* options = nullptr;
    av_dict_set(&options, "movflags", "+faststart", 0);
    const int header = avformat_write_header(out, &options);
    av_dict_free(&options);
    check(header, "write the movie header");

    const double length = in->duration > 0 ? double(in->duration) / AV_TIME_BASE : 0;
    Reporter report(progress);
    const Packet packet(av_packet_alloc());
    qint64 bytes = avio_tell(out->pb) + MovieWriterFrames::indexFixedBytes;
    bool limited = false;
    for (;;) {
        stopIfAsked(stop);
        const int read = av_read_frame(in, packet.get());
        if (read == AVERROR_EOF)
            break;
        check(read, "read");
        const int index = packet->stream_index;
        if (index < 0 || unsigned(index) >= in->nb_streams || streamOf[size_t(index)] < 0) {
            av_packet_unref(packet.get());
            continue;
        }
        if (byteLimit > 0 && bytes + packet->size + MovieWriterFrames::indexBytesPerPacket > byteLimit) {
            av_packet_unref(packet.get());
            limited = true;
            break;
        }
        bytes += packet->size + MovieWriterFrames::indexBytesPerPacket;
        if (length > 0 && packet->pts != AV_NOPTS_VALUE)
            report(double(packet->pts) * av_q2d(timeBaseOf[size_t(index)]) / length);
        AVStream* stream = out->streams[streamOf[size_t(index)]];
        av_packet_rescale_ts(packet.get(), timeBaseOf[size_t(index)], stream->time_base);
        packet->stream_index = stream->index;
        packet->pos = -1;
        check(av_interleaved_write_frame(out, packet.get()), "write a packet");
    }
    check(av_write_trailer(out), "write the movie index");
    report(1.0);
    return limited;
}

bool MovieTranscoder::encodeForSharing(const QString& destination, const Encoding& encoding, const Progress& progress,
                                       std::stop_token stop)
{
    stopIfAsked(stop);
    const Input input = openInput(encoding.video);
    AVFormatContext* in = input.get();
    const AVCodec* decoder = nullptr;
    const int index = check(av_find_best_stream(in, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0), "find the stream");
    AVStream* stream = in->streams[index];
    for (unsigned i = 0; i < in->nb_streams; ++i)
        if (int(i) != index)
            in->streams[i]->discard = AVDISCARD_ALL;
    const Codec codec(avcodec_alloc_context3(decoder));
    check(avcodec_parameters_to_context(codec.get(), stream->codecpar), "prepare the decoder");
    codec->pkt_timebase = stream->time_base;
    codec->thread_count = encoding.threads;
    codec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    check(avcodec_open2(codec.get(), decoder, nullptr), "open the decoder");

    const QSize size = fitted({codec->width, codec->height}, shareSize);
    MovieWriter::Settings settings;
    settings.container = MovieWriter::Container::mp4;
    settings.width = size.width();
    settings.height = size.height();
    settings.frameRate = 30;
    settings.keyFrameInterval = 60;
    settings.quality = 23;
    settings.peakBitRate = 6000000;
    settings.peakBufferBits = 12000000;
    settings.audioTracks = encoding.sound.empty() ? 0 : 1;
    settings.audioBitRate = 128000;
    settings.fastStart = true;
    settings.byteLimit = encoding.byteLimit;
    settings.threads = encoding.threads;
    SoundMix sound(encoding.sound, encoding.end);
    MovieWriter writer(destination, settings);

    const double length = encoding.end       ? mediaSeconds(*encoding.end)
                          : in->duration > 0 ? double(in->duration) / AV_TIME_BASE
                                             : 0;
    Reporter report(progress);
    const Packet packet(av_packet_alloc());
    const Frame frame(av_frame_alloc());
    const Frame picture(av_frame_alloc());
    Scale scale;
    std::optional<qint64> lastTime;
    bool inputEnded = false;
    bool stopped = false;
    while (!stopped) {
        const int received = avcodec_receive_frame(codec.get(), frame.get());
        if (received == AVERROR_EOF)
            break;
        if (received == AVERROR(EAGAIN)) {
            stopIfAsked(stop);
            if (inputEnded)
                break;
            const int read = av_read_frame(in, packet.get());
            if (read == AVERROR_EOF) {
                inputEnded = true;
                check(avcodec_send_packet(codec.get(), nullptr), "finish decoding");
                continue;
            }
            check(read, "read");
            if (packet->stream_index == index) {
                const int sent = avcodec_send_packet(codec.get(), packet.get());
                if (sent != AVERROR_INVALIDDATA)
                    check(sent, "decode");
            }
            av_packet_unref(packet.get());
            continue;
        }
        check(received, "decode");
        qint64 pts = frame->best_effort_timestamp;
        if (pts == AV_NOPTS_VALUE)
            pts = frame->pts == AV_NOPTS_VALUE ? 0 : frame->pts;
        const qint64 time = av_rescale_q(pts, stream->time_base, mediaTimeBase);
        if ((encoding.end && time >= *encoding.end) || (lastTime && time <= *lastTime)) {
            av_frame_unref(frame.get());
            continue;
        }
        sound.feed(writer, sampleOf(time), false);

        const bool asItIs = frame->format == AV_PIX_FMT_YUV420P && frame->width == size.width()
                            && frame->height == size.height() && swsColorspaceOf(frame.get()) == SWS_CS_ITU709
                            && frame->color_range != AVCOL_RANGE_JPEG;
        AVFrame* out = frame.get();
        if (!asItIs) {
            scale.reset(sws_getCachedContext(scale.release(), frame->width, frame->height, AVPixelFormat(frame->format),
                                             size.width(), size.height(), AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr,
                                             nullptr, nullptr));
            if (!scale)
                throw MediaError(QStringLiteral("convert a frame: unsupported picture"));
            const int* from = sws_getCoefficients(swsColorspaceOf(frame.get()));
            const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
            sws_setColorspaceDetails(scale.get(), from, frame->color_range == AVCOL_RANGE_JPEG ? 1 : 0, bt709, 0, 0,
                                     1 << 16, 1 << 16);
            av_frame_unref(picture.get());
            picture->format = AV_PIX_FMT_YUV420P;
            picture->width = size.width();
            picture->height = size.height();
            check(av_frame_get_buffer(picture.get(), 0), "allocate a picture");
            sws_scale(scale.get(), frame->data, frame->linesize, 0, frame->height, picture->data, picture->linesize);
            out = picture.get();
        }
        out->color_primaries = AVCOL_PRI_BT709;
        out->color_trc = AVCOL_TRC_BT709;
        out->colorspace = AVCOL_SPC_BT709;
        out->color_range = AVCOL_RANGE_MPEG;
        MovieWriterFrames::appendPicture(writer, out, time);
        av_frame_unref(frame.get());
        lastTime = time;
        stopped = writer.reachedByteLimit();
        if (length > 0)
            report(mediaSeconds(time) / length);
    }
    stopIfAsked(stop);
    if (!writer.reachedByteLimit())
        sound.feed(writer, std::numeric_limits<qint64>::max(), true);
    const bool limited = writer.reachedByteLimit();
    std::optional<qint64> endTime = encoding.end;
    if (!endTime && !limited && in->duration > 0)
        endTime = av_rescale_q(in->duration, AV_TIME_BASE_Q, mediaTimeBase);
    writer.finish(limited ? std::nullopt : endTime);
    report(1.0);
    return limited;
}

} // namespace velmo
