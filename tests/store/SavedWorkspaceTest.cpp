/*
 * Checks how the saved workspace is read from JSON and written back. Reading is lenient at the
 * top, where a bad field falls back to its initial value, and strict in the nested records, which
 * throw JsonError; a nested failure therefore costs the field that holds the record and nothing
 * else. The expected records start from a default SavedWorkspace, so a comparison also covers the
 * fields a case does not mention. One filled-in record serves both the test of the written key
 * order and the round trip through text.
 */
#include "store/SavedWorkspace.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace velmo;

namespace {

// Parsing throws the same JsonError as the record readers. A text used under EXPECT_THROW must
// therefore be well-formed JSON, or the expectation would be met before the reader is reached.
Json parsedWorkspace(const char* text)
{
    return json::parse(QByteArray(text));
}

// Returns the keys of one level in the order the object yields them, without sorting, so that the
// order of writing can be compared.
std::vector<std::string> workspaceKeys(const Json& object)
{
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items())
        keys.push_back(key);
    return keys;
}

// Serves as a map key in text form and, parsed, as a QUuid. The writer test compares it as text,
// so a written id must have this upper-case form without braces.
constexpr const char* noteID = "0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9";

// The draft ids are created anew on each call, so two results of this function are not equal. A
// comparison has to hold on to one of them.
SavedWorkspace populated()
{
    SavedWorkspace w;
    w.lastPage = QStringLiteral("tasks");
    w.notchPage = QStringLiteral("tasks");
    w.section = QStringLiteral("notes");
    w.dashboardWidth = 812.5;
    w.dashboardHeight = 600;
    w.taskDraft = QStringLiteral("Buy milk");
    w.noteSearch = QStringLiteral("plan");
    w.noteListVisible = true;
    w.clipboardSearch = QStringLiteral("https");
    w.taskSearch = QStringLiteral("report");
    w.historySearch = QStringLiteral("last week");
    w.quickCaptureDraft = QStringLiteral("idea…");
    w.quickCaptureNote = true;
    w.calendarDay = QStringLiteral("2024-02-29");
    w.calendarID = QStringLiteral("primary");
    w.scrollPositions = {{QStringLiteral("tasks"), 120.5}, {QStringLiteral("history"), 0}};
    // The keys are plain text, so one that is no UUID is kept as well. The first entry has both
    // positions and the second has neither, which shows how absent ones are written.
    w.notePositions = {
        {QString::fromLatin1(noteID),
         SavedNotePosition{QStringLiteral("body"), SavedTextPosition{0, 4, 0, 0}, SavedTextPosition{17, 0, 0, 88.5}}},
        {QStringLiteral("not-a-uuid"), SavedNotePosition{QStringLiteral("title"), std::nullopt, std::nullopt}},
    };
    SavedNoteTaskReview review;
    review.noteID = QUuid::fromString(QLatin1String(noteID));
    review.noteTitle = QStringLiteral("Plan");
    review.drafts = {NoteTaskDraft{QUuid::createUuid(), QStringLiteral("Book flights")},
                     NoteTaskDraft{QUuid::createUuid(), QStringLiteral("Pack")}};
    review.ready = true;
    w.noteTaskReview = review;
    return w;
}

} // namespace

// A value of the wrong kind is not an error at this level: it gives the default record and does
// not throw.
TEST(SavedWorkspaceTest, AValueThatIsNotAnObjectReadsAsTheInitialRecord)
{
    for (const char* text : {"\"tasks\"", "[1,2]", "null", "0", "false"})
        EXPECT_EQ(readSavedWorkspace(parsedWorkspace(text)), SavedWorkspace()) << text;
}

