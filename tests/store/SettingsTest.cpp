/*
 * Checks how settings are read from JSON, written back, compared and described by the settings
 * table. The read checks parse a short JSON text, pass it to readSettings and compare whole
 * records where they can, so a change to a neighbouring field fails too. Two baselines matter:
 * Settings() is the fresh record, while missingEverything() is what an object without keys reads
 * as. The table checks walk forEachSetting, whose specs carry a key's name, member, fresh value,
 * fallback and range. The tests share no mutable state and need no order.
 */
#include "store/Settings.h"
#include "store/SettingsTable.h"

#include "QtPrinters.h"
#include "SettingsKeyOrder.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <type_traits>

using namespace velmo;

namespace {

Json parsedSettings(const char* text)
{
    return json::parse(QByteArray(text));
}

// What a settings object without any key reads as: the fresh record except for the two
// keys whose fallback differs from their fresh value.
Settings missingEverything()
{
    // The fresh values of these two are 0 and false, yet a missing key reads as 1 and true. Both
    // baselines have to be kept apart: using Settings() where a key is absent would expect the
    // wrong values.
    Settings s;
    s.onboardingVersion = 1;
    s.captureShortcutsEnabled = true;
    return s;
}

// These keys reject a value of the wrong type with an error instead of falling back. The other
// booleans are lenient: captureShortcutsEnabled given 0 and showNotchEyes given "no" both read as
// true.
const char* const sixStrictBooleans[] = {
    "showElapsed", "showLabels", "clipboardEnabled", "launchAtLogin", "loginItemSetupComplete", "taskPinEnabled"};

} // namespace

TEST(SettingsTest, AnEmptyObjectReadsAsTheFallbacks)
{
    const Settings s = readSettings(parsedSettings("{}"));
    EXPECT_EQ(s, missingEverything());
    EXPECT_EQ(s.onboardingVersion, 1);
    EXPECT_TRUE(s.captureShortcutsEnabled);
    // Guards the difference itself: if the fallbacks ever became equal to the fresh values, the
    // comparison above could no longer tell the two records apart.
    EXPECT_NE(s, Settings());
}

