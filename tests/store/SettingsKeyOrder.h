/*
 * Gives the tests the expected order of the 26 settings keys. SettingsTest.cpp holds both the
 * output of toJson and the settings table against it, so a key added, removed or moved there must
 * change here too.
 */
#pragma once

#include <string>
#include <vector>

namespace velmo {

// The settings keys in the order "state.json" writes them; readers of older files rely on it.
inline const std::vector<std::string>& settingsKeyOrder()
{
    // Built once, on the first call; later calls return a reference to the same vector.
    static const std::vector<std::string> keys = {
        "onboardingVersion",
        "onboardingStep",
        "captureShortcutsEnabled",
        "showElapsed",
        "showLabels",
        "clipboardEnabled",
        "launchAtLogin",
        "loginItemSetupComplete",
        "taskPinEnabled",
        "showNotchEyes",
        "notchFirstClick",
        "notchSecondClick",
        "notchThirdClick",
        "taskBackdrop",
        "appBackdrop",
        "openAIModel",
        "taskCustomRed",
        "taskCustomGreen",
        "taskCustomBlue",
        "hoverDismissDelay",
        "keepOpenWhileEditing",
        "startNextAutomatically",
        "pauseWhenIdle",
        "idleMinutes",
        "clipboardExpiryDays",
        "excludedClipboardApps",
    };
    return keys;
}

} // namespace velmo
