/*
 * Tests what a workspace snapshot must satisfy to travel to the cloud and back. A sample that
 * passes validation is altered case by case, and validationError() turns the outcome into a code
 * that the tables compare. The canonical encoding links the rest: the size limit measures it and
 * the fingerprint hashes it, so it must come out byte for byte the same after a round trip.
 * Merging takes two valid snapshots and must end in a valid one.
 */
#include "WorkspaceSamples.h"

#include "cloud/VelmoCloudError.h"
#include "cloud/VelmoCloudSnapshot.h"
#include "common/UuidText.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace velmo;
using namespace velmo::test;

namespace {

using Code = VelmoCloudError::Code;

// A small snapshot that passes validation: two open tasks (one pinned), a completed task,
// two notes, a deleted task and a deleted note.
VelmoCloudSnapshot sampleSnapshot()
{
    VelmoCloudSnapshot s;
    s.workspace.tasks = {sampleTask(QStringLiteral("Write report")), sampleTask(QStringLiteral("Call Ada"))};
    s.workspace.tasks[1].estimateMinutes = 30;
    s.workspace.completedTasks = {sampleCompletedTask(QStringLiteral("Book flights"))};
    // The second note has no title and its body starts with a blank line, so a copy of it has to
    // take its title from the body. The merge test relies on that.
    s.workspace.notes = {sampleNote(QStringLiteral("Ideas")),
                         sampleNote(QString(), QStringLiteral("\n  Groceries\nmilk"))};
    s.workspace.notes[0].richBody = QByteArray("{\\rtf1 Ideas}");
    // Links the second task to the first note, which gives the merge test a reference that can be
    // moved to another note.
    s.workspace.tasks[1].sourceNoteID = s.workspace.notes[0].id;
    s.workspace.pinnedTaskID = s.workspace.tasks[0].id;
    s.workspace.taskPinEnabled = true;
    s.workspace.deletedItems = {deletedTask(sampleTask(QStringLiteral("Old task"))),
                                deletedNote(sampleNote(QStringLiteral("Old")))};
    return s;
}

// Empty means the snapshot is valid. JsonError is not caught, so a snapshot that cannot be encoded
// fails the test instead of being reported as a code.
std::optional<Code> validationError(const VelmoCloudSnapshot& s)
{
    try {
        s.validate();
    } catch (const VelmoCloudError& e) {
        return e.code();
    }
    return std::nullopt;
}

// The notes must have ids of their own, or validation would refuse them as duplicates before the
// count matters. The body length lets a caller push the encoded size up without changing the
// count.
std::vector<Note> manyNotes(int count, int bodyLength = 4)
{
    std::vector<Note> notes;
    notes.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        notes.push_back(sampleNote(QStringLiteral("N"), QString(bodyLength, QLatin1Char('b'))));
    return notes;
}

// Whether every object in `value`, at every level, lists its keys in sorted order.
bool keysSorted(const Json& value)
{
    if (value.is_object()) {
        std::string previous;
        bool first = true;
        for (const auto& [key, member] : value.items()) {
            // Strictly less, so a repeated key counts as unsorted too. The comparison is by bytes,
            // which puts upper-case letters before lower-case ones.
            if (!first && !(previous < key))
                return false;
            previous = key;
            first = false;
            if (!keysSorted(member))
                return false;
        }
    } else if (value.is_array()) {
        for (const auto& element : value)
            if (!keysSorted(element))
                return false;
    }
    // Reached by plain values, which have no keys, and by containers whose members passed.
    return true;
}

} // namespace

