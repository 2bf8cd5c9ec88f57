/*
 * Deletes recordings through the real controller on real files and checks what is left in the
 * library folder, in recordings.json, in memory and in the Trash. A deletion gathers the take and
 * its Studio folder in one staging folder inside the library folder, which then goes to the Trash
 * as a single item. A failed step, or a kill followed by a restart, must bring everything back.
 * The fixture's file system fails on demand, and its make() can build a second controller on the
 * same folder to act as the next start. The last tests cover pending recordings and revealing a
 * take's file.
 */
#include "RecordingTestPeers.h"
#include "recording/RecordingController.h"

#include "common/Json.h"
#include "common/Sha256.h"
#include "common/UuidText.h"
#include "platform/FileRevealer.h"

#include "FakeClock.h"
#include "FakeRecordingAccount.h"
#include "FakeScheduler.h"
#include "FaultyFileSystem.h"
#include "FolderDigests.h"
#include "QtPrinters.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

using namespace velmo;
using namespace velmo::test;

namespace {

// Notes the paths in order instead of opening a file manager, so a test can check both what was
// revealed and that nothing was.
struct RecordingRevealer : FileRevealer {
    QStringList revealed;
    void reveal(const QString& path) override { revealed.append(path); }
};

// A library of two takes on real files, the first with its Studio folder, and the desktop's
// Trash in a folder of the test's own ($XDG_DATA_HOME on the same disk).
class RecordingTrashTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before the controller exists, so that whatever looks up the Trash finds the test's
        // own and not that of the person running the tests.
        qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toUtf8());
        QDir().mkpath(dir.filePath(QStringLiteral("data")));
        // Comes before add(), which puts entries into this controller's library and writes into a
        // folder the fixture does not create itself.
        controller = make();
        first = add(QStringLiteral("First"), true);
        second = add(QStringLiteral("Second"), false);
        // add() changes the list in memory; this writes the recordings.json that libraryFile() and
        // a restarted controller read.
        controller->library().persist();
    }
    // The environment belongs to the whole process, so the variable would otherwise point later
    // tests at a deleted folder.
    void TearDown() override { qunsetenv("XDG_DATA_HOME"); }
    std::unique_ptr<RecordingController> make()
    {
        // Both controllers of the restart test share these fakes. The services hold plain pointers
        // to them, which is why the fakes are declared above controller.
        RecordingController::Services services;
        services.files = &files;
        services.clock = &clock;
        services.scheduler = &scheduler;
        services.revealer = &revealer;
        return RecordingController::make(folder, account, true, std::move(services));
    }
    VelmoRecording add(const QString& title, bool withStudio)
    {
        VelmoRecording entry = VelmoRecording::make(title, 3, QString(), clock.now());
        // The name is built from the id, which exists only once the entry has been made; hence the
        // empty name passed above.
        entry.filename = uuidText(entry.id) + QStringLiteral(".capture.mov");
        // The title serves as the file's content, so the two takes have different digests and a
        // mix-up would show.
        write(entry.filename, title.toUtf8());
        if (withStudio) {
            const QString studio = RecordingLibrary::studioDirectory(path(entry.filename));
            QDir().mkpath(studio);
            // write() takes names relative to the library folder, so the absolute Studio path is
            // converted back first.
            write(QDir(folder).relativeFilePath(studio) + QStringLiteral("/project.json"), "{}");
        }
        controller->library().recordings.push_back(entry);
        return entry;
    }
    // Returns nothing because ASSERT_TRUE needs a void function. A failure leaves this helper but
    // not its caller. The file is closed, and its bytes written out, when the function returns.
    void write(const QString& name, const QByteArray& bytes)
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QString path(const QString& name) const { return QDir(folder).filePath(name); }
    std::vector<VelmoRecording> libraryFile() const
    {
        // Reads through the real file system, past the one that fails on demand, so this is what
        // the disk holds and not what the controller has in memory.
        return recordingsFromJson(json::parse(FileSystem::real().readFile(path(QStringLiteral("recordings.json")))));
    }
    QString trashFiles() const { return dir.filePath(QStringLiteral("data/Trash/files")); }
    QStringList trashed() const { return QDir(trashFiles()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot); }
    QStringList stagingFolders() const
    {
        return QDir(folder).entryList({QStringLiteral("Velmo recording - *")}, QDir::Dirs | QDir::Hidden);
    }

    QTemporaryDir dir;
    // Initialized from dir, as scheduler is from clock, so the order of these members matters:
    // each must come after the one it uses.
    QString folder = dir.filePath(QStringLiteral("recordings"));
    FakeRecordingAccount account;
    FakeClock clock;
    FakeScheduler scheduler{clock};
    FaultyFileSystem files;
    RecordingRevealer revealer;
    std::unique_ptr<RecordingController> controller;
    VelmoRecording first;
    VelmoRecording second;
};

} // namespace

