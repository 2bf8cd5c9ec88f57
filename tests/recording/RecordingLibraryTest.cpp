/*
 * Exercises the start of a recording library on folders that hold what an earlier run may have
 * left: damaged lists, orphan captures, staged deletions, half-done Studio saves, links and
 * temporary files. A test plants real files in a temporary folder, calls loadAtStart(), and then
 * compares the list, the error and the blocked ids in memory with what is on disk. Planting has to
 * come first, because the checks are about what the start finds. Fixture tests share one folder,
 * clock and library within a test, while the table of planted cases builds a new folder for each
 * row. The last test needs no folder and checks whom a take belongs to.
 */
#include "recording/RecordingLibrary.h"

#include "common/Json.h"
#include "common/UuidText.h"
#include "platform/FileSystem.h"

#include "FakeClock.h"
#include "FaultyFileSystem.h"
#include "FolderDigests.h"
#include "QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

using namespace velmo;

namespace {

// The library member is constructed before the test body runs, when its folder does not exist yet.
// A test creates the folder, fills it and then calls load(). Tests that need several starts, or
// another folder, construct their own library and leave this one unused.
class RecordingLibraryTest : public ::testing::Test {
protected:
    // A start may send a staged deletion to the Trash: the test's own, never the user's.
    void SetUp() override { qputenv("XDG_DATA_HOME", (root.path() + QStringLiteral("/xdg")).toUtf8()); }
    // The variable belongs to the whole process, so a value left behind would point later tests at
    // a folder that disappears with root. It is removed, not set back to an earlier value.
    void TearDown() override { qunsetenv("XDG_DATA_HOME"); }
    QString path(const QString& name) const { return folder + QLatin1Char('/') + name; }

    // Fills the file with as many 'x' bytes as asked, so the size is what a test controls; the
    // content is no playable movie. The parent folder must exist, since QFile does not create it.
    // A failed ASSERT returns from this helper only, and the test body runs on.
    void write(const QString& name, qint64 size)
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'x'));
    }
    void writeText(const QString& name, const QByteArray& text)
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    void mkdir(const QString& name) { ASSERT_TRUE(QDir().mkpath(path(name))); }
    bool exists(const QString& name) const { return QFileInfo::exists(path(name)); }
    // Gives the permission bits alone, so files and folders compare with plain values such as 0600
    // and 0700. A failed stat gives 0, which makes a missing file fail the comparison.
    static unsigned mode(const QString& at)
    {
        struct stat info {};
        return ::stat(QFile::encodeName(at).constData(), &info) == 0 ? info.st_mode & 0777 : 0;
    }

    // The filename is derived from the id, because the start matches captures to entries by the
    // UUID in their names. A copy that gets a new id therefore needs a new filename too. The
    // duration stays at its default, and the probe test relies on that being 0, the mark of an
    // unfinished take.
    static VelmoRecording entry(const QUuid& id, const QString& title)
    {
        VelmoRecording r;
        r.id = id;
        r.title = title;
        r.createdAt = Date::fromSecondsSinceReferenceDate(10);
        r.filename = uuidText(id) + QStringLiteral(".capture.mov");
        r.isRecoverable = true;
        return r;
    }
    // Goes through the serializer of the program, so the list is well formed. Tests of damaged
    // lists write raw bytes with writeText() instead.
    void writeLibrary(const std::vector<VelmoRecording>& entries)
    {
        writeText(QStringLiteral("recordings.json"), json::dump(recordingsToJson(entries)));
    }
    // Reads the list back from disk. Comparing it with library.recordings shows that the start
    // saved its changes and did not merely hold them in memory.
    std::vector<VelmoRecording> fileEntries() const
    {
        return recordingsFromJson(json::parse(FileSystem::real().readFile(path(QStringLiteral("recordings.json")))));
    }
    RecordingLibrary& load()
    {
        library.loadAtStart();
        return library;
    }
    std::vector<QString> titles() const
    {
        std::vector<QString> out;
        for (const VelmoRecording& r : library.recordings)
            out.push_back(r.title);
        return out;
    }

    // Members are initialised in this order and each step needs the one before: folder takes its
    // path from root, and library takes folder and clock. They are destroyed in reverse, so the
    // temporary folder goes last.
    QTemporaryDir root;
    QString folder = root.path() + QStringLiteral("/data/recordings");
    test::FakeClock clock;
    RecordingLibrary library{folder, FileSystem::real(), clock};
};

TEST_F(RecordingLibraryTest, UnsafeNamesAreSetAsideAndWrittenBackWhileTheOrderAndDatesAreKept)
{
    ASSERT_TRUE(QDir().mkpath(folder));
    QByteArray text = "[";
    // The first five cannot be plain file names inside the folder: an empty name, the two dot
    // names and two with a separator. The backslashes are escaped twice, once for C++ and once for
    // JSON, so the parsed name is a, one backslash, b.
    const char* names[] = {"", ".", "..", "a/b", "a\\\\b", "first.capture.mov", "second.capture.mov"};
    for (const char* name : names) {
        // The text starts as a lone bracket of size 1, so the first entry gets no comma before it.
        if (text.size() > 1)
            text += ',';
        // The entries are put together by hand, with the name as title too, so that titles() shows
        // which names survived and the entries set aside can be compared with the very text that
        // was read.
        text += QByteArray(R"({"id":")") + uuidText(QUuid::createUuid()).toLatin1() + R"(","title":")" + name
                + R"(","createdAt":10,"duration":0,"filename":")" + name + R"(","isRecoverable":true})";
    }
    writeText(QStringLiteral("recordings.json"), text + "]");
    load();
    EXPECT_EQ(titles(),
              (std::vector<QString>{QStringLiteral("first.capture.mov"), QStringLiteral("second.capture.mov")}));
    EXPECT_EQ(library.setAside.size(), 5u);
    ASSERT_TRUE(library.error);
    EXPECT_TRUE(library.error->endsWith(QLatin1Char('\n') + folder)) << library.error->toStdString();
    EXPECT_EQ(library.selectedID, library.recordings.front().id);
    // A stored createdAt counts from the reference date, 978307200 seconds after the Unix epoch,
    // so the 10 in the file becomes 978307210. The written file must hold 10 again, which shows
    // that the conversion is undone on saving.
    EXPECT_EQ(library.recordings.front().createdAt.secondsSince1970(), 978307210.0);
    library.persist();
    // The listed takes first, then every entry set aside as it was read.
    const Json written = json::parse(FileSystem::real().readFile(path(QStringLiteral("recordings.json"))));
    const Json original = json::parse(text + "]");
    ASSERT_EQ(written.size(), 7u);
    EXPECT_EQ(written[0]["createdAt"], 10);
    // Indexes 0 and 1 are the two listed takes, so the five entries set aside sit at 2 to 6. They
    // match original[0] to original[4] because the bad names came first in the input.
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(written[2 + i], original[i]);
    EXPECT_EQ(mode(path(QStringLiteral("recordings.json"))), 0600u);
}

