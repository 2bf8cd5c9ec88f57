#include "MovieReader.h"

#include "Bt709Conversion.h"
#include "FfmpegSupport.h"
#include "MediaError.h"
#include "MovieFileInput.h"

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavutil/display.h>
}

#include <chrono>
#include <cmath>
#include <mutex>

namespace velmo {

using namespace ffmpeg;

namespace {

void registerDevices()
{
    static std::once_flag once;
    std::call_once(once, [] { avdevice_register_all(); });
}

// An untagged stream is taken for what its size suggests, as players do: BT.709 for HD and
// larger, BT.601 for standard definition.
int swsColorspace(AVColorSpace space, int height)
{
    if (space == AVCOL_SPC_UNSPECIFIED || space == AVCOL_SPC_RESERVED)
        return height >= 720 ? SWS_CS_ITU709 : SWS_CS_ITU601;
    switch (space) {
    case AVCOL_SPC_BT709: return SWS_CS_ITU709;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL: return SWS_CS_BT2020;
    case AVCOL_SPC_SMPTE240M: return SWS_CS_SMPTE240M;
    case AVCOL_SPC_FCC: return SWS_CS_FCC;
    default: return SWS_CS_ITU601;
    }
}

bool is420(const AVFrame* f)
{
    const int colorspace = swsColorspace(f->colorspace, f->height);
    return (f->format == AV_PIX_FMT_YUV420P || f->format == AV_PIX_FMT_YUVJ420P)
           && (colorspace == SWS_CS_ITU709 || colorspace == SWS_CS_ITU601);
}

// A 4:2:0 picture in BT.709 or BT.601 as BGRA into `image` (of the picture's size); false for
// any other picture.
bool imageOf420(const AVFrame* f, QImage& image)
{
    const int colorspace = swsColorspace(f->colorspace, f->height);
    const bool fullRange = f->color_range == AVCOL_RANGE_JPEG || f->format == AV_PIX_FMT_YUVJ420P;
    if (!is420(f))
        return false;
    Bt709Conversion::yuv420ToBgra(
        {f->data[0], f->data[1], f->data[2], f->linesize[0], f->linesize[1], f->linesize[2]}, f->width, f->height,
        colorspace == SWS_CS_ITU709 ? Bt709Conversion::Matrix::bt709 : Bt709Conversion::Matrix::bt601, fullRange,
        image.bits(), int(image.bytesPerLine()));
    return true;
}

// The same into a new image; nothing for any other picture.
std::optional<QImage> imageOf420(const AVFrame* f)
{
    if (!is420(f))
        return std::nullopt;
    QImage image(f->width, f->height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        throw MediaError(QStringLiteral("out of memory"));
    imageOf420(f, image);
    return image;
}

// Whether a picture is 4:2:0 in BT.709 limited range, the colour every movie we write holds.
bool bt709Limited(const AVFrame* f)
{
    return f->format == AV_PIX_FMT_YUV420P && f->color_range != AVCOL_RANGE_JPEG
           && swsColorspace(f->colorspace, f->height) == SWS_CS_ITU709;
}

} // namespace

namespace {

// What probing a movie file may spend before it gives up.
constexpr qint64 probeBytes = 8LL << 20;
constexpr qint64 probeMediaMicroseconds = 5'000'000;
constexpr std::chrono::seconds probeTime{2};

// The fragments' headers are looked at only this far: a fragment's header is a few kilobytes,
// and a file of more tiny boxes than this is left to FFmpeg's own checks.
constexpr qint64 largestFragmentHeader = 16LL << 20;
constexpr int mostBoxesLookedAt = 1 << 20;

struct BoxHeader {
    quint32 type = 0;
    qint64 size = 0; // header included
    int headerBytes = 8;
};

constexpr quint32 fourCC(const char (&name)[5])
{
    return quint32(quint8(name[0])) << 24 | quint32(quint8(name[1])) << 16 | quint32(quint8(name[2])) << 8
           | quint32(quint8(name[3]));
}

quint32 bigEndian32(const unsigned char* p)
{
    return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]);
}

// The box at `at` of a stretch `length` bytes long; nothing when it does not fit.
std::optional<BoxHeader> boxAt(const unsigned char* data, qint64 at, qint64 length)
{
    if (length - at < 8)
        return std::nullopt;
    BoxHeader box{.type = bigEndian32(data + at + 4), .size = bigEndian32(data + at), .headerBytes = 8};
    if (box.size == 1) {
        if (length - at < 16)
            return std::nullopt;
        box.size = qint64(quint64(bigEndian32(data + at + 8)) << 32 | bigEndian32(data + at + 12));
        box.headerBytes = 16;
    } else if (box.size == 0) {
        box.size = length - at;
    }
    if (box.size < box.headerBytes || box.size > length - at)
        return std::nullopt;
    return box;
}

// Whether every run of samples in a fragment header lists no more samples than the file has
// bytes. A damaged count (one flipped bit is enough) makes FFmpeg build an index entry for
// each listed sample before it reads anything, which it cannot be interrupted in: minutes and
// gigabytes for a file of a few kilobytes.
bool fragmentRunsFit(const QByteArray& fragment, qint64 fileSize)
{
    const auto* data = reinterpret_cast<const unsigned char*>(fragment.constData());
    const qint64 length = fragment.size();
    // The fragment's children, then each track fragment's.
    qint64 at = 8;
    while (const std::optional<BoxHeader> traf = boxAt(data, at, length)) {
        const qint64 end = at + traf->size;
        qint64 inner = at + traf->headerBytes;
        at = end;
        if (traf->type != fourCC("traf"))
            continue;
        while (const std::optional<BoxHeader> box = boxAt(data, inner, end)) {
            const qint64 here = inner;
            inner += box->size;
            if (box->type != fourCC("trun"))
                continue;
            // Version and flags, then the count of samples.
            if (box->size < box->headerBytes + 8 || qint64(bigEndian32(data + here + box->headerBytes + 4)) > fileSize)
                return false;
        }
    }
    return true;
}

// Walks the file's top-level boxes, reading only the fragments' headers; false when one of
// them lists more samples than can be there. A box that reaches past the end (a file cut
// short) is looked at as far as it goes.
bool plausibleFragments(const MovieFileInput& file)
{
    const qint64 fileSize = file.size();
    qint64 at = 0;
    for (int boxes = 0; boxes < mostBoxesLookedAt && fileSize - at >= 8; ++boxes) {
        unsigned char header[16] = {};
        if (file.readAt(at, reinterpret_cast<char*>(header), 16) < 8)
            return true;
        qint64 size = bigEndian32(header);
        if (size == 1)
            size = fileSize - at >= 16 ? qint64(quint64(bigEndian32(header + 8)) << 32 | bigEndian32(header + 12)) : 0;
        else if (size == 0)
            size = fileSize - at;
        if (size < 8)
            return true; // not a box: FFmpeg decides what the file is
        if (bigEndian32(header + 4) == fourCC("moof")) {
            if (size > largestFragmentHeader)
                return false;
            if (!fragmentRunsFit(file.readAt(at, std::min(size, fileSize - at)), fileSize))
                return false;
        }
        if (size > fileSize - at)
            return true;
        at += size;
    }
    return true;
}

} // namespace

