/*
 * Composes a Studio frame in planar YUV, converting to BGRA and back only the patches that effects
 * and the camera bubble are drawn in. compose() places the cropped source, smears it when the
 * camera moves, draws the effects, lays the result over the Studio frame's base and draws the
 * bubble last. Work is kept between frames: output rows whose source rows did not change are not
 * made again, and the base with its coverage is rebuilt only when the frame rectangle changes. The
 * steps share the object's scratch buffers, so calls on one composer must not overlap.
 */
#include "RecordingStudioYuvComposer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace velmo {

namespace {

constexpr int alignment = 64;
// The motion smear's weights, as the frame renderer's.
constexpr double smearBase = 0.35;
constexpr int smearGhosts = 6;

// Rounds a row's byte count up to the next multiple of 64: 1000 becomes 1063 / 64 = 16 whole
// blocks, 1024 bytes, and 1920 stays 1920.
int aligned(int bytes)
{
    return (bytes + alignment - 1) / alignment * alignment;
}

// For each output sample from `first` to `end`, the source sample at or before where its
// centre falls and the weight of the next one in 1/256; the pair always lies within the
// source's `limit` samples, so that both can be read.
void taps(int first, int end, double to, double scale, double from, int limit, std::vector<int>& index,
          std::vector<std::uint16_t>& weight)
{
    index.resize(size_t(std::max(end - first, 0)));
    weight.resize(index.size());
    for (int i = first; i < end; ++i) {
        // The half samples turn positions into centres and back. Enlarging to twice the size
        // (scale 0.5, both offsets 0), outputs 0 to 3 fall at -0.25, clamped to 0, then 0.25, 0.75
        // and 1.25, giving samples 0, 0, 0, 1 with weights 0, 64, 192, 64.
        const double at = std::clamp((i + 0.5 - to) * scale + from - 0.5, 0.0, double(limit - 1));
        int left = int(at);
        int w = int(std::lround((at - left) * 256));
        // A fraction such as 0.999 rounds up to 256, which is the next sample alone.
        if (w == 256) {
            ++left;
            w = 0;
        }
        // On the last sample there is no next one to read, so the pair moves back by one and puts
        // its whole weight on the second: with limit 10, position 9 becomes sample 8 with weight
        // 256. A weight may therefore be 256, which needs more than a byte.
        if (left >= limit - 1 && limit > 1) {
            left = limit - 2;
            w = 256;
        } else if (limit <= 1) {
            left = 0;
            w = 0;
        }
        index[size_t(i - first)] = left;
        weight[size_t(i - first)] = std::uint16_t(w);
    }
}

// One row scaled across: out[i] between source[index[i]] and the sample after it.
void acrossRow(const std::uint8_t* __restrict source, const int* __restrict index,
               const std::uint16_t* __restrict weight, std::uint8_t* __restrict out, int count, bool single)
{
    for (int i = 0; i < count; ++i) {
        const std::uint8_t* s = source + index[i];
        const unsigned w = weight[i];
        // A source one sample wide has nothing after s[0] to read, so s[0] is used twice.
        const unsigned next = single ? s[0] : s[1];
        // The 128 rounds to nearest: 10 and 20 with weight 64 give 1920 + 1280 + 128 = 3328, and
        // 3328 >> 8 is 13.
        out[i] = std::uint8_t((s[0] * (256 - w) + next * w + 128) >> 8);
    }
}

// A row scaled across eight samples at a time where the processor can shuffle bytes: the
// samples eight outputs read lie within sixteen bytes of the source row, so one load and two
// shuffles fetch them. The same values as acrossRow, which does the rest of the row.
struct AcrossChunks {
    std::vector<int> first; // each chunk's first source sample
    std::vector<std::array<std::int8_t, 16>> picks; // each output's sample as a 16-bit lane
    // A multiple of eight, counted from the first output; acrossRow goes on from here.
    int whole = 0; // the outputs the chunks cover
};

#if defined(__x86_64__)
bool canShuffle()
{
    static const bool can = __builtin_cpu_supports("ssse3");
    return can;
}

AcrossChunks acrossChunks(const std::vector<int>& index, int limit, bool single)
{
    AcrossChunks chunks;
    if (single || !canShuffle())
        return chunks;
    const int count = int(index.size());
    // Ends at the first chunk that does not fit instead of skipping it, since the chunks must
    // cover an unbroken run from output 0.
    for (int i = 0; i + 8 <= count; i += 8) {
        // The last sample read lies at most - first + 1. At half size eight outputs step by two
        // and need offsets 0 to 15, which just fits; at a third of the size the span is 21, no
        // chunk is made and the row is left to acrossRow.
        const auto [least, most] = std::minmax_element(index.begin() + i, index.begin() + i + 8);
        const int first = *least;
        // Both samples of every output within the sixteen bytes, and those within the row.
        if (*most - first + 2 > 16 || first + 16 > limit)
            break;
        std::array<std::int8_t, 16> pick{};
        for (int k = 0; k < 8; ++k) {
            pick[size_t(2 * k)] = std::int8_t(index[size_t(i + k)] - first);
            pick[size_t(2 * k + 1)] = std::int8_t(-128); // the lane's high byte: zero
        }
        chunks.first.push_back(first);
        chunks.picks.push_back(pick);
        chunks.whole = i + 8;
    }
    return chunks;
}

// Writes the first chunks.whole outputs of a row, eight per chunk. With no chunks it writes
// nothing and acrossRow makes the entire row.
__attribute__((target("ssse3"))) void acrossChunksRow(const std::uint8_t* source, const AcrossChunks& chunks,
                                                      const std::uint16_t* weight, std::uint8_t* out)
{
    const __m128i one = _mm_set1_epi8(1);
    const __m128i whole = _mm_set1_epi16(256);
    const __m128i half = _mm_set1_epi16(128);
    for (size_t k = 0; k < chunks.first.size(); ++k) {
        const __m128i row = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + chunks.first[k]));
        const __m128i pick = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chunks.picks[k].data()));
        const __m128i here = _mm_shuffle_epi8(row, pick);
        // Adding one moves each pick to the neighbouring sample. The high bytes go from -128 to
        // -127, which still has the top bit set, so the shuffle writes zero there as before.
        const __m128i next = _mm_shuffle_epi8(row, _mm_add_epi8(pick, one));
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weight + 8 * k));
        // At most 255 × 256 + 128: within 16 bits.
        const __m128i mixed = _mm_add_epi16(
            _mm_add_epi16(_mm_mullo_epi16(here, _mm_sub_epi16(whole, w)), _mm_mullo_epi16(next, w)), half);
        const __m128i samples = _mm_srli_epi16(mixed, 8);
        // Each lane is at most 255 by now, so packing to bytes clips nothing; only the low eight
        // bytes are stored.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 8 * k), _mm_packus_epi16(samples, samples));
    }
}
#else
// Without the byte shuffle no chunk is made: `whole` stays 0 and acrossRow does the full row.
AcrossChunks acrossChunks(const std::vector<int>&, int, bool)
{
    return {};
}

