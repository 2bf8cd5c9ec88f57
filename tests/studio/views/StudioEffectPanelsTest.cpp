// The Studio editor's zoom and highlight tabs over a draft: what they show for the selection,
// that each control changes the draft by one assignment (making a planned item manual), and
// what they ask of the page (seek, select, pick, pause).
#include "studio/views/StudioHighlightPanel.h"
#include "studio/views/StudioTimeControls.h"
#include "studio/views/StudioZoomPanel.h"
#include "studio/views/ValueSlider.h"
#include "ui/SettingsControls.h"

#include "AccessibleAction.h"
#include "AccessibleTree.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <vector>

using namespace velmo;

namespace studio_effect_panels_test {

using Kind = RecordingStudioHighlight::Kind;
using StudioEdits::HighlightSlider;

// Counts assignments and writes, so a test can tell one edit from two. Tests also write to project
// directly; that leaves the counters alone, and a panel has to be refreshed before it shows the
// change.
struct DraftTarget final : StudioDraftTarget {
    const RecordingStudioProject* draft() const override { return project ? &*project : nullptr; }
    void setDraft(RecordingStudioProject p) override
    {
        project = std::move(p);
        ++assignments;
    }
    void scheduleDraftSave() override { ++saves; }

    std::optional<RecordingStudioProject> project;
    int assignments = 0;
    int saves = 0;
};

// The page as the panels see it: the playhead, the selection and picking, what was asked.
struct Page {
    // Together with the 12 s project below, this makes a new item run from 10 to 12, cut short of
    // the usual 3 s by the end of the take.
    double playhead = 10;
    std::optional<QUuid> selected;
    std::optional<QString> picking;
    std::vector<double> seeks;
    std::vector<QString> calls;
    // Set by the fixtures to refresh their panel. It may stay empty, so select checks it before
    // calling.
    std::function<void()> redraw;

    // The callbacks capture this, so the page must stay where it is and outlive every panel that
    // was given its actions.
    StudioPanelActions actions()
    {
        return {.playhead = [this] { return playhead; },
                .seek =
                    [this](double t) {
                        // Moves the playhead as well as noting the time, so a later add starts
                        // from where the last seek went.
                        playhead = t;
                        seeks.push_back(t);
                    },
                .pausePlayer = [this] { calls.push_back(QStringLiteral("pause")); },
                .select =
                    [this](const std::optional<QUuid>& id) {
                        // Stored before the redraw, because the fixtures' redraw reads the
                        // selection back from the page.
                        selected = id;
                        if (redraw)
                            redraw();
                    },
                .setPicking =
                    [this](const std::optional<QString>& mode) {
                        // Keeps the current mode and also logs the call. The log is shared with
                        // pausePlayer, which lets a test check the order of the two; an empty mode
                        // is logged as "pick none".
                        picking = mode;
                        calls.push_back(QStringLiteral("pick ") + mode.value_or(QStringLiteral("none")));
                    }};
    }
};

// Sets a slider to `value` as a screen reader does through its Value.
void moveTo(ValueSlider* slider, double value)
{
    // Turns the value into a share of the slider's range, then into the nearest whole step. This
    // needs a range wider than nothing and a QSlider that starts at 0. For 4.95 on a range of 0 to
    // 12 the share is 0.4125. Going through the accessible interface makes the slider report the
    // change as it would for a user, so the panel's edit path runs.
    const double fraction = (value - slider->lower()) / (slider->upper() - slider->lower());
    QAccessible::queryAccessibleInterface(slider->slider())
        ->valueInterface()
        ->setCurrentValue(int(std::lround(fraction * slider->slider()->maximum())));
}

QStringList rows(const QComboBox* picker)
{
    QStringList texts;
    for (int i = 0; i < picker->count(); ++i)
        texts.append(picker->itemText(i));
    return texts;
}

// One manual zoom, one planned zoom and one planned highlight in a take of 12 s. The values are
// picked up by the tests: the highlight's width of 0.5 puts the upper bound of its left slider at
// 0.5.
RecordingStudioProject project()
{
    RecordingStudioProject p;
    p.duration = 12;
    RecordingStudioZoom manual;
    manual.start = 3;
    manual.end = 6;
    manual.x = 0.5;
    manual.y = 0.5;
    RecordingStudioZoom planned = manual;
    // Copying a zoom copies its id too. Without a new one, an edit or removal by id would not be
    // able to tell the two zooms apart.
    planned.id = QUuid::createUuid();
    planned.start = 7;
    planned.end = 9;
    planned.automatic = true;
    planned.textSelection = true;
    planned.clickTime = 7.2;
    planned.holdUntil = 8.5;
    p.zooms = {manual, planned};
    RecordingStudioHighlight area;
    area.start = 2;
    area.end = 5;
    area.x = 0.1;
    area.y = 0.2;
    area.width = 0.5;
    area.height = 0.3;
    area.kind = Kind::selection;
    area.automatic = true;
    p.highlights = {area};
    return p;
}

class StudioZoomPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        target.project = project();
        // Closes the loop that a page would provide: the panel asks for a selection, the page
        // stores it, and the panel is refreshed with it.
        page.redraw = [this] { panel.refresh(page.selected); };
        // Qt reports a child as visible only while its window is shown, so the isVisible checks
        // depend on this.
        panel.show();
    }
    const RecordingStudioZoom& zoom(int i) const { return target.project->zooms[size_t(i)]; }
    // Selects from outside the panel, as a page would, without using the picker or the select
    // callback.
    void select(int i)
    {
        page.selected = zoom(i).id;
        panel.refresh(page.selected);
    }

    // Target and page are declared before the panel so that they exist when it is built and are
    // destroyed after it.
    DraftTarget target;
    Page page;
    StudioZoomPanel panel{target, page.actions()};
};