// Covers two kinds of damage: an array cut off in the middle, which does not parse, and valid JSON
// that is an object where an array is expected. In both the bytes on disk must survive a persist()
// unchanged, although that call does not throw and the list in memory has grown.
TEST_F(RecordingLibraryTest, ALibraryThatCannotBeReadAtAllIsNeverWrittenOver)
{
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const QByteArray& original : {QByteArray(R"([{"id":"1","title":"Shared talk")"), QByteArray(R"({"id":1})")}) {
        writeText(QStringLiteral("recordings.json"), original);
        const QUuid orphan = QUuid::createUuid();
        write(uuidText(orphan) + QStringLiteral(".capture.mov"), 2000);
        // A new library for each text, so the error and the list of the first pass cannot satisfy
        // the checks of the second. The folder is shared, so the first orphan is still there in
        // the second pass; the checks look up the orphan of the current pass by its id.
        RecordingLibrary unread(folder, FileSystem::real(), clock);
        unread.loadAtStart();
        EXPECT_EQ(unread.error, RecordingLibrary::unreadableMessage());
        // The take is listed for this run and stays in the folder for the next one.
        ASSERT_TRUE(unread.find(orphan));
        unread.recordings.push_back(entry(QUuid::createUuid(), QStringLiteral("New take")));
        ASSERT_NO_THROW(unread.persist());
        EXPECT_EQ(FileSystem::real().readFile(path(QStringLiteral("recordings.json"))), original);
        EXPECT_TRUE(exists(uuidText(orphan) + QStringLiteral(".capture.mov")));
        EXPECT_TRUE(QDir(folder).entryList({QStringLiteral("recordings-unreadable-*")}).isEmpty());
    }
}

TEST_F(RecordingLibraryTest, AdoptsOnlyUnclaimedCapturesLargerThanAKibibyteAtTheFront)
{
    const QUuid kept = QUuid::createUuid();
    const QUuid claimedByStudio = QUuid::createUuid();
    VelmoRecording studioOwner = entry(QUuid::createUuid(), QStringLiteral("Owner"));
    // The entry has an id of its own, but its filename carries the UUID claimedByStudio and
    // another extension. The .capture.mov with that UUID, written below, must count as claimed, so
    // comparing captures with entry ids alone would not be enough.
    studioOwner.filename = uuidText(claimedByStudio) + QStringLiteral(".capture.mp4");
    ASSERT_TRUE(QDir().mkpath(folder));
    writeLibrary({entry(kept, QStringLiteral("Kept")), studioOwner});
    const QUuid adopted = QUuid::createUuid();
    write(uuidText(adopted) + QStringLiteral(".capture.mov"), 2000);
    // Exactly 1024 bytes is still too small, since a capture has to be larger than a kibibyte; the
    // 2000 bytes above pass. The three files after this one are large enough at 4000 bytes and are
    // turned down for their names: one holds no UUID and two are claimed.
    write(uuidText(QUuid::createUuid()) + QStringLiteral(".capture.mov"), 1024);
    write(QStringLiteral("not-a-uuid.capture.mov"), 4000);
    write(uuidText(kept) + QStringLiteral(".capture.mov"), 4000);
    write(uuidText(claimedByStudio) + QStringLiteral(".capture.mov"), 4000);

    load();
    EXPECT_EQ(titles(), (std::vector<QString>{QStringLiteral("Recovered recording"), QStringLiteral("Kept"),
                                              QStringLiteral("Owner")}));
    const VelmoRecording& recovered = library.recordings.front();
    EXPECT_EQ(recovered.id, adopted);
    EXPECT_EQ(recovered.duration, 0);
    EXPECT_TRUE(recovered.isRecoverable);
    // The date comes from the injected clock, not from the file, so the result does not depend on
    // when the test wrote the capture.
    EXPECT_EQ(recovered.createdAt, clock.now());
    EXPECT_EQ(library.selectedID, adopted);
    EXPECT_EQ(fileEntries(), library.recordings);
    // The list and the folder were made above with default permissions, so these modes have to
    // come from the start: read and write for the owner on the list, and access for the owner
    // alone on the folder.
    EXPECT_EQ(mode(path(QStringLiteral("recordings.json"))), 0600u);
    EXPECT_EQ(mode(folder), 0700u);
}

TEST_F(RecordingLibraryTest, ALibraryThatIsNoFileIsMovedAsideAndTheNextSaveWorks)
{
    // A folder or a FIFO in the library's place can be neither read, copied nor replaced.
    for (const char* kind : {"folder", "fifo"}) {
        // Each kind gets a temporary folder of its own, so exactly one moved item is expected and
        // the first kind leaves nothing for the second to trip over.
        QTemporaryDir other;
        const QString at = other.path() + QStringLiteral("/recordings");
        ASSERT_TRUE(QDir().mkpath(at));
        const QString file = at + QStringLiteral("/recordings.json");
        if (QByteArray(kind) == "folder") {
            ASSERT_TRUE(QDir().mkpath(file + QStringLiteral("/inside")));
        } else {
            // Opening a FIFO for reading normally waits until a writer appears. A start that
            // opened the path without looking at its type first could hang here instead of
            // failing.
            ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
        }
        RecordingLibrary aside(at, FileSystem::real(), clock);
        aside.loadAtStart();
        EXPECT_EQ(aside.error, RecordingLibrary::unreadableMessage()) << kind;
        aside.recordings.push_back(entry(QUuid::createUuid(), QStringLiteral("New take")));
        ASSERT_NO_THROW(aside.persist()) << kind;
        EXPECT_TRUE(FileSystem::real().isRegularFile(file)) << kind;
        // One entry, the new take: the save wrote a fresh regular file at the old path. This
        // differs from an unreadable regular file, which keeps its place and its bytes.
        EXPECT_EQ(recordingsFromJson(json::parse(FileSystem::real().readFile(file))).size(), 1u) << kind;
        // QDir::System is needed for the FIFO, which Qt does not list among ordinary files.
        // Without it the moved item would be missed and the count would be 0.
        const QStringList moved = QDir(at).entryList({QStringLiteral("recordings-unreadable-*.json")},
                                                     QDir::AllEntries | QDir::System | QDir::Hidden);
        ASSERT_EQ(moved.size(), 1) << kind;
        if (QByteArray(kind) == "folder") {
            // The folder must have been moved with its content, not emptied or made anew under the
            // other name.
            EXPECT_TRUE(QFileInfo::exists(at + QLatin1Char('/') + moved.front() + QStringLiteral("/inside")));
        }
    }
}

