// The Studio editor's edits of zooms and highlights: one draft assignment and one delayed
// write per edit, adding at the playhead, edits that make planned items manual, the time and
// position rules, and what the panels' pickers and sliders read.
#include "studio/views/StudioEdits.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace velmo;

// Named, so that the unity build's neighbours in this program never meet its helpers.
namespace studio_edits_test {

using namespace velmo::StudioEdits;
using Kind = RecordingStudioHighlight::Kind;

// Non-finite input for the edit functions. NaN is unequal even to itself, so the tests that pass
// it look for an empty result, a fallback or an unchanged draft and never compare against it.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// The session's draft as a plain value, counting the assignments and the scheduled writes.
struct DraftTarget final : StudioDraftTarget {
    // Null stands for having no draft. Otherwise the pointer leads into the optional, so it shows
    // the current draft and not a snapshot.
    const RecordingStudioProject* draft() const override { return project ? &*project : nullptr; }
    void setDraft(RecordingStudioProject p) override
    {
        // The new project replaces the old one together with its lists. A reference to a zoom or
        // highlight taken before an edit can't be relied on afterwards, which is why the tests
        // copy ids first or read the draft again.
        project = std::move(p);
        ++assignments;
    }
    void scheduleDraftSave() override { ++saves; }

    std::optional<RecordingStudioProject> project;
    int assignments = 0;
    int saves = 0;
};

// Sets each field that marks a zoom as planned, so a test can tell which of them an edit clears.
// The times follow from the range: plannedZoom(1, 4) has its click at 1.2 and holds until 3.5. The
// id is left as the struct makes it, and the tests rely on two calls giving different ids.
RecordingStudioZoom plannedZoom(double start, double end)
{
    RecordingStudioZoom zoom;
    zoom.start = start;
    zoom.end = end;
    zoom.x = 0.2;
    zoom.y = 0.7;
    zoom.scale = 1.4;
    zoom.automatic = true;
    zoom.textSelection = true;
    zoom.clickTime = start + 0.2;
    zoom.holdUntil = end - 0.5;
    return zoom;
}

// The size matters to later tests: a width of 0.3 lets the left edge go no further than 0.7. The
// opacity keeps its default, which the slider test expects to be 0.58.
RecordingStudioHighlight plannedHighlight(double start, double end)
{
    RecordingStudioHighlight h;
    h.start = start;
    h.end = end;
    h.x = 0.1;
    h.y = 0.2;
    h.width = 0.3;
    h.height = 0.1;
    h.kind = Kind::selection;
    h.backgroundLuminance = 0.9;
    h.automatic = true;
    return h;
}

class StudioEditsTest : public ::testing::Test {
protected:
    // Writes the project straight into the target instead of through setDraft, so both counters
    // still stand at 0 when a test begins.
    void SetUp() override
    {
        RecordingStudioProject project;
        project.duration = 12;
        project.width = 1920;
        project.height = 1080;
        project.zooms = {plannedZoom(1, 4), plannedZoom(6, 9)};
        project.highlights = {plannedHighlight(2, 5)};
        target.project = project;
    }
    // Reads the optional without a check, so it needs the project that SetUp stored.
    const RecordingStudioProject& draft() const { return *target.project; }

