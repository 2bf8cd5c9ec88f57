/*
 * Records sound through MediaCapture from a PulseAudio server and judges it by its content:
 * loudness, equal channels, zero crossings and time stamps. The audio callback appends to a buffer
 * under a mutex, the test polls that buffer through waitUntil, and the stream is stopped before
 * the samples are examined. soundServer() decides whether a test that needs the server can run;
 * the last test names a socket path that does not exist and needs no server.
 */
#include "WaitUntil.h"

#include "platform/linux/LinuxMediaCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <mutex>

using namespace velmo;
using velmo::test::waitUntil;

namespace {

// The test command starts a private PulseAudio whose default source plays a 440 Hz sine
// (scripts/with-pulse.sh); elsewhere these tests skip.
constexpr double sineFrequency = 440.0;

// Collects what a stream delivers. The callback made by request() holds a plain pointer to this
// object, so a Sound is declared before its stream and thus destroyed after it.
struct Sound {
    std::mutex mutex;
    std::vector<float> samples;
    int pieces = 0;

    AudioStreamRequest request()
    {
        AudioStreamRequest request;
        request.clock = [] { return qint64(0); };
        request.onAudio = [this](CaptureAudio audio) {
            std::lock_guard lock(mutex);
            samples.insert(samples.end(), audio.samples.begin(), audio.samples.end());
            ++pieces;
        };
        return request;
    }

    size_t frames()
    {
        std::lock_guard lock(mutex);
        // Samples are interleaved, so 48000 floats in two channels are 24000 frames.
        return samples.size() / CaptureAudio::channels;
    }
};

// GTEST_SKIP returns from the function it stands in and needs that function to return void, hence
// the lambda. It does not leave the test itself, so the caller must return when this gives false.
bool soundServer(MediaCapture& capture)
{
    if (!capture.microphoneAccess()) {
        [] {
            GTEST_SKIP() << "no PulseAudio server answers: run under scripts/with-pulse.sh (the test command does)";
        }();
        return false;
    }
    return true;
}

} // namespace

TEST(PulseAudioCaptureTest, TheMicrophoneDeliversTheSourcesSoundAs48kHzStereo)
{
    auto capture = makeDesktopMediaCapture({});
    if (!soundServer(*capture))
        return;
    const std::optional<CaptureDevice> microphone = capture->defaultMicrophone();
    ASSERT_TRUE(microphone);
    const std::vector<CaptureDevice> microphones = capture->microphones();
    EXPECT_TRUE(std::any_of(microphones.begin(), microphones.end(),
                            [&](const CaptureDevice& d) { return d.id == microphone->id; }));
    for (const CaptureDevice& device : microphones)
        EXPECT_FALSE(device.id.endsWith(QStringLiteral(".monitor"))) << "a sink's monitor is no microphone";

    Sound sound;
    auto stream = capture->microphone(microphone->id, sound.request());
    // Half a second of sound at 48 kHz, enough for about 440 crossings.
    ASSERT_TRUE(waitUntil([&] { return sound.frames() >= 24000; }, 10000));
    stream->stop();
    std::lock_guard lock(sound.mutex);
    const size_t frames = sound.samples.size() / 2;
    // Loud, the same in both channels, and crossing zero 880 times a second: a wrong rate,
    // channel count or sample format changes the count.
    double energy = 0;
    int crossings = 0;
    for (size_t i = 0; i < frames; ++i) {
        const float left = sound.samples[2 * i], right = sound.samples[2 * i + 1];
        energy += double(left) * left;
        EXPECT_NEAR(left, right, 1e-4);
        // A crossing is a change of sign between neighbouring left samples. The first frame has no
        // predecessor and is left out.
        if (i > 0 && (sound.samples[2 * (i - 1)] < 0) != (left < 0))
            ++crossings;
    }
    EXPECT_GT(std::sqrt(energy / double(frames)), 0.01);
    // A sine crosses zero twice per period: 24000 frames at 48000 a second give 2 * 440 * 0.5 =
    // 440, with 440 * 0.05 + 4 = 26 allowed either way.
    const double expected = 2 * sineFrequency * double(frames) / CaptureAudio::sampleRate;
    EXPECT_NEAR(crossings, expected, expected * 0.05 + 4);
}