TEST_F(StudioZoomPanelTest, WithoutASelectionOffersThePickerAndTheHint)
{
    panel.refresh(std::nullopt);
    // Row 0 is the prompt, so the zoom at index i sits in row i + 1. That is why choosing row 2
    // below selects zoom(1).
    EXPECT_EQ(rows(panel.picker()), (QStringList{"Choose a zoom", "1 · 0:03", "2 · 0:07 · Auto"}));
    EXPECT_EQ(panel.picker()->currentIndex(), 0);
    EXPECT_EQ(panel.picker()->accessibleName(), QStringLiteral("Zoom"));
    EXPECT_TRUE(panel.hint()->isVisible());
    EXPECT_FALSE(panel.details()->isVisible());
    EXPECT_FALSE(panel.removeButton()->isVisible());
    EXPECT_TRUE(test::unnamedAccessibles(&panel).isEmpty())
        << test::unnamedAccessibles(&panel).join('\n').toStdString();

    // Choosing a row selects its zoom through the page; the first row selects nothing.
    panel.picker()->setCurrentIndex(2);
    EXPECT_EQ(page.selected, zoom(1).id);
    EXPECT_TRUE(panel.details()->isVisible());
    EXPECT_EQ(panel.picker()->currentIndex(), 2);
    panel.picker()->setCurrentIndex(0);
    EXPECT_EQ(page.selected, std::nullopt);
    // Selecting is not an edit; neither choice of row may touch the draft.
    EXPECT_EQ(target.assignments, 0);
}

