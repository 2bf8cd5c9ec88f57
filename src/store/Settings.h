#pragma once

#include "common/Json.h"

#include <QString>
#include <QStringList>

namespace velmo {

enum class TaskBackdrop { black, matchDesktop, custom };
enum class AppBackdrop { black, glass };
enum class NotchClickAction { menu, task, hidden };

QString enumValue(TaskBackdrop value);
QString enumValue(AppBackdrop value);
QString enumValue(NotchClickAction value);

// One value per setting, spelled as its key in the state file, in the order it is written.
enum class SettingKey {
    onboardingVersion,
    onboardingStep,
    captureShortcutsEnabled,
    showElapsed,
    showLabels,
    clipboardEnabled,
    launchAtLogin,
    loginItemSetupComplete,
    taskPinEnabled,
    showNotchEyes,
    notchFirstClick,
    notchSecondClick,
    notchThirdClick,
    taskBackdrop,
    appBackdrop,
    openAIModel,
    taskCustomRed,
    taskCustomGreen,
    taskCustomBlue,
    hoverDismissDelay,
    keepOpenWhileEditing,
    startNextAutomatically,
    pauseWhenIdle,
    idleMinutes,
    clipboardExpiryDays,
    excludedClipboardApps,
};

// The key as the state file spells it.
const char* settingName(SettingKey key);

// The user's preferences, kept in the state file. A new record holds every setting's fresh
// value; those values, the readers' fallbacks and the ranges are in SettingsTable.h.
struct Settings {
    Settings();

    qint64 onboardingVersion;
    qint64 onboardingStep;
    bool captureShortcutsEnabled;
    bool showElapsed;
    bool showLabels;
    bool clipboardEnabled;
    bool launchAtLogin;
    bool loginItemSetupComplete;
    bool taskPinEnabled;
    bool showNotchEyes;
    NotchClickAction notchFirstClick;
    NotchClickAction notchSecondClick;
    NotchClickAction notchThirdClick;
    TaskBackdrop taskBackdrop;
    AppBackdrop appBackdrop;
    QString openAIModel;
    double hoverDismissDelay;
    bool keepOpenWhileEditing;
    bool startNextAutomatically;
    bool pauseWhenIdle;
    qint64 idleMinutes;
    qint64 clipboardExpiryDays;
    QStringList excludedClipboardApps;
    double taskCustomRed;
    double taskCustomGreen;
    double taskCustomBlue;

    bool operator==(const Settings&) const = default;
};

// The settings whose values differ between the two records, in their written order.
std::vector<SettingKey> changedSettings(const Settings& before, const Settings& after);

// All 26 keys, in their written order.
void write(JsonWriter& out, const Settings& settings);
Json toJson(const Settings& settings);
// Tolerant: a missing or unreadable key takes its fallback and numbers are clamped; only a
// value that is not an object, or one of the six optional Booleans holding a non-Boolean,
// throws JsonError.
Settings readSettings(const Json& value);

} // namespace velmo
