// The store against files it did not write: deep nesting, links, temporary files left by a
// killed save, repeated identifiers and numbers beyond a double's range.
#include "StoreFixture.h"

#include "QtPrinters.h"
#include "common/Sha256.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

using namespace velmo;
using namespace velmo::test;

namespace {

mode_t hostileFileMode(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
}

void writeHostileFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray deepArray(int depth)
{
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

const char* const hostileIdA = "0A0A0A0A-0000-4000-8000-00000000000A";
const char* const hostileIdB = "0B0B0B0B-0000-4000-8000-00000000000B";
const QByteArray png = QByteArray("\x89PNG only image", 15);

Json textClip(const char* id, const char* text)
{
    return Json{{"id", id},           {"kind", "text"},           {"text", text},   {"fileURLs", Json::array()},
                {"source", "Editor"}, {"copiedAt", 1700000000.0}, {"pinned", false}};
}

Json task(const char* id, const char* title)
{
    return Json{{"id", id},
                {"title", title},
                {"createdAt", 1700000000.0},
                {"queuedAt", 1700000000.0},
                {"accumulatedTime", 5},
                {"completions", Json::array()}};
}

Json note(const char* id, const char* title)
{
    return Json{{"id", id}, {"title", title}, {"body", ""}, {"createdAt", 1700000000.0}, {"modifiedAt", 1700000000.0}};
}

} // namespace

class AppStoreHostileFilesTest : public StoreFixture {
protected:
    QStringList unreadableCopies() const
    {
        return QDir(dataDir()).entryList({QStringLiteral("state-unreadable-*.json")},
                                         QDir::Files | QDir::System | QDir::Hidden);
    }
};

// The nesting that overflowed the stack at every launch: the user sees the recovery banner,
// the file stays as it was and one copy is kept aside.
TEST_F(AppStoreHostileFilesTest, ADeeplyNestedStateFileIsUnreadableNotACrash)
{
    const QByteArray deep = "{\"tasks\":" + deepArray(60000) + ",\"version\":6}";
    writeState(deep);
    AppStore& s = makeStore();
    EXPECT_TRUE(s.recoveryRequired());
    EXPECT_EQ(s.lastError(), AppStore::recoveryMessage);
    EXPECT_EQ(readBytes(QStringLiteral("state.json")), deep);
    const QStringList copies = unreadableCopies();
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(readBytes(copies[0]), deep);
}

// A saved review of a note's tasks is dropped when it is bad, whatever its depth: the deep one
// costs the review, not the workspace.
TEST_F(AppStoreHostileFilesTest, ADeeplyNestedSavedReviewIsDroppedAndTheWorkspaceKept)
{
    Json state{{"version", 6},
               {"tasks", Json::array({task(hostileIdA, "Kept")})},
               {"ideas", Json::array()},
               {"completedTasks", Json::array()},
               {"clips", Json::array()},
               {"settings", Json::object()},
               {"workspace", {{"taskDraft", "Draft"}, {"noteTaskReview", "@"}}}};
    const std::string text = state.dump();
    const size_t at = text.find("\"@\"");
    writeState(QByteArray::fromStdString(text.substr(0, at)) + deepArray(100000)
               + QByteArray::fromStdString(text.substr(at + 3)));
    AppStore& s = makeStore();
    EXPECT_FALSE(s.recoveryRequired());
    EXPECT_FALSE(s.lastError());
    ASSERT_EQ(s.tasks().list().size(), 1u);
    EXPECT_EQ(s.tasks().list()[0].title, QStringLiteral("Kept"));
    EXPECT_EQ(s.workspace().taskDraft, QStringLiteral("Draft"));
    EXPECT_FALSE(s.workspace().noteTaskReview);
    EXPECT_TRUE(unreadableCopies().isEmpty());
}

TEST_F(AppStoreHostileFilesTest, ADeeplyNestedArchiveIsRefused)
{
    const QString file = temp.filePath(QStringLiteral("deep.json"));
    writeHostileFile(file, "{\"format\":\"velmo-archive\",\"version\":1,\"tasks\":" + deepArray(60000) + "}");
    EXPECT_THROW(AppStore::readArchive(file), JsonError);

    // Among the backups it is skipped, and an older sound one is found.
    AppStore& s = makeStore();
    s.tasks().add({QStringLiteral("Kept")});
    writeHostileFile(s.files().backupsDirectory() + QStringLiteral("/velmo-99999.json"),
                     "{\"format\":\"velmo-archive\",\"version\":1,\"createdAt\":" + deepArray(60000) + "}");
    const auto newest = s.latestRecoveryArchive();
    ASSERT_TRUE(newest);
    ASSERT_EQ(newest->tasks.size(), 1u);
    EXPECT_EQ(newest->tasks[0].title, QStringLiteral("Kept"));
}

// Loading makes the state file private; through a link that changed the mode of whatever
// the link named (as root, /etc/passwd). Now the link is an unreadable state file: nothing
// behind it is changed or read, the link itself is kept aside, and an import still leads
// out of recovery.
TEST_F(AppStoreHostileFilesTest, AStateFileThatIsALinkIsNeitherFollowedNorChanged)
{
    const QString outside = temp.filePath(QStringLiteral("passwd"));
    const QByteArray theirs = R"({"version":6,"tasks":[],"ideas":[],"completedTasks":[],"clips":[],"settings":{}})";
    writeHostileFile(outside, theirs);
    ASSERT_EQ(::chmod(QFile::encodeName(outside).constData(), 0644), 0);
    QDir().mkpath(dataDir());
    ASSERT_TRUE(QFile::link(outside, path(QStringLiteral("state.json"))));

    AppStore& s = makeStore();
    EXPECT_TRUE(s.recoveryRequired());
    EXPECT_EQ(hostileFileMode(outside), 0644);
    const QStringList copies = unreadableCopies();
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(QFileInfo(path(copies[0])).symLinkTarget(), outside);

    VelmoArchive backup;
    backup.notes.push_back(Note{QUuid::createUuid(), QStringLiteral("Recovered"), {}, {}, Date(1), Date(2)});
    s.importArchive(backup);
    EXPECT_FALSE(s.lastError()) << s.lastError().value_or(QString()).toStdString();
    EXPECT_FALSE(s.recoveryRequired());
    EXPECT_EQ(unreadableCopies().size(), 1);
    EXPECT_FALSE(QFileInfo(path(QStringLiteral("state.json"))).isSymLink());
    EXPECT_EQ(readState()["notes"][0]["title"], "Recovered");
    EXPECT_EQ(hostileFileMode(outside), 0644);
    QFile f(outside);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), theirs);
}