struct MovieReader::State {
    // While the movie is probed: when to give up.
    std::optional<std::chrono::steady_clock::time_point> probeDeadline;

    static int probeExpired(void* self)
    {
        const auto& deadline = static_cast<State*>(self)->probeDeadline;
        return deadline && std::chrono::steady_clock::now() > *deadline ? 1 : 0;
    }

    // The movie file FFmpeg reads, opened by Velmo (none for an input device).
    std::unique_ptr<MovieFileInput> input;
    AVFormatContext* format = nullptr;
    AVStream* stream = nullptr;
    Codec codec;
    Packet packet = Packet(av_packet_alloc());
    Frame frame = Frame(av_frame_alloc());
    Scale scale;
    Resample resample;
    bool inputEnded = false;
    bool decoderEnded = false;
    bool keepPictures = false;
    bool picturesOnly = false;
    // The frame a seek decoded past its target: the next one read.
    Frame pending;
    const AVCodec* decoder = nullptr;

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
        if (pending) {
            av_frame_move_ref(frame.get(), pending.get());
            pending.reset();
            return true;
        }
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

    int decoderThreads = 1;

    void openDecoder(int threads)
    {
        decoderThreads = threads;
        codec.reset(avcodec_alloc_context3(decoder));
        if (!codec)
            throw MediaError(QStringLiteral("out of memory"));
        check(avcodec_parameters_to_context(codec.get(), stream->codecpar), "prepare the decoder");
        codec->pkt_timebase = stream->time_base;
        // One thread unless asked; 0 lets the decoder choose.
        if (threads != 1) {
            codec->thread_count = std::max(threads, 0);
            codec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
        }
        check(avcodec_open2(codec.get(), decoder, nullptr), "open the decoder");
    }

