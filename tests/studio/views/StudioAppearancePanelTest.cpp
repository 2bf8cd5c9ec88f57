// The Studio editor's appearance tab: each switch flips its flag of the draft's style by one
// assignment, whether clicked, keyed or toggled by a screen reader; the cursor group's enable
// rules; what camera-only and embedded-cursor takes show.
#include "studio/views/StudioAppearancePanel.h"
#include "studio/views/ValueSlider.h"

#include "AccessibleAction.h"
#include "AccessibleTree.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QLabel>
#include <QSlider>

#include <gtest/gtest.h>

using namespace velmo;

namespace studio_appearance_panel_test {

using Switch = StudioAppearancePanel::Switch;

// Keeps the draft in memory and counts the panel's calls, so a test can tell one assignment from
// two, or from none. Tests may also write to project directly; that bypasses the counters, and the
// panel learns of it only through refresh().
struct DraftTarget final : StudioDraftTarget {
    // Null once project is reset, which is how the last test presents a panel with no draft.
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

// Listed by hand: a switch missing here is skipped by both loops that walk the whole set.
constexpr Switch allSwitches[] = {Switch::frame,          Switch::autoZoom, Switch::highlightTextSelections,
                                  Switch::motionBlur,     Switch::cursor,   Switch::smoothCursor,
                                  Switch::clickHighlights};

class StudioAppearancePanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The panel was built while project was still empty, so it needs the refresh() below to
        // pick up this default draft.
        target.project = RecordingStudioProject{};
        target.project->duration = 12;
        panel.refresh();
        // isVisible() is false for any child of a window that isn't shown, so rowShown() would
        // fail without this.
        panel.show();
    }
    // Needs a draft: after project.reset() this would dereference an empty optional.
    const RecordingStudioStyle& style() const { return target.project->style; }
    bool rowShown(Switch which) const { return panel.toggle(which)->isVisible(); }

    // Must stay above panel, which holds on to it from construction: members are built in this
    // order and destroyed in reverse.
    DraftTarget target;
    StudioAppearancePanel panel{target};
};

TEST_F(StudioAppearancePanelTest, EveryWayOfFlippingASwitchIsOneEditOfItsFlag)
{
    EXPECT_TRUE(test::unnamedAccessibles(&panel).isEmpty())
        << test::unnamedAccessibles(&panel).join('\n').toStdString();
    // Expected running total over all switches, never reset, so a stray extra edit shows up at the
    // next comparison.
    int assignments = 0;
    for (Switch which : allSwitches) {
        QAbstractButton* toggle = panel.toggle(which);
        EXPECT_EQ(toggle->accessibleName(), StudioAppearancePanel::title(which));
        for (const auto& [gesture, act] : test::switchGestures) {
            SCOPED_TRACE(StudioAppearancePanel::title(which).toStdString() + " by " + gesture);
            // Read afresh for each gesture, because each one flips whatever the last one left: on,
            // off, on and so forth.
            const bool before = StudioAppearancePanel::isOn(which, style());
            EXPECT_EQ(toggle->isChecked(), before);
            ASSERT_TRUE(act(toggle));
            EXPECT_EQ(StudioAppearancePanel::isOn(which, style()), !before);
            EXPECT_EQ(toggle->isChecked(), !before);
            // The increment happens inside the check: the first flip expects 1 assignment and, on
            // the next line, 1 scheduled save.
            EXPECT_EQ(target.assignments, ++assignments);
            EXPECT_EQ(target.saves, assignments);
        }
        // Back where it started, touching no other flag.
        if (StudioAppearancePanel::isOn(which, style()) != StudioAppearancePanel::isOn(which, RecordingStudioStyle{})) {
            // With an odd number of gestures the flag ends up flipped. This click restores it and
            // is itself an edit, so the total has to grow with it.
            panel.toggle(which)->click();
            ++assignments;
        }
        // Once chosen, the text selections' choice stays stored (its own test shows how).
        target.project->style.selectionHighlights.reset();
        // Compares the whole style, so a switch that also wrote to another flag is caught here,
        // under its own title.
        EXPECT_EQ(style(), RecordingStudioStyle{}) << StudioAppearancePanel::title(which).toStdString();
    }
}

TEST_F(StudioAppearancePanelTest, HighlightTextSelectionsIsOnUntilChosenThenStoresTheChoice)
{
    ASSERT_EQ(style().selectionHighlights, std::nullopt);
    QAbstractButton* toggle = panel.toggle(Switch::highlightTextSelections);
    EXPECT_TRUE(toggle->isChecked());
    toggle->click();
    // An empty optional doesn't equal false, so this proves that the choice was stored and not
    // just left unset. The second click then stores true and doesn't go back to unset.
    EXPECT_EQ(style().selectionHighlights, false);
    toggle->click();
    EXPECT_EQ(style().selectionHighlights, true);
}