TEST(SettingsTest, EachKeyFallsBackOrIsClampedOnItsOwn)
{
    struct Case {
        const char* json;
        // An empty lambda therefore means that the value in the JSON was ignored and the fallback
        // stayed.
        std::function<void(Settings&)> expect; // applied to the record of an empty object
    };
    // A number outside its range moves to the nearest bound, while a value of the wrong kind gives
    // the fallback. For idleMinutes, with range 1 to 60 and fallback 5, 0 reads as 1 and 90 as 60,
    // but "10" and 7.5 read as 5. 7.0 counts as an integer because it has no fraction. Enumeration
    // names are case-sensitive: "Glass" falls back to black.
    const Case cases[] = {
        {R"({"idleMinutes":0})", [](Settings& s) { s.idleMinutes = 1; }},
        {R"({"idleMinutes":90})", [](Settings& s) { s.idleMinutes = 60; }},
        {R"({"idleMinutes":"10"})", [](Settings& s) { s.idleMinutes = 5; }},
        {R"({"idleMinutes":7.5})", [](Settings& s) { s.idleMinutes = 5; }},
        {R"({"idleMinutes":7.0})", [](Settings& s) { s.idleMinutes = 7; }},
        {R"({"idleMinutes":1e30})", [](Settings& s) { s.idleMinutes = 5; }}, // no integer at all
        {R"({"idleMinutes":-9223372036854775807})", [](Settings& s) { s.idleMinutes = 1; }},
        {R"({"hoverDismissDelay":0.1})", [](Settings& s) { s.hoverDismissDelay = 0.18; }},
        {R"({"hoverDismissDelay":5})", [](Settings& s) { s.hoverDismissDelay = 3; }},
        {R"({"hoverDismissDelay":1})", [](Settings& s) { s.hoverDismissDelay = 1; }},
        {R"({"hoverDismissDelay":"1"})", [](Settings& s) { s.hoverDismissDelay = 0.35; }},
        {R"({"hoverDismissDelay":null})", [](Settings& s) { s.hoverDismissDelay = 0.35; }},
        {R"({"taskCustomRed":-0.5})", [](Settings& s) { s.taskCustomRed = 0; }},
        {R"({"taskCustomRed":1.7})", [](Settings& s) { s.taskCustomRed = 1; }},
        {R"({"taskCustomRed":"0.5"})", [](Settings& s) { s.taskCustomRed = 0.12; }},
        {R"({"taskCustomGreen":0.25,"taskCustomBlue":true})",
         [](Settings& s) {
             // The keys are judged separately: the valid green is kept although blue, a boolean,
             // falls back to 0.12.
             s.taskCustomGreen = 0.25;
             s.taskCustomBlue = 0.12;
         }},
        {R"({"taskCustomBlue":1})", [](Settings& s) { s.taskCustomBlue = 1; }},
        {R"({"onboardingStep":-3})", [](Settings& s) { s.onboardingStep = 0; }},
        {R"({"onboardingStep":9})", [](Settings& s) { s.onboardingStep = 5; }},
        {R"({"onboardingStep":3})", [](Settings& s) { s.onboardingStep = 3; }},
        {R"({"onboardingVersion":0})", [](Settings& s) { s.onboardingVersion = 0; }},
        {R"({"onboardingVersion":7})", [](Settings& s) { s.onboardingVersion = 7; }}, // no range
        {R"({"onboardingVersion":"0"})", [](Settings& s) { s.onboardingVersion = 1; }},
        {R"({"captureShortcutsEnabled":false})", [](Settings& s) { s.captureShortcutsEnabled = false; }},
        {R"({"captureShortcutsEnabled":0})", [](Settings& s) { s.captureShortcutsEnabled = true; }},
        {R"({"appBackdrop":"Glass"})", [](Settings& s) { s.appBackdrop = AppBackdrop::black; }},
        {R"({"appBackdrop":"glass"})", [](Settings& s) { s.appBackdrop = AppBackdrop::glass; }},
        {R"({"taskBackdrop":"matchDesktop"})", [](Settings& s) { s.taskBackdrop = TaskBackdrop::matchDesktop; }},
        {R"({"taskBackdrop":"custom"})", [](Settings& s) { s.taskBackdrop = TaskBackdrop::custom; }},
        {R"({"taskBackdrop":"matchdesktop"})", [](Settings& s) { s.taskBackdrop = TaskBackdrop::black; }},
        {R"({"notchSecondClick":"menu"})", [](Settings& s) { s.notchSecondClick = NotchClickAction::menu; }},
        {R"({"notchFirstClick":"hidden","notchThirdClick":"task"})",
         [](Settings& s) {
             s.notchFirstClick = NotchClickAction::hidden;
             s.notchThirdClick = NotchClickAction::task;
         }},
        {R"({"notchThirdClick":2})", [](Settings& s) { s.notchThirdClick = NotchClickAction::hidden; }},
        {R"({"clipboardEnabled":null})", [](Settings& s) { s.clipboardEnabled = true; }},
        {R"({"clipboardEnabled":false})", [](Settings& s) { s.clipboardEnabled = false; }},
        {R"({"showElapsed":true,"showLabels":true,"launchAtLogin":false,"loginItemSetupComplete":true,
             "taskPinEnabled":false})",
         [](Settings& s) {
             // Five of the strict booleans with valid values; clipboardEnabled, the sixth, has its
             // own rows above.
             s.showElapsed = true;
             s.showLabels = true;
             s.launchAtLogin = false;
             s.loginItemSetupComplete = true;
             s.taskPinEnabled = false;
         }},
        {R"({"showNotchEyes":"no"})", [](Settings& s) { s.showNotchEyes = true; }},
        {R"({"showNotchEyes":false})", [](Settings& s) { s.showNotchEyes = false; }},
        {R"({"keepOpenWhileEditing":1,"startNextAutomatically":"false","pauseWhenIdle":[]})", [](Settings&) {}},
        {R"({"keepOpenWhileEditing":true,"startNextAutomatically":false,"pauseWhenIdle":true})",
         [](Settings& s) {
             s.keepOpenWhileEditing = true;
             s.startNextAutomatically = false;
             s.pauseWhenIdle = true;
         }},
        {R"({"clipboardExpiryDays":-7})", [](Settings& s) { s.clipboardExpiryDays = 0; }},
        {R"({"clipboardExpiryDays":400})", [](Settings& s) { s.clipboardExpiryDays = 400; }},
        {R"({"clipboardExpiryDays":2.5})", [](Settings& s) { s.clipboardExpiryDays = 0; }},
        {R"({"openAIModel":""})", [](Settings& s) { s.openAIModel = QString(); }},
        {R"({"openAIModel":"  GPT-X  "})", [](Settings& s) { s.openAIModel = QStringLiteral("  GPT-X  "); }},
        {R"({"openAIModel":5})", [](Settings&) {}},
        {R"({"excludedClipboardApps":["org.keepassxc.KeePassXC"," Foo ","org.keepassxc.KeePassXC"]})",
         [](Settings& s) {
             // The list is kept as it stands, with the spaces around Foo and the repeated entry.
             // The next row shows the other rule: a single element that is not a string discards
             // the whole list, not just that element.
             s.excludedClipboardApps = {"org.keepassxc.KeePassXC", " Foo ", "org.keepassxc.KeePassXC"};
         }},
        {R"({"excludedClipboardApps":["a",1]})", [](Settings&) {}},
        {R"({"excludedClipboardApps":"a"})", [](Settings&) {}},
        {R"({"unknownKey":{"deep":[1,2]},"idleMinutes":12})", [](Settings& s) { s.idleMinutes = 12; }},
    };
    for (const Case& c : cases) {
        // A new baseline for each row keeps one row's expected changes out of the next.
        Settings expected = missingEverything();
        c.expect(expected);
        EXPECT_EQ(readSettings(parsedSettings(c.json)), expected) << c.json;
    }
}

