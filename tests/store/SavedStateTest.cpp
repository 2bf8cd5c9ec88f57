/*
 * Checks that the ways of reading a saved state agree: from a parsed tree, from bytes in memory,
 * from a source that delivers a few bytes per call, and in two parts joined afterwards. Texts are
 * built by concatenating JSON fragments, so that a case can repeat a name or misplace a value. The
 * tree reading serves as the reference, and the helpers turn JsonError into an empty optional so
 * that a refusal compares like a result. The depth test checks single fields instead, as its input
 * is too deep for the tree parser.
 */
#include "QtPrinters.h"

#include "common/JsonParser.h"
#include "common/JsonTextWriter.h"
#include "store/SavedState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace velmo;

namespace {

// The plain form of a task: numeric dates, a whole number as time, no completions and no estimate.
constexpr const char* task1 =
    R"({"id":"0A0A0A0A-0000-4000-8000-00000000000A","title":"One","createdAt":1,"queuedAt":2,"accumulatedTime":0,"completions":[]})";
// Covers what task1 leaves out: createdAt as text beside a numeric queuedAt, a fractional time, an
// estimate and one completion. Its id and title differ from those of task1, so a case that repeats
// a list can tell which value was kept.
constexpr const char* task2 =
    R"({"id":"0B0B0B0B-0000-4000-8000-00000000000B","title":"Two","createdAt":"2024-01-02T03:04:05Z","queuedAt":2,"accumulatedTime":1.5,"estimateMinutes":5,"completions":[{"id":"0C0C0C0C-0000-4000-8000-00000000000C","queuedAt":1,"completedAt":3,"duration":2}]})";
constexpr const char* note1 =
    R"({"id":"0D0D0D0D-0000-4000-8000-00000000000D","title":"","body":"Body \u00e9\n","richBody":"e1xydGYxIH0=","createdAt":1,"modifiedAt":2})";
// The file list and the source are present but empty, which a reader must accept.
constexpr const char* clip1 =
    R"({"id":"0E0E0E0E-0000-4000-8000-00000000000E","kind":"text","text":"copied","fileURLs":[],"source":"","copiedAt":1,"pinned":true})";

// An array nested `depth` deep.
std::string nested(int depth)
{
    // The depth must not be negative, as the cast would turn it into a huge length. nested(3)
    // gives [[[]]], so the text is twice as long as it is deep.
    return std::string(size_t(depth), '[') + std::string(size_t(depth), ']');
}

// A state file of the given members after "version" (the lists default to empty).
QByteArray state(const std::string& members)
{
    // The members are pasted in unchecked after a comma, so they must begin with a name, but they
    // may leave a bracket open to make malformed text. Tasks and notes are not among the defaults:
    // cases that leave them out, or give null for them, depend on that.
    return QByteArray::fromStdString(R"({"version":6,"ideas":[],"completedTasks":[],"clips":[],"settings":{},)"
                                     + members + "}");
}

// The reading of a whole tree, which the state file's reader must match.
std::optional<SavedState> readTree(const QByteArray& bytes)
{
    // Both the parser and the reader of the tree may throw JsonError, and either counts as a
    // refusal. An exception of another type escapes and fails the test.
    try {
        return readSavedState(json::parse(bytes));
    } catch (const JsonError&) {
        return std::nullopt;
    }
}

// Takes a callable instead of a finished result, because the exception has to be thrown inside
// this try block to become an empty optional. One wrapper thus serves both the byte view and the
// byte source.
template <class Read>
std::optional<SavedState> readOrNothing(Read read)
{
    try {
        return read();
    } catch (const JsonError&) {
        return std::nullopt;
    }
}

} // namespace