// A clip image that is a link to a file outside the folder: its target's mode is left alone
// and its bytes never become the clip's image; a clip whose image would take that name
// replaces the link with its own file.
TEST_F(AppStoreHostileFilesTest, AnImageFileThatIsALinkIsNeitherFollowedNorChanged)
{
    const QString outside = temp.filePath(QStringLiteral("secret"));
    writeHostileFile(outside, "not for the clipboard");
    ASSERT_EQ(::chmod(QFile::encodeName(outside).constData(), 0644), 0);
    const QString name = sha256Hex(png) + QStringLiteral(".png");
    const QString image = path(QStringLiteral("clipboard-images/") + name);
    QDir().mkpath(QFileInfo(image).path());
    ASSERT_TRUE(QFile::link(outside, image));

    Json state = emptyState();
    Json linked = textClip(hostileIdA, "linked");
    linked["kind"] = "image";
    linked["imageFilename"] = name.toStdString();
    state["clips"] = Json::array({linked});
    writeState(state);

    AppStore& s = makeStore();
    ASSERT_EQ(s.clips().list().size(), 1u);
    EXPECT_FALSE(s.clips().imageBytes(s.clips().list()[0]));
    EXPECT_EQ(s.lastError(), AppStore::imageLoadFailedMessage);
    EXPECT_EQ(hostileFileMode(outside), 0644);

    Clip copy;
    copy.kind = ClipKind::image;
    copy.text = QStringLiteral("copied");
    copy.imageData = png;
    copy.copiedAt = Date(1700000100);
    s.clips().add(copy);
    EXPECT_FALSE(QFileInfo(image).isSymLink());
    EXPECT_EQ(readBytes(QStringLiteral("clipboard-images/") + name), png);
    EXPECT_EQ(hostileFileMode(outside), 0644);
    QFile f(outside);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("not for the clipboard"));
}

