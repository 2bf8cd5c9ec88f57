/*
 * Checks how a recording library treats its entries on real files in a temporary home: entries
 * that cannot be used, a repeated id, deletions the Trash refuses or a kill cuts short, and
 * impossible lengths. Each test plants files and a recordings.json through the home helper, lets a
 * library load at start, then compares the list in memory with the JSON and files on disk. The
 * helper redirects HOME, XDG_DATA_HOME and the working folder for the whole process, so two homes
 * must not be alive at once. A planted state has to be complete before the load, since the load is
 * what reads and repairs it.
 */
#include "recording/RecordingLibrary.h"

#include "common/Json.h"
#include "common/UuidText.h"
#include "platform/FileSystem.h"
#include "recording/RecordingError.h"

#include "FakeClock.h"
#include "FolderDigests.h"
#include "QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include <unistd.h>

using namespace velmo;

namespace {

// A home with a recordings folder of two takes on real files: X (a capture with a Studio
// folder, published, with an account) and Y (its share-ready MP4 with a Studio folder). The
// desktop's Trash is the home's own; the working folder is an empty folder of the test's, so
// anything written there shows.
class Home {
public:
    // The environment is redirected before a library is made, so that the desktop's Trash resolves
    // inside the temporary tree. The old HOME and working folder are read before they are
    // overwritten, because the destructor needs them.
    Home()
    {
        QDir().mkpath(folder);
        QDir().mkpath(work);
        m_oldHome = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(home));
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome()));
        m_oldWork = QDir::currentPath();
        QDir::setCurrent(work);
        x = take(QStringLiteral("X"), QStringLiteral(".capture.mov"));
        x.uploadVersionID = x.sharedRecordingID = QUuid::createUuid();
        x.localShareURL = QStringLiteral("https://velmo.example/s/x");
        x.localShareExpiry = QStringLiteral("2031-01-01T00:00:00Z");
        x.cloudAccountID = QStringLiteral("6f1c0f0e-8a51-4b0e-9d43-3c1a0b4a9e01");
        y = take(QStringLiteral("Y"), QStringLiteral(".mp4"));
        write(path(uuidText(x.id) + QStringLiteral(".studio/project.json")), "X's project");
        write(path(uuidText(y.id) + QStringLiteral(".studio/project.json")), "Y's project");
    }
    // The working folder is left first: the temporary root is removed when the members are
    // destroyed, after this body, and the process should not be standing in it by then.
    ~Home()
    {
        QDir::setCurrent(m_oldWork);
        qputenv("HOME", m_oldHome);
        qunsetenv("XDG_DATA_HOME");
    }

    // The movie's bytes are the title followed by " movie", so X holds "X movie". Later tests
    // compare against that text or write it again by hand, so a change here has to be made there
    // too. The file is named by the id the take has at this moment; changing the id afterwards
    // leaves the name as it was.
    VelmoRecording take(const QString& title, const QString& suffix)
    {
        VelmoRecording r = VelmoRecording::make(title, 5, QString(), Date::fromSecondsSinceReferenceDate(10));
        r.filename = uuidText(r.id) + suffix;
        r.isRecoverable = true;
        write(path(r.filename), title.toUtf8() + " movie");
        return r;
    }
    QString dataHome() const { return home + QStringLiteral("/.local/share"); }
    QString trash() const { return dataHome() + QStringLiteral("/Trash"); }
    QString path(const QString& name) const { return folder + QLatin1Char('/') + name; }
    // Creates missing parent folders and replaces an existing file. The assertion needs a function
    // returning void, and when it fails it leaves only this helper: the calling test goes on.
    static void write(const QString& at, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(at).path());
        QFile file(at);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    void writeLibrary(const Json& entries) const { write(path(QStringLiteral("recordings.json")), json::dump(entries)); }
    // Reads the file again on each call, so a comparison with it shows what was really written and
    // not what the library holds in memory.
    Json library() const { return json::parse(FileSystem::real().readFile(path(QStringLiteral("recordings.json")))); }
    // The names in the recordings folder that start so, hidden ones included.
    QStringList named(const QString& start) const
    {
        // The pattern is anchored at the start of the name, so "Velmo recording - " finds staging
        // folders only, and the kept entries need the leading dot. Without the Hidden filter those
        // dotted names would never be listed, and the checks that none remain would pass for
        // nothing.
        return QDir(folder).entryList({start + QLatin1Char('*')}, QDir::AllEntries | QDir::Hidden | QDir::System);
    }
    QStringList trashed() const
    {
        // Trashed items lie under "files" in the desktop's Trash layout, with their records in
        // "info". A Trash that does not exist yet gives an empty list.
        return QDir(trash() + QStringLiteral("/files")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }
    // A deletion of X killed after its library write: the staging folder holds X's files and
    // the entry kept beside it is X's.
    QString stageDeletionOfX() const
    {
        const QString name =
            QStringLiteral("Velmo recording - ") + uuidText(x.id) + QLatin1Char('-') + uuidText(QUuid::createUuid());
        // The staging folder must exist before the renames, which do not create their target's
        // parent. The library file is left alone: each caller writes the entries that fit the
        // moment of the kill.
        QDir().mkpath(path(name));
        QFile::rename(path(x.filename), path(name + QLatin1Char('/') + x.filename));
        QFile::rename(path(uuidText(x.id) + QStringLiteral(".studio")),
                      path(name + QLatin1Char('/') + uuidText(x.id) + QStringLiteral(".studio")));
        write(path(QLatin1Char('.') + name + QStringLiteral(".json")), json::dump(recordingToJson(x)));
        return name;
    }

    // Must stay the first member: the paths below are initialised from it in order of declaration,
    // and it is destroyed after them.
    QTemporaryDir root;
    QString home = root.path() + QStringLiteral("/home");
    QString folder = home + QStringLiteral("/.local/share/velmo/recordings");
    QString work = root.path() + QStringLiteral("/work");
    VelmoRecording x;
    VelmoRecording y;
    test::FakeClock clock;

private:
    QByteArray m_oldHome;
    QString m_oldWork;
};

