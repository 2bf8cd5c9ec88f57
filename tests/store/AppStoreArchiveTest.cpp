/*
 * Checks how AppStore writes, reads and judges workspace archives. The tests start from one fixed
 * sample, either saved as state for a store or copied into a VelmoArchive, then export it or write
 * an altered copy to a temporary file and read it back. Failures come in three kinds that the
 * tests keep apart: FileError when the file cannot be read or written, JsonError when its bytes do
 * not decode, and ArchiveError when it is too large or its decoded content is refused. Faults are
 * injected through the fixture's file system and stay active until healed.
 */
#include "StoreFixture.h"
#include "WorkspaceSamples.h"

#include <QFile>
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <sys/stat.h>
#include <sys/types.h>

using namespace velmo;
using namespace velmo::test;

namespace {

// The same workspace every time it is asked for, identifiers included.
const SampleWorkspace& sampleWorkspace()
{
    // Built on the first call and kept for the whole run. Tests compare the results of separate
    // sampleArchive() calls, which works only because the identifiers do not change between them.
    static const SampleWorkspace sample = [] {
        SampleWorkspace w;
        w.tasks = {sampleTask(QStringLiteral("Write report")), sampleTask(QStringLiteral("Call Ada"))};
        w.completedTasks = {sampleCompletedTask(QStringLiteral("Book flights"))};
        w.notes = {sampleNote(QStringLiteral("Ideas")), sampleNote(QString(), QStringLiteral("Groceries"))};
        // The order matters: the content checks below alter item 0 as the deleted task and item 1
        // as the deleted note.
        w.deletedItems = {deletedTask(sampleTask(QStringLiteral("Old task"))),
                          deletedNote(sampleNote(QStringLiteral("Old")))};
        // The image comes first in the list because the export test takes front() as the clip that
        // has image data.
        Clip image = sampleClip(QStringLiteral("Screenshot"), sampleTime + 5);
        image.kind = ClipKind::image;
        // The length is 1 byte for the escape plus 14 characters, 15 in all; the escape ends at P,
        // which is not a hexadecimal digit.
        image.imageData = QByteArray("\x89PNG fake image", 15);
        w.clips = {image, sampleClip(QStringLiteral("hello"))};
        return w;
    }();
    return sample;
}

// A sound archive of a few items of each kind.
VelmoArchive sampleArchive()
{
    // A copy, so that a test can damage the archive it gets without touching the shared sample.
    const SampleWorkspace w = sampleWorkspace();
    VelmoArchive a;
    a.createdAt = Date(sampleTime + 500);
    a.tasks = w.tasks;
    a.completedTasks = w.completedTasks;
    a.notes = w.notes;
    a.deletedItems = w.deletedItems;
    a.clips = w.clips;
    return a;
}

void writeArchiveFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // The ASSERT macros return from the function they stand in, which is why this helper returns
    // void. A failure ends the helper and is recorded, but does not by itself stop the test that
    // called it.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray bytesOf(const VelmoArchive& a)
{
    return json::dump(toJson(a));
}

mode_t archiveFileMode(const QString& path)
{
    struct stat st {};
    // The mask drops the file type and keeps the permission and special bits: a regular file's
    // 0100600 becomes 0600. A failed stat gives 0, which cannot pass for the expected 0600.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

bool checks(const VelmoArchive& a)
{
    // Only ArchiveError means "unsound"; an exception of another type leaves this function and
    // fails the test instead of counting as a refusal.
    try {
        AppStore::checkArchive(a);
        return true;
    } catch (const AppStore::ArchiveError&) {
        return false;
    }
}

// Reports a size that was true a moment ago: the file has grown since.
class StaleSizeFileSystem final : public FileSystem {
public:
    // 10 bytes is far below the limit, so a check of the reported size alone would let an
    // oversized file through.
    qint64 regularFileSize(const QString&) override { return 10; }
};

class AppStoreArchiveTest : public StoreFixture {
protected:
    QString file(const QString& name) const { return temp.path() + QLatin1Char('/') + name; }

    AppStore& storeWithSample()
    {
        // The state has to be on disk before the store is made, since the store takes its content
        // from there.
        writeState(sampleWorkspace().state());
        return makeStore();
    }
};

} // namespace

TEST_F(AppStoreArchiveTest, ExportSavesThenWritesAPrivateArchiveThatReadsBack)
{
    AppStore& s = storeWithSample();
    const QString backup = path(QStringLiteral("backups/") + StoreFiles::backupFilename(clock.now()));
    // Without this, the later check could pass because of a backup that was there before the
    // export.
    ASSERT_FALSE(QFile::exists(backup));

    const QString withoutClips = file(QStringLiteral("Velmo-export.json"));
    s.exportArchive(withoutClips, false);
    EXPECT_TRUE(QFile::exists(backup)) << "the export saves the workspace first";
    EXPECT_EQ(archiveFileMode(withoutClips), mode_t(0600));

    QFile f(withoutClips);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const Json j = json::parse(f.readAll());
    // Collected in the order of the file, so the comparison fixes the order of the keys as well as
    // the absence of "clips".
    std::vector<std::string> keys;
    for (const auto& [key, value] : j.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"format", "version", "createdAt", "tasks", "completedTasks", "notes",
                                              "deletedItems"}));
    EXPECT_EQ(j["format"], "velmo-archive");
    EXPECT_TRUE(j["createdAt"].is_number());

    const VelmoArchive read = AppStore::readArchive(withoutClips);
    EXPECT_EQ(read, s.archive(false));
    EXPECT_FALSE(read.clips);

    const QString withClips = file(QStringLiteral("with-clips.json"));
    s.exportArchive(withClips, true);
    const VelmoArchive full = AppStore::readArchive(withClips);
    ASSERT_TRUE(full.clips);
    // The archive carries the images inline, read from their files; the store keeps only the
    // files' names.
    EXPECT_EQ(*full.clips, *s.archive(true).clips);
    // Must hold before front() is used on either list.
    ASSERT_EQ(full.clips->size(), s.clips().list().size());
    EXPECT_EQ(full.clips->front().imageData, sampleWorkspace().clips.front().imageData);
    EXPECT_FALSE(s.clips().list().front().imageData);
}