// Every save killed halfway leaves a temporary file; the next start removes ours, and only
// ours, from Velmo's own folders.
TEST_F(AppStoreHostileFilesTest, TemporaryFilesOfKilledSavesAreRemovedAtStart)
{
    writeState(emptyState());
    const QString hex = QString(64, QLatin1Char('a'));
    const QStringList ours = {
        QStringLiteral(".state.json.Ab12Cd"),
        QStringLiteral(".state-unreadable-0A0A0A0A-0000-4000-8000-00000000000A.json.x1Y2z3"),
        QStringLiteral(".calendar-reminder-dismissals.json.Ab12Cd"),
        QStringLiteral("backups/.velmo-19700.json.QwErTy"),
        QStringLiteral("clipboard-images/.") + hex + QStringLiteral(".png.000000"),
        QStringLiteral("cloud/.sync-state.json.Ab12Cd"),
    };
    const QStringList others = {
        QStringLiteral(".state.json.short"),
        QStringLiteral(".notes.json.Ab12Cd"),
        QStringLiteral("state.json.Ab12Cd"),
        QStringLiteral("backups/.other-1.json.QwErTy"),
        QStringLiteral("backups/notes.txt"),
        QStringLiteral("clipboard-images/.") + hex.toUpper() + QStringLiteral(".png.000000"),
        QStringLiteral("cloud/.state.json.Ab12Cd"),
        QStringLiteral("recordings/.state.json.Ab12Cd"),
    };
    for (const QString& name : ours + others)
        writeHostileFile(path(name), QByteArray(1000, 'x'));
    // A link of our naming is not a file we left.
    QDir().mkpath(path(QStringLiteral("clipboard-images")));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("backups/notes.txt")),
                            path(QStringLiteral("clipboard-images/.") + hex + QStringLiteral(".png.linked"))));

    makeStore();
    for (const QString& name : ours)
        EXPECT_FALSE(QFileInfo::exists(path(name))) << name.toStdString();
    for (const QString& name : others)
        EXPECT_TRUE(QFileInfo::exists(path(name))) << name.toStdString();
    EXPECT_TRUE(
        QFileInfo(path(QStringLiteral("clipboard-images/.") + hex + QStringLiteral(".png.linked"))).isSymLink());
    EXPECT_FALSE(store->recoveryRequired());
}

TEST_F(AppStoreHostileFilesTest, TemporaryFilesAreRemovedInRecoveryModeAndWithoutAStateFile)
{
    writeHostileFile(path(QStringLiteral(".state.json.Ab12Cd")), "{\"version\":");
    makeStore();
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral(".state.json.Ab12Cd"))));
    store.reset();

    writeState(QByteArray("not json"));
    writeHostileFile(path(QStringLiteral(".state.json.Zz99Zz")), "x");
    makeStore();
    EXPECT_TRUE(store->recoveryRequired());
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral(".state.json.Zz99Zz"))));
}

// Two clips sharing an identifier, one with an image: image references were kept by
// identifier, so after two saves the clip without an image showed the other's.
TEST_F(AppStoreHostileFilesTest, ClipsSharingAnIdentifierKeepTheirOwnImages)
{
    Json state = emptyState();
    Json withImage = textClip(hostileIdA, "with image");
    withImage["kind"] = "image";
    withImage["imageData"] = png.toBase64().toStdString();
    state["clips"] = Json::array({withImage, textClip(hostileIdA, "plain text")});
    writeState(state);

    for (int launch = 0; launch < 3; ++launch) {
        AppStore& s = makeStore();
        ASSERT_EQ(s.clips().list().size(), 2u) << launch;
        EXPECT_EQ(s.clips().list()[0].text, QStringLiteral("with image"));
        EXPECT_EQ(s.clips().imageBytes(s.clips().list()[0]), png) << launch;
        EXPECT_EQ(s.clips().list()[1].text, QStringLiteral("plain text"));
        EXPECT_FALSE(s.clips().imageBytes(s.clips().list()[1])) << launch;
        EXPECT_NE(s.clips().list()[0].id, s.clips().list()[1].id);
        s.save();
        s.save();
    }
    EXPECT_FALSE(readState()["clips"][1].contains("imageFilename"));
}

