// velmo-take-maker <path> <seconds> [frames a second]: records a 640 × 400 take with system
// sound in virtual time, at 30 frames a second or fewer (a machine too busy for more), and ends
// the process with SIGKILL once `seconds` of take time have been written, as a crash in the
// middle of a take would.
#include "SyntheticTake.h"

#include <QCoreApplication>
#include <QStringList>

#include <csignal>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    auto clock = std::make_shared<velmo::test::FakeRecordingClock>();
    velmo::RecordingWriter writer({.path = args[1], .width = 640, .height = 400, .systemAudio = true},
                                  {.clock = clock});
    velmo::test::SyntheticTake take(writer, *clock, QSize(640, 400));
    take.microphone = false;
    if (args.size() > 3)
        take.stepTicks = velmo::mediaTimescale / std::max(1, args[3].toInt());
    take.start();
    const double killAt = args[2].toDouble();
    while (writer.elapsed().get() < killAt)
        take.run(take.stepTicks / double(velmo::mediaTimescale));
    std::raise(SIGKILL);
    return 1;
}
