#include "MovieReader.h"

#include "FfmpegSupport.h"
#include "MediaError.h"

extern "C" {
#include <libavdevice/avdevice.h>
}

#include <QFile>

#include <chrono>
#include <mutex>

namespace velmo {

using namespace ffmpeg;

namespace {


void registerDevices()
{
    static std::once_flag once;
    std::call_once(once, [] { avdevice_register_all(); });
}

int swsColorspace(AVColorSpace space)
{
    switch (space) {
    case AVCOL_SPC_BT709: return SWS_CS_ITU709;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL: return SWS_CS_BT2020;
    case AVCOL_SPC_SMPTE240M: return SWS_CS_SMPTE240M;
    case AVCOL_SPC_FCC: return SWS_CS_FCC;
    default: return SWS_CS_ITU601;
    }
}

} // namespace

namespace {

// What probing a movie file may spend before it gives up.
constexpr qint64 probeBytes = 8LL << 20;
constexpr qint64 probeMediaMicroseconds = 5'000'000;
constexpr std::chrono::seconds probeTime{2};

} // namespace

struct MovieReader::State {
    // While the movie is probed: when to give up.
    std::optional<std::chrono::steady_clock::time_point> probeDeadline;

    static int probeExpired(void* self)
    {
        const auto& deadline = static_cast<State*>(self)->probeDeadline;
        return deadline && std::chrono::steady_clock::now() > *deadline ? 1 : 0;
    }

    AVFormatContext* format = nullptr;
    AVStream* stream = nullptr;
    Codec codec;
    Packet packet = Packet(av_packet_alloc());
    Frame frame = Frame(av_frame_alloc());
    Scale scale;
    Resample resample;
    bool inputEnded = false;
    bool decoderEnded = false;

    ~State()
    {
        if (format)
            avformat_close_input(&format);
    }

    qint64 timeOf(const AVFrame* f) const
    {
        qint64 pts = f->best_effort_timestamp;
        if (pts == AV_NOPTS_VALUE)
            pts = f->pts == AV_NOPTS_VALUE ? 0 : f->pts;
        return av_rescale_q(pts, stream->time_base, mediaTimeBase);
    }

    // The next decoded frame into `frame`; false at the end.
    bool decode()
    {
        for (;;) {
            if (decoderEnded)
                return false;
            const int r = avcodec_receive_frame(codec.get(), frame.get());
            if (r == 0)
                return true;
            if (r == AVERROR_EOF) {
                decoderEnded = true;
                return false;
            }
            if (r != AVERROR(EAGAIN))
                check(r, "decode");
            if (inputEnded) {
                decoderEnded = true;
                return false;
            }
            const int read = av_read_frame(format, packet.get());
            if (read == AVERROR_EOF) {
                inputEnded = true;
                check(avcodec_send_packet(codec.get(), nullptr), "finish decoding");
                continue;
            }
            check(read, "read");
            if (packet->stream_index == stream->index) {
                const int sent = avcodec_send_packet(codec.get(), packet.get());
                av_packet_unref(packet.get());
                if (sent != AVERROR_INVALIDDATA)
                    check(sent, "decode");
            } else {
                av_packet_unref(packet.get());
            }
        }
    }