TEST(SettingsTest, TheSixOptionalBooleansAcceptOnlyABooleanOrNull)
{
    const char* badValues[] = {"\"true\"", "1", "0", "[]", "{}", "\"\""};
    for (const char* key : sixStrictBooleans) {
        for (const char* bad : badValues) {
            // The valid idleMinutes beside the bad key shows that one bad strict boolean fails the
            // whole read, rather than yielding a record with the remaining keys.
            Json j = parsedSettings(R"({"idleMinutes":10})");
            j[key] = parsedSettings(bad);
            EXPECT_THROW(readSettings(j), JsonError) << key << " = " << bad;
        }
        // Null counts as a missing key here, so the result is the full fallback record and not an
        // error.
        Json j = Json::object();
        j[key] = nullptr;
        EXPECT_EQ(readSettings(j), missingEverything()) << key;
    }
}

TEST(SettingsTest, OnlyAnObjectIsReadable)
{
    // Null is accepted as the value of a strict boolean, but not in place of the settings object
    // itself.
    for (const char* text : {"[]", "\"settings\"", "null", "5", "true"})
        EXPECT_THROW(readSettings(parsedSettings(text)), JsonError) << text;
}

TEST(SettingsTest, WritesAll26KeysInTheirOrder)
{
    const Json j = toJson(Settings());
    std::vector<std::string> keys;
    for (const auto& [key, value] : j.items())
        keys.push_back(key);
    // Comparing whole vectors catches a missing, an extra and a misplaced key alike.
    EXPECT_EQ(keys, settingsKeyOrder());

    // The dumped text carries them in the same order.
    const QByteArray text = json::dump(j);
    // Each search starts where the previous key was found. A key written too early is not found
    // from there, indexOf returns -1 and the assertion stops the test.
    qsizetype at = 0;
    for (const std::string& key : settingsKeyOrder()) {
        // The quotes and the colon belong to the pattern so that only a complete key matches, not
        // a value or part of a longer name.
        const qsizetype found = text.indexOf(QByteArray::fromStdString("\"" + key + "\":"), at);
        ASSERT_GE(found, at) << key;
        at = found;
    }
}

TEST(SettingsTest, WritesEachKeyWithItsJsonType)
{
    Settings s;
    s.excludedClipboardApps = {QStringLiteral("org.example.Vault")};
    s.taskBackdrop = TaskBackdrop::matchDesktop;
    const Json j = toJson(s);
    // The JSON type tells 5 from 5.0, so an integer setting written as a floating-point number
    // would fail here even though its value is equal.
    for (const char* key : {"onboardingVersion", "onboardingStep", "idleMinutes", "clipboardExpiryDays"})
        EXPECT_TRUE(j[key].is_number_integer()) << key;
    for (const char* key : {"taskCustomRed", "taskCustomGreen", "taskCustomBlue", "hoverDismissDelay"})
        EXPECT_TRUE(j[key].is_number_float()) << key;
    EXPECT_EQ(j["taskBackdrop"], "matchDesktop");
    EXPECT_EQ(j["appBackdrop"], "black");
    EXPECT_EQ(j["notchFirstClick"], "menu");
    EXPECT_EQ(j["notchSecondClick"], "task");
    EXPECT_EQ(j["notchThirdClick"], "hidden");
    EXPECT_EQ(j["excludedClipboardApps"], Json::array({"org.example.Vault"}));
    EXPECT_EQ(j["showNotchEyes"], true);
}

TEST(SettingsTest, TheFreshRecordRoundTripsUnchanged)
{
    const Settings fresh;
    // Goes through text and not just through the Json object, so the dump and the parser are
    // covered as well. The fresh 0 and false survive only because the writer stores them
    // explicitly; if it left them out, reading would return 1 and true.
    const Settings read = readSettings(json::parse(json::dump(toJson(fresh))));
    EXPECT_EQ(read, fresh);
    EXPECT_EQ(read.onboardingVersion, 0);
    EXPECT_FALSE(read.captureShortcutsEnabled);
}