// Compares with the default record and then with literal values. The first check alone would
// follow along if a default were changed by mistake.
TEST(SavedWorkspaceTest, InitialValues)
{
    const SavedWorkspace w = readSavedWorkspace(parsedWorkspace(R"({"section":"notes"})"));
    SavedWorkspace expected;
    expected.section = QStringLiteral("notes");
    EXPECT_EQ(w, expected);
    EXPECT_EQ(w.lastPage, QStringLiteral("clipboard"));
    EXPECT_EQ(w.notchPage, QStringLiteral("tasks"));
    EXPECT_EQ(w.dashboardWidth, 0);
    EXPECT_EQ(w.dashboardHeight, 0);
    EXPECT_TRUE(w.taskDraft.isEmpty());
    EXPECT_FALSE(w.noteListVisible);
    EXPECT_FALSE(w.quickCaptureNote);
    EXPECT_TRUE(w.scrollPositions.isEmpty());
    EXPECT_TRUE(w.notePositions.isEmpty());
    EXPECT_FALSE(w.noteTaskReview);
}

// Only the kind of a value decides, not its sense: the width -20, the section "archive" and the
// day "2024-13-45" are kept as given, while 1 and "true" are not taken for booleans.
TEST(SavedWorkspaceTest, EachUnreadableFieldKeepsItsInitialValueAlone)
{
    struct Case {
        const char* json;
        // Makes just the changes the text should cause. For a width of "wide" and a height of 500
        // it sets the height alone, so the width is expected to stay 0.
        std::function<void(SavedWorkspace&)> expect; // applied to SavedWorkspace()
    };
    const Case cases[] = {
        {R"({"dashboardWidth":"wide","dashboardHeight":500})", [](SavedWorkspace& w) { w.dashboardHeight = 500; }},
        {R"({"dashboardWidth":-20,"dashboardHeight":0.5})",
         [](SavedWorkspace& w) {
             w.dashboardWidth = -20;
             w.dashboardHeight = 0.5;
         }},
        {R"({"section":"archive"})", [](SavedWorkspace& w) { w.section = QStringLiteral("archive"); }},
        {R"({"section":5,"lastPage":null,"notchPage":true})", [](SavedWorkspace&) {}},
        {R"({"noteListVisible":1,"quickCaptureNote":"true"})", [](SavedWorkspace&) {}},
        {R"({"noteListVisible":true,"quickCaptureNote":false,"taskDraft":7})",
         [](SavedWorkspace& w) { w.noteListVisible = true; }},
        {R"({"calendarDay":"2024-13-45","calendarID":["x"]})",
         [](SavedWorkspace& w) { w.calendarDay = QStringLiteral("2024-13-45"); }},
        {R"({"scrollPositions":{"tasks":10,"notes":-4.5}})",
         [](SavedWorkspace& w) {
             w.scrollPositions = {{QStringLiteral("tasks"), 10}, {QStringLiteral("notes"), -4.5}};
         }},
        // Maps are read as a whole: one bad entry costs the whole map and nothing else.
        {R"({"scrollPositions":{"tasks":10,"notes":"top"},"taskSearch":"a"})",
         [](SavedWorkspace& w) { w.taskSearch = QStringLiteral("a"); }},
        {R"({"scrollPositions":[10]})", [](SavedWorkspace&) {}},
        {R"({"notePositions":{"A":{"field":"body"},"B":{"title":{"location":0,"length":0,"scrollX":0,"scrollY":0}}}})",
         [](SavedWorkspace&) {}},
        {R"({"notePositions":{"A":{"field":"body","body":{"location":1,"length":2,"scrollX":0,"scrollY":"0"}}}})",
         [](SavedWorkspace&) {}},
        {R"({"notePositions":{"A":{"field":"title"},"B":{"field":"body","title":null,"body":null}}})",
         [](SavedWorkspace& w) {
             // A null position reads as an absent one, so B is kept and does not spoil the map.
             w.notePositions = {{QStringLiteral("A"), SavedNotePosition{QStringLiteral("title"), {}, {}}},
                                {QStringLiteral("B"), SavedNotePosition{QStringLiteral("body"), {}, {}}}};
         }},
        {R"({"noteTaskReview":null})", [](SavedWorkspace&) {}},
        {R"({"noteTaskReview":{"noteID":"0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9","noteTitle":"Plan","drafts":[]}})",
         [](SavedWorkspace&) {}},
        {R"({"noteTaskReview":{"noteID":"0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9","noteTitle":"Plan","ready":false,
             "drafts":[{"id":"nope","title":"x"}]},"historySearch":"h"})",
         [](SavedWorkspace& w) { w.historySearch = QStringLiteral("h"); }},
        {R"({"noteTaskReview":{"noteID":"0a1b2c3d-4e5f-4061-8293-a4b5c6d7e8f9","noteTitle":"","ready":false,
             "drafts":[]}})",
         [](SavedWorkspace& w) {
             // The text gives the id in lower case, yet it equals the upper-case constant because
             // QUuid compares values and not spelling. The empty title equals QString() since
             // QString treats null and empty as equal.
             w.noteTaskReview = SavedNoteTaskReview{QUuid::fromString(QLatin1String(noteID)), QString(), {}, false};
         }},
        {R"({"unknown":1,"clipboardSearch":"c"})", [](SavedWorkspace& w) { w.clipboardSearch = QStringLiteral("c"); }},
    };
    for (const Case& c : cases) {
        SavedWorkspace expected;
        c.expect(expected);
        EXPECT_EQ(readSavedWorkspace(parsedWorkspace(c.json)), expected) << c.json;
    }
}

