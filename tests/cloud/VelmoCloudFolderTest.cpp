/*
 * Checks the local folder that holds the sync state, the before-cloud snapshot and the backups.
 * The fixture gives each test a fresh temporary root, a fake clock and a file system that can be
 * told to fail, and hands them to the folder under test. Results are checked on disk as well as
 * through the folder's own readers: modes with stat, contents by opening the files. Errors are
 * compared by code through failure().
 */
#include "cloud/VelmoCloudFolder.h"
#include "cloud/VelmoCloudError.h"
#include "store/VelmoArchive.h"

#include "FakeClock.h"
#include "FaultyFileSystem.h"
#include "QtPrinters.h"
#include "WorkspaceSamples.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace velmo;
using namespace velmo::test;
using Code = VelmoCloudError::Code;

namespace {

class VelmoCloudFolderTest : public ::testing::Test {
protected:
    // The mask drops the file type bits and keeps the permission bits. A path that cannot be read
    // by stat gives -1, which equals no expected mode, so a missing file fails the comparison.
    static int mode(const QString& path)
    {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    }

    // Empty means the operation finished. An exception of another type is not caught, so it fails
    // the test instead of passing for a cloud error.
    std::optional<Code> failure(const std::function<void()>& operation)
    {
        try {
            operation();
        } catch (const VelmoCloudError& e) {
            return e.code();
        }
        return std::nullopt;
    }

    VelmoCloudSnapshot sample() const
    {
        VelmoCloudSnapshot s;
        s.workspace.tasks = {sampleTask(QStringLiteral("Write report"))};
        s.workspace.completedTasks = {sampleCompletedTask(QStringLiteral("Book flights"))};
        s.workspace.notes = {sampleNote(QStringLiteral("Ideas"))};
        s.workspace.deletedItems = {deletedNote(sampleNote(QStringLiteral("Old")))};
        s.workspace.pinnedTaskID = s.workspace.tasks[0].id;
        return s;
    }

    QTemporaryDir temp;
    FakeClock clock{Date(1'800'000'000)};
    FaultyFileSystem files;
    // Declared last because members are initialised in declaration order and this one is built
    // from the three above it.
    VelmoCloudFolder folder{temp.path(), clock, files};
};

} // namespace

TEST_F(VelmoCloudFolderTest, SyncStateRoundTripsInAPrivateFolderAndCountsFromTwoThousandOne)
{
    // A folder never written to reads as no state, not as an error.
    EXPECT_EQ(folder.readLocalState(), std::nullopt);
    const VelmoCloudLocalState state{QUuid::createUuid(), true, 4, QString(64, QLatin1Char('a')),
                                     Date::fromSecondsSinceReferenceDate(0)};
    folder.writeLocalState(state);
    EXPECT_EQ(folder.readLocalState(), state);
    // The write had to create the folder, which is why it carries the private mode.
    EXPECT_EQ(mode(folder.path()), 0700);
    const QString file = folder.path() + QStringLiteral("/sync-state.json");
    EXPECT_EQ(mode(file), 0600);
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(json::parse(written.readAll())["lastSync"], 0); // 2001-01-01, not 1970

    written.close();

    // A file that is no sync state is a storage failure, never an unbound computer.
    QFile broken(file);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Valid JSON, but without the "enabled" key that a sync state requires.
    broken.write("{\"revision\":1}");
    broken.close();
    EXPECT_EQ(failure([&] { folder.readLocalState(); }), Code::storage);
}

TEST_F(VelmoCloudFolderTest, AnExistingFolderKeepsItsModeAndFailuresAreStorage)
{
    ASSERT_TRUE(QDir(temp.path()).mkdir(QStringLiteral("cloud")));
    // An explicit chmod gives exactly 0750 whatever the umask is; mkdir alone would depend on it.
    ASSERT_EQ(::chmod(QFile::encodeName(folder.path()).constData(), 0750), 0);
    folder.writeLocalState({});
    EXPECT_EQ(mode(folder.path()), 0750);
    EXPECT_EQ(mode(folder.path() + QStringLiteral("/sync-state.json")), 0600);

    files.failOn(FaultyFileSystem::Operation::writeAtomically, QStringLiteral("sync-state"));
    EXPECT_EQ(failure([&] { folder.writeLocalState({}); }), Code::storage);
    // Clears the first fault, so that the next failure can come from the directory step alone.
    files.heal();
    files.failOn(FaultyFileSystem::Operation::makePrivateDirectory, QStringLiteral("cloud"));
    // A new root is needed: the cloud folder under the first one exists by now and would not have
    // to be created.
    VelmoCloudFolder elsewhere(temp.path() + QStringLiteral("/other"), clock, files);
    EXPECT_EQ(failure([&] { elsewhere.writeLocalState({}); }), Code::storage);
}

TEST_F(VelmoCloudFolderTest, BeforeCloudCopyIsTheCanonicalSnapshot)
{
    EXPECT_EQ(folder.readBeforeCloud(), std::nullopt);
    const VelmoCloudSnapshot snapshot = sample();
    folder.writeBeforeCloud(snapshot);
    QFile file(folder.path() + QStringLiteral("/before-cloud.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Compared as bytes, so even an added newline or another key order would fail.
    EXPECT_EQ(file.readAll(), snapshot.encoded());
    EXPECT_EQ(folder.readBeforeCloud(), snapshot);
}

TEST_F(VelmoCloudFolderTest, BackupsAreArchivesWithoutClipsThatNeverReplaceEachOther)
{
    const VelmoCloudSnapshot snapshot = sample();
    const QString first = folder.backup(snapshot, VelmoCloudFolder::beforeCloudUpdate);
    // Same snapshot, same reason and an unmoved clock: just the identifier at the end of the name
    // can tell the two files apart.
    const QString second = folder.backup(snapshot, VelmoCloudFolder::beforeCloudUpdate);
    EXPECT_NE(first, second);
    for (const QString& path : {first, second}) {
        const QString name = QFileInfo(path).fileName();
        EXPECT_TRUE(
            QRegularExpression(QStringLiteral("^before-cloud-update-[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\.json$"))
                .match(name)
                .hasMatch())
            << name.toStdString();
        EXPECT_EQ(mode(path), 0600);
    }
    QFile file(first);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const Json archive = json::parse(file.readAll());
    EXPECT_FALSE(archive.contains("clips"));
    const VelmoArchive read = readVelmoArchive(archive);
    EXPECT_EQ(read.format, QStringLiteral("velmo-archive"));
    EXPECT_EQ(read.version, 1);
    // The archive's creation time comes from the injected clock, so it can be compared exactly.
    EXPECT_EQ(read.createdAt, clock.now());
    EXPECT_EQ(read.tasks, snapshot.workspace.tasks);
    EXPECT_EQ(read.completedTasks, snapshot.workspace.completedTasks);
    EXPECT_EQ(read.notes, snapshot.workspace.notes);
    EXPECT_EQ(read.deletedItems, snapshot.workspace.deletedItems);
}