TEST_F(StudioZoomPanelTest, AddZoomSeeksIntoTheNewZoomSelectsItAndPicksItsFocus)
{
    QTest::mouseClick(panel.addButton(), Qt::LeftButton);
    ASSERT_EQ(target.project->zooms.size(), 3u);
    const RecordingStudioZoom& added = zoom(2);
    EXPECT_EQ(added.start, 10);
    EXPECT_EQ(added.end, 12);
    EXPECT_EQ(added.scale, 1.65);
    EXPECT_FALSE(added.automatic);
    // Half of the 2 s zoom is 1 s, which is more than 0.9, so the seek goes to 10 + 0.9. Landing
    // inside the zoom and not on its first frame is what this checks.
    EXPECT_EQ(page.seeks, std::vector<double>{10.9});
    EXPECT_EQ(page.selected, added.id);
    EXPECT_EQ(page.picking, QStringLiteral("zoom"));
    EXPECT_EQ(target.assignments, 1);
    EXPECT_EQ(target.saves, 1);

    // No refresh is called here. The new row and the sliders appear because the panel selected the
    // new zoom through the page, which redrew it.
    EXPECT_EQ(panel.picker()->currentText(), QStringLiteral("3 · 0:10"));
    EXPECT_TRUE(panel.details()->isVisible());
    EXPECT_TRUE(panel.removeButton()->isVisible());
    EXPECT_EQ(panel.times()->start()->valueText(), QStringLiteral("10.0s"));
    EXPECT_EQ(panel.times()->end()->valueText(), QStringLiteral("12.0s"));
    EXPECT_EQ(panel.strength()->valueText(), QStringLiteral("1.65×"));
    EXPECT_TRUE(test::unnamedAccessibles(&panel).isEmpty())
        << test::unnamedAccessibles(&panel).join('\n').toStdString();

    // A screen reader's Press adds one too (its click lands a moment later).
    ASSERT_TRUE(test::doAccessibleAction(panel.addButton(), QAccessibleActionInterface::pressAction()));
    // Waits with the event loop running, since the accessible press only schedules the click; a
    // plain comparison would still see three zooms.
    QTRY_COMPARE(target.project->zooms.size(), 4u);

    // A recording of no length takes none.
    target.project->duration = 0;
    QTest::mouseClick(panel.addButton(), Qt::LeftButton);
    EXPECT_EQ(target.project->zooms.size(), 4u);
}

TEST_F(StudioZoomPanelTest, EachSliderIsOneEditAndMakesAPlannedZoomManual)
{
    // A copy, not a reference, so that it still holds the first zoom's original state when it is
    // compared at the end.
    const RecordingStudioZoom other = zoom(0);
    select(1);
    EXPECT_EQ(panel.strength()->label(), QStringLiteral("Zoom strength"));
    EXPECT_EQ(panel.strength()->lower(), 1);
    EXPECT_EQ(panel.strength()->upper(), 2.2);

    moveTo(panel.strength(), 2.2);
    EXPECT_EQ(target.assignments, 1);
    EXPECT_EQ(zoom(1).scale, 2.2);
    EXPECT_FALSE(zoom(1).automatic);
    EXPECT_EQ(zoom(1).clickTime, std::nullopt);
    EXPECT_EQ(zoom(1).holdUntil, std::nullopt);
    EXPECT_EQ(zoom(1).textSelection, true);
    EXPECT_EQ(panel.strength()->valueText(), QStringLiteral("2.20×"));
    // The marker " · Auto" is gone from the row, so the picker's texts are renewed after an edit
    // and not only after a change of selection.
    EXPECT_EQ(panel.picker()->currentText(), QStringLiteral("2 · 0:07"));

    // "Start" past the end stops 0.1 s before it; "End" never goes past the take.
    moveTo(panel.times()->start(), 11);
    // The zoom ends at 9, so a start of 11 is held at 9 - 0.1 = 8.9. The end is then asked to go
    // to 1 and is held at 8.9 + 0.1 = 9.0, where it already was.
    EXPECT_DOUBLE_EQ(zoom(1).start, 8.9);
    EXPECT_EQ(panel.times()->start()->valueText(), QStringLiteral("8.9s"));
    moveTo(panel.times()->end(), 1);
    EXPECT_DOUBLE_EQ(zoom(1).end, 9.0);
    moveTo(panel.times()->end(), 12);
    EXPECT_EQ(zoom(1).end, 12);
    EXPECT_EQ(panel.times()->end()->upper(), 12);

    // The position sits behind its disclosure, collapsed at first.
    EXPECT_FALSE(panel.horizontal()->isVisible());
    ASSERT_TRUE(test::doAccessibleAction(panel.positionToggle(), QAccessibleActionInterface::toggleAction()));
    EXPECT_TRUE(panel.horizontal()->isVisible());
    moveTo(panel.horizontal(), 0.25);
    moveTo(panel.vertical(), 1);
    EXPECT_DOUBLE_EQ(zoom(1).x, 0.25);
    EXPECT_EQ(zoom(1).y, 1);
    EXPECT_EQ(panel.horizontal()->valueText(), QStringLiteral("25%"));
    // Strength, start, end twice, horizontal and vertical make six. The end move that was held at
    // 9.0 counts as an edit, while opening the position section doesn't.
    EXPECT_EQ(target.assignments, 6);
    EXPECT_EQ(target.saves, 6);
    // The other zoom is untouched.
    EXPECT_EQ(zoom(0), other);
}