TEST(VelmoCloudSnapshotTest, DecodesItsOwnJsonAndRequiresEveryKeyButThePins)
{
    const VelmoCloudSnapshot s = sampleSnapshot();
    const Json j = toJson(s);
    // Goes through text, not just through the Json value, so that writing and parsing are covered
    // as well.
    EXPECT_EQ(readVelmoCloudSnapshot(json::parse(json::dump(j))), s);

    Json withoutPins = j;
    withoutPins.erase("pinnedTaskID");
    // An unknown key is ignored, so a snapshot carrying additional members still reads.
    withoutPins["unknownKey"] = 5;
    const VelmoCloudSnapshot unpinned = readVelmoCloudSnapshot(withoutPins);
    EXPECT_FALSE(unpinned.workspace.pinnedTaskID);
    EXPECT_FALSE(unpinned.workspace.secondPinnedTaskID);

    for (const char* key : {"version", "tasks", "completedTasks", "notes", "taskPinEnabled", "deletedItems"}) {
        Json missing = j;
        missing.erase(key);
        EXPECT_THROW(readVelmoCloudSnapshot(missing), JsonError) << key;
        // The same key returns as null: an explicit null is refused just as an absent key is.
        missing[key] = nullptr;
        EXPECT_THROW(readVelmoCloudSnapshot(missing), JsonError) << key;
    }

    // Dates are numbers only; the strings the state file tolerates are refused here.
    Json isoDate = j;
    isoDate["notes"][0]["createdAt"] = "2024-02-29T12:30:15Z";
    EXPECT_THROW(readVelmoCloudSnapshot(isoDate), JsonError);
    Json mistyped = j;
    mistyped["taskPinEnabled"] = 1;
    EXPECT_THROW(readVelmoCloudSnapshot(mistyped), JsonError);
}

TEST(VelmoCloudSnapshotTest, ValidTaskChecksTitleTimesEstimateAndCompletions)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::function<void(FocusTask&)> change;
        bool valid;
    };
    // The table marks the edges of each rule. An estimate may be 1 to 10080, both included, while
    // 0 and 10081 fail. Times must be finite and not negative, with zero allowed. A title needs
    // something besides whitespace, and the Unicode line separator counts as whitespace; padding
    // around real text is accepted.
    const Case cases[] = {
        {"sample", [](FocusTask&) {}, true},
        {"blank title", [](FocusTask& t) { t.title = QStringLiteral(" \n\t\u2028 "); }, false},
        {"padded title", [](FocusTask& t) { t.title = QStringLiteral("  x  "); }, true},
        {"infinite createdAt", [&](FocusTask& t) { t.createdAt = Date(inf); }, false},
        {"NaN queuedAt", [&](FocusTask& t) { t.queuedAt = Date(nan); }, false},
        {"infinite firstStartedAt", [&](FocusTask& t) { t.firstStartedAt = Date(-inf); }, false},
        {"finite firstStartedAt", [](FocusTask& t) { t.firstStartedAt = Date(5); }, true},
        {"negative time", [](FocusTask& t) { t.accumulatedTime = -0.5; }, false},
        {"NaN time", [&](FocusTask& t) { t.accumulatedTime = nan; }, false},
        {"zero time", [](FocusTask& t) { t.accumulatedTime = 0; }, true},
        {"estimate 0", [](FocusTask& t) { t.estimateMinutes = 0; }, false},
        {"estimate 1", [](FocusTask& t) { t.estimateMinutes = 1; }, true},
        {"estimate 10080", [](FocusTask& t) { t.estimateMinutes = 10080; }, true},
        {"estimate 10081", [](FocusTask& t) { t.estimateMinutes = 10081; }, false},
        {"shared completion id", [](FocusTask& t) { t.completions.push_back(t.completions[0]); }, false},
        {"second completion", [](FocusTask& t) { t.completions.push_back(CompletionRecord{}); }, true},
        {"negative duration", [](FocusTask& t) { t.completions[0].duration = -1; }, false},
        {"infinite duration", [&](FocusTask& t) { t.completions[0].duration = inf; }, false},
        // Completion dates are not the check's concern.
        {"infinite completion date", [&](FocusTask& t) { t.completions[0].completedAt = Date(inf); }, true},
    };
    for (const Case& c : cases) {
        // A completed sample is used because several cases edit completions[0], which has to
        // exist. It is built anew for each case, so no change leaks into the next.
        FocusTask task = sampleCompletedTask(QStringLiteral("Task"));
        c.change(task);
        EXPECT_EQ(task.isValid(), c.valid) << c.name;
    }
}

