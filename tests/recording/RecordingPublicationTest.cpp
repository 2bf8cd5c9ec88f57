// Publishing as the recordings hold it: a publication and an MP4 being prepared stand in the way
// of a start and of a quit until they end, the notch hears at once of what it shows, and a
// kept take goes to the publisher when there is one.
#include "recording/RecordingPublication.h"

#include "FakeClock.h"
#include "FakeRecordingAccount.h"
#include "FaultyFileSystem.h"
#include "QtPrinters.h"
#include "media/MediaJobs.h"
#include "recording/RecordingCloudLibrary.h"
#include "recording/RecordingLibrary.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmo;
using ActivityKind = RecordingActivity::Kind;

namespace {

struct RecordingPublisher : RecordingPublishing {
    std::vector<QUuid> published;
    QCoro::Task<RecordingPublicationOutcome> publish(QUuid id) override
    {
        published.push_back(id);
        co_return RecordingPublicationOutcome{.uploading = true};
    }
};

TEST(RecordingPublicationTest, APublicationAndAnMp4HoldWhatTheyMust)
{
    RecordingActivity activity;
    RecordingPublication publication(activity, nullptr);
    int statuses = 0;
    QObject::connect(&publication, &RecordingPublication::statusChanged, [&] { ++statuses; });
    const QUuid take = QUuid::createUuid();

    publication.apply({.sharingID = take});
    EXPECT_TRUE(activity.blocksStart());
    EXPECT_TRUE(activity.holdsQuit());
    publication.apply({.sharingID = QUuid::createUuid()}); // another take: still one publication
    publication.apply({.sharingID = std::nullopt});
    EXPECT_FALSE(activity.blocksStart() || activity.holdsQuit());

    publication.apply({.exporting = std::pair(take, true)});
    publication.apply({.exporting = std::pair(take, true)});
    EXPECT_EQ(publication.exportingIDs(), std::vector<QUuid>{take});
    EXPECT_FALSE(activity.blocksStart()) << "a take may start while an MP4 is prepared";
    EXPECT_TRUE(activity.holdsQuit());
    publication.apply({.exporting = std::pair(take, false)});
    EXPECT_FALSE(activity.holdsQuit());

    publication.apply({.processingID = take});
    publication.apply({.uploading = true});
    publication.apply({.processingProgress = 0.5});
    EXPECT_EQ(statuses, 5) << "the notch hears of sharing, processing and uploading at once, never of progress";
}

TEST(RecordingPublicationTest, AKeptTakeGoesToThePublisherWhenThereIsOne)
{
    RecordingActivity activity;
    RecordingPublication none(activity, nullptr);
    QCoro::waitFor(none.publish(QUuid::createUuid())); // stays a local recovery copy

    auto publisher = std::make_shared<RecordingPublisher>();
    RecordingPublication publication(activity, publisher);
    const QUuid take = QUuid::createUuid();
    QCoro::waitFor(publication.publish(take));
    EXPECT_EQ(publisher->published, std::vector<QUuid>{take});
    EXPECT_TRUE(publication.uploading()) << "what the publisher returned is applied";
}

// The page around a publication, noting in order what reaches it.
struct NotedPage final : RecordingPublication::Host {
    explicit NotedPage(const QString& folder) : recordings(folder, files, clock) {}
    RecordingAccount& account() override { return signedIn; }
    RecordingLibrary& library() override { return recordings; }
    RecordingCloudLibrary& cloudLibrary() override { return cloud; }
    bool studioRendering() const override { return false; }
    bool studioEditing() const override { return false; }
    bool isIdle() const override { return true; }
    MediaJobs& mediaJobs() override { return jobs; }
    RecordingMediaServices* media() override { return nullptr; }
    void setError(std::optional<QString> text) override
    {
        noted.push_back(QStringLiteral("error ") + text.value_or("-"));
    }
    void setMessage(std::optional<QString> text) override
    {
        noted.push_back(QStringLiteral("message ") + text.value_or("-"));
    }
    void closePreview() override { noted.push_back(QStringLiteral("close")); }
    void play(const QString& path, const QString&) override { noted.push_back(QStringLiteral("play ") + path); }
    QCoro::Task<> reloadCloudLibrary() override { co_return; }
    void libraryChanged() override { noted.push_back(QStringLiteral("library")); }

    test::FaultyFileSystem files;
    test::FakeClock clock;
    test::FakeRecordingAccount signedIn;
    RecordingLibrary recordings;
    RecordingCloudLibrary cloud{signedIn, nullptr};
    MediaJobs jobs;
    QStringList noted;
};

// A publication's end is applied with everything it changed elsewhere in place before its hold
// goes, since a quit waiting for that hold may end the program at once; a library write that
// fails shows its own sentence, keeps the entry in memory, or is thrown to the step that asked.
TEST(RecordingPublicationTest, AnOutcomeLetsGoOfItsHoldsOnlyOnceTheRestIsInPlace)
{
    QTemporaryDir dir;
    NotedPage page(dir.path());
    VelmoRecording take;
    take.id = QUuid::createUuid();
    take.title = QStringLiteral("A take");
    take.filename = QStringLiteral("take.mp4");
    page.recordings.recordings.push_back(take);
    RecordingActivity activity;
    RecordingPublication publication(activity, nullptr);
    publication.attach(page);
    QObject::connect(&activity, &RecordingActivity::released,
                     [&] { page.noted.push_back(QStringLiteral("released")); });

    publication.apply({.sharingID = take.id, .uploading = true});
    VelmoRecording confirmed = take;
    confirmed.cloudPublicationConfirmed = true;
    RecordingPublicationOutcome end{.sharingID = std::nullopt, .uploading = false, .message = QStringLiteral("Saved.")};
    end.write = {.entries = {confirmed}, .removeFilesOf = take.id};
    publication.apply(std::move(end));
    EXPECT_EQ(page.noted, (QStringList{"message Saved.", "library", "released"}));
    EXPECT_FALSE(publication.sharingID() || publication.uploading());
    EXPECT_TRUE(page.recordings.find(take.id)->cloudPublicationConfirmed.value_or(false));

    page.files.failOn(test::FaultyFileSystem::Operation::writeAtomically, QStringLiteral("recordings"));
    page.noted.clear();
    VelmoRecording renamed = take;
    renamed.title = QStringLiteral("Renamed");
    RecordingPublicationOutcome shown;
    shown.write = {.entries = {renamed}, .failure = QStringLiteral("Not saved."), .done = QStringLiteral("Saved.")};
    publication.apply(std::move(shown));
    EXPECT_EQ(page.noted, (QStringList{"error Not saved.", "library"}));
    EXPECT_EQ(page.recordings.find(take.id)->title, QStringLiteral("Renamed")) << "kept in memory";

    page.noted.clear();
    RecordingPublicationOutcome thrown;
    thrown.write = {.entries = {take}, .throwsFailure = true};
    EXPECT_ANY_THROW(publication.apply(std::move(thrown)));
    EXPECT_TRUE(page.noted.isEmpty()) << "the step says what its failure means";
}

} // namespace
