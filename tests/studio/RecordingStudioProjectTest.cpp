/*
 * Checks a Studio project's life on disk and in memory: its JSON form, the sharing of events
 * between copies, validation, saving, loading, removal and the remembered answer on whether a
 * recording has a project. The plain tests work on values alone. Those on the StudioFolder fixture
 * use a temporary folder, where save writes project.json and load finds it through the capture's
 * path. For an incomplete take load also reads events.jsonl, whose events replace the saved ones
 * and lead to a new zoom plan. Many tests therefore turn on isComplete and on which files exist at
 * the moment of loading.
 */
#include "StudioSamples.h"

#include "platform/FileSystem.h"
#include "recording/RecordingError.h"
#include "recording/VelmoRecording.h"
#include "studio/RecordingStudioDraft.h"
#include "studio/StudioAvailability.h"
#include "studio/StudioProjectMessage.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

#include <fcntl.h>
#include <sys/stat.h>

using namespace velmo;
using namespace velmo::test;
using M = StudioProjectMessage;

namespace {

// Gives the sentence of the failed check, or nothing for a valid project. Exceptions of other
// types pass through and fail the test, so they are not mistaken for a validation result.
std::optional<QString> validationFailure(const RecordingStudioProject& p)
{
    try {
        p.validate();
    } catch (const RecordingError& e) {
        return e.errorDescription();
    }
    return std::nullopt;
}

QString sentence(M m)
{
    return studioProjectSentence(m);
}

// Replaces the whole content. The file is closed on return, so a load straight afterwards sees
// every byte. A failed open ends this helper but not the test that called it.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Keeps the order in which the object yields its keys, so comparing with a list checks the order
// of writing as well as the presence of keys.
std::vector<std::string> keysOf(const Json& object)
{
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items())
        keys.push_back(key);
    return keys;
}

class StudioFolder : public ::testing::Test {
protected:
    // The tests don't create this file: load, remove and the availability check work from its
    // name, which leads to the folder take.studio beside it.
    QString capture() const { return dir.filePath(QStringLiteral("take.capture.mov")); }
    QString folder() const { return dir.filePath(QStringLiteral("take.studio")); }
    QString projectFile() const { return folder() + QStringLiteral("/project.json"); }
    QString journal() const { return folder() + QStringLiteral("/events.jsonl"); }
    RecordingStudioProject project(double duration = 60) const { return studioProject(folder(), duration); }

    QTemporaryDir dir;
    // The real file system is used because permissions, links, FIFOs and modification times are
    // part of what is tested.
    FileSystem& files = FileSystem::real();
};

} // namespace

