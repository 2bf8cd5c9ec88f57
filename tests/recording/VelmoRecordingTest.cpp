/*
 * Pins down the text and JSON forms of a library entry: how a length is shown as a clock, which
 * filenames are accepted, and how entries are read, written and refused. The JSON tests start from
 * one entry with the required keys or from one with its optional fields filled in too. The tests
 * share no state, so they may run in any order.
 */
#include "recording/VelmoRecording.h"
#include "recording/RecordingError.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace velmo;

TEST(VelmoRecordingTest, ClockTruncatesAndSwitchesToHoursAtAnHour)
{
    // Fractions are dropped, so 3599.9 stays at 59:59, and 36062 is 10 × 3600 + 62. The capped
    // case adds up to 9223372036854774784, which is 2^63 − 1024, the greatest double below 2^63.
    const std::pair<double, const char*> cases[] = {
        {0, "0:00"},
        {59.99, "0:59"},
        {65, "1:05"},
        {3599.9, "59:59"},
        {3600, "1:00:00"},
        {36062, "10:01:02"},
        {-1, "0:00"},
        {std::nan(""), "0:00"},
        {-std::numeric_limits<double>::infinity(), "0:00"},
        {std::numeric_limits<double>::infinity(), "0:00"},
        {1e300, "2562047788015215:13:04"}, // capped below 2^63 seconds
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(VelmoRecording::clock(seconds), QString::fromUtf8(text)) << seconds;
}

TEST(VelmoRecordingTest, SafeFilenameAllowsOnlyOneBareComponent)
{
    // Both kinds of slash are refused wherever they stand, while three dots are an ordinary name:
    // only the exact "." and ".." are special.
    const std::pair<const char*, bool> cases[] = {
        {"", false},       {".", false},
        {"..", false},     {"a/b", false},
        {"dir/", false},   {"/a", false},
        {"a\\b", false},   {"...", true},
        {".hidden", true}, {"5F0C1E7A-0F4B-4A39-9E3B-1A2B3C4D5E6F.capture.mov", true},
    };
    for (const auto& [name, safe] : cases)
        EXPECT_EQ(VelmoRecording::safeFilename(QString::fromUtf8(name)), safe) << name;
    // Built from pieces because a NUL inside a C string of the table would end it there and test
    // plain "a".
    EXPECT_FALSE(VelmoRecording::safeFilename(QStringLiteral("a") + QChar(0) + QStringLiteral("b")));
}

namespace {

Json minimalEntry()
{
    // Holds the required keys only, an id in lower case, and one unknown key that reading must
    // tolerate.
    return Json::parse(R"({"id":"5f0c1e7a-0f4b-4a39-9e3b-1a2b3c4d5e6f","title":"Recording · Today",
        "createdAt":700000000.5,"duration":12.25,"filename":"take.capture.mov","isRecoverable":true,
        "somethingNew":[1,2]})");
}

} // namespace

TEST(VelmoRecordingTest, AnEntryReadsWithOptionalsAbsentAndWritesThemNotBack)
{
    const VelmoRecording r = recordingFromJson(minimalEntry());
    EXPECT_EQ(r.id, QUuid(QStringLiteral("5F0C1E7A-0F4B-4A39-9E3B-1A2B3C4D5E6F")));
    // The stored number counts from 978307200 seconds after the 1970 epoch, so 700000000.5 reads
    // as 1678307200.5.
    EXPECT_EQ(r.createdAt.secondsSince1970(), 700000000.5 + 978307200.0);
    EXPECT_FALSE(r.cloudPublicationConfirmed);
    EXPECT_FALSE(r.effectsAppliedAfterRecording);
    EXPECT_FALSE(r.cloudAccountID);

    const Json written = recordingToJson(r);
    std::vector<std::string> keys;
    for (const auto& [key, value] : written.items())
        keys.push_back(key);
    // Absent optionals are left out rather than written as null, and the unknown key does not
    // survive the rewrite.
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "title", "createdAt", "duration", "filename", "isRecoverable"}));
    EXPECT_EQ(written["id"], "5F0C1E7A-0F4B-4A39-9E3B-1A2B3C4D5E6F");
    EXPECT_EQ(written["createdAt"], 700000000.5);
}

