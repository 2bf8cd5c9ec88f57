#pragma once

#include "RecordingStudioProjectRenderer.h"

#include "media/Bt709Conversion.h"

#include <QImage>
#include <QRect>
#include <QRectF>
#include <QSize>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace velmo {

// Composes the export's frames in the source's own colour space: the (zoomed) picture is
// scaled plane by plane in YUV 4:2:0, the motion smear and the Studio frame are mixed there
// with the same weights, and only the pixels the effects and the camera's bubble draw on (the
// cursor, a ripple, the disc) go through BGRA to be drawn as the frame renderer draws them,
// then come back. A picture that nothing draws on keeps every value it was decoded with, and a
// frame costs little more than its scaling and those few pixels.
//
// The same frame as RecordingStudioProjectRenderer::image draws, for the projects `suits`
// accepts. One thread at a time uses an instance.
class RecordingStudioYuvComposer {
public:
    // A YUV 4:2:0 picture in BT.709 limited range, in memory of its own.
    class Picture {
    public:
        Picture(int width, int height);
        int width() const { return m_width; }
        int height() const { return m_height; }
        Bt709Conversion::Planes planes();
        Bt709Conversion::ConstPlanes constPlanes() const;

    private:
        int m_width;
        int m_height;
        int m_yStride;
        int m_cStride;
        std::unique_ptr<std::uint8_t[]> m_data;
    };

    // Whether a project's frames of a source of `source`'s size can be composed here into
    // movie pictures of `output`'s size: a screen take (the camera at most in its bubble),
    // the output the project's size and the source's.
    static bool suits(const RecordingStudioProject& project, QSize source, QSize output);

    explicit RecordingStudioYuvComposer(RecordingStudioProjectRenderer& renderer);

    // The frame at `time` (project seconds) over the source picture `source` of the project's
    // size, into `out`, with the camera's picture `camera` in its bubble; false, with `out`
    // undefined, when the frame shows nothing of the source (a pose that crops it away),
    // which the frame renderer draws.
    bool compose(const Bt709Conversion::ConstPlanes& source, Picture& out, double time,
                 const std::optional<QImage>& camera = std::nullopt);

    // Scales the part `from` of a plane (its pixels, y downward) over the part `to` of
    // another plane of `width` × `height` samples, bilinearly, as the raster engine's smooth
    // scaling maps pixel centres; the samples outside `to` are left as they are. Both parts
    // within their planes.
    // With `changed` (a flag for each source row), only the samples made from a changed row
    // are made again: the others stand as they were.
    static void scalePlane(const std::uint8_t* source, int sourceStride, QSize sourceSize, const QRectF& from,
                           std::uint8_t* out, int outStride, QSize outSize, const QRectF& to,
                           const std::uint8_t* changed = nullptr);

    // The whole of a plane made smaller over `to` (whole samples) of another, each sample
    // the mean of the area it covers, as the raster engine's smooth scaling makes a picture
    // smaller; the samples outside `to` are left as they are.
    // `across` keeps each source row scaled across; with `changed`, only changed rows are
    // scaled again, and only the samples made from them.
    static void shrinkPlane(const std::uint8_t* source, int sourceStride, QSize sourceSize, std::uint8_t* out,
                            int outStride, QSize outSize, const QRect& to, std::vector<std::uint16_t>& across,
                            const std::uint8_t* changed = nullptr);
    // The samples of a plane of `size` whose centres lie in `to`, as scalePlane fills them.
    static QRect samplesIn(const QRectF& to, QSize size);

private:
    using Pose = RecordingStudioRenderer::Pose;

    // The source's part `crop` (source space) shown over `frame` (output space) in `into`.
    // `again`: the frame's own picture, made again only where the source changed since the
    // last one (a ghost of the smear is made whole).
    void place(const Bt709Conversion::ConstPlanes& source, const QRectF& crop, const QRectF& frame, bool studio,
               Picture& into, bool again);
    void placeInto(const Bt709Conversion::ConstPlanes& source, const QRectF& crop, const QRectF& frame, Picture& into,
                   const std::uint8_t* changed, const std::uint8_t* changedChroma);
    void smear(const Bt709Conversion::ConstPlanes& source, const RecordingStudioRenderer::Shot& shot, bool studio,
               const Pose& pose, const Pose& previous, double strength, Picture& content);
    void drawEffects(const RecordingStudioRenderer::Shot& shot, const RecordingStudioEffects& effects,
                     Picture& content);
    // Draws over the pixels of `reach` (whole 2 × 2 blocks of them) in BGRA: `draw` is handed
    // a patch holding the picture there and the patch's place; only the pixels it changes
    // come back.
    template <class Draw>
    void drawInBgra(const QRect& reach, Picture& into, Draw draw);
    // The content laid into the Studio frame, within its rounded screen area, into `out`.
    void frame(const RecordingStudioRenderer::Shot& shot, const Picture& content, Picture& out);

    RecordingStudioProjectRenderer& m_renderer;
    QSize m_size;
    QImage m_patch;
    QImage m_original;
    std::unique_ptr<Picture> m_content; // with the Studio frame
    std::unique_ptr<Picture> m_ghost; // one picture of the smear
    std::vector<std::uint16_t> m_sum; // the smear's ghosts summed, plane after plane
    std::vector<std::uint16_t> m_across[3]; // each plane's rows made smaller, scaled across
    // The last frame's source, and its picture placed from it as `m_placedAs` (crop, frame).
    std::unique_ptr<Picture> m_lastSource;
    std::unique_ptr<Picture> m_placed;
    std::optional<std::pair<QRectF, QRectF>> m_placedAs;
    std::vector<std::uint8_t> m_changedRows;
    std::vector<std::uint8_t> m_changedChromaRows;
    // The Studio frame: its base in YUV, and each sample's coverage by the screen area in
    // 1/255 at luma and at chroma resolution, for one screen frame.
    std::optional<QRectF> m_framed;
    std::unique_ptr<Picture> m_base;
    std::vector<std::uint8_t> m_cover;
    std::vector<std::uint8_t> m_chromaCover;
    // The same coverage as runs along each row, found once for the screen frame: a frame
    // then copies the runs whole and mixes only the samples at the rounded edge.
    struct Run {
        int row;
        int start;
        int end;
        std::uint8_t cover; // 0 the base, 255 the picture, else mixed sample by sample
    };
    std::vector<Run> m_runs;
    std::vector<Run> m_chromaRuns;
};

} // namespace velmo