TEST(RecordingStudioProjectTest, AProjectWithoutOptionalKeysReadsThemAbsentAndWritesThemNotBack)
{
    const Json file = Json::parse(R"({"version":1,"directoryURL":"file:///tmp/a.studio/","duration":5,
        "width":640,"height":480,"cameraOnly":false,"cursorEmbedded":true,"sourceFilename":"screen.mov",
        "style":{"frame":true,"autoZoom":false,"cursorEnabled":true,"smoothCursor":true,"cursorScale":1.5,
        "clickHighlights":true,"motionBlur":false,"cameraCorner":"top-left"},
        "zooms":[{"id":"5f0c1e7a-0f4b-4a39-9e3b-1a2b3c4d5e6f","start":1,"end":2,"x":0.5,"y":0.5,"scale":2,"automatic":false}],
        "highlights":[],"events":[{"kind":"click","time":1.5,"point":[0.25,0.75],"zoom":1.65,"automatic":true}],
        "isComplete":true,"unknown":{"a":1}})");
    const RecordingStudioProject p = studioProjectFromJson(file);
    EXPECT_FALSE(p.effectsAppliedAfterRecording);
    EXPECT_FALSE(p.cameraFilename);
    EXPECT_FALSE(p.cursorAssets);
    // The stored choice stays absent, while the question on the next line is answered with yes.
    // Keeping the two apart lets an old record be written back without gaining a key.
    EXPECT_FALSE(p.style.selectionHighlights);
    EXPECT_TRUE(p.style.highlightTextSelections());
    EXPECT_EQ(p.directoryPath(), QStringLiteral("/tmp/a.studio/"));
    EXPECT_EQ(p.events.at(0).point, (StudioPoint{0.25, 0.75}));

    const Json written = studioProjectToJson(p);
    // The list is exact, so it also shows that the key "unknown" is dropped and that absent
    // optional keys are not written as null.
    EXPECT_EQ(keysOf(written), (std::vector<std::string>{"version", "directoryURL", "duration", "width", "height",
                                                         "cameraOnly", "cursorEmbedded", "sourceFilename", "style",
                                                         "zooms", "highlights", "events", "isComplete"}));
    EXPECT_FALSE(written["style"].contains("selectionHighlights"));
    // The id was read in lower case and is written in upper case, so the text of a file can change
    // on its first save though its meaning does not.
    EXPECT_EQ(written["zooms"][0]["id"], "5F0C1E7A-0F4B-4A39-9E3B-1A2B3C4D5E6F");
    EXPECT_EQ(studioProjectFromJson(written), p);

    // Any required key missing, or a value outside an enumeration, fails the whole record.
    const std::vector<std::function<void(Json&)>> breaks = {
        [](Json& j) { j.erase("isComplete"); },
        [](Json& j) { j["zooms"][0].erase("id"); },
        [](Json& j) { j["style"].erase("motionBlur"); },
        [](Json& j) { j["events"][0]["kind"] = "Click"; },
        [](Json& j) { j["events"][0]["point"] = Json::array({0.5}); },
        [](Json& j) { j["width"] = 640.5; },
        [](Json& j) { j["cameraOnly"] = 0; },
    };
    for (size_t i = 0; i < breaks.size(); ++i) {
        Json broken = file;
        // Each break is applied to a new copy of the good record, so just one thing is wrong at a
        // time. The width 640.5 is not rounded, 0 does not pass for false, and "Click" does not
        // pass for "click".
        breaks[i](broken);
        EXPECT_THROW(studioProjectFromJson(broken), JsonError) << i;
    }
}

// Fills in optional fields that the record above leaves out, to pin down where their keys go among
// the required ones.
TEST(RecordingStudioProjectTest, EveryRecordWritesItsKeysInOrder)
{
    RecordingStudioProject p = studioProject(QStringLiteral("/tmp/x.studio"));
    p.cameraFilename = QStringLiteral("camera.mov");
    p.style.setHighlightTextSelections(false);
    RecordingStudioZoom z;
    z.textSelection = true;
    z.clickTime = 1;
    z.holdUntil = 1;
    p.zooms = {z};
    RecordingStudioHighlight h;
    h.backgroundLuminance = 0.5;
    h.automatic = true;
    h.kind = RecordingStudioHighlight::Kind::blur;
    p.highlights = {h};
    auto e = selection(1, {{{0.1, 0.2}, {0.3, 0.4}}});
    e.backgroundLuminance = 0.2;
    e.cursorAssetID = cursorKey();
    p.events = {e};
    p.cursorAssets = std::map<QString, RecordingStudioCursorAsset>{
        {cursorKey(), {QStringLiteral("cursor-") + cursorKey() + QStringLiteral(".png"), {32, 32}, {1, 2}}}};

    const Json j = studioProjectToJson(p);
    // The optional asset map comes after isComplete, at the very end of the record.
    EXPECT_EQ(keysOf(j).back(), "cursorAssets");
    EXPECT_EQ(j["style"]["selectionHighlights"], false);
    EXPECT_EQ(keysOf(j["zooms"][0]), (std::vector<std::string>{"id", "start", "end", "x", "y", "scale", "automatic",
                                                               "textSelection", "clickTime", "holdUntil"}));
    EXPECT_EQ(keysOf(j["highlights"][0]),
              (std::vector<std::string>{"id", "start", "end", "x", "y", "width", "height", "kind", "opacity",
                                        "backgroundLuminance", "automatic"}));
    EXPECT_EQ(j["highlights"][0]["kind"], "blur");
    // A selection has no point, so that key is missing here although the click in the test above
    // carries one.
    EXPECT_EQ(keysOf(j["events"][0]), (std::vector<std::string>{"kind", "time", "zoom", "automatic", "regions",
                                                                "backgroundLuminance", "cursorAssetID"}));
    // A rectangle is written as two pairs, the corner and then the size, without key names, so the
    // order of the numbers carries the meaning.
    EXPECT_EQ(j["events"][0]["regions"], Json::parse("[[[0.1,0.2],[0.3,0.4]]]"));
    EXPECT_EQ(keysOf(j["cursorAssets"][cursorKey().toStdString()]),
              (std::vector<std::string>{"filename", "size", "hotspot"}));
    // Going through text and not just through the JSON value also checks that numbers keep their
    // exact value when printed and parsed.
    EXPECT_EQ(studioProjectFromJson(Json::parse(json::dump(j).toStdString())), p);
}