TEST_F(StudioZoomPanelTest, ChooseFocusPausesThenPicks)
{
    select(0);
    QTest::mouseClick(panel.chooseFocusButton(), Qt::LeftButton);
    // The order matters: the player is paused first, so that picking begins on a picture that
    // stands still.
    EXPECT_EQ(page.calls, (std::vector<QString>{"pause", "pick zoom"}));
    EXPECT_EQ(target.assignments, 0);
}

TEST_F(StudioZoomPanelTest, RemoveTakesOnlyTheSelectedZoomAndLeavesNothingSelected)
{
    select(0);
    // Set beforehand, so that the check for no picking below proves that removing ended it.
    page.picking = QStringLiteral("zoom");
    const QUuid kept = zoom(1).id;
    QTest::mouseClick(panel.removeButton(), Qt::LeftButton);
    ASSERT_EQ(target.project->zooms.size(), 1u);
    EXPECT_EQ(zoom(0).id, kept);
    EXPECT_EQ(page.selected, std::nullopt);
    EXPECT_EQ(page.picking, std::nullopt);
    EXPECT_TRUE(panel.hint()->isVisible());
    EXPECT_FALSE(panel.removeButton()->isVisible());

    // A selection naming no zoom shows the hint; "Remove" stays and removes nothing.
    page.selected = QUuid::createUuid();
    panel.refresh(page.selected);
    EXPECT_TRUE(panel.hint()->isVisible());
    // The two parts follow different conditions: the button is shown whenever something is
    // selected, the details only when the selection is found in the draft.
    EXPECT_TRUE(panel.removeButton()->isVisible());
    QTest::mouseClick(panel.removeButton(), Qt::LeftButton);
    EXPECT_EQ(target.project->zooms.size(), 1u);
}

class StudioHighlightPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        target.project = project();
        page.redraw = [this] { panel.refresh(page.selected); };
        panel.show();
    }
    // Reads the list anew on each call, so it follows the draft through edits. It needs index i to
    // exist, so it must not be called after the last area is removed.
    const RecordingStudioHighlight& area(int i = 0) const { return target.project->highlights[size_t(i)]; }
    void select()
    {
        page.selected = area().id;
        panel.refresh(page.selected);
    }

    DraftTarget target;
    Page page;
    StudioHighlightPanel panel{target, page.actions()};
};

