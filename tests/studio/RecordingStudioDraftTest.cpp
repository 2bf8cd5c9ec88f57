/*
 * Checks how a Studio draft compares itself with its saved project, when the session writes it to
 * draft.json, and how strictly that file is read back. The fixture keeps one take, its saved
 * project and that project's digest, and hands drafts built from them to the controller's session
 * through a test peer. Delayed writes are driven by advancing the scheduler, while the file system
 * object counts writes and can be told to fail. Written bytes are fetched through the real file
 * system, so an injected fault cannot disturb the check itself.
 */
#include "studio/RecordingStudioDraft.h"
#include "RecordingTestPeers.h"

#include "common/Sha256.h"
#include "common/UuidText.h"
#include "platform/FileSystem.h"
#include "recording/RecordingController.h"

#include "QtPrinters.h"
#include "StudioSessionFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <vector>

using namespace velmo;
using namespace velmo::test;

namespace {

// A kept take of an account with a saved Studio project, open in a Studio session of a real
// controller.
class StudioDraftFile : public StudioSessionFixture {
protected:
    void SetUp() override
    {
        controller = makeController();
        VelmoRecording take = VelmoRecording::make(
            QStringLiteral("Take"), 60, uuidText(QUuid::createUuid()) + QStringLiteral(".capture.mov"), clock.now());
        // With an account on the take, the draft file carries cloudAccountID; a state without one
        // leaves the key out.
        take.cloudAccountID = QStringLiteral("6f1c0f0e-8a51-4b0e-9d43-3c1a0b4a9e01");
        saved = std::make_shared<RecordingStudioProject>(addTake(take));
        digest = projectDigest();
        // Drops what the setup itself wrote, so the tests count the writes of their own edits.
        files.clearLog();
    }
    // Builds each draft against the same saved project and digest, so a later edit is compared
    // with the saved state and not with the edit before it.
    void edit(const RecordingStudioProject& project)
    {
        RecordingStudioSessionTestPeer::setDraft(
            controller->studio(), entry.id,
            std::make_shared<RecordingStudioProjectDraft>(project, saved, digest, files));
    }