TEST_F(AppStoreArchiveTest, ExportFailuresAreThrownAndAFailedWriteKeepsTheOldFile)
{
    AppStore& s = storeWithSample();
    const QString target = file(QStringLiteral("export.json"));
    writeArchiveFile(target, "earlier export");

    // The replacement fails as a whole: the caller gets the error and the earlier bytes are still
    // there, not a partly written file.
    files.failOn(FaultyFileSystem::Operation::writeAtomically, QStringLiteral("export.json"));
    EXPECT_THROW(s.exportArchive(target, false), FileError);
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("earlier export"));
    f.close();

    files.heal();
    // This fault strikes after the content has been written. The old text "earlier export" is not
    // JSON, so a successful read proves that the new archive has replaced it even though the
    // export threw.
    files.failOn(FaultyFileSystem::Operation::makePrivateFile, QStringLiteral("export.json"));
    EXPECT_THROW(s.exportArchive(target, false), FileError);
    EXPECT_NO_THROW(AppStore::readArchive(target)) << "the complete file stays in place";

    // A store that cannot save still exports.
    files.heal();
    // The fault matches the state file and not the export's target, so the failed save is left in
    // lastError() while the export completes.
    files.failOn(FaultyFileSystem::Operation::writeAtomically, QStringLiteral("state.json"));
    EXPECT_NO_THROW(s.exportArchive(target, false));
    EXPECT_TRUE(s.lastError());
}

TEST_F(AppStoreArchiveTest, DailyBackupIsAnArchiveThatReadArchiveAccepts)
{
    AppStore& s = storeWithSample();
    s.save();
    // Spells the name out instead of asking backupFilename(): whole days since 1970 by integer
    // division. For example, 1700000000 seconds give 19675, and the remainder of the day is
    // dropped.
    const QString backup =
        path(QStringLiteral("backups/velmo-%1.json").arg(qint64(clock.now().secondsSince1970()) / 86400));
    const VelmoArchive read = AppStore::readArchive(backup);
    EXPECT_EQ(read, s.archive(false));
    EXPECT_EQ(read.tasks.size(), 2u);
}