TEST_F(RecordingTrashTest, TheTakeAndItsStudioFolderLandInTheTrashInOneStagingFolder)
{
    const QString studioName = QFileInfo(RecordingLibrary::studioDirectory(path(first.filename))).fileName();
    controller->review().trash(first);
    EXPECT_EQ(controller->status().error(), std::nullopt);
    ASSERT_EQ(trashed().size(), 1);
    const QString name = trashed().first();
    EXPECT_TRUE(name.startsWith(QStringLiteral("Velmo recording - ") + uuidText(first.id) + QLatin1Char('-')));
    // The prefix has 18 characters. The rest is the 36 of the take's id, a hyphen and 36 more: 36
    // + 1 + 36 = 73, or 91 in all.
    EXPECT_EQ(name.size(), 18 + 73);
    EXPECT_EQ(QDir(trashFiles() + QLatin1Char('/') + name).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              (QStringList{first.filename, studioName}));
    // The desktop's Trash keeps a .trashinfo file for each item, so a folder merely moved into
    // files would not pass.
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("data/Trash/info/")) + name + QStringLiteral(".trashinfo")));
    EXPECT_FALSE(QFile::exists(path(first.filename)));
    EXPECT_TRUE(stagingFolders().isEmpty());
    ASSERT_EQ(libraryFile().size(), 1u);
    EXPECT_EQ(libraryFile().front().id, second.id);
    EXPECT_EQ(controller->library().selectedID, second.id);

    // The last one: nothing is selected; one without any file touches neither folder nor Trash.
    QFile::remove(path(second.filename));
    controller->review().trash(second);
    EXPECT_TRUE(controller->library().recordings.empty());
    EXPECT_TRUE(libraryFile().empty());
    EXPECT_EQ(controller->library().selectedID, std::nullopt);
    // The one item is still the first take's folder from above.
    EXPECT_EQ(trashed().size(), 1);
    EXPECT_TRUE(stagingFolders().isEmpty());
}

TEST_F(RecordingTrashTest, AnyFailingStepPutsBothItemsAndTheEntryBack)
{
    using Op = FaultyFileSystem::Operation;
    // Used as the failing part below, so that the refusal is aimed at the Studio folder's move and
    // not at the take's own file.
    const QString studioName = QFileInfo(RecordingLibrary::studioDirectory(path(first.filename))).fileName();
    const struct {
        const char* what;
        Op op;
        QString part;
        // What the page says; the sentence of any failed deletion when none.
        std::optional<QString> sentence = std::nullopt;
    } cases[] = {
        {"the staging folder cannot be made", Op::makePrivateDirectory, QStringLiteral("Velmo recording - ")},
        {"the Studio folder cannot be moved", Op::move, studioName},
        {"the library cannot be written", Op::writeAtomically, QStringLiteral("recordings.json")},
        {"the Trash refuses the folder", Op::moveToTrash, QStringLiteral("Velmo recording - "),
         RecordingLibrary::withFolder(RecordingLibrary::trashRefusedMessage(QStringLiteral("First")), folder)},
    };
    // Taken once for all cases: each has to restore exactly this state, recordings.json included,
    // and the next one starts from it.
    const std::map<QString, QString> before = folderDigests(folder);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        files.failOn(c.op, c.part);
        // Clears the last case's message, so the one checked below comes from this deletion.
        controller->status().setError(std::nullopt);
        controller->review().trash(first);
        files.heal();
        EXPECT_EQ(controller->status().error(), c.sentence.value_or(RecordingLibrary::trashMessage()));
        EXPECT_EQ(folderDigests(folder), before);
        EXPECT_TRUE(stagingFolders().isEmpty());
        EXPECT_TRUE(trashed().isEmpty());
        ASSERT_EQ(controller->library().recordings.size(), 2u);
        // The entry has to return to its old place at the front, unchanged, not to the end of the
        // list.
        EXPECT_EQ(controller->library().recordings.front(), first);
        EXPECT_EQ(libraryFile().size(), 2u);
    }
}