    std::shared_ptr<RecordingStudioProject> saved;
    QString digest;
};

// Whether a draft differs from the saved project: every edit's copy shares the saved
// project's interactions, which must not hide a change made to them.
TEST_F(StudioDraftFile, ADraftHasChangesExactlyWhenItDiffersFromTheSavedProject)
{
    saved->events = {click(1), click(2, {0.25, 0.75})};
    const RecordingStudioProjectDraft opened(*saved, saved, digest, files);
    EXPECT_FALSE(opened.hasChanges());

    struct Case {
        const char* name;
        std::function<void(RecordingStudioProject&)> edit;
        bool changes;
    };
    const std::vector<Case> cases = {
        {"nothing", [](RecordingStudioProject&) {}, false},
        {"the style", [](RecordingStudioProject& p) { p.style.motionBlur = !p.style.motionBlur; }, true},
        {"an interaction", [](RecordingStudioProject& p) { p.events.edit().back().time += 0.5; }, true},
        {"one interaction fewer", [](RecordingStudioProject& p) { p.events.edit().pop_back(); }, true},
        {"the same interactions, read again",
         [](RecordingStudioProject& p) {
             // Equal values in new storage: comparing the shared storage alone would report a
             // change here, so the values have to be compared too.
             p.events = std::vector<RecordingStudioEvent>(p.events.begin(), p.events.end());
         },
         false},
    };
    for (const Case& c : cases) {
        RecordingStudioProject project = opened.project();
        c.edit(project);
        const auto draft = std::dynamic_pointer_cast<const RecordingStudioProjectDraft>(opened.withProject(project));
        ASSERT_TRUE(draft) << c.name;
        EXPECT_EQ(draft->hasChanges(), c.changes) << c.name;
    }
    EXPECT_FALSE(opened.hasChanges()) << "no edit reaches the draft it was copied from";
}

TEST_F(StudioDraftFile, ThreeEditsWithinTheDelayWriteOneDraftOfTheLast)
{
    RecordingStudioProject edited = *saved;
    for (const double x : {0.25, 0.5, 0.75}) {
        edited.zooms = {zoomRegion(1, 3, x, 0.5)};
        edited.style.setHighlightTextSelections(false);
        edit(edited);
        // The last edit comes at 0.2 s and the loop ends at 0.3 s. If edits did not restart the
        // delay, the first one's write would fall due at 0.35 s, before the check at 0.549 s that
        // still finds none.
        scheduler.advance(0.1);
    }
    EXPECT_EQ(files.writeCount(QStringLiteral("draft.json")), 0);
    EXPECT_TRUE(controller->hasPendingOperation());
    scheduler.advance(0.249); // 349 ms after the last edit
    EXPECT_EQ(files.writeCount(QStringLiteral("draft.json")), 0);
    scheduler.advance(0.002);
    EXPECT_EQ(files.writeCount(QStringLiteral("draft.json")), 1);
    scheduler.advance(5);
    EXPECT_EQ(files.writeCount(QStringLiteral("draft.json")), 1);

    const QByteArray bytes = FileSystem::real().readFile(draftPath());
    const RecordingStudioDraftState state = RecordingStudioDraftState::read(draftPath(), files);
    EXPECT_EQ(state, (RecordingStudioDraftState{entry.id, entry.cloudAccountID, digest, edited.style, edited.zooms,
                                                edited.highlights}));
    std::vector<std::string> keys;
    // Parsed raw besides the typed read above, because the names and order of the keys are checked
    // too.
    const Json written = json::parse(bytes);
    for (auto it = written.begin(); it != written.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"recordingID", "cloudAccountID", "baselineDigest", "style", "zooms",
                                              "highlights"}));
    EXPECT_TRUE(bytes.contains(R"("selectionHighlights":false)"));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(draftPath()).constData(), &info), 0);
    // The mask drops the file type bits, leaving read and write for the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(StudioDraftFile, AnInvalidDraftOrAFailedWriteKeepsThePreviousFileAndTellsWhy)
{
    RecordingStudioProject edited = *saved;
    edited.zooms = {zoomRegion(1, 3, 0.5, 0.5)};
    edit(edited);
    ASSERT_TRUE(controller->flushStudioDraft());
    const QByteArray written = FileSystem::real().readFile(draftPath());

    // The fifth argument is the sole difference from the zoom written above, so the refusal turns
    // on it.
    edited.zooms = {zoomRegion(1, 3, 0.5, 0.5, 2.21)};
    edit(edited);
    EXPECT_FALSE(controller->flushStudioDraft()) << "a zoom the checks refuse";
    EXPECT_EQ(controller->status().error(), RecordingStudioSession::draftMessage());
    EXPECT_EQ(FileSystem::real().readFile(draftPath()), written);

    edited.zooms = {zoomRegion(1, 3, 0.25, 0.5)};
    edit(edited);
    files.failOn(FaultyFileSystem::Operation::writeAtomically, QStringLiteral("draft.json"));
    EXPECT_FALSE(controller->flushStudioDraft()) << "a full disk";
    EXPECT_EQ(FileSystem::real().readFile(draftPath()), written);
    EXPECT_TRUE(controller->hasPendingOperation()) << "the unsaved edits still hold a quit";
}

TEST_F(StudioDraftFile, ADraftFileReadsStrictlyAndOnlyUpToItsLimit)
{
    const QString path = dir.filePath(QStringLiteral("draft.json"));
    // The file closes as the lambda returns, which flushes the bytes before the reader opens it.
    const auto put = [&](const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    };
    RecordingStudioDraftState state{QUuid::createUuid(), std::nullopt, QString(64, QLatin1Char('0')), {}, {}, {}};
    Json value = studioDraftStateToJson(state);
    EXPECT_FALSE(value.contains("cloudAccountID"));
    put(json::dump(value));
    EXPECT_EQ(RecordingStudioDraftState::read(path, files), state);

    // A missing key is an error and is not filled in with a default.
    value.erase("highlights");
    put(json::dump(value));
    EXPECT_THROW(RecordingStudioDraftState::read(path, files), JsonError);

    QByteArray padded = json::dump(studioDraftStateToJson(state));
    // Pads to one byte over the limit: JSON of 300 bytes gets maxBytes - 299 spaces. Trailing
    // spaces are valid JSON, so size alone can cause the refusal, and FileError tells it from a
    // parse failure.
    padded.append(QByteArray(RecordingStudioDraftState::maxBytes - padded.size() + 1, ' '));
    put(padded);
    EXPECT_THROW(RecordingStudioDraftState::read(path, files), FileError);
}

} // namespace
