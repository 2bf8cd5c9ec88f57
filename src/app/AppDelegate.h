#pragma once

#include "AppCoordinator.h"

#include <QObject>
#include <QStringList>
#include <QUrl>

#include <memory>

namespace velmo {

class AppStore;
struct LaunchArguments;

// The application's outermost layer: decides how Velmo was started, creates the store and
// the coordinator, and afterwards forwards the application's events to the coordinator:
// links, activation, reopening and the two steps of quitting.
class AppDelegate : public QObject {
    Q_OBJECT

public:
    // The answer to a request to quit.
    enum class TerminateReply {
        cancel, // Velmo stays open
        now, // Velmo may quit at once
        later, // Velmo quits when terminationAllowed is emitted
    };

    explicit AppDelegate(AppCoordinator::Factories factories = AppCoordinator::Factories::defaults(),
                         QObject* parent = nullptr);
    ~AppDelegate() override;

    // The launch sequence: store, coordinator, launch, then a cloud link that arrived early.
    void finishLaunching(const LaunchArguments& arguments);

    // Opens the first cloud setup link among `links`; other links are ignored. Before the
    // launch has finished the link is remembered and opened right after it, once.
    void openLinks(const QStringList& links);
    void becameActive();
    void reopen();

    // The longest a quit asked by the system (a signal, the session's end) waits for the work
    // in progress, which it stops first: whoever asks kills Velmo soon after.
    static constexpr int systemQuitLimitMs = 1500;

    // Asks whether Velmo may quit now: the features may refuse or delay it. A later reply has
    // started waiting for their work; terminationAllowed follows when it is done.
    TerminateReply shouldTerminate(QuitRequest request);
    // Shuts the coordinator down; runs once, whatever calls it again.
    void willTerminate();

    // The session is about to end or be saved: the features write what must not be lost
    // (the Studio draft); false when that failed, which should keep the session from ending.
    bool commitData();

    // The whole quit path: asks shouldTerminate and, unless the reply cancels, ends with
    // willTerminate and terminated (at once, or after a later reply's wait). A system request
    // waits at most systemQuitLimitMs, also when it comes while the Quit command waits.
    void requestTermination(QuitRequest request);

    AppStore* store() const { return m_store.get(); }
    AppCoordinator* coordinator() const { return m_coordinator.get(); }
    bool hasPendingCloudLink() const { return m_pendingCloudLink; }

Q_SIGNALS:
    // A later reply's wait is over: Velmo may quit now.
    void terminationAllowed();
    // willTerminate has run at the end of the quit path: the process may exit.
    void terminated();

private:
    void terminate();
    // A system request waits for the features' work until it is done, or at most
    // systemQuitLimitMs.
    void hurry();

    AppCoordinator::Factories m_factories;
    std::unique_ptr<AppStore> m_store;
    std::unique_ptr<AppCoordinator> m_coordinator;
    bool m_pendingCloudLink = false;
    QUrl m_pendingLink;
    bool m_waitingToQuit = false;
    bool m_terminationDeferred = false;
    bool m_hurried = false;
    bool m_willTerminateDone = false;
};

} // namespace velmo
