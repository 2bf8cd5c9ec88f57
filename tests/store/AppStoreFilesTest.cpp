/*
 * Exercises what the store keeps on disk beside its state file: clip images named by the digest of
 * their bytes, and one backup per UTC day. The image tests write a state file, build a store over
 * it with makeStore(), save, and compare the image folder and the reread state with what the store
 * reports. The backup tests steer the clock instead. The fixture's file system also logs writes
 * and fails on request, so the log is cleared just before the saves to be counted.
 */
#include "StoreFixture.h"

#include "common/Sha256.h"

#include <QDir>
#include <QRegularExpression>

using namespace velmo;
using namespace velmo::test;
using Op = FaultyFileSystem::Operation;

namespace {

// The length is given by hand and must match the literal: the escaped byte and the sixteen
// characters after it make 17. One differing letter is enough for two digests, hence two files.
const QByteArray pngA = QByteArray("\x89PNG fake image A", 17);
const QByteArray pngB = QByteArray("\x89PNG fake image B", 17);

// Either image argument makes this an image clip: inlineImage puts the bytes into the record as
// base64, while imageFilename only names a file that the test must create itself. An argument left
// out leaves its key out of the record.
Json clipJson(const char* id, const char* text, std::optional<QByteArray> inlineImage = {},
              std::optional<QString> imageFilename = {})
{
    Json j{{"id", id},           {"kind", inlineImage || imageFilename ? "image" : "text"},
           {"text", text},       {"fileURLs", Json::array()},
           {"source", "Editor"}, {"copiedAt", 1700000000.0},
           {"pinned", false}};
    if (inlineImage)
        j["imageData"] = inlineImage->toBase64().toStdString();
    if (imageFilename)
        j["imageFilename"] = imageFilename->toStdString();
    return j;
}

QString imageName(const QByteArray& bytes)
{
    return sha256Hex(bytes) + QStringLiteral(".png");
}

} // namespace