TEST_F(AppStoreArchiveTest, SizeLimitIsInclusiveAndHoldsForAFileThatGrew)
{
    // A sound archive padded with spaces to exactly 100 MiB.
    const QString big = file(QStringLiteral("big.json"));
    {
        QByteArray bytes = bytesOf(sampleArchive());
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
        // Padding goes out in blocks of 1 MiB, the last one shorter. With an archive of 3000
        // bytes, 99 full blocks are followed by one of 1045576 bytes, which lands exactly on the
        // limit. Spaces after the top-level value are still valid JSON.
        const QByteArray spaces(1 << 20, ' ');
        qint64 left = VelmoArchive::maximumFileSize - bytes.size();
        while (left > 0) {
            const qint64 n = std::min<qint64>(left, spaces.size());
            ASSERT_EQ(f.write(spaces.constData(), n), n);
            left -= n;
        }
    }
    ASSERT_EQ(QFile(big).size(), VelmoArchive::maximumFileSize);
    EXPECT_EQ(AppStore::readArchive(big), sampleArchive());

    {
        // One byte over the limit. The inner scope closes the file, so the byte has reached the
        // disk before the archive is read.
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(" ");
    }
    EXPECT_THROW(AppStore::readArchive(big), AppStore::ArchiveError);

    // The size was looked at while the file was small; the read still stops at the cap.
    StaleSizeFileSystem stale;
    EXPECT_THROW(AppStore::readArchive(big, stale), AppStore::ArchiveError);
    QFile::remove(big);
}

TEST_F(AppStoreArchiveTest, FilesThatCannotBeReadOrDecodedThrowTheirOwnErrors)
{
    EXPECT_THROW(AppStore::readArchive(file(QStringLiteral("missing.json"))), FileError);
    EXPECT_THROW(AppStore::readArchive(temp.path()), FileError);
    const QString fifo = file(QStringLiteral("fifo.json"));
    // Opening a FIFO for reading normally blocks until a writer appears, so a reader that did not
    // look at the file type first would hang here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_THROW(AppStore::readArchive(fifo), FileError) << "a FIFO is refused without waiting for a writer";

    const Json sound = toJson(sampleArchive());
    // Each change is made to a fresh copy of the sound JSON, so a case differs from a readable
    // archive only by its own edit.
    const auto edited = [&](const std::function<void(Json&)>& change) {
        Json j = sound;
        change(j);
        return json::dump(j);
    };
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // All of these must fail while decoding, before the content checks that throw ArchiveError.
    // The 100000 brackets need a nesting limit, or a recursive parser could exhaust the stack.
    // 1e999 is above the largest double, about 1.8e308, and is put in as text; the replacement
    // finds its place only if dump() writes no space after the colon.
    const Case cases[] = {
        {"empty file", QByteArray()},
        {"not JSON", QByteArray("velmo-archive")},
        {"cut short", json::dump(sound).left(200)},
        {"deeply nested arrays", QByteArray(100000, '[')},
        {"deeply nested and closed", QByteArray(100000, '[') + QByteArray(100000, ']')},
        {"a number beyond double",
         edited([](Json& j) { j["createdAt"] = 1; }).replace("\"createdAt\":1", "\"createdAt\":1e999")},
        {"missing notes", edited([](Json& j) { j.erase("notes"); })},
        {"null tasks", edited([](Json& j) { j["tasks"] = nullptr; })},
        {"ISO 8601 date", edited([](Json& j) { j["createdAt"] = "2024-02-29T12:30:15Z"; })},
        {"ISO 8601 date in a note", edited([](Json& j) { j["notes"][0]["modifiedAt"] = "2024-02-29T12:30:15Z"; })},
        {"version as text", edited([](Json& j) { j["version"] = "1"; })},
        {"fractional version", edited([](Json& j) { j["version"] = 1.5; })},
        {"malformed id", edited([](Json& j) { j["tasks"][0]["id"] = "not-a-uuid"; })},
        {"unknown clip kind", edited([](Json& j) { j["clips"][0]["kind"] = "video"; })},
        {"an array at the top", QByteArray("[]")},
    };
    for (const Case& c : cases) {
        const QString p = file(QStringLiteral("case.json"));
        writeArchiveFile(p, c.bytes);
        EXPECT_THROW(AppStore::readArchive(p), JsonError) << c.name;
    }
}