TEST_F(RecordingLibraryTest, StartUpGivesUnfinishedTakesTheirMoviesLengthAndListsNoneThatCannotPlay)
{
    // Takes a kill cut short: their entries still at 0, or no entry at all. The probe stands
    // for the movie reader: a length, no playable frame (a header alone), or no answer.
    const QUuid played = QUuid::createUuid(), headerOnly = QUuid::createUuid(), unknown = QUuid::createUuid(),
                finished = QUuid::createUuid(), orphan = QUuid::createUuid(), orphanHeader = QUuid::createUuid();
    VelmoRecording done = entry(finished, QStringLiteral("Finished"));
    done.duration = 30;
    ASSERT_TRUE(QDir().mkpath(folder));
    writeLibrary({entry(played, QStringLiteral("Killed at 12 s")), entry(headerOnly, QStringLiteral("Killed at once")),
                  entry(unknown, QStringLiteral("Unknown")), done});
    for (const QUuid& id : {played, headerOnly, unknown, finished, orphan, orphanHeader})
        write(uuidText(id) + QStringLiteral(".capture.mov"), 2000);
    // Three outcomes are told apart. A number is a length, nullopt means that nothing in the movie
    // plays, and an id missing from the map makes the probe throw. The missing ids are unknown,
    // which must stay listed with 0, and finished, which must not be asked about.
    std::map<QUuid, std::optional<double>> lengths{
        {played, 10.5}, {headerOnly, std::nullopt}, {orphan, 4.0}, {orphanHeader, std::nullopt}};
    QStringList asked;
    // Has to be set before load(), because the start is what calls it. It notes the name of each
    // movie it is asked about, so the test can also check which probes did not happen.
    library.probeMovie = [&](const QString& movie) -> std::optional<double> {
        asked << QFileInfo(movie).fileName();
        // The suffix .capture.mov has 12 characters, so chopping 12 leaves the bare UUID.
        const auto id = QUuid::fromString(QFileInfo(movie).fileName().chopped(12));
        if (!lengths.contains(id))
            throw std::runtime_error("no probe");
        return lengths.at(id);
    };

    load();
    // Six captures give four rows. The orphan with a length is adopted at the front, the listed
    // takes keep their order behind it, and both captures with a header alone drop out, whether
    // they had an entry or not. The take whose probe threw stays, since no answer is not the same
    // as not playable.
    EXPECT_EQ(titles(), (std::vector<QString>{QStringLiteral("Recovered recording"), QStringLiteral("Killed at 12 s"),
                                              QStringLiteral("Unknown"), QStringLiteral("Finished")}));
    EXPECT_EQ(library.recordings[0].duration, 4.0);
    EXPECT_EQ(library.recordings[1].duration, 10.5);
    EXPECT_EQ(library.recordings[2].duration, 0);
    EXPECT_EQ(library.recordings[3].duration, 30);
    EXPECT_FALSE(asked.contains(uuidText(finished) + QStringLiteral(".capture.mov"))) << "a finished take is not probed";
    EXPECT_EQ(fileEntries(), library.recordings);
    // The captures that cannot play stay where they are, for whoever wants to look.
    EXPECT_TRUE(exists(uuidText(headerOnly) + QStringLiteral(".capture.mov")));
    EXPECT_TRUE(exists(uuidText(orphanHeader) + QStringLiteral(".capture.mov")));
}

TEST_F(RecordingLibraryTest, StartUpRemovesTheFilesOfConfirmedUploadsOnly)
{
    ASSERT_TRUE(QDir().mkpath(folder));
    VelmoRecording done = entry(QUuid::createUuid(), QStringLiteral("Done"));
    // Both ids get the same UUID, so the shared version is the current one. Together with the
    // share URL and the confirmation flag this makes the local files removable.
    done.uploadVersionID = done.sharedRecordingID = QUuid::createUuid();
    done.localShareURL = QStringLiteral("https://velmo.example/s/1");
    done.cloudPublicationConfirmed = true;
    VelmoRecording stale = done;
    stale.id = QUuid::createUuid();
    stale.title = QStringLiteral("Stale");
    stale.filename = uuidText(stale.id) + QStringLiteral(".capture.mov");
    // Only this id sets the stale take apart in its upload state: the flag and the URL are still
    // those of the confirmed upload, but the shared id no longer equals uploadVersionID. Its movie
    // therefore may be the sole copy of the newer version and has to stay.
    stale.sharedRecordingID = QUuid::createUuid();
    writeLibrary({done, stale});
    const QString base = uuidText(done.id);
    write(done.filename, 10);
    mkdir(base + QStringLiteral(".studio/sources"));
    write(base + QStringLiteral(".mp4"), 10);
    mkdir(QStringLiteral(".studio-commit-") + base);
    write(stale.filename, 10);

    load();
    EXPECT_EQ(titles(), std::vector<QString>{QStringLiteral("Stale")});
    // The message is expected although the files are gone, so a set error here does not mean that
    // a removal failed. The confirmed take has also left the list, in memory and on disk.
    EXPECT_EQ(library.error, RecordingLibrary::cleanupMessage());
    EXPECT_EQ(fileEntries(), library.recordings);
    for (const QString& gone : {done.filename, base + QStringLiteral(".studio"), base + QStringLiteral(".mp4"),
                                QStringLiteral(".studio-commit-") + base})
        EXPECT_FALSE(exists(gone)) << gone.toStdString();
    EXPECT_TRUE(exists(stale.filename));
}

