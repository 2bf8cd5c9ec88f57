// velmo-interrupted-save <recordings folder> <recording id> project | trash | commit <render>:
// the crash in the middle of a deletion or a Studio save, through the real controller on a real
// recordings folder, for the end-to-end tests that start Velmo on what it leaves.
//
// - project: gives the take a complete Studio project (its "project.json"), as a finished take
//   leaves one; the folder is then ready for the other two.
// - trash: moves the take to the Trash with the controller's trash() and dies by SIGKILL right
//   after the first move into the staging folder.
// - commit: stages a copy of <render> as the save's render would and commits it with the
//   library's commitStudioRender(), dying by SIGKILL right after the render is moved into
//   place (the journal written, the project and the library not yet).
//
// The kill comes from the file system seam's hook after a move, so it lands at exactly that
// point. Exit status 3 means the kill never came, 2 a bad argument or a failure before it.
#include "common/UuidText.h"
#include "recording/RecordingController.h"
#include "studio/RecordingStudioDraft.h"
#include "studio/RecordingStudioProject.h"

#include "FakeClock.h"
#include "FakeRecordingAccount.h"
#include "FakeScheduler.h"
#include "FaultyFileSystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <exception>

using namespace velmo;

namespace {

int fail(const QString& why)
{
    std::fprintf(stderr, "velmo-interrupted-save: %s\n", qPrintable(why));
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4)
        return fail(QStringLiteral("usage: <recordings folder> <recording id> project|trash|commit <render>"));
    const QString folder = args[1];
    const std::optional<QUuid> id = parseUuid(args[2]);
    const QString mode = args[3];
    if (!id)
        return fail(QStringLiteral("not a recording id: ") + args[2]);

    test::FaultyFileSystem files;
    test::FakeClock clock;
    test::FakeScheduler scheduler{clock};
    test::FakeRecordingAccount account;
    RecordingController::Services services;
    services.files = &files;
    services.clock = &clock;
    services.scheduler = &scheduler;
    services.studioProjects = std::make_shared<RecordingStudioProjectModel>(files);
    try {
        const std::unique_ptr<RecordingController> controller =
            RecordingController::make(folder, account, true, std::move(services));
        if (controller->status().error())
            return fail(QStringLiteral("the library did not load cleanly: ") + *controller->status().error());
        const VelmoRecording* found = controller->library().find(*id);
        if (!found)
            return fail(QStringLiteral("no such take in recordings.json"));
        const VelmoRecording entry = *found;
        const QString capture = controller->library().pathOf(entry.filename);

        if (mode == QLatin1String("project")) {
            RecordingStudioProject project;
            project.directoryURL = QUrl::fromLocalFile(RecordingStudioProject::directory(capture) + QLatin1Char('/'));
            project.duration = entry.duration;
            project.width = 640;
            project.height = 400;
            project.isComplete = true;
            project.effectsAppliedAfterRecording = true;
            project.save(files);
            return 0;
        }
        if (mode == QLatin1String("trash")) {
            files.afterMove = [](const QString&, const QString&) { std::raise(SIGKILL); };
            controller->review().trash(entry);
            return 3;
        }
        if (mode == QLatin1String("commit") && args.size() > 4) {
            const QString staging =
                controller->library().pathOf(QLatin1Char('.') + uuidText(*id) + QStringLiteral(".studio-render-")
                                             + uuidText(QUuid::createUuid()) + QStringLiteral(".mp4"));
            if (!QFile::copy(args[4], staging))
                return fail(QStringLiteral("the render could not be staged"));
            const std::shared_ptr<const StudioDraft> project =
                std::make_shared<RecordingStudioProjectModel>(files)->load(capture);
            // The render's move into place is the commit's only move from the staged file.
            files.afterMove = [staging](const QString& from, const QString&) {
                if (from == staging)
                    std::raise(SIGKILL);
            };
            controller->library().commitStudioRender(*id, staging, project->duration(), [&project] { project->save(); });
            return 3;
        }
        return fail(QStringLiteral("unknown mode ") + mode);
    } catch (const std::exception& failure) {
        return fail(QString::fromUtf8(failure.what()));
    }
}
