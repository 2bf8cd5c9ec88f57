/*
 * Checks how the stored records are turned into JSON and read back: tasks, completions, notes,
 * ideas, clips, recovered items and the archive that holds them. Fixture functions build one
 * filled record each, and throughText() sends it through toJson, dump and parse so the matching
 * reader can be compared with the original by ==. Refusals are table driven:
 * requiredKeyBreakages() lists ways to spoil a key, broken() applies one to a freshly parsed
 * fixture, and the reader must throw JsonError. The tests share no mutable state, since fixtures
 * are returned by value, so they can run in any order.
 */
#include "store/Clip.h"
#include "store/FocusTask.h"
#include "store/Note.h"
#include "store/RecoveredItem.h"
#include "store/VelmoArchive.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace velmo;

namespace {

Json parsed(const char* text)
{
    return json::parse(QByteArray(text));
}

// Writes, dumps and parses again, as a file round trip does.
template <class T>
Json throughText(const T& record)
{
    // toJson is picked by the record's type. Going through text matters because a value can sit
    // correctly in a Json object and still be lost or altered when it is dumped and parsed.
    return json::parse(json::dump(toJson(record)));
}

// Returns the keys in the order the object iterates them. The expected lists below are not
// alphabetical, so these tests also rely on Json keeping insertion order, through a parse as well.
std::vector<std::string> keysOf(const Json& object)
{
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items())
        keys.push_back(key);
    return keys;
}

// QUuid::fromString gives a null id for malformed text and reports nothing, so a typo in a fixture
// shows up only as a failed comparison later.
QUuid uuid(const char* text)
{
    return QUuid::fromString(QLatin1String(text));
}

// A fully populated task as the state file holds it.
constexpr const char* taskFixture = R"({
    "id": "5B0A3C1E-2D4F-4A6B-8C9D-0E1F2A3B4C5D",
    "title": "Write report",
    "createdAt": 1700000000.5,
    "queuedAt": 1700000100,
    "firstStartedAt": 1700000200.25,
    "accumulatedTime": 90.25,
    "estimateMinutes": 30,
    "completions": [{
        "id": "6C1B4D2F-3E5A-4B7C-9DAE-1F2A3B4C5D6E",
        "queuedAt": 1700000100,
        "startedAt": 1700000200.25,
        "completedAt": 1700003600,
        "duration": 12.5
    }],
    "sourceNoteID": "7D2C5E3A-4F6B-4C8D-AEBF-2A3B4C5D6E7F"
})";

// The same task as taskFixture, value by value; change both together or the read test fails.
// Fractions such as .5 and .25 are exact in binary, so comparing doubles with == holds after a
// trip through decimal text.
FocusTask fixtureTask()
{
    FocusTask t;
    t.id = uuid("5b0a3c1e-2d4f-4a6b-8c9d-0e1f2a3b4c5d");
    t.title = QStringLiteral("Write report");
    t.createdAt = Date(1700000000.5);
    t.queuedAt = Date(1700000100);
    t.firstStartedAt = Date(1700000200.25);
    t.accumulatedTime = 90.25;
    t.estimateMinutes = 30;
    CompletionRecord c;
    c.id = uuid("6c1b4d2f-3e5a-4b7c-9dae-1f2a3b4c5d6e");
    c.queuedAt = Date(1700000100);
    c.startedAt = Date(1700000200.25);
    c.completedAt = Date(1700003600);
    c.duration = 12.5;
    t.completions = {c};
    t.sourceNoteID = uuid("7d2c5e3a-4f6b-4c8d-aebf-2a3b4c5d6e7f");
    return t;
}

Note fixtureNote()
{
    Note n;
    n.id = uuid("8e3d6f4b-5a7c-4d9e-bfca-3b4c5d6e7f80");
    n.title = QStringLiteral("Plan");
    n.body = QStringLiteral("line one\nline two");
    // The length is passed because the bytes contain a zero, where the constructor without a
    // length would stop. The 0xff byte is not valid UTF-8 either, so the bytes cannot go into a
    // JSON string as they stand.
    n.richBody = QByteArray("{\\rtf1 \xff\x00 bytes}", 15);
    n.createdAt = Date(1700000000.125);
    n.modifiedAt = Date(1700000500);
    return n;
}