TEST_F(RecordingLibraryTest, StagedDeletionsGoBackOnlyWhenTheyCanBeUndoneWhole)
{
    ASSERT_TRUE(QDir().mkpath(folder));
    const VelmoRecording whole = entry(QUuid::createUuid(), QStringLiteral("Whole"));
    const VelmoRecording extra = entry(QUuid::createUuid(), QStringLiteral("Extra"));
    const VelmoRecording clash = entry(QUuid::createUuid(), QStringLiteral("Clash"));
    writeLibrary({whole, extra, clash});
    // Builds a staging name from a prefix, the id of the take and a random UUID. Two prefixes are
    // in use below, and the start has to recognise both. The UUID differs on each call, so the
    // result is kept in a variable.
    const auto staging = [](const VelmoRecording& r, const QString& prefix) {
        return prefix + uuidText(r.id) + QLatin1Char('-') + uuidText(QUuid::createUuid());
    };
    const QString wholeFolder = staging(whole, QStringLiteral("Velmo recording - "));
    mkdir(wholeFolder + QLatin1Char('/') + uuidText(whole.id) + QStringLiteral(".studio"));
    write(wholeFolder + QLatin1Char('/') + whole.filename, 10);
    const QString extraFolder = staging(extra, QStringLiteral(".trash-"));
    mkdir(extraFolder);
    write(extraFolder + QLatin1Char('/') + extra.filename, 10);
    // A file that is not part of the take. It stops the whole folder from being put back, and the
    // movie beside it stays staged too, so the deletion is not left half undone.
    write(extraFolder + QStringLiteral("/notes.txt"), 10);
    const QString clashFolder = staging(clash, QStringLiteral(".trash-"));
    mkdir(clashFolder);
    write(clashFolder + QLatin1Char('/') + clash.filename, 10);
    // The same name already exists in the recordings folder. Putting the staged movie back would
    // overwrite this one, so both copies are kept and the take is blocked.
    write(clash.filename, 10);
    // Already deleted from the library (an empty one goes), and a name one character short
    // (left alone).
    const QString saved = staging(entry(QUuid::createUuid(), {}), QStringLiteral("Velmo recording - "));
    mkdir(saved);
    // With its last character gone the second UUID is incomplete and the name no longer counts as
    // a staging folder. It carries the id of whole, which must still be restored and must not turn
    // up among the blocked ids.
    const QString shortName = staging(whole, QStringLiteral(".trash-")).chopped(1);
    mkdir(shortName);

    load();
    EXPECT_TRUE(exists(whole.filename));
    EXPECT_TRUE(exists(uuidText(whole.id) + QStringLiteral(".studio")));
    EXPECT_FALSE(exists(wholeFolder));
    EXPECT_FALSE(exists(extra.filename));
    EXPECT_TRUE(exists(extraFolder + QLatin1Char('/') + extra.filename));
    EXPECT_TRUE(exists(clashFolder + QLatin1Char('/') + clash.filename));
    EXPECT_FALSE(exists(saved));
    EXPECT_TRUE(exists(shortName));
    EXPECT_EQ(library.studioRecoveryBlockedIDs, (std::set<QUuid>{extra.id, clash.id}));
    ASSERT_TRUE(library.error);
    EXPECT_TRUE(library.error->startsWith(QStringLiteral("An interrupted local deletion needs recovery.")));
}

TEST_F(RecordingLibraryTest, StudioSavesAreFinishedRolledBackOrBlockedAndStaleTemporariesGo)
{
    ASSERT_TRUE(QDir().mkpath(folder));
    VelmoRecording committed = entry(QUuid::createUuid(), QStringLiteral("Committed"));
    // Copied before the next two lines change the entry, so it keeps the .capture.mov name and has
    // no uploadVersionID. It serves as the state before the save.
    VelmoRecording before = committed;
    committed.filename = uuidText(committed.id) + QStringLiteral(".mp4");
    committed.uploadVersionID = QUuid::createUuid();
    VelmoRecording rolled = entry(QUuid::createUuid(), QStringLiteral("Rolled back"));
    const VelmoRecording blocked = entry(QUuid::createUuid(), QStringLiteral("Blocked"));
    const VelmoRecording empty = entry(QUuid::createUuid(), QStringLiteral("Empty"));
    VelmoRecording rolledAfter = rolled;
    rolledAfter.filename = uuidText(rolled.id) + QStringLiteral(".mp4");
    rolledAfter.title = QStringLiteral("Saved title");
    // This entry already has the new filename and title, but its uploadVersionID is as unset as in
    // the entry before the save. The start is expected to treat the save as not committed, in
    // contrast to the first take, whose listed entry has the new version id.
    VelmoRecording rolledInLibrary = rolledAfter; // the library still has the old version
    writeLibrary({committed, rolledInLibrary, blocked, empty});

    const auto journal = [&](const VelmoRecording& b, const VelmoRecording& a) {
        Json j = Json::object();
        j["before"] = recordingToJson(b);
        j["after"] = recordingToJson(a);
        j["hadDestination"] = false;
        j["baselineDigest"] = "abc";
        return json::dump(j);
    };
    const QString commitFolder = QStringLiteral(".studio-commit-") + uuidText(committed.id);
    mkdir(commitFolder);
    writeText(commitFolder + QStringLiteral("/journal.json"), journal(before, committed));
    write(committed.filename, 10);
    write(before.filename, 10);
    mkdir(uuidText(committed.id) + QStringLiteral(".studio"));
    // The draft names the same recording and the same baselineDigest, "abc", as the journal. That
    // ties it to the finished save, so it is removed with the commit folder.
    writeText(uuidText(committed.id) + QStringLiteral(".studio/draft.json"),
              R"({"recordingID":")" + uuidText(committed.id).toLatin1() + R"(","baselineDigest":"abc"})");

    const QString rollFolder = QStringLiteral(".studio-commit-") + uuidText(rolled.id);
    mkdir(rollFolder);
    writeText(rollFolder + QStringLiteral("/journal.json"), journal(rolled, rolledAfter));
    writeText(rollFolder + QStringLiteral("/previous-video.mp4"), "old video");
    // The take has no .studio folder yet, so undoing the save has to create one before the project
    // can be put back as project.json.
    writeText(rollFolder + QStringLiteral("/previous-project.json"), "{}");
    writeText(rolledAfter.filename, "new video");

    const QString blockFolder = QStringLiteral(".studio-commit-") + uuidText(blocked.id);
    mkdir(blockFolder);
    write(blockFolder + QStringLiteral("/previous-video.mp4"), 10);
    const QString emptyFolder = QStringLiteral(".studio-commit-") + uuidText(empty.id);
    mkdir(emptyFolder);

    const QString u = uuidText(QUuid::createUuid());
    const QString v = uuidText(QUuid::createUuid());
    // The four temporary name patterns that are cleared, each ending in a full UUID before any
    // extension. The names below differ from them in one respect: a .mov extension, another word
    // in the middle, no leading dot, or text that is not a UUID. A pattern that is too loose would
    // remove one of those.
    const QString staleNames[] = {QStringLiteral(".studio-export-") + v,
                                  QLatin1Char('.') + u + QStringLiteral(".prepared-") + v + QStringLiteral(".mp4"),
                                  QLatin1Char('.') + u + QStringLiteral(".studio-render-") + v
                                      + QStringLiteral(".mp4"),
                                  QStringLiteral(".cloud-thumbnail-") + v + QStringLiteral(".mp4")};
    const QString keptNames[] = {QLatin1Char('.') + u + QStringLiteral(".prepared-") + v + QStringLiteral(".mov"),
                                 QLatin1Char('.') + u + QStringLiteral(".export-") + v + QStringLiteral(".mp4"),
                                 u + QStringLiteral(".mp4"), QStringLiteral(".cloud-thumbnail-notauuid.mp4")};
    // This temporary is a folder with content, so it has to be removed with everything in it; the
    // other three are single files.
    mkdir(staleNames[0] + QStringLiteral("/inside"));
    write(staleNames[1], 10);
    write(staleNames[2], 10);
    write(staleNames[3], 10);
    for (const QString& name : keptNames)
        write(name, 10);

    load();
    // Committed: the old video and the consumed draft go, the new one stays.
    EXPECT_FALSE(exists(commitFolder));
    EXPECT_FALSE(exists(before.filename));
    EXPECT_TRUE(exists(committed.filename));
    EXPECT_FALSE(exists(uuidText(committed.id) + QStringLiteral(".studio/draft.json")));
    // Not committed: the previous video and project come back, and so does the old entry.
    EXPECT_FALSE(exists(rollFolder));
    EXPECT_EQ(FileSystem::real().readFile(path(rolledAfter.filename)), "old video");
    EXPECT_TRUE(exists(uuidText(rolled.id) + QStringLiteral(".studio/project.json")));
    EXPECT_EQ(library.find(rolled.id)->title, QStringLiteral("Rolled back"));
    EXPECT_EQ(fileEntries(), library.recordings);
    // A previous video without a journal: blocked and kept; a folder with neither: removed.
    EXPECT_TRUE(exists(blockFolder + QStringLiteral("/previous-video.mp4")));
    EXPECT_FALSE(exists(emptyFolder));
    EXPECT_EQ(library.studioRecoveryBlockedIDs, std::set<QUuid>{blocked.id});
    // The message carries the full path of the commit folder that was left in place, so the user
    // can find the previous video.
    EXPECT_EQ(library.error, RecordingLibrary::studioRecoveryMessage(path(blockFolder)));
    for (const QString& name : staleNames)
        EXPECT_FALSE(exists(name)) << name.toStdString();
    for (const QString& name : keptNames)
        EXPECT_TRUE(exists(name)) << name.toStdString();
}