    // Back to the key frame at or before `time`, with nothing decoded yet.
    void seekTo(qint64 time)
    {
        const qint64 target = av_rescale_q(std::max<qint64>(time, 0), mediaTimeBase, stream->time_base);
        // Before the first key frame there is nothing to go back to: the start then.
        if (av_seek_frame(format, stream->index, target, AVSEEK_FLAG_BACKWARD) < 0)
            check(avformat_seek_file(format, stream->index, INT64_MIN, INT64_MIN, target, 0), "seek");
        avcodec_flush_buffers(codec.get());
        if (resample)
            swr_init(resample.get());
        pending.reset();
        inputEnded = decoderEnded = false;
    }

    // Images reused from one picture to the next (poolPictures): each is written again only
    // once every copy handed out is gone.
    std::vector<QImage> pool;
    size_t poolSize = 0;

    // An image of that size to convert a picture into: a pooled one no one holds any more, or a
    // new one.
    QImage& canvas(int width, int height)
    {
        if (poolSize > 0) {
            QImage* unheld = nullptr;
            for (QImage& image : pool) {
                if (!image.isDetached())
                    continue;
                if (image.width() == width && image.height() == height)
                    return image;
                unheld = &image;
            }
            if (pool.size() < poolSize) {
                pool.emplace_back(width, height, QImage::Format_ARGB32_Premultiplied);
                unheld = &pool.back();
            } else if (unheld) {
                *unheld = QImage(width, height, QImage::Format_ARGB32_Premultiplied); // another size
            }
            if (unheld) {
                if (unheld->isNull())
                    throw MediaError(QStringLiteral("out of memory"));
                return *unheld;
            }
        }
        loose = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
        if (loose.isNull())
            throw MediaError(QStringLiteral("out of memory"));
        return loose;
    }
    QImage loose;

    // Pictures only shown (poolPictures), never written again: FFmpeg's own vector conversion.
    bool forShowing = false;

    QImage toImage(const AVFrame* f)
    {
        // 4:2:0 in BT.709 or BT.601, what cameras, captures and most movies hold: each chroma
        // sample repeated over its pixels, so that a picture written again as it was read
        // keeps its colour (see Bt709Conversion).
        if (is420(f) && !forShowing) {
            QImage& image = canvas(f->width, f->height);
            imageOf420(f, image);
            return image;
        }
        // Same size: FFmpeg picks its unscaled converter, with vector code for 4:2:0.
        scale.reset(sws_getCachedContext(scale.release(), f->width, f->height, AVPixelFormat(f->format), f->width,
                                         f->height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr));
        if (!scale)
            throw MediaError(QStringLiteral("convert a frame: unsupported picture"));
        const int* coefficients = sws_getCoefficients(swsColorspace(f->colorspace, f->height));
        sws_setColorspaceDetails(scale.get(), coefficients, f->color_range == AVCOL_RANGE_JPEG ? 1 : 0, coefficients, 1,
                                 0, 1 << 16, 1 << 16);
        QImage& image = canvas(f->width, f->height);
        uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
        const int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
        sws_scale(scale.get(), f->data, f->linesize, 0, f->height, planes, strides);
        return image;
    }

    // A decoded frame as the reader hands it out: its image, unless the caller draws on the
    // kept picture itself, and the picture when it keeps them.
    VideoFrame handOut(AVFrame* f);
};

MovieReader::MovieReader(const QString& url, Media media, const QString& inputFormat,
                         const QMap<QString, QString>& options)
    : d(std::make_unique<State>())
{
    open(url, media, inputFormat, options, -1);
}