    QImage toImage(const AVFrame* f)
    {
        scale.reset(sws_getCachedContext(scale.release(), f->width, f->height, AVPixelFormat(f->format), f->width,
                                         f->height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr));
        if (!scale)
            throw MediaError(QStringLiteral("convert a frame: unsupported picture"));
        const int* coefficients = sws_getCoefficients(swsColorspace(f->colorspace));
        sws_setColorspaceDetails(scale.get(), coefficients, f->color_range == AVCOL_RANGE_JPEG ? 1 : 0, coefficients, 1,
                                 0, 1 << 16, 1 << 16);
        QImage image(f->width, f->height, QImage::Format_ARGB32_Premultiplied);
        if (image.isNull())
            throw MediaError(QStringLiteral("out of memory"));
        uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
        const int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
        sws_scale(scale.get(), f->data, f->linesize, 0, f->height, planes, strides);
        return image;
    }
};

MovieReader::MovieReader(const QString& url, Media media, const QString& inputFormat,
                         const QMap<QString, QString>& options)
    : d(std::make_unique<State>())
{
    quietLibraries();
    registerDevices();
    const AVInputFormat* input = nullptr;
    if (!inputFormat.isEmpty()) {
        input = av_find_input_format(inputFormat.toUtf8().constData());
        if (!input)
            throw MediaError(QStringLiteral("no input format %1").arg(inputFormat));
    }
    AVDictionary* dictionary = nullptr;
    for (auto it = options.begin(); it != options.end(); ++it)
        av_dict_set(&dictionary, it.key().toUtf8().constData(), it.value().toUtf8().constData(), 0);
    const QByteArray location = inputFormat.isEmpty() ? QFile::encodeName(url) : url.toUtf8();
    // A movie's file is probed within bounds: a damaged one is given up on after so many
    // bytes and so much time rather than searched from end to end.
    const bool file = inputFormat.isEmpty();
    d->format = avformat_alloc_context();
    if (!d->format)
        throw MediaError(QStringLiteral("out of memory"));
    if (file) {
        av_dict_set_int(&dictionary, "probesize", probeBytes, 0);
        av_dict_set_int(&dictionary, "analyzeduration", probeMediaMicroseconds, 0);
        d->probeDeadline = std::chrono::steady_clock::now() + probeTime;
        d->format->interrupt_callback = {&State::probeExpired, d.get()};
    }
    const int opened = avformat_open_input(&d->format, location.constData(), input, &dictionary);
    av_dict_free(&dictionary);
    check(opened, "open the movie");
    check(avformat_find_stream_info(d->format, nullptr), "read the movie");
    d->probeDeadline.reset();
    const AVMediaType type = media == Media::video ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO;
    const AVCodec* decoder = nullptr;
    const int index = check(av_find_best_stream(d->format, type, -1, -1, &decoder, 0), "find the stream");
    d->stream = d->format->streams[index];
    for (unsigned i = 0; i < d->format->nb_streams; ++i)
        if (int(i) != index)
            d->format->streams[i]->discard = AVDISCARD_ALL;
    d->codec.reset(avcodec_alloc_context3(decoder));
    check(avcodec_parameters_to_context(d->codec.get(), d->stream->codecpar), "prepare the decoder");
    d->codec->pkt_timebase = d->stream->time_base;
    check(avcodec_open2(d->codec.get(), decoder, nullptr), "open the decoder");
    if (media == Media::audio) {
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        SwrContext* swr = nullptr;
        check(swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_FLT, audioRate, &d->codec->ch_layout,
                                  d->codec->sample_fmt, d->codec->sample_rate, 0, nullptr),
              "prepare the audio conversion");
        d->resample.reset(swr);
        check(swr_init(swr), "prepare the audio conversion");
    }
}

MovieReader::~MovieReader() = default;

QSize MovieReader::size() const
{
    return {d->codec->width, d->codec->height};
}

std::optional<qint64> MovieReader::duration() const
{
    if (d->format->duration == AV_NOPTS_VALUE)
        return std::nullopt;
    return av_rescale_q(d->format->duration, AV_TIME_BASE_Q, mediaTimeBase);
}

std::optional<MovieReader::VideoFrame> MovieReader::readVideoFrame()
{
    if (!d->decode())
        return std::nullopt;
    VideoFrame out{d->toImage(d->frame.get()), d->timeOf(d->frame.get())};
    av_frame_unref(d->frame.get());
    return out;
}

std::optional<MovieReader::AudioChunk> MovieReader::readAudio()
{
    if (!d->resample)
        throw MediaError(QStringLiteral("not an audio reader"));
    if (!d->decode())
        return std::nullopt;
    AVFrame* f = d->frame.get();
    AudioChunk chunk;
    chunk.time = d->timeOf(f);
    const int capacity = swr_get_out_samples(d->resample.get(), f->nb_samples);
    chunk.samples.resize(size_t(std::max(capacity, 0)) * 2);
    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(chunk.samples.data())};
    const int converted = check(
        swr_convert(d->resample.get(), out, capacity, const_cast<const uint8_t**>(f->extended_data), f->nb_samples),
        "convert audio");
    chunk.samples.resize(size_t(converted) * 2);
    av_frame_unref(f);
    return chunk;
}

std::optional<MovieReader::VideoFrame> MovieReader::frameAt(qint64 time)
{
    const qint64 target = av_rescale_q(time, mediaTimeBase, d->stream->time_base);
    check(av_seek_frame(d->format, d->stream->index, target, AVSEEK_FLAG_BACKWARD), "seek");
    avcodec_flush_buffers(d->codec.get());
    d->inputEnded = d->decoderEnded = false;
    Frame kept(av_frame_alloc());
    bool found = false;
    while (d->decode()) {
        if (d->timeOf(d->frame.get()) > time) {
            av_frame_unref(d->frame.get());
            break;
        }
        av_frame_unref(kept.get());
        av_frame_move_ref(kept.get(), d->frame.get());
        found = true;
    }
    if (!found)
        return std::nullopt;
    return VideoFrame{d->toImage(kept.get()), d->timeOf(kept.get())};
}

} // namespace velmo
