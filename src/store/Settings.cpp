/*
 * Converts the settings to and from JSON and compares two records of them. Nearly everything walks
 * the table of forEachSetting, so the fresh values, the reader, the writer and the list of changes
 * share one order and one set of members. The table's member pointers select the field, and its
 * value type selects at compile time how the value is read and written. Only the spellings of keys
 * and choices are kept here, as switches.
 */
#include "Settings.h"

#include "SettingsTable.h"
#include "common/JsonTreeBuilder.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

namespace velmo {

using namespace json;

// These spellings are the file format: writeValue stores them and readValue compares against them.
// Changing one makes files that hold the old spelling read as the fallback.
QString enumValue(TaskBackdrop v)
{
    switch (v) {
    case TaskBackdrop::black: return QStringLiteral("black");
    case TaskBackdrop::matchDesktop: return QStringLiteral("matchDesktop");
    case TaskBackdrop::custom: return QStringLiteral("custom");
    }
    // Reached only by a value that is none of the enumerators.
    return {};
}

QString enumValue(AppBackdrop v)
{
    switch (v) {
    case AppBackdrop::black: return QStringLiteral("black");
    case AppBackdrop::glass: return QStringLiteral("glass");
    }
    return {};
}

QString enumValue(NotchClickAction v)
{
    switch (v) {
    case NotchClickAction::menu: return QStringLiteral("menu");
    case NotchClickAction::task: return QStringLiteral("task");
    case NotchClickAction::hidden: return QStringLiteral("hidden");
    }
    return {};
}

// The result is a string literal, so the pointer stays valid for the whole run.
const char* settingName(SettingKey key)
{
    using K = SettingKey;
    switch (key) {
    case K::onboardingVersion: return "onboardingVersion";
    case K::onboardingStep: return "onboardingStep";
    case K::captureShortcutsEnabled: return "captureShortcutsEnabled";
    case K::showElapsed: return "showElapsed";
    case K::showLabels: return "showLabels";
    case K::clipboardEnabled: return "clipboardEnabled";
    case K::launchAtLogin: return "launchAtLogin";
    case K::loginItemSetupComplete: return "loginItemSetupComplete";
    case K::taskPinEnabled: return "taskPinEnabled";
    case K::showNotchEyes: return "showNotchEyes";
    case K::notchFirstClick: return "notchFirstClick";
    case K::notchSecondClick: return "notchSecondClick";
    case K::notchThirdClick: return "notchThirdClick";
    case K::taskBackdrop: return "taskBackdrop";
    case K::appBackdrop: return "appBackdrop";
    case K::openAIModel: return "openAIModel";
    case K::taskCustomRed: return "taskCustomRed";
    case K::taskCustomGreen: return "taskCustomGreen";
    case K::taskCustomBlue: return "taskCustomBlue";
    case K::hoverDismissDelay: return "hoverDismissDelay";
    case K::keepOpenWhileEditing: return "keepOpenWhileEditing";
    case K::startNextAutomatically: return "startNextAutomatically";
    case K::pauseWhenIdle: return "pauseWhenIdle";
    case K::idleMinutes: return "idleMinutes";
    case K::clipboardExpiryDays: return "clipboardExpiryDays";
    case K::excludedClipboardApps: return "excludedClipboardApps";
    }
    return "";
}

// The number, Boolean and choice fields have no initializers in the class, so a field without a
// row in the table would be left indeterminate.
Settings::Settings()
{
    forEachSetting([this](const auto& spec) { this->*spec.member = spec.fresh; });
}

// Walking the table gives the keys in the written order, each at most once; equal records give an
// empty list.
std::vector<SettingKey> changedSettings(const Settings& before, const Settings& after)
{
    std::vector<SettingKey> changed;
    forEachSetting([&](const auto& spec) {
        if (!(before.*spec.member == after.*spec.member))
            changed.push_back(spec.key);
    });
    return changed;
}

namespace {

// Reads a key of a type, or gives the fallback for any failure at all.
template <class T, class Read>
T tolerant(const Json& o, const char* key, T fallback, Read read)
{
    // A missing key and a JsonError from read end the same way, in the fallback.
    try {
        const Json* v = find(o, key);
        return v ? read(*v) : fallback;
    } catch (const JsonError&) {
        return fallback;
    }
}

// Reads one setting by its row in the table. The fallback is the row's missing value if it has
// one, else its fresh value. Only a strict Boolean can let a JsonError out; the other branches go
// through tolerant.
template <class T>
T readValue(const Json& o, const SettingSpec<T>& spec)
{
    const char* const key = spec.name();
    const T fallback = spec.fallback();
    if constexpr (std::is_same_v<T, bool>) {
        // The strict ones accept only a Boolean, null or nothing.
        if (spec.strict)
            return readOptionalBool(o, key).value_or(fallback);
        return tolerant(o, key, fallback, [](const Json& v) { return toBool(v); });
    } else if constexpr (std::is_same_v<T, qint64>) {
        // A range pulls a value in rather than rejecting it: with 1 to 60 for idleMinutes, 90
        // reads as 60 and 0 as 1. A bound the table leaves out becomes the type's own limit, so
        // clipboardExpiryDays turns -3 into 0 but has no upper limit.
        const qint64 read = tolerant(o, key, fallback, [](const Json& v) { return qint64(toInt(v)); });
        return std::clamp(read, spec.minimum.value_or(std::numeric_limits<qint64>::min()),
                          spec.maximum.value_or(std::numeric_limits<qint64>::max()));
    } else if constexpr (std::is_same_v<T, double>) {
        const double read = tolerant(o, key, fallback, [](const Json& v) { return toDouble(v); });
        // This has to come before the clamp, which would turn an infinity into a bound and let a
        // NaN through, since every comparison with NaN is false.
        if (!std::isfinite(read))
            return fallback;
        return std::clamp(read, spec.minimum.value_or(-std::numeric_limits<double>::max()),
                          spec.maximum.value_or(std::numeric_limits<double>::max()));
    } else if constexpr (std::is_same_v<T, QString>) {
        return tolerant(o, key, fallback, [](const Json& v) { return toString(v); });
    } else if constexpr (std::is_same_v<T, QStringList>) {
        return tolerant(o, key, fallback, [](const Json& v) { return toStringList(v); });
    } else {
        // A choice: one of its values spelled exactly.
        return tolerant(o, key, fallback, [&](const Json& v) {
            // The T{} below only picks the overload of settingChoices; its value is not used. The
            // comparison is case-sensitive: "glass" gives AppBackdrop::glass, while "Glass"
            // matches nothing and gives the fallback.
            const QString text = toString(v);
            for (const T choice : settingChoices(T{})) {
                if (enumValue(choice) == text)
                    return choice;
            }
            return fallback;
        });
    }
}

// The last branch takes every type not named before it, so a new choice type needs only an
// enumValue overload here, and a settingChoices overload for reading.
template <class T>
void writeValue(JsonWriter& out, const T& value)
{
    if constexpr (std::is_same_v<T, bool>)
        out.boolean(value);
    else if constexpr (std::is_same_v<T, qint64>)
        out.integer(value);
    else if constexpr (std::is_same_v<T, double>)
        out.number(value);
    else if constexpr (std::is_same_v<T, QString>)
        out.string(value);
    else if constexpr (std::is_same_v<T, QStringList>)
        writeStringList(out, value);
    else
        out.string(enumValue(value));
}

} // namespace

// Every field is overwritten, so the fresh values of the new record do not survive a missing key:
// an empty object gives onboardingVersion 1, though a new record has 0.
Settings readSettings(const Json& o)
{
    if (!o.is_object())
        throw JsonError("settings must be an object");
    Settings s;
    forEachSetting([&](const auto& spec) { s.*spec.member = readValue(o, spec); });
    return s;
}

// Writes every setting, even one at its fresh value. Leaving those out would change them on
// reading: a fresh onboardingVersion of 0 would come back as 1.
void write(JsonWriter& out, const Settings& s)
{
    out.beginObject();
    forEachSetting([&](const auto& spec) {
        out.key(spec.name());
        writeValue(out, s.*spec.member);
    });
    out.endObject();
}

Json toJson(const Settings& s)
{
    return tree([&](JsonWriter& w) { write(w, s); });
}

} // namespace velmo
