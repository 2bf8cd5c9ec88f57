#pragma once

#include <QObject>

namespace velmo {

class AppStore;
class ApplicationControl;
class ClipCopying;
class DashboardHost;
class EditingSessions;
class Messages;
class Navigation;
class PageViews;
class Scheduler;
class TaskDragging;

// What the shell hands the dashboard's views: the workspace and the small interfaces they
// call. Views hold it through a QPointer; it goes when the shell does.
class ViewContext : public QObject {
    Q_OBJECT
public:
    struct Services {
        AppStore& store;
        Navigation& navigation;
        EditingSessions& editing;
        Messages& messages;
        DashboardHost& host;
        TaskDragging& drag;
        // The views' timers; virtual time in tests.
        Scheduler& scheduler;
        // The pages and sections the subsystems provide.
        const PageViews& pages;
        // Starting at login, the global shortcuts, the guide and quitting, for the Settings
        // page; none where no shell runs.
        ApplicationControl* application = nullptr;
    };

    explicit ViewContext(Services services, QObject* parent = nullptr) : QObject(parent), m_services(services) {}

    AppStore& store() const { return m_services.store; }
    Navigation& navigation() const { return m_services.navigation; }
    EditingSessions& editing() const { return m_services.editing; }
    Messages& messages() const { return m_services.messages; }
    DashboardHost& host() const { return m_services.host; }
    TaskDragging& drag() const { return m_services.drag; }
    Scheduler& scheduler() const { return m_services.scheduler; }
    // Copies clips back, once the clipboard subsystem offers it; none without one.
    ClipCopying* clipCopying() const { return m_clipCopying; }
    void setClipCopying(ClipCopying* copying) { m_clipCopying = copying; }
    const PageViews& pages() const { return m_services.pages; }
    ApplicationControl* application() const { return m_services.application; }

private:
    Services m_services;
    ClipCopying* m_clipCopying = nullptr;
};

} // namespace velmo
