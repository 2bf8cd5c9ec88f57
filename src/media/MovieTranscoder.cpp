/*
 * Makes an MP4 from an existing movie, either by copying its sound and picture packets as they are
 * into a new container, or by decoding the pictures and encoding them again at a sharing size with
 * the sound summed into one track. Both ways open the source through the same input wrapper, pull
 * packets in a loop that looks at the stop token, and report progress as a fraction of the length
 * the movie is said to have. Both can be held to a byte limit, and return true when it cut the
 * result short. Failures surface as MediaError and a requested stop as MediaJob::Cancelled, so the
 * boolean speaks only of the limit.
 */
#include "MovieTranscoder.h"

#include "FfmpegSupport.h"
#include "MediaError.h"
#include "MovieFileInput.h"
#include "MediaJob.h"
#include "MovieProbe.h"
#include "MovieReader.h"
#include "MovieWriter.h"
#include "MovieWriterFrames.h"
#include "SoundMix.h"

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

// A movie open for reading: the file Velmo opened, and FFmpeg's reading of it.
class Input {
public:
    explicit Input(const QString& path) : m_file(path)
    {
        // Allocated here rather than by avformat_open_input because the file has to be attached
        // before the header is read; open then passes no name, as the reading goes through the
        // attached file.
        m_format = avformat_alloc_context();
        if (!m_format)
            throw MediaError(QStringLiteral("out of memory"));
        m_file.attach(m_format);
    }
    ~Input()
    {
        if (m_format)
            avformat_close_input(&m_format);
    }
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;
    AVFormatContext* get() const { return m_format; }
    // Reads the header; a failure leaves no format to close.
    void open() { check(avformat_open_input(&m_format, nullptr, nullptr, nullptr), "open the movie"); }

private:
    MovieFileInput m_file; // outlives the format, which reads through it
    AVFormatContext* m_format = nullptr;
};

// Opens a movie; `probe` also decodes its first packets to learn what its header leaves out,
// which an encoding needs of its source and a copy of its streams does not: a copy takes the
// streams' descriptions and packets as the container has them.
std::unique_ptr<Input> openInput(const QString& path, bool probe)
{
    quietLibraries();
    auto input = std::make_unique<Input>(path);
    input->open();
    if (probe)
        check(avformat_find_stream_info(input->get(), nullptr), "read the movie");
    return input;
}

// Reports fractions that grew by at least a hundredth, and the end.
class Reporter {
public:
    explicit Reporter(const MovieTranscoder::Progress& progress) : m_progress(progress) {}
    void operator()(double fraction)
    {
        // An infinite fraction would clamp to 1 and announce the end early, so it is dropped here
        // along with NaN.
        if (!m_progress || !std::isfinite(fraction))
            return;
        fraction = std::clamp(fraction, 0.0, 1.0);
        // The last fraction starts at -1, so a first report of 0 passes. After 0.50, 0.505 is held
        // back and 0.52 goes out; 1.0 goes out even after 0.995, but only once. A fraction that
        // falls back is ignored, so what the callback sees only grows.
        if (fraction - m_last >= 0.01 || (fraction == 1.0 && m_last < 1.0)) {
            m_last = fraction;
            m_progress(fraction);
        }
    }

private:
    // Held by reference: the callback has to outlive the reporter.
    const MovieTranscoder::Progress& m_progress;
    double m_last = -1;
};

// Creates (or empties) a private file for FFmpeg to write by its name.
void createPrivateFile(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    // O_NOFOLLOW makes this fail when the name itself is a symbolic link, instead of emptying the
    // file it leads to.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        throw MediaError::fromCode("create the movie file", AVERROR(errno));
    // The mode given to open counts only for a file it creates; one that was already there keeps
    // its own, so it is set again here.
    const bool privateNow = ::fchmod(fd, 0600) == 0;
    // Saved before close, which may overwrite errno.
    const int error = errno;
    ::close(fd);
    if (!privateNow)
        throw MediaError::fromCode("create the movie file", AVERROR(error));
}

// The readers of the sound to sum, each at its start.
std::vector<MovieReaderCache::Lease> soundTracks(const std::vector<MovieTranscoder::Sound>& sound)
{
    std::vector<MovieReaderCache::Lease> tracks;
    for (const MovieTranscoder::Sound& source : sound)
        tracks.emplace_back(std::make_unique<MovieReader>(source.path, MovieReader::Media::audio, source.track));
    return tracks;
}