TEST_F(AppStoreArchiveTest, ReadingChecksFormatVersionAndKeepsWhatItDoesNotKnow)
{
    const QString p = file(QStringLiteral("archive.json"));
    Json j = toJson(sampleArchive());
    // An unknown key at the top level must not make the archive unreadable.
    j["extra"] = Json{{"anything", true}};
    j["clips"] = nullptr;
    writeArchiveFile(p, json::dump(j));
    const VelmoArchive read = AppStore::readArchive(p);
    EXPECT_FALSE(read.clips) << "null clips read as absent";
    EXPECT_EQ(read.tasks, sampleArchive().tasks);

    // Both values have the right JSON type and decode, so the refusal is an ArchiveError. The
    // format name is compared with regard to case.
    for (const auto& [key, value] : {std::pair<const char*, Json>{"version", 2}, {"format", "VELMO-ARCHIVE"}}) {
        Json wrong = toJson(sampleArchive());
        wrong[key] = value;
        writeArchiveFile(p, json::dump(wrong));
        EXPECT_THROW(AppStore::readArchive(p), AppStore::ArchiveError) << key;
    }
}

TEST_F(AppStoreArchiveTest, ChecksRejectUnsoundContent)
{
    struct Case {
        const char* name;
        std::function<void(VelmoArchive&)> change;
        bool sound;
    };
    // Identifiers must be unique among open and completed tasks taken together, among notes, and
    // among deleted items, but may repeat from one of these groups to another. An estimate of
    // 10080 is the largest accepted. A deleted item holds exactly one record, a task or a note,
    // under the item's own identifier.
    const Case cases[] = {
        {"sample", [](VelmoArchive&) {}, true},
        {"completed task shares an open task's id", [](VelmoArchive& a) { a.completedTasks[0].id = a.tasks[0].id; },
         false},
        {"open tasks share an id", [](VelmoArchive& a) { a.tasks[1].id = a.tasks[0].id; }, false},
        {"note shares a task's id", [](VelmoArchive& a) { a.notes[0].id = a.tasks[0].id; }, true},
        {"notes share an id", [](VelmoArchive& a) { a.notes[1].id = a.notes[0].id; }, false},
        {"deleted items share an id",
         [](VelmoArchive& a) {
             // The record inside is changed along with the item; otherwise the case would be
             // refused for the mismatch and would not test the duplicate.
             a.deletedItems[1].id = a.deletedItems[0].id;
             a.deletedItems[1].note->id = a.deletedItems[0].id;
         },
         false},
        {"deleted item shares a live task's id",
         [](VelmoArchive& a) {
             // Both identifiers move together here too, since a mismatch would make this sound
             // case fail.
             a.deletedItems[0].id = a.tasks[0].id;
             a.deletedItems[0].task->id = a.tasks[0].id;
         },
         true},
        {"blank task title", [](VelmoArchive& a) { a.tasks[0].title = QStringLiteral("   "); }, false},
        {"estimate 0", [](VelmoArchive& a) { a.tasks[0].estimateMinutes = 0; }, false},
        {"estimate 10080", [](VelmoArchive& a) { a.tasks[0].estimateMinutes = 10080; }, true},
        {"estimate 10081", [](VelmoArchive& a) { a.completedTasks[0].estimateMinutes = 10081; }, false},
        {"completions share an id",
         [](VelmoArchive& a) { a.completedTasks[0].completions.push_back(a.completedTasks[0].completions[0]); }, false},
        {"negative time", [](VelmoArchive& a) { a.tasks[1].accumulatedTime = -1; }, false},
        {"deleted index -1", [](VelmoArchive& a) { a.deletedItems[0].index = -1; }, false},
        {"deleted item with task and note",
         [](VelmoArchive& a) {
             Note n = sampleNote(QStringLiteral("n"));
             // With matching identifiers, holding two records is the only thing wrong.
             n.id = a.deletedItems[0].id;
             a.deletedItems[0].note = n;
         },
         false},
        {"deleted item holding nothing", [](VelmoArchive& a) { a.deletedItems[0].task.reset(); }, false},
        {"deleted task under another id", [](VelmoArchive& a) { a.deletedItems[0].task->id = QUuid::createUuid(); },
         false},
        {"deleted note under another id", [](VelmoArchive& a) { a.deletedItems[1].note->id = QUuid::createUuid(); },
         false},
        {"deleted task with a blank title", [](VelmoArchive& a) { a.deletedItems[0].task->title.clear(); }, false},
        {"deleted at infinity",
         [](VelmoArchive& a) { a.deletedItems[1].deletedAt = Date(std::numeric_limits<double>::infinity()); }, false},
        // Notes and clips are not checked beyond decoding.
        {"untitled empty note", [](VelmoArchive& a) { a.notes[0] = sampleNote(QString(), QString()); }, true},
        {"clips sharing an id", [](VelmoArchive& a) { (*a.clips)[1].id = (*a.clips)[0].id; }, true},
    };
    for (const Case& c : cases) {
        // A new archive for each case, so changes do not add up.
        VelmoArchive a = sampleArchive();
        c.change(a);
        EXPECT_EQ(checks(a), c.sound) << c.name;
    }
}