// Names the same eighteen keys that the test of the written order lists. A field added to the
// record needs a wrongly typed value here too, or this test says nothing about it.
TEST(SavedWorkspaceTest, EveryFieldOfTheWrongTypeAtOnceStillReads)
{
    const Json garbage = parsedWorkspace(R"({
        "lastPage":1,"notchPage":[],"section":{},"dashboardWidth":"1","dashboardHeight":true,"taskDraft":2,
        "noteSearch":false,"noteListVisible":"yes","clipboardSearch":3,"taskSearch":null,"historySearch":4,
        "quickCaptureDraft":5,"quickCaptureNote":0,"calendarDay":6,"calendarID":7,"scrollPositions":"x",
        "notePositions":[],"noteTaskReview":"review"})");
    EXPECT_EQ(readSavedWorkspace(garbage), SavedWorkspace());
}

TEST(SavedWorkspaceTest, NestedRecordsAreStrict)
{
    // In turn: a missing member, a fraction where a whole number is needed, a boolean, a null, a
    // number given as text, and an array in place of the object.
    const char* badPositions[] = {
        R"({"location":1,"length":2,"scrollX":0})",
        R"({"location":1.5,"length":2,"scrollX":0,"scrollY":0})",
        R"({"location":true,"length":2,"scrollX":0,"scrollY":0})",
        R"({"location":1,"length":null,"scrollX":0,"scrollY":0})",
        R"({"location":1,"length":2,"scrollX":"0","scrollY":0})",
        R"([1,2,0,0])",
    };
    for (const char* text : badPositions)
        EXPECT_THROW(readSavedTextPosition(parsedWorkspace(text)), JsonError) << text;
    // A location of 3.0 is taken as 3, as it has no fractional part, while 1.5 is refused above.
    // The parentheses round the expected value keep the macro from splitting it at its commas.
    EXPECT_EQ(readSavedTextPosition(parsedWorkspace(R"({"location":3.0,"length":2,"scrollX":-1,"scrollY":8.5})")),
              (SavedTextPosition{3, 2, -1, 8.5}));

    EXPECT_THROW(readSavedNotePosition(parsedWorkspace(R"({"field":null})")), JsonError);
    // An empty object is a position that lacks its members and so is refused, unlike null, which
    // means that there is none.
    EXPECT_THROW(readSavedNotePosition(parsedWorkspace(R"({"field":"body","title":{}})")), JsonError);
    EXPECT_THROW(readNoteTaskDraft(parsedWorkspace(R"({"id":"0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9"})")), JsonError);
    // The id has all its digits but no hyphens, and that form is not accepted.
    EXPECT_THROW(readNoteTaskDraft(parsedWorkspace(R"({"id":"0A1B2C3D4E5F40618293A4B5C6D7E8F9","title":"x"})")),
                 JsonError);
    // The first three texts each lack one member and the last gives ready as text, so all four
    // members are shown to be required.
    for (const char* text : {
             R"({"noteTitle":"P","drafts":[],"ready":true})",
             R"({"noteID":"0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9","drafts":[],"ready":true})",
             R"({"noteID":"0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9","noteTitle":"P","ready":true})",
             R"({"noteID":"0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9","noteTitle":"P","drafts":[],"ready":"yes"})",
         })
        EXPECT_THROW(readSavedNoteTaskReview(parsedWorkspace(text)), JsonError) << text;
}

