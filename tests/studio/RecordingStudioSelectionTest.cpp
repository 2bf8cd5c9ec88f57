/*
 * Feeds painted pages to the detector that finds selected text, first through `detect` with one
 * picture from before a gesture and one from after it, then through the calls that arrive during a
 * take. `snap` turns images into snapshots, and `pixels` turns pixel rectangles into the
 * normalised, y-up regions the detector reports. On the stateful side a picture must be observed
 * before a press arms the detector, and after a kept release two looks must agree. Times are
 * passed in as plain seconds, so nothing here waits.
 */
#include "studio/RecordingStudioSelection.h"
#include "StudioPixels.h"
#include "studio/RecordingStudioSelectionHook.h"

#include <gtest/gtest.h>

using namespace velmo;
using namespace velmo::test;

namespace {

using Result = RecordingStudioSelection::Result;
using Snapshot = RecordingStudioSelection::Snapshot;

const QColor highlightBlue(56, 120, 216);

// A line of text: its glyphs' top row, height, and the columns it spans.
struct TextLine {
    int top;
    int glyphHeight;
    int left;
    int right;
};

// A page of black "H"-shaped glyphs on white; `highlights` are drawn behind the text.
QImage page(QSize size, const std::vector<TextLine>& lines, const std::vector<QRect>& highlights = {},
            QColor highlight = highlightBlue)
{
    QImage image = solidImage(size, Qt::white);
    QPainter painter(&image);
    for (const QRect& r : highlights)
        painter.fillRect(r, highlight);
    for (const TextLine& line : lines)
        for (int x = line.left; x + 8 <= line.right; x += 10) {
            painter.fillRect(x, line.top, 2, line.glyphHeight, Qt::black);
            painter.fillRect(x + 6, line.top, 2, line.glyphHeight, Qt::black);
            painter.fillRect(x + 2, line.top + line.glyphHeight / 2, 4, 2, Qt::black);
        }
    return image;
}

Snapshot snap(const QImage& image)
{
    // The image must be one that `snapshot` accepts; a null or RGB888 image gives nullopt, as the
    // first test shows.
    return *RecordingStudioSelection::snapshot(image);
}

// Two highlighted lines on a 640 × 480 page, the first longer than the second.
struct TwoLines {
    std::vector<TextLine> text{{100, 16, 64, 420}, {130, 16, 64, 300}};
    std::vector<QRect> highlights{QRect(60, 96, 361, 24), QRect(60, 126, 241, 24)};
    QImage before = page(QSize(640, 480), text);
    QImage after = page(QSize(640, 480), text, highlights);
    // A drag from the first line's start to the second line's end (normalised, y up).
    StudioPoint start{65.0 / 640, 1 - 108.0 / 480};
    // Pixel rows 108 and 138 are the middles of the two lines of glyphs. Counted from the bottom
    // they become 1 - 0.225 = 0.775 and 1 - 0.2875 = 0.7125, so the end lies lower than the start.
    StudioPoint end{295.0 / 640, 1 - 138.0 / 480};
};

StudioRect pixels(QRect r, QSize size)
{
    // The origin is the rectangle's lower left corner, hence y + height before the flip. The first
    // highlight, with y 96 and height 24, gets y = 1 - 120 / 480 = 0.75 and height 0.05.
    return {{double(r.x()) / size.width(), 1 - double(r.y() + r.height()) / size.height()},
            {double(r.width()) / size.width(), double(r.height()) / size.height()}};
}

} // namespace

TEST(RecordingStudioSelectionTest, SnapshotsAreSmallRgbCopiesOfBgraFrames)
{
    QImage frame = solidImage(QSize(2560, 1440), Qt::black);
    frame.setPixel(2, 0, qRgb(10, 20, 30)); // column 1 of the snapshot samples column 2
    const auto s = RecordingStudioSelection::snapshot(frame);
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->width, 1280);
    EXPECT_EQ(s->height, 720);
    // Three bytes a pixel, red first, with no padding after a row, so column 1 of the first row
    // sits at bytes 3 to 5.
    EXPECT_EQ(s->pixels.size(), 1280 * 720 * 3);
    EXPECT_EQ(s->pixels.mid(3, 3), QByteArray("\x0a\x14\x1e", 3));
    EXPECT_EQ(RecordingStudioSelection::snapshot(QImage(QSize(64, 64), QImage::Format_RGB888)), std::nullopt);
    EXPECT_EQ(RecordingStudioSelection::snapshot(QImage()), std::nullopt);
    EXPECT_EQ(RecordingStudioSelection::snapshot(solidImage(QSize(300, 2), Qt::red))->width, 300);
}