TEST(VelmoCloudSnapshotTest, ValidationRejectsBrokenSnapshots)
{
    struct Case {
        const char* name;
        std::function<void(VelmoCloudSnapshot&)> change;
        std::optional<Code> error;
    };
    // Ids must be unique within three separate groups: open and completed tasks together, notes,
    // and deleted items. That is why a task and a note, or a deleted item and a live task, may
    // share one. A pin must name an open task, the two pins must differ, and the second may stand
    // without the first.
    const Case cases[] = {
        {"sample", [](VelmoCloudSnapshot&) {}, std::nullopt},
        {"version 2", [](VelmoCloudSnapshot& s) { s.version = 2; }, Code::invalidData},
        {"active and completed share an id",
         [](VelmoCloudSnapshot& s) { s.workspace.completedTasks[0].id = s.workspace.tasks[1].id; }, Code::invalidData},
        {"two active tasks share an id",
         [](VelmoCloudSnapshot& s) { s.workspace.tasks[1].id = s.workspace.tasks[0].id; }, Code::invalidData},
        {"task and note share an id", [](VelmoCloudSnapshot& s) { s.workspace.notes[0].id = s.workspace.tasks[1].id; },
         std::nullopt},
        {"notes share an id", [](VelmoCloudSnapshot& s) { s.workspace.notes[1].id = s.workspace.notes[0].id; },
         Code::invalidData},
        {"invalid completed task",
         [](VelmoCloudSnapshot& s) { s.workspace.completedTasks[0].title = QStringLiteral(" "); }, Code::invalidData},
        {"deleted items share an id",
         [](VelmoCloudSnapshot& s) {
             s.workspace.deletedItems[1].id = s.workspace.deletedItems[0].id;
             // The note inside follows its item's id. Otherwise the rule that both ids match would
             // reject the snapshot, and the duplicate would go untested.
             s.workspace.deletedItems[1].note->id = s.workspace.deletedItems[0].id;
         },
         Code::invalidData},
        {"deleted index -1", [](VelmoCloudSnapshot& s) { s.workspace.deletedItems[0].index = -1; }, Code::invalidData},
        {"deleted item with task and note",
         [](VelmoCloudSnapshot& s) {
             Note note = sampleNote(QStringLiteral("x"));
             // The added note gets the item's id, so that holding both a task and a note is the
             // one thing wrong here.
             note.id = s.workspace.deletedItems[0].id;
             s.workspace.deletedItems[0].note = note;
         },
         Code::invalidData},
        {"deleted item holding nothing", [](VelmoCloudSnapshot& s) { s.workspace.deletedItems[1].note.reset(); },
         Code::invalidData},
        {"deleted task under another id",
         [](VelmoCloudSnapshot& s) { s.workspace.deletedItems[0].task->id = QUuid::createUuid(); }, Code::invalidData},
        {"deleted note under another id",
         [](VelmoCloudSnapshot& s) { s.workspace.deletedItems[1].note->id = QUuid::createUuid(); }, Code::invalidData},
        {"deleted task with estimate 0",
         [](VelmoCloudSnapshot& s) { s.workspace.deletedItems[0].task->estimateMinutes = 0; }, Code::invalidData},
        {"deleted at infinity",
         [](VelmoCloudSnapshot& s) {
             s.workspace.deletedItems[0].deletedAt = Date(std::numeric_limits<double>::infinity());
         },
         Code::invalidData},
        {"deleted item shares a live task's id",
         [](VelmoCloudSnapshot& s) {
             s.workspace.deletedItems[0].id = s.workspace.tasks[0].id;
             // Both ids change together, because a deleted task must carry the id of the item that
             // holds it.
             s.workspace.deletedItems[0].task->id = s.workspace.tasks[0].id;
         },
         std::nullopt},
        {"pin names a completed task",
         [](VelmoCloudSnapshot& s) { s.workspace.pinnedTaskID = s.workspace.completedTasks[0].id; }, Code::invalidData},
        {"pin names nothing", [](VelmoCloudSnapshot& s) { s.workspace.pinnedTaskID = QUuid::createUuid(); },
         Code::invalidData},
        {"second pin equals the first",
         [](VelmoCloudSnapshot& s) { s.workspace.secondPinnedTaskID = s.workspace.pinnedTaskID; }, Code::invalidData},
        {"second pin on another open task",
         [](VelmoCloudSnapshot& s) { s.workspace.secondPinnedTaskID = s.workspace.tasks[1].id; }, std::nullopt},
        {"second pin alone",
         [](VelmoCloudSnapshot& s) {
             // Without the first pin, the second is still accepted as long as it names an open
             // task.
             s.workspace.pinnedTaskID.reset();
             s.workspace.secondPinnedTaskID = s.workspace.tasks[1].id;
         },
         std::nullopt},
        {"second pin names a completed task",
         [](VelmoCloudSnapshot& s) { s.workspace.secondPinnedTaskID = s.workspace.completedTasks[0].id; },
         Code::invalidData},
    };
    for (const Case& c : cases) {
        VelmoCloudSnapshot s = sampleSnapshot();
        c.change(s);
        EXPECT_EQ(validationError(s), c.error) << c.name;
    }
}

