// Velmo's entry point: a tray-resident application, one per data folder.
#include "AppDelegate.h"
#include "AppLifecycle.h"
#include "LaunchArguments.h"

#include "clipboard/ClipboardImages.h"
#include "platform/SingleInstance.h"
#include "platform/linux/ProcessProtection.h"
#include "platform/linux/QuitSignalWatcher.h"
#include "store/AppStore.h"
#include "ui/VelmoStyle.h"

#include <QApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char** argv)
{
    using namespace velmo;

    // Before anything secret is read: no core file, no attaching (VELMO_ALLOW_CORE_DUMPS=1
    // lifts it for a debugging run).
    protectProcessMemory();
    // Until the first window is up, SIGTERM and SIGINT end the process at once: nothing is
    // unsaved yet, and a workspace still loading is never written back half-read.
    QuitSignalWatcher::startupBegan();
    // The allocator's bound for blocks mapped on their own is fixed before the workspace is
    // read. Left at its start value, every string of a large workspace (a note's body of a few
    // hundred kilobytes, its rich text) would get a mapping of its own while the file is
    // parsed, faulted in page by page and unmapped again when the tree is released, where the
    // heap would reuse what the tree frees for the records. The clipboard fixes the same bound
    // when it starts.
    ClipboardImages::allowLargeImages();

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmo"));
    // One look for every window and menu; set before any window exists.
    QApplication::setStyle(new VelmoStyle);
    QGuiApplication::setDesktopFileName(QStringLiteral("velmo"));
    // Velmo lives in the tray: closing its last window does not quit it.
    QApplication::setQuitOnLastWindowClosed(false);

    const LaunchArguments arguments = LaunchArguments::parse(QCoreApplication::arguments(), QDir::currentPath());

    // A second launch for the same folder hands its links (or a reopen) to the running
    // Velmo and ends; a login launch asks for nothing to be shown.
    const std::unique_ptr<SingleInstance> instance = SingleInstance::create();
    const QString folder = arguments.dataDirectory.value_or(AppStore::defaultDirectory());
    switch (instance->claim(folder, {arguments.links, !arguments.atLogin})) {
    case SingleInstance::Claim::handedOver: return 0;
    case SingleInstance::Claim::unanswered:
        std::fputs("Velmo is already running for this data folder but does not answer.\n", stderr);
        return 1;
    case SingleInstance::Claim::owner:
    case SingleInstance::Claim::unchecked: break;
    }

    AppDelegate delegate;
    AppLifecycle lifecycle(app, delegate);
    QObject::connect(instance.get(), &SingleInstance::linksReceived, &delegate, &AppDelegate::openLinks);
    QObject::connect(instance.get(), &SingleInstance::reopenRequested, &delegate, &AppDelegate::reopen);

    lifecycle.launch([&] {
        delegate.openLinks(arguments.links);
        delegate.finishLaunching(arguments);
    });
    return QApplication::exec();
}
