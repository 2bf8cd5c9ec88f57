/*
 * Drives whole Studio editing sessions through a real controller: opening a take, editing, keeping
 * or discarding the draft, saving, and recovering from a save that failed or was killed. The
 * render is a scripted coroutine, so the tests choose what it writes, reports or throws while the
 * commit after it works on real files. Building a second controller on the same folder plays the
 * next start of the app, which settles or blocks whatever commit folder it finds. Delayed draft
 * writes need the scheduler to be advanced, and tests that check a save's outcome process events
 * first.
 */
#include "RecordingTestPeers.h"
#include "studio/RecordingStudioDraft.h"

#include "common/Json.h"
#include "common/Sha256.h"
#include "common/UuidText.h"
#include "media/MediaJob.h"
#include "recording/RecordingController.h"

#include "FolderDigests.h"
#include "QtPrinters.h"
#include "StudioSessionFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

using namespace velmo;
using namespace velmo::test;

namespace {

using Text = RecordingStudioText;

// A kept take with a complete Studio project and a share-ready MP4 beside its capture, in a
// real controller whose render writes `rendered` (or what the test scripts).
class StudioEditing : public StudioSessionFixture {
protected:
    void SetUp() override
    {
        controller = make();
        VelmoRecording take = VelmoRecording::make(QStringLiteral("Take"), 60, QString(), clock.now());
        // The name contains the take's own id, which exists once make has returned; hence the
        // empty name passed above.
        take.filename = uuidText(take.id) + QStringLiteral(".capture.mov");
        addTake(take);
        write(entry.filename, "capture");
        // An older video already stands where the save will put its render, so a commit has to
        // replace it and an undo has to bring it back.
        write(uuidText(entry.id) + QStringLiteral(".mp4"), "old mp4");
        // Controllers built later, and libraryFile, read the take from recordings.json and not
        // from this controller's memory.
        controller->library().persist();
    }
    std::unique_ptr<RecordingController> make()
    {
        RecordingController::Services services;
        services.studioProjects = std::make_shared<RecordingStudioProjectModel>(files);
        services.renderStudio = [this](std::shared_ptr<const StudioDraft> project, QString destination,
                                       std::function<void(double)> progress) -> QCoro::Task<> {
            // Noted before anything can throw, so a test can tell which corner the save handed to
            // the render.
            renderedCorner =
                QString::fromUtf8(json::parse(project->projectText())["style"]["cameraCorner"].get<std::string>());
            for (double fraction : reports)
                progress(fraction);
            if (cancelRender)
                throw MediaJob::Cancelled();
            // With `rendered` empty this still creates a file of zero bytes: a render that
            // succeeds but yields no video.
            QFile file(destination);
            if (file.open(QIODevice::WriteOnly))
                file.write(rendered);
            // Makes the lambda a coroutine although it awaits nothing. A Cancelled thrown above is
            // therefore kept in the task and reaches the code that awaits it, not the code that
            // merely calls the lambda.
            co_return;
        };
        return makeController(std::move(services));
    }
    void write(const QString& name, const QByteArray& bytes)
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // One folder for each take, named by its id. While it exists, a commit of that take is not
    // settled.
    QString commitFolder() const { return path(QStringLiteral(".studio-commit-") + uuidText(entry.id)); }
    // Needs an open session: the draft is dereferenced and cast without a check.
    const RecordingStudioProject& draft() const
    {
        return static_cast<const RecordingStudioProjectDraft&>(*controller->studio().draft()).project();
    }
    // An edit as the editor makes it: a new draft beside the saved project.
    void edit(const std::function<void(RecordingStudioProject&)>& change)
    {
        RecordingStudioProject edited = draft();
        change(edited);
        // The saved project and its digest come from the session, so the new draft keeps the
        // baseline the editor opened with, however many edits came before.
        const auto& saved = static_cast<const RecordingStudioProjectDraft&>(*controller->studio().savedProject());
        RecordingStudioSessionTestPeer::setDraft(controller->studio(), entry.id,
                                                 std::make_shared<RecordingStudioProjectDraft>(
                                                     edited, std::make_shared<RecordingStudioProject>(saved.project()),
                                                     *controller->studio().savedDigest(), files));
    }
    // Has the signature that `edit` expects, so it can be passed as it stands. It appends, so
    // calling it on a draft that was restored with a zoom gives two equal ones.
    static void addZoom(RecordingStudioProject& project)
    {
        RecordingStudioZoom zoom;
        zoom.start = 1;
        zoom.end = 3;
        zoom.x = 0.5;
        zoom.y = 0.5;
        project.zooms.push_back(zoom);
    }
    // Reads the library from disk, which shows what was really persisted and not what the
    // controller holds in memory.
    std::vector<VelmoRecording> libraryFile() const
    {
        return recordingsFromJson(json::parse(FileSystem::real().readFile(path(QStringLiteral("recordings.json")))));
    }
    QStringList staged() const
    {
        // The names begin with a dot, so without the Hidden filter the list would be empty even
        // when staged renders were left behind.
        return QDir(folder).entryList({QStringLiteral(".*studio-render-*")}, QDir::Files | QDir::Hidden);
    }