MovieReader::MovieReader(const QString& path, Media media, int track, int threads,
                         const QMap<QString, QString>& options)
    : d(std::make_unique<State>())
{
    if (track < 0)
        throw MediaError(QStringLiteral("no such track"));
    open(path, media, {}, options, track, threads);
}

bool MovieReader::fragmentsPlausible(const QString& path)
{
    return plausibleFragments(MovieFileInput(path));
}

bool MovieReader::fragmentsPlausible(const MovieFileInput& file)
{
    return plausibleFragments(file);
}

int MovieReader::tracks(const QString& path, Media media)
{
    quietLibraries();
    MovieFileInput input(path);
    if (!plausibleFragments(input))
        throw MediaError(QStringLiteral("read the movie: a fragment lists more samples than the file holds"));
    AVFormatContext* format = avformat_alloc_context();
    if (!format)
        throw MediaError(QStringLiteral("out of memory"));
    input.attach(format);
    check(avformat_open_input(&format, nullptr, nullptr, nullptr), "open the movie");
    const std::unique_ptr<AVFormatContext*, void (*)(AVFormatContext**)> closing(&format, avformat_close_input);
    const AVMediaType type = media == Media::video ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO;
    int count = 0;
    for (unsigned i = 0; i < format->nb_streams; ++i)
        count += format->streams[i]->codecpar->codec_type == type ? 1 : 0;
    return count;
}

qint64 MovieReader::startTime() const
{
    if (d->stream->start_time == AV_NOPTS_VALUE)
        return 0;
    return av_rescale_q(d->stream->start_time, d->stream->time_base, mediaTimeBase);
}

void MovieReader::open(const QString& url, Media media, const QString& inputFormat,
                       const QMap<QString, QString>& options, int track, int threads)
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
    // A device is named by its URL; a movie file is opened here and handed over open.
    const QByteArray location = inputFormat.isEmpty() ? QByteArray() : url.toUtf8();
    // A movie's file is probed within bounds: a damaged one is given up on after so many
    // bytes and so much time rather than searched from end to end.
    const bool file = inputFormat.isEmpty();
    d->format = avformat_alloc_context();
    if (!d->format)
        throw MediaError(QStringLiteral("out of memory"));
    if (file) {
        try {
            d->input = std::make_unique<MovieFileInput>(url);
            if (!plausibleFragments(*d->input))
                throw MediaError(QStringLiteral("read the movie: a fragment lists more samples than the file holds"));
        } catch (...) {
            av_dict_free(&dictionary);
            throw;
        }
        d->input->attach(d->format);
        av_dict_set_int(&dictionary, "probesize", probeBytes, 0);
        av_dict_set_int(&dictionary, "analyzeduration", probeMediaMicroseconds, 0);
        d->probeDeadline = std::chrono::steady_clock::now() + probeTime;
        d->format->interrupt_callback = {&State::probeExpired, d.get()};
    }
    const int opened =
        avformat_open_input(&d->format, file ? nullptr : location.constData(), input, &dictionary);
    av_dict_free(&dictionary);
    check(opened, "open the movie");
    check(avformat_find_stream_info(d->format, nullptr), "read the movie");
    d->probeDeadline.reset();
    const AVMediaType type = media == Media::video ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO;
    const AVCodec* decoder = nullptr;
    int index = -1;
    if (track < 0) {
        index = check(av_find_best_stream(d->format, type, -1, -1, &decoder, 0), "find the stream");
    } else {
        for (unsigned i = 0, seen = 0; i < d->format->nb_streams && index < 0; ++i)
            if (d->format->streams[i]->codecpar->codec_type == type && int(seen++) == track)
                index = int(i);
        if (index < 0)
            throw MediaError(QStringLiteral("find the stream: no such track"), AVERROR_STREAM_NOT_FOUND);
        decoder = avcodec_find_decoder(d->format->streams[index]->codecpar->codec_id);
        if (!decoder)
            throw MediaError(QStringLiteral("find the stream: no decoder"), AVERROR_DECODER_NOT_FOUND);
    }
    d->stream = d->format->streams[index];
    for (unsigned i = 0; i < d->format->nb_streams; ++i)
        if (int(i) != index)
            d->format->streams[i]->discard = AVDISCARD_ALL;
    d->decoder = decoder;
    d->openDecoder(threads);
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

