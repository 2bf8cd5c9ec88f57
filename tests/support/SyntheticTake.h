#pragma once

#include "FakeRecordingClock.h"
#include "media/MediaTime.h"
#include "recording/capture/RecordingWriter.h"

#include <QColor>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <vector>

namespace velmo::test {

// Feeds a take writer as a capture engine would, in virtual time: every step is 1/30 s of
// wall time (or `stepTicks`, for a machine too busy for 30 frames a second) with a new screen
// picture and a stretch of sound as long per recorded track, after which the clock moves on
// and the writer's tick composes a frame.
class SyntheticTake {
public:
    static constexpr qint64 step = mediaTimescale / 30;

    SyntheticTake(RecordingWriter& writer, FakeRecordingClock& clock, QSize source) : m_writer(writer), m_clock(clock)
    {
        for (int i = 0; i < 3; ++i) {
            QImage picture(source, QImage::Format_ARGB32_Premultiplied);
            picture.fill(QColor::fromHsv(120 * i, 160, 200));
            QPainter painter(&picture);
            painter.fillRect(source.width() / 8 * (i + 1), source.height() / 4, source.width() / 8, source.height() / 2,
                             Qt::white);
            m_pictures.push_back(std::move(picture));
        }
    }

    bool system = true;
    bool microphone = true;
    // The microphone stays quiet until this much wall time has passed.
    double microphoneFrom = 0;
    bool screen = true;
    qint64 stepTicks = step;

    // Starts the writer's clock and waits until it runs: its first tick is now.
    void start()
    {
        m_writer.startClock();
        m_writer.elapsed().get();
    }

    // Runs `seconds` of wall time.
    void run(double seconds)
    {
        for (qint64 end = m_clock.now() + qint64(std::llround(seconds * mediaTimescale)); m_clock.now() < end;) {
            if (screen)
                m_writer.setScreen({m_pictures[m_next++ % m_pictures.size()], m_clock.now()});
            if (system)
                m_writer.appendAudio(sound(440), false);
            if (microphone && mediaSeconds(m_clock.now() - m_began) >= microphoneFrom)
                m_writer.appendAudio(sound(660), true);
            m_clock.advance(stepTicks);
            m_writer.waitUntilEncoded();
        }
    }

    // Wall time without pictures or sound, as while the take is paused.
    void wait(double seconds)
    {
        m_clock.advance(qint64(std::llround(seconds * mediaTimescale)));
        m_writer.waitUntilEncoded();
    }

private:
    CaptureAudio sound(double pitch) const
    {
        CaptureAudio audio{.time = m_clock.now()};
        const qsizetype frames = qsizetype(stepTicks * CaptureAudio::sampleRate / mediaTimescale);
        const qint64 first = (m_clock.now() - m_began) * CaptureAudio::sampleRate / mediaTimescale;
        audio.samples.resize(frames * CaptureAudio::channels);
        for (qsizetype i = 0; i < frames; ++i) {
            const float value = float(0.2 * std::sin(2 * M_PI * pitch * double(first + i) / CaptureAudio::sampleRate));
            audio.samples[2 * i] = value;
            audio.samples[2 * i + 1] = value;
        }
        return audio;
    }

    RecordingWriter& m_writer;
    FakeRecordingClock& m_clock;
    std::vector<QImage> m_pictures;
    size_t m_next = 0;
    qint64 m_began = m_clock.now();
};

} // namespace velmo::test
