// A take one of whose own files is no regular file Velmo made (a link to a movie elsewhere, a
// FIFO), met as the user opens the Studio, saves it, reviews the take or prepares its MP4:
// nothing is read through it nor waited on, the take stays listed with its entry whole, and
// the page names the take and, on a line of its own, the folder that holds its files.
#include "recording/RecordingController.h"
#include "recording/RecordingError.h"
#include "recording/RecordingLibrary.h"
#include "recording/RecordingMediaServices.h"
#include "recording/RecordingReviewText.h"
#include "recording/RecordingStudioSession.h"

#include "common/UuidText.h"
#include "media/MediaJobs.h"
#include "platform/FileSystem.h"

#include "FakeClock.h"
#include "FakeRecordingAccount.h"
#include "FakeScheduler.h"
#include "QtPrinters.h"
#include "UnscriptedMediaServices.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace velmo;
using namespace velmo::test;

namespace {

const QString title = QStringLiteral("Quarterly walkthrough");

// The saved project of a take: its Studio folder and the screen source it names there.
struct FolderDraft : StudioDraft {
    QString folder;
    bool changes = false;
    bool hasChanges() const override { return changes; }
    void write(const QString&, const VelmoRecording&) const override {}
    QString directory() const override { return folder; }
    double duration() const override { return 3; }
    std::shared_ptr<const StudioDraft> withCameraCorner(const QString&) const override
    {
        return std::make_shared<FolderDraft>(*this);
    }
    void validate() const override {}
    QByteArray projectText() const override
    {
        return QByteArrayLiteral(R"({"sourceFilename":"screen.mov","cameraFilename":"camera.mov"})");
    }
    void save() const override {}
};

// The Studio's projects as far as opening them goes: load reads "project.json" as the Studio
// does (a regular file of the take's own only), the draft is the saved project.
struct FolderProjects : RecordingStudioProjects {
    std::shared_ptr<const StudioDraft> load(const QString& capturePath) override
    {
        const QString folder = RecordingLibrary::studioDirectory(capturePath);
        FileSystem::real().readFile(folder + QStringLiteral("/project.json"));
        auto draft = std::make_shared<FolderDraft>();
        draft->folder = folder;
        return draft;
    }
    std::shared_ptr<const StudioDraft> applyDraft(const StudioDraft& saved, const std::optional<QByteArray>&,
                                                  const VelmoRecording&, const QString&) override
    {
        auto draft = std::make_shared<FolderDraft>(dynamic_cast<const FolderDraft&>(saved));
        draft->changes = true;
        return draft;
    }
    bool hasProject(const QString&, const VelmoRecording&) override { return true; }
};

struct FailingPublisher final : RecordingPublishing {
    QCoro::Task<RecordingPublicationOutcome> publish(QUuid) override { co_return RecordingPublicationOutcome{}; }
    QCoro::Task<> prepareMP4(QUuid) override
    {
        // As the media services hand the refusal back: its sentence only.
        throw RecordingError(QString::fromUtf8(UnsafeFileError(QStringLiteral("/x")).what()));
        co_return;
    }
};

class RecordingUnsafeFilesTest : public ::testing::Test {
public:
    void SetUp() override
    {
        recordings = dir.path() + QStringLiteral("/recordings");
        ASSERT_TRUE(QDir().mkpath(recordings));
        outside = dir.path() + QStringLiteral("/elsewhere.mov");
        write(outside, "pictures from elsewhere");
        controller = RecordingController::make(recordings, account, true,
                                               {.clock = &clock,
                                                .scheduler = &scheduler,
                                                .publisher = std::make_shared<FailingPublisher>(),
                                                .mediaJobs = &jobs,
                                                .media = &media,
                                                .studioProjects = std::make_shared<FolderProjects>(),
                                                .renderStudio = [this](std::shared_ptr<const StudioDraft>,
                                                                       QString destination,
                                                                       std::function<void(double)>) -> QCoro::Task<> {
                                                    ++renders;
                                                    if (renderRefuses)
                                                        throw RecordingError(QString::fromUtf8(
                                                            UnsafeFileError(QStringLiteral("/x")).what()));
                                                    write(destination, "rendered");
                                                    co_return;
                                                }});

        addTake();
    }
    // A take of the library with its movie and a Studio folder holding its project and screen
    // source; the one the test looks at.
    void addTake()
    {
        VelmoRecording entry;
        entry.id = QUuid::createUuid();
        entry.title = title;
        entry.filename = uuidText(entry.id) + QStringLiteral(".capture.mov");
        entry.duration = 3;
        entry.isRecoverable = false;
        entry.localShareURL = QStringLiteral("https://example.com/watch/1");
        entry.localShareExpiry = QStringLiteral("2030-01-01T00:00:00Z");
        id = entry.id;
        controller->library().recordings.push_back(entry);
        kept = entry;
        movie = controller->library().pathOf(entry.filename);
        studio = RecordingLibrary::studioDirectory(movie);
        write(movie, "the take");
        ASSERT_TRUE(QDir().mkpath(studio));
        write(studio + QStringLiteral("/project.json"), "{}");
        write(studio + QStringLiteral("/screen.mov"), "the screen");
    }
    void TearDown() override { jobs.shutdown(); }

