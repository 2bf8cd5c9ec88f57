#include "platform/FileSystem.h"

#include "QtPrinters.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace velmo;

namespace {

// Another user's id for entries that tests hand over with chown (possible only as root,
// which is how CI runs).
constexpr uid_t otherUser = 65534;

mode_t modeOf(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return mode_t(-1);
    return st.st_mode & 07777;
}

void setMode(const QString& path, mode_t mode)
{
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
}

void writePlain(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray readPlain(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Sets the process umask for the scope.
class Umask {
public:
    explicit Umask(mode_t mask) : m_old(::umask(mask)) {}
    ~Umask() { ::umask(m_old); }

private:
    mode_t m_old;
};

// Makes every write past `bytes` of a file fail with EFBIG for the scope: a real write
// failure that root cannot bypass.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

class FileSystemTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_temp.isValid()); }
    QString path(const QString& name) const { return m_temp.filePath(name); }
    QString root() const { return m_temp.path(); }

    FileSystem& fs = FileSystem::real();

private:
    QTemporaryDir m_temp;
};

} // namespace

TEST_F(FileSystemTest, MakePrivateDirectoryCreatesMissingParentsPrivately)
{
    const Umask permissive(0);
    fs.makePrivateDirectory(path("a/b/c"));
    for (const char* folder : {"a", "a/b", "a/b/c"})
        EXPECT_EQ(modeOf(path(folder)), 0700) << folder;
    // An existing private folder is fine.
    fs.makePrivateDirectory(path("a/b/c"));
    EXPECT_EQ(modeOf(path("a/b/c")), 0700);
}

TEST_F(FileSystemTest, MakePrivateDirectoryTightensOurOwnFolder)
{
    for (mode_t wide : {0755, 0777, 0500, 02770}) {
        const QString folder = path(QStringLiteral("wide%1").arg(wide, 0, 8));
        ASSERT_TRUE(QDir().mkdir(folder));
        setMode(folder, wide);
        fs.makePrivateDirectory(folder);
        EXPECT_EQ(modeOf(folder), 0700) << std::oct << wide;
    }
}

TEST_F(FileSystemTest, MakePrivateDirectoryNeverChangesTheSharedTmp)
{
    const mode_t before = modeOf(QStringLiteral("/tmp"));
    if (before == mode_t(-1) || !(before & S_ISVTX))
        GTEST_SKIP() << "/tmp is not a sticky shared folder here";
    EXPECT_THROW(fs.makePrivateDirectory(QStringLiteral("/tmp")), FileError);
    EXPECT_THROW(fs.makePrivateDirectory(QStringLiteral("/tmp/")), FileError);
    EXPECT_EQ(modeOf(QStringLiteral("/tmp")), before);
}

TEST_F(FileSystemTest, MakePrivateDirectoryRefusesStickyFoldersAndLinksToThem)
{
    const QString shared = path("shared");
    ASSERT_TRUE(QDir().mkdir(shared));
    setMode(shared, 01777);
    ASSERT_TRUE(QFile::link(shared, path("link")));
    EXPECT_THROW(fs.makePrivateDirectory(shared), FileError);
    EXPECT_THROW(fs.makePrivateDirectory(path("link")), FileError);
    EXPECT_EQ(modeOf(shared), 01777);
    // A private folder inside the shared one is ours to make.
    fs.makePrivateDirectory(path("shared/mine"));
    EXPECT_EQ(modeOf(path("shared/mine")), 0700);
}

TEST_F(FileSystemTest, MakePrivateDirectoryRefusesAnotherOwnersFolder)
{
    QString foreign;
    if (::geteuid() == 0) {
        foreign = path("foreign");
        ASSERT_TRUE(QDir().mkdir(foreign));
        setMode(foreign, 0755);
        ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), otherUser, otherUser), 0);
    } else {
        foreign = QStringLiteral("/usr"); // root's
    }
    const mode_t before = modeOf(foreign);
    EXPECT_THROW(fs.makePrivateDirectory(foreign), FileError);
    EXPECT_EQ(modeOf(foreign), before);

    if (::geteuid() == 0) {
        // Even when its mode already looks private, it is not ours.
        setMode(foreign, 0700);
        EXPECT_THROW(fs.makePrivateDirectory(foreign), FileError);
    }
}