void acrossChunksRow(const std::uint8_t*, const AcrossChunks&, const std::uint16_t*, std::uint8_t*) {}
#endif

// Two scaled rows mixed down: a loop the compiler turns into vector code.
void downRow(const std::uint8_t* __restrict a, const std::uint8_t* __restrict b, std::uint16_t w,
             std::uint8_t* __restrict out, int count)
{
    // The two weights sum to 256, so the mix is at most 255 × 256 + 128 = 65408 and narrowing it
    // to 16 bits loses nothing.
    const std::uint16_t keep = std::uint16_t(256 - w);
    for (int i = 0; i < count; ++i)
        out[i] = std::uint8_t(std::uint16_t(a[i] * keep + b[i] * w + 128) >> 8);
}

// For each output sample from `first` to `end`, the source samples its area covers and their
// shares of it in 1/4096, for a picture made smaller: `count` taps each, from `start`.
struct AreaTaps {
    // The same for all output samples, so the shares of output n are weight[n * count] to weight[n
    // * count + count - 1]. Taps an output does not need hold 0.
    int count = 0;
    std::vector<int> start;
    std::vector<std::uint16_t> weight;
};

AreaTaps areaTaps(int first, int end, double to, double scale, double from, int limit)
{
    AreaTaps taps;
    // The most samples a span of this length can touch: a span of 2.5 from 0.75 to 3.25 touches
    // samples 0 to 3, which is ceil(2.5) + 1 = 4.
    taps.count = int(std::ceil(scale)) + 1;
    const size_t samples = size_t(std::max(end - first, 0));
    taps.start.resize(samples);
    taps.weight.assign(samples * size_t(taps.count), 0);
    for (int i = first; i < end; ++i) {
        const double a = std::clamp((i - to) * scale + from, 0.0, double(limit));
        const double b = std::clamp(a + scale, 0.0, double(limit));
        // Near the end the taps are moved back to stay inside the source, and the extra ones in
        // front get no share. Ten samples made into four (scale 2.5, four taps): output 3 covers
        // 7.5 to 10, starts at 6 rather than 7, and its taps get 0, 819, 1638 and 1638.
        int begin = std::min(int(std::floor(a)), std::max(limit - taps.count, 0));
        const size_t row = size_t(i - first);
        taps.start[row] = begin;
        std::uint16_t* w = taps.weight.data() + row * size_t(taps.count);
        int total = 0;
        // What rounding leaves over goes to the largest share, where it weighs least: 0, 819, 1638
        // and 1638 total 4095, so the third becomes 1639.
        int largest = 0;
        for (int k = 0; k < taps.count && begin + k < limit; ++k) {
            const double overlap = std::min(b, double(begin + k + 1)) - std::max(a, double(begin + k));
            w[k] = std::uint16_t(overlap > 0 ? std::lround(overlap / (b - a) * 4096) : 0);
            total += w[k];
            if (w[k] > w[largest])
                largest = k;
        }
        // The shares sum to one exactly, so that a flat picture keeps its value.
        w[largest] = std::uint16_t(w[largest] + 4096 - total);
    }
    return taps;
}

bool same(const QRectF& a, const QRectF& b)
{
    // Crops and frames are doubles, so tiny differences count as equal; a strict comparison could
    // miss the plain copy and the rows kept from the last frame.
    const auto near = [](double x, double y) { return std::abs(x - y) < 1e-6; };
    return near(a.x(), b.x()) && near(a.y(), b.y()) && near(a.width(), b.width()) && near(a.height(), b.height());
}

} // namespace

// One zeroed block holds the three planes one after another: Y, then U, then V, with chroma sizes
// rounded up for odd sides. A width of 1922 gives strides of 1984 and, for 961 chroma samples,
// 1024. planes() and constPlanes() work out the same offsets again, so the three must change
// together.
RecordingStudioYuvComposer::Picture::Picture(int width, int height)
    : m_width(width)
    , m_height(height)
    , m_yStride(aligned(width))
    , m_cStride(aligned((width + 1) / 2))
    , m_data(new std::uint8_t[size_t(m_yStride) * size_t(height) + 2 * size_t(m_cStride) * size_t((height + 1) / 2)]())
{}

// The pointers lead into this picture's own block and are valid only as long as it is.
Bt709Conversion::Planes RecordingStudioYuvComposer::Picture::planes()
{
    std::uint8_t* y = m_data.get();
    std::uint8_t* u = y + std::ptrdiff_t(m_yStride) * m_height;
    std::uint8_t* v = u + std::ptrdiff_t(m_cStride) * ((m_height + 1) / 2);
    return {y, u, v, m_yStride, m_cStride, m_cStride};
}

Bt709Conversion::ConstPlanes RecordingStudioYuvComposer::Picture::constPlanes() const
{
    const std::uint8_t* y = m_data.get();
    const std::uint8_t* u = y + std::ptrdiff_t(m_yStride) * m_height;
    const std::uint8_t* v = u + std::ptrdiff_t(m_cStride) * ((m_height + 1) / 2);
    return {y, u, v, m_yStride, m_cStride, m_cStride};
}

// The composer works at one size throughout, so project, source and output must agree, and the
// sides must be even so that each chroma sample covers a full 2 × 2 block. Camera-only projects
// are turned down whatever their size.
bool RecordingStudioYuvComposer::suits(const RecordingStudioProject& project, QSize source, QSize output)
{
    const QSize size(int(project.width), int(project.height));
    return !project.cameraOnly && size == source && size == output && size.width() % 2 == 0
           && size.height() % 2 == 0 && size.width() >= 2 && size.height() >= 2;
}

// The size is taken once here and the kept pictures made later all use it; compose() refuses an
// output of another size.
RecordingStudioYuvComposer::RecordingStudioYuvComposer(RecordingStudioProjectRenderer& renderer)
    : m_renderer(renderer)
    , m_size(renderer.frameRenderer().size())
{}