TEST(RecordingStudioSelectionTest, TwoHighlightedLinesGiveTwoRegionsTopFirstOverALightBackground)
{
    const TwoLines fixture;
    const auto found = RecordingStudioSelection::detect(snap(fixture.before), snap(fixture.after), fixture.start,
                                                        fixture.end, 1, false);
    ASSERT_TRUE(found.has_value());
    ASSERT_EQ(found->regions.size(), 2u);
    EXPECT_EQ(found->regions[0], pixels(fixture.highlights[0], QSize(640, 480)));
    EXPECT_EQ(found->regions[1], pixels(fixture.highlights[1], QSize(640, 480)));
    EXPECT_NEAR(found->backgroundLuminance, 1, 0.02);

    // On a dark page the luminance says so.
    QImage darkBefore = fixture.before;
    // The after picture can't be inverted the same way, because the highlight would turn from (56,
    // 120, 216) to (199, 135, 39). It is painted anew: inverted page, then highlights, then white
    // glyphs, each covering what lies beneath.
    darkBefore.invertPixels();
    QImage darkAfter = fixture.after;
    {
        QImage inverted = fixture.before;
        inverted.invertPixels();
        QPainter painter(&darkAfter);
        painter.drawImage(0, 0, inverted);
        for (const QRect& r : fixture.highlights)
            painter.fillRect(r, highlightBlue);
        for (const auto& line : fixture.text)
            for (int x = line.left; x + 8 <= line.right; x += 10) {
                painter.fillRect(x, line.top, 2, line.glyphHeight, Qt::white);
                painter.fillRect(x + 6, line.top, 2, line.glyphHeight, Qt::white);
                painter.fillRect(x + 2, line.top + line.glyphHeight / 2, 4, 2, Qt::white);
            }
    }
    const auto dark =
        RecordingStudioSelection::detect(snap(darkBefore), snap(darkAfter), fixture.start, fixture.end, 1, false);
    ASSERT_TRUE(dark.has_value());
    EXPECT_LT(dark->backgroundLuminance, 0.05);
}

TEST(RecordingStudioSelectionTest, WhatIsNotATextSelectionGivesNothing)
{
    const TwoLines f;
    const Snapshot before = snap(f.before);
    const Snapshot after = snap(f.after);
    // 30 % of the screen changed strongly besides the highlight.
    QImage busy = f.after;
    QPainter(&busy).fillRect(0, 250, 640, 150, Qt::darkGreen);
    // The highlight colour running on just above and below the second line, as in a table.
    QImage runOn = f.after;
    {
        QPainter painter(&runOn);
        // Rows 122 and 123 lie in the six-row gap between the highlights, and rows 152 and 153
        // begin two rows below the second one. Neither strip touches a highlight, so the colour
        // must be looked for beyond a line's edge.
        painter.fillRect(60, 122, 361, 2, highlightBlue);
        painter.fillRect(60, 152, 241, 2, highlightBlue);
    }
    const StudioPoint far{0.9, 0.1};
    struct Case {
        const char* what;
        Snapshot after;
        std::optional<StudioPoint> start;
        std::optional<StudioPoint> end;
        int clicks;
        bool unmapped;
    };
    const Case cases[] = {
        {"busy screen", snap(busy), f.start, f.end, 1, false},
        {"colour running on", snap(runOn), f.start, f.end, 1, false},
        {"nothing changed", before, f.start, f.end, 1, false},
        {"a click without a drag", after, f.start, f.start, 1, false},
        {"the end away from the lines", after, f.start, far, 1, false},
        {"a start without an end", after, f.start, std::nullopt, 2, true},
        {"no positions, mapped", after, std::nullopt, std::nullopt, 2, false},
        {"a position off the frame", after, StudioPoint{1.2, 0.5}, f.end, 1, false},
        {"another size", snap(f.after.scaled(320, 240)), f.start, f.end, 1, false},
        {"too small", snap(f.after.copy(0, 0, 31, 480)), f.start, f.end, 1, false},
    };
    for (const Case& c : cases) {
        // The before picture is cropped along with the 31-column one, so that this case tests the
        // smallest size and not a mismatch of sizes. The conditional yields a temporary either
        // way, and binding it to a const reference keeps it alive for the loop's body.
        const Snapshot& b = c.after.width == 31 ? snap(f.before.copy(0, 0, 31, 480)) : before;
        const auto found = RecordingStudioSelection::detect(b, c.after, c.start, c.end, c.clicks, c.unmapped);
        EXPECT_FALSE(found.has_value()) << c.what << " " << (found ? found->regions.size() : 0) << " "
                                        << (found ? found->regions.back().minY() * 480 : 0);
    }
    // Without positions, a gesture off a mapped frame searches the whole picture.
    EXPECT_TRUE(RecordingStudioSelection::detect(before, after, std::nullopt, std::nullopt, 1, true).has_value());
}