TEST_F(FileSystemTest, MakePrivateDirectoryRefusesAFile)
{
    writePlain(path("file"), "x");
    EXPECT_THROW(fs.makePrivateDirectory(path("file")), FileError);
    EXPECT_THROW(fs.makePrivateDirectory(path("file/below")), FileError);
}

TEST_F(FileSystemTest, MakePrivateFileTightensOnlyOurOwnFiles)
{
    writePlain(path("mine"), "x");
    setMode(path("mine"), 0644);
    fs.makePrivateFile(path("mine"));
    EXPECT_EQ(modeOf(path("mine")), 0600);
    EXPECT_THROW(fs.makePrivateFile(path("missing")), FileError);

    if (::geteuid() != 0)
        GTEST_SKIP() << "handing a file to another user needs root";
    writePlain(path("theirs"), "x");
    setMode(path("theirs"), 0644);
    ASSERT_EQ(::chown(QFile::encodeName(path("theirs")).constData(), otherUser, otherUser), 0);
    EXPECT_THROW(fs.makePrivateFile(path("theirs")), FileError);
    EXPECT_EQ(modeOf(path("theirs")), 0644);
}

TEST_F(FileSystemTest, WriteAtomicallyCreatesAnOwnerOnlyFileAndLeavesNoTemporaryFile)
{
    const Umask permissive(0); // a file created with the default mode would be 0666
    fs.writeAtomically(path("state.json"), "{\"v\":1}");
    EXPECT_EQ(readPlain(path("state.json")), QByteArray("{\"v\":1}"));
    EXPECT_EQ(modeOf(path("state.json")), 0600);
    EXPECT_EQ(entries(root()), QStringList{"state.json"});
}

TEST_F(FileSystemTest, WriteAtomicallyReplacesTheWholeFile)
{
    writePlain(path("state.json"), QByteArray(4096, 'o'));
    setMode(path("state.json"), 0644);
    fs.writeAtomically(path("state.json"), "new");
    EXPECT_EQ(readPlain(path("state.json")), QByteArray("new"));
    EXPECT_EQ(modeOf(path("state.json")), 0600);
    fs.writeAtomically(path("state.json"), QByteArray());
    EXPECT_EQ(readPlain(path("state.json")), QByteArray());
    EXPECT_EQ(entries(root()), QStringList{"state.json"});
}

// A large file replaced by a save or removed is let go of a little later, off the caller's
// thread: its name is gone or taken at once, and no descriptor of it stays open for long.
TEST_F(FileSystemTest, ALargeFileReplacedOrRemovedIsLetGo)
{
    const QByteArray large(8 << 20, 'o');
    writePlain(path("state.json"), large);
    writePlain(path("velmo-20800.json"), large);
    fs.writeAtomically(path("state.json"), "new");
    fs.remove(path("velmo-20800.json"));
    EXPECT_EQ(readPlain(path("state.json")), QByteArray("new"));
    EXPECT_EQ(entries(root()), QStringList{"state.json"});

    const auto heldOpen = [&] {
        QStringList held;
        for (const QFileInfo& fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files))
            if (fd.symLinkTarget().startsWith(root()))
                held.append(fd.symLinkTarget());
        return held;
    };
    QDeadlineTimer deadline(20000);
    while (!heldOpen().isEmpty() && !deadline.hasExpired())
        QThread::yieldCurrentThread();
    EXPECT_EQ(heldOpen(), QStringList());
}

TEST_F(FileSystemTest, WriteAtomicallyReplacesALinkInsteadOfWritingThroughIt)
{
    writePlain(path("elsewhere"), "someone else's");
    ASSERT_TRUE(QFile::link(path("elsewhere"), path("state.json")));
    fs.writeAtomically(path("state.json"), "ours");
    EXPECT_EQ(readPlain(path("elsewhere")), QByteArray("someone else's"));
    EXPECT_FALSE(QFileInfo(path("state.json")).isSymLink());
    EXPECT_EQ(readPlain(path("state.json")), QByteArray("ours"));
}