// Both journals parse, so it is their content that has to be turned down. The take is then blocked
// and the journal stays on disk, as it is the record of what the save was doing.
TEST_F(RecordingLibraryTest, ABadJournalBlocksTheSave)
{
    ASSERT_TRUE(QDir().mkpath(folder));
    const VelmoRecording r = entry(QUuid::createUuid(), QStringLiteral("Take"));
    writeLibrary({r});
    VelmoRecording movAfter = r; // a Studio save always writes an MP4
    VelmoRecording otherBefore = r;
    otherBefore.id = QUuid::createUuid();
    // In the first pair the entry after the save still names a .capture.mov. In the second the
    // entry before the save has a different id from the one in the name of the commit folder.
    const std::pair<VelmoRecording, VelmoRecording> cases[] = {{r, movAfter}, {otherBefore, r}};
    for (const auto& [before, after] : cases) {
        const QString commit = QStringLiteral(".studio-commit-") + uuidText(r.id);
        mkdir(commit);
        Json j = Json::object();
        j["before"] = recordingToJson(before);
        j["after"] = recordingToJson(after);
        j["hadDestination"] = true;
        j["baselineDigest"] = "d";
        writeText(commit + QStringLiteral("/journal.json"), json::dump(j));
        // The commit folder is kept by the first pass and its journal is overwritten in the
        // second, so a new library is needed for the blocked ids to come from the current journal.
        RecordingLibrary fresh(folder, FileSystem::real(), clock);
        fresh.loadAtStart();
        EXPECT_EQ(fresh.studioRecoveryBlockedIDs, std::set<QUuid>{r.id});
        EXPECT_TRUE(exists(commit + QStringLiteral("/journal.json")));
    }
}

TEST_F(RecordingLibraryTest, AFolderThatCannotBeMadeLeavesTheLibraryEmptyWithTheMessage)
{
    ASSERT_TRUE(QDir().mkpath(folder));
    // An ordinary file stands where a parent folder would be needed, so creating the folder fails
    // for every user. Taking away permissions would not stop a test that runs as root.
    write(QStringLiteral("blocker"), 0);
    RecordingLibrary blocked(path(QStringLiteral("blocker/recordings")), FileSystem::real(), clock);
    blocked.loadAtStart();
    EXPECT_EQ(blocked.error, RecordingLibrary::unreadableMessage());
    EXPECT_TRUE(blocked.recordings.empty());
    EXPECT_FALSE(blocked.selectedID);
}

// A recordings folder with two takes on real files, X and Y (Y's movie its share-ready MP4,
// with a Studio project), and a folder outside the data folder whose files nothing may touch.
// Each case plants what a kill, a damaged file or someone else left, then starts.
class PlantedFolder {
public:
    // Sets up the state that a case starts from: both takes on disk and both in listed. A plant
    // may change listed, because recordings.json is written from it afterwards. The Trash variable
    // is process-wide, so two of these objects must not be alive at once; the loop destroys one
    // before it makes the next.
    PlantedFolder()
    {
        qputenv("XDG_DATA_HOME", (root.path() + QStringLiteral("/xdg")).toUtf8());
        QDir().mkpath(folder);
        QDir().mkpath(outside);
        x = take(QStringLiteral("X"), QStringLiteral(".capture.mov"));
        y = take(QStringLiteral("Y"), QStringLiteral(".mp4"));
        write(outside + QStringLiteral("/canary.mov"), "canary");
        write(path(uuidText(y.id) + QStringLiteral(".studio/project.json")), "Y's project");
        listed = {x, y};
    }
    ~PlantedFolder() { qunsetenv("XDG_DATA_HOME"); }