// A draft of an hour's take is copied on every edit; its interactions are shared between the
// copies rather than copied, and the project means the same whichever way it was made.
TEST(RecordingStudioProjectTest, CopiesShareTheInteractionsAndAChangeToThemStaysInItsCopy)
{
    RecordingStudioProject p = studioProject(QStringLiteral("/tmp/x.studio"));
    p.events = {click(1), click(2, {0.25, 0.75}), focus(3, StudioPoint{0.5, 0.5}, 2, false)};
    // A separate vector taken before any edit; comparing p with a shared copy could not reveal a
    // change that reached both.
    const std::vector<RecordingStudioEvent> events = p.events.items();

    RecordingStudioProject edit = p;
    EXPECT_TRUE(edit.events.sharesWith(p.events));
    edit.zooms.push_back(RecordingStudioZoom{});
    EXPECT_NE(edit, p) << "a zoom more is a change, though the interactions are shared";
    edit.zooms.clear();
    EXPECT_EQ(edit, p);

    // edit() gives this copy its own events before handing them out for writing. If it handed out
    // the shared ones, the change to 2.5 would show up in p too.
    edit.events.edit()[1].time = 2.5;
    EXPECT_NE(edit, p);
    EXPECT_EQ(p.events, events) << "the change shows only in the copy it was made through";
    RecordingStudioProject again = edit;
    // push_back must separate the copies as well: again grows to four events while edit keeps its
    // three.
    again.events.push_back(click(4));
    EXPECT_EQ(edit.events.size(), 3u);
    EXPECT_EQ(edit.events[1].time, 2.5);

    // Read back from its file form, the project shares nothing with the one written and is
    // equal to it all the same; a difference in one interaction still tells them apart.
    const RecordingStudioProject read = studioProjectFromJson(Json::parse(json::dump(studioProjectToJson(p))));
    // Equality can't rest on shared storage alone: these two projects hold separate events and
    // still have to compare equal by content.
    EXPECT_FALSE(read.events.sharesWith(p.events));
    EXPECT_EQ(read, p);
    EXPECT_NE(read, edit);
    EXPECT_EQ(studioProjectToJson(read), studioProjectToJson(p));
}

TEST(RecordingStudioProjectTest, TheProjectFolderSitsBesideTheCapture)
{
    // A final .mov goes, and so does .capture, with or without .mov after it. Other dots belong to
    // the name: a.b.mov becomes a.b.studio and not a.studio.
    const std::pair<const char*, const char*> cases[] = {
        {"/r/a.capture.mov", "/r/a.studio"}, {"/r/a.b.mov", "/r/a.b.studio"}, {"/r/a.capture", "/r/a.studio"},
        {"/r/take.mov", "/r/take.studio"},   {"/r/take", "/r/take.studio"},
    };
    for (const auto& [capture, folder] : cases)
        EXPECT_EQ(RecordingStudioProject::directory(QString::fromUtf8(capture)), QString::fromUtf8(folder)) << capture;
}