TEST_F(FileSystemTest, AFailedAtomicWriteKeepsTheOldFileAndLeavesNothingBehind)
{
    writePlain(path("state.json"), "old");
    {
        const FileSizeLimit limit(16);
        EXPECT_THROW(fs.writeAtomically(path("state.json"), QByteArray(1000, 'n')), FileError);
    }
    EXPECT_EQ(readPlain(path("state.json")), QByteArray("old"));
    EXPECT_EQ(entries(root()), QStringList{"state.json"});

    // The rename fails when a folder holds the name.
    ASSERT_TRUE(QDir().mkdir(path("folder")));
    EXPECT_THROW(fs.writeAtomically(path("folder"), "x"), FileError);
    EXPECT_EQ(entries(root()), (QStringList{"folder", "state.json"}));
    EXPECT_TRUE(entries(path("folder")).isEmpty());

    EXPECT_THROW(fs.writeAtomically(path("missing/state.json"), "x"), FileError);
    EXPECT_EQ(entries(root()), (QStringList{"folder", "state.json"}));
}

TEST_F(FileSystemTest, CopyToNewFileMakesAnOwnerOnlyCopy)
{
    const Umask permissive(0);
    QByteArray bytes;
    for (int i = 0; i < 300000; ++i)
        bytes.append(char(i * 7));
    writePlain(path("state.json"), bytes);
    setMode(path("state.json"), 0644);
    fs.copyToNewFile(path("state.json"), path("copy.json"));
    EXPECT_EQ(readPlain(path("copy.json")), bytes);
    EXPECT_EQ(modeOf(path("copy.json")), 0600);
    EXPECT_EQ(modeOf(path("state.json")), 0644);
}

TEST_F(FileSystemTest, CopyToNewFileRefusesAnExistingTarget)
{
    writePlain(path("state.json"), "new");
    writePlain(path("copy.json"), "earlier copy");
    EXPECT_THROW(fs.copyToNewFile(path("state.json"), path("copy.json")), FileError);
    EXPECT_EQ(readPlain(path("copy.json")), QByteArray("earlier copy"));

    EXPECT_THROW(fs.copyToNewFile(path("missing.json"), path("other.json")), FileError);
    EXPECT_FALSE(QFile::exists(path("other.json")));

    // A link at the target's name is an existing entry too; nothing is written through it.
    ASSERT_TRUE(QFile::link(path("elsewhere.json"), path("linked.json")));
    EXPECT_THROW(fs.copyToNewFile(path("state.json"), path("linked.json")), FileError);
    EXPECT_FALSE(QFile::exists(path("elsewhere.json")));
}

TEST_F(FileSystemTest, AFailedCopyLeavesNoPartialFile)
{
    writePlain(path("state.json"), QByteArray(1000, 's'));
    {
        const FileSizeLimit limit(16);
        EXPECT_THROW(fs.copyToNewFile(path("state.json"), path("copy.json")), FileError);
    }
    EXPECT_EQ(entries(root()), QStringList{"state.json"});
}

TEST_F(FileSystemTest, ReadFileHonoursTheSizeCapExactly)
{
    writePlain(path("ten"), "0123456789");
    EXPECT_EQ(fs.readFile(path("ten"), 10), QByteArray("0123456789"));
    EXPECT_THROW(fs.readFile(path("ten"), 9), FileTooLargeError);
    EXPECT_EQ(fs.readFile(path("ten")), QByteArray("0123456789"));

    writePlain(path("empty"), QByteArray());
    EXPECT_EQ(fs.readFile(path("empty"), 0), QByteArray());

    const QByteArray big(200000, 'b');
    writePlain(path("big"), big);
    EXPECT_EQ(fs.readFile(path("big"), big.size()), big);
    EXPECT_THROW(fs.readFile(path("big"), big.size() - 1), FileTooLargeError);
}

// Files whose size the system reports as 0 but that hold more (as when a file grows after
// its size was looked at) are still held to the cap while reading.
TEST_F(FileSystemTest, ReadFileCapsWhatItReadsNotWhatTheSizeSaid)
{
    const QString status = QStringLiteral("/proc/self/status");
    if (!QFile::exists(status))
        GTEST_SKIP() << "no /proc";
    EXPECT_THROW(fs.readFile(status, 10), FileTooLargeError);
    EXPECT_TRUE(fs.readFile(status, 1 << 20).startsWith("Name:"));
}