// How long the container says the movie lasts, from its header or, for one in fragments whose
// header tells none, from its streams' indexes; 0 when it says nothing.
double toldSeconds(const AVFormatContext* format)
{
    // Counted in AV_TIME_BASE units, millionths of a second. An unknown duration is
    // AV_NOPTS_VALUE, which is negative, so the test above zero leaves it out, here and for the
    // streams below.
    if (format->duration > 0)
        return double(format->duration) / AV_TIME_BASE;
    double longest = 0;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* stream = format->streams[i];
        // Each stream counts in its own time base, so lengths are compared in seconds: 900000 at
        // 1/90000 is 10 s.
        if (stream->duration > 0)
            longest = std::max(longest, double(stream->duration) * av_q2d(stream->time_base));
    }
    return longest;
}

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
    // A picture that names no matrix is judged by its height: 1280 × 720 is read as BT.709, 640 ×
    // 480 as BT.601.
    default: return frame->height >= 720 ? SWS_CS_ITU709 : SWS_CS_ITU601;
    }
}

} // namespace

// Scales down to the limit keeping the shape, never up, and rounds down to even sides because
// 4:2:0 halves the colour planes both ways. With a limit of 1280 × 720, a 1080 × 1920 source gets
// the scale 0.375, so 405 × 720, and ends as 404 × 720.
QSize MovieTranscoder::fitted(QSize source, QSize limit)
{
    // Keeps the divisions below from a zero side; the answer is the smallest even picture.
    if (source.width() <= 0 || source.height() <= 0)
        return {2, 2};
    double scale = std::min({1.0, double(limit.width()) / source.width(), double(limit.height()) / source.height()});
    const int width = std::max(2, int(std::lround(source.width() * scale)) & ~1);
    const int height = std::max(2, int(std::lround(source.height() * scale)) & ~1);
    return {std::min(width, limit.width() & ~1), std::min(height, limit.height() & ~1)};
}

// Estimates a copy's size without making it: the source's whole size, plus the index allowances
// copyToMP4 also counts against its limit. The packets are counted from the index the container
// gave on opening, so no packet is read here.
qint64 MovieTranscoder::copiedBytes(const QString& source)
{
    const std::unique_ptr<Input> input = openInput(source, false);
    qint64 packets = 0;
    for (unsigned i = 0; i < input->get()->nb_streams; ++i) {
        const AVMediaType type = input->get()->streams[i]->codecpar->codec_type;
        if (type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO)
            packets += avformat_index_get_entries_count(input->get()->streams[i]);
    }
    return QFileInfo(source).size() + MovieWriterFrames::indexFixedBytes
           + MovieWriterFrames::indexBytesPerPacket * packets;
}