// Each case spoils one thing in an otherwise valid entry, so a failure points at that rule alone.
// The spoiled entry must cost neither its neighbours nor itself: the others load, and its raw JSON
// survives later writes.
TEST(RecordingLibraryEntries, AnEntryThatCannotBeUsedIsSetAsideByItselfAndEveryWriteKeepsIt)
{
    const QString uuid = uuidText(QUuid::createUuid());
    const struct {
        const char* what;
        std::function<void(Json&)> spoil;
        // The title the page names the take by; empty: the entry holds none.
        QString title = QStringLiteral("Bad");
    } cases[] = {
        {"an id that climbs out", [&](Json& e) { e["id"] = ("../" + uuid).toStdString(); }},
        {"an id with a slash", [&](Json& e) { e["id"] = (uuid + "/x").toStdString(); }},
        {"an id with a newline", [&](Json& e) { e["id"] = (uuid + "\n").toStdString(); }},
        {"an id of ten thousand characters", [&](Json& e) { e["id"] = std::string(10'000, 'A'); }},
        {"a file name that is a path", [&](Json& e) { e["filename"] = ("../" + uuid + ".capture.mov").toStdString(); }},
        {"a file name of dots", [&](Json& e) { e["filename"] = ".."; }},
        {"a required key missing", [&](Json& e) { e.erase("isRecoverable"); }},
        {"no object at all", [&](Json& e) { e = 42; }, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Home h;
        // Starts from X's valid entry but takes an id and file name of its own; with X's id it
        // would be set aside as a duplicate, whatever the case spoiled.
        Json bad = recordingToJson(h.x);
        bad["id"] = uuid.toStdString();
        bad["title"] = "Bad";
        bad["filename"] = (uuid + ".capture.mov").toStdString();
        c.spoil(bad);
        // The bad entry's own capture, large enough to be adopted if nothing claimed it.
        if (bad.is_object())
            Home::write(h.path(uuid + QStringLiteral(".capture.mov")), QByteArray(4000, 'b'));
        // The bad entry stands between two good ones, so reading Y shows that the load carries on
        // past it.
        h.writeLibrary(Json::array({recordingToJson(h.x), bad, recordingToJson(h.y)}));
        const std::map<QString, QString> before = test::folderDigests(h.root.path());

        RecordingLibrary library(h.folder, FileSystem::real(), h.clock);
        library.loadAtStart();
        // Fatal, like the size check after it, because the lines below call front(), which is
        // undefined on an empty vector.
        ASSERT_EQ(library.recordings, (std::vector<VelmoRecording>{h.x, h.y}));
        ASSERT_EQ(library.setAside.size(), 1u);
        EXPECT_EQ(library.setAside.front().title, c.title);
        EXPECT_EQ(library.setAside.front().folder, h.folder);
        EXPECT_EQ(library.error, RecordingLibrary::withFolder(RecordingLibrary::setAsideMessage(c.title), h.folder));
        // Only the text before the first line break is examined: the sentence itself must show no
        // path, while the folder may follow on a later line.
        EXPECT_FALSE(library.error->section(QLatin1Char('\n'), 0, 0).contains(QLatin1Char('/')));
        EXPECT_EQ(test::folderDigests(h.root.path()), before) << "a start that reads changes nothing";

        // A new take is kept and listed; the entry set aside is written back as it was.
        const VelmoRecording fresh = h.take(QStringLiteral("New"), QStringLiteral(".capture.mov"));
        library.recordings.insert(library.recordings.begin(), fresh);
        library.persist();
        // Entries set aside are written after the listed ones, so the bad entry moves from the
        // middle to the end. Its content must still equal the JSON that was planted, spoiled field
        // included.
        EXPECT_EQ(h.library(), Json::array({recordingToJson(fresh), recordingToJson(h.x), recordingToJson(h.y), bad}));

        RecordingLibrary again(h.folder, FileSystem::real(), h.clock);
        again.loadAtStart();
        EXPECT_EQ(again.recordings, (std::vector<VelmoRecording>{fresh, h.x, h.y}));
        EXPECT_EQ(again.setAside.size(), 1u);
        // Where the entry was an object its capture was planted and must still be there under its
        // own name, not adopted as a new take. The entry that is just 42 names no file, so none
        // was planted.
        EXPECT_EQ(QFileInfo::exists(h.path(uuid + QStringLiteral(".capture.mov"))), bad.is_object());
    }
}

// The first entry with an id keeps it and the later one is set aside. Deleting by that shared id
// must then act on the listed entry's files and leave the twin's movie and raw entry alone.
TEST(RecordingLibraryEntries, ADuplicateIdIsSetAsideAndTheTrashTakesOnlyTheChosenEntrysFiles)
{
    Home h;
    // A second entry under X's id, naming a movie of its own.
    VelmoRecording twin = h.take(QStringLiteral("X again"), QStringLiteral(".mp4"));
    const QString twinMovie = twin.filename;
    // The id is changed only after the movie was written, so the twin shares X's id while its file
    // keeps the name made from its former one.
    twin.id = h.x.id;
    const Json twinRaw = recordingToJson(twin);
    h.writeLibrary(Json::array({recordingToJson(h.x), twinRaw, recordingToJson(h.y)}));

    RecordingLibrary library(h.folder, FileSystem::real(), h.clock);
    library.loadAtStart();
    ASSERT_EQ(library.recordings, (std::vector<VelmoRecording>{h.x, h.y}));
    ASSERT_EQ(library.setAside.size(), 1u);
    EXPECT_EQ(library.setAside.front().title, QStringLiteral("X again"));

    library.trash(h.x.id);
    EXPECT_EQ(library.recordings, (std::vector<VelmoRecording>{h.y}));
    EXPECT_EQ(h.library(), Json::array({recordingToJson(h.y), twinRaw}));
    EXPECT_EQ(FileSystem::real().readFile(h.path(twinMovie)), "X again movie");
    EXPECT_TRUE(QFileInfo::exists(h.path(h.y.filename)));
    EXPECT_FALSE(QFileInfo::exists(h.path(h.x.filename)));
    ASSERT_EQ(h.trashed().size(), 1);
    // The deletion arrives in the Trash as one folder, with X's movie inside under its usual name.
    EXPECT_TRUE(QFileInfo::exists(h.trash() + QStringLiteral("/files/") + h.trashed().front() + QLatin1Char('/')
                                  + h.x.filename));
    EXPECT_TRUE(h.named(QStringLiteral(".Velmo recording - ")).isEmpty()) << "the kept entry goes with the deletion";
}

// Trashes that refuse: GIO says so, nothing lands in the working folder or beside the Trash,
// and the take stays listed with its whole entry. One home for all cases: GIO reads where the
// Trash is once per process.
TEST(RecordingLibraryEntries, ATrashThatRefusesLeavesTheTakeListedWholeAndSaysSo)
{
    Home h;
    const struct {
        const char* what;
        std::function<void()> plant;
    } trashes[] = {
        {"the Trash is a plain file", [&] { Home::write(h.trash(), "not a folder"); }},
        {"its files folder is a plain file", [&] {
             QDir().mkpath(h.trash() + QStringLiteral("/info"));
             Home::write(h.trash() + QStringLiteral("/files"), "not a folder");
         }},
        {"its info folder is a plain file", [&] {
             QDir().mkpath(h.trash() + QStringLiteral("/files"));
             Home::write(h.trash() + QStringLiteral("/info"), "not a folder");
         }},
    };
    const QString refused = RecordingLibrary::withFolder(RecordingLibrary::trashRefusedMessage(QStringLiteral("X")), h.folder);
    for (const auto& t : trashes) {
        SCOPED_TRACE(t.what);
        // A plain file and a folder need different calls, and the previous case may have left
        // either. The one that does not apply does nothing.
        QFile::remove(h.trash());
        QDir(h.trash()).removeRecursively();
        t.plant();
        h.writeLibrary(Json::array({recordingToJson(h.x), recordingToJson(h.y)}));
        // Taken after the refusing Trash and the library file are planted. Both halves of the
        // round are held to it, so the retry at start must also bring back the same library bytes,
        // with X ahead of Y.
        const std::map<QString, QString> before = test::folderDigests(h.root.path());

        // Chosen on the page.
        RecordingLibrary library(h.folder, FileSystem::real(), h.clock);
        library.loadAtStart();
        try {
            library.trash(h.x.id);
            ADD_FAILURE() << "the Trash took it";
        } catch (const RecordingError& failure) {
            EXPECT_EQ(failure.errorDescription(), refused);
        }
        EXPECT_EQ(library.recordings, (std::vector<VelmoRecording>{h.x, h.y}));
        EXPECT_EQ(test::folderDigests(h.root.path()), before);
        EXPECT_TRUE(h.named(QStringLiteral("Velmo recording - ")).isEmpty());
        EXPECT_TRUE(h.named(QStringLiteral(".Velmo recording - ")).isEmpty());

        // Found at start, after a kill between the library write and the Trash.
        h.stageDeletionOfX();
        // With X gone from the library file but still staged, the start tries the Trash again. The
        // refusal then has to put back both the files and the kept entry.
        h.writeLibrary(Json::array({recordingToJson(h.y)}));
        RecordingLibrary started(h.folder, FileSystem::real(), h.clock);
        started.loadAtStart();
        EXPECT_EQ(started.recordings, (std::vector<VelmoRecording>{h.x, h.y})) << "the entry as it was, not a recovery";
        EXPECT_EQ(started.error, refused);
        EXPECT_EQ(h.library(), Json::array({recordingToJson(h.x), recordingToJson(h.y)}));
        EXPECT_EQ(test::folderDigests(h.root.path()), before);
        EXPECT_TRUE(QDir(h.work).isEmpty());
    }
}

// Each place a kill can stop a deletion that keeps its entry, as the next start finds it.
TEST(RecordingLibraryEntries, AKilledDeletionComesBackWholeOrGoesWholeToTheTrash)
{
    Home h;
    const auto entries = [](const RecordingLibrary& l) { return l.recordings; };
    const struct {
        const char* what;
        // Plants the state; returns the library file's entries.
        std::function<Json(Home&)> plant;
        bool xListed;
        bool xInTrash;
        // The Trash had refused the deletion: the page says so.
        bool refused = false;
    } cases[] = {
        {"killed after keeping the entry, before anything moved",
         [](Home& f) {
             // The helper has already moved the files, so this case removes the staging folder and
             // writes them again in place. Only the kept entry beside the recordings is left over,
             // and the start must clear it away.
             const QString name = f.stageDeletionOfX();
             QDir(f.path(name)).removeRecursively();
             f.write(f.path(f.x.filename), "X movie");
             f.write(f.path(uuidText(f.x.id) + QStringLiteral(".studio/project.json")), "X's project");
             return Json::array({recordingToJson(f.x), recordingToJson(f.y)});
         },
         true, false},
        {"killed before the library write",
         [](Home& f) {
             // The library file still lists X, so the deletion never took effect and the staged
             // files must return. The next case plants the same files without that entry, and
             // there the deletion is finished instead.
             f.stageDeletionOfX();
             return Json::array({recordingToJson(f.x), recordingToJson(f.y)});
         },
         true, false},
        {"killed after the library write", [](Home& f) {
             f.stageDeletionOfX();
             return Json::array({recordingToJson(f.y)});
         },
         false, true},
        {"killed after the Trash took the folder",
         [](Home& f) {
             const QString name = f.stageDeletionOfX();
             QDir().mkpath(f.trash() + QStringLiteral("/files"));
             // The folder is already in the Trash and only the kept entry remains. The start must
             // drop that entry without listing X again or trashing anything twice: exactly one
             // item is expected.
             QFile::rename(f.path(name), f.trash() + QStringLiteral("/files/") + name);
             return Json::array({recordingToJson(f.y)});
         },
         false, true},
        {"killed while a refused deletion was put back, before the library write",
         [](Home& f) {
             const QString name = f.stageDeletionOfX();
             // Only the movie is back; the Studio folder is still staged. A movie outside the
             // staging folder is what sets this apart from a kill just after the library write, so
             // the start must finish putting X back, not trash the rest.
             QFile::rename(f.path(name + QLatin1Char('/') + f.x.filename), f.path(f.x.filename));
             return Json::array({recordingToJson(f.y)});
         },
         true, false, true},
        {"killed once a refused deletion was put back, before the library write",
         [](Home& f) {
             const QString name = f.stageDeletionOfX();
             QFile::rename(f.path(name + QLatin1Char('/') + f.x.filename), f.path(f.x.filename));
             QFile::rename(f.path(name + QLatin1Char('/') + uuidText(f.x.id) + QStringLiteral(".studio")),
                           f.path(uuidText(f.x.id) + QStringLiteral(".studio")));
             // Removes only an empty folder, so it has to follow both renames.
             QDir().rmdir(f.path(name));
             return Json::array({recordingToJson(f.y)});
         },
         true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one home, so each begins by clearing the Trash, kept entries and staging
        // folders of the one before. X's files are then written anew, as an earlier case may have
        // sent them to the Trash.
        QDir(h.trash()).removeRecursively();
        for (const QString& name : h.named(QStringLiteral(".Velmo recording - ")))
            QFile::remove(h.path(name));
        for (const QString& name : h.named(QStringLiteral("Velmo recording - ")))
            QDir(h.path(name)).removeRecursively();
        Home::write(h.path(h.x.filename), "X movie");
        Home::write(h.path(uuidText(h.x.id) + QStringLiteral(".studio/project.json")), "X's project");
        // The plant runs first, as the argument: it moves the files and returns the entries, which
        // are then written as the library file the next start finds.
        h.writeLibrary(c.plant(h));

        RecordingLibrary library(h.folder, FileSystem::real(), h.clock);
        library.loadAtStart();
        EXPECT_EQ(entries(library), c.xListed ? (std::vector<VelmoRecording>{h.x, h.y}) : std::vector<VelmoRecording>{h.y});
        EXPECT_EQ(recordingsFromJson(h.library()), entries(library));
        EXPECT_TRUE(h.named(QStringLiteral("Velmo recording - ")).isEmpty());
        EXPECT_TRUE(h.named(QStringLiteral(".Velmo recording - ")).isEmpty());
        EXPECT_EQ(QFileInfo::exists(h.path(h.x.filename)), c.xListed);
        if (c.xListed) {
            EXPECT_EQ(FileSystem::real().readFile(h.path(uuidText(h.x.id) + QStringLiteral(".studio/project.json"))),
                      "X's project");
        }
        EXPECT_EQ(h.trashed().size(), c.xInTrash ? 1 : 0);
        if (c.refused)
            EXPECT_EQ(library.error, RecordingLibrary::withFolder(RecordingLibrary::trashRefusedMessage(QStringLiteral("X")), h.folder));
        else
            EXPECT_FALSE(library.error) << library.error.value_or(QString()).toStdString();
    }
}

// A stored length outside what a take can have is replaced by the one probed from the movie, and
// is kept if the probe finds none. Y's files lie in the folder without an entry, so the expected
// count of one also means they are not picked up.
TEST(RecordingLibraryEntries, ALengthNoTakeCanHaveIsReadFromTheMovie)
{
    const struct {
        double stored;
        std::optional<double> movie;
        double listed;
    } cases[] = {
        {1e308, 7.5, 7.5},
        {-3, 7.5, 7.5},
        {5e6, 7.5, 7.5},
        {1e308, std::nullopt, 1e308}, // no frame a player can show: still listed, never dropped for it
        {42, 7.5, 42},                // a length a take can have is not probed at start
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        Home h;
        VelmoRecording take = h.x;
        take.duration = c.stored;
        h.writeLibrary(Json::array({recordingToJson(take)}));
        RecordingLibrary library(h.folder, FileSystem::real(), h.clock);
        int probed = 0;
        // Set before the load, which is when the probe is called. It stands in for reading the
        // movie and counts its calls.
        library.probeMovie = [&](const QString&) {
            ++probed;
            return c.movie;
        };
        library.loadAtStart();
        ASSERT_EQ(library.recordings.size(), 1u);
        EXPECT_EQ(library.recordings.front().duration, c.listed);
        // A changed length means one probe, as when 1e308 becomes 7.5. An unchanged one is either
        // 1e308 with no movie length, probed once in vain, or 42, which must give zero probes.
        EXPECT_EQ(probed, c.listed == c.stored ? int(c.stored == 1e308) : 1);
    }
}

} // namespace