TEST_F(FileSystemTest, ReadFileRefusesWhatIsNotARegularFile)
{
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("fifo")).constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkdir(path("folder")));
    ASSERT_TRUE(QFile::link(path("fifo"), path("link-to-fifo")));
    // A FIFO without a writer would block an ordinary open or read forever.
    for (const char* name : {"fifo", "link-to-fifo", "folder", "missing"}) {
        EXPECT_THROW(fs.readFile(path(name), 1024), FileError) << name;
        EXPECT_THROW(fs.regularFileSize(path(name)), FileError) << name;
    }
    EXPECT_THROW(fs.readFile(QStringLiteral("/dev/null"), 1024), FileError);
}

TEST_F(FileSystemTest, RegularFileSizeAndExists)
{
    writePlain(path("five"), "12345");
    EXPECT_EQ(fs.regularFileSize(path("five")), 5);
    EXPECT_TRUE(fs.exists(path("five")));
    EXPECT_TRUE(fs.exists(root()));
    EXPECT_FALSE(fs.exists(path("missing")));
}

TEST_F(FileSystemTest, ListNamesEveryEntryButDotAndDotDot)
{
    writePlain(path("a.json"), "x");
    writePlain(path(".hidden"), "x");
    ASSERT_TRUE(QDir().mkdir(path("sub")));
    QStringList names = fs.list(root());
    names.sort();
    EXPECT_EQ(names, (QStringList{".hidden", "a.json", "sub"}));
    EXPECT_TRUE(fs.list(path("sub")).isEmpty());
    EXPECT_THROW(fs.list(path("missing")), FileError);
    EXPECT_THROW(fs.list(path("a.json")), FileError);
}

TEST_F(FileSystemTest, RemoveDeletesOneFile)
{
    writePlain(path("a.png"), "x");
    fs.remove(path("a.png"));
    EXPECT_FALSE(QFile::exists(path("a.png")));
    EXPECT_THROW(fs.remove(path("a.png")), FileError);
    ASSERT_TRUE(QDir().mkdir(path("sub")));
    EXPECT_THROW(fs.remove(path("sub")), FileError);
    EXPECT_TRUE(QFileInfo(path("sub")).isDir());
}

// A link where one of our files belongs is not followed: neither its target's mode nor its
// target's bytes are touched, and it counts as not a regular file.
TEST_F(FileSystemTest, LinksInPlaceOfOurFilesAreNeitherChangedNorRead)
{
    writePlain(path("elsewhere"), "someone else's");
    setMode(path("elsewhere"), 0644);
    ASSERT_TRUE(QFile::link(path("elsewhere"), path("state.json")));

    EXPECT_THROW(fs.makePrivateFile(path("state.json")), FileError);
    EXPECT_THROW(fs.readFile(path("state.json")), FileError);
    EXPECT_FALSE(fs.isRegularFile(path("state.json")));
    EXPECT_TRUE(fs.exists(path("state.json")));
    EXPECT_EQ(modeOf(path("elsewhere")), 0644);
    EXPECT_EQ(readPlain(path("elsewhere")), QByteArray("someone else's"));

    // A file the user chose may be reached through a link.
    EXPECT_EQ(fs.readFile(path("state.json"), 1024, FileSystem::Links::follow), QByteArray("someone else's"));
    EXPECT_TRUE(fs.isRegularFile(path("elsewhere")));
    EXPECT_FALSE(fs.isRegularFile(path("missing")));
}

TEST_F(FileSystemTest, MakePrivateFileRefusesFoldersAndFifosWithoutHanging)
{
    ASSERT_TRUE(QDir().mkdir(path("folder")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("fifo")).constData(), 0644), 0);
    EXPECT_THROW(fs.makePrivateFile(path("folder")), FileError);
    EXPECT_THROW(fs.makePrivateFile(path("fifo")), FileError);
    EXPECT_EQ(modeOf(path("fifo")), 0644);
    EXPECT_THROW(fs.makePrivateFile(path("missing")), FileError);
}

// A copy of a link is the same link: reading through it could copy any file of the system.
TEST_F(FileSystemTest, CopyToNewFileCopiesALinkAsALink)
{
    writePlain(path("elsewhere"), "someone else's");
    ASSERT_TRUE(QFile::link(path("elsewhere"), path("state.json")));
    fs.copyToNewFile(path("state.json"), path("copy.json"));
    EXPECT_EQ(QFileInfo(path("copy.json")).symLinkTarget(), path("elsewhere"));
    EXPECT_EQ(readPlain(path("elsewhere")), QByteArray("someone else's"));
    EXPECT_THROW(fs.copyToNewFile(path("state.json"), path("copy.json")), FileError);
}

