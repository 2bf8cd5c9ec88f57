// Feeds the Studio's frame renderer random effects records: any number that is not one, any
// size, any count of clicks and highlights, poses anywhere. Besides not crashing, running out of
// bounds or overflowing, every frame has the renderer's size.
#include "PropertyBroken.h"
#include "studio/RecordingStudioRenderer.h"

#include <QImage>

#include <cstdint>
#include <cstring>

using namespace velmo;

namespace {

// Reads the input front to back; past its end every read is zero.
class Input {
public:
    Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    std::uint8_t byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    bool flag() { return byte() & 1; }
    // Any double, infinities and NaNs included, or a tame one from a single byte.
    double number()
    {
        if (byte() % 4 != 0)
            return (byte() - 64) / 64.0;
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i)
            bits = bits << 8 | byte();
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    StudioPoint point() { return {number(), number()}; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

QImage picture(Input& in, int largest)
{
    QImage image(in.byte() % largest, in.byte() % largest, QImage::Format_ARGB32_Premultiplied);
    if (!image.isNull())
        image.fill(qRgba(in.byte(), in.byte(), in.byte(), 255));
    return image;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input in(data, size);
    const QSize output(in.byte() % 97, in.byte() % 65);
    RecordingStudioRenderer renderer(output);
    for (int frame = 0; frame < 2; ++frame) {
        const QImage screen = picture(in, 120);
        std::optional<QImage> camera;
        if (in.flag())
            camera = picture(in, 40);
        RecordingStudioEffects effects;
        if (in.flag())
            effects.cursor = in.point();
        if (in.flag())
            effects.cursorArtwork =
                RecordingStudioEffects::CursorArtwork{picture(in, 16), {in.number(), in.number()}, in.point()};
        effects.cursorSize = in.number();
        effects.cursorOpacity = in.number();
        if (in.flag())
            effects.cursorTrail = in.point();
        for (int i = in.byte() % 12; i > 0; --i)
            effects.clicks.push_back({in.point(), in.number()});
        for (int i = in.byte() % 30; i > 0; --i)
            effects.highlights.push_back(
                {.rect = {in.point(), {in.number(), in.number()}},
                 .opacity = in.number(),
                 .kind = RecordingStudioEffects::Highlight::Kind(in.byte() % 3),
                 .backgroundLuminance = in.flag() ? std::optional(in.number()) : std::nullopt});
        effects.motionBlur = in.number();
        if (in.flag())
            effects.previousPose = RecordingStudioMotion::Pose{in.point(), in.number()};
        const RecordingStudioMotion::Pose pose{in.point(), in.number()};
        static const QString corners[] = {QStringLiteral("top-left"), QStringLiteral("top-right"),
                                          QStringLiteral("bottom-left"), QStringLiteral("bottom-right"), QString()};
        const QImage out = renderer.image(screen, camera, in.flag(), in.flag(), corners[in.byte() % 5], pose, effects);
        if (output.isEmpty() ? !out.isNull() : out.size() != output)
            fuzz::propertyBroken("a frame has the renderer's size");
    }
    return 0;
}