Clip fixtureClip()
{
    Clip c;
    c.id = uuid("9f4e7a5c-6b8d-4eaf-8adb-4c5d6e7f8091");
    c.kind = ClipKind::image;
    c.text = QStringLiteral("Image 20 × 10");
    // These are the eight bytes of the PNG signature. The first is above 0x7f, so the image has to
    // survive as binary data and not as text.
    c.imageData = QByteArray("\x89PNG\r\n\x1a\n", 8);
    c.fileURLs = {QStringLiteral("file:///home/me/a.png")};
    c.source = QStringLiteral("Firefox");
    c.sourceBundleID = QStringLiteral("firefox");
    c.copiedAt = Date(1700001000.75);
    c.pinned = true;
    return c;
}

// One way to break a key of a record fixture, and whether the record must then fail.
struct Breakage {
    // Names a key at the top level of the record only; breaking something deeper needs a direct
    // change of the Json, as the archive test does.
    const char* key;
    const char* replacement; // JSON text, or nullptr to remove the key
};

// Many breakages run through one assertion in a loop, so this text is what tells which one failed,
// for example "title -> (removed)".
std::string describe(const Breakage& b)
{
    return std::string(b.key) + " -> " + (b.replacement ? b.replacement : "(removed)");
}

// Parses the fixture anew each time, so breakages never add up. The replacement is JSON text: 5
// becomes a number, while a string needs its own inner quotes. A key the fixture lacks is added,
// which is how "note" and "clips" are tried on records without them.
Json broken(const char* fixture, const Breakage& b)
{
    Json j = parsed(fixture);
    if (b.replacement)
        j[b.key] = parsed(b.replacement);
    else
        j.erase(b.key);
    return j;
}

// For each required key: missing, null and every listed wrong type.
std::vector<Breakage> requiredKeyBreakages(std::initializer_list<std::pair<const char*, std::vector<const char*>>> keys)
{
    // With title and the wrong values 5, true and [] this yields five cases: removed, null, and
    // the three values. The entries keep the pointers they are given, which is fine for string
    // literals because those live for the whole run.
    std::vector<Breakage> out;
    for (const auto& [key, wrong] : keys) {
        out.push_back({key, nullptr});
        out.push_back({key, "null"});
        for (const char* w : wrong)
            out.push_back({key, w});
    }
    return out;
}

} // namespace

// ---- FocusTask and CompletionRecord

TEST(RecordsTest, TaskReadsEveryFieldAndRoundTrips)
{
    // Numeric dates must be accepted under both forms; only ISO 8601 strings tell the two apart.
    for (DateForm form : {DateForm::seconds, DateForm::secondsOrIso8601}) {
        const FocusTask task = readFocusTask(parsed(taskFixture), form);
        EXPECT_EQ(task, fixtureTask());
        EXPECT_EQ(readFocusTask(throughText(task), form), task);
    }
}

TEST(RecordsTest, TaskIsWrittenInFieldOrderWithUpperCaseIdentifiers)
{
    const Json j = toJson(fixtureTask());
    EXPECT_EQ(keysOf(j),
              (std::vector<std::string>{"id", "title", "createdAt", "queuedAt", "firstStartedAt", "accumulatedTime",
                                        "estimateMinutes", "completions", "sourceNoteID"}));
    EXPECT_EQ(keysOf(j["completions"][0]),
              (std::vector<std::string>{"id", "queuedAt", "startedAt", "completedAt", "duration"}));
    EXPECT_EQ(j["id"], "5B0A3C1E-2D4F-4A6B-8C9D-0E1F2A3B4C5D");
    EXPECT_EQ(j["sourceNoteID"], "7D2C5E3A-4F6B-4C8D-AEBF-2A3B4C5D6E7F");
    // Holds the minutes to an integer in the JSON, so 30 is not written as 30.0.
    EXPECT_TRUE(j["estimateMinutes"].is_number_integer());
}