TEST(RecordingStudioProjectTest, ValidationTakesTheFirstFailingGroupsSentence)
{
    using P = RecordingStudioProject;
    // An asset's file name is tied to its key as "cursor-", the key and ".png"; this is the name
    // that fits the default key.
    const QString png = QStringLiteral("cursor-") + cursorKey() + QStringLiteral(".png");
    const auto withAsset = [&](P& p, QString key, RecordingStudioCursorAsset a) {
        p.cursorAssets = std::map<QString, RecordingStudioCursorAsset>{{key, a}};
    };
    // Each case pairs a change to a valid project with the message expected for it, or with
    // nothing where the changed project must still pass. Accepted and refused values stand close
    // together to mark where a limit lies.
    const std::vector<std::pair<std::function<void(P&)>, std::optional<M>>> cases = {
        {[](P&) {}, std::nullopt},
        {[](P& p) { p.version = 2; }, M::invalidSettings},
        {[](P& p) { p.duration = 3601.5; }, M::invalidSettings},
        {[](P& p) { p.duration = std::nan(""); }, M::invalidSettings},
        {[](P& p) { p.width = 3841; }, M::invalidSettings},
        {[](P& p) {
             // Both sides at once at the largest accepted size; the case before shows that one
             // more pixel of width is refused.
             p.width = 3840;
             p.height = 2160;
         },
         std::nullopt},
        {[](P& p) { p.height = 1; }, M::invalidSettings},
        {[](P& p) { p.sourceFilename = QStringLiteral("../screen.mov"); }, M::invalidSettings},
        {[](P& p) { p.cameraFilename = QStringLiteral(".."); }, M::invalidSettings},
        {[](P& p) { p.style.cursorScale = 4.01; }, M::invalidSettings},
        {[](P& p) { p.style.cameraCorner = QStringLiteral("Bottom-Right"); }, M::invalidSettings},
        {[](P& p) {
             // Each of these zooms would pass alone, so it is their number that fails, and it
             // counts as a settings fault rather than as an invalid zoom.
             p.zooms.resize(10001, zoomRegion(0, 1, 0.5, 0.5));
         },
         M::invalidSettings},
        {[&](P& p) {
             p.cursorAssets.emplace();
             // The entries are not valid assets either, having bare numbers as keys, so the
             // expected sentence shows that the number of assets is checked before the assets
             // themselves.
             for (int i = 0; i < 257; ++i)
                 p.cursorAssets->emplace(QString::number(i), RecordingStudioCursorAsset{});
         },
         M::tooManyCursorImages},
        {[&](P& p) {
             // A hotspot may lie on the far edge: 32 is accepted for a width of 32, while 33 is
             // refused for a height of 32 further down.
             withAsset(p, cursorKey(), {png, {32, 32}, {32, 0}});
         },
         std::nullopt},
        {[&](P& p) {
             withAsset(p, cursorKey('A'), {png, {32, 32}, {0, 0}});
         },
         M::invalidCursorImage},
        {[&](P& p) {
             // Key and file name are each well formed here but belong to different cursors, so the
             // name is compared with its own key.
             withAsset(p, cursorKey(),
                       {QStringLiteral("cursor-") + cursorKey('b') + QStringLiteral(".png"), {32, 32}, {0, 0}});
         },
         M::invalidCursorImage},
        {[&](P& p) {
             withAsset(p, cursorKey(), {png, {257, 32}, {0, 0}});
         },
         M::invalidCursorImage},
        {[&](P& p) {
             withAsset(p, cursorKey(), {png, {32, 32}, {0, 33}});
         },
         M::invalidCursorImage},
        {[&](P& p) {
             // The time -1 is invalid too, yet the missing picture is reported, so references to
             // assets are checked ahead of an event's time.
             auto e = click(-1);
             e.cursorAssetID = cursorKey();
             p.events = {e};
         },
         M::missingCursorImage},
        {[](P& p) { p.events = {click(3601.01)}; }, M::invalidInteraction},
        {[](P& p) {
             p.events = {click(1, {1.01, 0.5})};
         },
         M::invalidInteraction},
        {[](P& p) {
             p.events = {focus(1, StudioPoint{0.5, 0.5}, INFINITY, false)};
         },
         M::invalidInteraction},
        {[](P& p) {
             // Each rectangle is acceptable by itself; 25 of them in one selection are too many.
             p.events = {selection(1, std::vector<StudioRect>(25, {{0, 0}, {0.1, 0.1}}))};
         },
         M::invalidTextSelection},
        {[](P& p) {
             // The second pair is the size, so the right edge lies at 0.5 + 0.50001 = 1.00001.
             // Such a small overrun is let through, as rounding can cause it.
             p.events = {selection(1, {{{0.5, 0}, {0.50001, 0.1}}})};
         },
         std::nullopt},
        {[](P& p) {
             // The width is 0.5 but the height is 0, and a rectangle without area is refused.
             p.events = {selection(1, {{{0.5, 0}, {0.5, 0}}})};
         },
         M::invalidTextSelection},
        {[](P& p) {
             auto e = selection(1, {{{0.5, 0}, {0.1, 0.1}}});
             e.backgroundLuminance = 1.5;
             p.events = {e};
         },
         M::invalidTextSelection},
        {[](P& p) {
             // The largest scale accepted for a zoom is 2.2; 2.21 in the next case is refused.
             p.zooms = {zoomRegion(1, 2, 0.5, 0.5, 2.2)};
         },
         std::nullopt},
        {[](P& p) {
             p.zooms = {zoomRegion(1, 2, 0.5, 0.5, 2.21)};
         },
         M::invalidZoom},
        {[](P& p) {
             p.zooms = {zoomRegion(2, 1, 0.5, 0.5)};
         },
         M::invalidZoom},
        {[](P& p) {
             p.zooms = {zoomRegion(1, 2, 0.5, 0.5)};
             p.zooms[0].holdUntil = 1.5; // no clickTime: measured from start
         },
         std::nullopt},
        {[](P& p) {
             // The hold ends at 1.4, after the zoom's start but before its click at 1.5. With a
             // click time present the hold is measured against the click, so this fails.
             p.zooms = {zoomRegion(1, 2, 0.5, 0.5)};
             p.zooms[0].clickTime = 1.5;
             p.zooms[0].holdUntil = 1.4;
         },
         M::invalidZoom},
        {[](P& p) {
             // The right edge is 1.000005 and passes; in the next case it is 1.00002 and fails, so
             // the tolerance lies between the two.
             p.highlights = {highlightRegion(0, 1, 0.5, 0, 0.500005, 0.5)};
         },
         std::nullopt},
        {[](P& p) {
             p.highlights = {highlightRegion(0, 1, 0.5, 0, 0.50002, 0.5)};
         },
         M::invalidHighlight},
        {[](P& p) {
             // The rectangle is fine and the luminance is below 0, which has a sentence of its
             // own, unlike a bad rectangle.
             p.highlights = {highlightRegion(0, 1, 0, 0, 0.5, 0.5)};
             p.highlights[0].backgroundLuminance = -0.1;
         },
         M::invalidHighlightContrast},
        {[](P& p) {
             // Both parts are wrong here: the zoom's x is 2 and the highlight ends at 1.1. The
             // zoom's sentence is expected because zooms are checked before highlights.
             p.zooms = {zoomRegion(1, 2, 2, 0.5)};
             p.highlights = {highlightRegion(0, 1, 0.5, 0, 0.6, 0.5)};
         },
         M::invalidZoom},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        // Every case starts from a new valid project, so no earlier change can cause or hide a
        // failure.
        RecordingStudioProject p = studioProject(QStringLiteral("/tmp/v.studio"));
        cases[i].first(p);
        // validationFailure yields text, so the expected message is turned into its sentence
        // before the two are compared.
        const auto expected = cases[i].second ? std::optional(sentence(*cases[i].second)) : std::nullopt;
        EXPECT_EQ(validationFailure(p), expected) << "case " << i;
    }
}