// Moves packets without decoding them. A byteLimit of 0 or less means no limit; a limited copy
// still gets its trailer and index. A stop or failure leaves by exception, with what was written
// so far still at the destination.
bool MovieTranscoder::copyToMP4(const QString& source, const QString& destination, qint64 byteLimit,
                                const Progress& progress, std::stop_token stop)
{
    stopIfAsked(stop);
    const std::unique_ptr<Input> input = openInput(source, false);
    AVFormatContext* in = input->get();
    const QByteArray name = QFile::encodeName(destination);
    AVFormatContext* out = nullptr;
    check(avformat_alloc_output_context2(&out, nullptr, "mp4", name.constData()), "create the movie");
    const std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> output(out, [](AVFormatContext* format) {
        if (format->pb)
            avio_closep(&format->pb);
        // Freeing the context does not close its file, so that is done first.
        avformat_free_context(format);
    });
    // Maps an input stream to its output stream; -1 marks one that is not copied, such as
    // subtitles, whose packets the loop drops.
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
        // Only a wish: writing the header may settle on another time base, so packets are rescaled
        // later to whatever the output stream then holds.
        stream->time_base = in->streams[i]->time_base;
        streamOf[i] = stream->index;
        timeBaseOf[i] = in->streams[i]->time_base;
    }
    // Made before FFmpeg opens the same name, so that the file is already private when the first
    // bytes arrive.
    createPrivateFile(destination);
    check(avio_open(&out->pb, name.constData(), AVIO_FLAG_WRITE), "open the movie file");
    AVDictionary* options = nullptr;
    // Puts the index ahead of the media, which FFmpeg does by moving the data once the trailer is
    // written.
    av_dict_set(&options, "movflags", "+faststart", 0);
    const int header = avformat_write_header(out, &options);
    // Freed before the check, which may throw.
    av_dict_free(&options);
    check(header, "write the movie header");

    const double length = toldSeconds(in);
    Reporter report(progress);
    const Packet packet(av_packet_alloc());
    // A running estimate of the finished size: what the header took, the fixed part of the index,
    // then each packet with its share of the index.
    qint64 bytes = avio_tell(out->pb) + MovieWriterFrames::indexFixedBytes;
    bool limited = false;
    // Each stream's packets go out one behind: a container in fragments may tell no length of
    // its own for a packet, which is then until the next one of its stream, and for the last
    // one until the end of its track, so that a copy lasts as long as what it copies (a
    // picture held to the end of a take included).
    std::vector<Packet> pending(in->nb_streams);
    const auto send = [&](Packet& held, std::optional<int64_t> next) {
        if (!held)
            return;
        // Read before the packet is renumbered below; it selects both the output stream and the
        // input time base.
        const size_t index = size_t(held->stream_index);
        // Done before rescaling, since the next time is in the input's units: a packet at 3000
        // followed by one at 6000 lasts 3000. A length the container gave is left alone.
        if (held->duration <= 0 && next && held->dts != AV_NOPTS_VALUE && *next > held->dts)
            held->duration = *next - held->dts;
        AVStream* stream = out->streams[streamOf[index]];
        av_packet_rescale_ts(held.get(), timeBaseOf[index], stream->time_base);
        held->stream_index = stream->index;
        // The position was a place in the source file and means nothing in the new one.
        held->pos = -1;
        // The muxer takes over the packet's data; the reset then empties the slot, so sending it
        // again does nothing.
        check(av_interleaved_write_frame(out, held.get()), "write a packet");
        held.reset();
    };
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
        // Checked before the packet is taken, so the one that would pass the limit is left out.
        // Packets still pending were counted when they were read, so sending them later adds
        // nothing to the estimate.
        if (byteLimit > 0 && bytes + packet->size + MovieWriterFrames::indexBytesPerPacket > byteLimit) {
            av_packet_unref(packet.get());
            limited = true;
            break;
        }
        bytes += packet->size + MovieWriterFrames::indexBytesPerPacket;
        if (length > 0 && packet->pts != AV_NOPTS_VALUE)
            report(double(packet->pts) * av_q2d(timeBaseOf[size_t(index)]) / length);
        // The order matters: this packet's decoding time gives the held one its length, and only
        // then may it take the slot.
        send(pending[size_t(index)],
             packet->dts != AV_NOPTS_VALUE ? std::optional<int64_t>(packet->dts) : std::nullopt);
        pending[size_t(index)].reset(av_packet_clone(packet.get()));
        av_packet_unref(packet.get());
        if (!pending[size_t(index)])
            throw MediaError(QStringLiteral("out of memory"));
    }
    const int64_t fileSize = avio_size(in->pb);
    for (Packet& held : pending)
        if (held)
            send(held, limited ? std::nullopt : MovieProbe::streamEnd(in->streams[held->stream_index], fileSize));
    check(av_write_trailer(out), "write the movie index");
    report(1.0);
    return limited;
}