    // The filename needs the id that make() creates, so it is passed empty and filled in
    // afterwards. The movie holds the title and " movie", such as "X movie", which lets a check
    // tell whose file it is reading.
    VelmoRecording take(const QString& title, const QString& suffix)
    {
        VelmoRecording r = VelmoRecording::make(title, 5, QString(), Date::fromSecondsSinceReferenceDate(10));
        r.filename = uuidText(r.id) + suffix;
        r.isRecoverable = true;
        write(path(r.filename), title.toUtf8() + " movie");
        return r;
    }
    QString path(const QString& name) const { return folder + QLatin1Char('/') + name; }
    // Creates missing parent folders first, so a plant can write straight into a staging, commit
    // or .studio folder.
    static void write(const QString& at, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(at).path());
        QFile file(at);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    static void link(const QString& target, const QString& at)
    {
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()), 0);
    }
    // Dates a file before the run, as a file an earlier run left.
    static void age(const QString& at)
    {
        const utimbuf old{1'600'000'000, 1'600'000'000};
        ASSERT_EQ(::utime(QFile::encodeName(at).constData(), &old), 0);
    }
    // Returns another path on each call because of the random last UUID. A plant that writes
    // several files into one staging folder keeps the result, and checks look for it by its prefix
    // with named().
    QString staging(const QUuid& id) const
    {
        return path(QStringLiteral("Velmo recording - ") + uuidText(id) + QLatin1Char('-') + uuidText(QUuid::createUuid()));
    }
    QString commitFolder(const QUuid& id) const { return path(QStringLiteral(".studio-commit-") + uuidText(id)); }
    static QByteArray journal(const VelmoRecording& before, const VelmoRecording& after, bool hadDestination)
    {
        Json j = Json::object();
        j["before"] = recordingToJson(before);
        j["after"] = recordingToJson(after);
        j["hadDestination"] = hadDestination;
        j["baselineDigest"] = "d";
        return json::dump(j);
    }
    // X's entry after a Studio save: its share-ready MP4 and a new version.
    VelmoRecording saved(const VelmoRecording& before) const
    {
        VelmoRecording after = before;
        after.filename = uuidText(before.id) + QStringLiteral(".mp4");
        after.uploadVersionID = QUuid::createUuid();
        return after;
    }
    // The names in the recordings folder that start so, links included.
    QStringList named(const QString& start) const
    {
        return QDir(folder).entryList({start + QLatin1Char('*')}, QDir::AllEntries | QDir::Hidden | QDir::System);
    }
    // Lists the home Trash under the temporary XDG data folder. The recordings lie under the same
    // root, so a trashed folder lands here. If nothing was trashed the folder may not exist and
    // the list is empty.
    QStringList trashed() const
    {
        return QDir(root.path() + QStringLiteral("/xdg/Trash/files")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }

    QTemporaryDir root;
    QString folder = root.path() + QStringLiteral("/data/recordings");
    QString outside = root.path() + QStringLiteral("/elsewhere");
    VelmoRecording x;
    VelmoRecording y;
    std::vector<VelmoRecording> listed;
    test::FaultyFileSystem files;
    test::FakeClock clock;
};