// The limit is the larger of 48 pixels and a twelfth of the height. At 480 rows a twelfth is 40,
// so 48 holds and 49 fails; at 720 rows it is 60, so 60 holds and 61 fails.
TEST(RecordingStudioSelectionTest, ALineMayBeAsTallAsATwelfthOfThePictureOr48Pixels)
{
    struct Case {
        QSize size;
        int lineHeight;
        bool found;
    };
    for (const Case& c : {Case{{640, 480}, 48, true}, Case{{640, 480}, 49, false}, Case{{960, 720}, 60, true},
                          Case{{960, 720}, 61, false}}) {
        const int glyph = c.lineHeight / 2 + 4;
        const std::vector<TextLine> text{{200 + (c.lineHeight - glyph) / 2, glyph, 104, 400}};
        const QRect highlight(100, 200, 305, c.lineHeight);
        const auto found = RecordingStudioSelection::detect(
            snap(page(c.size, text)), snap(page(c.size, text, {highlight})), std::nullopt, std::nullopt, 2, true);
        EXPECT_EQ(found.has_value(), c.found) << c.size.height() << " " << c.lineHeight;
    }
}

TEST(RecordingStudioSelectionTest, ASelectionIsReportedOnceAfterTwoAgreeingLooks)
{
    const TwoLines f;
    const Snapshot before = snap(f.before);
    const Snapshot after = snap(f.after);

    RecordingStudioSelection s;
    s.begin(f.start, 0.3); // nothing seen yet
    EXPECT_FALSE(s.isArmed());
    EXPECT_FALSE(s.observe(before, 0.0).has_value());
    s.begin(f.start, 0.6); // the newest picture is 0.6 s old
    EXPECT_FALSE(s.isArmed());
    // Pictures are sampled before a press too: the newest one shows the page as it was before the
    // gesture, and has to be recent when the press comes.
    s.observe(before, 0.12);
    s.observe(before, 0.2); // too soon after the last one: not kept
    EXPECT_EQ(s.lastSample(), 0.12);
    s.begin(f.start, 0.2);
    EXPECT_TRUE(s.isArmed());
    s.end(f.end, 0.5, 1, false, true);
    EXPECT_TRUE(s.isReleased());
    EXPECT_FALSE(s.observe(after, 0.56).has_value()); // too soon after the release
    EXPECT_FALSE(s.observe(after, 0.68).has_value()); // the first detection waits
    // 0.12 s after the first detection the same regions are found again, and that agreement lets
    // the result out. Reporting also disarms, so the picture at 0.92 gives nothing more.
    const auto found = s.observe(after, 0.80);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->regions.size(), 2u);
    EXPECT_FALSE(s.isArmed());
    EXPECT_FALSE(s.observe(after, 0.92).has_value());

    // Too late after the release: given up, and the gesture is gone.
    s.begin(f.start, 1.0);
    s.end(f.end, 1.1, 1, false, true);
    // This is 0.85 s after the release. An empty result could also mean that the detector is still
    // waiting, so `isArmed` shows that the gesture was dropped.
    EXPECT_FALSE(s.observe(after, 1.95).has_value());
    EXPECT_FALSE(s.isArmed());
}

