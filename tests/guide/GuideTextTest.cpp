#include "guide/GuideText.h"
#include "guide/GuideStep.h"

#include "calendar/GoogleCalendarDefaults.h"
#include "platform/AppInfo.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace velmo;

TEST(GuideTextTest, StepsComeFromTheirNumbersOnlyInsideTheSixAndCountFromOne)
{
    const std::pair<qint64, std::optional<GuideStep>> cases[] = {
        {-1, std::nullopt},    {0, GuideStep::welcome},   {1, GuideStep::tasks},
        {2, GuideStep::notes}, {3, GuideStep::shortcuts}, {4, GuideStep::connections},
        {5, GuideStep::ready}, {6, std::nullopt},         {qint64(1) << 40, std::nullopt},
    };
    for (const auto& [raw, step] : cases)
        EXPECT_EQ(guideStep(raw), step) << raw;
    EXPECT_EQ(guideStepCounter(GuideStep::welcome), QStringLiteral("1 of 6"));
    EXPECT_EQ(guideStepCounter(GuideStep::ready), QStringLiteral("6 of 6"));
}

TEST(GuideTextTest, EachStepOpensWithItsHeadingAndCarriesItsControlsInOrder)
{
    using Kind = GuideElement::Kind;
    const std::pair<GuideStep, std::vector<Kind>> cases[] = {
        {GuideStep::welcome, {Kind::heading, Kind::notchPreview, Kind::tip, Kind::tip}},
        {GuideStep::tasks, {Kind::heading, Kind::taskForm, Kind::tip, Kind::tip, Kind::tip}},
        {GuideStep::notes, {Kind::heading, Kind::tip, Kind::tip, Kind::tip}},
        {GuideStep::shortcuts,
         {Kind::heading, Kind::shortcutsToggle, Kind::note, Kind::tip, Kind::clipboardToggle, Kind::loginToggle,
          Kind::loginNote}},
        {GuideStep::connections,
         {Kind::heading, Kind::cloudAccount, Kind::tip, Kind::calendarTip, Kind::note, Kind::tip}},
        {GuideStep::ready, {Kind::heading, Kind::notchPreview, Kind::tip, Kind::tip, Kind::tip}},
    };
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
    EXPECT_EQ(GuideText::elements(GuideStep::welcome).front().title, QStringLiteral("One thing.\nAt a time."));
}

TEST(GuideTextTest, TheCalendarTipNamesEarlyAccessOnlyForTheClientVelmoOnceHadBuiltIn)
{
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