TEST(RecordsTest, AbsentOptionalTaskFieldsAreOmittedAndNullReadsAsAbsent)
{
    FocusTask task = fixtureTask();
    task.firstStartedAt.reset();
    task.estimateMinutes.reset();
    task.sourceNoteID.reset();
    // The completion inside the task has an optional field of its own, so omission is checked at
    // both levels.
    task.completions.front().startedAt.reset();

    const Json written = throughText(task);
    EXPECT_EQ(keysOf(written),
              (std::vector<std::string>{"id", "title", "createdAt", "queuedAt", "accumulatedTime", "completions"}));
    EXPECT_FALSE(written["completions"][0].contains("startedAt"));
    EXPECT_EQ(readFocusTask(written, DateForm::seconds), task);

    // The writer leaves absent fields out, so nulls have to be put in by hand to show that the
    // reader takes them as absent too.
    Json withNulls = written;
    withNulls["firstStartedAt"] = nullptr;
    withNulls["estimateMinutes"] = nullptr;
    withNulls["sourceNoteID"] = nullptr;
    withNulls["completions"][0]["startedAt"] = nullptr;
    EXPECT_EQ(readFocusTask(withNulls, DateForm::seconds), task);
}

TEST(RecordsTest, TaskFailsOnAnyMissingNullOrMistypedKey)
{
    // The braced id is a form QUuid::fromString itself accepts, so the reader has to be stricter
    // than Qt.
    std::vector<Breakage> cases = requiredKeyBreakages({
        {"id", {"5", "\"not-a-uuid\"", "\"{5B0A3C1E-2D4F-4A6B-8C9D-0E1F2A3B4C5D}\""}},
        {"title", {"5", "true", "[]"}},
        {"createdAt", {"true", "\"soon\"", "{}"}},
        {"queuedAt", {"false", "[1700000100]"}},
        {"accumulatedTime", {"\"90\"", "true"}},
        {"completions", {"{}", "[1]", "\"none\""}},
    });
    // Optional keys may be absent or null, but a present value must be well typed.
    const std::vector<Breakage> optional = {
        {"firstStartedAt", "\"soon\""}, {"firstStartedAt", "true"},    {"estimateMinutes", "5.5"},
        {"estimateMinutes", "true"},    {"estimateMinutes", "\"30\""}, {"estimateMinutes", "1e20"},
        {"sourceNoteID", "\"note\""},   {"sourceNoteID", "7"},
    };
    // Among the optional values, 1e20 is a whole number but lies beyond the 64-bit integer range,
    // so being integral is not enough for estimateMinutes.
    cases.insert(cases.end(), optional.begin(), optional.end());
    // The wider date form is used on purpose: strings are allowed there, so "soon" must fail for
    // its content and not merely for being a string.
    for (const Breakage& b : cases)
        EXPECT_THROW(readFocusTask(broken(taskFixture, b), DateForm::secondsOrIso8601), JsonError) << describe(b);

    // The empty list and zero would have been fine.
    Json fine = parsed(taskFixture);
    fine["completions"] = Json::array();
    fine["accumulatedTime"] = 0;
    EXPECT_NO_THROW(readFocusTask(fine, DateForm::seconds));
}

TEST(RecordsTest, CompletionFailsOnAnyMissingNullOrMistypedKey)
{
    // startedAt is left out because it may be missing or null; its wrong type is tried separately
    // at the end of the test.
    const std::vector<Breakage> cases = requiredKeyBreakages({
        {"id", {"1", "\"x\""}},
        {"queuedAt", {"\"later\"", "true"}},
        {"completedAt", {"[]"}},
        {"duration", {"\"12.5\"", "false"}},
    });
    const Json fixture = parsed(taskFixture)["completions"][0];
    // broken() starts from text, so the completion is cut out of the task fixture and dumped
    // again.
    const std::string text = fixture.dump();
    for (const Breakage& b : cases) {
        EXPECT_THROW(readCompletionRecord(broken(text.c_str(), b), DateForm::seconds), JsonError) << describe(b);
        // One bad completion makes the whole task unreadable.
        Json task = parsed(taskFixture);
        // The sound completion comes first, so a reader that checked only the first entry would be
        // caught.
        task["completions"] = Json::array({fixture, broken(text.c_str(), b)});
        EXPECT_THROW(readFocusTask(task, DateForm::seconds), JsonError) << describe(b);
    }
    EXPECT_THROW(readCompletionRecord(parsed(R"({"id":"6C1B4D2F-3E5A-4B7C-9DAE-1F2A3B4C5D6E","queuedAt":1,
        "completedAt":2,"duration":1,"startedAt":"now"})"),
                                      DateForm::secondsOrIso8601),
                 JsonError);
}