TEST_F(StudioFolder, SaveWritesAPrivateFileAndLoadGivesItBackFromTheFolderRead)
{
    RecordingStudioProject p = project();
    p.isComplete = true;
    p.events = {click(1)};
    p.save(files);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(projectFile()).constData(), &info), 0);
    // The mask removes the file type bits that st_mode also holds. Only the owner may read or
    // write the file, and the same goes for the folder below.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(folder()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // The folder moved: loading names the folder it read.
    ASSERT_TRUE(QDir(dir.path()).rename(QStringLiteral("take.studio"), QStringLiteral("moved.studio")));
    const RecordingStudioProject loaded =
        RecordingStudioProject::load(dir.filePath(QStringLiteral("moved.capture.mov")), files);
    // The saved file still names take.studio. Load puts the folder it read in its place, otherwise
    // later saves of the loaded project would go to the old location.
    EXPECT_EQ(loaded.directoryPath(), dir.filePath(QStringLiteral("moved.studio/")));
    RecordingStudioProject expected = p;
    // The folder is the one permitted difference, so it is set to the loaded value before the rest
    // is compared.
    expected.directoryURL = loaded.directoryURL;
    EXPECT_EQ(loaded, expected);
}

TEST_F(StudioFolder, SavingAnInvalidProjectWritesNothing)
{
    // A valid project is saved first, so there is content that a refused save could damage; the
    // bytes are compared again at the end.
    project().save(files);
    const QByteArray before = files.readFile(projectFile());
    RecordingStudioProject p = project();
    p.version = 2;
    try {
        p.save(files);
        FAIL() << "saved";
    } catch (const RecordingError& e) {
        EXPECT_EQ(e.errorDescription(), QStringLiteral("This Studio project has invalid or unsupported settings."));
    }
    EXPECT_EQ(files.readFile(projectFile()), before);
}