class AppStoreFilesTest : public StoreFixture {
protected:
    QString images() const { return path(QStringLiteral("clipboard-images")); }
    QStringList imageFiles() const { return QDir(images()).entryList(QDir::Files); }
    void putFile(const QString& name, const QByteArray& bytes = "x")
    {
        QDir().mkpath(images());
        QFile f(images() + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
};

TEST_F(AppStoreFilesTest, InlineImagesMoveIntoSharedFilesNamedByTheirDigest)
{
    Json state = emptyState();
    state["clips"] = Json::array({clipJson("0A0A0A0A-0000-4000-8000-00000000000A", "one", pngA),
                                  clipJson("0B0B0B0B-0000-4000-8000-00000000000B", "two", pngA),
                                  clipJson("0C0C0C0C-0000-4000-8000-00000000000C", "three", pngB)});
    writeState(state);
    AppStore& s = makeStore();
    ASSERT_EQ(s.clips().list().size(), 3u);
    EXPECT_EQ(s.clips().imageBytes(s.clips().list()[0]), pngA);
    s.save();
    // Saved, the bytes live in their files only.
    for (const Clip& clip : s.clips().list())
        EXPECT_FALSE(clip.imageData) << clip.text.toStdString();
    EXPECT_EQ(s.clips().imageBytes(s.clips().list()[2]), pngB);

    // Three clips but two files: "one" and "two" hold the same bytes, so they share a digest and a
    // name.
    EXPECT_EQ(imageFiles().size(), 2);
    const Json written = readState();
    EXPECT_EQ(written["clips"][0]["imageFilename"], imageName(pngA).toStdString());
    EXPECT_EQ(written["clips"][1]["imageFilename"], imageName(pngA).toStdString());
    EXPECT_EQ(written["clips"][2]["imageFilename"], imageName(pngB).toStdString());
    EXPECT_FALSE(written["clips"][0].contains("imageData"));
    EXPECT_FALSE(written["clips"][0].contains("sourceBundleID"));

    // Reloaded from the files.
    AppStore& again = makeStore();
    EXPECT_FALSE(again.clips().list()[2].imageData);
    EXPECT_EQ(again.clips().imageBytes(again.clips().list()[2]), pngB);
    EXPECT_FALSE(again.lastError());
}

TEST_F(AppStoreFilesTest, UnchangedImagesAreNeitherHashedAgainNorRewritten)
{
    Json state = emptyState();
    state["clips"] = Json::array({clipJson("0A0A0A0A-0000-4000-8000-00000000000A", "one", pngA)});
    writeState(state);
    AppStore& s = makeStore();
    s.save();
    files.clearLog();
    s.save();
    s.save();
    EXPECT_EQ(files.writeCount(QStringLiteral("clipboard-images")), 0);

    // A file deleted by hand while its clip exists is gone with its bytes, which the store no
    // longer holds: the clip keeps its name, and nothing can be read for it.
    QFile::remove(images() + QLatin1Char('/') + imageName(pngA));
    s.save();
    EXPECT_EQ(files.writeCount(QStringLiteral("clipboard-images")), 0);
    EXPECT_EQ(readState()["clips"][0]["imageFilename"], imageName(pngA).toStdString());
    EXPECT_FALSE(s.clips().imageBytes(s.clips().list()[0]));
}

TEST_F(AppStoreFilesTest, AMissingImageFileKeepsTheClipAndItsFileName)
{
    // A well-formed name whose file is absent. It has to survive a save, since without it the file
    // would count as an orphan once it came back.
    const QString name = imageName(pngB);
    Json state = emptyState();
    state["clips"] = Json::array({clipJson("0A0A0A0A-0000-4000-8000-00000000000A", "shot", {}, name)});
    writeState(state);
    AppStore& s = makeStore();
    ASSERT_EQ(s.clips().list().size(), 1u);
    EXPECT_FALSE(s.clips().imageBytes(s.clips().list()[0]));
    EXPECT_EQ(s.clips().list()[0].text, QStringLiteral("shot"));
    EXPECT_EQ(s.lastError(), AppStore::imageLoadFailedMessage);

    s.save();
    EXPECT_EQ(readState()["clips"][0]["imageFilename"], name.toStdString());
    // The file reappears (restored by hand) and is not treated as an orphan.
    putFile(name, pngB);
    s.save();
    EXPECT_TRUE(imageFiles().contains(name));
}

// The path would climb two folders up from the images. The load reports it like a missing image
// and keeps the clip, but unlike a valid name it is dropped from the state by the next save.
TEST_F(AppStoreFilesTest, ABadImageFileNameIsNeverFollowed)
{
    Json state = emptyState();
    state["clips"] =
        Json::array({clipJson("0A0A0A0A-0000-4000-8000-00000000000A", "x", {}, QStringLiteral("../../secret.png"))});
    writeState(state);
    AppStore& s = makeStore();
    EXPECT_EQ(s.lastError(), AppStore::imageLoadFailedMessage);
    EXPECT_FALSE(s.clips().list()[0].imageData);
    s.save();
    EXPECT_FALSE(readState()["clips"][0].contains("imageFilename"));
}

TEST_F(AppStoreFilesTest, OnlyUnreferencedImageFilesAreRemoved)
{
    const QString orphan = imageName("orphan");
    // The extension is put back to lower case so that the capital hex digits are the only
    // departure from the store's own naming. That alone must keep the file from being taken for an
    // orphan.
    const QString upper = imageName("upper").toUpper().replace(QStringLiteral(".PNG"), QStringLiteral(".png"));
    putFile(orphan);
    putFile(upper);
    putFile(QStringLiteral("notes.txt"));
    Json state = emptyState();
    state["clips"] = Json::array({clipJson("0A0A0A0A-0000-4000-8000-00000000000A", "one", pngA)});
    writeState(state);
    makeStore().save();
    const QStringList left = imageFiles();
    EXPECT_FALSE(left.contains(orphan));
    EXPECT_TRUE(left.contains(upper));
    EXPECT_TRUE(left.contains(QStringLiteral("notes.txt")));
    EXPECT_TRUE(left.contains(imageName(pngA)));
}

// A save would remove this orphan in the test above. An unreadable state may still name images
// that the present one does not, so the copy's presence stops the cleanup; an empty file with such
// a name is enough.
TEST_F(AppStoreFilesTest, NoImageIsRemovedWhileAnUnreadableStateCopyExists)
{
    const QString orphan = imageName("orphan");
    putFile(orphan);
    writeState(emptyState());
    QFile copy(path(QStringLiteral("state-unreadable-0A0A0A0A-0000-4000-8000-00000000000A.json")));
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.close();
    makeStore().save();
    EXPECT_TRUE(imageFiles().contains(orphan));
}

TEST_F(AppStoreFilesTest, TheDailyBackupIsWrittenAtMostOnceAMinute)
{
    AppStore& s = makeStore();
    files.clearLog();
    s.save();
    clock.advance(30);
    s.save();
    EXPECT_EQ(files.writeCount(QStringLiteral("backups")), 1);
    // Now 30 + 31 = 61 seconds after the first backup. The save at 30 seconds wrote none and so
    // did not restart the minute.
    clock.advance(31);
    s.save();
    EXPECT_EQ(files.writeCount(QStringLiteral("backups")), 2);
    // A clock set backwards does not write either.
    clock.advance(-3600);
    s.save();
    EXPECT_EQ(files.writeCount(QStringLiteral("backups")), 2);
}

TEST_F(AppStoreFilesTest, BackupsAreNamedByUtcDayAndTheFourteenNewestAreKept)
{
    // Half a second before midnight still belongs to day 19700: the day number is rounded down.
    EXPECT_EQ(StoreFiles::backupFilename(Date(86400.0 * 19700 + 86399.5)), QStringLiteral("velmo-19700.json"));
    EXPECT_EQ(StoreFiles::backupFilename(Date(86400.0 * 19701)), QStringLiteral("velmo-19701.json"));

    const QString backups = path(QStringLiteral("backups"));
    QDir().mkpath(backups);
    // Fifteen old backups, days 19600 to 19614. The save adds day 19700, making sixteen, and
    // keeping fourteen removes 19600 and 19601.
    for (int day = 19600; day < 19615; ++day) {
        QFile f(backups + QStringLiteral("/velmo-%1.json").arg(day));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Wrong extension, wrong prefix, capital extension: none of these is a backup name, so they
    // neither count towards the fourteen nor get removed, however low their numbers.
    for (const char* other : {"velmo-1.txt", "other-19999.json", "velmo-19599.JSON"}) {
        QFile f(backups + QLatin1Char('/') + QLatin1String(other));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    clock.set(Date(86400.0 * 19700 + 10));
    makeStore().save();
    QStringList names = QDir(backups).entryList(QDir::Files, QDir::Name);
    EXPECT_TRUE(names.contains(QStringLiteral("velmo-19700.json")));
    EXPECT_FALSE(names.contains(QStringLiteral("velmo-19601.json")));
    EXPECT_TRUE(names.contains(QStringLiteral("velmo-19602.json")));
    for (const char* other : {"velmo-1.txt", "other-19999.json", "velmo-19599.JSON"})
        EXPECT_TRUE(names.contains(QLatin1String(other)));
    EXPECT_EQ(names.filter(QRegularExpression(QStringLiteral("^velmo-\\d+\\.json$"))).size(), 14);

    // A save after midnight UTC starts the next day's file.
    clock.set(Date(86400.0 * 19701 + 1));
    store->save();
    EXPECT_TRUE(QFile::exists(backups + QStringLiteral("/velmo-19701.json")));
}

TEST_F(AppStoreFilesTest, AFailedBackupIsRetriedByTheNextSave)
{
    AppStore& s = makeStore();
    files.failOn(Op::writeAtomically, QStringLiteral("backups"));
    s.save();
    EXPECT_EQ(s.lastError(), AppStore::backupFailedMessage);
    EXPECT_FALSE(s.files().lastBackupAt());
    files.heal();
    // The clock has not moved since the failure. The write goes ahead all the same, because the
    // minute runs from the last backup that succeeded, and there is none yet.
    s.save();
    EXPECT_FALSE(s.lastError());
    EXPECT_EQ(s.files().lastBackupAt(), clock.now());
}