// What the producer throws is thrown on, the old file stays and no temporary file is left.
TEST_F(FileSystemTest, AStreamedWriteThatFailsHalfwayLeavesTheOldFile)
{
    writePlain(path("state.json"), "old");
    const auto produce = [](const FileSystem::ByteSink& sink) {
        sink("{\"half\":", 8);
        throw std::runtime_error("the encoder gave up");
    };
    EXPECT_THROW(fs.writeAtomically(path("state.json"), produce), std::runtime_error);
    EXPECT_EQ(readPlain(path("state.json")), QByteArray("old"));
    EXPECT_EQ(entries(root()), QStringList{"state.json"});

    fs.writeAtomically(path("state.json"), [](const FileSystem::ByteSink& sink) {
        for (int i = 0; i < 3; ++i)
            sink("ab", 2);
    });
    EXPECT_EQ(readPlain(path("state.json")), QByteArray("ababab"));
}

TEST_F(FileSystemTest, TemporaryFileNamesAreRecognisedOnlyForTheirTargets)
{
    const QString targets = QStringLiteral("state\\.json|[0-9a-f]{4}\\.png");
    struct Case {
        const char* name;
        bool ours;
    };
    const Case cases[] = {
        {".state.json.a1B2c3", true},    {".beef.png.XXXXXX", true},     {".state.json.a1B2c", false},
        {".state.json.a1B2c3d", false},  {"state.json.a1B2c3", false},   {".state.json.a1-2c3", false},
        {".other.json.a1B2c3", false},   {".BEEF.png.a1B2c3", false},    {".state.jsonXa1B2c3", false},
        {".state.json.a1B2c3\n", false}, {"..state.json.a1B2c3", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileSystem::isTemporaryFileName(QString::fromLatin1(c.name), targets), c.ours) << c.name;

    // What writeAtomically leaves when it is killed has exactly that form.
    QString left;
    try {
        fs.writeAtomically(path("state.json"), [&](const FileSystem::ByteSink&) {
            left = entries(root()).value(0);
            throw std::runtime_error("killed");
        });
    } catch (const std::runtime_error&) {}
    EXPECT_TRUE(FileSystem::isTemporaryFileName(left, targets)) << left.toStdString();
}

namespace {

// What may stand where Velmo keeps a file of its own, planted in a folder.
enum class Planted { regular, linkToRegular, fifo, linkToFifo, folder, socket, missing };

void plant(const QString& folder, const QString& name, Planted kind)
{
    const QString at = QDir(folder).filePath(name);
    const QString outside = QDir(folder).filePath(QStringLiteral("outside-") + name);
    switch (kind) {
    case Planted::regular: writePlain(at, "ours"); break;
    case Planted::linkToRegular:
        writePlain(outside, "someone else's");
        ASSERT_TRUE(QFile::link(outside, at));
        break;
    case Planted::fifo: ASSERT_EQ(::mkfifo(QFile::encodeName(at).constData(), 0600), 0); break;
    case Planted::linkToFifo:
        ASSERT_EQ(::mkfifo(QFile::encodeName(outside).constData(), 0600), 0);
        ASSERT_TRUE(QFile::link(outside, at));
        break;
    case Planted::folder: ASSERT_TRUE(QDir().mkdir(at)); break;
    case Planted::socket: {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray native = QFile::encodeName(at);
        ASSERT_LT(size_t(native.size()), sizeof address.sun_path);
        std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
        break;
    }
    case Planted::missing: break;
    }
}

} // namespace

// Velmo's own files are opened without following a link and without waiting on a FIFO
// (without a writer, a plain open of one never returns: this test would hang); only a
// regular file comes back, open and reading blocking like any file.
TEST_F(FileSystemTest, OpenRegularFileOpensOnlyARegularFileAndNeverWaits)
{
    struct Case {
        const char* name;
        Planted planted;
        enum { opens, unsafe, missing } refused, followed;
    };
    const Case cases[] = {
        {"regular", Planted::regular, Case::opens, Case::opens},
        {"link to a file", Planted::linkToRegular, Case::unsafe, Case::opens},
        {"fifo", Planted::fifo, Case::unsafe, Case::unsafe},
        {"link to a fifo", Planted::linkToFifo, Case::unsafe, Case::unsafe},
        {"folder", Planted::folder, Case::unsafe, Case::unsafe},
        {"socket", Planted::socket, Case::unsafe, Case::unsafe},
        {"missing", Planted::missing, Case::missing, Case::missing},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString name = QStringLiteral("file-%1").arg(n++);
        plant(root(), name, c.planted);
        for (const auto links : {FileSystem::Links::refuse, FileSystem::Links::follow}) {
            const auto expected = links == FileSystem::Links::refuse ? c.refused : c.followed;
            SCOPED_TRACE(std::string(c.name) + (links == FileSystem::Links::refuse ? ", refusing links" : ", following"));
            switch (expected) {
            case Case::opens: {
                const FileDescriptor file = FileSystem::openRegularFile(path(name), links);
                ASSERT_TRUE(file);
                EXPECT_EQ(::fcntl(file.get(), F_GETFL) & O_NONBLOCK, 0);
                char bytes[32] = {};
                EXPECT_GT(::read(file.get(), bytes, sizeof bytes), 0);
                break;
            }
            case Case::unsafe:
                try {
                    (void)FileSystem::openRegularFile(path(name), links);
                    ADD_FAILURE() << "opened";
                } catch (const UnsafeFileError& error) {
                    EXPECT_EQ(error.path(), path(name));
                    // A sentence for the page: neither the path nor the system's words.
                    EXPECT_FALSE(QString::fromUtf8(error.what()).contains(root()));
                }
                break;
            case Case::missing: {
                try {
                    (void)FileSystem::openRegularFile(path(name), links);
                    ADD_FAILURE() << "opened";
                } catch (const UnsafeFileError&) {
                    ADD_FAILURE() << "missing taken for unsafe";
                } catch (const FileError& error) {
                    EXPECT_EQ(error.code(), ENOENT);
                }
                break;
            }
            }
        }
    }
    // A device is refused before it is opened.
    EXPECT_THROW((void)FileSystem::openRegularFile(QStringLiteral("/dev/null")), UnsafeFileError);
}

// Below the folder a file is opened beneath, no folder on the way is followed: a link put in
// place of a take's Studio folder leads nowhere, while the folder itself may be reached
// through a link (a data folder moved to another disk).
TEST_F(FileSystemTest, OpenRegularFileBeneathAFolderFollowsNoFolderLinkBelowIt)
{
    const QString data = path("data");
    ASSERT_TRUE(QDir().mkpath(data + "/X.studio"));
    writePlain(data + "/X.studio/screen.mov", "ours");
    ASSERT_TRUE(QDir().mkpath(path("elsewhere")));
    writePlain(path("elsewhere/screen.mov"), "someone else's");
    ASSERT_TRUE(QFile::link(path("elsewhere"), data + "/Y.studio"));
    writePlain(data + "/Z.studio", "a file where a folder belongs");
    ASSERT_TRUE(QFile::link(data, path("moved-data")));

    EXPECT_TRUE(FileSystem::openRegularFile(data + "/X.studio/screen.mov", FileSystem::Links::refuse, data));
    EXPECT_TRUE(FileSystem::openRegularFile(path("moved-data/X.studio/screen.mov"), FileSystem::Links::refuse,
                                            path("moved-data")));
    EXPECT_THROW((void)FileSystem::openRegularFile(data + "/Y.studio/screen.mov", FileSystem::Links::refuse, data),
                 UnsafeFileError);
    EXPECT_THROW((void)FileSystem::openRegularFile(data + "/Z.studio/screen.mov", FileSystem::Links::refuse, data),
                 UnsafeFileError);
    // Without a folder to open beneath, only the name itself is checked.
    EXPECT_TRUE(FileSystem::openRegularFile(data + "/Y.studio/screen.mov"));

    EXPECT_NO_THROW(FileSystem::requireOwnFolder(data + "/X.studio"));
    EXPECT_THROW(FileSystem::requireOwnFolder(data + "/Y.studio"), UnsafeFileError);
    EXPECT_THROW(FileSystem::requireOwnFolder(data + "/Z.studio"), UnsafeFileError);
    try {
        FileSystem::requireOwnFolder(data + "/missing.studio");
        ADD_FAILURE() << "a missing folder passed";
    } catch (const UnsafeFileError&) {
        ADD_FAILURE() << "missing taken for unsafe";
    } catch (const FileError& error) {
        EXPECT_EQ(error.code(), ENOENT);
    }
}
