#pragma once

// The FFmpeg headers and small owners of their objects, for the media layer's own files.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "MediaTime.h"

#include <memory>

namespace velmo::ffmpeg {

// Every movie's audio is 48 kHz; every time the layer hands out is in the media timescale.
inline constexpr int audioRate = 48000;
inline constexpr AVRational mediaTimeBase{1, int(mediaTimescale)};

struct CodecFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ScaleFree {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct ResampleFree {
    void operator()(SwrContext* s) const { swr_free(&s); }
};
struct FifoFree {
    void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};

using Codec = std::unique_ptr<AVCodecContext, CodecFree>;
using Frame = std::unique_ptr<AVFrame, FrameFree>;
using Packet = std::unique_ptr<AVPacket, PacketFree>;
using Scale = std::unique_ptr<SwsContext, ScaleFree>;
using Resample = std::unique_ptr<SwrContext, ResampleFree>;
using Fifo = std::unique_ptr<AVAudioFifo, FifoFree>;

// FFmpeg's libraries print to the terminal unless told not to; the program writes no log.
void quietLibraries();

// Throws MediaError for a negative FFmpeg result.
int check(int result, const char* operation);

} // namespace velmo::ffmpeg
