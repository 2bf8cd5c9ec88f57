// Writes the launch benchmark's realistic workspace into a data folder, for profiling and for
// trying the real program on it: WriteRealisticWorkspace <folder> [<open tasks> <completed
// tasks> <notes> <clips>]. Prints the state file's size.
#include "RealisticWorkspace.h"

#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    // QPainter on images needs the GUI application's fonts and colours, not a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 2) {
        std::fputs("usage: WriteRealisticWorkspace <folder> [<open> <completed> <notes> <clips>]\n", stderr);
        return 2;
    }
    velmo::bench::WorkspaceShape shape;
    if (arguments.size() >= 6) {
        shape.openTasks = arguments[2].toInt();
        shape.completedTasks = arguments[3].toInt();
        shape.notes = arguments[4].toInt();
        shape.clips = arguments[5].toInt();
    }
    const qint64 bytes = velmo::bench::RealisticWorkspaceWriter(shape).write(arguments[1]);
    if (bytes < 0) {
        std::fputs("could not write the state file\n", stderr);
        return 1;
    }
    std::printf("%s/state.json: %.1f MiB\n", qPrintable(arguments[1]), double(bytes) / (1024.0 * 1024.0));
    return 0;
}