TEST_F(AppStoreArchiveTest, ItemLimitCountsEverythingButClips)
{
    VelmoArchive a;
    a.createdAt = Date(sampleTime);
    a.notes.reserve(100001);
    // 99997 notes, one open task, one deleted item and one completed task make exactly 100000,
    // which is still accepted.
    for (int i = 0; i < 99997; ++i)
        a.notes.push_back(sampleNote(QStringLiteral("n")));
    a.tasks = {sampleTask(QStringLiteral("t"))};
    a.deletedItems = {deletedNote(sampleNote(QStringLiteral("d")))};
    a.completedTasks = {sampleCompletedTask(QStringLiteral("c"))};
    // Twice the limit on their own, so counting clips would fail the first check. They are copies
    // of one clip and share its identifier, which the checks allow.
    a.clips = std::vector<Clip>(200000, sampleClip(QStringLiteral("c")));
    EXPECT_TRUE(checks(a)) << "100,000 items";
    a.notes.push_back(sampleNote(QStringLiteral("one more")));
    EXPECT_FALSE(checks(a)) << "100,001 items";
}

TEST_F(AppStoreArchiveTest, LatestRecoveryArchiveIsTheNewestReadableDailyBackup)
{
    AppStore& s = makeStore();
    EXPECT_FALSE(s.latestRecoveryArchive()) << "no backups folder";

    QDir().mkpath(path(QStringLiteral("backups")));
    // The creation time differs for each file and so tells which one was chosen.
    const auto backup = [&](const QString& name, double createdAt) {
        VelmoArchive a = sampleArchive();
        a.createdAt = Date(createdAt);
        writeArchiveFile(path(QStringLiteral("backups/") + name), bytesOf(a));
    };
    backup(QStringLiteral("velmo-19000.json"), sampleTime + 10);
    backup(QStringLiteral("velmo-19001.json"), sampleTime + 20);
    backup(QStringLiteral("velmo-19003.JSON"), sampleTime + 40); // not a daily backup's name
    backup(QStringLiteral("other-19004.json"), sampleTime + 50);
    // Newer by name than 19001 but cut off before its closing brace: it has to be skipped in
    // favour of the next older backup, not end the search.
    writeArchiveFile(path(QStringLiteral("backups/velmo-19002.json")), "{\"format\":\"velmo-archive\""); // damaged

    const auto latest = s.latestRecoveryArchive();
    ASSERT_TRUE(latest);
    EXPECT_EQ(latest->createdAt, Date(sampleTime + 20));
    EXPECT_EQ(latest->tasks, sampleArchive().tasks);

    // A folder that cannot be listed gives no archive, the same answer as a missing one, and does
    // not throw.
    files.failOn(FaultyFileSystem::Operation::list, QStringLiteral("backups"));
    EXPECT_FALSE(s.latestRecoveryArchive());
}