TEST(SavedWorkspaceTest, WritesItsKeysInOrderAndTheReviewOnlyWhenPresent)
{
    // The review must stay last in this list, because the checks without a review drop the final
    // entry.
    const std::vector<std::string> order = {
        "taskSearch", "historySearch",   "quickCaptureDraft", "quickCaptureNote", "calendarDay",     "calendarID",
        "lastPage",   "notchPage",       "section",           "dashboardWidth",   "dashboardHeight", "taskDraft",
        "noteSearch", "noteListVisible", "clipboardSearch",   "scrollPositions",  "notePositions",   "noteTaskReview",
    };
    SavedWorkspace w = populated();
    Json j = toJson(w);
    EXPECT_EQ(workspaceKeys(j), order);
    EXPECT_EQ(workspaceKeys(j["noteTaskReview"]), (std::vector<std::string>{"noteID", "noteTitle", "drafts", "ready"}));
    EXPECT_EQ(j["noteTaskReview"]["noteID"], noteID);
    EXPECT_EQ(workspaceKeys(j["notePositions"][noteID]), (std::vector<std::string>{"field", "title", "body"}));
    EXPECT_EQ(workspaceKeys(j["notePositions"][noteID]["body"]),
              (std::vector<std::string>{"location", "length", "scrollX", "scrollY"}));
    // Absent positions are left out instead of being written as null, so the field name is the one
    // key here.
    EXPECT_EQ(workspaceKeys(j["notePositions"]["not-a-uuid"]), std::vector<std::string>{"field"});
    EXPECT_TRUE(j["scrollPositions"].is_object());

    w.noteTaskReview.reset();
    j = toJson(w);
    EXPECT_EQ(workspaceKeys(j), std::vector<std::string>(order.begin(), order.end() - 1));
    // Apart from the review, the initial record writes its fields even when they are empty.
    EXPECT_EQ(workspaceKeys(toJson(SavedWorkspace())), std::vector<std::string>(order.begin(), order.end() - 1));
}

TEST(SavedWorkspaceTest, RoundTripsThroughText)
{
    // The record goes through real text and not just through the tree, so number formatting and
    // the escaping of the non-ASCII draft are covered too.
    for (const SavedWorkspace& w : {SavedWorkspace(), populated()})
        EXPECT_EQ(readSavedWorkspace(json::parse(json::dump(toJson(w)))), w);
}

// JSON has no form for infinity or NaN. The expectation spans both the conversion and the dump, so
// it does not matter which of them throws.
TEST(SavedWorkspaceTest, SizesThatAreNotFiniteCannotBeWritten)
{
    SavedWorkspace w;
    w.dashboardWidth = std::numeric_limits<double>::infinity();
    EXPECT_THROW(json::dump(toJson(w)), JsonError);
    // Starts afresh, since the infinite width left from above would cause the throw by itself and
    // hide whether the map is checked.
    w = SavedWorkspace();
    w.scrollPositions.insert(QStringLiteral("tasks"), std::numeric_limits<double>::quiet_NaN());
    EXPECT_THROW(json::dump(toJson(w)), JsonError);
}