TEST(RecordsTest, IntegralFloatsCountAsIntegers)
{
    Json j = parsed(taskFixture);
    // The value is stored as a floating-point number and still reads as 30, because its value
    // counts and not its JSON type. The 5.5 in the breakage table marks the other side of that
    // rule.
    j["estimateMinutes"] = 30.0;
    EXPECT_EQ(readFocusTask(j, DateForm::seconds).estimateMinutes, 30);
    j["accumulatedTime"] = 7; // an integer is a fine number
    EXPECT_EQ(readFocusTask(j, DateForm::seconds).accumulatedTime, 7.0);
}

TEST(RecordsTest, DateFormsOfTheStateFileAndOfArchives)
{
    // 22:13:20.500 is second 1700000000.5, and 22:15:00 is 100 seconds after 22:13:20, hence
    // 1700000100. The remaining dates of the task stay numeric, so one record may mix both forms.
    Json j = parsed(taskFixture);
    j["createdAt"] = "2023-11-14T22:13:20.500Z";
    j["queuedAt"] = "2023-11-14T22:15:00Z";
    const FocusTask task = readFocusTask(j, DateForm::secondsOrIso8601);
    EXPECT_EQ(task.createdAt, Date(1700000000.5));
    EXPECT_EQ(task.queuedAt, Date(1700000100));
    // The same record is refused under the form that takes numbers only.
    EXPECT_THROW(readFocusTask(j, DateForm::seconds), JsonError);

    // Whatever form was read, dates are written back as numbers.
    EXPECT_TRUE(toJson(task)["createdAt"].is_number());
}

TEST(RecordsTest, IdentifiersAreReadInEitherCase)
{
    Json j = parsed(taskFixture);
    j["id"] = "5b0a3c1e-2d4f-4a6b-8c9d-0e1f2a3b4c5d";
    EXPECT_EQ(readFocusTask(j, DateForm::seconds).id, fixtureTask().id);
}

// JSON has no notation for NaN or infinity, so toJson itself must throw, before anything is
// dumped. The cases cover a plain number, an optional date, a field of a nested completion and
// required dates.
TEST(RecordsTest, RecordsWithNumbersThatAreNotFiniteCannotBeWritten)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    FocusTask task = fixtureTask();
    task.accumulatedTime = nan;
    EXPECT_THROW(toJson(task), JsonError);
    // Starting from a fresh fixture leaves exactly one bad value in each case, so every throw is
    // tied to its own field.
    task = fixtureTask();
    task.firstStartedAt = Date(inf);
    EXPECT_THROW(toJson(task), JsonError);
    task = fixtureTask();
    task.completions.front().duration = -inf;
    EXPECT_THROW(toJson(task), JsonError);
    Note note = fixtureNote();
    note.modifiedAt = Date(nan);
    EXPECT_THROW(toJson(note), JsonError);
    Clip clip = fixtureClip();
    clip.copiedAt = Date(inf);
    EXPECT_THROW(toJson(clip), JsonError);
}

TEST(RecordsTest, EqualityComparesEveryStoredField)
{
    FocusTask a = fixtureTask();
    FocusTask b = a;
    EXPECT_EQ(a, b);
    b.completions.front().duration = 12.75;
    EXPECT_NE(a, b);
    // b is reset before each change so that the two records differ in a single field; otherwise an
    // earlier difference would hide a field that == skips.
    b = a;
    b.completions.front().startedAt.reset();
    EXPECT_NE(a, b);
    b = a;
    b.estimateMinutes.reset();
    EXPECT_NE(a, b);

    Note n = fixtureNote();
    Note m = n;
    m.modifiedAt = Date(1700000501);
    EXPECT_NE(n, m);
    m = n;
    m.richBody.reset();
    EXPECT_NE(n, m);

    // Copies made from the same values are equal; fresh records get fresh identifiers.
    EXPECT_NE(FocusTask::make(QStringLiteral("A"), Date(1)), FocusTask::make(QStringLiteral("A"), Date(1)));

    const DeletedNote deleted{n, 2, true, std::nullopt};
    DeletedNote other = deleted;
    EXPECT_EQ(deleted, other);
    // The id of the task serves here only as some id, to make the field differ from the empty one.
    other.selectionAfterDeletion = a.id;
    EXPECT_NE(deleted, other);
    const DeletedTask removed{a, 0, true, false};
    // The extra parentheses are needed because the preprocessor does not treat braces as grouping
    // and would split the macro's arguments at the commas.
    EXPECT_NE(removed, (DeletedTask{a, 0, true, true}));
}

