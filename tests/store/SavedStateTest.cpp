#include "QtPrinters.h"

#include "common/JsonParser.h"
#include "store/SavedState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace velmo;

namespace {

constexpr const char* task1 =
    R"({"id":"0A0A0A0A-0000-4000-8000-00000000000A","title":"One","createdAt":1,"queuedAt":2,"accumulatedTime":0,"completions":[]})";
constexpr const char* task2 =
    R"({"id":"0B0B0B0B-0000-4000-8000-00000000000B","title":"Two","createdAt":"2024-01-02T03:04:05Z","queuedAt":2,"accumulatedTime":1.5,"estimateMinutes":5,"completions":[{"id":"0C0C0C0C-0000-4000-8000-00000000000C","queuedAt":1,"completedAt":3,"duration":2}]})";
constexpr const char* note1 =
    R"({"id":"0D0D0D0D-0000-4000-8000-00000000000D","title":"","body":"Body \u00e9\n","richBody":"e1xydGYxIH0=","createdAt":1,"modifiedAt":2})";
constexpr const char* clip1 =
    R"({"id":"0E0E0E0E-0000-4000-8000-00000000000E","kind":"text","text":"copied","fileURLs":[],"source":"","copiedAt":1,"pinned":true})";

// An array nested `depth` deep.
std::string nested(int depth)
{
    return std::string(size_t(depth), '[') + std::string(size_t(depth), ']');
}

// A state file of the given members after "version" (the lists default to empty).
QByteArray state(const std::string& members)
{
    return QByteArray::fromStdString(R"({"version":6,"ideas":[],"completedTasks":[],"clips":[],"settings":{},)"
                                     + members + "}");
}

// The reading of a whole tree, which the state file's reader must match.
std::optional<SavedState> readTree(const QByteArray& bytes)
{
    try {
        return readSavedState(json::parse(bytes));
    } catch (const JsonError&) {
        return std::nullopt;
    }
}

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
    const std::string t1 = task1, t2 = task2, n1 = note1, c1 = clip1;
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
        ASSERT_EQ(tree.has_value(), c.readable);
        EXPECT_EQ(readOrNothing([&] { return readSavedState(QByteArrayView(c.bytes)); }), tree);
        // The same through a source that hands over a few bytes at a time.
        qsizetype offset = 0;
        const json::ByteSource source = [&](char* buffer, size_t capacity) {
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
    const std::string deep = nested(100000);
    const std::string review =
        R"({"noteID":"0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9","noteTitle":"Plan","ready":true,"drafts":[]})";
    const std::string t1 = task1;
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
        const QByteArray bytes =
            QByteArray::fromStdString(R"({"version":6,"ideas":[],"completedTasks":[],"clips":[],"tasks":[)" + t1
                                      + R"(],"settings":)" + c.settings + R"(,"workspace":)" + c.workspace + "}");
        const std::optional<SavedState> read = readOrNothing([&] { return readSavedState(QByteArrayView(bytes)); });
        ASSERT_TRUE(read);
        ASSERT_EQ(read->tasks.size(), 1u);
        EXPECT_EQ(read->workspace.taskDraft, QStringLiteral("D"));
        EXPECT_EQ(read->workspace.noteTaskReview.has_value(), c.keepsReview);
        EXPECT_EQ(read->settings.idleMinutes, c.keepsIdle ? 12 : readSettings(Json::object()).idleMinutes);
        EXPECT_EQ(read->settings.hoverDismissDelay, 3);
    }
}