TEST(VelmoRecordingTest, EveryFieldRoundTripsInItsKeyOrder)
{
    VelmoRecording r = VelmoRecording::make(QStringLiteral("Take"), 3.5, QStringLiteral("a.mp4"), Date(1.7e9));
    r.cloudAccountID = QStringLiteral("0a1b2c3d-0000-4000-8000-000000000000");
    r.isRecoverable = true;
    r.uploadVersionID = QUuid::createUuid();
    r.sharedRecordingID = QUuid::createUuid();
    r.localShareURL = QStringLiteral("https://velmo.example/watch/ab");
    r.localShareExpiry = QStringLiteral("2026-01-01T00:00:00Z");
    // An optional set to false must still be written; it counts towards the 13 keys, six required
    // and seven optional.
    r.cloudPublicationConfirmed = false;
    r.effectsAppliedAfterRecording = true;
    const Json written = recordingsToJson({r});
    std::vector<std::string> keys;
    for (const auto& [key, value] : written[0].items())
        keys.push_back(key);
    EXPECT_EQ(keys.size(), 13u);
    EXPECT_EQ(keys[5], "cloudAccountID");
    EXPECT_EQ(keys[12], "effectsAppliedAfterRecording");
    // Goes through the dumped text, so the serialised form is tested and not just the Json
    // objects.
    EXPECT_EQ(recordingsFromJson(Json::parse(json::dump(written).toStdString())), std::vector{r});

    VelmoRecording other = r;
    other.localShareExpiry = QStringLiteral("2026-01-02T00:00:00Z");
    EXPECT_NE(other, r);
}

TEST(VelmoRecordingTest, AMissingOrMistypedRequiredKeyFailsTheWholeLibrary)
{
    // nullopt removes the key.
    const std::pair<const char*, std::optional<Json>> changes[] = {
        {"isRecoverable", std::nullopt},
        {"id", std::nullopt},
        {"createdAt", "2024-05-01T09:30:00Z"},
        {"createdAt", std::nullopt},
        {"duration", "12"},
        {"isRecoverable", 1},
        {"title", Json()},
        {"filename", 5},
        {"cloudPublicationConfirmed", "yes"},
        {"uploadVersionID", "not a uuid"},
    };
    for (const auto& [key, value] : changes) {
        Json entry = minimalEntry();
        // A Json() value is a null that stays present, as for the title, and differs from nullopt,
        // which erases the key.
        if (value)
            entry[key] = *value;
        else
            entry.erase(key);
        // The bad entry follows a good one, so the throw shows that the good one is not returned
        // alone.
        const Json library = Json::array({minimalEntry(), entry});
        EXPECT_THROW(recordingsFromJson(library), JsonError) << key;
    }
    // A null optional key reads as absent.
    Json entry = minimalEntry();
    entry["sharedRecordingID"] = nullptr;
    EXPECT_FALSE(recordingFromJson(entry).sharedRecordingID);
}

TEST(VelmoRecordingTest, ErrorsCarryTheirSentenceUnchanged)
{
    const QString sentence = QStringLiteral("Couldn’t create the recording file.");
    EXPECT_EQ(RecordingError(sentence).errorDescription(), sentence);
    EXPECT_STREQ(RecordingError(sentence).what(), "Couldn’t create the recording file.");
    EXPECT_EQ(RecordingPickerError(RecordingPickerError::Code::alreadyUsed).errorDescription(),
              QStringLiteral("Choose a recording source again."));
    EXPECT_EQ(RecordingPickerError(RecordingPickerError::Code::inUse).errorDescription(),
              QStringLiteral("Finish the current screen recording before starting another."));
}