// The state file is read element by element as it is parsed; it must take and refuse exactly
// what reading the whole tree takes and refuses, repeated names and misplaced values included.
TEST(SavedStateTest, ReadingAsItParsesAgreesWithReadingTheTree)
{
    // Copied into std::string because two plain character pointers cannot be joined with +.
    const std::string t1 = task1, t2 = task2, n1 = note1, c1 = clip1;
    // The readable flag fixes the outcome by hand: without it, two readers that both refused a
    // good file would pass, since two empty optionals are equal. For the depth rows, count the
    // enclosing levels too. An extra member of nested(511) reaches 512 with the outer object and
    // is read, while nested(512) reaches 513 and is refused. Inside the workspace there are two
    // enclosing levels, so nested(510) reaches the same 512.
    const struct Case {
        const char* name;
        QByteArray bytes;
        bool readable;
    } cases[] = {
        {"lists with records", state(R"("tasks":[)" + t1 + "," + t2 + R"(],"notes":[)" + n1 + "]"), true},
        {"every list",
         QByteArray::fromStdString(R"({"version":6,"tasks":[)" + t1 + R"(],"ideas":[],"completedTasks":[)" + t2
                                   + R"(],"clips":[)" + c1 + R"(],"settings":{},"notes":[)" + n1
                                   + R"(],"deletedItems":[],"selectedNoteID":"0D0D0D0D-0000-4000-8000-00000000000D"})"),
         true},
        {"no notes: a legacy state", state(R"("tasks":[)" + t1 + "]"), true},
        {"null notes count as none", state(R"("tasks":[],"notes":null)"), true},
        {"tasks missing", state(R"("notes":[])"), false},
        {"tasks null", state(R"("tasks":null)"), false},
        {"tasks not a list", state(R"("tasks":{})"), false},
        {"tasks a number", state(R"("tasks":5)"), false},
        {"a task that is a number", state(R"("tasks":[5])"), false},
        {"a task that is null", state(R"("tasks":[null])"), false},
        {"a task without a title", state(R"("tasks":[{"id":"0A0A0A0A-0000-4000-8000-00000000000A"}])"), false},
        {"a note with bad rich text",
         state(
             R"("tasks":[],"notes":[{"id":"0D0D0D0D-0000-4000-8000-00000000000D","title":"","body":"","richBody":"not base64!","createdAt":1,"modifiedAt":2}])"),
         false},
        {"a repeated list takes its last value", state(R"("tasks":[)" + t1 + R"(],"tasks":[)" + t2 + "]"), true},
        {"a bad list repeated as a good one", state(R"("tasks":[5],"tasks":[)" + t1 + "]"), true},
        {"a good list repeated as a bad one", state(R"("tasks":[)" + t1 + R"(],"tasks":[5])"), false},
        {"a list repeated as a number", state(R"("tasks":[)" + t1 + R"(],"tasks":7)"), false},
        {"a number repeated as a list", state(R"("tasks":7,"tasks":[)" + t1 + "]"), true},
        {"notes repeated as null", state(R"("tasks":[],"notes":[)" + n1 + R"(],"notes":null)"), true},
        {"lists nested in other values are not read as lists",
         state(R"("tasks":[],"workspace":{"tasks":[5],"notes":7},"extra":[{"tasks":[1]}])"), true},
        {"a task holding a list named like one",
         state(
             R"("tasks":[{"id":"0A0A0A0A-0000-4000-8000-00000000000A","title":"One","createdAt":1,"queuedAt":2,"accumulatedTime":0,"completions":[],"notes":[5]}])"),
         true},
        {"no version", QByteArray(R"({"tasks":[],"ideas":[],"completedTasks":[],"clips":[],"settings":{}})"), false},
        {"a list at the top", QByteArray("[1,2]"), false},
        {"a number at the top", QByteArray("6"), false},
        {"malformed JSON", state(R"("tasks":[)" + t1), false},
        {"text after the object", state(R"("tasks":[])") + "x", false},
        // The depth guard is the parser's, wherever a member is not read on its own.
        {"an unknown member nested to the limit", state(R"("tasks":[],"extra":)" + nested(511)), true},
        {"an unknown member nested beyond it", state(R"("tasks":[],"extra":)" + nested(512)), false},
        {"a task nested beyond it", state(R"("tasks":[)" + nested(511) + "]"), false},
        {"a saved workspace member nested to the limit",
         state(R"("tasks":[],"workspace":{"taskDraft":"D","noteTaskReview":)" + nested(510) + "}"), true},
        {"a number beyond range in a task",
         state(
             R"("tasks":[{"id":"0A0A0A0A-0000-4000-8000-00000000000A","title":"One","createdAt":1e400,"queuedAt":2,"accumulatedTime":0,"completions":[]}])"),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<SavedState> tree = readTree(c.bytes);
        // An assertion ends the test here, since the comparisons below mean nothing if the
        // reference itself is not as listed.
        ASSERT_EQ(tree.has_value(), c.readable);
        EXPECT_EQ(readOrNothing([&] { return readSavedState(QByteArrayView(c.bytes)); }), tree);
        // The same through a source that hands over a few bytes at a time.
        qsizetype offset = 0;
        // Seven bytes at a time splits names and values between calls: given enough room, the
        // first call on a text from state() delivers {"versi and the name ends in the next one. At
        // the end of the bytes the source returns 0, and does so again if asked again.
        const json::ByteSource source = [&](char* buffer, size_t capacity) {
            // The smallest of the room offered, the step and what is left. The offset never passes
            // the size, so the difference is not negative and its cast keeps the value.
            const size_t n = std::min<size_t>({capacity, 7, size_t(c.bytes.size() - offset)});
            std::memcpy(buffer, c.bytes.constData() + offset, n);
            offset += qsizetype(n);
            return n;
        };
        EXPECT_EQ(readOrNothing([&] { return readSavedState(source); }), tree);
    }
}

// The saved workspace and the settings are read member by member, a bad member taking its
// fallback: one nested however deep is dropped like any other bad member, and the workspace is
// kept; a repeated name still takes its last value.
TEST(SavedStateTest, AMemberOfTheSettingsOrSavedWorkspaceNestedTooDeeplyIsDroppedAlone)
{
    // Far beyond the 512 levels the tree parser takes: readTree would refuse the whole file, so it
    // cannot be the reference in this test.
    const std::string deep = nested(100000);
    // A review that reads well on its own, so where it is lost the deep value repeated after it is
    // the cause.
    const std::string review =
        R"({"noteID":"0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9","noteTitle":"Plan","ready":true,"drafts":[]})";
    const std::string t1 = task1;
    // A false flag covers both a member that was dropped and one the row never gives: the last row
    // has no review at all. Every row also sets taskDraft to D and hoverDismissDelay to 3, good
    // neighbours that must come through whatever happens to the deep member.
    const struct Case {
        const char* name;
        std::string workspace;
        std::string settings;
        bool keepsReview;
        bool keepsIdle;
    } cases[] = {
        {"a deep review", R"({"noteTaskReview":)" + deep + R"(,"taskDraft":"D"})", R"({"hoverDismissDelay":3})", false,
         false},
        {"a deep review in a deep object",
         R"({"noteTaskReview":{"drafts":[{"title":)" + deep + R"(}]},"taskDraft":"D"})", R"({"hoverDismissDelay":3})",
         false, false},
        {"a deep review repeated by a good one",
         R"({"noteTaskReview":)" + deep + R"(,"taskDraft":"D","noteTaskReview":)" + review + "}",
         R"({"hoverDismissDelay":3})", true, false},
        {"a good review repeated by a deep one",
         R"({"noteTaskReview":)" + review + R"(,"taskDraft":"D","noteTaskReview":)" + deep + "}",
         R"({"hoverDismissDelay":3})", false, false},
        {"a deep setting", R"({"noteTaskReview":)" + review + R"(,"taskDraft":"D"})",
         R"({"idleMinutes":)" + deep + R"(,"hoverDismissDelay":3})", true, false},
        {"a deep setting repeated by a good one", R"({"taskDraft":"D"})",
         R"({"idleMinutes":)" + deep + R"(,"idleMinutes":12,"hoverDismissDelay":3})", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The workspace follows the settings, so after a deep setting the reader must find the end
        // of that value exactly, or it would lose both the next setting and the workspace.
        const QByteArray bytes =
            QByteArray::fromStdString(R"({"version":6,"ideas":[],"completedTasks":[],"clips":[],"tasks":[)" + t1
                                      + R"(],"settings":)" + c.settings + R"(,"workspace":)" + c.workspace + "}");
        const std::optional<SavedState> read = readOrNothing([&] { return readSavedState(QByteArrayView(bytes)); });
        // An assertion, because the lines below dereference the result.
        ASSERT_TRUE(read);
        ASSERT_EQ(read->tasks.size(), 1u);
        EXPECT_EQ(read->workspace.taskDraft, QStringLiteral("D"));
        EXPECT_EQ(read->workspace.noteTaskReview.has_value(), c.keepsReview);
        // The fallback is taken from reading an empty settings object, so the test need not change
        // when the default does.
        EXPECT_EQ(read->settings.idleMinutes, c.keepsIdle ? 12 : readSettings(Json::object()).idleMinutes);
        EXPECT_EQ(read->settings.hoverDismissDelay, 3);
    }
}

// Open and completed tasks become records straight from the parser's events, without a tree:
// each variant of a task must read, or be refused, exactly as its tree is.
TEST(SavedStateTest, TasksReadFromTheirEventsAgreeWithTheirTrees)
{
    // Kept apart from the base for the one variant that has to leave out accumulatedTime.
    const std::string id = R"("id":"0A0A0A0A-0000-4000-8000-00000000000A")";
    // Has no braces, which the loop adds, and no completions. A variant appends its members to
    // this, and one that names a member already here makes it a repeat.
    const std::string base = id + R"(,"title":"One","createdAt":1,"queuedAt":2,"accumulatedTime":0)";
    // One variant lists this record twice, so completions that share an id are compared as well.
    const std::string record =
        R"({"id":"0C0C0C0C-0000-4000-8000-00000000000C","queuedAt":1,"completedAt":3,"duration":2})";
    // No outcome is listed, as the tree decides it. Appending "title":5 to the base makes the bad
    // title the last one, and a further "title":"Again" puts a good one after it. The large
    // numbers sit at the edges of the number types: 9223372036854775807 is the largest signed
    // 64-bit integer, 18446744073709551615 the largest unsigned one, and 1e400 is beyond the range
    // of a double.
    const std::string variants[] = {
        base + R"(,"completions":[])",
        base + R"(,"completions":[)" + record + "," + record + "]",
        base
            + R"(,"completions":[{"id":"0C0C0C0C-0000-4000-8000-00000000000C","queuedAt":1,"startedAt":null,"completedAt":3,"duration":2,"extra":[{"x":1}]}])",
        base + R"(,"completions":[{"queuedAt":1,"completedAt":3,"duration":2}])",
        base
            + R"(,"completions":[{"id":"0C0C0C0C-0000-4000-8000-00000000000C","queuedAt":1,"completedAt":3,"duration":"2"}])",
        base + R"(,"completions":[5])",
        base + R"(,"completions":[[]])",
        base + R"(,"completions":null)",
        base + R"(,"completions":{})",
        base + R"(,"completions":[5],"completions":[])",
        base + R"(,"completions":[],"completions":null)",
        base, // no completions
        id + R"(,"title":"One","createdAt":1,"queuedAt":2,"completions":[])", // no time
        base + R"(,"title":null,"completions":[])",
        base + R"(,"title":5,"completions":[])",
        base + R"(,"title":5,"title":"Again","completions":[])",
        base + R"(,"title":"Again","title":[1],"completions":[])",
        base + R"(,"id":"0a0a0a0a-0000-4000-8000-00000000000a","completions":[])",
        base + R"(,"id":"0A0A0A0A-0000-4000-8000-00000000000","completions":[])",
        base + R"(,"id":"0A0A0A0A_0000-4000-8000-00000000000A","completions":[])",
        base + R"(,"id":"0G0A0A0A-0000-4000-8000-00000000000A","completions":[])",
        base + R"(,"createdAt":"2024-01-02T03:04:05.250Z","completions":[])",
        base + R"(,"createdAt":"2024-01-02","completions":[])",
        base + R"(,"createdAt":true,"completions":[])",
        base + R"(,"createdAt":1e400,"completions":[])",
        base + R"(,"accumulatedTime":-1e400,"completions":[])",
        base + R"(,"accumulatedTime":18446744073709551615,"completions":[])",
        base + R"(,"firstStartedAt":null,"completions":[])",
        base + R"(,"firstStartedAt":{},"completions":[])",
        base + R"(,"estimateMinutes":5,"completions":[])",
        base + R"(,"estimateMinutes":5.0,"completions":[])",
        base + R"(,"estimateMinutes":5.5,"completions":[])",
        base + R"(,"estimateMinutes":-3,"completions":[])",
        base + R"(,"estimateMinutes":18446744073709551615,"completions":[])",
        base + R"(,"estimateMinutes":9223372036854775807,"completions":[])",
        base + R"(,"estimateMinutes":1e19,"completions":[])",
        base + R"(,"estimateMinutes":"5","completions":[])",
        base + R"(,"estimateMinutes":null,"completions":[])",
        base + R"(,"sourceNoteID":"0D0D0D0D-0000-4000-8000-00000000000D","completions":[])",
        base + R"(,"sourceNoteID":7,"completions":[])",
        base + R"(,"sourceNoteID":7,"sourceNoteID":null,"completions":[])",
        base + R"(,"unknown":{"completions":[5],"id":1},"more":[[{}]],"completions":[])",
        "", // an empty object
    };
    for (const std::string& variant : variants) {
        // Each variant goes through both lists that hold tasks. The other list is written empty,
        // because a file without tasks would be refused whatever the variant holds.
        for (const char* list : {"tasks", "completedTasks"}) {
            SCOPED_TRACE(std::string(list) + ": " + variant);
            const std::string other = std::string(list) == "tasks" ? "completedTasks" : "tasks";
            const QByteArray bytes =
                QByteArray::fromStdString(R"({"version":6,")" + std::string(list) + R"(":[{)" + variant + R"(}],")"
                                          + other + R"(":[],"ideas":[],"clips":[],"settings":{}})");
            // Two refusals are equal as well, so this asks for agreement and not for success.
            EXPECT_EQ(readOrNothing([&] { return readSavedState(QByteArrayView(bytes)); }), readTree(bytes));
        }
    }
    // Elements that are no object at all.
    for (const char* element : {"5", "null", "[]", "[{}]", "\"task\"", "true"}) {
        SCOPED_TRACE(element);
        const QByteArray bytes = state(std::string(R"("tasks":[)") + element + "]");
        EXPECT_FALSE(readOrNothing([&] { return readSavedState(QByteArrayView(bytes)); }));
    }
}