TEST_F(StudioAppearancePanelTest, WithTheCursorHiddenOnlyHighlightClicksStaysAvailable)
{
    panel.toggle(Switch::cursor)->click();
    ASSERT_FALSE(style().cursorEnabled);
    EXPECT_FALSE(panel.toggle(Switch::smoothCursor)->isEnabled());
    EXPECT_FALSE(panel.cursorSize()->isEnabled());
    EXPECT_TRUE(panel.toggle(Switch::clickHighlights)->isEnabled());
    panel.toggle(Switch::clickHighlights)->click();
    EXPECT_FALSE(style().clickHighlights);
    // A disabled switch changes nothing, even for a screen reader.
    test::doAccessibleAction(panel.toggle(Switch::smoothCursor), QAccessibleActionInterface::toggleAction());
    // Smooth cursor starts on, so still being on shows that the toggle action had no effect.
    EXPECT_TRUE(style().smoothCursor);

    // No refresh() here: the panel has to update the enabled states itself after its own edit.
    panel.toggle(Switch::cursor)->click();
    EXPECT_TRUE(panel.toggle(Switch::smoothCursor)->isEnabled());
    EXPECT_TRUE(panel.cursorSize()->isEnabled());
}

TEST_F(StudioAppearancePanelTest, CursorSizeRunsFromThreeQuartersToThreeAsAFactor)
{
    // A direct write, so it isn't counted as an assignment; the slider shows 2.00× only after
    // refresh().
    target.project->style.cursorScale = 2;
    panel.refresh();
    ValueSlider* size = panel.cursorSize();
    EXPECT_EQ(size->label(), QStringLiteral("Cursor size"));
    EXPECT_EQ(size->valueText(), QStringLiteral("2.00×"));
    // Exact comparison works because 0.75 and 3 have exact binary forms.
    EXPECT_EQ(size->lower(), 0.75);
    EXPECT_EQ(size->upper(), 3);
    QAccessibleValueInterface* value = QAccessible::queryAccessibleInterface(size->slider())->valueInterface();
    // Assistive tools can ask for values outside the range. 50 steps past the maximum must end at
    // a factor of 3, and -5 below at 0.75.
    value->setCurrentValue(size->slider()->maximum() + 50);
    EXPECT_EQ(style().cursorScale, 3);
    value->setCurrentValue(-5);
    EXPECT_EQ(style().cursorScale, 0.75);
    EXPECT_EQ(size->valueText(), QStringLiteral("0.75×"));
    // One for each value set above; the refresh() added none.
    EXPECT_EQ(target.assignments, 2);
}

TEST_F(StudioAppearancePanelTest, WhatEachKindOfTakeShows)
{
    // All four combinations of the two flags, as a take can be both camera-only and embedded.
    const struct {
        const char* name;
        bool cameraOnly;
        bool embedded;
    } cases[] = {{"screen", false, false},
                 {"embedded cursor", false, true},
                 {"camera only", true, false},
                 {"camera only, embedded cursor", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        target.project->cameraOnly = c.cameraOnly;
        target.project->cursorEmbedded = c.embedded;
        panel.refresh();
        EXPECT_TRUE(rowShown(Switch::frame));
        for (Switch which : {Switch::autoZoom, Switch::highlightTextSelections, Switch::motionBlur})
            EXPECT_EQ(rowShown(which), !c.cameraOnly);
        // The cursor group stays in view, disabled as a whole.
        EXPECT_TRUE(panel.cursorGroup()->isVisible());
        // True only for the plain "screen" case; either flag alone is enough to disable the group.
        EXPECT_EQ(panel.cursorGroup()->isEnabled(), !c.cameraOnly && !c.embedded);
        // The switch is checked as well as its group, since Qt reports a child of a disabled
        // widget as disabled.
        EXPECT_EQ(panel.toggle(Switch::clickHighlights)->isEnabled(), !c.cameraOnly && !c.embedded);
        // Each note follows its own flag, so the fourth case shows both at once.
        EXPECT_EQ(panel.embeddedNote()->isVisible(), c.embedded);
        EXPECT_EQ(panel.cameraOnlyNote()->isVisible(), c.cameraOnly);
        EXPECT_TRUE(panel.cameraNote()->isVisible());
    }
    EXPECT_EQ(
        panel.embeddedNote()->text(),
        QStringLiteral("The cursor is part of this original video. Its appearance cannot be changed separately."));
    EXPECT_EQ(panel.cameraOnlyNote()->text(), QStringLiteral("Cursor controls apply to screen recordings."));
    EXPECT_EQ(panel.cameraNote()->text(), QStringLiteral("Camera stays at the bottom-right."));
    // Four refreshes with different takes must only read the draft, never write it back.
    EXPECT_EQ(target.assignments, 0);
}

TEST_F(StudioAppearancePanelTest, WithoutADraftEverySwitchShowsOffAndStoresNothing)
{
    target.project.reset();
    panel.refresh();
    for (Switch which : allSwitches)
        EXPECT_FALSE(panel.toggle(which)->isChecked());
    // Frame stands for the others here: with no draft to edit, the click must leave the switch off
    // and assign nothing.
    panel.toggle(Switch::frame)->click();
    EXPECT_FALSE(panel.toggle(Switch::frame)->isChecked());
    EXPECT_EQ(target.assignments, 0);
}

} // namespace studio_appearance_panel_test