TEST(RecordingLibraryStartUp, PlantedFoldersTouchNothingOutsideNorAnotherTakeAndLeaveNoTakeUnseen)
{
    using Check = std::function<void(PlantedFolder&, RecordingLibrary&)>;
    // A row runs in three steps: plant changes the folder, the loop below saves the list, starts a
    // library and makes the checks common to all rows, and check adds what is particular to the
    // row.
    const struct {
        const char* what;
        std::function<void(PlantedFolder&)> plant;
        // X is blocked with a sentence that starts so; none: nothing is blocked, no sentence.
        std::optional<QString> sentence;
        Check check;
    } cases[] = {
        {"a Studio save's folder that is a link to a folder elsewhere",
         [](PlantedFolder& f) {
             const QString elsewhere = f.outside + QStringLiteral("/commit");
             // The journal and the two previous files would be enough to undo a save. If the start
             // followed the link, the outside video would become X's .mp4, which the check rules
             // out, and files outside the folder could be changed.
             f.write(elsewhere + QStringLiteral("/journal.json"), f.journal(f.x, f.saved(f.x), false));
             f.write(elsewhere + QStringLiteral("/previous-video.mp4"), "outside video");
             f.write(elsewhere + QStringLiteral("/previous-project.json"), "outside project");
             f.link(elsewhere, f.commitFolder(f.x.id));
         },
         QStringLiteral("A Studio save needs recovery"),
         [](PlantedFolder& f, RecordingLibrary& l) {
             // The link itself is renamed with a -link- suffix and stays a link. The usual name of
             // the commit folder is then free again, and the message points to the new name.
             const QStringList aside = f.named(QStringLiteral(".studio-commit-") + uuidText(f.x.id) + QStringLiteral("-link-"));
             ASSERT_EQ(aside.size(), 1);
             EXPECT_TRUE(QFileInfo(f.path(aside.front())).isSymLink());
             EXPECT_EQ(l.error, RecordingLibrary::studioRecoveryMessage(f.path(aside.front())));
             EXPECT_FALSE(QFileInfo::exists(f.commitFolder(f.x.id)));
             EXPECT_FALSE(QFileInfo::exists(f.path(uuidText(f.x.id) + QStringLiteral(".mp4"))));
         }},
        {"a staged deletion of a listed take that is a link to a folder elsewhere",
         [](PlantedFolder& f) {
             // X's own movie is removed so that nothing is in the way of putting the staged one
             // back. The link alone has to stop it, and unlike a linked commit folder it keeps its
             // name.
             QFile::remove(f.path(f.x.filename));
             f.write(f.outside + QStringLiteral("/staged/") + f.x.filename, "outside movie");
             f.link(f.outside + QStringLiteral("/staged"), f.staging(f.x.id));
         },
         QStringLiteral("An interrupted local deletion needs recovery"),
         [](PlantedFolder& f, RecordingLibrary&) {
             EXPECT_FALSE(QFileInfo::exists(f.path(f.x.filename))) << "nothing is pulled in";
             EXPECT_EQ(f.named(QStringLiteral("Velmo recording - ")).size(), 1);
         }},
        {"a staged deletion of an unlisted take that is a link to a folder elsewhere",
         [](PlantedFolder& f) {
             QFile::remove(f.path(f.x.filename));
             // With X off the list this looks like a deletion that was already saved, whose folder
             // would normally go to the Trash. The link must prevent that, and X is blocked
             // although it is not listed.
             f.listed = {f.y};
             f.write(f.outside + QStringLiteral("/staged/") + f.x.filename, "outside movie");
             f.link(f.outside + QStringLiteral("/staged"), f.staging(f.x.id));
         },
         QStringLiteral("An interrupted local deletion needs recovery"),
         [](PlantedFolder& f, RecordingLibrary&) {
             EXPECT_TRUE(f.trashed().isEmpty()) << "neither the link nor what it points to goes to the Trash";
             EXPECT_FALSE(QFileInfo::exists(f.path(f.x.filename)));
         }},
        {"a take's movie that is a link to a file elsewhere",
         [](PlantedFolder& f) {
             // The real movie has to go first, because symlink() fails when the name is already
             // taken.
             QFile::remove(f.path(f.x.filename));
             f.link(f.outside + QStringLiteral("/canary.mov"), f.path(f.x.filename));
         },
         RecordingLibrary::linkedFilesMessage(QStringLiteral("X")),
         [](PlantedFolder& f, RecordingLibrary& l) {
             EXPECT_FALSE(l.error->contains(QStringLiteral("Studio save")));
             EXPECT_FALSE(QFileInfo(f.path(f.x.filename)).isSymLink());
             EXPECT_EQ(f.named(f.x.filename + QStringLiteral("-link-")).size(), 1);
         }},
        {"a journal whose replaced movie is another take's, the save finished",
         [](PlantedFolder& f) {
             VelmoRecording before = f.x;
             // Finishing a save removes the movie it replaced. Here that name belongs to Y, so
             // carrying out the journal would delete Y's only movie.
             before.filename = f.y.filename;
             const VelmoRecording after = f.saved(f.x);
             f.write(f.path(after.filename), "X's render");
             f.listed = {after, f.y};
             f.write(f.commitFolder(f.x.id) + QStringLiteral("/journal.json"), f.journal(before, after, false));
         },
         QStringLiteral("A Studio save needs recovery"),
         [](PlantedFolder& f, RecordingLibrary&) {
             EXPECT_TRUE(QFileInfo::exists(f.commitFolder(f.x.id) + QStringLiteral("/journal.json")));
         }},
        {"a journal whose new movie is another take's, the save to undo",
         [](PlantedFolder& f) {
             VelmoRecording after = f.saved(f.x);
             // Undoing a save takes back the new movie. With Y's filename in its place, the undo
             // would hit a file that belongs to another take, so the journal must be refused and X
             // keep its entry.
             after.filename = f.y.filename;
             f.write(f.commitFolder(f.x.id) + QStringLiteral("/journal.json"), f.journal(f.x, after, false));
             f.write(f.commitFolder(f.x.id) + QStringLiteral("/previous-project.json"), "X's old project");
         },
         QStringLiteral("A Studio save needs recovery"),
         [](PlantedFolder& f, RecordingLibrary& l) {
             EXPECT_EQ(l.find(f.x.id)->filename, f.x.filename);
             EXPECT_TRUE(QFileInfo::exists(f.commitFolder(f.x.id) + QStringLiteral("/journal.json")));
         }},
        {"a confirmed upload whose entry names another take's movie",
         [](PlantedFolder& f) {
             VelmoRecording confirmed = f.x;
             // The cleanup after a confirmed upload deletes the file that the entry names. That
             // would be Y's movie, so X stays listed and the message names the recordings folder,
             // as there is no commit folder to point to.
             confirmed.filename = f.y.filename;
             confirmed.uploadVersionID = confirmed.sharedRecordingID = QUuid::createUuid();
             confirmed.localShareURL = QStringLiteral("https://velmo.example/s/1");
             confirmed.cloudPublicationConfirmed = true;
             f.listed = {confirmed, f.y};
         },
         QStringLiteral("A Studio save needs recovery"),
         [](PlantedFolder& f, RecordingLibrary& l) {
             EXPECT_EQ(l.error, RecordingLibrary::studioRecoveryMessage(f.folder));
             EXPECT_TRUE(l.find(f.x.id));
         }},
        {"a deletion killed between its library write and the move to the Trash",
         [](PlantedFolder& f) {
             const QString staged = f.staging(f.x.id);
             QDir().mkpath(staged);
             // Moves the movie instead of copying it, so the staging folder has the only copy.
             // With X gone from the list, the start has to complete the deletion and must not
             // adopt the take again.
             QFile::rename(f.path(f.x.filename), staged + QLatin1Char('/') + f.x.filename);
             f.write(staged + QLatin1Char('/') + uuidText(f.x.id) + QStringLiteral(".studio/project.json"), "X's project");
             f.listed = {f.y};
         },
         std::nullopt,
         [](PlantedFolder& f, RecordingLibrary& l) {
             EXPECT_FALSE(l.find(f.x.id));
             EXPECT_TRUE(f.named(QStringLiteral("Velmo recording - ")).isEmpty());
             ASSERT_EQ(f.trashed().size(), 1);
             EXPECT_TRUE(f.trashed().front().startsWith(QStringLiteral("Velmo recording - ") + uuidText(f.x.id)));
         }},
        {"the same deletion when the Trash refuses the folder",
         [](PlantedFolder& f) {
             const QString staged = f.staging(f.x.id);
             QDir().mkpath(staged);
             QFile::rename(f.path(f.x.filename), staged + QLatin1Char('/') + f.x.filename);
             f.write(staged + QLatin1Char('/') + uuidText(f.x.id) + QStringLiteral(".studio/project.json"), "X's project");
             f.listed = {f.y};
             // Makes the move to the Trash fail for this folder. The start then has to bring the
             // files back and list the take, or they would stay in a staging folder that no entry
             // shows.
             f.files.failOn(test::FaultyFileSystem::Operation::moveToTrash, QStringLiteral("Velmo recording - "));
         },
         std::nullopt,
         [](PlantedFolder& f, RecordingLibrary& l) {
             ASSERT_TRUE(l.find(f.x.id));
             EXPECT_EQ(l.recordings.front().id, f.x.id);
             // The old entry is gone, so the take returns under the recovered title. Its movie has
             // 7 bytes, far below the kibibyte that an orphan capture must exceed, so that limit
             // does not apply to a take put back from a refused deletion.
             EXPECT_EQ(l.find(f.x.id)->title, QStringLiteral("Recovered recording"));
             EXPECT_EQ(FileSystem::real().readFile(f.path(f.x.filename)), "X movie");
             EXPECT_EQ(FileSystem::real().readFile(f.path(uuidText(f.x.id) + QStringLiteral(".studio/project.json"))),
                       "X's project");
             EXPECT_TRUE(f.named(QStringLiteral("Velmo recording - ")).isEmpty());
             EXPECT_EQ(recordingsFromJson(json::parse(FileSystem::real().readFile(f.path(QStringLiteral("recordings.json"))))),
                       l.recordings);
         }},
        {"temporary files of killed atomic writes beside look-alikes",
         [](PlantedFolder& f) {
             const QString studio = f.path(uuidText(f.y.id) + QStringLiteral(".studio/"));
             // A leftover of an atomic write is a dot, the name of a known JSON file, a dot and
             // six characters. The look-alikes below fail on a short ending, an unknown JSON name
             // or a movie name. The last one fits the pattern and is spared for its date alone.
             for (const QString& old : {f.path(QStringLiteral(".recordings.json.Ab12Cd")), studio + QStringLiteral(".project.json.Xy34Zw"),
                                        studio + QStringLiteral(".draft.json.Qr56St")}) {
                 f.write(old, "partial");
                 f.age(old);
             }
             for (const QString& kept : {f.path(QStringLiteral(".recordings.json.bak")), f.path(QStringLiteral(".notes.json.Ab12Cd")),
                                         studio + QStringLiteral(".screen.mov.Ab12Cd"), studio + QStringLiteral(".draft.json.Fresh1")}) {
                 f.write(kept, "kept");
                 if (!kept.endsWith(QLatin1String("Fresh1")))
                     f.age(kept);
             }
             // The clock says the run started before the last one was written.
             f.clock.set(Date(1'650'000'000.0));
         },
         std::nullopt,
         [](PlantedFolder& f, RecordingLibrary&) {
             const QString studio = uuidText(f.y.id) + QStringLiteral(".studio/");
             for (const QString& gone : {QStringLiteral(".recordings.json.Ab12Cd"), studio + QStringLiteral(".project.json.Xy34Zw"),
                                         studio + QStringLiteral(".draft.json.Qr56St")})
                 EXPECT_FALSE(QFileInfo::exists(f.path(gone))) << gone.toStdString();
             for (const QString& kept : {QStringLiteral(".recordings.json.bak"), QStringLiteral(".notes.json.Ab12Cd"),
                                         studio + QStringLiteral(".screen.mov.Ab12Cd"), studio + QStringLiteral(".draft.json.Fresh1")})
                 EXPECT_TRUE(QFileInfo::exists(f.path(kept))) << kept.toStdString();
         }},
        {"a capture that the listed MP4 of its take replaced",
         [](PlantedFolder& f) { f.write(f.path(uuidText(f.y.id) + QStringLiteral(".capture.mov")), "Y's capture"); },
         std::nullopt,
         [](PlantedFolder& f, RecordingLibrary&) {
             EXPECT_FALSE(QFileInfo::exists(f.path(uuidText(f.y.id) + QStringLiteral(".capture.mov"))));
             EXPECT_TRUE(QFileInfo::exists(f.path(f.x.filename))) << "a capture its entry names stays";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PlantedFolder f;
        c.plant(f);
        PlantedFolder::write(f.path(QStringLiteral("recordings.json")), json::dump(recordingsToJson(f.listed)));
        // The snapshots are taken after the plant, because several plants write outside the folder
        // themselves, and before the start, so any difference later is the work of the start.
        const std::map<QString, QString> outside = test::folderDigests(f.outside);
        const QByteArray yMovie = FileSystem::real().readFile(f.path(f.y.filename));
        const QString yProject = f.path(uuidText(f.y.id) + QStringLiteral(".studio/project.json"));

        RecordingLibrary library(f.folder, f.files, f.clock);
        library.loadAtStart();

        // These checks hold for every row: nothing outside changed, and Y kept its movie, its
        // project and its entry, whatever was wrong with X.
        EXPECT_EQ(test::folderDigests(f.outside), outside);
        EXPECT_EQ(FileSystem::real().readFile(f.path(f.y.filename)), yMovie);
        EXPECT_EQ(FileSystem::real().readFile(yProject), "Y's project");
        ASSERT_TRUE(library.find(f.y.id));
        EXPECT_EQ(library.find(f.y.id)->filename, f.y.filename);
        if (c.sentence) {
            // Exactly X is blocked. Y must not be blocked as well, even in the rows where a
            // journal or an entry of X names Y's movie.
            EXPECT_EQ(library.studioRecoveryBlockedIDs, std::set<QUuid>{f.x.id});
            ASSERT_TRUE(library.error);
            EXPECT_TRUE(library.error->startsWith(*c.sentence)) << library.error->toStdString();
        } else {
            EXPECT_TRUE(library.studioRecoveryBlockedIDs.empty());
            EXPECT_EQ(library.error, std::nullopt);
        }
        c.check(f, library);
    }
}

// A take without an account belongs to whoever is there, signed in or not. A take with an account
// needs a signed-in user with the same id: upper-case digits still match, while an id that ends in
// 02 instead of 01 does not.
TEST(RecordingLibraryOwnership, ATakeBelongsToTheSignedInUserWhateverTheLetterCaseOrToNoOne)
{
    const QUuid user = QUuid::fromString(QStringLiteral("6f1c0f0e-8a51-4b0e-9d43-3c1a0b4a9e01"));
    const struct {
        std::optional<QString> account;
        std::optional<QUuid> signedIn;
        bool belongs;
    } cases[] = {
        {std::nullopt, std::nullopt, true},
        {std::nullopt, user, true},
        {QStringLiteral("6f1c0f0e-8a51-4b0e-9d43-3c1a0b4a9e01"), user, true},
        {QStringLiteral("6F1C0F0E-8A51-4B0E-9D43-3C1A0B4A9E01"), user, true},
        {QStringLiteral("6f1c0f0e-8a51-4b0e-9d43-3c1a0b4a9e01"), std::nullopt, false},
        {QStringLiteral("6f1c0f0e-8a51-4b0e-9d43-3c1a0b4a9e02"), user, false},
    };
    for (const auto& c : cases) {
        // The filename is never opened here; belongsTo() is static and gets no folder, so the take
        // exists in memory alone.
        VelmoRecording take = VelmoRecording::make(QStringLiteral("Take"), 1, QStringLiteral("t.capture.mov"), Date(0));
        take.cloudAccountID = c.account;
        EXPECT_EQ(RecordingLibrary::belongsTo(take, c.signedIn), c.belongs)
            << c.account.value_or(QString()).toStdString();
    }
}

} // namespace