// Makes a plane smaller by averaging areas, in two passes: source rows across into `across_`, then
// output rows from those. With `changed`, unmarked source rows are not scaled and output rows made
// only of such rows are not written, so `across_` and `out` must still hold the results for the
// same plane placed the same way. Without it everything is made again.
void RecordingStudioYuvComposer::shrinkPlane(const std::uint8_t* source, int sourceStride, QSize sourceSize,
                                             std::uint8_t* out, int outStride, QSize outSize, const QRect& to,
                                             std::vector<std::uint16_t>& across_, const std::uint8_t* changed)
{
    const QRect samples = to.intersected(QRect(QPoint(0, 0), outSize));
    if (sourceSize.isEmpty() || samples.isEmpty())
        return;
    // The scale comes from the full `to`, even where it reaches past the output, so clipping drops
    // samples without shifting the others.
    const AreaTaps across = areaTaps(samples.left(), samples.right() + 1, to.left(),
                                     double(sourceSize.width()) / to.width(), 0, sourceSize.width());
    const AreaTaps down = areaTaps(samples.top(), samples.bottom() + 1, to.top(),
                                   double(sourceSize.height()) / to.height(), 0, sourceSize.height());
    // Every source row across first, in 1/256 of a value; then the rows down.
    const int count = samples.width();
    across_.resize(size_t(count) * size_t(sourceSize.height()));
    for (int y = 0; y < sourceSize.height(); ++y) {
        if (changed && !changed[y])
            continue;
        const std::uint8_t* row = source + std::ptrdiff_t(y) * sourceStride;
        std::uint16_t* into = across_.data() + size_t(y) * size_t(count);
        for (int i = 0; i < count; ++i) {
            const int start = across.start[size_t(i)];
            const std::uint8_t* s = row + start;
            const std::uint16_t* w = across.weight.data() + size_t(i) * size_t(across.count);
            // A source with fewer samples than taps ends before the last taps, whose weights are
            // 0.
            const int taps = std::min(across.count, sourceSize.width() - start);
            std::uint32_t sum = 0;
            for (int k = 0; k < taps; ++k)
                sum += std::uint32_t(s[k]) * w[k];
            // The shares sum to 4096, so a flat 200 gives 819200 and, shifted by 4, 51200, which
            // is 200 × 256. The largest value, 255 × 256 = 65280, still fits 16 bits.
            into[i] = std::uint16_t((sum + 8) >> 4);
        }
    }
    std::vector<std::uint32_t> sum(static_cast<size_t>(count));
    for (int y = samples.top(); y <= samples.bottom(); ++y) {
        const size_t at = size_t(y - samples.top());
        if (changed) {
            // An output row stands only if each source row with a share in it is unchanged. Rows
            // with weight 0 are disregarded, since they add nothing to it.
            bool again = true;
            for (int k = 0; k < down.count && again; ++k)
                again = !changed[std::min(down.start[at] + k, sourceSize.height() - 1)]
                        || down.weight[at * size_t(down.count) + size_t(k)] == 0;
            if (again)
                continue; // the same rows as before: the row it made then stands
        }
        // Starts at half of 1 << 20 to round the shift below: row values are in 1/256 and weights
        // in 1/4096, together 20 bits. The flat 200 adds 51200 × 4096 = 200 << 20 and comes back
        // as 200.
        std::fill(sum.begin(), sum.end(), 1u << 19);
        for (int k = 0; k < down.count; ++k) {
            // In a source with fewer rows than taps, the taps past the end are held to the last
            // row only to keep the index valid; their weight is 0.
            const int row = std::min(down.start[at] + k, sourceSize.height() - 1);
            const std::uint32_t w = down.weight[at * size_t(down.count) + size_t(k)];
            if (w == 0)
                continue;
            const std::uint16_t* from = across_.data() + size_t(row) * size_t(count);
            for (int i = 0; i < count; ++i)
                sum[size_t(i)] += from[i] * w;
        }
        std::uint8_t* o = out + std::ptrdiff_t(y) * outStride + samples.left();
        for (int i = 0; i < count; ++i)
            o[i] = std::uint8_t(std::min<std::uint32_t>(sum[size_t(i)] >> 20, 255));
    }
}