// ---- Note and Idea

TEST(RecordsTest, NoteRoundTripsItsRichBodyBytes)
{
    const Note note = fixtureNote();
    const Json j = throughText(note);
    EXPECT_EQ(keysOf(j), (std::vector<std::string>{"id", "title", "body", "richBody", "createdAt", "modifiedAt"}));
    EXPECT_EQ(readNote(j, DateForm::seconds), note);

    Note plain = note;
    plain.richBody.reset();
    Json withoutRich = throughText(plain);
    EXPECT_FALSE(withoutRich.contains("richBody"));
    EXPECT_EQ(readNote(withoutRich, DateForm::seconds), plain);
    withoutRich["richBody"] = nullptr;
    EXPECT_EQ(readNote(withoutRich, DateForm::seconds), plain);
}

TEST(RecordsTest, NoteFailsOnAnyMissingNullOrMistypedKey)
{
    // The fixture text comes from the writer, so it follows the record's format without a second
    // copy to maintain.
    const std::string fixture = json::dump(toJson(fixtureNote())).toStdString();
    std::vector<Breakage> cases = requiredKeyBreakages({
        {"id", {"\"\""}},
        {"title", {"1"}},
        {"body", {"[]"}},
        {"createdAt", {"\"x\""}},
        {"modifiedAt", {"true"}},
    });
    // The space and the exclamation mark are outside the base64 alphabet, so the value has the
    // right JSON type and fails only when decoded.
    cases.push_back({"richBody", "\"not base64!\""});
    cases.push_back({"richBody", "[1,2]"});
    for (const Breakage& b : cases)
        EXPECT_THROW(readNote(broken(fixture.c_str(), b), DateForm::secondsOrIso8601), JsonError) << describe(b);
}

TEST(RecordsTest, IdeaRoundTripsAndIsStrict)
{
    Idea idea;
    idea.title = QStringLiteral("Call the bank");
    idea.createdAt = Date(1600000000.5);
    EXPECT_EQ(readIdea(throughText(idea), DateForm::seconds), idea);
    const std::string fixture = json::dump(toJson(idea)).toStdString();
    // Three keys with one wrong type each make nine cases: each key removed, null and mistyped.
    for (const Breakage& b : requiredKeyBreakages({{"id", {"2"}}, {"title", {"false"}}, {"createdAt", {"\"\""}}}))
        EXPECT_THROW(readIdea(broken(fixture.c_str(), b), DateForm::secondsOrIso8601), JsonError) << describe(b);
}

// The title wins if anything is left after trimming; otherwise the first body line that is not
// blank is used, trimmed as well, and then "New note". In the first case the title is only spaces
// and the body starts with two line breaks, so the result is "Shopping list", without the spaces
// around it or the line "milk". White space inside a title is kept.
TEST(RecordsTest, DisplayTitle)
{
    struct Case {
        const char16_t* title;
        const char16_t* body;
        const char16_t* display;
    };
    const Case cases[] = {
        {u"   ", u"\n\n   Shopping list   \nmilk", u"Shopping list"},
        {u"", u"", u"New note"},
        {u" \t", u"  \n \r\n\t", u"New note"},
        {u"  Plan  ", u"ignored", u"Plan"},
        {u"\nTitle\n", u"", u"Title"},
        {u"", u"\r\n\r\nAfter CRLF\r\nmore", u"After CRLF"},
        {u"", u"   \u2028  Next\u2029other", u"Next"}, // line and paragraph separators
        {u"\u00a0\u3000", u"\u0085\u000bBody\u000c", u"Body"}, // Unicode white space and breaks
        {u"", u"first line  \nsecond", u"first line"},
        {u"Keep  inner   spaces", u"", u"Keep  inner   spaces"},
        {u"\u200bzero width", u"", u"\u200bzero width"}, // not white space
    };
    for (const Case& c : cases) {
        Note note;
        note.title = QString::fromUtf16(c.title);
        note.body = QString::fromUtf16(c.body);
        EXPECT_EQ(note.displayTitle(), QString::fromUtf16(c.display)) << QString::fromUtf16(c.title).toStdString();
        EXPECT_EQ(note.title, QString::fromUtf16(c.title)); // never changed
    }
}

