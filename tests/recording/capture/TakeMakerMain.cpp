// velmo-take-maker <path> <seconds> [frames a second] [microphone]: records a 640 × 400 take with
// system sound (a 440 Hz tone) in virtual time, at 30 frames a second or fewer (a machine too
// busy for more), and ends the process with SIGKILL once `seconds` of take time have been
// written, as a crash in the middle of a take would. With "microphone", the take has the
// microphone's track too (a 660 Hz tone).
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
    const bool microphone = args.size() > 4 && args[4] == QStringLiteral("microphone");
    velmo::RecordingWriter writer(
        {.path = args[1], .width = 640, .height = 400, .systemAudio = true, .microphone = microphone},
        {.clock = clock});
    velmo::test::SyntheticTake take(writer, *clock, QSize(640, 400));
    take.microphone = microphone;
    if (args.size() > 3)
        take.stepTicks = velmo::mediaTimescale / std::max(1, args[3].toInt());
    take.start();
    const double killAt = args[2].toDouble();
    while (writer.elapsed().get() < killAt)
        take.run(take.stepTicks / double(velmo::mediaTimescale));
    std::raise(SIGKILL);
    return 1;
}
