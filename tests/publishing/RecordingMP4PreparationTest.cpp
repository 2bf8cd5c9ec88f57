// A kept take's share-ready MP4 made in place of its capture, on a scripted conversion: what
// the library, the files and the processing state show before, during and after.
#include "publishing/RecordingMP4Preparation.h"
#include "publishing/PublishingServices.h"

#include "common/AsyncOutcome.h"
#include "common/Json.h"
#include "common/UuidText.h"
#include "media/MediaJobs.h"
#include "platform/FileSystem.h"
#include "recording/RecordingController.h"
#include "recording/RecordingError.h"
#include "recording/RecordingMediaServices.h"
#include "recording/RecordingShareText.h"

#include "FakeRecordingAccount.h"
#include "UnscriptedMediaServices.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>
#include <mutex>
#include <semaphore>

using namespace velmo;

namespace {

// The capture module's conversion as a test scripts it: it writes the destination, reports the
// given fractions, waits until released when asked, and answers with the given outcome.
struct ScriptedMedia final : test::UnscriptedMediaServices {
    // Reported in this order, which may run backwards so that the shown progress can be tested.
    std::vector<double> fractions;
    // 9.5 seconds differs from the 10 that kept takes start with, so a test can see that the new
    // length was stored.
    MediaOutcome<double> answer = MediaOutcome<double>::success(9.5);
    bool hold = false;
    // Starts at zero, so a held conversion blocks until a test or TearDown releases it.
    std::binary_semaphore release{0};
    std::mutex mutex;
    // One entry for each conversion started, so its size also tells how often the conversion ran.
    std::vector<bool> requiredStudio;

    // The destination is written whatever the answer will be. A failing or cancelled conversion
    // thus leaves a file behind, and the tests can check that the preparation clears it away.
    MediaOutcome<double> makeMP4(const QString&, const QString& destination, bool requirePostProcessing,
                                 std::stop_token, const MediaProgress& progress) override
    {
        {
            const std::lock_guard lock(mutex);
            requiredStudio.push_back(requirePostProcessing);
        }
        QFile file(destination);
        if (file.open(QIODevice::WriteOnly))
            file.write("the share-ready movie");
        // Closed before any progress is reported, so the whole content is in the file while the
        // conversion is held.
        file.close();
        for (const double fraction : fractions)
            progress(fraction);
        if (hold)
            release.acquire();
        return answer;
    }
};

// Builds a real controller over a temporary folder and replaces only the conversion and the
// account, so the library, the files and the processing state are the real ones.
class Preparation : public ::testing::Test {
public:
    void SetUp() override
    {
        folder = dir.path() + QStringLiteral("/recordings");
        PublishingServices publishing = PublishingServices::make();
        // The controller is handed plain pointers to the jobs and the media, which stay owned by
        // the fixture.
        controller = RecordingController::make(
            folder, account, true, {.publisher = publishing.publisher, .mediaJobs = &jobs, .media = &media});
    }
    void TearDown() override
    {
        // A test that ended early may have left a conversion waiting; it has to be let go before
        // the jobs are shut down.
        media.release.release();
        jobs.shutdown();
    }

    // A kept take in the library, with its capture movie.
    QUuid keep(std::optional<bool> effects = std::nullopt, QString filename = {})
    {
        const QUuid id = QUuid::createUuid();
        VelmoRecording entry;
        entry.id = id;
        entry.title = QStringLiteral("A take");
        // The name decides whether there is anything to prepare: by default a capture named after
        // the id, otherwise the name passed in.
        entry.filename = filename.isEmpty() ? uuidText(id) + QStringLiteral(".capture.mov") : filename;
        entry.duration = 10;
        entry.isRecoverable = true;
        entry.effectsAppliedAfterRecording = effects;
        controller->library().recordings.push_back(entry);
        // Written out at once, so the library file on disk knows the take before a preparation
        // changes it.
        controller->library().persist();
        QFile capture(inFolder(entry.filename));
        EXPECT_TRUE(capture.open(QIODevice::WriteOnly));
        capture.write("the capture");
        return id;
    }

    QString inFolder(const QString& name) const { return folder + QLatin1Char('/') + name; }
    // Refers into the library, so the take must be there, and the reference must not be kept
    // across a change to the list.
    const VelmoRecording& entry(const QUuid& id) const { return *controller->library().find(id); }
    // Read back from the disk, to show that a change was saved and not merely made in memory.
    std::vector<VelmoRecording> libraryFile() const
    {
        return recordingsFromJson(
            json::parse(FileSystem::real().readFile(inFolder(QStringLiteral("recordings.json")))));
    }
    QStringList temporaries() const
    {
        // The temporary names begin with a dot, so without the Hidden filter the list would be
        // empty on systems that hide such files, whatever was left behind.
        return QDir(folder).entryList({QStringLiteral(".*.prepared-*.mp4")}, QDir::Files | QDir::Hidden);
    }