// Decodes the video stream frame by frame and hands each picture to the writer with the sound
// leading up to it. The sound comes from readers of its own, opened from encoding.sound, not from
// the packets read here.
bool MovieTranscoder::encodeForSharing(const QString& destination, const Encoding& encoding, const Progress& progress,
                                       std::stop_token stop)
{
    stopIfAsked(stop);
    const std::unique_ptr<Input> input = openInput(encoding.video, true);
    AVFormatContext* in = input->get();
    const AVCodec* decoder = nullptr;
    const int index = check(av_find_best_stream(in, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0), "find the stream");
    AVStream* stream = in->streams[index];
    // Lets the demuxer skip the streams not decoded here.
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
    // However many sources there are, they are summed into a single track.
    settings.audioTracks = encoding.sound.empty() ? 0 : 1;
    settings.audioBitRate = 128000;
    settings.fastStart = true;
    settings.byteLimit = encoding.byteLimit;
    settings.threads = encoding.threads;
    SoundMix sound(soundTracks(encoding.sound), encoding.end);
    MovieWriter writer(destination, settings);
    // Hands the writer the sum of the sound up to a time (all of it without one).
    const auto feed = [&sound, &writer](std::optional<qint64> upTo) {
        if (std::optional<MovieReader::AudioChunk> mixed = sound.take(upTo))
            writer.appendAudio(0, mixed->samples.data(), mixed->frames(), mixed->time);
    };

    // The asked end counts first, then the container's duration; 0 means unknown, and progress is
    // then reported only at the end.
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
        // The decoder is emptied before it is fed: a packet is read only when it answers EAGAIN.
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
                // A null packet starts draining, which brings out the frames still held for
                // reordering or by the decoder's threads, until AVERROR_EOF ends the loop.
                check(avcodec_send_packet(codec.get(), nullptr), "finish decoding");
                continue;
            }
            check(read, "read");
            if (packet->stream_index == index) {
                const int sent = avcodec_send_packet(codec.get(), packet.get());
                // A damaged packet is passed over and decoding goes on with the next; other errors
                // throw.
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
        // The end is exclusive, and times must strictly grow: a frame that rounds to the same
        // media time as the one before is dropped, as is one without a time, taken as 0, once a
        // picture at 0 or later was written.
        if ((encoding.end && time >= *encoding.end) || (lastTime && time <= *lastTime)) {
            av_frame_unref(frame.get());
            continue;
        }
        // Sound goes in before the picture, so the two advance together in the writer.
        feed(time);

        // A frame skips conversion only when it already has the output's layout, size, matrix and
        // range; an unstated range counts as limited.
        const bool asItIs = frame->format == AV_PIX_FMT_YUV420P && frame->width == size.width()
                            && frame->height == size.height() && swsColorspaceOf(frame.get()) == SWS_CS_ITU709
                            && frame->color_range != AVCOL_RANGE_JPEG;
        AVFrame* out = frame.get();
        if (!asItIs) {
            // sws_getCachedContext takes over the old context, returning it if the sizes and
            // formats still match and freeing it otherwise, hence the release before the reset.
            scale.reset(sws_getCachedContext(scale.release(), frame->width, frame->height, AVPixelFormat(frame->format),
                                             size.width(), size.height(), AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr,
                                             nullptr, nullptr));
            if (!scale)
                throw MediaError(QStringLiteral("convert a frame: unsupported picture"));
            const int* from = sws_getCoefficients(swsColorspaceOf(frame.get()));
            const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
            // Set for each converted frame, because a reused context would keep the previous
            // frame's matrix and range. The last three values are neutral: brightness 0, contrast
            // and saturation 1.0 in 16.16 fixed point.
            sws_setColorspaceDetails(scale.get(), from, frame->color_range == AVCOL_RANGE_JPEG ? 1 : 0, bt709, 0, 0,
                                     1 << 16, 1 << 16);
            // A fresh buffer each time, so that a picture the writer may still hold is not drawn
            // over. Unreferencing also clears the format and size, which is why they are set
            // again.
            av_frame_unref(picture.get());
            picture->format = AV_PIX_FMT_YUV420P;
            picture->width = size.width();
            picture->height = size.height();
            check(av_frame_get_buffer(picture.get(), 0), "allocate a picture");
            sws_scale(scale.get(), frame->data, frame->linesize, 0, frame->height, picture->data, picture->linesize);
            out = picture.get();
        }
        // Set on both paths: a converted picture has no colour tags yet, and one passed through
        // may have left them unstated.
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
    // Inside the loop a stop is noticed only when the decoder wants input, so one requested during
    // the last frames is caught here before finishing.
    stopIfAsked(stop);
    // The sound remaining after the last picture.
    if (!writer.reachedByteLimit())
        feed(std::nullopt);
    // Asked again after that sound, which may itself have reached the limit.
    const bool limited = writer.reachedByteLimit();
    std::optional<qint64> endTime = encoding.end;
    // Without an asked end the movie lasts as long as its container says, so a last picture held
    // to the end keeps its length. A limited one gets no end, as it stops earlier.
    if (!endTime && !limited && in->duration > 0)
        endTime = av_rescale_q(in->duration, AV_TIME_BASE_Q, mediaTimeBase);
    writer.finish(limited ? std::nullopt : endTime);
    report(1.0);
    return limited;
}

} // namespace velmo