TEST_F(StudioFolder, TheProjectFileMayBeFortyMebibytesAndNotAByteMore)
{
    project().save(files);
    QByteArray bytes = files.readFile(projectFile());
    // JSON allows blanks after the value, so padding with spaces brings the file to the exact
    // limit without changing its meaning. The extra blank below can then fail for its size alone.
    bytes.append(QByteArray(RecordingStudioLimits::fileBytes - bytes.size(), ' '));
    writeFile(projectFile(), bytes);
    EXPECT_NO_THROW(RecordingStudioProject::load(capture(), files));
    writeFile(projectFile(), bytes + ' ');
    try {
        RecordingStudioProject::load(capture(), files);
        FAIL() << "loaded";
    } catch (const RecordingError& e) {
        EXPECT_EQ(e.errorDescription(), QStringLiteral("This Studio project is too large to open."));
    }
}

TEST_F(StudioFolder, AnIncompleteTakeRebuildsItsEventsFromTheFirstJournalLines)
{
    RecordingStudioProject p = project(3601);
    // This zoom carries no click time, so finding one on the first loaded zoom shows that the plan
    // was made anew and not taken from the file.
    p.zooms = {zoomRegion(0, 1, 0.5, 0.5)};
    p.save(files);

    // 120,005 lines: blank lines among the first 120,000 events, then a bad line and one
    // event too many.
    QByteArray journal;
    const int events = RecordingStudioLimits::journalLines;
    for (int i = 0; i < events; ++i) {
        // This holds for 0, 40,000 and 80,000 and so adds three blank lines. With 120,000 events,
        // the bad line and the extra click that makes 120,005.
        if (i % 40000 == 0)
            journal += '\n';
        journal += json::dump(studioEventToJson(click(i * 0.03, {0.5, 0.5}))) + '\n';
    }
    journal += "{\"kind\":\"click\"\n";
    // At 3600.5 this click lies within the take of 3601 s, so it is left out because of the limit
    // on events and not because of its time.
    journal += json::dump(studioEventToJson(click(3600.5))) + '\n';
    ASSERT_EQ(journal.count('\n'), 120005);
    // The local byte array hides the fixture's method of the same name, hence the explicit this.
    writeFile(this->journal(), journal);

    const RecordingStudioProject loaded = RecordingStudioProject::load(capture(), files);
    // The full number of events arrives despite the three blank lines among them, so blank lines
    // don't use up the limit.
    ASSERT_EQ(loaded.events.size(), size_t(events));
    EXPECT_EQ(loaded.events.back().time, (events - 1) * 0.03);
    ASSERT_FALSE(loaded.zooms.empty());
    // Click 21 comes at 0.63 s, just too early, and click 22 at 0.66 s is the first to qualify.
    EXPECT_EQ(loaded.zooms.front().clickTime, 22 * 0.03); // the first click at 0.65 s or later
    EXPECT_TRUE(std::all_of(loaded.zooms.begin(), loaded.zooms.end(), [](auto& z) { return z.automatic; }));
}

