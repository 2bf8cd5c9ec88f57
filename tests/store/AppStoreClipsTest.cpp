/*
 * Runs the clipboard history through the store: repeated copies, payload matching, the cap of 500
 * unpinned clips, expiry, clearing with undo, pinning, titles and turning clips into tasks or
 * notes. Clips are dated back from the test clock and reach the store either through add() and
 * restore() or through a state file that makeStore() loads. Many checks wrap a call in savedBy()
 * to see whether it saved at once or not at all, then look at the list, which runs newest first.
 * The exact age limits rely on the clock standing still until a test advances it.
 */
#include "OperationFixture.h"

#include <QSignalSpy>

namespace velmo::test {
namespace {

class ClipboardHistoryTest : public OperationFixture {
protected:
    // The age is in seconds and is subtracted from the clock at the time of the call, so a later
    // clock.advance() makes clips built earlier that much older.
    Clip clip(const QString& text, double age = 0, bool pinned = false, ClipKind kind = ClipKind::text)
    {
        Clip c;
        c.kind = kind;
        c.text = text;
        c.source = QStringLiteral("Editor");
        c.copiedAt = clock.now() - age;
        c.pinned = pinned;
        return c;
    }

    std::vector<QString> texts() const
    {
        std::vector<QString> out;
        for (const Clip& c : store->clips().list())
            out.push_back(c.text);
        return out;
    }

    int count(bool pinned) const
    {
        // The two list() calls supply the two ends of one range, so list() has to return a
        // reference to the stored container and not a copy.
        return int(std::count_if(store->clips().list().begin(), store->clips().list().end(),
                                 [&](const Clip& c) { return c.pinned == pinned; }));
    }

    // The stored form of a clip, as in the state file.
    static Json savedClip(const Clip& c)
    {
        // The file URLs are written empty and image data is left out, so this form only suits text
        // clips, the kind writeClipState() makes.
        return Json{{"id", json::fromUuid(c.id)},
                    {"kind", clipKindJson(c.kind)},
                    {"text", json::fromString(c.text)},
                    {"fileURLs", Json::array()},
                    {"source", json::fromString(c.source)},
                    {"copiedAt", json::fromDate(c.copiedAt)},
                    {"pinned", c.pinned}};
    }