TEST_F(RecordingTrashTest, AnEntryNamingAnotherTakesMovieTouchesNothing)
{
    // A damaged entry: the first take's names the second's movie.
    VelmoRecording& damaged = controller->library().recordings.front();
    damaged.filename = second.filename;
    // A copy, because the reference points into the very list that a deletion changes.
    const VelmoRecording entry = damaged;
    // Saved before the digests are taken, so the damaged entry is part of the state that must not
    // change. Carrying out the deletion would take away the second take's movie.
    controller->library().persist();
    const std::map<QString, QString> before = folderDigests(folder);
    controller->review().trash(entry);
    EXPECT_NE(controller->status().error(), std::nullopt);
    EXPECT_EQ(folderDigests(folder), before);
    EXPECT_TRUE(trashed().isEmpty());
    EXPECT_EQ(controller->library().recordings.size(), 2u);
}

TEST_F(RecordingTrashTest, ABusyTakeStaysWhereItIs)
{
    controller->publication().apply({.sharingID = first.id});
    controller->review().trash(first);
    // Each busy state is cleared before the next is set, so every refusal has a single cause. One
    // check at the end is enough: a deletion that went through would leave one entry, and nothing
    // later puts it back.
    controller->publication().apply({.sharingID = std::nullopt});
    controller->publication().apply({.exporting = std::pair(first.id, true)});
    controller->review().trash(first);
    controller->publication().apply({.exporting = std::pair(first.id, false)});
    RecordingStudioSessionTestPeer::setRendering(controller->studio(), true);
    controller->review().trash(first);
    RecordingStudioSessionTestPeer::setRendering(controller->studio(), false);
    EXPECT_EQ(controller->library().recordings.size(), 2u);
    EXPECT_TRUE(QFile::exists(path(first.filename)));
}

TEST_F(RecordingTrashTest, AKillAfterTheFirstStagedMoveIsUndoneByTheNextStart)
{
    const std::map<QString, QString> before = folderDigests(folder);
    // The child gets its own copy of the controller but works on the same files, so the kill
    // leaves a half-done deletion on disk while the parent goes on.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // SIGKILL cannot be caught, so neither a rollback nor a destructor gets to tidy up after
        // the first move.
        files.afterMove = [](const QString&, const QString&) { std::raise(SIGKILL); };
        controller->review().trash(first);
        ::_exit(3); // the kill never came
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    ASSERT_EQ(stagingFolders().size(), 1) << "the kill came after the first move";

    // The undoing happens while the controller is being made: no other call comes before the
    // checks.
    const std::unique_ptr<RecordingController> restarted = make();
    EXPECT_EQ(restarted->status().error(), std::nullopt);
    EXPECT_EQ(folderDigests(folder), before);
    EXPECT_TRUE(stagingFolders().isEmpty());
    EXPECT_EQ(restarted->library().recordings.size(), 2u);
}

TEST_F(RecordingTrashTest, TheSignedInAccountsTakesAndThoseOfNoAccountArePending)
{
    const QUuid user = QUuid::createUuid();
    std::vector<VelmoRecording>& recordings = controller->library().recordings;
    recordings[0].cloudAccountID = uuidText(user); // upper case
    // Another account's take, which must stay out of the list both signed out and signed in.
    recordings[1].cloudAccountID = uuidText(QUuid::createUuid()).toLower();
    VelmoRecording none = VelmoRecording::make(QStringLiteral("None"), 1, QStringLiteral("n.mov"), clock.now());
    recordings.push_back(none);
    // Asks the controller afresh on each call, so the second check sees the sign-in. The ids keep
    // the order of the library.
    const auto ids = [&] {
        std::vector<QUuid> found;
        for (const VelmoRecording& entry : controller->review().pendingRecordings())
            found.push_back(entry.id);
        return found;
    };
    EXPECT_EQ(ids(), std::vector<QUuid>{none.id}) << "signed out";
    account.user = user;
    EXPECT_EQ(ids(), (std::vector<QUuid>{first.id, none.id}));
}

TEST_F(RecordingTrashTest, TheRecoveryCopyIsRevealedOrSaidToBeGone)
{
    controller->review().showRecoveryCopy(first);
    EXPECT_EQ(revealer.revealed, QStringList{path(first.filename)});
    EXPECT_EQ(controller->status().error(), std::nullopt);
    QFile::remove(path(second.filename));
    controller->review().showRecoveryCopy(second);
    // Still the one from the first take: a missing file gives a message and no reveal.
    EXPECT_EQ(revealer.revealed.size(), 1);
    EXPECT_EQ(controller->status().error(), RecordingReview::recoveryCopyMissingMessage());
}