TEST_F(StudioFolder, JournalLinesThatAreNotEventsArePassedOver)
{
    RecordingStudioProject p = project();
    p.events = {click(9)};
    p.save(files);
    EXPECT_EQ(RecordingStudioProject::load(capture(), files), p) << "no journal: the file's events and plan";

    // Between two good clicks stand blank lines, text that is not JSON and an event of an unknown
    // kind. The last line has no line break and must still be read.
    writeFile(journal(), json::dump(studioEventToJson(click(2))) + "\n\n\nnot json\n"
                             + R"({"kind":"scroll","time":3,"zoom":1,"automatic":true})" + "\n"
                             + json::dump(studioEventToJson(click(1))));
    const RecordingStudioProject loaded = RecordingStudioProject::load(capture(), files);
    // The events keep the journal's order, 2 before 1, and are not sorted by time.
    EXPECT_EQ(loaded.events, (std::vector{click(2), click(1)}));
    ASSERT_EQ(loaded.zooms.size(), 1u);
    // The plan does go by time: the two clicks share one zoom, and it is tied to the earlier click
    // although that one was written last.
    EXPECT_EQ(loaded.zooms[0].clickTime, 1);

    // The journal is still in the folder, so from here on the flag alone decides that the saved
    // events count.
    p.isComplete = true;
    p.save(files);
    EXPECT_EQ(RecordingStudioProject::load(capture(), files).events, p.events) << "a complete take ignores it";
}

TEST_F(StudioFolder, RemovingTakesTheFolderAndIsFineWithoutOne)
{
    EXPECT_NO_THROW(RecordingStudioProject::remove(capture(), files));
    project().save(files);
    // A second file in the folder makes sure that removal takes everything in it and not just the
    // project file.
    writeFile(journal(), "x");
    RecordingStudioProject::remove(capture(), files);
    EXPECT_FALSE(QFileInfo::exists(folder()));
    EXPECT_TRUE(QFileInfo::exists(dir.path()));
}

TEST_F(StudioFolder, AvailabilityIsRememberedUntilTheProjectFileChanges)
{
    StudioAvailability availability(dir.path(), files);
    VelmoRecording recording =
        VelmoRecording::make(QStringLiteral("Take"), 60, QStringLiteral("take.capture.mov"), Date(0));
    EXPECT_FALSE(availability.hasStudioProject(recording)) << "no project";

    RecordingStudioProject p = project();
    p.isComplete = true;
    p.save(files);
    EXPECT_TRUE(availability.hasStudioProject(recording));
    // The answer changes though no file did, so the recording's own state must be looked at on
    // every call and not be part of what is remembered.
    recording.cloudPublicationConfirmed = true;
    EXPECT_FALSE(availability.hasStudioProject(recording));
    recording.cloudPublicationConfirmed.reset();

    // Another content under the same modification time: the remembered answer stands.
    struct stat info {};
    // The times are noted before the file is overwritten, because the write itself sets a new
    // modification time.
    ASSERT_EQ(::stat(QFile::encodeName(projectFile()).constData(), &info), 0);
    writeFile(projectFile(), "broken");
    const timespec times[2] = {info.st_atim, info.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(projectFile()).constData(), times, 0), 0);
    // The file is now broken and has another length, yet the answer is still yes, so neither
    // content nor size is looked at while the modification time stays the same.
    EXPECT_TRUE(availability.hasStudioProject(recording));

    // Moving the time on by a whole second makes it differ even where the file system stores times
    // coarsely.
    const timespec later[2] = {info.st_atim, {info.st_mtim.tv_sec + 1, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(projectFile()).constData(), later, 0), 0);
    EXPECT_FALSE(availability.hasStudioProject(recording)) << "a project that fails to load";

    p.save(files);
    // A remembered no gives way as well once a new save has changed the file's time.
    EXPECT_TRUE(availability.hasStudioProject(recording));
}

