// Publishing as the recordings hold it: a publication and an MP4 being prepared stand in the way
// of a start and of a quit until they end, the notch hears at once of what it shows, and a
// kept take goes to the publisher when there is one.
#include "recording/RecordingPublication.h"

#include "QtPrinters.h"

#include <QCoreApplication>
#include <QCoroTask>

#include <gtest/gtest.h>

using namespace velmo;
using ActivityKind = RecordingActivity::Kind;

namespace {

struct RecordingPublisher : RecordingPublishing {
    std::vector<QUuid> published;
    QCoro::Task<> uploadToPortal(QUuid id) override
    {
        published.push_back(id);
        co_return;
    }
};

TEST(RecordingPublicationTest, APublicationAndAnMp4HoldWhatTheyMust)
{
    RecordingActivity activity;
    RecordingPublication publication(activity, nullptr);
    int statuses = 0;
    QObject::connect(&publication, &RecordingPublication::statusChanged, [&] { ++statuses; });
    const QUuid take = QUuid::createUuid();

    publication.setSharingID(take);
    EXPECT_TRUE(activity.blocksStart());
    EXPECT_TRUE(activity.holdsQuit());
    publication.setSharingID(QUuid::createUuid()); // another take: still one publication
    publication.setSharingID(std::nullopt);
    EXPECT_FALSE(activity.blocksStart() || activity.holdsQuit());

    publication.setExporting(take, true);
    publication.setExporting(take, true);
    EXPECT_EQ(publication.exportingIDs(), std::vector<QUuid>{take});
    EXPECT_FALSE(activity.blocksStart()) << "a take may start while an MP4 is prepared";
    EXPECT_TRUE(activity.holdsQuit());
    publication.setExporting(take, false);
    EXPECT_FALSE(activity.holdsQuit());

    publication.setProcessingID(take);
    publication.setUploading(true);
    publication.setProcessingProgress(0.5);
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
}

} // namespace