    QByteArray rendered = "new render";
    // Progress fractions the render passes on, in this order, before it writes its file.
    std::vector<double> reports;
    bool cancelRender = false;
    QString renderedCorner;
};

} // namespace

TEST_F(StudioEditing, EditsAreKeptInTheDraftAfterTheDelayAndOpeningAloneWritesNone)
{
    controller->studio().edit(entry.id);
    ASSERT_EQ(controller->studio().editingID(), entry.id);
    EXPECT_EQ(controller->status().error(), std::nullopt);
    EXPECT_EQ(draft().style.cameraCorner, QStringLiteral("bottom-right"));
    EXPECT_EQ(*controller->studio().savedDigest(), projectDigest());
    EXPECT_FALSE(controller->studio().hasChanges());
    // Well past the write delay, so a write scheduled by merely opening the editor would have
    // happened by now.
    scheduler.advance(1);
    controller->studio().closeEditor();
    EXPECT_EQ(files.writeCount(QStringLiteral("draft.json")), 0) << "opening and closing without an edit writes none";
    EXPECT_FALSE(QFile::exists(draftPath()));
    EXPECT_EQ(controller->studio().editingID(), std::nullopt);

    controller->studio().edit(entry.id);
    edit(addZoom);
    // 0.34 s and then 0.02 s more put the two checks on either side of the 0.35 s delay.
    scheduler.advance(0.34);
    EXPECT_FALSE(QFile::exists(draftPath()));
    scheduler.advance(0.02);
    EXPECT_TRUE(QFile::exists(draftPath()));
    controller->studio().closeEditor();
    // The session was closed, so this one has to take its zoom from the draft file.
    controller->studio().edit(entry.id);
    ASSERT_EQ(draft().zooms.size(), 1u) << "the draft is restored on reopening";

    // Back at the saved project: the draft's next write deletes the file, and closing writes none.
    edit([](RecordingStudioProject& project) { project.zooms.clear(); });
    // Setting a draft does not touch the disk at once; the file still holds the zoom until the
    // delay has passed.
    EXPECT_TRUE(QFile::exists(draftPath()));
    scheduler.advance(0.36);
    EXPECT_FALSE(QFile::exists(draftPath()));
    // Forgets the earlier draft write, so the count below covers closing alone.
    files.clearLog();
    controller->studio().closeEditor();
    EXPECT_EQ(files.writeCount(QStringLiteral("draft.json")), 0);
    EXPECT_FALSE(QFile::exists(draftPath()));
}

TEST_F(StudioEditing, DiscardingDeletesTheDraftAndCancelsAPendingWrite)
{
    controller->studio().edit(entry.id);
    edit(addZoom);
    ASSERT_TRUE(controller->flushStudioDraft());
    // The flush above left a file on disk and this edit leaves a write waiting. Discarding has to
    // deal with both: a waiting write that survived would create the file again during the second
    // that follows.
    edit([](RecordingStudioProject& project) { addZoom(project); });
    controller->studio().discard();
    scheduler.advance(1);
    EXPECT_FALSE(QFile::exists(draftPath()));
    EXPECT_EQ(controller->studio().editingID(), std::nullopt);
}