// The Studio folder's files are its own or nothing: a link (to a project elsewhere), a FIFO
// (a plain open never returns), a folder in a file's place, or a link in place of the Studio
// folder itself is refused at once, and what it leads to is never read.
TEST_F(StudioFolder, AProjectJournalOrDraftThatIsNotTheFolderOwnFileIsRefusedAtOnce)
{
    RecordingStudioProject saved = project();
    // Loading reads the journal for an incomplete take only; with a complete one the planted
    // journal below would go unnoticed.
    saved.isComplete = false;
    saved.save(files);
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    // The target is a good project, so following the link would load without error and the missing
    // exception would give it away.
    ASSERT_TRUE(QFile::copy(projectFile(), elsewhere + QStringLiteral("/project.json")));
    const QString draft = folder() + QStringLiteral("/draft.json");

    enum class Kind { link, fifo, folder };
    const auto plant = [](const QString& at, Kind kind, const QString& target) {
        // QFile::remove takes a file, a FIFO or the link itself, and the next line takes a folder;
        // whichever does not apply does nothing. Removing the link first keeps the recursive
        // removal away from its target.
        QFile::remove(at);
        QDir(at).removeRecursively();
        switch (kind) {
        case Kind::link: ASSERT_TRUE(QFile::link(target, at)); break;
        case Kind::fifo: ASSERT_EQ(::mkfifo(QFile::encodeName(at).constData(), 0600), 0); break;
        case Kind::folder: ASSERT_TRUE(QDir().mkdir(at)); break;
        }
    };
    // Accepts just UnsafeFileError. Another exception, such as one for unreadable content, leaves
    // the lambda and fails the test, since it would mean that the planted thing had been read.
    const auto refused = [](const std::function<void()>& read) {
        try {
            read();
            ADD_FAILURE() << "read";
        } catch (const UnsafeFileError&) {
        }
    };
    // Kept so that the project can be put back in each round. The journal's refusal shows only
    // when the project file beside it loads properly.
    const QByteArray projectBytes = files.readFile(projectFile());
    for (const Kind kind : {Kind::link, Kind::fifo, Kind::folder}) {
        SCOPED_TRACE(int(kind));
        plant(projectFile(), kind, elsewhere + QStringLiteral("/project.json"));
        refused([&] { RecordingStudioProject::load(capture(), files); });
        // Whatever was planted is cleared in both ways, as a file and as a folder, before the real
        // file is written back to the same place.
        QFile::remove(projectFile());
        QDir(projectFile()).removeRecursively();
        files.writeAtomically(projectFile(), projectBytes);

        plant(journal(), kind, elsewhere + QStringLiteral("/project.json"));
        refused([&] { RecordingStudioProject::load(capture(), files); });
        // The journal has to go again, or it would also make the project's load fail in the final
        // check after the loop.
        QFile::remove(journal());
        QDir(journal()).removeRecursively();

        plant(draft, kind, elsewhere + QStringLiteral("/project.json"));
        refused([&] { RecordingStudioDraftState::read(draft, files); });
        QFile::remove(draft);
        QDir(draft).removeRecursively();
    }
    // With everything planted gone, the same folder loads again, so the refusals came from the
    // planted things and not from damage left in the folder.
    EXPECT_NO_THROW(RecordingStudioProject::load(capture(), files));

    // A link in place of the Studio folder leads nowhere, though a whole project stands there.
    ASSERT_TRUE(QDir(folder()).removeRecursively());
    ASSERT_TRUE(QFile::link(elsewhere, folder()));
    refused([&] { RecordingStudioProject::load(capture(), files); });
}