TEST(SettingsTest, EveryChangedFieldRoundTrips)
{
    // The numbers stay inside their ranges, for example 42 within 1 to 60 and 2.75 within 0.18 to
    // 3, because reading would clamp others and break the equality.
    Settings s;
    s.onboardingVersion = 1;
    s.onboardingStep = 4;
    s.captureShortcutsEnabled = true;
    s.showElapsed = true;
    s.showLabels = true;
    s.clipboardEnabled = false;
    s.launchAtLogin = false;
    s.loginItemSetupComplete = true;
    s.taskPinEnabled = false;
    s.showNotchEyes = false;
    s.notchFirstClick = NotchClickAction::hidden;
    s.notchSecondClick = NotchClickAction::menu;
    s.notchThirdClick = NotchClickAction::task;
    s.taskBackdrop = TaskBackdrop::custom;
    s.appBackdrop = AppBackdrop::glass;
    s.openAIModel = QStringLiteral("gpt-test");
    s.hoverDismissDelay = 2.75;
    s.keepOpenWhileEditing = true;
    s.startNextAutomatically = false;
    s.pauseWhenIdle = true;
    s.idleMinutes = 42;
    s.clipboardExpiryDays = 30;
    s.excludedClipboardApps = {QStringLiteral("a"), QStringLiteral("b")};
    // 0.1, 0.2 and 0.3 have no exact binary form, so the exact comparison also requires the dump
    // to print enough digits to restore the same double.
    s.taskCustomRed = 0.1;
    s.taskCustomGreen = 0.2;
    s.taskCustomBlue = 0.3;
    EXPECT_EQ(readSettings(json::parse(json::dump(toJson(s)))), s);
}

TEST(SettingsTest, NumbersThatAreNotFiniteCannotBeWritten)
{
    Settings s;
    s.taskCustomGreen = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(json::dump(toJson(s)), JsonError);
    // Resets the NaN first, so that the second throw can only come from the infinity.
    s = Settings();
    s.hoverDismissDelay = std::numeric_limits<double>::infinity();
    EXPECT_THROW(json::dump(toJson(s)), JsonError);
}

TEST(SettingsTest, TheTableHoldsEveryKeyOnceInTheWrittenOrder)
{
    std::vector<std::string> names;
    int position = 0;
    // The lambda is generic because the specs differ in type with the type of their member.
    forEachSetting([&](const auto& spec) {
        names.push_back(spec.name());
        // The key's enumeration value follows the written order too.
        EXPECT_EQ(int(spec.key), position++) << spec.name();
    });
    EXPECT_EQ(names, settingsKeyOrder());

    // The fresh record and the fallbacks come from the table, and match what a user meets.
    Settings fallbacks;
    // Fills every member the table knows through its member pointer. A wrong fallback in the table
    // shows up as a difference from the record built by hand.
    forEachSetting([&](const auto& spec) { fallbacks.*spec.member = spec.fallback(); });
    EXPECT_EQ(fallbacks, missingEverything());
}

TEST(SettingsTest, ReadNumbersAreClampedToTheTablesRangeAndWrittenAsTheyAre)
{
    forEachSetting([](const auto& spec) {
        using T = std::decay_t<decltype(spec.fresh)>;
        // bool is an arithmetic type too and has to be excluded by name, since it has no range to
        // step over.
        if constexpr (std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) {
            // Steps just outside a bound. For idleMinutes the values tried are 0, which reads as
            // 1, and 61, which reads as 60.
            const T step = std::is_integral_v<T> ? T(1) : T(0.5);
            // Either bound may be absent: onboardingVersion accepts 7 as it is, and such a key
            // skips the check for the bound it lacks.
            if (spec.minimum) {
                Json j = Json::object();
                j[spec.name()] = *spec.minimum - step;
                EXPECT_EQ(readSettings(j).*spec.member, *spec.minimum) << spec.name();
            }
            if (spec.maximum) {
                Json j = Json::object();
                j[spec.name()] = *spec.maximum + step;
                EXPECT_EQ(readSettings(j).*spec.member, *spec.maximum) << spec.name();
            }
            // The writer keeps what the record holds; only reading clamps.
            Settings s;
            // Goes past the maximum where there is one, so idleMinutes holds 61 and must be
            // written as 61. Without a maximum, the fresh value plus the step is used.
            s.*spec.member = spec.maximum.value_or(spec.fresh) + step;
            EXPECT_EQ(toJson(s)[spec.name()], s.*spec.member) << spec.name();
        }
    });
}

TEST(SettingsTest, ChangedSettingsNamesTheDifferingKeysInOrder)
{
    Settings before;
    Settings after = before;
    EXPECT_TRUE(changedSettings(before, after).empty());
    // The fields are changed in an order other than the expected one, so the result has to come
    // from the key order, not from the order of assignment.
    after.excludedClipboardApps = {QStringLiteral("org.example.Vault")};
    after.onboardingStep = 2;
    after.appBackdrop = AppBackdrop::glass;
    EXPECT_EQ(changedSettings(before, after),
              (std::vector<SettingKey>{SettingKey::onboardingStep, SettingKey::appBackdrop,
                                       SettingKey::excludedClipboardApps}));
}