TEST_F(StudioEditing, AStudioThatCannotOpenSaysWhyAndKeepsTheDraftFile)
{
    // Makes a well-formed draft file, so a refusal comes from the id, account or digest given here
    // and not from its syntax.
    const auto draftFile = [&](const QUuid& id, const std::optional<QString>& account, const QString& digest) {
        RecordingStudioDraftState state{id, account, digest, {}, {}, {}};
        return json::dump(studioDraftStateToJson(state));
    };
    const QString digest = projectDigest();
    // The first file is 5 × 1024 × 1024 + 1 bytes long. Each of the others has one field that does
    // not match the take: the digest, the recording id or the account.
    const struct {
        const char* what;
        QByteArray file;
        QString sentence;
    } cases[] = {
        {"too large", QByteArray(5242881, ' '), Text::openPrefix() + Text::draftTooLarge()},
        {"another baseline", draftFile(entry.id, std::nullopt, QString(64, QLatin1Char('0'))),
         Text::openPrefix() + Text::differentVersion()},
        {"another recording", draftFile(QUuid::createUuid(), std::nullopt, digest),
         Text::openPrefix() + Text::differentVersion()},
        {"an account for a take of none", draftFile(entry.id, QStringLiteral("abc"), digest),
         Text::openPrefix() + Text::differentVersion()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(draftPath());
        QFile file(draftPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.file);
        // Flushes the bytes before the controller reads the file.
        file.close();
        // Clears the sentence of the previous case, which could otherwise pass for this one's:
        // three cases expect the same text.
        controller->status().setError(std::nullopt);
        controller->studio().edit(entry.id);
        EXPECT_EQ(controller->status().error(), c.sentence);
        EXPECT_EQ(controller->studio().editingID(), std::nullopt);
        // A refused draft is neither deleted nor overwritten, so the user's edits are not lost
        // with the failed opening.
        EXPECT_EQ(QFileInfo(draftPath()).size(), c.file.size());
    }
    // The same draft opens once it is of this take.
    QFile::remove(draftPath());
    FileSystem::real().writeAtomically(draftPath(), draftFile(entry.id, std::nullopt, digest));
    controller->studio().edit(entry.id);
    EXPECT_EQ(controller->studio().editingID(), entry.id);
}

TEST_F(StudioEditing, ASaveRendersWithTheRecordedCornerAndCommitsTheNewVersion)
{
    controller->studio().edit(entry.id);
    edit([](RecordingStudioProject& project) {
        addZoom(project);
        // Differs from the recorded corner on purpose: the render must still be given
        // bottom-right, the corner of the saved project.
        project.style.cameraCorner = QStringLiteral("top-left");
    });
    ASSERT_TRUE(controller->flushStudioDraft());
    reports = {std::nan(""), -0.2, 1.7}; // each taken in turn on the main thread; the last stands
    controller->studio().save();
    controller->studio().save(); // a second press starts nothing
    // Lets the save's work queued on the main thread run; the results are checked after it.
    QCoreApplication::processEvents();
    EXPECT_EQ(renderedCorner, QStringLiteral("bottom-right"));
    // The last report, 1.7, is limited to 1, and neither the NaN nor the negative one before it
    // sticks.
    EXPECT_EQ(controller->studio().progress(), 1);
    EXPECT_FALSE(controller->studio().rendering());
    EXPECT_EQ(controller->studio().error(), std::nullopt);
    EXPECT_EQ(controller->status().message(), Text::saved());
    EXPECT_EQ(controller->studio().editingID(), std::nullopt);

    const VelmoRecording after = libraryFile().front();
    EXPECT_EQ(after.filename, uuidText(entry.id) + QStringLiteral(".mp4"));
    // The replaced video counts as a new version, although the take keeps its id.
    EXPECT_NE(after.uploadVersionID, entry.uploadVersionID);
    EXPECT_FALSE(after.isRecoverable);
    EXPECT_EQ(FileSystem::real().readFile(path(after.filename)), rendered);
    EXPECT_FALSE(QFile::exists(path(entry.filename))) << "the capture goes";
    EXPECT_FALSE(QFile::exists(draftPath())) << "the draft the save consumed goes";
    EXPECT_FALSE(QFile::exists(commitFolder()));
    EXPECT_TRUE(staged().isEmpty());
    // The project is found by the video's new name and holds the zoom, so the edits moved from the
    // draft into the saved project.
    EXPECT_EQ(RecordingStudioProject::load(path(after.filename), files).zooms.size(), 1u);
}

TEST_F(StudioEditing, AFailedSaveLeavesThePreviousVideoAndSaysWhy)
{
    using Op = FaultyFileSystem::Operation;
    const struct {
        const char* what;
        std::function<void()> arrange;
        // Empty when just the prefix is checked, because the rest depends on the error of the
        // failed move.
        QString sentence;
    } cases[] = {
        {"an empty render", [&] { rendered.clear(); }, Text::savePrefix() + Text::noVideo()},
        {"a cancelled render", [&] { cancelRender = true; }, Text::cancelled()},
        {"a commit still awaiting recovery", [&] { QDir().mkpath(commitFolder()); },
         Text::savePrefix() + RecordingLibrary::commitPendingMessage()},
        {"a render that cannot be moved in", [&] { files.failOn(Op::move, QStringLiteral(".studio-render-")); }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        controller->studio().edit(entry.id);
        ASSERT_EQ(controller->studio().editingID(), entry.id);
        edit(addZoom);
        // Taken after the edit but before the fault is arranged, so a file the save adds, changes
        // or removes shows up as a difference.
        const std::map<QString, QString> before = folderDigests(folder);
        c.arrange();
        controller->studio().save();
        QCoreApplication::processEvents();
        // All cases share one controller and fixture, so the faults are lifted here; left in place
        // they would spoil the next case.
        files.heal();
        rendered = "new render";
        cancelRender = false;
        if (c.sentence.isEmpty())
            EXPECT_TRUE(controller->studio().error()->startsWith(Text::savePrefix()));
        else
            EXPECT_EQ(controller->studio().error(), c.sentence);
        EXPECT_EQ(controller->studio().editingID(), entry.id) << "the session stays open";
        EXPECT_FALSE(controller->studio().rendering());
        EXPECT_EQ(folderDigests(folder), before);
        EXPECT_EQ(libraryFile().front(), entry);
        // These failures leave nothing half done, so the take must stay open to another save.
        EXPECT_TRUE(controller->library().studioRecoveryBlockedIDs.empty());
        // Removes the folder the third case made. Left there, it would make the next case fail as
        // a pending commit before its own fault was reached.
        QDir(commitFolder()).removeRecursively();
        controller->studio().closeEditor();
    }
}

TEST_F(StudioEditing, AnUndoThatFailsBlocksTheTakeUntilAStartRecoversIt)
{
    controller->studio().edit(entry.id);
    edit(addZoom);
    // Neither the commit nor its undo can write the library.
    files.failOn(FaultyFileSystem::Operation::writeAtomically, QStringLiteral("recordings.json"));
    // The commit fails on recordings.json and its undo fails on the same file, so the commit
    // folder has to stay for the next start.
    controller->studio().save();
    QCoreApplication::processEvents();
    files.heal();
    EXPECT_TRUE(controller->studio().error()->startsWith(Text::blockedSavePrefix()));
    EXPECT_EQ(controller->status().error(), RecordingLibrary::rollbackFailedMessage());
    EXPECT_TRUE(controller->library().studioRecoveryBlockedIDs.contains(entry.id));
    EXPECT_TRUE(QFile::exists(commitFolder()));
    controller->studio().closeEditor();
    // The fault is lifted by now, yet the running controller goes on refusing the take; it is the
    // new controller below that recovers it.
    controller->studio().edit(entry.id);
    EXPECT_EQ(controller->status().error(), Text::blocked());

    const std::unique_ptr<RecordingController> restarted = make();
    EXPECT_EQ(restarted->status().error(), std::nullopt);
    EXPECT_FALSE(QFile::exists(commitFolder()));
    EXPECT_EQ(restarted->library().recordings.front(), entry);
    // Recovery went backwards: the library entry and the older video are both as they were before
    // the save.
    EXPECT_EQ(FileSystem::real().readFile(path(uuidText(entry.id) + QStringLiteral(".mp4"))), "old mp4");
}

TEST_F(StudioEditing, AJournalThatDoesNotNameAnMP4BlocksTheTakeAtStart)
{
    QDir().mkpath(commitFolder());
    VelmoRecording after = entry;
    // The one wrong thing tested here: a finished save names an .mp4, so recovery must not act on
    // a journal whose result is called anything else.
    after.filename = QStringLiteral("x.mov");
    Json journal = Json::object();
    journal["before"] = recordingToJson(entry);
    journal["after"] = recordingToJson(after);
    journal["hadDestination"] = false;
    journal["baselineDigest"] = "0";
    FileSystem::real().writeAtomically(commitFolder() + QStringLiteral("/journal.json"), json::dump(journal));
    const std::unique_ptr<RecordingController> restarted = make();
    EXPECT_EQ(restarted->status().error(), RecordingLibrary::studioRecoveryMessage(commitFolder()));
    // The folder is kept, since the journal in it is what the error message points to and what
    // blocks the take.
    EXPECT_TRUE(QFile::exists(commitFolder()));
    // Clears the message from the start, so the next check sees the one that `edit` sets.
    restarted->status().setError(std::nullopt);
    restarted->studio().edit(entry.id);
    EXPECT_EQ(restarted->status().error(), Text::blocked());
}

// A save killed after each step of its commit is finished or undone by the next start.
TEST_F(StudioEditing, ASaveKilledAtAnyStepOfItsCommitIsSettledByTheNextStart)
{
    // After steps 6, 8, 9 and 10 the next start puts everything back; after step 11 it completes
    // the save. Step 11 has to stay last, because the take on disk then no longer equals `entry`,
    // which the other rounds reopen and compare with.
    for (const int step : {6, 8, 9, 10, 11}) {
        SCOPED_TRACE(step);
        controller->studio().edit(entry.id);
        ASSERT_EQ(controller->studio().editingID(), entry.id);
        edit(addZoom);
        ASSERT_TRUE(controller->flushStudioDraft());
        // Taken after the flush, so the draft is among the files an undone save has to leave
        // intact.
        const std::map<QString, QString> before = folderDigests(folder);
        // The child gets its own copy of the controller but works on the same folder, so its save
        // changes the files and leaves the parent's memory as it was.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Set in the child alone; the parent's library keeps running without the hook.
            controller->library().afterCommitStep = [step](int done) {
                if (done == step)
                    std::raise(SIGKILL);
            };
            // No events are processed here, so the step must be reached within this call. If it is
            // not, the child exits with 3 and the signal check in the parent fails. Both ways out
            // skip destructors, so the child cannot delete the temporary folder the parent still
            // uses.
            controller->studio().save();
            ::_exit(3); // the kill never came
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        // This session knows nothing of the child's save, so it is closed before another
        // controller takes over the folder.
        controller->studio().closeEditor();
        // Proves that the kill left a commit to settle; otherwise the checks below could pass
        // without any recovery.
        ASSERT_TRUE(QFile::exists(commitFolder()));

        const std::unique_ptr<RecordingController> restarted = make();
        EXPECT_EQ(restarted->status().error(), std::nullopt);
        EXPECT_FALSE(QFile::exists(commitFolder()));
        EXPECT_TRUE(staged().isEmpty());
        if (step < 11) {
            EXPECT_EQ(folderDigests(folder), before);
            EXPECT_EQ(restarted->library().recordings.front(), entry);
            continue;
        }
        const VelmoRecording finished = restarted->library().recordings.front();
        EXPECT_EQ(finished.filename, uuidText(entry.id) + QStringLiteral(".mp4"));
        EXPECT_NE(finished.uploadVersionID, entry.uploadVersionID);
        EXPECT_EQ(FileSystem::real().readFile(path(finished.filename)), rendered);
        EXPECT_FALSE(QFile::exists(path(entry.filename)));
        EXPECT_FALSE(QFile::exists(draftPath())) << "the draft the save consumed goes";
    }
}
