#pragma once

#include <QUrl>

#include <any>
#include <functional>
#include <map>
#include <typeindex>
#include <typeinfo>

namespace velmo {

class AppStore;
class ApplicationControl;
class EditingSessions;
class Features;
class Messages;
class Navigation;
class PageViews;
class Scheduler;
class SystemEvents;
class ViewContext;

// Replacements for the controllers a feature makes, kept by the type of that feature's own
// `Makers` struct. Tests hand them in; an empty entry (or none) means the real controller.
class ControllerMakers {
public:
    // The entry of type `Makers`, made empty on first use, for a test to fill in.
    template <typename Makers>
    Makers& edit()
    {
        std::any& entry = m_makers[std::type_index(typeid(Makers))];
        if (!entry.has_value())
            entry = Makers{};
        return *std::any_cast<Makers>(&entry);
    }
    // What a feature asks when it makes its controllers.
    template <typename Makers>
    Makers get() const
    {
        const auto found = m_makers.find(std::type_index(typeid(Makers)));
        if (found == m_makers.end())
            return Makers{};
        return *std::any_cast<Makers>(&found->second);
    }

private:
    std::map<std::type_index, std::any> m_makers;
};

// What the shell gives a feature when it makes it: the workspace, the timers, the desktop's
// seams, the places its views go and the interfaces through which it reaches the rest of the
// application. Everything outlives the features.
struct FeatureContext {
    AppStore& store;
    // Timers; virtual time in tests.
    Scheduler& scheduler;
    // The pages and sections the feature's views fill.
    PageViews& pages;
    Navigation& navigation;
    EditingSessions& editing;
    Messages& messages;
    ApplicationControl& application;
    // What the dashboard's views are given (messages, the dashboard host, clip copying).
    ViewContext& views;
    // Sleep, lock and screen changes; none when not observed.
    SystemEvents* systemEvents = nullptr;
    // What this run of Velmo may do.
    bool isIsolated = false;
    bool allowsCalendarConnection = false;
    // Controllers tests make in place of the real ones.
    const ControllerMakers& makers;
    // The other features, found by type: those a feature declared it needs are there when it
    // is made, every one once the shell has made them all.
    Features& features;
    // The product website, where the online guide lives; empty when not configured.
    QUrl website = {};
    // Opens an address in the user's browser; none opens nothing.
    std::function<void(const QUrl&)> openUrl = {};
};

} // namespace velmo