TEST(VelmoCloudSnapshotTest, ItemCountIsCheckedBeforeTheEncodedSize)
{
    VelmoCloudSnapshot s;
    // Exactly 20,000 items are still allowed; the limit is inclusive.
    s.workspace.notes = manyNotes(20000);
    EXPECT_EQ(validationError(s), std::nullopt);

    // 20,001 items fail as invalid data, also when the encoding is over the size limit too.
    s.workspace.deletedItems.push_back(deletedNote(sampleNote(QStringLiteral("gone"))));
    // 20,000 notes and one deleted item make 20,001, so the count runs across the lists and not
    // per list.
    EXPECT_EQ(validationError(s), Code::invalidData);
    s.workspace.deletedItems.clear();
    // The bodies alone come to 20,001 times 300, or 6,000,300 bytes, so both limits are exceeded.
    // The code then shows which check ran first.
    s.workspace.notes = manyNotes(20001, 300);
    ASSERT_GT(s.encoded().size(), VelmoCloudSnapshot::maximumEncodedSize);
    EXPECT_EQ(validationError(s), Code::invalidData);
}

TEST(VelmoCloudSnapshotTest, EncodedSizeLimitIsInclusive)
{
    VelmoCloudSnapshot s = sampleSnapshot();
    // Emptied so that base measures everything except this body. Each x is one byte in UTF-8 and
    // needs no escape, so a body of maximum minus base characters brings the encoding to the limit
    // exactly.
    s.workspace.notes[0].body.clear();
    const qint64 base = s.encoded().size();
    s.workspace.notes[0].body = QString(qsizetype(VelmoCloudSnapshot::maximumEncodedSize - base), QLatin1Char('x'));
    ASSERT_EQ(s.encoded().size(), VelmoCloudSnapshot::maximumEncodedSize);
    EXPECT_EQ(validationError(s), std::nullopt);
    // One more byte is enough to change the verdict.
    s.workspace.notes[0].body.append(QLatin1Char('x'));
    EXPECT_EQ(validationError(s), Code::tooLarge);
}

TEST(VelmoCloudSnapshotTest, CanonicalEncodingIsSortedCompactAndUpperCase)
{
    VelmoCloudSnapshot s = sampleSnapshot();
    s.workspace.tasks[0].id = QUuid(QStringLiteral("{0a1b2c3d-4e5f-4a6b-8c7d-9e0fa1b2c3d4}"));
    // The pin has to follow the new id, or it would name a task that is not there.
    s.workspace.pinnedTaskID = s.workspace.tasks[0].id;
    const QByteArray bytes = s.encoded();

    const Json parsed = Json::parse(bytes.toStdString()); // keeps the order of the text
    EXPECT_TRUE(keysSorted(parsed));
    // Dumping without an indent adds no whitespace, so equality rules out spaces and line breaks
    // in the canonical bytes.
    EXPECT_EQ(QByteArray::fromStdString(parsed.dump()), bytes) << "not compact";
    EXPECT_TRUE(bytes.contains("\"pinnedTaskID\":\"0A1B2C3D-4E5F-4A6B-8C7D-9E0FA1B2C3D4\""));
    // Looks through the whole text, so a lower-case id would be found in the task as well as in
    // the pin.
    EXPECT_FALSE(bytes.contains("0a1b2c3d"));
    EXPECT_FALSE(bytes.contains("secondPinnedTaskID")); // absent optionals are left out
    EXPECT_TRUE(parsed["notes"][0]["createdAt"].is_number());
    // The rich body is binary data and JSON holds text, so it is stored as base64.
    EXPECT_EQ(parsed["notes"][0]["richBody"], QByteArray("{\\rtf1 Ideas}").toBase64().toStdString());
    EXPECT_EQ(s.encoded(), bytes);

    // Reading the canonical form gives the same snapshot back.
    EXPECT_EQ(readVelmoCloudSnapshot(json::parse(bytes)), s);

    // A non-finite number has no JSON form. fingerprint() hashes the encoding and validate()
    // measures its size, so the same kind of error comes out of all three calls.
    s.workspace.notes[0].modifiedAt = Date(std::numeric_limits<double>::infinity());
    EXPECT_THROW(s.encoded(), JsonError);
    EXPECT_THROW(s.fingerprint(), JsonError);
    EXPECT_THROW(s.validate(), JsonError);
}

