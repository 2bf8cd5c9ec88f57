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

// The user's preferences, kept in the state file. Fields start at their fresh values.
struct Settings {
    qint64 onboardingVersion = 0;
    qint64 onboardingStep = 0;
    bool captureShortcutsEnabled = false;
    bool showElapsed = false;
    bool showLabels = false;
    bool clipboardEnabled = true;
    bool launchAtLogin = true;
    bool loginItemSetupComplete = false;
    bool taskPinEnabled = true;
    bool showNotchEyes = true;
    NotchClickAction notchFirstClick = NotchClickAction::menu;
    NotchClickAction notchSecondClick = NotchClickAction::task;
    NotchClickAction notchThirdClick = NotchClickAction::hidden;
    TaskBackdrop taskBackdrop = TaskBackdrop::black;
    AppBackdrop appBackdrop = AppBackdrop::black;
    QString openAIModel = QStringLiteral("gpt-5-mini");
    double hoverDismissDelay = 0.35;
    bool keepOpenWhileEditing = false;
    bool startNextAutomatically = true;
    bool pauseWhenIdle = false;
    qint64 idleMinutes = 5;
    qint64 clipboardExpiryDays = 0;
    QStringList excludedClipboardApps;
    double taskCustomRed = 0.12;
    double taskCustomGreen = 0.12;
    double taskCustomBlue = 0.12;

    bool operator==(const Settings&) const = default;
};

// All 26 keys, in their written order.
void write(JsonWriter& out, const Settings& settings);
Json toJson(const Settings& settings);
// Tolerant: a missing or unreadable key takes its fallback and numbers are clamped; only a
// value that is not an object, or one of the six optional Booleans holding a non-Boolean,
// throws JsonError.
Settings readSettings(const Json& value);

} // namespace velmo