TEST_F(StudioHighlightPanelTest, AddAreaSelectsASpotlightAtThePlayheadWithoutSeeking)
{
    panel.refresh(std::nullopt);
    // The area is planned, but its row has no Auto marker, unlike the planned zoom's row.
    EXPECT_EQ(rows(panel.picker()), (QStringList{"Choose an area", "1 · 0:02"}));
    EXPECT_EQ(panel.picker()->accessibleName(), QStringLiteral("Area"));
    EXPECT_TRUE(panel.hint()->isVisible());
    EXPECT_EQ(panel.hint()->text(),
              QStringLiteral("Spotlight an important area or blur sensitive details for a chosen time range."));

    QTest::mouseClick(panel.addButton(), Qt::LeftButton);
    ASSERT_EQ(target.project->highlights.size(), 2u);
    const RecordingStudioHighlight& added = area(1);
    EXPECT_EQ(added.start, 10);
    EXPECT_EQ(added.end, 12);
    EXPECT_EQ(added.kind, Kind::spotlight);
    EXPECT_EQ(added.opacity, 0.58);
    // Adding a zoom moves the playhead; adding an area must leave it alone, so the list of seeks
    // stays empty.
    EXPECT_TRUE(page.seeks.empty());
    EXPECT_EQ(page.selected, added.id);
    EXPECT_EQ(page.picking, QStringLiteral("highlight"));
    EXPECT_EQ(target.assignments, 1);
    EXPECT_TRUE(panel.effectButton(QStringLiteral("spotlight"))->isChecked());
    EXPECT_EQ(panel.slider(HighlightSlider::strength)->label(), QStringLiteral("Outside dimming"));
    EXPECT_EQ(panel.slider(HighlightSlider::strength)->valueText(), QStringLiteral("58%"));
    EXPECT_TRUE(test::unnamedAccessibles(&panel).isEmpty())
        << test::unnamedAccessibles(&panel).join('\n').toStdString();
}

TEST_F(StudioHighlightPanelTest, TheEffectChangesByClickKeyOrToggleAndNamesTheStrength)
{
    select();
    EXPECT_TRUE(panel.effectButton(QStringLiteral("selection"))->isChecked());
    EXPECT_EQ(panel.slider(HighlightSlider::strength)->label(), QStringLiteral("Highlight strength"));
    EXPECT_EQ(panel.effect()->accessibleName(), QStringLiteral("Effect"));
    // The order is chosen so that each step changes the effect. The area starts as selection, the
    // first row is blur, and the last row is selection again, ready for the next gesture to begin
    // with blur.
    const struct {
        const char* value;
        Kind kind;
        const char* strength;
    } cases[] = {{"blur", Kind::blur, "Blur strength"},
                 {"spotlight", Kind::spotlight, "Outside dimming"},
                 {"selection", Kind::selection, "Highlight strength"}};
    int assignments = 0;
    for (const auto& [gesture, act] : test::switchGestures) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(gesture) + " on " + c.value);
            QAbstractButton* button = panel.effectButton(QString::fromLatin1(c.value));
            ASSERT_TRUE(act(button));
            EXPECT_EQ(area().kind, c.kind);
            EXPECT_TRUE(button->isChecked());
            EXPECT_EQ(panel.slider(HighlightSlider::strength)->label(), QString::fromUtf8(c.strength));
            // The expected count goes up by one for each gesture, so an effect button that
            // reported both its own check and its neighbour's uncheck as edits would fail here.
            EXPECT_EQ(target.assignments, ++assignments);
        }
    }
    // Reads the value inside the optional, which holds one from the project above and must hold
    // false after an edit.
    EXPECT_FALSE(*area().automatic);
}

TEST_F(StudioHighlightPanelTest, PositionAndSizeKeepTheAreaInTheFrame)
{
    select();
    ValueSlider* left = panel.slider(HighlightSlider::left);
    ValueSlider* width = panel.slider(HighlightSlider::width);
    EXPECT_EQ(left->upper(), 0.5);
    EXPECT_EQ(left->valueText(), QStringLiteral("10%"));
    moveTo(left, 0.5);
    EXPECT_EQ(area().x, 0.5);
    EXPECT_FALSE(*area().automatic);
    // With x now at 0.5, the width can be at most 1 - 0.5. The bound was 0.9 while x was 0.1, so
    // an edit of one slider also renews the range of the other.
    EXPECT_EQ(width->upper(), 0.5);

    moveTo(width, 0.5);
    // The bottom slider writes y. Its bound is 1 - 0.3 = 0.7, so this is its far end, and it
    // leaves 1 - 0.7 = 0.3 for the height.
    moveTo(panel.slider(HighlightSlider::bottom), 0.7);
    EXPECT_DOUBLE_EQ(area().y, 0.7);
    EXPECT_DOUBLE_EQ(panel.slider(HighlightSlider::height)->upper(), 0.3);
    moveTo(panel.slider(HighlightSlider::strength), 1);
    EXPECT_EQ(area().opacity, 1);
    EXPECT_EQ(panel.slider(HighlightSlider::strength)->valueText(), QStringLiteral("100%"));

    // A full-width area leaves "Left" a sliver of range, and any move stores 0.
    target.project->highlights[0].x = 0;
    target.project->highlights[0].width = 1;
    // The two lines above bypass setDraft, so the panel has to be told to read the draft again.
    // The slider pointers taken at the start stay usable, because a refresh changes the sliders in
    // place.
    panel.refresh(page.selected);
    EXPECT_EQ(left->upper(), 0.001);
    moveTo(left, 0.001);
    EXPECT_EQ(area().x, 0);

    moveTo(panel.times()->start(), 4.95);
    // The area ends at 5, so 4.95 is too close and the start is held at 5 - 0.1.
    EXPECT_DOUBLE_EQ(area().start, 4.9);
}