    // A preparation of the take, its outcome set once it ends.
    QCoro::Task<> preparing(QUuid id, std::optional<Outcome<void>>& ended)
    {
        // A failure is stored as an outcome instead of being thrown, so a detached run can be
        // examined later. The optional is held by reference and must outlive the run.
        ended = co_await awaitOutcome(controller->publication().prepareMP4(id));
    }
    // Runs a preparation to its end, with its failure if any.
    Outcome<void> prepare(const QUuid& id)
    {
        std::optional<Outcome<void>> ended;
        // Keeps the event loop going until the preparation ends and has no time limit, so the
        // conversion must not be held when this one reaches it.
        QCoro::waitFor(preparing(id, ended));
        return *ended;
    }

    QTemporaryDir dir;
    QString folder;
    test::FakeRecordingAccount account;
    MediaJobs jobs{{.running = 2, .threadsPerJob = 1}};
    ScriptedMedia media;
    // Declared last and therefore destroyed first, while the jobs and the media it points to still
    // exist.
    std::unique_ptr<RecordingController> controller;
};

// Needs a failed outcome, because a null exception cannot be rethrown. A cancellation is no
// RecordingError and comes out as another failure.
QString sentenceOf(const Outcome<void>& outcome)
{
    try {
        std::rethrow_exception(outcome.error());
    } catch (const RecordingError& error) {
        return error.errorDescription();
    } catch (...) {
        return QStringLiteral("another failure");
    }
}

} // namespace

TEST(RecordingMP4PreparationProgress, NeverMovesBackwardsNorPastTheEnd)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::optional<double> shown;
    std::vector<std::optional<double>> seen;
    // Step by step: 0.4 is shown, 0.3 would go back and is dropped, 0.9 is shown, NaN changes
    // nothing, and 1.2 is cut to 1.
    for (const double reported : {0.4, 0.3, 0.9, nan, 1.2}) {
        shown = RecordingMP4Preparation::advanced(shown, reported);
        seen.push_back(shown);
    }
    EXPECT_EQ(seen, (std::vector<std::optional<double>>{0.4, 0.4, 0.9, 0.9, 1.0}));
    // With nothing shown yet, a negative report becomes 0, while NaN still shows nothing.
    EXPECT_EQ(RecordingMP4Preparation::advanced(std::nullopt, -0.5), 0.0);
    EXPECT_EQ(RecordingMP4Preparation::advanced(std::nullopt, nan), std::nullopt);
}

TEST_F(Preparation, TheMP4TakesTheCapturesPlaceAndTheCaptureGoesOnceTheLibrarySaysSo)
{
    const QUuid id = keep();
    // An older preparation's MP4 is replaced.
    QFile older(inFolder(uuidText(id) + QStringLiteral(".mp4")));
    ASSERT_TRUE(older.open(QIODevice::WriteOnly));
    older.write("older");
    older.close();
    media.fractions = {0.4, 0.3, 0.9};
    media.hold = true;
    std::optional<Outcome<void>> ended;
    // Runs until the preparation first waits and then returns, so the checks right after it show
    // that the take is marked before any conversion has finished.
    startDetached(preparing(id, ended));

    // While it runs: the take is processed, with its progress never going back, and it holds
    // the quit; a second preparation of it is refused.
    EXPECT_EQ(controller->publication().processingID(), id);
    EXPECT_TRUE(controller->hasPendingOperation());
    // The conversion runs on another thread, so its progress is waited for. 0.9 is the last
    // fraction, after which the conversion is held.
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->publication().processingProgress() == 0.9; }, 10000));
    const Outcome<void> second = prepare(id);
    EXPECT_EQ(sentenceOf(second), RecordingShareText::alreadyPreparing);
    // The refused attempt must not clear the state that belongs to the running one.
    EXPECT_EQ(controller->publication().processingID(), id);

    media.release.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.has_value(); }, 10000));
    EXPECT_TRUE(*ended);
    EXPECT_EQ(entry(id).filename, uuidText(id) + QStringLiteral(".mp4"));
    EXPECT_FALSE(entry(id).isRecoverable);
    EXPECT_EQ(entry(id).duration, 9.5);
    // The library on disk has to name the MP4 before the capture may go; otherwise a crash in
    // between would leave an entry without its movie.
    EXPECT_EQ(libraryFile().front().filename, uuidText(id) + QStringLiteral(".mp4"));
    EXPECT_FALSE(QFile::exists(inFolder(uuidText(id) + QStringLiteral(".capture.mov"))));
    QFile prepared(inFolder(uuidText(id) + QStringLiteral(".mp4")));
    ASSERT_TRUE(prepared.open(QIODevice::ReadOnly));
    EXPECT_EQ(prepared.readAll(), QByteArray("the share-ready movie"));
    EXPECT_EQ(temporaries(), QStringList());
    EXPECT_EQ(controller->publication().processingID(), std::nullopt);
    EXPECT_EQ(controller->publication().processingProgress(), std::nullopt);
    EXPECT_TRUE(controller->publication().exportingIDs().empty());
    // A single conversion although two were asked for, and no effects required because the take
    // has none recorded.
    EXPECT_EQ(media.requiredStudio, std::vector<bool>{false});

    // Now an MP4: nothing more to do.
    EXPECT_TRUE(prepare(id));
    EXPECT_EQ(media.requiredStudio.size(), 1u);
}