namespace {

// Hands `bytes` from `offset` on, a few at a time, as a file read from there would.
json::ByteSource sourceOf(const QByteArray& bytes, qsizetype& offset)
{
    // Both arguments are captured by reference, so they must outlive the source, and the caller's
    // offset moves as the source is read. A temporary byte array would be gone before a source
    // that was stored is used.
    return [&bytes, &offset](char* buffer, size_t capacity) {
        // The offset must start between 0 and the size, or the subtraction would wrap round to a
        // huge count.
        const size_t n = std::min<size_t>({capacity, 5, size_t(bytes.size() - offset)});
        std::memcpy(buffer, bytes.constData() + offset, n);
        offset += qsizetype(n);
        return n;
    };
}

// The file read in two parts, both joined: what reading it whole gives, or nothing.
struct TwoParts {
    // Stays empty when either part throws.
    std::optional<SavedState> state;
    // Set before the rest is read, so it stays true when the rest throws, but false when the first
    // part does.
    bool split = false;
    // When true, the state is still filled with the joined parts but does not stand for the file's
    // content.
    bool needsWholeFile = false;
};
TwoParts readInTwoParts(const QByteArray& bytes)
{
    TwoParts out;
    try {
        qsizetype offset = 0;
        SavedStateStart start = readSavedStateStart(sourceOf(bytes, offset));
        // A negative offset means that there is no rest: the state of the start is already the
        // whole file's, and nothing is joined.
        if (start.restOffset < 0) {
            out.state = std::move(start.state);
            return out;
        }
        out.split = true;
        // The second source starts from restOffset and not from where the first source stopped.
        // That one hands out bytes in chunks, so its offset may already lie past the end of the
        // first part.
        qsizetype restOffset = start.restOffset;
        // The key belongs with the offset: it names the member at which the first part stopped.
        SavedStateRest rest = readSavedStateRest(start.restKey, sourceOf(bytes, restOffset));
        out.needsWholeFile = rest.needsWholeFile;
        // The five members assigned below come from the rest; tasks, ideas, settings, pins and the
        // others stay as the first part read them. A later value of one of those would be lost
        // here, which is why the rest has to report it through needsWholeFile.
        SavedState joined = std::move(start.state);
        joined.completedTasks = std::move(rest.state.completedTasks);
        joined.clips = std::move(rest.state.clips);
        joined.notes = std::move(rest.state.notes);
        joined.selectedNoteID = rest.state.selectedNoteID;
        joined.deletedItems = std::move(rest.state.deletedItems);
        // Assigned last, so that a throw from either reader leaves no half-joined state behind.
        out.state = std::move(joined);
    } catch (const JsonError&) {}
    return out;
}

} // namespace