// ---- Clip

TEST(RecordsTest, ClipRoundTripsWithItsImageInline)
{
    const Clip clip = fixtureClip();
    const Json j = throughText(clip);
    EXPECT_EQ(keysOf(j), (std::vector<std::string>{"id", "kind", "text", "imageData", "fileURLs", "source",
                                                   "sourceBundleID", "copiedAt", "pinned"}));
    EXPECT_EQ(readClip(j, DateForm::seconds), clip);

    Clip bare = clip;
    bare.kind = ClipKind::text;
    bare.imageData.reset();
    bare.sourceBundleID.reset();
    bare.fileURLs.clear();
    Json written = throughText(bare);
    // An empty fileURLs list is still written, because that key is required on reading; only the
    // absent optional fields disappear.
    EXPECT_EQ(keysOf(written),
              (std::vector<std::string>{"id", "kind", "text", "fileURLs", "source", "copiedAt", "pinned"}));
    written["imageData"] = nullptr;
    written["sourceBundleID"] = nullptr;
    EXPECT_EQ(readClip(written, DateForm::seconds), bare);
}

TEST(RecordsTest, ClipKindIsOneOfFourExactStrings)
{
    const std::string fixture = json::dump(toJson(fixtureClip())).toStdString();
    // An empty optional marks a value that must be refused. Matching is exact, so a different case
    // or the near miss "file" fails.
    const std::pair<const char*, std::optional<ClipKind>> cases[] = {
        {"\"text\"", ClipKind::text},   {"\"link\"", ClipKind::link}, {"\"image\"", ClipKind::image},
        {"\"files\"", ClipKind::files}, {"\"Text\"", std::nullopt},   {"\"LINK\"", std::nullopt},
        {"\"file\"", std::nullopt},     {"\"\"", std::nullopt},       {"0", std::nullopt},
        {"null", std::nullopt},
    };
    for (const auto& [value, kind] : cases) {
        // Only the kind changes while the image data and file URLs stay, so this also shows that
        // the reader does not match the kind against the other fields.
        const Json j = broken(fixture.c_str(), {"kind", value});
        if (kind) {
            EXPECT_EQ(readClip(j, DateForm::seconds).kind, *kind) << value;
            EXPECT_EQ(toJson(readClip(j, DateForm::seconds))["kind"], parsed(value)) << value;
        } else {
            EXPECT_THROW(readClip(j, DateForm::seconds), JsonError) << value;
        }
    }
}

TEST(RecordsTest, ClipFailsOnAnyMissingNullOrMistypedKey)
{
    const std::string fixture = json::dump(toJson(fixtureClip())).toStdString();
    // kind lists no wrong values, which leaves just the removed and null cases; the test above
    // covers the others. For fileURLs one bad element spoils the whole list, and for pinned 0 and
    // 1 do not pass as booleans.
    std::vector<Breakage> cases = requiredKeyBreakages({
        {"id", {"{}"}},
        {"kind", {}},
        {"text", {"3"}},
        {"fileURLs", {"\"file:///a\"", "[\"file:///a\", 2]", "[null]"}},
        {"source", {"false"}},
        {"copiedAt", {"\"never\""}},
        {"pinned", {"1", "\"true\"", "0"}},
    });
    cases.push_back({"imageData", "\"@@@@\""});
    cases.push_back({"sourceBundleID", "5"});
    for (const Breakage& b : cases)
        EXPECT_THROW(readClip(broken(fixture.c_str(), b), DateForm::secondsOrIso8601), JsonError) << describe(b);
}