TEST_F(Preparation, NothingHappensForATakeThatIsNotThereOrIsNoCapture)
{
    // The entry differs from a capture in its file name alone, so the name is what rules it out.
    const QUuid mp4 = keep(std::nullopt, uuidText(QUuid::createUuid()) + QStringLiteral(".mp4"));
    EXPECT_TRUE(prepare(mp4));
    // An id the library does not know ends as a success with nothing done, not as a failure.
    EXPECT_TRUE(prepare(QUuid::createUuid()));
    EXPECT_TRUE(media.requiredStudio.empty());
    EXPECT_EQ(controller->publication().processingID(), std::nullopt);
}

TEST_F(Preparation, AFailedConversionKeepsTheCaptureAndItsEntry)
{
    struct Case {
        const char* name;
        MediaOutcome<double> answer;
        QString sentence;
    };
    // A sentence from the conversion is passed on, a failure without one gets the general export
    // sentence, and a cancellation stays a cancellation.
    const Case cases[] = {
        {"the conversion's sentence", MediaOutcome<double>::failure(RecordingShareText::exceedsSharingLimit),
         RecordingShareText::exceedsSharingLimit},
        {"a failure without a sentence", MediaOutcome<double>::failure(QString()), RecordingShareText::exportFailed},
        {"a cancelled conversion", MediaOutcome<double>::stopped(), QStringLiteral("another failure")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new take for each case, so the files and flags checked below were not touched by an
        // earlier one.
        const QUuid id = keep();
        media.answer = c.answer;
        const Outcome<void> prepared = prepare(id);
        ASSERT_FALSE(prepared);
        EXPECT_EQ(sentenceOf(prepared), c.sentence);
        EXPECT_EQ(entry(id).filename, uuidText(id) + QStringLiteral(".capture.mov"));
        EXPECT_TRUE(entry(id).isRecoverable);
        EXPECT_TRUE(QFile::exists(inFolder(uuidText(id) + QStringLiteral(".capture.mov"))));
        EXPECT_FALSE(QFile::exists(inFolder(uuidText(id) + QStringLiteral(".mp4"))));
        // The scripted conversion did write its file before failing, so an empty list means that
        // it was removed.
        EXPECT_EQ(temporaries(), QStringList());
        EXPECT_EQ(controller->publication().processingID(), std::nullopt);
        EXPECT_TRUE(controller->publication().exportingIDs().empty());
    }
}

TEST_F(Preparation, ATakeDeletedMeanwhileGetsNoFileAndALengthThatIsNoNumberKeepsTheOldOne)
{
    const QUuid gone = keep();
    media.hold = true;
    std::optional<Outcome<void>> ended;
    startDetached(preparing(gone, ended));
    // The take must vanish while its conversion is under way, so the test waits until the
    // conversion has been called.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !media.requiredStudio.empty(); }, 10000));
    controller->library().recordings.clear();
    media.release.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.has_value(); }, 10000));
    // A take deleted in the meantime is no error: the result is dropped and the preparation ends
    // well.
    EXPECT_TRUE(*ended);
    EXPECT_FALSE(QFile::exists(inFolder(uuidText(gone) + QStringLiteral(".mp4"))));
    EXPECT_EQ(temporaries(), QStringList());

    // Without this the next conversion would wait for a release that never comes.
    media.hold = false;
    media.answer = MediaOutcome<double>::success(std::numeric_limits<double>::quiet_NaN());
    const QUuid kept = keep(true);
    EXPECT_TRUE(prepare(kept));
    // NaN cannot be a length, so the 10 seconds from the capture stay, though the MP4 itself is
    // accepted.
    EXPECT_EQ(entry(kept).duration, 10);
    // The take was kept with its effects still to come, and that flag reaches the conversion as a
    // requirement.
    EXPECT_EQ(media.requiredStudio.back(), true);
}

TEST_F(Preparation, ATakeWhoseEffectsComeAfterwardsShowsItsProgressFromZero)
{
    const QUuid id = keep(true);
    media.hold = true;
    std::optional<Outcome<void>> ended;
    startDetached(preparing(id, ended));
    // No fractions are scripted, so this 0 is set by the preparation itself and not reported by
    // the conversion.
    EXPECT_EQ(controller->publication().processingProgress(), 0.0);
    media.release.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.has_value(); }, 10000));
}