TEST_F(StudioHighlightPanelTest, SelectAreaPausesThenPicksAndRemoveClearsBoth)
{
    select();
    QTest::mouseClick(panel.selectAreaButton(), Qt::LeftButton);
    EXPECT_EQ(page.calls, (std::vector<QString>{"pause", "pick highlight"}));
    QTest::mouseClick(panel.removeButton(), Qt::LeftButton);
    EXPECT_TRUE(target.project->highlights.empty());
    EXPECT_EQ(page.selected, std::nullopt);
    // Picking was switched on by the click on the select button, so an empty mode here shows that
    // the removal switched it off.
    EXPECT_EQ(page.picking, std::nullopt);
    EXPECT_TRUE(panel.hint()->isVisible());
}

// "Remove" is drawn in the destructive colour in both tabs, and faded like any control while
// disabled; "Add …" beside it keeps the plain look.
TEST(StudioItemPanelLookTest, RemoveLooksDestructive)
{
    DraftTarget target;
    target.project = project();
    Page page;
    StudioZoomPanel zooms{target, page.actions()};
    StudioHighlightPanel highlights{target, page.actions()};
    const QColor red = SettingsControls::destructiveColor();
    // Counts the pixels that look red in a picture of the button, which checks what the style
    // really draws and not just what the palette asks for. The limits leave room for text edges
    // blended with the background; each match adds 1.
    const auto reddish = [](QWidget* button) {
        const QImage shot = button->grab().toImage();
        int count = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                count += c.red() > 180 && c.green() < 140 && c.blue() < 140;
            }
        return count;
    };
    // The list's type is spelled out because the two addresses have different types, from which no
    // common element type would be deduced.
    for (StudioItemPanel* panel : std::initializer_list<StudioItemPanel*>{&zooms, &highlights}) {
        SCOPED_TRACE(panel->addButton()->text().toStdString());
        // An id that matches nothing is enough to make the remove button visible, so no item has
        // to be chosen.
        panel->refresh(QUuid::createUuid());
        panel->show();
        QPushButton* remove = panel->removeButton();
        ASSERT_TRUE(remove->isVisible());
        // Active and inactive are both checked, as the colour must not depend on whether the
        // window has the focus. The disabled group has to differ, or the button would still look
        // red when it can't be used.
        EXPECT_EQ(remove->palette().color(QPalette::Active, QPalette::ButtonText), red);
        EXPECT_EQ(remove->palette().color(QPalette::Inactive, QPalette::ButtonText), red);
        EXPECT_NE(remove->palette().color(QPalette::Disabled, QPalette::ButtonText), red);
        EXPECT_GT(reddish(remove), 0);
        EXPECT_EQ(reddish(panel->addButton()), 0);
        remove->setEnabled(false);
        // Grabbed again after disabling, so the drawn text is checked to have lost the red along
        // with the palette.
        EXPECT_EQ(reddish(remove), 0);
    }
}

} // namespace studio_effect_panels_test
