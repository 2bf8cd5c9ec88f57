#include "Settings.h"

#include "common/JsonTreeBuilder.h"

#include <algorithm>
#include <cmath>

namespace velmo {

using namespace json;

QString enumValue(TaskBackdrop v)
{
    switch (v) {
    case TaskBackdrop::black: return QStringLiteral("black");
    case TaskBackdrop::matchDesktop: return QStringLiteral("matchDesktop");
    case TaskBackdrop::custom: return QStringLiteral("custom");
    }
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

namespace {

// Reads a key of a type, or gives the fallback for any failure at all.
template <class T, class Read>
T tolerant(const Json& o, const char* key, T fallback, Read read)
{
    try {
        const Json* v = find(o, key);
        return v ? read(*v) : fallback;
    } catch (const JsonError&) {
        return fallback;
    }
}

template <class E>
E tolerantEnum(const Json& o, const char* key, E fallback, std::initializer_list<E> values)
{
    return tolerant(o, key, fallback, [&](const Json& v) {
        const QString text = toString(v);
        for (E e : values)
            if (enumValue(e) == text)
                return e;
        return fallback;
    });
}

// The six keys that accept only a Boolean, null or nothing.
bool optionalBool(const Json& o, const char* key, bool fallback)
{
    return readOptionalBool(o, key).value_or(fallback);
}

} // namespace

Settings readSettings(const Json& o)
{
    if (!o.is_object())
        throw JsonError("settings must be an object");
    Settings s;
    const auto asInt = [](const Json& v) { return toInt(v); };
    const auto asBool = [](const Json& v) { return toBool(v); };
    const auto asDouble = [](const Json& v) { return toDouble(v); };
    const std::initializer_list<NotchClickAction> clicks = {NotchClickAction::menu, NotchClickAction::task,
                                                            NotchClickAction::hidden};

    s.onboardingVersion = tolerant<qint64>(o, "onboardingVersion", 1, asInt);
    s.onboardingStep = std::clamp<qint64>(tolerant<qint64>(o, "onboardingStep", 0, asInt), 0, 5);
    s.captureShortcutsEnabled = tolerant(o, "captureShortcutsEnabled", true, asBool);
    s.showElapsed = optionalBool(o, "showElapsed", false);
    s.showLabels = optionalBool(o, "showLabels", false);
    s.clipboardEnabled = optionalBool(o, "clipboardEnabled", true);
    s.launchAtLogin = optionalBool(o, "launchAtLogin", true);
    s.loginItemSetupComplete = optionalBool(o, "loginItemSetupComplete", false);
    s.taskPinEnabled = optionalBool(o, "taskPinEnabled", true);
    s.showNotchEyes = tolerant(o, "showNotchEyes", true, asBool);
    s.notchFirstClick = tolerantEnum(o, "notchFirstClick", NotchClickAction::menu, clicks);
    s.notchSecondClick = tolerantEnum(o, "notchSecondClick", NotchClickAction::task, clicks);
    s.notchThirdClick = tolerantEnum(o, "notchThirdClick", NotchClickAction::hidden, clicks);
    s.taskBackdrop = tolerantEnum(o, "taskBackdrop", TaskBackdrop::black,
                                  {TaskBackdrop::black, TaskBackdrop::matchDesktop, TaskBackdrop::custom});
    s.appBackdrop = tolerantEnum(o, "appBackdrop", AppBackdrop::black, {AppBackdrop::black, AppBackdrop::glass});
    s.openAIModel =
        tolerant<QString>(o, "openAIModel", QStringLiteral("gpt-5-mini"), [](const Json& v) { return toString(v); });
    s.hoverDismissDelay = tolerant(o, "hoverDismissDelay", 0.35, asDouble);
    if (std::isfinite(s.hoverDismissDelay))
        s.hoverDismissDelay = std::clamp(s.hoverDismissDelay, 0.18, 3.0);
    else
        s.hoverDismissDelay = 0.35;
    s.keepOpenWhileEditing = tolerant(o, "keepOpenWhileEditing", false, asBool);
    s.startNextAutomatically = tolerant(o, "startNextAutomatically", true, asBool);
    s.pauseWhenIdle = tolerant(o, "pauseWhenIdle", false, asBool);
    s.idleMinutes = std::clamp<qint64>(tolerant<qint64>(o, "idleMinutes", 5, asInt), 1, 60);
    s.clipboardExpiryDays = std::max<qint64>(tolerant<qint64>(o, "clipboardExpiryDays", 0, asInt), 0);
    s.excludedClipboardApps =
        tolerant<QStringList>(o, "excludedClipboardApps", {}, [](const Json& v) { return toStringList(v); });
    const auto colour = [&](const char* key) {
        const double c = tolerant(o, key, 0.12, asDouble);
        return std::isfinite(c) ? std::clamp(c, 0.0, 1.0) : 0.12;
    };
    s.taskCustomRed = colour("taskCustomRed");
    s.taskCustomGreen = colour("taskCustomGreen");
    s.taskCustomBlue = colour("taskCustomBlue");
    return s;
}

void write(JsonWriter& out, const Settings& s)
{
    const auto enumeration = [&](const char* key, const QString& value) {
        out.key(key);
        out.string(value);
    };
    out.beginObject();
    out.key("onboardingVersion");
    out.integer(s.onboardingVersion);
    out.key("onboardingStep");
    out.integer(s.onboardingStep);
    out.key("captureShortcutsEnabled");
    out.boolean(s.captureShortcutsEnabled);
    out.key("showElapsed");
    out.boolean(s.showElapsed);
    out.key("showLabels");
    out.boolean(s.showLabels);
    out.key("clipboardEnabled");
    out.boolean(s.clipboardEnabled);
    out.key("launchAtLogin");
    out.boolean(s.launchAtLogin);
    out.key("loginItemSetupComplete");
    out.boolean(s.loginItemSetupComplete);
    out.key("taskPinEnabled");
    out.boolean(s.taskPinEnabled);
    out.key("showNotchEyes");
    out.boolean(s.showNotchEyes);
    enumeration("notchFirstClick", enumValue(s.notchFirstClick));
    enumeration("notchSecondClick", enumValue(s.notchSecondClick));
    enumeration("notchThirdClick", enumValue(s.notchThirdClick));
    enumeration("taskBackdrop", enumValue(s.taskBackdrop));
    enumeration("appBackdrop", enumValue(s.appBackdrop));
    out.key("openAIModel");
    out.string(s.openAIModel);
    out.key("taskCustomRed");
    out.number(s.taskCustomRed);
    out.key("taskCustomGreen");
    out.number(s.taskCustomGreen);
    out.key("taskCustomBlue");
    out.number(s.taskCustomBlue);
    out.key("hoverDismissDelay");
    out.number(s.hoverDismissDelay);
    out.key("keepOpenWhileEditing");
    out.boolean(s.keepOpenWhileEditing);
    out.key("startNextAutomatically");
    out.boolean(s.startNextAutomatically);
    out.key("pauseWhenIdle");
    out.boolean(s.pauseWhenIdle);
    out.key("idleMinutes");
    out.integer(s.idleMinutes);
    out.key("clipboardExpiryDays");
    out.integer(s.clipboardExpiryDays);
    out.key("excludedClipboardApps");
    writeStringList(out, s.excludedClipboardApps);
    out.endObject();
}

Json toJson(const Settings& s)
{
    return tree([&](JsonWriter& w) { write(w, s); });
}

} // namespace velmo
