// Until the application shell lands, `velmo` opens the workspace store in its data folder and
// reports what it holds, so the store can be tried against real data.
#include "platform/Clock.h"
#include "store/AppStore.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Velmo"));
    QString directory;
    const QStringList args = app.arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--data-directory"));
    if (at >= 0 && at + 1 < args.size())
        directory = args.at(at + 1);

    velmo::AppStore store(directory, velmo::Clock::system().callback(), 5);
    QTextStream out(stdout);
    out << "Velmo's application shell is not built yet; this build opens the workspace store only.\n"
        << "Data folder: " << store.directory() << "\n"
        << "Open tasks: " << store.tasks().size() << ", completed: " << store.completedTasks().size()
        << ", notes: " << store.notes().size() << ", clips: " << store.clips().size() << "\n";
    if (const auto error = store.lastError())
        out << *error << "\n";
    return 0;
}