// A state file as the store writes it puts everything the first page needs before the long
// lists: it is read in two parts, which together say what the whole file says. A file of
// another order is read whole at once, and one whose rest repeats a member of its first part
// (or lacks the notes of the current form) is flagged, for the whole file to decide.
TEST(SavedStateTest, AFileWrittenFirstPartFirstIsReadInTwoPartsThatAgreeWithTheWhole)
{
    const std::string t1 = task1, t2 = task2, n1 = note1, c1 = clip1;
    // Ends after the tasks with the object still open. The rest begins with a comma and closes the
    // object, so a row can join this first part to a rest of its own.
    const std::string first =
        R"({"version":6,"settings":{"showLabels":true},"pinnedTaskID":"0A0A0A0A-0000-4000-8000-00000000000A","writingText":"","workspace":{"section":"notes"},"ideas":[],"tasks":[)"
        + t1 + "]";
    const std::string rest = R"(,"selectedNoteID":"0D0D0D0D-0000-4000-8000-00000000000D","completedTasks":[)" + t2
                             + R"(],"clips":[)" + c1 + R"(],"deletedItems":[],"notes":[)" + n1 + "]}";
    // The split and needsWholeFile values are compared just for rows that are readable; in the
    // others they are not checked. A pin in the rest raises the flag even when it is null, as its
    // name alone makes it a repeat, while the tasks inside the unknown member "later" do not,
    // being nested and not a member of the file itself.
    const struct Case {
        const char* name;
        std::string text;
        bool split;
        bool needsWholeFile;
        bool readable;
    } cases[] = {
        {"as the store writes it", first + rest, true, false, true},
        {"white space around the names",
         first + " ,\n \"completedTasks\" \t: [" + t2 + R"(], "clips" : [], "notes" : [ )" + n1 + " ] }", true, false,
         true},
        {"the rest begins with the notes", first + R"(,"notes":[)" + n1 + R"(],"completedTasks":[],"clips":[]})", true,
         false, true},
        {"the older order: read whole",
         R"({"version":6,"tasks":[)" + t1 + R"(],"ideas":[],"completedTasks":[)" + t2
             + R"(],"clips":[],"settings":{},"writingText":"","notes":[],"workspace":{},"deletedItems":[]})",
         false, false, true},
        {"no saved interface state: read whole",
         R"({"version":6,"settings":{},"writingText":"","ideas":[],"tasks":[],"completedTasks":[],"clips":[],"notes":[]})",
         false, false, true},
        {"the rest repeats the tasks", first + R"(,"completedTasks":[],"clips":[],"notes":[],"tasks":[)" + t2 + "]}",
         true, true, true},
        {"the rest holds a pin", first + R"(,"completedTasks":[],"clips":[],"notes":[],"secondPinnedTaskID":null})",
         true, true, true},
        {"the rest has no notes", first + R"(,"completedTasks":[],"clips":[]})", true, true, true},
        {"an unknown member in the rest", first + R"(,"completedTasks":[],"clips":[],"notes":[],"later":{"tasks":1}})",
         true, false, true},
        {"the rest lacks the clips", first + R"(,"completedTasks":[],"notes":[]})", true, false, false},
        {"a bad note in the rest",
         first
             + R"(,"completedTasks":[],"clips":[],"notes":[{"id":"x","title":"","body":"","createdAt":1,"modifiedAt":2}]})",
         true, false, false},
        {"the rest is cut short", first + R"(,"completedTasks":[],"clips":[],"notes":[)" + n1, true, false, false},
        {"text after the rest", first + rest + "x", true, false, false},
        {"a bad first part",
         R"({"version":6,"settings":{},"writingText":"","workspace":{},"ideas":[],"tasks":[5],"notes":[]})", true,
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = QByteArray::fromStdString(c.text);
        const std::optional<SavedState> whole = readTree(bytes);
        ASSERT_EQ(whole.has_value(), c.readable);
        const TwoParts parts = readInTwoParts(bytes);
        // This holds for flagged rows too: a rest that repeats a member is still read without an
        // error.
        EXPECT_EQ(parts.state.has_value(), c.readable);
        // EXPECT_EQ does not stop the test, so a missing state is tested for again before the
        // flags are compared.
        if (!c.readable || !parts.state)
            continue;
        EXPECT_EQ(parts.split, c.split);
        EXPECT_EQ(parts.needsWholeFile, c.needsWholeFile);
        // A flagged state may differ from the whole. Where the rest repeats the tasks, the joined
        // state keeps task1 from the first part, while the whole file takes the last list, which
        // holds task2.
        if (!parts.needsWholeFile) {
            EXPECT_EQ(parts.state, whole);
        }
    }

    // What the store writes is read in two parts, the first ending before the long lists.
    const std::vector<FocusTask> tasks{FocusTask::make(QStringLiteral("Open"), Date(1))};
    const std::vector<FocusTask> completed{FocusTask::make(QStringLiteral("Done"), Date(2))};
    const std::vector<Idea> ideas;
    const std::vector<Clip> clips;
    const std::vector<std::optional<QString>> names;
    // One default note is enough to supply an id for the selected note.
    const std::vector<Note> notes(1);
    const std::vector<RecoveredItem> deleted;
    const Settings settings;
    const SavedWorkspace workspace;
    const QString writing;
    QByteArray written;
    // The writer hands over its text in pieces, which are appended in order. The byte array is
    // declared first so that it outlives the writer that refers to it.
    JsonTextWriter writer([&](const char* data, size_t size) { written.append(data, qsizetype(size)); });
    // The values are matched by position. Open and completed tasks have the same type, so swapping
    // them would still compile and put the tasks in the wrong lists.
    write(writer, SavedStateContent{tasks, ideas, completed, clips, names, settings, std::nullopt, tasks[0].id,
                                    std::nullopt, writing, notes, notes[0].id, workspace, deleted});
    // The text counts as complete once the writer has finished, so it is not read before this.
    writer.finish();
    const TwoParts parts = readInTwoParts(written);
    EXPECT_TRUE(parts.split);
    EXPECT_FALSE(parts.needsWholeFile);
    EXPECT_EQ(parts.state, readTree(written));
    // The first part is read once more because TwoParts keeps neither its offset nor its key.
    qsizetype offset = 0;
    const SavedStateStart start = readSavedStateStart(sourceOf(written, offset));
    EXPECT_EQ(start.restKey, "selectedNoteID");
    // The completed task's title must lie in the rest. If it were not in the text at all, indexOf
    // would give -1 and the check would fail as well.
    EXPECT_LT(start.restOffset, written.indexOf("\"Done\""));
    // The pin has to be known from the first part alone, before the rest is read.
    EXPECT_EQ(start.state.pinnedTaskID, tasks[0].id);
}