// A release that isn't kept must disarm as well, or later pictures would be searched for a
// selection that the gesture never made.
TEST(RecordingStudioSelectionTest, ReleasesKeepOnlyDragsAndMultipleClicksWithin15Seconds)
{
    const TwoLines f;
    struct Case {
        const char* what;
        std::optional<StudioPoint> press;
        std::optional<StudioPoint> release;
        double at;
        int clicks;
        bool unmapped;
        bool dragged;
        bool kept;
    };
    // The press is at 0.2 s, so a release at 15.2 s comes 15 s later and is already too late. A
    // double click doesn't rescue a release outside the frame, nor one without a position when the
    // press had one.
    const Case cases[] = {
        {"a drag", f.start, f.end, 1, 1, false, true, true},
        {"a single click", f.start, f.start, 1, 1, false, false, false},
        {"a double click", f.start, f.start, 1, 2, false, false, true},
        {"15 s later", f.start, f.end, 15.2, 1, false, true, false},
        {"before the press", f.start, f.end, 0.1, 1, false, true, false},
        {"released off the frame", f.start, StudioPoint{0.5, 1.5}, 1, 2, false, true, false},
        {"unmapped drag", std::nullopt, std::nullopt, 1, 1, true, true, true},
        {"unmapped click", std::nullopt, std::nullopt, 1, 1, true, false, false},
        {"unmapped double click", std::nullopt, std::nullopt, 1, 2, true, false, true},
        {"released off the display", f.start, std::nullopt, 1, 2, true, true, false},
    };
    for (const Case& c : cases) {
        RecordingStudioSelection s;
        s.observe(snap(f.before), 0);
        s.begin(c.press, 0.2);
        ASSERT_TRUE(s.isArmed()) << c.what;
        s.end(c.release, c.at, c.clicks, c.unmapped, c.dragged);
        EXPECT_EQ(s.isReleased(), c.kept) << c.what;
        EXPECT_EQ(s.isArmed(), c.kept) << c.what;
    }
}

// The hook puts the detector behind calls that take images and points. Its events carry regions
// when a selection is found and none when a shown selection ends.
TEST(RecordingStudioSelectionTest, TheTakeWritersDetectorEndsAShownSelectionWhenANewGestureBegins)
{
    const TwoLines f;
    RecordingStudioSelectionHook hook;
    const auto point = [](StudioPoint p) { return std::optional(QPointF(p.x, p.y)); };
    EXPECT_FALSE(hook.frame(f.before, 0.0));
    EXPECT_FALSE(hook.frame(f.before, 0.1)); // no snapshot due yet
    EXPECT_EQ(hook.detector().lastSample(), 0.0);
    EXPECT_FALSE(hook.began(point(f.start), 0.2));
    hook.ended(point(f.end), 0.5, 1, false, true);
    EXPECT_FALSE(hook.frame(f.after, 0.6));
    const auto found = hook.frame(f.after, 0.72);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->kind, RecordingSelectionHook::Event::Kind::selection);
    ASSERT_TRUE(found->regions.has_value());
    EXPECT_EQ(found->regions->size(), 2u);
    EXPECT_NEAR(found->backgroundLuminance.value_or(0), 1, 0.02);
    // Within 3.6 s a new press ends it; once that has passed, it has ended by itself.
    const auto ended = hook.began(point(f.start), 2.0);
    // The press at 2.0 comes 1.28 s after the selection was reported at 0.72. The ending is given
    // once, so the press at 2.1 has nothing left to end.
    ASSERT_TRUE(ended.has_value());
    EXPECT_FALSE(ended->regions.has_value());
    EXPECT_FALSE(hook.began(point(f.start), 2.1));

    RecordingStudioSelectionHook later;
    later.frame(f.before, 0.0);
    later.began(point(f.start), 0.2);
    later.ended(point(f.end), 0.5, 1, false, true);
    later.frame(f.after, 0.6);
    ASSERT_TRUE(later.frame(f.after, 0.72));
    // 3.68 s after the report at 0.72, so the selection has run out and the press that follows
    // gets no ending.
    later.frame(f.after, 4.4);
    EXPECT_FALSE(later.began(point(f.start), 4.5));
    // A pause starts the detector afresh.
    later.reset();
    EXPECT_FALSE(later.detector().isArmed());
    // A time below 0 stands for no sample, since 0.0 is a valid one.
    EXPECT_LT(later.detector().lastSample(), 0);
}