    DraftTarget target;
};

TEST_F(StudioEditsTest, EveryEditIsOneAssignmentAndOneScheduledWrite)
{
    // The ids are copied because each edit below replaces the draft they were read from.
    const QUuid zoom = draft().zooms[0].id;
    const QUuid highlight = draft().highlights[0].id;
    setZoomSlider(target, zoom, ZoomSlider::strength, 2);
    setHighlightSlider(target, highlight, HighlightSlider::strength, 0.4);
    removeZoom(target, draft().zooms[1].id);
    EXPECT_EQ(target.assignments, 3);
    EXPECT_EQ(target.saves, 3);

    // A selection that matches nothing stores the draft back unchanged, and the write is still
    // scheduled; without a draft nothing happens at all.
    const RecordingStudioProject before = draft();
    // Three edits that match nothing take both counters from 3 to 6. The three cover an unknown
    // id, no selection at all and a removal.
    updateZoom(target, QUuid::createUuid(), [](RecordingStudioZoom& z) { z.scale = 2; });
    updateHighlight(target, std::nullopt, [](RecordingStudioHighlight& h) { h.opacity = 1; });
    removeHighlight(target, QUuid::createUuid());
    EXPECT_EQ(draft(), before);
    EXPECT_EQ(target.assignments, 6);
    EXPECT_EQ(target.saves, 6);

    // With no draft, the edit functions must return before they assign, schedule or seek. The
    // empty seek callback given to addZoom is therefore not reached, and one sum checks both
    // counters at once.
    DraftTarget empty;
    mutate(empty, [](RecordingStudioProject& p) { p.duration = 1; });
    setZoomSlider(empty, zoom, ZoomSlider::strength, 2);
    EXPECT_FALSE(addZoom(empty, 0, {}));
    EXPECT_FALSE(addHighlight(empty, 0));
    EXPECT_EQ(empty.assignments + empty.saves, 0);
}

TEST_F(StudioEditsTest, AnEditMakesAPlannedItemManualAndKeepsItsTextSelection)
{
    const QUuid zoom = draft().zooms[1].id;
    // The callback touches only the position. Clearing automatic, clickTime and holdUntil is the
    // work of updateZoom itself, so every caller of it gets the change to manual without asking
    // for it.
    updateZoom(target, zoom, [](RecordingStudioZoom& z) {
        z.x = 0.5;
        z.y = 0.5;
    });
    const RecordingStudioZoom& edited = draft().zooms[1];
    EXPECT_FALSE(edited.automatic);
    EXPECT_FALSE(edited.clickTime);
    EXPECT_FALSE(edited.holdUntil);
    EXPECT_EQ(edited.textSelection, true);
    EXPECT_EQ(edited.x, 0.5);
    // The other zoom stays planned.
    EXPECT_TRUE(draft().zooms[0].automatic);
    EXPECT_TRUE(draft().zooms[0].clickTime);

    updateHighlight(target, draft().highlights[0].id, [](RecordingStudioHighlight& h) { h.width = 0.4; });
    // Compared with false on purpose: automatic is an optional here, and an empty one is not equal
    // to false. The edit has to store false, not just drop the value.
    EXPECT_EQ(draft().highlights[0].automatic, false);
    EXPECT_EQ(draft().highlights[0].backgroundLuminance, 0.9);
}

TEST_F(StudioEditsTest, RemovingTakesEveryElementWithTheIdAndKeepsTheOrder)
{
    // The copy shares its id with the first zoom. After the two pushes the list reads A, B, C, A,
    // and removing A by id must leave B, C. A removal that stopped at the first match would leave
    // three zooms.
    RecordingStudioZoom twin = draft().zooms[0];
    target.project->zooms.push_back(plannedZoom(10, 11));
    target.project->zooms.push_back(twin);
    const QUuid second = draft().zooms[1].id;
    const QUuid third = draft().zooms[2].id;
    removeZoom(target, twin.id);
    ASSERT_EQ(draft().zooms.size(), 2u);
    EXPECT_EQ(draft().zooms[0].id, second);
    EXPECT_EQ(draft().zooms[1].id, third);

    removeHighlight(target, draft().highlights[0].id);
    EXPECT_TRUE(draft().highlights.empty());
}

TEST_F(StudioEditsTest, AddingAtThePlayhead)
{
    struct Case {
        const char* name;
        double duration;
        double playhead;
        double start;
        double end;
        double zoomSeek;
    };
    // The rows follow one rule. The start is the playhead, at most 0.1 s before the end of the
    // take and not below 0; the end is 3 s later or the end of the take; the seek goes 0.9 s in,
    // or to the middle if that is nearer. For a playhead of 12 in a 12 s take: start 11.9, end 12,
    // seek 11.9 + 0.05 = 11.95. For a take of 0.05 s the latest start would be -0.05, so it
    // becomes 0.
    const Case cases[] = {
        {"near the end", 12, 10, 10, 12, 10.9},
        {"at the very end", 12, 12, 11.9, 12, 11.95},
        {"a short take from its start", 2, 0, 0, 2, 0.9},
        {"in the middle", 60, 20, 20, 23, 20.9},
        {"a take shorter than 0.1 s", 0.05, 0.04, 0, 0.05, 0.025},
        {"a playhead that is not a number", 12, nan, 0, 3, 0.9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the duration is reset for each row. Zooms and highlights from earlier rows stay in
        // the draft, so the checks look at the last element and count from the size before the
        // call.
        target.project->duration = c.duration;
        std::vector<double> seeks;
        const std::size_t zoomsBefore = draft().zooms.size();
        const std::optional<AddedZoom> added = addZoom(target, c.playhead, [&](double t) {
            // The playhead moves before the draft changes.
            EXPECT_EQ(draft().zooms.size(), zoomsBefore);
            seeks.push_back(t);
        });
        ASSERT_TRUE(added);
        const RecordingStudioZoom& zoom = draft().zooms.back();
        EXPECT_EQ(zoom.id, added->id);
        EXPECT_DOUBLE_EQ(zoom.start, c.start);
        EXPECT_DOUBLE_EQ(zoom.end, c.end);
        EXPECT_EQ(zoom.x, 0.5);
        EXPECT_EQ(zoom.y, 0.5);
        EXPECT_EQ(zoom.scale, 1.65);
        EXPECT_FALSE(zoom.automatic);
        EXPECT_FALSE(zoom.textSelection || zoom.clickTime || zoom.holdUntil);
        EXPECT_DOUBLE_EQ(added->seekTime, c.zoomSeek);
        // The callback ran exactly once, with the same time that addZoom returns.
        EXPECT_EQ(seeks, std::vector<double>{added->seekTime});

        // A highlight gets the same start and end as the zoom for the same playhead, but
        // addHighlight takes no seek callback.
        const std::optional<QUuid> area = addHighlight(target, c.playhead);
        ASSERT_TRUE(area);
        const RecordingStudioHighlight& h = draft().highlights.back();
        EXPECT_EQ(h.id, *area);
        EXPECT_DOUBLE_EQ(h.start, c.start);
        EXPECT_DOUBLE_EQ(h.end, c.end);
        // A centred area of half the frame in each direction. The extra parentheses keep the
        // preprocessor from splitting the macro's arguments at the commas inside the braces.
        EXPECT_EQ((StudioRect{{h.x, h.y}, {h.width, h.height}}), (StudioRect{{0.25, 0.25}, {0.5, 0.5}}));
        EXPECT_EQ(h.kind, Kind::spotlight);
        EXPECT_EQ(h.opacity, 0.58);
        // A new highlight has no automatic value at all, unlike an edited one, which holds false.
        EXPECT_FALSE(h.automatic || h.backgroundLuminance);
    }
}

TEST_F(StudioEditsTest, NothingIsAddedToATakeWithoutLength)
{
    // NaN needs its own row because every ordered comparison with it is false, so a check such as
    // duration <= 0 would let it through.
    for (double duration : {0.0, -3.0, nan}) {
        target.project->duration = duration;
        bool seeked = false;
        EXPECT_FALSE(addZoom(target, 1, [&](double) { seeked = true; }));
        EXPECT_FALSE(addHighlight(target, 1));
        EXPECT_FALSE(seeked);
    }
    EXPECT_EQ(target.assignments, 0);
    EXPECT_EQ(draft().zooms.size(), 2u);
}

TEST(StudioEditsTimes, EntryTimesWhenAnItemIsChosen)
{
    struct Case {
        double start, end, duration, zoom, highlight;
    };
    // Both functions add to the start the smaller of a fixed step and half the length. The zoom's
    // step is 0.9 s and is not allowed below 0; the highlight's is 0.3 s, and its result is then
    // brought within 0 and the duration. For 5 to 3, half the length is -1: the zoom stays at 5
    // and the highlight goes to 4. For 12.5 to 13 both reach 12.75, and only the highlight is
    // pulled back to 12.
    const Case cases[] = {
        {4, 14, 60, 4.9, 4.3}, // long: 0.9 s and 0.3 s in
        {4, 5, 60, 4.5, 4.3}, // 1 s zoom: its middle
        {4, 4.4, 60, 4.2, 4.2}, // 0.4 s highlight: its middle
        {4, 7, 60, 4.9, 4.3}, // 3 s blocks
        {5, 3, 60, 5, 4}, // reversed: the zoom stays at its start, the highlight goes back
        {11.9, 12, 12, 11.95, 11.95},
        {12.5, 13, 12, 12.75, 12}, // a highlight beyond the take is brought within it
        {0.2, -1, 12, 0.2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << "–" << c.end);
        EXPECT_DOUBLE_EQ(zoomEntryTime(c.start, c.end), c.zoom);
        EXPECT_DOUBLE_EQ(highlightEntryTime(c.start, c.end, c.duration), c.highlight);
    }
}

TEST(StudioEditsTimes, StartAndEndSliders)
{
    // The upper bound is the duration but at least 0.01, so a time slider that begins at 0 keeps a
    // range of some width even for an empty or negative duration.
    EXPECT_EQ(timeUpperBound(12), 12);
    EXPECT_EQ(timeUpperBound(0.01), 0.01);
    EXPECT_EQ(timeUpperBound(0), 0.01);
    EXPECT_EQ(timeUpperBound(-5), 0.01);

    struct Case {
        const char* name;
        TimeRange range;
        double duration;
        bool start;
        double v;
        std::optional<TimeRange> moved;
    };
    // Each slider moves its own end of the range and leaves the other alone, keeping 0.1 s between
    // them. With 2 to 5, a start of 8 becomes 5 - 0.1 = 4.9 and an end of 1 becomes 2 + 0.1 = 2.1.
    // With 0 to 0.05 the latest start would be -0.05, so 0 wins. Non-finite input gives no range
    // at all.
    const Case cases[] = {
        {"start within", {2, 5}, 12, true, 3, TimeRange{3, 5}},
        {"start past the end stops 0.1 s before it", {2, 5}, 12, true, 8, TimeRange{4.9, 5}},
        {"start of a range shorter than 0.1 s stays at 0", {0, 0.05}, 12, true, 0.04, TimeRange{0, 0.05}},
        {"start that is not a number", {2, 5}, 12, true, nan, std::nullopt},
        {"end within", {2, 5}, 12, false, 7, TimeRange{2, 7}},
        {"end below the start stops 0.1 s after it", {2, 5}, 12, false, 1, TimeRange{2, 2.1}},
        {"end never beyond the duration", {2, 5}, 12, false, 20, TimeRange{2, 12}},
        {"end that is infinite", {2, 5}, 12, false, inf, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<TimeRange> moved = c.start ? startMoved(c.range, c.v) : endMoved(c.range, c.duration, c.v);
        // Has to be an ASSERT: the lines below read c.moved whenever moved has a value.
        ASSERT_EQ(moved.has_value(), c.moved.has_value());
        if (moved) {
            EXPECT_DOUBLE_EQ(moved->start, c.moved->start);
            EXPECT_DOUBLE_EQ(moved->end, c.moved->end);
        }
    }
}

TEST(StudioEditsTexts, ValueTextsInEveryLocale)
{
    // The texts never follow the desktop's decimal comma.
    const QLocale before;
    // Must come before the table, since the texts are made while it is initialised. German would
    // write 1,65 where 1.65 is expected.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    struct Case {
        QString text;
        QString expected;
    };
    // Percentages round halves away from zero: 0.125 is 12.5 and gives 13, and -0.125 gives -13.
    // NaN reads as 0, and huge values stop at a limit instead of overflowing an integer. Seconds
    // are not split into minutes.
    const Case cases[] = {
        {percentText(0.58), QStringLiteral("58%")},
        {percentText(0.125), QStringLiteral("13%")},
        {percentText(0.005), QStringLiteral("1%")},
        {percentText(-0.125), QStringLiteral("-13%")},
        {percentText(1), QStringLiteral("100%")},
        {percentText(nan), QStringLiteral("0%")},
        {percentText(1e300), QStringLiteral("1000000000000000%")},
        {factorText(1.65), QStringLiteral("1.65×")},
        {factorText(2.2), QStringLiteral("2.20×")},
        {factorText(2), QStringLiteral("2.00×")},
        {secondsText(10.94), QStringLiteral("10.9s")},
        {secondsText(0), QStringLiteral("0.0s")},
        {secondsText(3725.26), QStringLiteral("3725.3s")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, c.expected);
    // The default locale belongs to the whole process, so it is put back for the tests that run
    // after this one.
    QLocale::setDefault(before);
}

TEST(StudioEditsTexts, PickerRows)
{
    RecordingStudioZoom manual = plannedZoom(3, 6);
    manual.automatic = false;
    EXPECT_EQ(zoomRow(0, manual), QStringLiteral("1 · 0:03"));
    // The index counts from 0 and the row from 1. 3725 s is 1 h, 2 min and 5 s, and the hour
    // appears only when there is one. In the highlight row below, 14.9 s is cut down to 0:14, not
    // rounded up.
    EXPECT_EQ(zoomRow(2, plannedZoom(3725, 3730)), QStringLiteral("3 · 1:02:05 · Auto"));
    // Highlights carry no automatic marker.
    EXPECT_EQ(highlightRow(1, plannedHighlight(14.9, 20)), QStringLiteral("2 · 0:14"));
}

TEST_F(StudioEditsTest, ZoomSliders)
{
    const QUuid id = draft().zooms[0].id;
    struct Case {
        ZoomSlider slider;
        QString label;
        SliderRange range;
        double v;
        QString text;
    };
    const Case cases[] = {
        {ZoomSlider::strength, QStringLiteral("Zoom strength"), {1, 2.2}, 2.2, QStringLiteral("2.20×")},
        {ZoomSlider::horizontal, QStringLiteral("Horizontal position"), {0, 1}, 0.125, QStringLiteral("13%")},
        {ZoomSlider::vertical, QStringLiteral("Vertical position"), {0, 1}, 0.9, QStringLiteral("90%")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label.toStdString());
        EXPECT_EQ(label(c.slider), c.label);
        EXPECT_EQ(range(c.slider), c.range);
        setZoomSlider(target, id, c.slider, c.v);
        EXPECT_EQ(value(c.slider, draft().zooms[0]), c.v);
        EXPECT_EQ(valueText(c.slider, draft().zooms[0]), c.text);
        // A value that is not a number is no edit.
        const int assignments = target.assignments;
        // Comparing the counter, not just the value, shows that NaN is turned away before the
        // draft is assigned.
        setZoomSlider(target, id, c.slider, nan);
        EXPECT_EQ(target.assignments, assignments);
        EXPECT_EQ(value(c.slider, draft().zooms[0]), c.v);
    }
    EXPECT_FALSE(draft().zooms[0].automatic);
}

TEST_F(StudioEditsTest, HighlightPositionAndStrengthSliders)
{
    RecordingStudioHighlight h = plannedHighlight(0, 1);
    h.x = 0.25;
    h.y = 0.125;
    h.width = 0.5;
    h.height = 0.25;
    h.opacity = 0.58;
    struct Case {
        HighlightSlider slider;
        QString label;
        SliderRange range;
        double v;
        double stored;
    };
    // Position and size limit each other: the upper bound of left is 1 - width = 0.5, of bottom 1
    // - height = 0.75, of width 1 - x = 0.75 and of height 1 - y = 0.875. A value beyond the bound
    // is stored at the bound, as 0.8 becomes 0.5 for left.
    const Case cases[] = {
        {HighlightSlider::left, QStringLiteral("Left"), {0, 0.5}, 0.8, 0.5},
        {HighlightSlider::bottom, QStringLiteral("Bottom"), {0, 0.75}, 0.8, 0.75},
        {HighlightSlider::width, QStringLiteral("Width"), {0.01, 0.75}, 0.7, 0.7},
        {HighlightSlider::height, QStringLiteral("Height"), {0.01, 0.875}, 0.2, 0.2},
        {HighlightSlider::strength, QStringLiteral("Highlight strength"), {0.1, 1}, 0.3, 0.3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label.toStdString());
        EXPECT_EQ(label(c.slider, h.kind), c.label);
        EXPECT_EQ(range(c.slider, h), c.range);
        EXPECT_DOUBLE_EQ(movedValue(c.slider, h, c.v), c.stored);
    }

    // A full-width area leaves "Left" a sliver of a range, and any move stores 0.
    h.width = 1;
    EXPECT_EQ(range(HighlightSlider::left, h), (SliderRange{0, 0.001}));
    // The slider's range and the stored limit differ here. The range is widened to 0.001 so that
    // it isn't empty, while the limit for x is still 1 - 1 = 0.
    EXPECT_EQ(movedValue(HighlightSlider::left, h, 0.001), 0);
    // An area at the right edge still offers a width of at least 0.01.
    h.x = 1;
    EXPECT_EQ(range(HighlightSlider::width, h), (SliderRange{0.01, 0.01}));

    // The strength's label follows the effect.
    EXPECT_EQ(label(HighlightSlider::strength, Kind::spotlight), QStringLiteral("Outside dimming"));
    EXPECT_EQ(label(HighlightSlider::strength, Kind::blur), QStringLiteral("Blur strength"));

    // Through the edit path, on the selected highlight.
    const QUuid id = draft().highlights[0].id;
    setHighlightSlider(target, id, HighlightSlider::left, 0.95); // width 0.3: at most 0.7
    EXPECT_DOUBLE_EQ(draft().highlights[0].x, 0.7);
    // Infinity is refused and not clamped to the upper bound of 1, so the opacity keeps its
    // default.
    setHighlightSlider(target, id, HighlightSlider::strength, inf);
    EXPECT_EQ(draft().highlights[0].opacity, 0.58);
    EXPECT_EQ(valueText(HighlightSlider::left, draft().highlights[0]), QStringLiteral("70%"));
}

TEST(StudioEditsSliders, AStoredValueOutsideTheRangeIsShownAtItsEnd)
{
    const SliderRange r{0.75, 3};
    // shown only clamps what is displayed. The range is a separate value, so reading it leaves the
    // stored number alone.
    EXPECT_EQ(r.shown(0.5), 0.75);
    EXPECT_EQ(r.shown(4), 3);
    EXPECT_EQ(r.shown(2), 2);
}

TEST_F(StudioEditsTest, TheEffectPickerFallsBackToSpotlight)
{
    for (Kind kind : {Kind::spotlight, Kind::blur, Kind::selection})
        EXPECT_EQ(kindOf(kindValue(kind)), kind);
    QStringList rows;
    for (const EffectRow& row : effectRows())
        rows << row.title + QLatin1Char('=') + row.value;
    // The order is part of the check, as it is the order in which the picker offers the effects.
    EXPECT_EQ(rows, (QStringList{QStringLiteral("Highlight=selection"), QStringLiteral("Spotlight=spotlight"),
                                 QStringLiteral("Blur=blur")}));
    EXPECT_EQ(kindOf(QStringLiteral("glow")), Kind::spotlight);
    EXPECT_EQ(kindOf(QString()), Kind::spotlight);

    const QUuid id = draft().highlights[0].id;
    setHighlightKind(target, id, QStringLiteral("blur"));
    EXPECT_EQ(draft().highlights[0].kind, Kind::blur);
    // Matching is case-sensitive. The unknown text doesn't leave the highlight on blur but sets it
    // to spotlight, and it still counts as an edit.
    setHighlightKind(target, id, QStringLiteral("Blur"));
    EXPECT_EQ(draft().highlights[0].kind, Kind::spotlight);
    EXPECT_EQ(draft().highlights[0].automatic, false);
}

TEST_F(StudioEditsTest, FindingTheSelection)
{
    // Compares addresses: the result points at the element inside the draft, not at a copy, so it
    // must not be kept across an edit.
    EXPECT_EQ(findZoom(draft(), draft().zooms[1].id), &draft().zooms[1]);
    EXPECT_EQ(findZoom(draft(), std::nullopt), nullptr);
    EXPECT_EQ(findZoom(draft(), QUuid::createUuid()), nullptr);
    EXPECT_EQ(findHighlight(draft(), draft().highlights[0].id), &draft().highlights[0]);
}

} // namespace studio_edits_test
