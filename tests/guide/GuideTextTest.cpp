/*
 * Checks the guide's fixed content without a store or a window: how numbers map to steps, which
 * elements each step lists and in what order, and which calendar text a build's client ID selects.
 * The cases are tables of input and expected value, and a failure prints the row's number or name.
 * A step added or an element moved has to be changed in these tables as well.
 */
#include "guide/GuideText.h"
#include "guide/VelmoGuideStep.h"

#include "oauth/GoogleCalendarDefaults.h"
#include "platform/AppInfo.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace velmo;

TEST(GuideTextTest, StepsComeFromTheirNumbersOnlyInsideTheSixAndCountFromOne)
{
    // The last row has no bits set in its low 32, so a conversion that narrowed it to 32 bits
    // first would see 0 and wrongly return welcome.
    const std::pair<qint64, std::optional<VelmoGuideStep>> cases[] = {
        {-1, std::nullopt},
        {0, VelmoGuideStep::welcome},
        {1, VelmoGuideStep::tasks},
        {2, VelmoGuideStep::notes},
        {3, VelmoGuideStep::shortcuts},
        {4, VelmoGuideStep::connections},
        {5, VelmoGuideStep::ready},
        {6, std::nullopt},
        {qint64(1) << 40, std::nullopt},
    };
    for (const auto& [raw, step] : cases)
        EXPECT_EQ(guideStep(raw), step) << raw;
    // The counter is the step's number plus one: 0 reads "1 of 6" and 5 reads "6 of 6".
    EXPECT_EQ(guideStepCounter(VelmoGuideStep::welcome), QStringLiteral("1 of 6"));
    EXPECT_EQ(guideStepCounter(VelmoGuideStep::ready), QStringLiteral("6 of 6"));
}

TEST(GuideTextTest, EachStepOpensWithItsHeadingAndCarriesItsControlsInOrder)
{
    using Kind = GuideElement::Kind;
    const std::pair<VelmoGuideStep, std::vector<Kind>> cases[] = {
        {VelmoGuideStep::welcome, {Kind::heading, Kind::notchPreview, Kind::tip, Kind::tip}},
        {VelmoGuideStep::tasks, {Kind::heading, Kind::taskForm, Kind::tip, Kind::tip, Kind::tip}},
        {VelmoGuideStep::notes, {Kind::heading, Kind::tip, Kind::tip, Kind::tip}},
        {VelmoGuideStep::shortcuts,
         {Kind::heading, Kind::shortcutsToggle, Kind::note, Kind::tip, Kind::clipboardToggle, Kind::loginToggle,
          Kind::loginNote}},
        {VelmoGuideStep::connections,
         {Kind::heading, Kind::cloudAccount, Kind::tip, Kind::calendarTip, Kind::note, Kind::tip}},
        {VelmoGuideStep::ready, {Kind::heading, Kind::notchPreview, Kind::tip, Kind::tip, Kind::tip}},
    };
    // Gathers the kinds in the order they are listed, so a missing, extra or swapped element fails
    // the comparison.
    for (const auto& [step, kinds] : cases) {
        std::vector<Kind> found;
        for (const GuideElement& element : GuideText::elements(step)) {
            found.push_back(element.kind);
            // A tip always has a picture, a title and a detail.
            if (element.kind == Kind::tip) {
                EXPECT_FALSE(element.symbol.isEmpty() || element.title.isEmpty() || element.detail.isEmpty())
                    << element.title.toStdString();
            }
        }
        EXPECT_EQ(found, kinds) << rawValue(step);
    }
    EXPECT_EQ(GuideText::elements(VelmoGuideStep::welcome).front().title, QStringLiteral("One thing.\nAt a time."));
}

TEST(GuideTextTest, TheCalendarTipNamesEarlyAccessOnlyForTheClientVelmoOnceHadBuiltIn)
{
    // The build's own client ends in this suffix too, which shows that the ending alone does not
    // select the early-access text.
    const QString suffix = QStringLiteral(".apps.googleusercontent.com");
    const std::pair<const char*, std::pair<Json, QString>> cases[] = {
        {"no client", {Json::object(), GuideText::calendarOwnConnection}},
        {"the build's own client",
         {Json{{"VelmoGoogleClientID", ("123-own" + suffix).toStdString()}}, GuideText::calendarOwnConnection}},
        {"the early-access client",
         {Json{{"VelmoGoogleClientID", GoogleCalendarDefaults::retiredClientID().toStdString()}},
          GuideText::calendarEarlyAccess}},
    };
    for (const auto& [name, c] : cases)
        EXPECT_EQ(GuideText::calendarDetail(AppInfo(c.first)), c.second) << name;
}