// ---- RecoveredItem

TEST(RecordsTest, RecoveredItemRoundTripsWhatItHolds)
{
    // The fields are filled by position: id, deletion date, index, task, note. Each item holds one
    // of the last two, and its id is that of the record inside.
    RecoveredItem withTask{fixtureTask().id, Date(1700009999.5), 3, fixtureTask(), std::nullopt};
    RecoveredItem withNote{fixtureNote().id, Date(1700009999), 0, std::nullopt, fixtureNote()};
    for (const RecoveredItem& item : {withTask, withNote}) {
        const Json j = throughText(item);
        EXPECT_EQ(readRecoveredItem(j, DateForm::seconds), item);
        EXPECT_EQ(j.contains("task"), item.task.has_value());
        EXPECT_EQ(j.contains("note"), item.note.has_value());
        EXPECT_TRUE(j["index"].is_number_integer());
    }
    EXPECT_EQ(keysOf(toJson(withTask)), (std::vector<std::string>{"id", "deletedAt", "index", "task"}));
}

TEST(RecordsTest, RecoveredItemIsStrictAndSoAreTheRecordsInside)
{
    RecoveredItem item{fixtureTask().id, Date(1700009999.5), 3, fixtureTask(), std::nullopt};
    const std::string fixture = json::dump(toJson(item)).toStdString();
    std::vector<Breakage> cases = requiredKeyBreakages({
        {"id", {"\"deleted\""}},
        {"deletedAt", {"true"}},
        {"index", {"true", "1.5", "\"3\""}},
    });
    // The task and note may be absent, but one that is present must be complete: an empty object,
    // or a note with only an id, makes the whole item unreadable.
    cases.push_back({"task", "{}"});
    cases.push_back({"task", "\"task\""});
    cases.push_back({"note", "{\"id\":\"8E3D6F4B-5A7C-4D9E-BFCA-3B4C5D6E7F80\"}"});
    for (const Breakage& b : cases)
        EXPECT_THROW(readRecoveredItem(broken(fixture.c_str(), b), DateForm::seconds), JsonError) << describe(b);

    Json nulls = parsed(fixture.c_str());
    nulls["task"] = nullptr;
    nulls["note"] = nullptr;
    nulls["index"] = 4.0;
    // An item holding neither a task nor a note is readable, so code using one must cope with both
    // being empty. The index 4.0 counts as the integer 4.
    const RecoveredItem empty = readRecoveredItem(nulls, DateForm::seconds);
    EXPECT_FALSE(empty.task);
    EXPECT_FALSE(empty.note);
    EXPECT_EQ(empty.index, 4);
}

// A task's title is returned as it stands, leading spaces included, while a note goes by its
// display title: its own title is blank here, so the body line "Groceries" is used. With neither
// there is a fixed text.
TEST(RecordsTest, RecoveredItemTitle)
{
    FocusTask task = fixtureTask();
    task.title = QStringLiteral("  Indented task");
    Note note = fixtureNote();
    note.title = QStringLiteral("   ");
    note.body = QStringLiteral("\n  Groceries \n");
    EXPECT_EQ((RecoveredItem{task.id, Date(1), 0, task, std::nullopt}.title()), QStringLiteral("  Indented task"));
    EXPECT_EQ((RecoveredItem{note.id, Date(1), 0, std::nullopt, note}.title()), QStringLiteral("Groceries"));
    EXPECT_EQ((RecoveredItem{note.id, Date(1), 0, std::nullopt, std::nullopt}.title()), QStringLiteral("Deleted item"));
    // A task wins over a note when an entry holds both.
    EXPECT_EQ((RecoveredItem{task.id, Date(1), 0, task, note}.title()), QStringLiteral("  Indented task"));
}

// ---- VelmoArchive