    static void write(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    static void replaceWithLink(const QString& path, const QString& target)
    {
        QDir().remove(path);
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()), 0);
    }
    static void replaceWithFifo(const QString& path)
    {
        QFile::remove(path);
        ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    }
    QString setAside(const QString& folder) const
    {
        return RecordingLibrary::withFolder(RecordingLibrary::unsafeFilesMessage(title), folder);
    }
    // The take is listed as it was, and nothing it points to was touched.
    void expectKept()
    {
        const VelmoRecording* entry = controller->library().find(id);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(*entry, kept);
        QFile elsewhere(outside);
        ASSERT_TRUE(elsewhere.open(QIODevice::ReadOnly));
        EXPECT_EQ(elsewhere.readAll(), QByteArrayLiteral("pictures from elsewhere"));
        EXPECT_FALSE(QFile::exists(controller->library().preparedFile(movie))) << "no MP4 was made";
    }
    void settle()
    {
        for (int turn = 0; turn < 5; ++turn)
            QCoreApplication::processEvents();
    }

    QTemporaryDir dir;
    QString recordings, outside, movie, studio;
    FakeClock clock;
    FakeScheduler scheduler{clock};
    FakeRecordingAccount account;
    UnscriptedMediaServices media;
    MediaJobs jobs{MediaJobs::Limits{.running = 1, .threadsPerJob = 1}};
    std::unique_ptr<RecordingController> controller;
    QUuid id;
    VelmoRecording kept;
    int renders = 0;
    bool renderRefuses = false;
};

TEST_F(RecordingUnsafeFilesTest, TheStudioDoesNotOpenOnAFileThatIsNotTheTakesOwn)
{
    struct Case {
        const char* what;
        std::function<void(RecordingUnsafeFilesTest&)> plant;
        // The folder the sentence names: the Studio folder, or the recordings folder when the
        // Studio folder itself is the link.
        bool namesRecordings;
    };
    const std::vector<Case> cases = {
        {"a linked screen source", [](auto& t) { replaceWithLink(t.studio + "/screen.mov", t.outside); }, false},
        {"a FIFO screen source", [](auto& t) { replaceWithFifo(t.studio + "/screen.mov"); }, false},
        {"a linked camera source", [](auto& t) { replaceWithLink(t.studio + "/camera.mov", t.outside); }, false},
        {"a FIFO project", [](auto& t) { replaceWithFifo(t.studio + "/project.json"); }, false},
        {"a linked Studio folder",
         [](auto& t) {
             const QString real = t.dir.path() + "/" + uuidText(t.id) + ".studio";
             ASSERT_TRUE(QDir().rename(t.studio, real));
             replaceWithLink(t.studio, real);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        addTake();
        controller->status().setError(std::nullopt);
        controller->library().setAside.clear();
        c.plant(*this);
        controller->studio().edit(id);
        EXPECT_EQ(controller->studio().editingID(), std::nullopt);
        const QString folder = c.namesRecordings ? recordings : studio;
        EXPECT_EQ(controller->status().error(), RecordingStudioText::openPrefix() + setAside(folder));
        ASSERT_EQ(controller->library().setAside.size(), 1u);
        EXPECT_EQ(controller->library().setAside[0].id, id);
        EXPECT_EQ(controller->library().setAside[0].title, title);
        expectKept();
    }
}

TEST_F(RecordingUnsafeFilesTest, ASaveRefusedForASourceSetsTheTakeAsideAndCommitsNothing)
{
    controller->studio().edit(id);
    ASSERT_EQ(controller->studio().editingID(), id) << controller->status().error().value_or(QString()).toStdString();
    // A link put in the source's place while the editor is open: the render refuses it.
    replaceWithLink(studio + QStringLiteral("/screen.mov"), outside);
    renderRefuses = true;
    controller->studio().save();
    for (int turn = 0; turn < 50 && controller->studio().rendering(); ++turn)
        settle();
    ASSERT_FALSE(controller->studio().rendering());
    EXPECT_EQ(renders, 1);
    EXPECT_EQ(controller->studio().error(), RecordingStudioText::savePrefix() + setAside(studio));
    EXPECT_EQ(controller->studio().editingID(), id) << "the session stays open with its edits";
    expectKept();
}

TEST_F(RecordingUnsafeFilesTest, TheReviewAndThePreparationNameTheTakeAndItsFolder)
{
    // A FIFO under the movie's name: never opened, and never called gone.
    replaceWithFifo(movie);
    controller->review().previewLocal(id);
    EXPECT_EQ(controller->cloudRecordings().previewError(), RecordingReviewText::notAMovie);
    EXPECT_EQ(controller->status().error(), setAside(recordings));
    expectKept();

    controller->status().setError(std::nullopt);
    QCoro::waitFor(controller->review().prepareLocalPreview(id));
    EXPECT_EQ(controller->status().error(), RecordingReviewText::preparePrefix + setAside(recordings));
    ASSERT_EQ(controller->library().setAside.size(), 1u) << "one note for the take, however often it is met";
    expectKept();
}

TEST_F(RecordingUnsafeFilesTest, OnlyTheRefusalOfSuchAFileCounts)
{
    const QString refused = QString::fromUtf8(UnsafeFileError(QStringLiteral("/x")).what());
    EXPECT_TRUE(RecordingLibrary::isUnsafeFileSentence(refused));
    EXPECT_TRUE(RecordingLibrary::isUnsafeFileFailure(UnsafeFileError(QStringLiteral("/x"))));
    EXPECT_TRUE(RecordingLibrary::isUnsafeFileFailure(RecordingError(refused)));
    EXPECT_FALSE(RecordingLibrary::isUnsafeFileFailure(FileError(QStringLiteral("open: No such file"))));
    EXPECT_FALSE(RecordingLibrary::isUnsafeFileFailure(RecordingError(QStringLiteral("The render failed."))));
    // The sentence says what happened without a path or the system's words.
    const QString sentence = RecordingLibrary::unsafeFilesMessage(title);
    EXPECT_FALSE(sentence.contains(u'/'));
    EXPECT_FALSE(sentence.contains(u'\n'));
    EXPECT_TRUE(sentence.startsWith(QChar(0x201C) + title + QChar(0x201D)));
}

} // namespace