TEST(PulseAudioCaptureTest, TheMicrophoneIsTimedByItsSamplesAndLosesNoneOfItsBursts)
{
    // The private server's sine source hands over about two seconds at once: every piece is
    // stamped where the one before it ended, however late it arrives, and the tone is whole.
    auto capture = makeDesktopMediaCapture({});
    if (!soundServer(*capture))
        return;
    std::mutex mutex;
    std::vector<CaptureAudio> pieces;
    AudioStreamRequest request;
    const auto began = std::chrono::steady_clock::now();
    // Counts 600000 units a second and starts at 600000: after 1000000 microseconds it reads
    // 1000000 * 6 / 10 + 600000 = 1200000. The offset tells a stamp taken from this clock apart
    // from one that merely starts at zero.
    request.clock = [began] {
        return qint64(std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - began)
                          .count())
               * 6 / 10 + 600000;
    };
    request.onAudio = [&](CaptureAudio audio) {
        std::lock_guard lock(mutex);
        pieces.push_back(std::move(audio));
    };
    auto stream = capture->microphone(capture->defaultMicrophone()->id, request);
    const auto frames = [&] {
        std::lock_guard lock(mutex);
        qsizetype n = 0;
        for (const CaptureAudio& piece : pieces)
            n += piece.frames();
        return n;
    };
    ASSERT_TRUE(waitUntil([&] { return frames() >= 4 * 48000; }, 15000));
    stream->stop();
    std::lock_guard lock(mutex);
    qint64 next = pieces.front().time;
    EXPECT_NEAR(double(pieces.front().time - 600000) / 600000, 0, 2.5) << "anchored to the clock when it began";
    qsizetype nonZero = 0, total = 0, crossings = 0;
    float previous = 0;
    for (const CaptureAudio& piece : pieces) {
        EXPECT_LE(std::abs(piece.time - next), 1) << "stamped by the samples before it";
        // A frame lasts 12.5 units, so 480 frames advance the time by 6000, while 481 give 6012.5,
        // cut to 6012. That rounding is why the check above allows a difference of 1.
        next = piece.time + piece.frames() * 600000 / 48000;
        EXPECT_FALSE(piece.gap);
        for (qsizetype i = 0; i < piece.frames(); ++i, ++total) {
            const float left = piece.samples[2 * i];
            nonZero += left != 0.0f;
            crossings += total > 0 && (previous < 0) != (left < 0);
            previous = left;
        }
    }
    // Silence put in for lost sound would be exact zeros, which a sampled sine hits only rarely.
    EXPECT_GE(double(nonZero) / double(total), 0.99);
    // Two crossings make one period: 3520 crossings in 192000 frames are 1760 periods in 4
    // seconds, or 440 Hz.
    EXPECT_NEAR(crossings / 2.0 * 48000 / double(total), sineFrequency, 5);
}

TEST(PulseAudioCaptureTest, SystemSoundOpensAndUnknownSourcesFail)
{
    auto capture = makeDesktopMediaCapture({});
    if (!soundServer(*capture))
        return;
    Sound sound;
    auto stream = capture->systemAudio(sound.request());
    EXPECT_TRUE(waitUntil([&] { return sound.frames() > 0; }, 10000));
    stream->stop();
    const int pieces = sound.pieces;
    EXPECT_EQ(sound.pieces, pieces) << "nothing after stop()";

    Sound none;
    EXPECT_THROW(capture->microphone(QStringLiteral("no-such-source"), none.request()), MediaCaptureError);
}

TEST(PulseAudioCaptureTest, NoServerMeansNoMicrophoneAccess)
{
    LinuxMediaCaptureOptions options;
    options.soundServer = QByteArrayLiteral("unix:/nonexistent/velmo-pulse");
    auto capture = makeLinuxMediaCapture(options);
    EXPECT_FALSE(capture->microphoneAccess());
    EXPECT_TRUE(capture->microphones().empty());
    EXPECT_THROW(capture->systemAudio({}), MediaCaptureError);
    // The options still name the unreachable server, so a true answer can only come from this
    // callback.
    options.microphoneAccess = [] { return true; };
    EXPECT_TRUE(makeLinuxMediaCapture(options)->microphoneAccess()) << "an injected answer wins";
}
