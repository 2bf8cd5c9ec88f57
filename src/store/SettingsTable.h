#pragma once

#include "Settings.h"

#include <array>
#include <optional>

namespace velmo {

// One setting as the state file keeps it: its key, its field, the value a new record starts
// with, the value a file without it (or with an unreadable one) reads as, and for numbers the
// range a read value is clamped into.
template <class T>
struct SettingSpec {
    SettingKey key;
    T Settings::*member;
    T fresh;
    // When a missing key reads as something else than the fresh value: a file from before the
    // setting existed belongs to someone who already went through the guide.
    std::optional<T> missing = std::nullopt;
    std::optional<T> minimum = std::nullopt;
    std::optional<T> maximum = std::nullopt;
    // Only a Boolean or null is accepted; anything else makes the whole record unreadable.
    bool strict = false;

    const char* name() const { return settingName(key); }
    T fallback() const { return missing.value_or(fresh); }
};

// The values a choice setting may take.
inline std::array<NotchClickAction, 3> settingChoices(NotchClickAction)
{
    return {NotchClickAction::menu, NotchClickAction::task, NotchClickAction::hidden};
}
inline std::array<TaskBackdrop, 3> settingChoices(TaskBackdrop)
{
    return {TaskBackdrop::black, TaskBackdrop::matchDesktop, TaskBackdrop::custom};
}
inline std::array<AppBackdrop, 2> settingChoices(AppBackdrop)
{
    return {AppBackdrop::black, AppBackdrop::glass};
}

// Calls `visit` with the SettingSpec of every setting, in the written order: the one table
// the record's fresh values, the reader, the writer, the change signal and the tests go by.
template <class Visit>
void forEachSetting(Visit&& visit)
{
    using S = Settings;
    using K = SettingKey;
    using Click = NotchClickAction;
    visit(SettingSpec<qint64>{K::onboardingVersion, &S::onboardingVersion, 0, 1});
    visit(SettingSpec<qint64>{K::onboardingStep, &S::onboardingStep, 0, std::nullopt, 0, 5});
    visit(SettingSpec<bool>{K::captureShortcutsEnabled, &S::captureShortcutsEnabled, false, true});
    visit(SettingSpec<bool>{.key = K::showElapsed, .member = &S::showElapsed, .fresh = false, .strict = true});
    visit(SettingSpec<bool>{.key = K::showLabels, .member = &S::showLabels, .fresh = false, .strict = true});
    visit(SettingSpec<bool>{.key = K::clipboardEnabled, .member = &S::clipboardEnabled, .fresh = true, .strict = true});
    visit(SettingSpec<bool>{.key = K::launchAtLogin, .member = &S::launchAtLogin, .fresh = true, .strict = true});
    visit(SettingSpec<bool>{.key = K::loginItemSetupComplete,
                            .member = &S::loginItemSetupComplete,
                            .fresh = false,
                            .strict = true});
    visit(SettingSpec<bool>{.key = K::taskPinEnabled, .member = &S::taskPinEnabled, .fresh = true, .strict = true});
    visit(SettingSpec<bool>{K::showNotchEyes, &S::showNotchEyes, true});
    visit(SettingSpec<Click>{K::notchFirstClick, &S::notchFirstClick, Click::menu});
    visit(SettingSpec<Click>{K::notchSecondClick, &S::notchSecondClick, Click::task});
    visit(SettingSpec<Click>{K::notchThirdClick, &S::notchThirdClick, Click::hidden});
    visit(SettingSpec<TaskBackdrop>{K::taskBackdrop, &S::taskBackdrop, TaskBackdrop::black});
    visit(SettingSpec<AppBackdrop>{K::appBackdrop, &S::appBackdrop, AppBackdrop::black});
    visit(SettingSpec<QString>{K::openAIModel, &S::openAIModel, QStringLiteral("gpt-5-mini")});
    visit(SettingSpec<double>{K::taskCustomRed, &S::taskCustomRed, 0.12, std::nullopt, 0.0, 1.0});
    visit(SettingSpec<double>{K::taskCustomGreen, &S::taskCustomGreen, 0.12, std::nullopt, 0.0, 1.0});
    visit(SettingSpec<double>{K::taskCustomBlue, &S::taskCustomBlue, 0.12, std::nullopt, 0.0, 1.0});
    visit(SettingSpec<double>{K::hoverDismissDelay, &S::hoverDismissDelay, 0.35, std::nullopt, 0.18, 3.0});
    visit(SettingSpec<bool>{K::keepOpenWhileEditing, &S::keepOpenWhileEditing, false});
    visit(SettingSpec<bool>{K::startNextAutomatically, &S::startNextAutomatically, true});
    visit(SettingSpec<bool>{K::pauseWhenIdle, &S::pauseWhenIdle, false});
    visit(SettingSpec<qint64>{K::idleMinutes, &S::idleMinutes, 5, std::nullopt, 1, 60});
    visit(SettingSpec<qint64>{K::clipboardExpiryDays, &S::clipboardExpiryDays, 0, std::nullopt, 0});
    visit(SettingSpec<QStringList>{K::excludedClipboardApps, &S::excludedClipboardApps, {}});
}

} // namespace velmo