// The samples whose centres lie within `to`, cut to the plane: 2.3 to 5.6 gives samples 2 to 5,
// with centres 2.5 to 5.5. Rectangles that share an edge thus neither overlap nor leave a gap. The
// result is empty when no centre lies inside.
QRect RecordingStudioYuvComposer::samplesIn(const QRectF& to, QSize size)
{
    const int left = std::clamp(int(std::floor(to.left() + 0.5)), 0, size.width());
    const int right = std::clamp(int(std::floor(to.right() + 0.5)), 0, size.width());
    const int top = std::clamp(int(std::floor(to.top() + 0.5)), 0, size.height());
    const int bottom = std::clamp(int(std::floor(to.bottom() + 0.5)), 0, size.height());
    if (left >= right || top >= bottom)
        return {};
    // QRect's second corner is inclusive, hence the ones taken off.
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

namespace {

// Scales the part `from` of a plane over the samples of `to` in a plane of `outSize`, as
// scalePlane describes, one output row at a time, in order: each row is the two scaled source
// rows it lies between and the lower one's weight. Each source row is scaled across once,
// since consecutive output rows mostly share theirs.
class RowScaler {
public:
    RowScaler(const std::uint8_t* source, int sourceStride, QSize sourceSize, const QRectF& from, QSize outSize,
              const QRectF& to)
        : m_source(source)
        , m_stride(sourceStride)
        , m_sourceSize(sourceSize)
    {
        // Written as !(x > 0) so that NaN is refused too. m_samples then stays empty, and row()
        // must not be called.
        if (sourceSize.isEmpty() || outSize.isEmpty() || !(from.width() > 0) || !(from.height() > 0)
            || !(to.width() > 0) || !(to.height() > 0))
            return;
        m_samples = RecordingStudioYuvComposer::samplesIn(to, outSize);
        if (m_samples.isEmpty())
            return;
        const int left = m_samples.left();
        const int right = m_samples.right() + 1;
        taps(left, right, to.left(), from.width() / to.width(), from.left(), sourceSize.width(), m_columns,
             m_columnWeights);
        taps(m_samples.top(), m_samples.bottom() + 1, to.top(), from.height() / to.height(), from.top(),
             sourceSize.height(), m_rows, m_rowWeights);
        m_single = sourceSize.width() == 1;
        // Room for two scaled rows, side by side; row() swaps the two pointers instead of copying
        // samples.
        m_scaled.resize(size_t(right - left) * 2);
        m_upper = m_scaled.data();
        m_lower = m_scaled.data() + (right - left);
        m_chunks = acrossChunks(m_columns, sourceSize.width(), m_single);
    }

    // The output samples it makes; empty when it makes none.
    QRect samples() const { return m_samples; }
    // The first of the two source rows output row `y` lies between.
    int sourceRow(int y) const { return m_rows[size_t(y - m_samples.top())]; }
    // The limit matters only for a source one row high, where both rows are row 0; otherwise
    // taps() leaves room for the next one.
    int nextSourceRow(int y) const { return std::min(sourceRow(y) + 1, m_sourceSize.height() - 1); }

    // Output row `y`, of the samples' rows, after the rows before it.
    struct Row {
        const std::uint8_t* upper;
        const std::uint8_t* lower;
        std::uint16_t weight;
    };
    // Returns two scaled rows and the lower one's weight, valid until the next call, which may
    // overwrite them. Going from source rows 4 and 5 to 5 and 6, row 5 is already there as the
    // lower one: the buffers are swapped and only row 6 is scaled. Output rows may be skipped; the
    // next call then scales whichever rows it lacks.
    Row row(int y)
    {
        const int first = sourceRow(y);
        const int second = nextSourceRow(y);
        // The upper row is settled first: the swap needs the old lower row, which the step after
        // it may replace.
        if (m_upperRow != first) {
            if (m_lowerRow == first) {
                std::swap(m_upper, m_lower);
                std::swap(m_upperRow, m_lowerRow);
            } else {
                across(first, m_upper);
                m_upperRow = first;
            }
        }
        if (m_lowerRow != second) {
            across(second, m_lower);
            m_lowerRow = second;
        }
        return {m_upper, m_lower, m_rowWeights[size_t(y - m_samples.top())]};
    }

private:
    // Scales one source row: the chunks make the outputs they cover, and acrossRow carries on from
    // there with its tables and output moved on by the same count.
    void across(int row, std::uint8_t* into) const
    {
        const std::uint8_t* from = m_source + std::ptrdiff_t(row) * m_stride;
        const int count = m_samples.width();
        acrossChunksRow(from, m_chunks, m_columnWeights.data(), into);
        acrossRow(from, m_columns.data() + m_chunks.whole, m_columnWeights.data() + m_chunks.whole,
                  into + m_chunks.whole, count - m_chunks.whole, m_single);
    }

    // Borrowed: the plane must stay in place and unchanged while rows are being made, as scaled
    // rows are kept between calls.
    const std::uint8_t* m_source;
    int m_stride;
    QSize m_sourceSize;
    QRect m_samples;
    std::vector<int> m_columns;
    std::vector<std::uint16_t> m_columnWeights;
    std::vector<int> m_rows;
    std::vector<std::uint16_t> m_rowWeights;
    bool m_single = false;
    AcrossChunks m_chunks;
    std::vector<std::uint8_t> m_scaled;
    // Both point into m_scaled. Moving a scaler takes the vector's storage along and keeps them
    // valid; those of a copy would still point into the original.
    std::uint8_t* m_upper = nullptr;
    std::uint8_t* m_lower = nullptr;
    // The source rows the two buffers hold; -1 matches none, so the first call scales what it
    // needs.
    int m_upperRow = -1;
    int m_lowerRow = -1;
};

// As downRow, adding the mixed samples to a running sum instead.
void addRow(const std::uint8_t* __restrict a, const std::uint8_t* __restrict b, std::uint16_t w,
            std::uint16_t* __restrict total, int count)
{
    // Each mixed sample is rounded to 8 bits before it is added, which gives the same sum as
    // placing the ghosts one by one. Six of them reach at most 6 × 255 = 1530, well within 16
    // bits.
    const std::uint16_t keep = std::uint16_t(256 - w);
    for (int i = 0; i < count; ++i)
        total[i] = std::uint16_t(total[i] + (std::uint16_t(a[i] * keep + b[i] * w + 128) >> 8));
}

// The chroma samples a placed picture's luma reaches (each covers a 2 × 2 block) that its
// scaling left out, at the picture's edge when it lies on odd or fractional samples: each is
// the nearest one made. The Studio frame mixes such a sample with its base by how much of the
// block the screen covers, so it must hold the picture's colour, not what the memory held
// before; and a picture made again where its source changed must equal one made whole.
void chromaEdges(const Bt709Conversion::Planes& planes, const QRect& luma, const QRect& made, QSize chroma)
{
    if (luma.isEmpty() || made.isEmpty())
        return;
    // A picture over luma 3 to 7 reaches chroma 1 to 3, but its halved edge at 1.5 lets only
    // samples 2 and 3 be made; sample 1 then takes the value of sample 2.
    const QRect reach = QRect(QPoint(luma.left() / 2, luma.top() / 2), QPoint(luma.right() / 2, luma.bottom() / 2))
                            .intersected(QRect(QPoint(0, 0), chroma));
    if (made.contains(reach))
        return;
    for (std::uint8_t* plane : {planes.u, planes.v}) {
        const int stride = plane == planes.u ? planes.uStride : planes.vStride;
        for (int y = std::max(reach.top(), made.top()); y <= std::min(reach.bottom(), made.bottom()); ++y) {
            std::uint8_t* row = plane + std::ptrdiff_t(y) * stride;
            for (int x = reach.left(); x < made.left(); ++x)
                row[x] = row[made.left()];
            for (int x = made.right() + 1; x <= reach.right(); ++x)
                row[x] = row[made.right()];
        }
        // Whole rows come after the sides: the row copied from already has its ends filled, so the
        // corners get a colour too.
        const auto copyRow = [&](int y, int from) {
            std::memcpy(plane + std::ptrdiff_t(y) * stride + reach.left(),
                        plane + std::ptrdiff_t(from) * stride + reach.left(), size_t(reach.width()));
        };
        for (int y = reach.top(); y < made.top(); ++y)
            copyRow(y, made.top());
        for (int y = made.bottom() + 1; y <= reach.bottom(); ++y)
            copyRow(y, made.bottom());
    }
}

} // namespace

void RecordingStudioYuvComposer::scalePlane(const std::uint8_t* source, int sourceStride, QSize sourceSize,
                                            const QRectF& from, std::uint8_t* out, int outStride, QSize outSize,
                                            const QRectF& to, const std::uint8_t* changed)
{
    RowScaler scaler(source, sourceStride, sourceSize, from, outSize, to);
    const QRect samples = scaler.samples();
    for (int y = samples.top(); y <= samples.bottom() && !samples.isEmpty(); ++y) {
        // Skipped rows do not reach row(), so their source rows are not scaled across either.
        // Without `changed` all rows are made.
        if (changed && !changed[scaler.sourceRow(y)] && !changed[scaler.nextSourceRow(y)])
            continue; // the same rows as before: the row it made then stands
        const RowScaler::Row row = scaler.row(y);
        downRow(row.upper, row.lower, row.weight, out + std::ptrdiff_t(y) * outStride + samples.left(),
                samples.width());
    }
}


// Puts the cropped source into `into`. With `again` it goes through m_placed, a picture kept
// between calls in which only the affected rows are made anew, and which is then copied out whole.
// Without it the picture is made directly, and m_placed and the record of the last source stay as
// they are.
void RecordingStudioYuvComposer::place(const Bt709Conversion::ConstPlanes& source, const QRectF& crop,
                                       const QRectF& frame, bool studio, Picture& into, bool again)
{
    const int width = m_size.width();
    const int height = m_size.height();
    const QSize chroma((width + 1) / 2, (height + 1) / 2);
    const QRectF extent(QPointF(0, 0), QSizeF(m_size));
    // The same case as the copy branch in placeInto: nothing is scaled there, so comparing rows
    // would save no work.
    const bool copied = same(crop, extent) && !studio && same(frame, extent);
    if (again && !copied) {
        // A screen mostly stands still: only the rows made from source rows that changed
        // since the last frame placed the same way are made again, into the picture kept.
        const bool same_ = m_placedAs && same(m_placedAs->first, crop) && same(m_placedAs->second, frame);
        if (!m_placed || !m_lastSource) {
            m_placed = std::make_unique<Picture>(width, height);
            m_lastSource = std::make_unique<Picture>(width, height);
        }
        const Bt709Conversion::Planes last = m_lastSource->planes();
        // With another crop or frame all rows start as changed, because those in m_placed belong
        // to the old geometry. The loops below then skip the comparison but still record the
        // source, so that the next frame has something to compare with.
        m_changedRows.assign(size_t(height), same_ ? 0 : 1);
        m_changedChromaRows.assign(size_t(chroma.height()), same_ ? 0 : 1);
        for (int row = 0; row < height; ++row) {
            const std::uint8_t* now = source.y + std::ptrdiff_t(row) * source.yStride;
            std::uint8_t* before = last.y + std::ptrdiff_t(row) * last.yStride;
            // Only the picture's width is compared; the padding up to the stride may differ
            // without any visible change.
            if (m_changedRows[size_t(row)] || std::memcmp(now, before, size_t(width)) != 0) {
                m_changedRows[size_t(row)] = 1;
                std::memcpy(before, now, size_t(width));
            }
        }
        for (int row = 0; row < chroma.height(); ++row) {
            const std::uint8_t* u = source.u + std::ptrdiff_t(row) * source.uStride;
            const std::uint8_t* v = source.v + std::ptrdiff_t(row) * source.vStride;
            std::uint8_t* lastU = last.u + std::ptrdiff_t(row) * last.uStride;
            std::uint8_t* lastV = last.v + std::ptrdiff_t(row) * last.vStride;
            // A difference in U or in V marks the row for both planes, since they share one list.
            if (m_changedChromaRows[size_t(row)] || std::memcmp(u, lastU, size_t(chroma.width())) != 0
                || std::memcmp(v, lastV, size_t(chroma.width())) != 0) {
                m_changedChromaRows[size_t(row)] = 1;
                std::memcpy(lastU, u, size_t(chroma.width()));
                std::memcpy(lastV, v, size_t(chroma.width()));
            }
        }
        m_placedAs = std::pair(crop, frame);
        placeInto(source, crop, frame, *m_placed, m_changedRows.data(), m_changedChromaRows.data());
        // Copied rather than handed out, because the smear and the effects are drawn into `into`
        // afterwards; in m_placed they would spoil the rows kept for the next frame.
        const Bt709Conversion::ConstPlanes kept = m_placed->constPlanes();
        const Bt709Conversion::Planes planes = into.planes();
        for (int row = 0; row < height; ++row)
            std::memcpy(planes.y + std::ptrdiff_t(row) * planes.yStride, kept.y + std::ptrdiff_t(row) * kept.yStride,
                        size_t(width));
        for (int row = 0; row < chroma.height(); ++row) {
            std::memcpy(planes.u + std::ptrdiff_t(row) * planes.uStride, kept.u + std::ptrdiff_t(row) * kept.uStride,
                        size_t(chroma.width()));
            std::memcpy(planes.v + std::ptrdiff_t(row) * planes.vStride, kept.v + std::ptrdiff_t(row) * kept.vStride,
                        size_t(chroma.width()));
        }
        return;
    }
    placeInto(source, crop, frame, into, nullptr, nullptr);
}

// Chooses how the planes are made: copied when nothing is scaled, averaged by area when the whole
// picture goes into a target no larger than the output, and blended between neighbouring samples
// otherwise, as for a zoomed crop. The two lists of changed rows are passed on to the scaling;
// when they are null all rows are made.
void RecordingStudioYuvComposer::placeInto(const Bt709Conversion::ConstPlanes& source, const QRectF& crop,
                                           const QRectF& frame, Picture& into, const std::uint8_t* changed,
                                           const std::uint8_t* changedChroma)
{
    const bool studio = m_renderer.project().style.frame;
    const int width = m_size.width();
    const int height = m_size.height();
    const QSize chroma((width + 1) / 2, (height + 1) / 2);
    const Bt709Conversion::Planes planes = into.planes();
    const QRectF extent(QPointF(0, 0), QSizeF(m_size));
    // Image rows, y downward.
    const auto rows = [height](const QRectF& r) {
        // Crops and frames measure y upward from the bottom: with height 1080, a rectangle at y
        // 100 and 200 high starts at image row 1080 - 100 - 200 = 780.
        return QRectF(r.x(), height - r.y() - r.height(), r.width(), r.height());
    };
    const QRectF from = rows(crop);
    QRectF to = rows(frame);
    if (same(crop, extent)) {
        if (!studio && same(frame, extent)) {
            for (int row = 0; row < height; ++row)
                std::memcpy(planes.y + std::ptrdiff_t(row) * planes.yStride,
                            source.y + std::ptrdiff_t(row) * source.yStride, size_t(width));
            for (int row = 0; row < chroma.height(); ++row) {
                std::memcpy(planes.u + std::ptrdiff_t(row) * planes.uStride,
                            source.u + std::ptrdiff_t(row) * source.uStride, size_t(chroma.width()));
                std::memcpy(planes.v + std::ptrdiff_t(row) * planes.vStride,
                            source.v + std::ptrdiff_t(row) * source.vStride, size_t(chroma.width()));
            }
            return;
        }
        // The whole picture goes over whole pixels, as the frame renderer places it, made
        // smaller by averaging the area each pixel covers.
        const QRect target(QPoint(int(std::lround(to.left())), int(std::lround(to.top()))),
                           QPoint(int(std::lround(to.right())) - 1, int(std::lround(to.bottom())) - 1));
        if (target.width() <= width && target.height() <= height && target.width() >= 2 && target.height() >= 2) {
            // Luma 101 to 1818 (width 1718) gives chroma from 50, 859 wide and so up to 908,
            // although luma 1818 reaches chroma 909. chromaEdges() fills that one.
            const QRect half(target.left() / 2, target.top() / 2, (target.width() + 1) / 2, (target.height() + 1) / 2);
            // Each plane has its own m_across buffer, because shrinkPlane relies on the rows left
            // there by the last call for that plane.
            shrinkPlane(source.y, source.yStride, m_size, planes.y, planes.yStride, m_size, target, m_across[0],
                        changed);
            shrinkPlane(source.u, source.uStride, chroma, planes.u, planes.uStride, chroma, half, m_across[1],
                        changedChroma);
            shrinkPlane(source.v, source.vStride, chroma, planes.v, planes.vStride, chroma, half, m_across[2],
                        changedChroma);
            chromaEdges(planes, target, half.intersected(QRect(QPoint(0, 0), chroma)), chroma);
            return;
        }
        // A target too large or too small for averaging keeps its whole-pixel edges but is blended
        // below.
        to = QRectF(target);
    }
    // Chroma has half the resolution, so both rectangles are halved without rounding. Their edges
    // may then fall inside a sample, which chromaEdges() makes up for.
    const auto half = [](const QRectF& r) { return QRectF(r.x() / 2, r.y() / 2, r.width() / 2, r.height() / 2); };
    scalePlane(source.y, source.yStride, m_size, from, planes.y, planes.yStride, m_size, to, changed);
    scalePlane(source.u, source.uStride, chroma, half(from), planes.u, planes.uStride, chroma, half(to), changedChroma);
    scalePlane(source.v, source.vStride, chroma, half(from), planes.v, planes.vStride, chroma, half(to), changedChroma);
    chromaEdges(planes, samplesIn(to, m_size), samplesIn(half(to), chroma), chroma);
}

// `content` must already hold the picture placed for `pose`: it is the sharp part of the mix and
// is overwritten in place. Only the crops follow the ghost poses; the ghosts all go into the
// current shot's frame. They are made row by row where possible, otherwise one whole picture at a
// time.
void RecordingStudioYuvComposer::smear(const Bt709Conversion::ConstPlanes& source,
                                       const RecordingStudioRenderer::Shot& shot, bool studio, const Pose& pose,
                                       const Pose& previous, double strength, Picture& content)
{
    // As the frame renderer smears: the picture at 0.35 plus six ghosts towards the previous
    // pose at 0.65 ÷ 6 each, summed at full precision and weighted once. Mixing YUV with
    // weights that sum to one mixes the colours they stand for alike.
    const RecordingStudioRenderer& frames = m_renderer.frameRenderer();
    const QSizeF extent(m_size);
    const int height = m_size.height();
    const QSize chroma((m_size.width() + 1) / 2, (height + 1) / 2);
    const QRectF to(shot.frame.x(), height - shot.frame.y() - shot.frame.height(), shot.frame.width(),
                    shot.frame.height());
    const QRect luma = samplesIn(to, m_size);
    const QRect halves = samplesIn(QRectF(to.x() / 2, to.y() / 2, to.width() / 2, to.height() / 2), chroma);
    if (luma.isEmpty())
        return;
    if (!m_ghost)
        m_ghost = std::make_unique<Picture>(m_size.width(), height);
    // When the ghosts are placed whole, m_sum holds the sums of the three planes one after
    // another, Y, then U, then V, each as wide as its area and without padding.
    const size_t lumaSamples = size_t(luma.width()) * size_t(luma.height());
    const size_t chromaSamples = halves.isEmpty() ? 0 : size_t(halves.width()) * size_t(halves.height());
    // Runs one step over the planes with matching ghost, content, area and sum. The sum's address
    // is taken at each call, so m_sum must have its full size by then.
    const auto each = [&](const auto& visit) {
        const Bt709Conversion::Planes g = m_ghost->planes();
        const Bt709Conversion::Planes c = content.planes();
        visit(g.y, g.yStride, c.y, c.yStride, luma, m_sum.data());
        if (chromaSamples) {
            visit(g.u, g.uStride, c.u, c.uStride, halves, m_sum.data() + lumaSamples);
            visit(g.v, g.vStride, c.v, c.vStride, halves, m_sum.data() + lumaSamples + chromaSamples);
        }
    };
    const double dx = previous.center.x - pose.center.x;
    const double dy = previous.center.y - pose.center.y;
    const double dz = previous.zoom - pose.zoom;
    const QRectF whole(QPointF(0, 0), extent);
    std::vector<QRectF> crops;
    for (int i = 1; i <= smearGhosts; ++i) {
        // The ghosts are spaced evenly up to `strength` of the way back to the previous pose: at
        // 0.45 they stand at 0.075, 0.15 and so on up to 0.45.
        const double f = strength * i / smearGhosts;
        const Pose at{{pose.center.x + dx * f, pose.center.y + dy * f}, pose.zoom + dz * f};
        crops.push_back(frames.shot(extent, studio, at).crop);
    }
    // placeInto copies or area-averages an uncropped ghost, which RowScaler does not reproduce, so
    // a single such crop sends the whole smear the other way.
    const auto scaled = [&](const QRectF& crop) { return !same(crop, whole) && crop.width() > 0 && crop.height() > 0; };
    // Every ghost a part of the source scaled, over the picture's samples plane by plane.
    const auto half = [](const QRectF& r) { return QRectF(r.x() / 2, r.y() / 2, r.width() / 2, r.height() / 2); };
    struct Plane {
        std::vector<RowScaler> ghosts;
        std::uint8_t* picture;
        int pictureStride;
        QRect area;
    };
    std::vector<Plane> planes;
    bool rowByRow = std::all_of(crops.begin(), crops.end(), scaled);
    if (rowByRow) {
        const Bt709Conversion::Planes c = content.planes();
        const auto plane = [&](const std::uint8_t* from, int fromStride, QSize fromSize, bool chromaPlane,
                               std::uint8_t* picture, int pictureStride, const QRect& area) {
            Plane made{{}, picture, pictureStride, area};
            made.ghosts.reserve(crops.size());
            for (const QRectF& crop : crops) {
                const QRectF rows(crop.x(), height - crop.y() - crop.height(), crop.width(), crop.height());
                made.ghosts.emplace_back(from, fromStride, fromSize, chromaPlane ? half(rows) : rows, fromSize,
                                         chromaPlane ? half(to) : to);
                // The rows are summed from the first sample of `area`, so a ghost that makes other
                // samples would be added out of step.
                rowByRow = rowByRow && made.ghosts.back().samples() == area;
            }
            planes.push_back(std::move(made));
        };
        plane(source.y, source.yStride, m_size, false, c.y, c.yStride, luma);
        if (chromaSamples) {
            plane(source.u, source.uStride, chroma, true, c.u, c.uStride, halves);
            plane(source.v, source.vStride, chroma, true, c.v, c.vStride, halves);
        }
    }
    if (rowByRow) {
        // Each output row of the six ghosts is made, summed and mixed into the picture at
        // once, the sum one row that stays in the cache: the same values as placing each
        // ghost and adding it.
        const std::uint32_t base = std::uint32_t(std::lround(smearBase * 65536));
        const std::uint32_t weight = std::uint32_t(std::lround((1 - smearBase) / smearGhosts * 65536));
        for (Plane& plane : planes) {
            const QRect& area = plane.area;
            // One row is enough here; the other way sizes m_sum for all planes again.
            m_sum.resize(size_t(area.width()));
            for (int y = area.top(); y <= area.bottom(); ++y) {
                std::fill(m_sum.begin(), m_sum.end(), std::uint16_t(0));
                for (RowScaler& ghost : plane.ghosts) {
                    const RowScaler::Row row = ghost.row(y);
                    addRow(row.upper, row.lower, row.weight, m_sum.data(), area.width());
                }
                // Read and written in place. The ghosts are made from `source`, so rows already
                // mixed do not feed into later ones.
                std::uint8_t* out = plane.picture + std::ptrdiff_t(y) * plane.pictureStride + area.left();
                const std::uint16_t* total = m_sum.data();
                for (int x = 0; x < area.width(); ++x)
                    out[x] = std::uint8_t(
                        std::min<std::uint32_t>((out[x] * base + total[x] * weight + 32768) >> 16, 255));
            }
        }
        return;
    }
    m_sum.assign(lumaSamples + 2 * chromaSamples, 0);
    for (const QRectF& crop : crops) {
        // Without `again`, so that a ghost does not replace the picture and the source rows
        // place() keeps for the next frame.
        place(source, crop, shot.frame, studio, *m_ghost, false);
        each([](const std::uint8_t* ghost, int ghostStride, std::uint8_t*, int, const QRect& area, std::uint16_t* sum) {
            for (int y = area.top(); y <= area.bottom(); ++y) {
                const std::uint8_t* row = ghost + std::ptrdiff_t(y) * ghostStride + area.left();
                std::uint16_t* total = sum + size_t(y - area.top()) * size_t(area.width());
                for (int x = 0; x < area.width(); ++x)
                    total[x] = std::uint16_t(total[x] + row[x]);
            }
        });
    }
    // The sum is weighted only now, once per sample, so the weights bring in a single rounding
    // instead of one per ghost.
    each([](const std::uint8_t*, int, std::uint8_t* picture, int pictureStride, const QRect& area,
            const std::uint16_t* sum) {
        const std::uint32_t base = std::uint32_t(std::lround(smearBase * 65536));
        const std::uint32_t weight = std::uint32_t(std::lround((1 - smearBase) / smearGhosts * 65536));
        for (int y = area.top(); y <= area.bottom(); ++y) {
            std::uint8_t* row = picture + std::ptrdiff_t(y) * pictureStride + area.left();
            const std::uint16_t* total = sum + size_t(y - area.top()) * size_t(area.width());
            for (int x = 0; x < area.width(); ++x)
                row[x] = std::uint8_t(std::min<std::uint32_t>((row[x] * base + total[x] * weight + 32768) >> 16, 255));
        }
    });
}

// Lets `draw` paint on a BGRA copy of the part of the picture that `reach` touches, then takes the
// result back into the planes. `draw` gets the patch and the rectangle it occupies in the full
// picture.
template <class Draw>
void RecordingStudioYuvComposer::drawInBgra(const QRect& reach, Picture& into, Draw draw)
{
    const int width = m_size.width();
    const int height = m_size.height();
    // Widened to even edges, since a chroma sample covers a 2 × 2 block and cannot be converted in
    // part: 5 to 9 becomes 4 up to 10, the end not included. Halving x0 and y0 for the chroma
    // planes is then exact.
    const int x0 = std::max(reach.left() & ~1, 0);
    const int y0 = std::max(reach.top() & ~1, 0);
    const int x1 = std::min((reach.right() + 2) & ~1, width);
    const int y1 = std::min((reach.bottom() + 2) & ~1, height);
    if (x0 >= x1 || y0 >= y1)
        return;
    const QRect patchRect(x0, y0, x1 - x0, y1 - y0);
    // The two images are kept while the patch size stays the same. If they cannot be made, nothing
    // is drawn and the picture stays as it was.
    if (m_patch.size() != patchRect.size()) {
        m_patch = QImage(patchRect.size(), QImage::Format_ARGB32_Premultiplied);
        m_original = QImage(patchRect.size(), QImage::Format_ARGB32_Premultiplied);
        if (m_patch.isNull() || m_original.isNull())
            return;
    }
    const Bt709Conversion::Planes planes = into.planes();
    const Bt709Conversion::Planes at{planes.y + std::ptrdiff_t(y0) * planes.yStride + x0,
                                     planes.u + std::ptrdiff_t(y0 / 2) * planes.uStride + x0 / 2,
                                     planes.v + std::ptrdiff_t(y0 / 2) * planes.vStride + x0 / 2,
                                     planes.yStride,
                                     planes.uStride,
                                     planes.vStride};
    Bt709Conversion::yuv420ToBgra({at.y, at.u, at.v, at.yStride, at.uStride, at.vStride}, patchRect.width(),
                                  patchRect.height(), Bt709Conversion::Matrix::bt709, false, m_original.bits(),
                                  int(m_original.bytesPerLine()));
    // Both images have one size and format and so the same row length, which lets a single copy
    // take all rows.
    std::memcpy(m_patch.bits(), m_original.constBits(), size_t(m_original.sizeInBytes()));
    draw(m_patch, patchRect);
    // The untouched patch goes along with the painted one, so that pixels the painting left alone
    // can be told from those it changed.
    Bt709Conversion::bgraToYuv420Changed(m_patch.constBits(), int(m_patch.bytesPerLine()), m_original.constBits(),
                                         int(m_original.bytesPerLine()), patchRect.width(), patchRect.height(), at);
}

void RecordingStudioYuvComposer::drawEffects(const RecordingStudioRenderer::Shot& shot,
                                             const RecordingStudioEffects& effects, Picture& content)
{
    RecordingStudioRenderer& frames = m_renderer.frameRenderer();
    const QSizeF extent(m_size);
    // Without a reach there is nothing to draw, and no conversion is paid for.
    if (const std::optional<QRect> reach = frames.effectsReach(extent, shot, effects))
        drawInBgra(*reach, content, [&](QImage& patch, const QRect& patchRect) {
            frames.drawEffects(patch, patchRect, extent, shot, effects);
        });
}

void RecordingStudioYuvComposer::frame(const RecordingStudioRenderer::Shot& shot, const Picture& content, Picture& out)
{
    const int width = m_size.width();
    const int height = m_size.height();
    const int chromaWidth = (width + 1) / 2;
    const int chromaHeight = (height + 1) / 2;
    // The base, the coverage and the runs are kept for as long as the frame rectangle is the same;
    // a zoom that moves only the crop reuses them.
    if (!m_framed || *m_framed != shot.frame) {
        // The frame's base once in YUV, and how much of each sample the screen area covers:
        // its rounded mask where the picture was placed, nothing elsewhere.
        const RecordingStudioRenderer::FrameLayers layers = m_renderer.frameRenderer().frameLayers(shot.frame);
        m_base = std::make_unique<Picture>(width, height);
        const QImage base = layers.base.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        Bt709Conversion::bgraToYuv420(base.constBits(), int(base.bytesPerLine()), width, height, m_base->planes());
        // Coverage is limited to the samples place() makes. Beyond them the content holds zeros or
        // parts of an earlier frame, which must not show.
        const QRect placed = samplesIn(QRectF(shot.frame.x(), height - shot.frame.y() - shot.frame.height(),
                                              shot.frame.width(), shot.frame.height()),
                                       m_size);
        m_cover.assign(size_t(width) * size_t(height), 0);
        const QImage mask = layers.mask.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QRect covered = layers.maskRect.intersected(placed);
        // A null mask leaves all coverage at 0, so only the base shows.
        for (int y = covered.top(); y <= covered.bottom() && !mask.isNull(); ++y) {
            const QRgb* row = reinterpret_cast<const QRgb*>(mask.constScanLine(y - layers.maskRect.top()));
            for (int x = covered.left(); x <= covered.right(); ++x)
                m_cover[size_t(y) * size_t(width) + size_t(x)] = std::uint8_t(qAlpha(row[x - layers.maskRect.left()]));
        }
        m_chromaCover.assign(size_t(chromaWidth) * size_t(chromaHeight), 0);
        for (int y = 0; y < chromaHeight; ++y)
            for (int x = 0; x < chromaWidth; ++x) {
                // The rounded mean of the four luma samples under a chroma sample: 255, 255, 0 and
                // 0 give 512 / 4 = 128. At an odd edge the last row or column counts twice.
                int sum = 0;
                for (int k = 0; k < 4; ++k)
                    sum += m_cover[size_t(std::min(2 * y + k / 2, height - 1)) * size_t(width)
                                   + size_t(std::min(2 * x + k % 2, width - 1))];
                m_chromaCover[size_t(y) * size_t(chromaWidth) + size_t(x)] = std::uint8_t((sum + 2) / 4);
            }
        // Runs of one coverage (none or whole); the samples between them each a run of its own.
        const auto runsOf = [](const std::vector<std::uint8_t>& cover, int samples, int rows, std::vector<Run>& runs) {
            // Coverage 0, 0, 0, 128, 255, 255 becomes the runs 0 to 3, 3 to 4 and 4 to 6, each end
            // not included. Together the runs take in each sample once, so `lay` writes the full
            // output and needs nothing of what it held before.
            runs.clear();
            for (int y = 0; y < rows; ++y) {
                const std::uint8_t* c = cover.data() + std::ptrdiff_t(y) * samples;
                int x = 0;
                while (x < samples) {
                    int end = x + 1;
                    if (c[x] == 0 || c[x] == 255)
                        while (end < samples && c[end] == c[x])
                            ++end;
                    runs.push_back({y, x, end, c[x]});
                    x = end;
                }
            }
        };
        runsOf(m_cover, width, height, m_runs);
        runsOf(m_chromaCover, chromaWidth, chromaHeight, m_chromaRuns);
        m_framed = shot.frame;
    }
    // The content over the base where the screen area covers it: wholly, partly or not.
    const auto lay = [](const std::uint8_t* picture, int pictureStride, const std::uint8_t* base, int baseStride,
                        const std::vector<Run>& runs, std::uint8_t* out, int outStride) {
        for (const Run& run : runs) {
            const std::uint8_t* p = picture + std::ptrdiff_t(run.row) * pictureStride;
            const std::uint8_t* b = base + std::ptrdiff_t(run.row) * baseStride;
            std::uint8_t* o = out + std::ptrdiff_t(run.row) * outStride;
            if (run.cover == 0 || run.cover == 255) {
                std::memcpy(o + run.start, (run.cover == 0 ? b : p) + run.start, size_t(run.end - run.start));
            } else {
                const unsigned a = run.cover;
                // Multiplying by 257 and shifting by 16 divides by 255 with rounding: 200 over 100
                // at coverage 128 gives 38300, and 38300 × 257 + 32768, shifted, is 150.
                for (int x = run.start; x < run.end; ++x)
                    o[x] = std::uint8_t(((p[x] * a + b[x] * (255 - a)) * 257 + 32768) >> 16);
            }
        }
    };
    const Bt709Conversion::ConstPlanes from = content.constPlanes();
    const Bt709Conversion::ConstPlanes base = m_base->constPlanes();
    const Bt709Conversion::Planes to = out.planes();
    lay(from.y, from.yStride, base.y, base.yStride, m_runs, to.y, to.yStride);
    lay(from.u, from.uStride, base.u, base.uStride, m_chromaRuns, to.u, to.uStride);
    lay(from.v, from.vStride, base.v, base.vStride, m_chromaRuns, to.v, to.vStride);
}

// Returns false, with `out` untouched, when its size differs from the renderer's or the shot has
// no area. The order of the steps matters: the smear mixes the placed picture before the effects
// are drawn, so these stay sharp, and the bubble comes after the Studio frame, so the frame's mask
// does not cut it.
bool RecordingStudioYuvComposer::compose(const Bt709Conversion::ConstPlanes& source, Picture& out, double time,
                                         const std::optional<QImage>& camera)
{
    if (out.width() != m_size.width() || out.height() != m_size.height())
        return false;
    const RecordingStudioRenderer& frames = m_renderer.frameRenderer();
    const RecordingStudioEffects effects = m_renderer.effects(time);
    const Pose pose = m_renderer.pose(time);
    const bool studio = m_renderer.project().style.frame;
    const QSizeF extent(m_size);
    const RecordingStudioRenderer::Shot shot = frames.shot(extent, studio, pose);
    if (!(shot.crop.width() > 0) || !(shot.crop.height() > 0) || shot.frame.isEmpty())
        return false;
    // Without the Studio frame the content is the output itself.
    if (studio && !m_content)
        m_content = std::make_unique<Picture>(m_size.width(), m_size.height());
    Picture& content = studio ? *m_content : out;
    place(source, shot.crop, shot.frame, studio, content, true);
    // A moving camera smears the picture.
    if (effects.motionBlur > 0 && effects.previousPose && frames.smears(extent, studio, pose, *effects.previousPose))
        smear(source, shot, studio, pose, *effects.previousPose, std::clamp(effects.motionBlur, 0.0, 1.0) * 0.45,
              content);
    drawEffects(shot, effects, content);
    if (studio)
        frame(shot, content, out);
    // A missing or empty camera picture only leaves the bubble out; the frame still counts as
    // composed.
    if (camera && !camera->isNull() && camera->width() > 0 && camera->height() > 0) {
        const QString& corner = m_renderer.project().style.cameraCorner;
        RecordingStudioRenderer& frames = m_renderer.frameRenderer();
        drawInBgra(frames.bubbleReach(studio, corner), out, [&](QImage& patch, const QRect& patchRect) {
            frames.drawBubble(patch, patchRect, *camera, studio, corner);
        });
    }
    return true;
}

} // namespace velmo