// The fingerprint compares a freshly encoded snapshot with one read back from the cloud or the
// sync state: reading the canonical bytes and encoding them again must give the very same
// bytes, also for the numbers and texts that are hardest to write the same way twice.
TEST(VelmoCloudSnapshotTest, ReadingTheCanonicalBytesAndEncodingAgainGivesTheSameBytes)
{
    VelmoCloudSnapshot s = sampleSnapshot();
    FocusTask& task = s.workspace.tasks[0];
    // Values that suffer when too few digits are written: 0.1 and a third are not exact in binary,
    // 5e-324 and 1.797e308 are the smallest and largest positive doubles, and negative zero loses
    // its sign easily.
    const double awkwardTimes[] = {0.1, 1.0 / 3.0, 1e-7, -1.5, 1e15 + 0.5, 5e-324, 1.7976931348623157e308, -0.0};
    for (const double at : awkwardTimes) {
        CompletionRecord record;
        record.queuedAt = Date(at);
        record.completedAt = Date(at);
        // Validation refuses negative durations, so -1.5 becomes 0 here. Negative zero is not less
        // than zero and passes through with its sign.
        record.duration = at < 0 ? 0.0 : at;
        task.completions.push_back(record);
    }
    // Doubles of this size lie about 0.00000024 apart, so the last digits are rounded already in
    // memory. What counts is that the rounded value survives the trip.
    task.createdAt = Date(1'700'000'000.123456789);
    task.firstStartedAt = Date(-62'135'596'800.25);
    task.accumulatedTime = 0.30000000000000004;
    // Mixes characters that JSON must escape, such as quotes, backslash and control characters,
    // with the two Unicode separators and an emoji, which QString holds as a surrogate pair.
    task.title = QString::fromUtf8("Quotes \" \\ / \t\b\f\x01\x1f \u2028\u2029 \U0001F600 \u00e9");
    Note& note = s.workspace.notes[0];
    // The null character is appended by itself because fromUtf8 would stop reading the literal at
    // it.
    note.body = QString::fromUtf8("line\r\nnext\x7f") + QChar(0) + QStringLiteral("end");
    QByteArray binary;
    // Every byte value from 0 to 255 occurs once, so a body treated as text anywhere on the way
    // would come back changed.
    for (int i = 0; i < 256; ++i)
        binary.append(char(i));
    note.richBody = binary;
    // Makes sure these values are ones a valid snapshot can really hold, and stops before the
    // comparison if they are not.
    ASSERT_NO_THROW(s.validate());

    const QByteArray bytes = s.encoded();
    const VelmoCloudSnapshot read = readVelmoCloudSnapshot(QByteArrayView(bytes));
    EXPECT_EQ(read, s);
    // Stricter than the comparison above: 0.0 and -0.0 compare equal as numbers, so a lost sign
    // shows up only in the bytes.
    EXPECT_EQ(read.encoded(), bytes);
    EXPECT_EQ(read.fingerprint(), s.fingerprint());
}

TEST(VelmoCloudSnapshotTest, FingerprintIsTheSha256OfTheCanonicalBytes)
{
    const VelmoCloudSnapshot s = sampleSnapshot();
    // Hashed here independently of fingerprint(). The 32 bytes of SHA-256 become 64 lower-case hex
    // digits, so an upper-case fingerprint would not match.
    const QString expected =
        QString::fromLatin1(QCryptographicHash::hash(s.encoded(), QCryptographicHash::Sha256).toHex());
    EXPECT_EQ(s.fingerprint(), expected);
    EXPECT_EQ(s.fingerprint().size(), 64);

    VelmoCloudSnapshot same = s;
    EXPECT_EQ(same.fingerprint(), s.fingerprint());
    // A shift of one millisecond in a single date must already give another fingerprint, or such
    // an edit would pass as no change.
    same.workspace.notes[1].modifiedAt = same.workspace.notes[1].modifiedAt + 0.001;
    EXPECT_NE(same.fingerprint(), s.fingerprint());
    VelmoCloudSnapshot unpinned = s;
    unpinned.workspace.taskPinEnabled = false;
    EXPECT_NE(unpinned.fingerprint(), s.fingerprint());
}

TEST(VelmoCloudSnapshotTest, MergingWithItselfChangesNothing)
{
    const VelmoCloudSnapshot s = sampleSnapshot();
    // Identical items on both sides are kept once, without a labelled copy or a new id; deleted
    // items do not double either.
    EXPECT_EQ(s.adding(s), s);
}

TEST(VelmoCloudSnapshotTest, MergeKeepsLocalItemsAndLabelsConflictingCloudCopies)
{
    const VelmoCloudSnapshot local = sampleSnapshot();
    // Starts as an exact copy, so that just the changes made below can count as differences.
    VelmoCloudSnapshot cloud = local;
    cloud.workspace.pinnedTaskID.reset();
    cloud.workspace.taskPinEnabled = false;
    // The cloud edited the untitled note; the task drafted from it follows the copy.
    cloud.workspace.notes[1].body = QStringLiteral("Groceries edited\nmilk");
    // This also makes the cloud's task differ from the local one with the same id, so it becomes a
    // conflict of its own.
    cloud.workspace.tasks[1].sourceNoteID = cloud.workspace.notes[1].id;
    // The cloud completed an open task; otherwise identical.
    cloud.workspace.completedTasks.push_back(cloud.workspace.tasks[0]);
    // Erased after it was copied to the completed list and after tasks[1] was edited, since
    // erasing moves the remaining task to index 0.
    cloud.workspace.tasks.erase(cloud.workspace.tasks.begin());
    // A cloud-only note, and deleted items matching a live note and a completed task.
    cloud.workspace.notes.push_back(sampleNote(QStringLiteral("From the cloud")));
    cloud.workspace.deletedItems = {deletedNote(local.workspace.notes[0]),
                                    deletedTask(local.workspace.completedTasks[0])};

    const VelmoCloudSnapshot merged = local.adding(cloud);

    // This Mac's side is untouched, pins and switch included.
    EXPECT_EQ(merged.workspace.pinnedTaskID, local.workspace.pinnedTaskID);
    EXPECT_TRUE(merged.workspace.taskPinEnabled);
    // Two local notes, the labelled copy of the edited note and the cloud-only note make four; the
    // identical first note is not added again.
    ASSERT_EQ(merged.workspace.notes.size(), 4u);
    for (size_t i = 0; i < local.workspace.notes.size(); ++i)
        EXPECT_EQ(merged.workspace.notes[i], local.workspace.notes[i]);
    const Note& copy = merged.workspace.notes[2];
    // The local note keeps the shared id, so the copy needs a new one to stay unique.
    EXPECT_NE(copy.id, cloud.workspace.notes[1].id);
    // The note has no title, so the first line of its body serves as one and carries the label.
    // The body itself stays as it was in the cloud.
    EXPECT_EQ(copy.title, QStringLiteral("Groceries edited (cloud copy)"));
    EXPECT_EQ(copy.body, cloud.workspace.notes[1].body);
    // A note without a local counterpart arrives unchanged, with its id and without a label.
    EXPECT_EQ(merged.workspace.notes[3], cloud.workspace.notes[2]);

    // Open tasks: the local two, then the cloud task that now points at the copied note.
    ASSERT_EQ(merged.workspace.tasks.size(), 3u);
    EXPECT_EQ(merged.workspace.tasks[0], local.workspace.tasks[0]);
    EXPECT_EQ(merged.workspace.tasks[1], local.workspace.tasks[1]);
    EXPECT_NE(merged.workspace.tasks[2].id, local.workspace.tasks[1].id);
    EXPECT_EQ(merged.workspace.tasks[2].title, QStringLiteral("Call Ada (cloud copy)"));
    // The link is moved along with the copy's new id. Left alone, it would lead to the local note,
    // whose text is not the one this task came from.
    EXPECT_EQ(merged.workspace.tasks[2].sourceNoteID, copy.id);

    // Completed: the local one (identical in the cloud, dropped), then a completed copy of
    // the task that is still open here.
    ASSERT_EQ(merged.workspace.completedTasks.size(), 2u);
    EXPECT_EQ(merged.workspace.completedTasks[0], local.workspace.completedTasks[0]);
    EXPECT_EQ(merged.workspace.completedTasks[1].title, QStringLiteral("Write report (cloud copy)"));
    // Open and completed tasks share one set of ids, so the completed copy cannot keep the id that
    // the local open task still uses.
    EXPECT_NE(merged.workspace.completedTasks[1].id, local.workspace.tasks[0].id);
    EXPECT_EQ(merged.workspace.completedTasks[1].completions, local.workspace.tasks[0].completions);

    // The deleted note is alive here and dropped; the deleted completed task arrives.
    ASSERT_EQ(merged.workspace.deletedItems.size(), 3u);
    EXPECT_EQ(merged.workspace.deletedItems[2], cloud.workspace.deletedItems[1]);
    EXPECT_NO_THROW(merged.validate());
}

TEST(VelmoCloudSnapshotTest, MergeFailsOnInvalidInputOrAnOversizedResult)
{
    VelmoCloudSnapshot local;
    // Each side is within the limit by itself; together they make 20,001 items. The failure
    // therefore comes from checking the merged result and not the inputs.
    local.workspace.notes = manyNotes(10000);
    VelmoCloudSnapshot cloud;
    cloud.workspace.notes = manyNotes(10001);
    try {
        (void)local.adding(cloud);
        FAIL() << "merged 20,001 items";
    } catch (const VelmoCloudError& e) {
        EXPECT_EQ(e.code(), Code::invalidData);
    }
    EXPECT_EQ(local.workspace.notes.size(), 10000u);

    // An unsupported version is refused on either side of the merge, as the argument and as the
    // receiver.
    VelmoCloudSnapshot broken = sampleSnapshot();
    broken.version = 2;
    EXPECT_THROW((void)sampleSnapshot().adding(broken), VelmoCloudError);
    EXPECT_THROW((void)broken.adding(sampleSnapshot()), VelmoCloudError);
}

// A snapshot from outside goes through the bounded reader: nesting built to exhaust the stack
// and anything else that is not a readable snapshot is invalid data.
TEST(VelmoCloudSnapshotTest, BytesThatAreNoReadableSnapshotAreInvalidData)
{
    const QByteArray deep = "{\"version\":1,\"tasks\":" + QByteArray(60000, '[') + QByteArray(60000, ']') + "}";
    // After the deep nesting come a text cut off in the middle, an array where an object belongs,
    // and a switch given as a string. Reading raw bytes reports them as a cloud error, while the
    // reader that takes parsed JSON throws JsonError.
    for (const QByteArray& bytes :
         {deep, QByteArray("{\"version\":1"), QByteArray("[]"),
          QByteArray(
              R"({"version":1,"tasks":[],"completedTasks":[],"notes":[],"taskPinEnabled":"yes","deletedItems":[]})")}) {
        try {
            readVelmoCloudSnapshot(QByteArrayView(bytes));
            ADD_FAILURE() << bytes.left(60).toStdString();
        } catch (const VelmoCloudError& e) {
            EXPECT_EQ(e.code(), VelmoCloudError::Code::invalidData);
        }
    }
    // The same text as the last refused one except for a real boolean, which shows that the
    // refusal was due to that value and not to the rest.
    const QByteArray sound =
        R"({"version":1,"tasks":[],"completedTasks":[],"notes":[],"taskPinEnabled":true,"deletedItems":[]})";
    EXPECT_TRUE(readVelmoCloudSnapshot(QByteArrayView(sound)).workspace.taskPinEnabled);
}