namespace {

// Ids made with createUuid differ on every call, so two fixture archives are never equal. Keep one
// in a variable when comparing a whole archive.
VelmoArchive fixtureArchive()
{
    VelmoArchive a;
    a.createdAt = Date(1700050000.5);
    a.tasks = {fixtureTask()};
    FocusTask done = fixtureTask();
    done.id = QUuid::createUuid();
    a.completedTasks = {done};
    a.notes = {fixtureNote()};
    a.deletedItems = {RecoveredItem{QUuid::createUuid(), Date(1700040000), 1, std::nullopt, std::nullopt}};
    a.deletedItems.front().note = fixtureNote();
    // Gives the note the id of its entry, the same pairing the recovered items above have.
    a.deletedItems.front().note->id = a.deletedItems.front().id;
    return a;
}

} // namespace

TEST(RecordsTest, ArchiveIsWrittenInFieldOrderAndRoundTrips)
{
    VelmoArchive archive = fixtureArchive();
    Json j = throughText(archive);
    EXPECT_EQ(keysOf(j), (std::vector<std::string>{"format", "version", "createdAt", "tasks", "completedTasks", "notes",
                                                   "deletedItems"}));
    EXPECT_EQ(j["format"], "velmo-archive");
    EXPECT_EQ(j["version"], 1);
    EXPECT_TRUE(j["version"].is_number_integer());
    EXPECT_EQ(readVelmoArchive(j), archive);

    // Without the clipboard there is no clips key; null reads the same as absent.
    j["clips"] = nullptr;
    EXPECT_EQ(readVelmoArchive(j), archive);

    // clips is an optional list, so there are three states to keep apart: absent, empty and
    // filled.
    archive.clips = std::vector<Clip>{fixtureClip()};
    j = throughText(archive);
    EXPECT_EQ(keysOf(j).back(), "clips");
    EXPECT_EQ(readVelmoArchive(j), archive);

    archive.clips = std::vector<Clip>{};
    EXPECT_EQ(readVelmoArchive(throughText(archive)), archive); // an empty list is not an absent one
}

TEST(RecordsTest, ArchiveDecodingIsStrict)
{
    const std::string fixture = json::dump(toJson(fixtureArchive())).toStdString();
    // The ISO string for createdAt is a well-formed date, so it fails only because of its form.
    // readVelmoArchive takes no DateForm, so a caller cannot relax this.
    std::vector<Breakage> cases = requiredKeyBreakages({
        {"format", {"1"}},
        {"version", {"\"1\"", "1.5", "true"}},
        {"createdAt", {"\"2023-11-15T12:06:40Z\""}}, // archives hold numeric dates only
        {"tasks", {"{}"}},
        {"completedTasks", {"[{}]"}},
        {"notes", {"[1]"}},
        {"deletedItems", {"\"none\""}},
    });
    cases.push_back({"clips", "[{\"id\":\"x\"}]"});
    cases.push_back({"clips", "{}"});
    for (const Breakage& b : cases)
        EXPECT_THROW(readVelmoArchive(broken(fixture.c_str(), b)), JsonError) << describe(b);

    // A record inside with an ISO 8601 date fails too.
    Json isoInside = parsed(fixture.c_str());
    // Changed directly because a Breakage reaches top-level keys only.
    isoInside["tasks"][0]["queuedAt"] = "2023-11-14T22:15:00Z";
    EXPECT_THROW(readVelmoArchive(isoInside), JsonError);

    EXPECT_THROW(readVelmoArchive(parsed("[]")), JsonError);
}

TEST(RecordsTest, ArchiveDecodingLeavesTheSoundnessChecksToTheReader)
{
    // Format, version and unknown keys are decoded as they stand; checking them is the
    // archive reader's job.
    Json j = toJson(fixtureArchive());
    // Both values have the right type and differ only in content, which is why decoding accepts
    // them; a number as format or a string as version would throw.
    j["format"] = "VELMO-ARCHIVE";
    j["version"] = 2;
    j["unknown"] = Json::object({{"anything", true}});
    const VelmoArchive read = readVelmoArchive(j);
    EXPECT_EQ(read.format, QStringLiteral("VELMO-ARCHIVE"));
    EXPECT_EQ(read.version, 2);
    // Only the tasks are compared with a second fixture, because they carry fixed ids while the
    // completed task and the deleted item get new ones on each call.
    EXPECT_EQ(read.tasks, fixtureArchive().tasks);
}
