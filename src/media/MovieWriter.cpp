#include "MovieWriter.h"

#include "Bt709Conversion.h"
#include "FfmpegSupport.h"
#include "MediaError.h"
#include "MovieWriterFrames.h"

extern "C" {
#include <libavutil/imgutils.h>
}

#include <QFile>

extern "C" {
#include <libavutil/imgutils.h>
}

#include <algorithm>
#include <cerrno>
#include <climits>
#include <deque>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmo {

using namespace ffmpeg;

namespace {

constexpr qint64 indexBytesPerPacket = MovieWriterFrames::indexBytesPerPacket;
constexpr qint64 indexFixedBytes = MovieWriterFrames::indexFixedBytes;

struct AudioTrack {
    Codec codec;
    Fifo fifo;
    Frame frame;
    qint64 nextSample = 0; // in samples at 48 kHz
    qint64 lastTime = 0;
    bool started = false;
};

// The movie's file, written through our own descriptor: created 0600 like every file Velmo
// keeps, and written through a hook that tests can make fail as a full disk does.
struct FileOutput {
    int fd = -1;
    std::function<qint64(int, const char*, qint64)> write;

    static int writePacket(void* opaque, uint8_t* data, int size)
    {
        auto* self = static_cast<FileOutput*>(opaque);
        int done = 0;
        while (done < size) {
            const qint64 n = self->write
                                 ? self->write(self->fd, reinterpret_cast<const char*>(data) + done, size - done)
                                 : ::write(self->fd, data + done, size_t(size - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return n < 0 ? AVERROR(errno) : AVERROR(EIO);
            done += int(n);
        }
        return size;
    }

    static int64_t seek(void* opaque, int64_t offset, int whence)
    {
        auto* self = static_cast<FileOutput*>(opaque);
        if (whence & AVSEEK_SIZE) {
            struct stat info {};
            return ::fstat(self->fd, &info) == 0 ? int64_t(info.st_size) : AVERROR(errno);
        }
        const off_t at = ::lseek(self->fd, off_t(offset), whence & ~AVSEEK_FORCE);
        return at < 0 ? AVERROR(errno) : int64_t(at);
    }
};

constexpr int outputBufferBytes = 1 << 16;

struct BufferPoolFree {
    void operator()(AVBufferPool* pool) const { av_buffer_pool_uninit(&pool); }
};

// One file the encoded pictures and sound go to, with its own streams.
struct Output {
    AVFormatContext* format = nullptr;
    FileOutput file;
    AVIOContext* io = nullptr;
    AVStream* video = nullptr;
    std::vector<AVStream*> audio; // by the writer's track; none where the file leaves a track out

    void close()
    {
        if (io) {
            avio_flush(io); // a failure here leaves the file as the last good write left it
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
        if (file.fd >= 0)
            ::close(file.fd);
        file.fd = -1;
        if (format) {
            format->pb = nullptr;
            avformat_free_context(format);
            format = nullptr;
        }
    }

    // Writes the packet, whose times are in `timeBase`, to `stream` of this file. The packet
    // itself is left as it is.
    void write(const AVPacket* p, AVRational timeBase, AVStream* stream, AVPacket* scratch)
    {
        check(av_packet_ref(scratch, p), "write a packet");
        av_packet_rescale_ts(scratch, timeBase, stream->time_base);
        scratch->stream_index = stream->index;
        // Straight to the muxer: packets arrive in time order already, and the interleaving
        // queue would hold the video back for as long as an audio track stays quiet.
        const int written = av_write_frame(format, scratch);
        av_packet_unref(scratch);
        check(written, "write a packet");
    }
};

} // namespace

struct MovieWriter::State {
    Settings settings;
    // The movie's file first, then its copy if there is one. A deque: each file's output
    // context points at its FileOutput, which must stay where it is.
    std::deque<Output> outputs;
    std::optional<qint64> lastKey; // the newest key frame's time
    std::optional<qint64> videoEnd; // the end of the last frame in the file
    Codec video;
    Scale scale; // only for frames of another size than the movie's
    QSize frameSize;
    // The buffers converted pictures are made in, each back in the pool once the encoder and
    // `converted` let go of it: a picture in fresh memory costs a page fault per 4 KiB.
    std::unique_ptr<AVBufferPool, BufferPoolFree> pictures;
    Frame yuv;
    Frame source = Frame(av_frame_alloc());
    // The last picture converted and what it was converted from: the same image handed in
    // again (a screen that stood still) is encoded from it without converting it anew.
    Frame converted = Frame(av_frame_alloc());
    std::optional<qint64> convertedKey;
    qint64 lastVideo = 0;
    bool videoStarted = false;
    // A video packet is written once the next one shows how long it lasts.
    Packet pendingVideo;
    std::vector<AudioTrack> audio;
    Packet packet = Packet(av_packet_alloc());
    Packet scratch = Packet(av_packet_alloc());
    bool finished = false;
    bool limitReached = false;
    qint64 headerBytes = 0;
    qint64 mediaBytes = 0;
    qint64 packets = 0;

    ~State() { close(); }

    // Encodes a YUV 4:2:0 picture of the movie's size shown from `time`.
    void encode(AVFrame* yuv, qint64 time);
    // The picture to convert into, with a buffer of its own each time: the encoder may
    // still hold the previous one.
    AVFrame* freshPicture();

    void close()
    {
        for (Output& output : outputs)
            output.close();
    }

    qint64 estimate() const { return headerBytes + mediaBytes + indexFixedBytes + indexBytesPerPacket * packets; }

    // Writes a packet at the codec's time base to every file, on the video stream or on the
    // sound track `track`; false when the byte limit stops it.
    bool write(AVPacket* p, AVCodecContext* codec, std::optional<int> track)
    {
        if (settings.byteLimit > 0
            && (limitReached || estimate() + p->size + indexBytesPerPacket > settings.byteLimit)) {
            limitReached = true;
            av_packet_unref(p);
            return false;
        }
        mediaBytes += p->size;
        ++packets;
        const qint64 end = p->pts + p->duration;
        for (Output& output : outputs) {
            AVStream* stream = track ? output.audio[size_t(*track)] : output.video;
            if (stream)
                output.write(p, codec->time_base, stream, scratch.get());
        }
        av_packet_unref(p);
        if (!track)
            videoEnd = end;
        return true;
    }

    // Adds the file at `path` with the video stream and the sound tracks `tracks` (the
    // writer's, in the file's order), and writes its header.
    void open(const QString& path, const std::vector<int>& tracks)
    {
        Output& output = outputs.emplace_back();
        const QByteArray file = QFile::encodeName(path);
        const char* formatName = settings.container == Container::mp4 ? "mp4" : "mov";
        check(avformat_alloc_output_context2(&output.format, nullptr, formatName, file.constData()),
              "create the movie");
        output.video = avformat_new_stream(output.format, nullptr);
        output.video->time_base = mediaTimeBase;
        check(avcodec_parameters_from_context(output.video->codecpar, video.get()), "describe the video");
        output.audio.assign(audio.size(), nullptr);
        for (const int track : tracks) {
            if (track < 0 || size_t(track) >= audio.size())
                throw MediaError(QStringLiteral("no such audio track"));
            AVStream* stream = avformat_new_stream(output.format, nullptr);
            stream->time_base = audio[size_t(track)].codec->time_base;
            check(avcodec_parameters_from_context(stream->codecpar, audio[size_t(track)].codec.get()),
                  "describe the audio");
            output.audio[size_t(track)] = stream;
        }

        output.file.write = settings.write;
        output.file.fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (output.file.fd < 0)
            throw MediaError::fromCode("open the movie file", AVERROR(errno));
        // A file that was there already keeps its mode through O_TRUNC: the movie is private all the same.
        if (::fchmod(output.file.fd, 0600) != 0)
            throw MediaError::fromCode("open the movie file", AVERROR(errno));
        auto* buffer = static_cast<unsigned char*>(av_malloc(outputBufferBytes));
        output.io = buffer ? avio_alloc_context(buffer, outputBufferBytes, 1, &output.file, nullptr,
                                                &FileOutput::writePacket, &FileOutput::seek)
                           : nullptr;
        if (!output.io) {
            av_free(buffer);
            throw MediaError(QStringLiteral("out of memory"));
        }
        output.format->pb = output.io;
        output.format->flags |= AVFMT_FLAG_CUSTOM_IO;
        AVDictionary* options = nullptr;
        QByteArray flags = "+write_colr";
        if (settings.fragmentSeconds > 0) {
            flags += "+empty_moov+frag_keyframe+default_base_moof";
            av_dict_set_int(&options, "min_frag_duration", qint64(settings.fragmentSeconds * 1e6), 0);
            // Each fragment reaches the file as soon as it is complete.
            output.format->flags |= AVFMT_FLAG_FLUSH_PACKETS;
            output.format->flush_packets = 1;
        }
        if (settings.fastStart)
            flags += "+faststart";
        av_dict_set(&options, "movflags", flags.constData(), 0);
        const int header = avformat_write_header(output.format, &options);
        av_dict_free(&options);
        check(header, "write the movie header");
    }

    void writePendingVideo(std::optional<qint64> nextTime)
    {
        if (!pendingVideo)
            return;
        const qint64 frameLength = mediaTimescale / settings.frameRate;
        AVPacket* p = pendingVideo.get();
        p->duration = nextTime ? std::max<qint64>(*nextTime - p->pts, 1) : frameLength;
        write(p, video.get(), std::nullopt);
        pendingVideo.reset();
    }

    void drainVideo(std::optional<qint64> endTime, bool flushing)
    {
        for (;;) {
            const int r = avcodec_receive_packet(video.get(), packet.get());
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                break;
            check(r, "encode video");
            if (packet->flags & AV_PKT_FLAG_KEY)
                lastKey = std::max<qint64>(lastKey.value_or(packet->pts), packet->pts);
            writePendingVideo(packet->pts);
            pendingVideo.reset(av_packet_clone(packet.get()));
            av_packet_unref(packet.get());
        }
        if (flushing && pendingVideo) {
            const qint64 frameLength = mediaTimescale / settings.frameRate;
            const qint64 pts = pendingVideo->pts;
            writePendingVideo(std::max(pts + frameLength, endTime.value_or(0)));
        }
    }

    void drainAudio(int index)
    {
        AudioTrack& track = audio[size_t(index)];
        for (;;) {
            const int r = avcodec_receive_packet(track.codec.get(), packet.get());
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return;
            check(r, "encode audio");
            write(packet.get(), track.codec.get(), index);
            av_packet_unref(packet.get());
        }
    }

    // Encodes whole frames from the track's queue; with `all`, the short last one too.
    void encodeQueuedAudio(int index, bool all)
    {
        AudioTrack& track = audio[size_t(index)];
        const int frameSize = track.codec->frame_size;
        while (av_audio_fifo_size(track.fifo.get()) >= frameSize || (all && av_audio_fifo_size(track.fifo.get()) > 0)) {
            const int n = std::min(frameSize, av_audio_fifo_size(track.fifo.get()));
            AVFrame* f = track.frame.get();
            av_frame_unref(f);
            f->nb_samples = n;
            f->format = track.codec->sample_fmt;
            f->sample_rate = audioRate;
            av_channel_layout_copy(&f->ch_layout, &track.codec->ch_layout);
            check(av_frame_get_buffer(f, 0), "allocate audio");
            av_audio_fifo_read(track.fifo.get(), reinterpret_cast<void**>(f->data), n);
            // The encoder's priming samples come first: counting them here keeps the track from
            // starting before zero, which the muxer would otherwise make up for by moving every
            // track, the video included.
            f->pts = track.nextSample + track.codec->initial_padding;
            track.nextSample += n;
            check(avcodec_send_frame(track.codec.get(), f), "encode audio");
            drainAudio(index);
        }
    }
};

qint64 MovieWriter::captureBitRate(int width, int height)
{
    return std::clamp<qint64>(3LL * width * height, 1500000, 6000000);
}

MovieWriter::MovieWriter(const QString& path, const Settings& settings) : d(std::make_unique<State>())
{
    quietLibraries();
    d->settings = settings;
    if (settings.width < 2 || settings.height < 2 || settings.frameRate < 1 || settings.audioTracks < 0)
        throw MediaError(QStringLiteral("unsupported movie settings"));
    // QuickTime and MP4 both want the encoders' headers in the index rather than in the stream.
    const AVOutputFormat* container =
        av_guess_format(settings.container == Container::mp4 ? "mp4" : "mov", nullptr, nullptr);
    if (!container)
        throw MediaError(QStringLiteral("no such container"));
    const bool globalHeader = container->flags & AVFMT_GLOBALHEADER;

    const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
    if (!h264)
        throw MediaError(QStringLiteral("libx264 is not available"));
    d->video.reset(avcodec_alloc_context3(h264));
    AVCodecContext* v = d->video.get();
    v->width = settings.width;
    v->height = settings.height;
    v->pix_fmt = AV_PIX_FMT_YUV420P;
    v->time_base = mediaTimeBase;
    v->framerate = {settings.frameRate, 1};
    if (settings.quality) {
        av_opt_set_int(v->priv_data, "crf", *settings.quality, 0);
        v->rc_max_rate = settings.peakBitRate;
        v->rc_buffer_size = int(std::min<qint64>(settings.peakBufferBits, INT_MAX));
    } else {
        v->bit_rate =
            settings.videoBitRate > 0 ? settings.videoBitRate : captureBitRate(settings.width, settings.height);
    }
    v->gop_size = settings.keyFrameInterval;
    v->max_b_frames = 0;
    v->thread_count = settings.threads;
    v->color_primaries = AVCOL_PRI_BT709;
    v->color_trc = AVCOL_TRC_BT709;
    v->colorspace = AVCOL_SPC_BT709;
    v->color_range = AVCOL_RANGE_MPEG;
    if (globalHeader)
        v->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set(v->priv_data, "preset", settings.preset.toUtf8().constData(), 0);
    av_opt_set(v->priv_data, "profile", "high", 0);
    // A key frame asked for is one a fragment can start at.
    av_opt_set(v->priv_data, "forced-idr", "1", 0);
    if (settings.lowDelay)
        av_opt_set(v->priv_data, "tune", "zerolatency", 0);
    check(avcodec_open2(v, h264, nullptr), "open the video encoder");

    // Frames of the movie's size are converted by our own BT.709 conversion; frames of
    // another size are scaled by swscale on the way, BT.709 limited range out (swscale would
    // otherwise use BT.601).
    const QSize frames = settings.frameSize.isEmpty() ? QSize(settings.width, settings.height) : settings.frameSize;
    if (frames.width() < 2 || frames.height() < 2)
        throw MediaError(QStringLiteral("unsupported movie settings"));
    if (frames != QSize(settings.width, settings.height)) {
        d->scale.reset(sws_alloc_context());
        SwsContext* s = d->scale.get();
        av_opt_set_int(s, "srcw", frames.width(), 0);
        av_opt_set_int(s, "srch", frames.height(), 0);
        av_opt_set_int(s, "src_format", AV_PIX_FMT_BGRA, 0);
        av_opt_set_int(s, "dstw", settings.width, 0);
        av_opt_set_int(s, "dsth", settings.height, 0);
        av_opt_set_int(s, "dst_format", AV_PIX_FMT_YUV420P, 0);
        av_opt_set_int(s, "sws_flags", SWS_AREA | SWS_FULL_CHR_H_INP | SWS_ACCURATE_RND, 0);
        av_opt_set_int(s, "threads", settings.threads, 0);
        check(sws_init_context(s, nullptr, nullptr), "prepare the colour conversion");
        const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
        sws_setColorspaceDetails(s, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    }
    d->frameSize = frames;
    d->yuv.reset(av_frame_alloc());

    const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
    for (int i = 0; i < settings.audioTracks; ++i) {
        if (!aac)
            throw MediaError(QStringLiteral("no AAC encoder"));
        AudioTrack track;
        track.codec.reset(avcodec_alloc_context3(aac));
        AVCodecContext* a = track.codec.get();
        a->sample_fmt = AV_SAMPLE_FMT_FLTP;
        a->sample_rate = audioRate;
        av_channel_layout_default(&a->ch_layout, 2);
        a->bit_rate = settings.audioBitRate;
        a->profile = FF_PROFILE_AAC_LOW;
        a->time_base = {1, audioRate};
        if (globalHeader)
            a->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        check(avcodec_open2(a, aac, nullptr), "open the audio encoder");
        track.fifo.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, 2, a->frame_size * 4));
        track.frame.reset(av_frame_alloc());
        d->audio.push_back(std::move(track));
    }

    std::vector<int> tracks(size_t(settings.audioTracks));
    for (int i = 0; i < settings.audioTracks; ++i)
        tracks[size_t(i)] = i;
    d->open(path, tracks);
    d->headerBytes = avio_tell(d->outputs.front().format->pb);
    if (settings.copy)
        d->open(settings.copy->path, settings.copy->audioTracks);
}

MovieWriter::~MovieWriter() = default;

bool MovieWriter::appendVideo(const QImage& frame, qint64 time, const MovieReader::VideoFrame& over)
{
    const auto* picture = static_cast<const AVFrame*>(over.picture.get());
    if (!picture || d->scale || frame.size() != d->frameSize || over.image.size() != frame.size()
        || picture->width != frame.width() || picture->height != frame.height() || picture->format != AV_PIX_FMT_YUV420P
        || frame.format() != over.image.format()
        || (frame.format() != QImage::Format_ARGB32_Premultiplied && frame.format() != QImage::Format_ARGB32
            && frame.format() != QImage::Format_RGB32))
        return appendVideo(frame, time);
    if (d->finished || d->limitReached || (d->videoStarted && time <= d->lastVideo))
        return false;
    AVFrame* yuv = d->freshPicture();
    Bt709Conversion::bgraToYuv420Over(
        frame.constBits(), int(frame.bytesPerLine()), frame.width(), frame.height(),
        {yuv->data[0], yuv->data[1], yuv->data[2], yuv->linesize[0], yuv->linesize[1], yuv->linesize[2]},
        over.image.constBits(), int(over.image.bytesPerLine()),
        {picture->data[0], picture->data[1], picture->data[2], picture->linesize[0], picture->linesize[1],
         picture->linesize[2]});
    d->encode(yuv, time);
    return !d->limitReached;
}

bool MovieWriter::appendVideo(const QImage& frame, qint64 time)
{
    if (d->finished || d->limitReached || (d->videoStarted && time <= d->lastVideo))
        return false;
    if (frame.size() != d->frameSize)
        throw MediaError(QStringLiteral("a frame of another size"));
    // The converted picture is shared with the encoder, which only reads it: a picture of
    // the same pixels goes in again as it is.
    AVFrame* yuv = d->yuv.get();
    if (d->convertedKey == frame.cacheKey() && d->converted->buf[0]) {
        av_frame_unref(yuv);
        check(av_frame_ref(yuv, d->converted.get()), "reuse a picture");
        d->encode(yuv, time);
        return !d->limitReached;
    }
    QImage bgra = frame;
    if (bgra.format() != QImage::Format_ARGB32_Premultiplied && bgra.format() != QImage::Format_ARGB32
        && bgra.format() != QImage::Format_RGB32)
        bgra = bgra.convertToFormat(QImage::Format_ARGB32_Premultiplied);

    yuv = d->freshPicture();
    if (!d->scale) {
        Bt709Conversion::bgraToYuv420(
            bgra.constBits(), int(bgra.bytesPerLine()), bgra.width(), bgra.height(),
            {yuv->data[0], yuv->data[1], yuv->data[2], yuv->linesize[0], yuv->linesize[1], yuv->linesize[2]});
    } else {
        // The source frame borrows the image's pixels for the length of the conversion.
        AVFrame* src = d->source.get();
        av_frame_unref(src);
        src->format = AV_PIX_FMT_BGRA;
        src->width = bgra.width();
        src->height = bgra.height();
        src->data[0] = const_cast<uint8_t*>(bgra.constBits());
        src->linesize[0] = int(bgra.bytesPerLine());
        src->buf[0] = av_buffer_create(
            src->data[0], int(bgra.sizeInBytes()), [](void*, uint8_t*) {}, nullptr, AV_BUFFER_FLAG_READONLY);
        if (!src->buf[0])
            throw MediaError(QStringLiteral("out of memory"));
        check(sws_scale_frame(d->scale.get(), yuv, src), "convert a frame");
        av_frame_unref(src);
    }
    av_frame_unref(d->converted.get());
    d->convertedKey.reset();
    if (av_frame_ref(d->converted.get(), yuv) == 0)
        d->convertedKey = frame.cacheKey();
    d->encode(yuv, time);
    return !d->limitReached;
}

AVFrame* MovieWriter::State::freshPicture()
{
    AVFrame* picture = yuv.get();
    av_frame_unref(picture);
    picture->format = AV_PIX_FMT_YUV420P;
    picture->width = settings.width;
    picture->height = settings.height;
    picture->color_primaries = AVCOL_PRI_BT709;
    picture->color_trc = AVCOL_TRC_BT709;
    picture->colorspace = AVCOL_SPC_BT709;
    picture->color_range = AVCOL_RANGE_MPEG;
    constexpr int align = 64;
    if (!pictures)
        pictures.reset(av_buffer_pool_init(
            av_image_get_buffer_size(AV_PIX_FMT_YUV420P, settings.width, settings.height, align), nullptr));
    picture->buf[0] = pictures ? av_buffer_pool_get(pictures.get()) : nullptr;
    if (!picture->buf[0])
        throw MediaError(QStringLiteral("out of memory"));
    check(av_image_fill_arrays(picture->data, picture->linesize, picture->buf[0]->data, AV_PIX_FMT_YUV420P,
                               settings.width, settings.height, align),
          "allocate a picture");
    return picture;
}

void MovieWriter::State::encode(AVFrame* yuv, qint64 time)
{
    State* const d = this;
    yuv->pts = time;
    yuv->pict_type = AV_PICTURE_TYPE_NONE;
    if (d->settings.keyFrameSeconds > 0) {
        // Due once the next frame at the nominal rate would pass the interval.
        const qint64 interval = qint64(d->settings.keyFrameSeconds * double(mediaTimescale));
        const qint64 slack = mediaTimescale / (2 * d->settings.frameRate);
        if (!d->lastKey || time - *d->lastKey >= interval - slack) {
            yuv->pict_type = AV_PICTURE_TYPE_I;
            d->lastKey = time;
        }
    }
    check(avcodec_send_frame(d->video.get(), yuv), "encode video");
    d->lastVideo = time;
    d->videoStarted = true;
    d->drainVideo(std::nullopt, false);
}

bool MovieWriter::appendVideo(const Bt709Conversion::ConstPlanes& picture, qint64 time)
{
    if (d->finished || d->limitReached || (d->videoStarted && time <= d->lastVideo))
        return false;
    AVFrame* yuv = d->freshPicture();
    const uint8_t* planes[4] = {picture.y, picture.u, picture.v, nullptr};
    const int strides[4] = {picture.yStride, picture.uStride, picture.vStride, 0};
    av_image_copy(yuv->data, yuv->linesize, planes, strides, AV_PIX_FMT_YUV420P, yuv->width, yuv->height);
    av_frame_unref(d->converted.get());
    d->convertedKey.reset();
    d->encode(yuv, time);
    return !d->limitReached;
}

bool MovieWriterFrames::appendPicture(MovieWriter& writer, AVFrame* yuv, qint64 time)
{
    MovieWriter::State* const d = writer.d.get();
    if (d->finished || d->limitReached || (d->videoStarted && time <= d->lastVideo))
        return false;
    if (yuv->width != d->settings.width || yuv->height != d->settings.height || yuv->format != AV_PIX_FMT_YUV420P)
        throw MediaError(QStringLiteral("a frame of another size"));
    d->encode(yuv, time);
    return !d->limitReached;
}

bool MovieWriter::appendAudio(int trackIndex, const float* interleaved, qsizetype frames, qint64 time)
{
    if (trackIndex < 0 || size_t(trackIndex) >= d->audio.size())
        throw MediaError(QStringLiteral("no such audio track"));
    AudioTrack& track = d->audio[size_t(trackIndex)];
    if (d->finished || d->limitReached || frames <= 0 || (track.started && time <= track.lastTime))
        return false;
    if (!track.started) {
        track.nextSample = av_rescale_q(time, mediaTimeBase, {1, audioRate});
        track.started = true;
    }
    track.lastTime = time;
    std::vector<float> left(static_cast<size_t>(frames));
    std::vector<float> right(static_cast<size_t>(frames));
    for (qsizetype i = 0; i < frames; ++i) {
        left[size_t(i)] = interleaved[2 * i];
        right[size_t(i)] = interleaved[2 * i + 1];
    }
    void* planes[2] = {left.data(), right.data()};
    check(av_audio_fifo_write(track.fifo.get(), planes, int(frames)), "queue audio");
    d->encodeQueuedAudio(trackIndex, false);
    return !d->limitReached;
}

bool MovieWriter::reachedByteLimit() const
{
    return d->limitReached;
}

qint64 MovieWriter::estimatedBytes() const
{
    return d->estimate();
}

std::optional<qint64> MovieWriter::writtenVideoEnd() const
{
    return d->videoEnd;
}

void MovieWriter::finish(std::optional<qint64> endTime)
{
    if (d->finished)
        return;
    d->finished = true;
    check(avcodec_send_frame(d->video.get(), nullptr), "finish the video");
    d->drainVideo(endTime, true);
    for (int track = 0; track < int(d->audio.size()); ++track) {
        d->encodeQueuedAudio(track, true);
        check(avcodec_send_frame(d->audio[size_t(track)].codec.get(), nullptr), "finish the audio");
        d->drainAudio(track);
    }
    for (Output& output : d->outputs)
        check(av_write_trailer(output.format), "write the movie index");
    d->close();
}

void MovieWriter::cancel()
{
    d->finished = true;
    d->close();
}

} // namespace velmo