int MovieReader::rotation() const
{
    const uint8_t* matrix = av_stream_get_side_data(d->stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    if (!matrix)
        return 0;
    // The matrix turns counter-clockwise; a player turns the picture back, as FFmpeg's own
    // tools do.
    const double degrees = -av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    if (!std::isfinite(degrees))
        return 0;
    const long quarters = std::lround(degrees / 90.0);
    return int(((quarters % 4) + 4) % 4) * 90;
}

double MovieReader::pixelAspect() const
{
    const AVRational ratio = d->stream->codecpar->sample_aspect_ratio;
    if (ratio.num <= 0 || ratio.den <= 0)
        return 1;
    return av_q2d(ratio);
}

std::optional<qint64> MovieReader::duration() const
{
    if (d->format->duration == AV_NOPTS_VALUE)
        return std::nullopt;
    return av_rescale_q(d->format->duration, AV_TIME_BASE_Q, mediaTimeBase);
}

namespace {

// Where a stream's whole packets stop playing, from its index: each lasts until the next one
// starts, the last one `nominal`; a packet cut off by the end of the file ends the count, since
// neither it nor anything after it plays.
std::optional<qint64> indexedEnd(AVStream* stream, int64_t fileSize, int64_t nominal)
{
    const int count = avformat_index_get_entries_count(stream);
    std::optional<int64_t> end;
    for (int i = 0; i < count; ++i) {
        const AVIndexEntry* entry = avformat_index_get_entry(stream, i);
        if (fileSize >= 0 && entry->pos + entry->size > fileSize)
            break;
        const AVIndexEntry* next = i + 1 < count ? avformat_index_get_entry(stream, i + 1) : nullptr;
        const int64_t length =
            next && next->timestamp > entry->timestamp ? next->timestamp - entry->timestamp : nominal;
        end = std::max(end.value_or(entry->timestamp + length), entry->timestamp + length);
    }
    if (!end)
        return std::nullopt;
    return av_rescale_q(*end, stream->time_base, mediaTimeBase);
}

} // namespace

std::optional<qint64> MovieReader::playableVideoEnd() const
{
    AVStream* stream = d->stream; // FFmpeg's index reads take it writable
    if (stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
        return std::nullopt;
    const int64_t fileSize = d->format->pb ? avio_size(d->format->pb) : -1;
    // A frame lasts until the next one starts; the last one as long as the frame rate says.
    const AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
    const int64_t nominal = rate.num > 0 ? av_rescale_q(1, av_inv_q(rate), stream->time_base) : 0;
    return indexedEnd(stream, fileSize, nominal);
}

std::optional<qint64> MovieReader::playableEnd() const
{
    AVStream* stream = d->stream;
    if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
        return playableVideoEnd();
    const int64_t fileSize = d->format->pb ? avio_size(d->format->pb) : -1;
    // The last packet of sound lasts one frame of its codec.
    const int rate = stream->codecpar->sample_rate;
    const int64_t nominal = rate > 0 && stream->codecpar->frame_size > 0
                                ? av_rescale_q(stream->codecpar->frame_size, {1, rate}, stream->time_base)
                                : 0;
    return indexedEnd(stream, fileSize, nominal);
}

int MovieReader::streams(Media media) const
{
    const AVMediaType type = media == Media::video ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO;
    int count = 0;
    for (unsigned i = 0; i < d->format->nb_streams; ++i)
        count += d->format->streams[i]->codecpar->codec_type == type ? 1 : 0;
    return count;
}

MovieReader::VideoFrame MovieReader::State::handOut(AVFrame* f)
{
    // A picture that is kept needs no image when the caller makes one only where it draws.
    const bool withoutImage = keepPictures && picturesOnly && bt709Limited(f);
    VideoFrame out{withoutImage ? QImage() : toImage(f), timeOf(f)};
    if (keepPictures && f->format == AV_PIX_FMT_YUV420P) {
        AVFrame* kept = av_frame_clone(f);
        if (kept)
            out.picture = std::shared_ptr<const void>(kept, [](const void* held) {
                auto* frame = static_cast<AVFrame*>(const_cast<void*>(held));
                av_frame_free(&frame);
            });
    }
    return out;
}

std::optional<MovieReader::VideoFrame> MovieReader::readVideoFrame()
{
    if (!d->decode())
        return std::nullopt;
    VideoFrame out = d->handOut(d->frame.get());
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
    d->seekTo(time);
    return readVideoFrameShownAt(time);
}

std::optional<MovieReader::VideoFrame> MovieReader::readVideoFrameShownAt(qint64 time, qint64* passed)
{
    Frame kept(av_frame_alloc());
    bool found = false;
    while (d->decode()) {
        if (d->timeOf(d->frame.get()) > time) {
            // Read next, so that playing on from here misses no frame.
            d->pending.reset(av_frame_alloc());
            av_frame_move_ref(d->pending.get(), d->frame.get());
            break;
        }
        if (found && passed)
            ++*passed;
        av_frame_unref(kept.get());
        av_frame_move_ref(kept.get(), d->frame.get());
        found = true;
    }
    if (!found)
        return std::nullopt;
    return d->handOut(kept.get());
}

void MovieReader::seek(qint64 time)
{
    d->seekTo(time);
}

void MovieReader::rewind()
{
    d->openDecoder(d->decoderThreads);
    d->seekTo(0);
}

void MovieReader::setDecoderThreads(int threads)
{
    d->openDecoder(std::max(threads, 1));
    d->pending.reset();
    d->inputEnded = d->decoderEnded = false;
}

void MovieReader::poolPictures(int count)
{
    d->poolSize = size_t(std::max(count, 0));
    d->forShowing = count > 0;
    if (d->pool.size() > d->poolSize)
        d->pool.resize(d->poolSize);
}

void MovieReader::keepPictures(bool keep, bool withImages)
{
    d->keepPictures = keep;
    d->picturesOnly = keep && !withImages;
}

QImage MovieReader::imageOf(const VideoFrame& frame)
{
    if (!frame.image.isNull() || !frame.picture)
        return frame.image;
    std::optional<QImage> image = imageOf420(static_cast<const AVFrame*>(frame.picture.get()));
    return image ? std::move(*image) : QImage();
}

std::optional<Bt709Conversion::ConstPlanes> MovieReader::bt709Planes(const VideoFrame& frame)
{
    const auto* f = static_cast<const AVFrame*>(frame.picture.get());
    if (!f || !bt709Limited(f))
        return std::nullopt;
    return Bt709Conversion::ConstPlanes{f->data[0],     f->data[1],     f->data[2],
                                        f->linesize[0], f->linesize[1], f->linesize[2]};
}

struct PictureForShowing::Scale {
    SwsContext* context = nullptr;
    int width = 0;
    int height = 0;
};

PictureForShowing::PictureForShowing() : m_scale(std::make_unique<Scale>()) {}

PictureForShowing::~PictureForShowing()
{
    sws_freeContext(m_scale->context);
}

void PictureForShowing::convert(const Bt709Conversion::ConstPlanes& in, int width, int height, QImage& into)
{
    if (!m_scale->context || m_scale->width != width || m_scale->height != height) {
        sws_freeContext(m_scale->context);
        // Same size: FFmpeg's unscaled converter, with vector code for 4:2:0.
        m_scale->context = sws_getContext(width, height, AV_PIX_FMT_YUV420P, width, height, AV_PIX_FMT_BGRA,
                                          SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!m_scale->context)
            throw MediaError(QStringLiteral("convert a frame: unsupported picture"));
        const int* coefficients = sws_getCoefficients(SWS_CS_ITU709);
        sws_setColorspaceDetails(m_scale->context, coefficients, 0, coefficients, 1, 0, 1 << 16, 1 << 16);
        m_scale->width = width;
        m_scale->height = height;
    }
    const std::uint8_t* const planes[4] = {in.y, in.u, in.v, nullptr};
    const int strides[4] = {in.yStride, in.uStride, in.vStride, 0};
    std::uint8_t* out[4] = {into.bits(), nullptr, nullptr, nullptr};
    const int outStrides[4] = {int(into.bytesPerLine()), 0, 0, 0};
    sws_scale(m_scale->context, planes, strides, 0, height, out, outStrides);
}

} // namespace velmo