// One rule for tasks and notes as for clips: the first keeps the identifier (and what refers
// to it), each later one gets a new one. The backups written from such a workspace are then
// sound archives again.
TEST_F(AppStoreHostileFilesTest, RepeatedTaskAndNoteIdentifiersAreRenewedOnLoad)
{
    Json state = emptyState();
    Json first = task(hostileIdA, "First");
    first["completions"] =
        Json::array({Json{{"id", hostileIdB}, {"queuedAt", 1}, {"completedAt", 2}, {"duration", 1}},
                     Json{{"id", hostileIdB}, {"queuedAt", 1}, {"completedAt", 3}, {"duration", 2}}});
    state["tasks"] = Json::array({first, task(hostileIdA, "Second")});
    state["completedTasks"] = Json::array({task(hostileIdA, "Third")});
    state["notes"] = Json::array({note(hostileIdB, "Note one"), note(hostileIdB, "Note two")});
    state["pinnedTaskID"] = hostileIdA;
    state["activeTaskID"] = hostileIdA;
    state["selectedNoteID"] = hostileIdB;
    Json deleted = Json{{"id", hostileIdA}, {"deletedAt", 5}, {"index", 0}, {"task", task(hostileIdA, "Gone")}};
    state["deletedItems"] = Json::array({deleted, deleted});
    writeState(state);

    AppStore& s = makeStore();
    ASSERT_EQ(s.tasks().list().size(), 2u);
    EXPECT_EQ(s.tasks().list()[0].id.toString(QUuid::WithoutBraces).toUpper(), QLatin1String(hostileIdA));
    EXPECT_NE(s.tasks().list()[1].id, s.tasks().list()[0].id);
    EXPECT_NE(s.history().list()[0].id, s.tasks().list()[0].id);
    EXPECT_NE(s.history().list()[0].id, s.tasks().list()[1].id);
    EXPECT_NE(s.tasks().list()[0].completions[0].id, s.tasks().list()[0].completions[1].id);
    EXPECT_NE(s.notes().list()[0].id, s.notes().list()[1].id);
    EXPECT_EQ(s.tasks().pinnedID(), s.tasks().list()[0].id);
    EXPECT_EQ(s.tasks().activeID(), s.tasks().list()[0].id);
    EXPECT_EQ(s.notes().selectedID(), s.notes().list()[0].id);
    ASSERT_EQ(s.deletedItems().size(), 2u);
    EXPECT_NE(s.deletedItems()[0].id, s.deletedItems()[1].id);
    EXPECT_EQ(s.deletedItems()[1].task->id, s.deletedItems()[1].id);

    // Edits by identifier reach one record only.
    s.tasks().updateTitle(s.tasks().list()[1].id, QStringLiteral("Second, edited"));
    EXPECT_EQ(s.tasks().list()[0].title, QStringLiteral("First"));
    s.save();
    EXPECT_NO_THROW(AppStore::checkArchive(s.archive(true)));
    const auto backup = s.latestRecoveryArchive();
    ASSERT_TRUE(backup);
    EXPECT_EQ(backup->tasks.size(), 2u);
}

// No value of the saved interface state makes the state file unreadable, and a setting falls
// back key by key: a number beyond a double's range is no exception. A required record field
// holding one still makes its record, and the file, unreadable.
TEST_F(AppStoreHostileFilesTest, NumbersBeyondADoubleFollowTheRuleOfTheirField)
{
    Json state = emptyState();
    std::string text = state.dump();
    const auto patched = [&](const std::string& from, const std::string& to) {
        std::string t = text;
        t.replace(t.find(from), from.size(), to);
        return QByteArray::fromStdString(t);
    };
    writeState(patched("\"settings\":{}",
                       R"("settings":{"hoverDismissDelay":1e400,"idleMinutes":-1e999,"taskCustomRed":1e400},)"
                       R"("workspace":{"dashboardWidth":1e400,"dashboardHeight":500,"section":"notes",)"
                       R"("scrollPositions":{"tasks":1e400}})"));
    AppStore& s = makeStore();
    EXPECT_FALSE(s.recoveryRequired());
    EXPECT_EQ(s.settings().current().hoverDismissDelay, 0.35);
    EXPECT_EQ(s.settings().current().idleMinutes, 5);
    EXPECT_EQ(s.settings().current().taskCustomRed, 0.12);
    EXPECT_EQ(s.workspace().dashboardWidth, 0);
    EXPECT_EQ(s.workspace().dashboardHeight, 500);
    EXPECT_EQ(s.workspace().section, QStringLiteral("notes"));
    EXPECT_TRUE(s.workspace().scrollPositions.isEmpty());
    s.save();
    EXPECT_FALSE(s.lastError());
    EXPECT_EQ(readState()["workspace"]["dashboardWidth"], 0.0);
    store.reset();

    Json withTask = emptyState();
    Json t = task(hostileIdA, "Overflowing");
    t["accumulatedTime"] = 1;
    withTask["tasks"] = Json::array({t});
    text = withTask.dump();
    writeState(patched("\"accumulatedTime\":1", "\"accumulatedTime\":1e400"));
    EXPECT_TRUE(makeStore().recoveryRequired());
}