    // A state file with `unpinned` text clips five minutes apart, newest first, and `pinned`
    // ones older than all of them.
    void writeClipState(int unpinned, int pinned, qint64 expiryDays)
    {
        // Has to run before makeStore(), which reads the file; a store that already exists would
        // not pick these clips up here.
        Json state = emptyState();
        state["settings"]["clipboardExpiryDays"] = expiryDays;
        // With 600 clips the oldest is 599 * 300 = 179,700 s old, still younger than the pinned
        // ones at 400,000 s. Those are more than four days old, so a one-day expiry would drop
        // them if pinning did not protect them.
        for (int i = 0; i < unpinned; ++i)
            state["clips"].push_back(savedClip(clip(QStringLiteral("clip %1").arg(i), 300.0 * i)));
        for (int i = 0; i < pinned; ++i)
            state["clips"].push_back(savedClip(clip(QStringLiteral("pinned %1").arg(i), 400'000.0 + i, true)));
        writeState(state);
    }
};

// A repeated copy merges into the existing entry: the id stays that of the first copy, the date
// and source come from the new one, and the entry is pinned if either copy was.
TEST_F(ClipboardHistoryTest, CopyingTheSameContentAgainMovesItUpUnderItsOldIdentity)
{
    struct Case {
        const char* name;
        bool oldPinned;
        bool newPinned;
    };
    const Case cases[] = {
        {"neither pinned", false, false},
        {"old one pinned", true, false},
        {"new one pinned", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshStore();
        Clip first = clip(QStringLiteral("hello"), 60, c.oldPinned);
        store->clips().add(first);
        // Sits between the two copies in age, so "hello" starts in second place and the move to
        // the top can be seen.
        store->clips().add(clip(QStringLiteral("other"), 30));

        Clip again = clip(QStringLiteral("hello"), 0, c.newPinned);
        again.source = QStringLiteral("Browser");
        again.sourceBundleID = QStringLiteral("org.example.browser");
        // Created after the two setup copies so that their change signals are not counted.
        QSignalSpy changes(&store->clips(), &ClipStore::changed);
        EXPECT_EQ(savedBy([&] { store->clips().add(again); }), Saved::atOnce);
        EXPECT_EQ(changes.count(), 1) << "one change for the whole copy";

        ASSERT_EQ(store->clips().list().size(), 2u);
        const Clip& top = store->clips().list().front();
        EXPECT_EQ(top.id, first.id);
        EXPECT_EQ(top.copiedAt, clock.now());
        EXPECT_EQ(top.source, QStringLiteral("Browser"));
        EXPECT_EQ(top.sourceBundleID, QStringLiteral("org.example.browser"));
        EXPECT_EQ(top.pinned, c.oldPinned || c.newPinned);
    }
}

// Two clips are the same only if kind, text, image data and file list all match. Ids and dates
// play no part, as each clip here is built separately.
TEST_F(ClipboardHistoryTest, WhatCountsAsTheSamePayload)
{
    // An empty pair of braces means no image for the third argument and an empty list for the
    // fourth.
    const auto with = [&](ClipKind kind, const char* text, std::optional<QByteArray> image, QStringList files) {
        Clip c = clip(QString::fromUtf8(text), 0, false, kind);
        c.imageData = std::move(image);
        c.fileURLs = std::move(files);
        return c;
    };
    const QStringList ab{QStringLiteral("file:///a"), QStringLiteral("file:///b")};
    const QStringList ba{QStringLiteral("file:///b"), QStringLiteral("file:///a")};
    struct Case {
        const char* name;
        Clip first;
        Clip second;
        bool same;
    };
    // The "image and no image" row sets an empty byte array against an absent one: they count as
    // different, so the comparison must not treat a missing image as zero bytes.
    const Case cases[] = {
        {"link and text", with(ClipKind::link, "https://x.org", {}, {}), with(ClipKind::text, "https://x.org", {}, {}),
         false},
        {"equal image bytes", with(ClipKind::image, "", QByteArray("png1"), {}),
         with(ClipKind::image, "", QByteArray("png1"), {}), true},
        {"other image bytes", with(ClipKind::image, "", QByteArray("png1"), {}),
         with(ClipKind::image, "", QByteArray("png2"), {}), false},
        {"image and no image", with(ClipKind::image, "", QByteArray(), {}), with(ClipKind::image, "", std::nullopt, {}),
         false},
        {"files in order", with(ClipKind::files, "", {}, ab), with(ClipKind::files, "", {}, ab), true},
        {"files reordered", with(ClipKind::files, "", {}, ab), with(ClipKind::files, "", {}, ba), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows reuse payloads such as "png1", so a clip left from an earlier row would match
        // and spoil the count.
        freshStore();
        store->clips().add(c.first);
        store->clips().add(c.second);
        EXPECT_EQ(store->clips().list().size(), c.same ? 1u : 2u);

        // Restoring a cleared list applies the same rule.
        freshStore();
        store->clips().add(c.first);
        store->clips().restore({c.second});
        EXPECT_EQ(store->clips().list().size(), c.same ? 1u : 2u);
    }
}

TEST_F(ClipboardHistoryTest, AtMost500UnpinnedItemsStay)
{
    // An expiry of 0 days turns the age limit off, which leaves the cap as the only reason for a
    // clip to go.
    writeClipState(500, 3, 0);
    makeStore();
    // All 503 clips load because the cap counts unpinned ones only.
    ASSERT_EQ(store->clips().list().size(), 503u);

    QSignalSpy changes(&store->clips(), &ClipStore::changed);
    store->clips().add(clip(QStringLiteral("newest")));
    EXPECT_EQ(changes.count(), 1) << "one change, also when the oldest goes";
    EXPECT_EQ(count(false), 500);
    EXPECT_EQ(count(true), 3) << "pinned items stay whatever their age";
    EXPECT_EQ(texts().front(), QStringLiteral("newest"));
    // The new clip takes index 0 and moves each unpinned clip down by one, so index 499 holds clip
    // 498 and clip 499 has been dropped.
    EXPECT_EQ(texts()[499], QStringLiteral("clip 498")) << "the oldest unpinned item went";
}

TEST_F(ClipboardHistoryTest, ALargeHistoryIsTrimmedWhenLoaded)
{
    writeClipState(600, 5, 0);
    makeStore();
    EXPECT_EQ(count(false), 500);
    EXPECT_EQ(count(true), 5);
    // Loading kept clips 0 to 499 and dropped 500 to 599, the oldest hundred.
    EXPECT_EQ(texts()[499], QStringLiteral("clip 499"));

    // With a one-day expiry, everything older than a day goes and stays gone from the file.
    store->settings().update([](Settings& s) { s.clipboardExpiryDays = 1; });
    // Changing the setting does not drop anything by itself. The save seen here comes from
    // expire(), which takes the unpinned clips from 500 down to 289.
    EXPECT_EQ(savedBy([&] { store->clips().expire(); }), Saved::atOnce);
    // 86,400 / 300 = 288 steps plus the clip of age 0 gives 289. The clip aged exactly one day is
    // included because the limit is inclusive.
    const int fresh = 86'400 / 300 + 1; // ages 0 … 86,400 s
    EXPECT_EQ(count(false), fresh);
    EXPECT_EQ(count(true), 5);
    EXPECT_EQ(readState()["clips"].size(), size_t(fresh + 5));

    EXPECT_EQ(savedBy([&] { store->clips().expire(); }), Saved::no) << "nothing more to drop";
}

// Clips dropped while loading are gone from memory only; the file keeps them until something else
// causes a save.
TEST_F(ClipboardHistoryTest, AnExpiryInTheStateFileAppliesOnLoadAndReachesTheFileWithTheNextSave)
{
    writeClipState(600, 5, 1);
    makeStore();
    const int fresh = 86'400 / 300 + 1;
    EXPECT_EQ(count(false), fresh);
    EXPECT_EQ(count(true), 5);
    EXPECT_EQ(readState()["clips"].size(), 605u) << "loading writes nothing";

    // Adding a task has nothing to do with clips, but it writes the whole state, so the file
    // shrinks from 605 clips to 289 + 5 = 294.
    store->tasks().add({QStringLiteral("Any change")});
    EXPECT_EQ(readState()["clips"].size(), size_t(fresh + 5));
}

TEST_F(ClipboardHistoryTest, ExpiryBoundary)
{
    struct Case {
        qint64 days;
        double age;
        bool kept;
    };
    // A clip goes only when its age exceeds the limit: at two days, 172,800 s stays and half a
    // second more does not. With 0 days even a clip of 10,000,000 s stays.
    const Case cases[] = {
        {1, 86'400, true}, {1, 86'401, false}, {0, 10'000'000, true}, {2, 172'800, true}, {2, 172'800.5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.age);
        freshStore();
        // The clip goes in before the expiry is set, so that the drop is left to expire() and its
        // save can be observed.
        store->clips().add(clip(QStringLiteral("old"), c.age));
        store->settings().update([&](Settings& s) { s.clipboardExpiryDays = c.days; });
        EXPECT_EQ(savedBy([&] { store->clips().expire(); }), c.kept ? Saved::no : Saved::atOnce);
        EXPECT_EQ(store->clips().list().size(), c.kept ? 1u : 0u);
    }
}

// clearRecent() hands back the unpinned clips it removed, newest first, and restore() merges that
// list into whatever the history holds by then.
TEST_F(ClipboardHistoryTest, ClearingKeepsPinnedItemsAndUndoMergesByDate)
{
    store->clips().add(clip(QStringLiteral("c"), 300));
    store->clips().add(clip(QStringLiteral("pinned"), 200, true));
    store->clips().add(clip(QStringLiteral("b"), 100));
    store->clips().add(clip(QStringLiteral("a"), 50));

    std::vector<Clip> removed;
    EXPECT_EQ(savedBy([&] { removed = store->clips().clearRecent(); }), Saved::atOnce);
    ASSERT_EQ(removed.size(), 3u);
    EXPECT_EQ(removed[0].text, QStringLiteral("a"));
    EXPECT_EQ(removed[2].text, QStringLiteral("c"));
    EXPECT_EQ(texts(), std::vector<QString>{QStringLiteral("pinned")});

    // "b" was copied again meanwhile: the newer copy wins and the old one is skipped.
    clock.advance(10);
    store->clips().add(clip(QStringLiteral("b")));
    EXPECT_EQ(savedBy([&] { store->clips().restore(removed); }), Saved::atOnce);
    // After the advance "a" is 60 s old, "pinned" 210 s and "c" 310 s, while the new "b" is 0 s
    // old. The restored clips are therefore sorted around the pinned one and not put back as a
    // block.
    EXPECT_EQ(texts(), (std::vector<QString>{QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("pinned"),
                                             QStringLiteral("c")}));
    // A restored clip keeps its id, so references taken before the clearing still find it.
    EXPECT_EQ(store->clips().list()[1].id, removed[0].id);

    EXPECT_EQ(savedBy([&] { store->clips().restore(removed); }), Saved::atOnce) << "nothing new still saves";
    EXPECT_EQ(store->clips().list().size(), 4u);
}

TEST_F(ClipboardHistoryTest, ClearingOnlyPinnedItemsStillSaves)
{
    store->clips().add(clip(QStringLiteral("pinned"), 0, true));
    // Starts out non-empty so that an empty result can only come from what clearRecent() returned.
    std::vector<Clip> removed{clip(QStringLiteral("sentinel"))};
    EXPECT_EQ(savedBy([&] { removed = store->clips().clearRecent(); }), Saved::atOnce);
    EXPECT_TRUE(removed.empty());
    EXPECT_EQ(store->clips().list().size(), 1u);
}

// restore() skips an item whose id or payload is already present, also when the earlier one came
// from the same call, so the first of two repeats wins.
TEST_F(ClipboardHistoryTest, RestoreKeepsTheOrderOfEqualDatesAndSkipsRepeats)
{
    Clip x = clip(QStringLiteral("x"), 100);
    Clip y = clip(QStringLiteral("y"), 100);
    Clip z = clip(QStringLiteral("z"), 100);
    Clip xAgain = clip(QStringLiteral("x"), 0); // same payload as x, another id
    Clip yAgain = y; // same id as y
    yAgain.text = QStringLiteral("changed");
    // Has the same date as x, y and z. It stays in front of them, so on equal dates existing clips
    // come first and restored ones follow in the order given.
    store->clips().add(clip(QStringLiteral("w"), 100));
    // xAgain has age 0 and would head the list if it were accepted; yAgain would show up as
    // "changed".
    store->clips().restore({x, y, xAgain, z, yAgain});
    EXPECT_EQ(texts(), (std::vector<QString>{QStringLiteral("w"), QStringLiteral("x"), QStringLiteral("y"),
                                             QStringLiteral("z")}));
}

TEST_F(ClipboardHistoryTest, RestoringPastTheLimitKeepsTheNewest)
{
    std::vector<Clip> restored;
    // Built oldest first, from 600 s for clip 0 to 1 s for clip 599, the reverse of the list
    // order. The cap must therefore act after sorting: cutting the input at 500 would lose the
    // newest clips.
    for (int i = 0; i < 600; ++i)
        restored.push_back(clip(QStringLiteral("clip %1").arg(i), double(600 - i)));
    store->clips().restore(restored);
    ASSERT_EQ(store->clips().list().size(), 500u);
    EXPECT_EQ(texts().front(), QStringLiteral("clip 599"));
    EXPECT_EQ(texts().back(), QStringLiteral("clip 100"));
}

TEST_F(ClipboardHistoryTest, PinningAndRemoving)
{
    store->settings().update([](Settings& s) { s.clipboardExpiryDays = 1; });
    // 90,000 s is 3,600 s past the one-day limit, so only the pin keeps this clip when it is
    // added.
    const Clip old = clip(QStringLiteral("old"), 90'000, true);
    store->clips().add(old);
    ASSERT_EQ(store->clips().list().size(), 1u);

    // Unpinning an expired item drops it at once.
    EXPECT_EQ(savedBy([&] { store->clips().togglePin(old.id); }), Saved::atOnce);
    EXPECT_TRUE(store->clips().list().empty());

    const Clip fresh = clip(QStringLiteral("fresh"));
    store->clips().add(fresh);
    store->clips().togglePin(fresh.id);
    EXPECT_TRUE(store->clips().list().front().pinned);
    // An unknown id changes nothing and saves nothing here, unlike remove() below, which saves
    // even when it finds no clip.
    EXPECT_EQ(savedBy([&] { store->clips().togglePin(QUuid::createUuid()); }), Saved::no);

    EXPECT_EQ(savedBy([&] { store->clips().remove(fresh.id); }), Saved::atOnce);
    EXPECT_TRUE(store->clips().list().empty());
    EXPECT_EQ(savedBy([&] { store->clips().remove(QUuid::createUuid()); }), Saved::atOnce) << "removing always saves";
}

// title() needs no store. It returns text as it is, whitespace included, and falls back to a fixed
// phrase when there is nothing to show.
TEST_F(ClipboardHistoryTest, TextOfAnItem)
{
    const auto files = [&](QStringList urls) {
        Clip c = clip(QString(), 0, false, ClipKind::files);
        c.fileURLs = std::move(urls);
        return c;
    };
    struct Case {
        const char* name;
        Clip item;
        QString text;
    };
    // File names are the last part of each URL, with percent escapes decoded and a trailing slash
    // ignored, joined by commas. URLs that give no name are skipped, and "Copied files" appears
    // only when no name is left.
    const Case cases[] = {
        {"text, untrimmed", clip(QStringLiteral("  hello \n")), QStringLiteral("  hello \n")},
        {"image", clip(QStringLiteral(" \n"), 0, false, ClipKind::image), QStringLiteral("Copied image")},
        {"blank link", clip(QString(), 0, false, ClipKind::link), QStringLiteral("Copied item")},
        {"blank text", clip(QStringLiteral("\t"), 0, false, ClipKind::text), QStringLiteral("Copied item")},
        {"two files", files({QStringLiteral("file:///home/me/a.txt"), QStringLiteral("file:///home/me/My%20Notes.md")}),
         QStringLiteral("a.txt, My Notes.md")},
        {"a folder", files({QStringLiteral("file:///home/me/Projects/")}), QStringLiteral("Projects")},
        {"unparsable names are left out", files({QStringLiteral("http://[bad"), QStringLiteral("file:///x/b.png")}),
         QStringLiteral("b.png")},
        {"no files", files({}), QStringLiteral("Copied files")},
        {"none parses", files({QStringLiteral("http://[bad"), QString()}), QStringLiteral("Copied files")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClipStore::title(c.item), c.text) << c.name;
}

// A task takes the clip's title without surrounding whitespace, while a note keeps the text
// unchanged as its body, leaves its own title empty and becomes the selected note.
TEST_F(ClipboardHistoryTest, TurningItemsIntoTasksAndNotes)
{
    Clip image = clip(QString(), 0, false, ClipKind::image);
    image.imageData = QByteArray("png");
    Clip twoFiles = clip(QString(), 0, false, ClipKind::files);
    twoFiles.fileURLs = QStringList{QStringLiteral("file:///a.txt"), QStringLiteral("file:///b.txt")};
    const Clip text = clip(QStringLiteral("  Call the bank \n"));
    for (const Clip& c : {image, twoFiles, text})
        store->clips().add(c);

    // Tasks are expected in the order of these calls, whatever order the clips have in the
    // history.
    for (const Clip& c : {image, twoFiles, text})
        store->clips().addToTask(c.id);
    ASSERT_EQ(store->tasks().list().size(), 3u);
    EXPECT_EQ(store->tasks().list()[0].title, QStringLiteral("Copied image"));
    EXPECT_EQ(store->tasks().list()[1].title, QStringLiteral("a.txt, b.txt"));
    EXPECT_EQ(store->tasks().list()[2].title, QStringLiteral("Call the bank"));

    EXPECT_EQ(savedBy([&] { store->clips().addToNote(text.id); }), Saved::atOnce);
    ASSERT_EQ(store->notes().list().size(), 1u);
    EXPECT_EQ(store->notes().list()[0].title, QString());
    EXPECT_EQ(store->notes().list()[0].body, text.text);
    EXPECT_EQ(store->notes().selectedID(), store->notes().list()[0].id);

    // With an unknown id both calls do nothing, so no empty task or note appears and nothing is
    // saved.
    EXPECT_EQ(savedBy([&] {
                  store->clips().addToTask(QUuid::createUuid());
                  store->clips().addToNote(QUuid::createUuid());
              }),
              Saved::no);
    EXPECT_EQ(store->tasks().list().size(), 3u);
    EXPECT_EQ(store->notes().list().size(), 1u);
}

} // namespace
} // namespace velmo::test
