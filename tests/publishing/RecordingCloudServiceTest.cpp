// The cloud's recordings function and storage as the service meets them: against the fake
// backend on 127.0.0.1 for the exchanges, and as tables without a server for the address rule,
// the publication check and the expiry label.
#include "publishing/RecordingCloudService.h"
#include "publishing/RecordingCloudText.h"

#include "cloud/VelmoCloudError.h"
#include "common/InternetDate.h"
#include "platform/HttpTransport.h"
#include "recording/RecordingError.h"

#include "FakeCloudBackend.h"
#include "QtPrinters.h"
#include "TaskOutcome.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <stop_token>

using namespace velmo;
using namespace velmo::test;
using Fault = FakeCloudBackend::RecordingFault;

namespace {

// For an https base the port may differ (8443 passes), while for the loopback base it counts as
// well: 5001 is refused where the base has 5000, and so is the name localhost for 127.0.0.1.
TEST(RecordingStorageAddress, FollowsTheBackendsSchemeHostAndPathAsTheLoopbackRuleAllows)
{
    // Uploading and playing have a path prefix each, and the caller names the one it expects, so
    // an address signed for playing is no upload destination even on the right host.
    const char* upload = RecordingCloudService::uploadPathPrefix;
    const QUrl https(QStringLiteral("https://abc.supabase.co"));
    const QUrl loopback(QStringLiteral("http://127.0.0.1:5000"));
    // The query is part of the accepted rows on purpose: a signed address carries its token there,
    // and the prefix check must not stumble over it.
    const QString path = QStringLiteral("/storage/v1/object/upload/sign/velmo-recordings/u/x.mp4?token=t");
    struct Case {
        QUrl base;
        QString address;
        bool accepted;
    };
    // Each refused row departs from the rule in one respect: scheme, host, port, user information,
    // path kind or bucket, or it has no address at all. The host that merely begins with the
    // base's host is there because a comparison by leading text would let it pass.
    const Case cases[] = {
        {https, QStringLiteral("https://abc.supabase.co") + path, true},
        {https, QStringLiteral("https://abc.supabase.co:8443") + path, true},
        {https, QStringLiteral("http://abc.supabase.co") + path, false},
        {https, QStringLiteral("https://evil.example") + path, false},
        {https, QStringLiteral("https://abc.supabase.co.evil.example") + path, false},
        {https, QStringLiteral("https://user:pw@abc.supabase.co") + path, false},
        {https, QStringLiteral("https://user@abc.supabase.co") + path, false},
        {https, QStringLiteral("https://abc.supabase.co/storage/v1/object/sign/velmo-recordings/u/x.mp4"), false},
        {https, QStringLiteral("https://abc.supabase.co/storage/v1/object/upload/sign/other/x.mp4"), false},
        {https, QString(), false},
        {loopback, QStringLiteral("http://127.0.0.1:5000") + path, true},
        {loopback, QStringLiteral("http://127.0.0.1:5001") + path, false},
        {loopback, QStringLiteral("https://127.0.0.1:5000") + path, false},
        {loopback, QStringLiteral("http://localhost:5000") + path, false},
        {loopback, QStringLiteral("http://u:p@127.0.0.1:5000") + path, false},
        // An http base that is not loopback hands out nothing usable over http.
        {QUrl(QStringLiteral("http://abc.supabase.co")), QStringLiteral("http://abc.supabase.co") + path, false},
    };
    // The base and the address are printed with a failure because the loop gives no other hint of
    // which row it was.
    for (const Case& c : cases)
        EXPECT_EQ(RecordingCloudService::isStorageAddress(QUrl(c.address), c.base, upload), c.accepted)
            << c.base.toString().toStdString() << " " << c.address.toStdString();
    // The same function under the other prefix: the playback path passes, and the upload path that
    // passed above is now refused.
    EXPECT_TRUE(RecordingCloudService::isStorageAddress(
        QUrl(QStringLiteral("https://abc.supabase.co/storage/v1/object/sign/velmo-recordings/x.mp4")), https,
        RecordingCloudService::playbackPathPrefix));
    EXPECT_FALSE(RecordingCloudService::isStorageAddress(QUrl(QStringLiteral("https://abc.supabase.co") + path), https,
                                                         RecordingCloudService::playbackPathPrefix));
}

// Starts from one publication that passes and spoils one thing at a time, so a case that gets
// through names the very check that is gone.
TEST(PublicationCheck, AcceptsOnlyTheExactPublicationAskedFor)
{
    const QUrl website(QStringLiteral("https://velmo.example"));
    const QUuid id = QUuid::createUuid();
    // 1,800,000,000 seconds after 1970 is 2027-01-15T08:00:00Z, the expiry used below, so the
    // check runs at 07:00:00Z with an hour to spare.
    const Date now(1'800'000'000 - 3600);
    // A token of 64 lower-case characters is the accepted form; the cases below shorten it to 63
    // and turn it into upper case.
    const QString token(64, QLatin1Char('a'));
    PublishedRecording good;
    good.recording = {.id = id,
                      .expiresAt = QStringLiteral("2027-01-15T08:00:00Z"),
                      .status = QStringLiteral("ready"),
                      .bytes = 1000,
                      .mimeType = QStringLiteral("video/mp4"),
                      .shareToken = token,
                      .duration = 12.5};
    good.shareURL = QUrl(QStringLiteral("https://velmo.example/watch/") + token);
    // Were the expiry not ahead of now, the cases below could be refused for their expiry instead
    // of for what they change, and would prove nothing.
    ASSERT_LT(now, *readInternetDate(good.recording.expiresAt));

    using Change = std::function<void(PublishedRecording&)>;
    // The lambdas edit a copy in place. Near misses sit on both sides of the accepted value, such
    // as 999 and 1001 bytes for 1000, so an inequality in the check would not be enough.
    const std::pair<const char*, Change> failing[] = {
        {"another id", [](PublishedRecording& p) { p.recording.id = QUuid::createUuid(); }},
        {"no status", [](PublishedRecording& p) { p.recording.status.reset(); }},
        {"Ready", [](PublishedRecording& p) { p.recording.status = QStringLiteral("Ready"); }},
        {"bytes - 1", [](PublishedRecording& p) { p.recording.bytes = 999; }},
        {"bytes + 1", [](PublishedRecording& p) { p.recording.bytes = 1001; }},
        {"no bytes", [](PublishedRecording& p) { p.recording.bytes.reset(); }},
        {"another type", [](PublishedRecording& p) { p.recording.mimeType = QStringLiteral("video/quicktime"); }},
        {"no duration", [](PublishedRecording& p) { p.recording.duration.reset(); }},
        {"14,400.5 s", [](PublishedRecording& p) { p.recording.duration = 14400.5; }},
        {"negative", [](PublishedRecording& p) { p.recording.duration = -1; }},
        {"NaN", [](PublishedRecording& p) { p.recording.duration = std::nan(""); }},
        {"63 digits",
         [](PublishedRecording& p) {
             // The share address is rebuilt from the shorter token so that the two still agree;
             // the token's length is then the one thing left to refuse.
             p.recording.shareToken = QString(63, QLatin1Char('a'));
             p.shareURL = QUrl(QStringLiteral("https://velmo.example/watch/") + *p.recording.shareToken);
         }},
        {"upper case",
         [](PublishedRecording& p) {
             // Here too the address follows the token, which leaves the letter case as the reason
             // for the refusal.
             p.recording.shareToken = QString(64, QLatin1Char('A'));
             p.shareURL = QUrl(QStringLiteral("https://velmo.example/watch/") + *p.recording.shareToken);
         }},
        {"trailing slash",
         [&](PublishedRecording& p) {
             // The token itself stays valid. The address must equal the website's watch address to
             // the last character, not just contain the token.
             p.shareURL = QUrl(QStringLiteral("https://velmo.example/watch/") + token + '/');
         }},
        {"another host",
         [&](PublishedRecording& p) { p.shareURL = QUrl(QStringLiteral("https://evil.example/watch/") + token); }},
        {"expiry now", [](PublishedRecording& p) { p.recording.expiresAt = QStringLiteral("2027-01-15T08:00:00Z"); }},
        {"expiry not ISO", [](PublishedRecording& p) { p.recording.expiresAt = QStringLiteral("2027-01-15"); }},
    };
    // The "expiry now" row writes the expiry that the good publication already has, so what makes
    // it fail is the later time of the check, 08:00:00Z instead of 07:00:00Z.
    const Date expiryNow = *readInternetDate(QStringLiteral("2027-01-15T08:00:00Z"));
    for (const auto& [name, change] : failing) {
        // A fresh copy for each row keeps an earlier change from causing a later refusal.
        PublishedRecording changed = good;
        change(changed);
        const Date at = std::string_view(name) == "expiry now" ? expiryNow : now;
        // Caught by hand instead of with a throw assertion because the sentence is compared too:
        // each mismatch must read as unconfirmed. An exception of another type leaves the loop and
        // fails the test.
        try {
            RecordingCloudService::validatePublication(changed, id, 1000, at, website);
            ADD_FAILURE() << name << " passed";
        } catch (const RecordingError& error) {
            EXPECT_EQ(error.errorDescription(), RecordingCloudText::unconfirmed) << name;
        }
    }
    // 14,400 seconds, four hours, is the longest duration accepted; half a second more is refused
    // in the table above.
    PublishedRecording longest = good;
    longest.recording.duration = 14400;
    EXPECT_NO_THROW(RecordingCloudService::validatePublication(longest, id, 1000, now, website));
    PublishedRecording fractional = good;
    // 08:00:00.250 at +01:00 is 07:00:00.250Z, a quarter of a second after now. It passes only if
    // both the fraction and the offset are read.
    fractional.recording.expiresAt = QStringLiteral("2027-01-15T08:00:00.250+01:00");
    EXPECT_NO_THROW(RecordingCloudService::validatePublication(fractional, id, 1000, now, website));
    // One second before the expiry still passes.
    EXPECT_NO_THROW(RecordingCloudService::validatePublication(good, id, 1000, expiryNow - 1, website));
}

// Works on an entry that has nothing but an expiry, with a fixed now, so the labels do not depend
// on the clock.
TEST(CloudRecordingExpiry, RoundsMinutesUpAndReadsBothForms)
{
    const Date now(1'800'000'000);
    const auto label = [&](std::optional<QString> expiry) {
        CloudRecording entry;
        entry.expiresAt = std::move(expiry);
        return entry.expiryLabel(now);
    };
    // Gives the time that lies the given seconds from now, as text with or without milliseconds:
    // 30 becomes 2027-01-15T08:00:30Z, or 08:00:30.000Z with the fraction. Negative seconds lie in
    // the past.
    const auto at = [&](double seconds, bool fraction = false) {
        const QDateTime when =
            QDateTime::fromMSecsSinceEpoch(qint64((now.secondsSince1970() + seconds) * 1000), Qt::UTC);
        return when.toString(fraction ? Qt::ISODateWithMs : Qt::ISODate);
    };
    // An expiry that is absent and one that cannot be read give the same label, so unreadable text
    // never shows as an expired link.
    EXPECT_EQ(label(std::nullopt), QStringLiteral("Upload unfinished"));
    EXPECT_EQ(label(QStringLiteral("soon")), QStringLiteral("Upload unfinished"));
    // Half a minute counts as a whole one; rounding down would show 0 min for a link that still
    // works.
    EXPECT_EQ(label(at(30)), QStringLiteral("Expires in 1 min"));
    EXPECT_EQ(label(at(30, true)), QStringLiteral("Expires in 1 min"));
    EXPECT_EQ(label(at(7 * 60)), QStringLiteral("Expires in 7 min"));
    // 59 minutes and 1 second round up to 60 minutes before hours are split off, which gives 1h 0m
    // and not 60 min.
    EXPECT_EQ(label(at(59 * 60 + 1)), QStringLiteral("Expires in 1h 0m"));
    // Hours go on past 24 and are not turned into days.
    EXPECT_EQ(label(at(72 * 3600)), QStringLiteral("Expires in 72h 0m"));
    // 4265 minutes are 71 times 60, which is 4260, and 5 more.
    EXPECT_EQ(label(at(4265 * 60)), QStringLiteral("Expires in 71h 5m"));
    // With no time left the link already counts as expired, in line with the publication check,
    // which refuses an expiry equal to now.
    EXPECT_EQ(label(at(0)), QStringLiteral("Share link expired"));
    EXPECT_EQ(label(at(-90)), QStringLiteral("Share link expired"));
}

// The strict form wants a full date and time, an upper-case T and Z, and a zone that is either Z
// or an offset with a colon.
TEST(InternetDate, ReadsOnlyTheStrictForm)
{
    // A fraction may have one to nine digits: none after the point and ten are both refused. Days
    // and hours must exist, so February 30 and hour 24 fail, and surrounding space is not trimmed.
    const std::pair<const char*, bool> cases[] = {
        {"2024-05-01T09:30:00Z", true},
        {"2024-05-01T09:30:00.5Z", true},
        {"2024-05-01T09:30:00.123456789+02:00", true},
        {"2024-05-01T09:30:00-05:30", true},
        {"2024-05-01", false},
        {"2024-05-01T09:30:00", false},
        {"2024-05-01t09:30:00Z", false},
        {"2024-05-01 09:30:00Z", false},
        {"2024-05-01T09:30:00z", false},
        {"2024-05-01T09:30:00+0200", false},
        {"2024-05-01T09:30:00.Z", false},
        {"2024-05-01T09:30:00.1234567890Z", false},
        {"2024-02-30T09:30:00Z", false},
        {"2024-05-01T24:30:00Z", false},
        {" 2024-05-01T09:30:00Z", false},
    };
    for (const auto& [text, readable] : cases)
        EXPECT_EQ(readInternetDate(QString::fromLatin1(text)).has_value(), readable) << text;
    // 11:30:00.5 at +02:00 is 09:30:00.5Z, so both texts must give the same instant, fraction
    // included.
    EXPECT_EQ(readInternetDate(QStringLiteral("2024-05-01T11:30:00.5+02:00")),
              readInternetDate(QStringLiteral("2024-05-01T09:30:00.5Z")));
}

// Each test gets its own backend, signed-in user, service and temporary folder, so requests
// counted in one test never include those of another. Calls are started through watch and then
// waited for with a time limit.
class RecordingCloudServiceTest : public ::testing::Test {
protected:
    // The token comes from the backend's own sign-in, so the backend can tell it from a made-up
    // one, as the refusal test needs.
    RecordingCloudServiceTest()
    {
        user = FakeCloudBackend::User{QUuid::createUuid(), QStringLiteral("someone@example.com")};
        token = QString::fromStdString(backend.signIn(user)["access_token"].get<std::string>());
    }

    // A movie file of `bytes` bytes in the test's folder.
    QString movie(qint64 bytes)
    {
        // The counter gives each call a new name, so several movies in one test do not overwrite
        // each other.
        const QString path = dir.filePath(QStringLiteral("take-%1.mp4").arg(++files));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // Setting the length is enough, as the tests look at the size of a movie and not at its
        // content. Zero leaves the file empty.
        if (bytes > 0) {
            EXPECT_TRUE(file.resize(bytes));
        }
        return path;
    }

    // A new id on each call makes every take unknown to the backend. The account id is written
    // without braces and in lower case, the form in which the publish test expects to see it as
    // ownerID.
    VelmoRecording take() const
    {
        VelmoRecording recording;
        recording.id = QUuid::createUuid();
        recording.title = QStringLiteral("Recording · Jan 5, 2027 9:30 AM");
        recording.duration = 4.2;
        recording.cloudAccountID = user.id.toString(QUuid::WithoutBraces).toLower();
        return recording;
    }

    // Waits for the outcome and gives its sentence if it failed with a RecordingError. Success and
    // failures of other types both give no value, so comparing the result with a text fails for
    // them too.
    template <class T>
    std::optional<QString> sentence(const std::shared_ptr<TaskOutcome<T>>& outcome)
    {
        EXPECT_TRUE(outcome->wait(30000));
        const auto error = outcome->template errorAs<RecordingError>();
        return error ? std::optional<QString>(error->errorDescription()) : std::nullopt;
    }

    // The steps of a publication in the order of the backend's request list: the action named in
    // the body for the function, PUT for storage. Requests that are neither are left out.
    std::vector<QString> actions() const
    {
        std::vector<QString> seen;
        for (const FakeHttpRequest& request : backend.http.requests()) {
            if (request.path() == QLatin1String(FakeCloudBackend::recordingsPath))
                seen.push_back(QString::fromStdString(json::parse(request.body)["action"].get<std::string>()));
            else if (request.method == "PUT")
                seen.push_back(QStringLiteral("PUT"));
        }
        return seen;
    }

    // Uploads since the test began, not since the last call; the tests rely on the running total.
    int puts() const
    {
        int n = 0;
        for (const FakeHttpRequest& request : backend.http.requests())
            n += request.method == "PUT";
        return n;
    }

    // Declared first because the website and the service below are built from its address, and
    // members are initialised in order of declaration. It is also destroyed after the service that
    // talks to it.
    FakeCloudBackend backend;
    QUrl website = backend.url(QString());
    // The base address has a path of its own so that the publish test can show that the function
    // is still called at the host's root.
    RecordingCloudService service{VelmoCloudConfiguration{backend.url(QStringLiteral("/base/path")),
                                                          QString::fromLatin1(FakeCloudBackend::publishableKey)},
                                  website};
    FakeCloudBackend::User user;
    QString token;
    QTemporaryDir dir;
    int files = 0;
};

// Follows one publication through its three requests and checks what each carries, then repeats it
// to show what is not sent again.
TEST_F(RecordingCloudServiceTest, PublishesThroughPrepareUploadAndCompleteWithoutCredentialsAtStorage)
{
    const VelmoRecording recording = take();
    const QString file = movie(300'000);
    const auto published = watch(service.publish(recording, file, token, {}));
    ASSERT_TRUE(published->wait(30000));
    ASSERT_TRUE(published->value) << sentence(published).value_or(QString()).toStdString();
    // The order matters: prepare supplies the destination for the upload, and complete confirms an
    // object that has to be stored by then.
    EXPECT_EQ(actions(), (std::vector<QString>{"prepare", "PUT", "complete"}));
    EXPECT_EQ(backend.storageCredentialLeaks, 0);
    for (const FakeHttpRequest& request : backend.http.requests()) {
        if (request.method == "PUT") {
            EXPECT_EQ(request.header("Content-Type"), "video/mp4");
            EXPECT_EQ(request.header("Cache-Control"), "max-age=0");
            // The whole movie goes in one request body, not in parts.
            EXPECT_EQ(request.body.size(), 300'000);
        } else {
            // At the host's root, whatever path the base address has.
            EXPECT_EQ(request.path(), QLatin1String(FakeCloudBackend::recordingsPath));
            EXPECT_EQ(request.header("apikey"), FakeCloudBackend::publishableKey);
            EXPECT_EQ(request.header("Authorization"), "Bearer " + token.toUtf8());
        }
    }
    // Two bodies for three requests: the upload goes to storage and is not among the function's.
    const std::vector<Json> bodies = backend.recordingBodies();
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(bodies[0]["id"], recording.id.toString(QUuid::WithoutBraces).toLower().toStdString());
    EXPECT_EQ(bodies[0]["mimeType"], "video/mp4");
    EXPECT_EQ(bodies[0]["ownerID"], recording.cloudAccountID->toStdString());
    // The length is sent with complete, the second body.
    EXPECT_EQ(bodies[1]["duration"], 4.2);
    const PublishedRecording& answer = *published->value;
    EXPECT_EQ(answer.recording.id, recording.id);
    EXPECT_EQ(answer.shareURL.toString(),
              website.toString() + QStringLiteral("/watch/") + FakeCloudBackend::shareTokenFor(recording.id));

    // Publishing the same version again completes without sending the file twice.
    const auto again = watch(service.publish(recording, file, token, {}));
    ASSERT_TRUE(again->wait(30000));
    EXPECT_TRUE(again->value);
    EXPECT_EQ(puts(), 1);
}

// The size is judged from the local file, so a movie that cannot be shared costs no request at
// all.
TEST_F(RecordingCloudServiceTest, RefusesFilesOutsideTheSharingLimitBeforeAnyRequest)
{
    // An empty file, one byte over the limit and a missing file all end in the same sentence.
    EXPECT_EQ(sentence(watch(service.publish(take(), movie(0), token, {}))), RecordingCloudText::tooLarge);
    EXPECT_EQ(sentence(watch(service.publish(take(), movie(RecordingCloudService::sharingLimit + 1), token, {}))),
              RecordingCloudText::tooLarge);
    EXPECT_EQ(sentence(watch(service.publish(take(), dir.filePath(QStringLiteral("missing.mp4")), token, {}))),
              RecordingCloudText::tooLarge);
    // Checked before the accepted case below, which does send requests.
    EXPECT_TRUE(backend.http.requests().isEmpty());
    // Exactly the limit passes (the cloud has it already, so nothing is sent here; the
    // benchmark sends that much).
    const VelmoRecording largest = take();
    // The stored object has the same length as the local file, since the publication check
    // compares the byte count.
    backend.objects[largest.id] = QByteArray(RecordingCloudService::sharingLimit, 'x');
    Json uploaded = Json::object();
    uploaded["uploaded"] = true;
    backend.prepareAnswer = uploaded;
    const auto limit = watch(service.publish(largest, movie(RecordingCloudService::sharingLimit), token, {}));
    ASSERT_TRUE(limit->wait(60000));
    EXPECT_TRUE(limit->value);
}

// Prepare's answer decides what happens next: uploaded skips the sending, and an address is
// followed only after it has been checked against the configured backend.
TEST_F(RecordingCloudServiceTest, SkipsTheUploadWhenTheCloudHasItAndRefusesForeignDestinations)
{
    Json uploaded = Json::object();
    uploaded["uploaded"] = true;
    backend.prepareAnswer = uploaded;
    const VelmoRecording first = take();
    backend.objects[first.id] = QByteArray(1000, 'x');
    const auto skipped = watch(service.publish(first, movie(1000), token, {}));
    ASSERT_TRUE(skipped->wait(30000));
    EXPECT_TRUE(skipped->value);
    EXPECT_EQ(puts(), 0);

    const QString port = QString::number(backend.http.port());
    const QString path = QStringLiteral("/storage/v1/object/upload/sign/velmo-recordings/x.mp4");
    // Most of these keep the backend's real port or host, so a single difference has to be
    // noticed: a private address, a host name for the loopback address, another port, https, the
    // playback path, or user information.
    const QString destinations[] = {
        QStringLiteral("http://10.0.0.1:") + port + path,
        QStringLiteral("http://localhost:") + port + path,
        QStringLiteral("http://127.0.0.1:1") + path,
        QStringLiteral("https://127.0.0.1:") + port + path,
        QStringLiteral("http://127.0.0.1:") + port + QStringLiteral("/storage/v1/object/sign/velmo-recordings/x.mp4"),
        QStringLiteral("http://user:pw@127.0.0.1:") + port + path,
    };
    for (const QString& destination : destinations) {
        Json answer = Json::object();
        answer["uploadURL"] = destination.toStdString();
        backend.prepareAnswer = answer;
        // A new take each time, so no earlier attempt can shortcut this one.
        EXPECT_EQ(sentence(watch(service.publish(take(), movie(1000), token, {}))),
                  RecordingCloudText::uploadUnverified)
            << destination.toStdString();
    }
    // An answer with neither the uploaded flag nor an address is treated like a foreign
    // destination.
    backend.prepareAnswer = Json::object();
    EXPECT_EQ(sentence(watch(service.publish(take(), movie(1000), token, {}))), RecordingCloudText::uploadUnverified);
    // Counts from the start of the test, so it covers the skipped upload and each refused
    // destination together.
    EXPECT_EQ(puts(), 0);
}

// A refusal by storage ends the publication, while a conflict lets it go on to complete.
TEST_F(RecordingCloudServiceTest, StorageAnswersDecideTheUpload)
{
    backend.storageStatus = 403;
    EXPECT_EQ(sentence(watch(service.publish(take(), movie(1000), token, {}))), RecordingCloudText::interruptedUpload);
    // 409: the object is there already.
    backend.storageStatus = 409;
    const VelmoRecording stored = take();
    // Completing after the conflict needs an object of the right size, so it holds as many bytes
    // as the movie below.
    backend.objects[stored.id] = QByteArray(1000, 'x');
    Json upload = Json::object();
    // The scripted address names this take's own object, with the id in lower case, on the backend
    // itself, so it passes the address check and the upload reaches storage.
    upload["uploadURL"] = backend
                              .url(QStringLiteral("/storage/v1/object/upload/sign/velmo-recordings/")
                                   + stored.id.toString(QUuid::WithoutBraces).toLower() + QStringLiteral(".mp4"))
                              .toString()
                              .toStdString();
    backend.prepareAnswer = upload;
    const auto conflict = watch(service.publish(stored, movie(1000), token, {}));
    ASSERT_TRUE(conflict->wait(30000));
    EXPECT_TRUE(conflict->value);
}

// Uses list, the plainest request, to show which failures keep the function's own sentence and
// which get a general one.
TEST_F(RecordingCloudServiceTest, MapsTheFunctionsRefusals)
{
    // Sends a new request on each call, so it meets whichever fault is set at that moment.
    const auto listing = [&] { return watch(service.list(token)); };
    backend.recordingFaults[QStringLiteral("list")] = Fault::unauthorized;
    auto listed = listing();
    ASSERT_TRUE(listed->wait(30000));
    // A refused sign-in arrives as a VelmoCloudError and not as a RecordingError, so sentence
    // would give nothing here and the code is read directly.
    ASSERT_TRUE(listed->errorAs<VelmoCloudError>());
    EXPECT_EQ(listed->errorAs<VelmoCloudError>()->code(), VelmoCloudError::Code::authentication);

    // A list that does not come says the library could not be loaded: no upload is involved.
    const std::pair<Fault, QString> refusals[] = {
        {Fault::serverError, QStringLiteral("The recordings service failed.")},
        {Fault::html, RecordingCloudText::libraryUnavailable},
        {Fault::redirect, RecordingCloudText::libraryUnavailable},
        {Fault::notJson, RecordingCloudText::libraryUnavailable},
    };
    for (const auto& [fault, text] : refusals) {
        backend.recordingFaults[QStringLiteral("list")] = fault;
        EXPECT_EQ(sentence(listing()), text);
    }
    // The redirect's Location is never requested.
    EXPECT_EQ(backend.http.count(QStringLiteral("/moved")), 0);

    // Another token is refused as a sign-in problem.
    backend.recordingFaults.clear();
    // The faults are cleared before this, so the refusal comes from the token and not from a
    // scripted answer.
    const auto foreign = watch(service.list(QStringLiteral("not-a-token")));
    ASSERT_TRUE(foreign->wait(30000));
    EXPECT_TRUE(foreign->errorAs<VelmoCloudError>());
}

// A function that answers one byte a second, or storage that never answers, keeps a
// publication going for as long as the time-outs allow (minutes): a stop ends it at once,
// whichever request runs.
TEST_F(RecordingCloudServiceTest, AStopEndsAPublicationThatTricklesOrHangs)
{
    // The stall is installed by a function because two of the cases set a fault and one sets a
    // flag.
    struct Case {
        const char* name;
        std::function<void()> stall;
        int requests; // of the function and storage, once it stalls
    };
    // The counts include the requests that went well before the stall: the complete request is the
    // third, after prepare and the upload.
    const Case cases[] = {
        {"the prepare answer trickles", [&] { backend.recordingFaults[QStringLiteral("prepare")] = Fault::trickle; },
         1},
        {"storage holds its answer", [&] { backend.storageHeld = true; }, 2},
        {"the complete answer trickles", [&] { backend.recordingFaults[QStringLiteral("complete")] = Fault::trickle; },
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes back the previous case's stall; otherwise the publication would stop at an earlier
        // request and never reach the expected count.
        backend.recordingFaults.clear();
        backend.storageHeld = false;
        c.stall();
        // The backend's list keeps growing over the cases, so each one counts from here.
        const qsizetype before = backend.http.requests().size();
        // A new source for each case, since a stop once requested cannot be withdrawn.
        std::stop_source stop;
        const auto published = watch(service.publish(take(), movie(1000), token, stop.get_token()));
        // The stop must meet the stalled request itself, so the test waits until that request has
        // arrived.
        ASSERT_TRUE(QTest::qWaitFor([&] { return backend.http.requests().size() == before + c.requests; }, 30000));
        // Still running a while later: no time-out ends it soon.
        QTest::qWait(300);
        EXPECT_FALSE(published->done);
        stop.request_stop();
        // Two seconds is far below the time-outs, so finishing within it shows that the stop ended
        // the request.
        ASSERT_TRUE(published->wait(2000));
        // The transport's own cancellation comes through unchanged, so a caller can tell a stop
        // from a failed upload.
        const auto error = published->errorAs<HttpTransportError>();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), HttpTransportError::Kind::cancelled);
    }
    backend.http.releaseHeld();
}

// A chunked body announces no length, so the limit can only be kept by counting what arrives.
TEST_F(RecordingCloudServiceTest, AnAnswerOverTheLimitIsRefusedWhileItStreams)
{
    FakeHttpResponse endless = FakeHttpResponse::json(200, QByteArray());
    endless.endless = FakeHttpResponse::Endless::chunked;
    backend.http.script(QString::fromLatin1(FakeCloudBackend::recordingsPath), endless);
    EXPECT_EQ(sentence(watch(service.list(token))), RecordingCloudText::libraryUnavailable);
    // Some bytes are already on their way when the service hangs up, hence a bound of four times
    // the limit instead of the limit itself.
    EXPECT_LT(backend.http.streamedBytes(), 4 * RecordingCloudService::maximumAnswerSize);
}

// One recording goes through its whole life, and the steps build on each other: what is published
// is listed, played, renamed and then removed.
TEST_F(RecordingCloudServiceTest, ListsPlaysRenamesAndDeletes)
{
    const VelmoRecording recording = take();
    const auto published = watch(service.publish(recording, movie(5000), token, {}));
    ASSERT_TRUE(published->wait(30000));
    ASSERT_TRUE(published->value);

    const auto listed = watch(service.list(token));
    ASSERT_TRUE(listed->wait(30000));
    ASSERT_TRUE(listed->value);
    ASSERT_EQ(listed->value->size(), 1u);
    EXPECT_EQ(listed->value->front().id, recording.id);
    EXPECT_EQ(listed->value->front().status, QStringLiteral("ready"));

    const auto played = watch(service.play(recording.id, token));
    ASSERT_TRUE(played->wait(30000));
    ASSERT_TRUE(played->value);
    const QString preview = dir.filePath(QStringLiteral(".cloud-preview.mp4"));
    // Takes the address that play returned and no token: the signed address is all the download
    // needs.
    const auto fetched = watch(service.download(*played->value, preview));
    ASSERT_TRUE(fetched->wait(30000));
    EXPECT_TRUE(fetched->value);
    QFile file(preview);
    EXPECT_EQ(file.size(), 5000);
    // The preview is a private recording in a local folder, so neither the group nor others may
    // read it.
    EXPECT_EQ(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());

    const auto renamed = watch(service.rename(recording.id, QStringLiteral("Demo"), token));
    ASSERT_TRUE(renamed->wait(30000));
    EXPECT_TRUE(renamed->value);
    // Looked up in the backend's records, because the answer alone does not show that the title
    // changed.
    EXPECT_EQ(backend.videos[recording.id].title, QStringLiteral("Demo"));
    // Only the shape of the answer matters, not its flag.
    backend.http.script(QString::fromLatin1(FakeCloudBackend::recordingsPath),
                        FakeHttpResponse::json(200, "{\"ok\":false}"));
    const auto refused = watch(service.rename(recording.id, QStringLiteral("x"), token));
    ASSERT_TRUE(refused->wait(30000));
    EXPECT_TRUE(refused->value);
    backend.http.script(QString::fromLatin1(FakeCloudBackend::recordingsPath), FakeHttpResponse::json(200, "{}"));
    // Without its ok field the answer has the wrong shape, and the failure is a JsonError, not a
    // RecordingError.
    const auto empty = watch(service.rename(recording.id, QStringLiteral("x"), token));
    ASSERT_TRUE(empty->wait(30000));
    EXPECT_TRUE(empty->errorAs<JsonError>());

    // Comes after the renames because it takes away the video they work on.
    const auto removed = watch(service.remove(recording.id, token));
    ASSERT_TRUE(removed->wait(30000));
    EXPECT_TRUE(removed->value);
    EXPECT_TRUE(backend.videos.empty());

    // A playback address of another host is refused.
    Json foreign = Json::object();
    // The path fits the playback prefix, so the refusal rests on where the address points.
    foreign["playbackURL"] = "https://evil.example/storage/v1/object/sign/velmo-recordings/x.mp4";
    backend.http.script(QString::fromLatin1(FakeCloudBackend::recordingsPath),
                        FakeHttpResponse::json(200, json::dump(foreign)));
    EXPECT_EQ(sentence(watch(service.play(recording.id, token))), RecordingCloudText::playbackUnverified);
}

// A body that ends when the connection closes gives no length in advance, so the download has to
// count as it writes.
TEST_F(RecordingCloudServiceTest, ADownloadPastTheSharingLimitStopsWhileItStreams)
{
    FakeHttpResponse endless = FakeHttpResponse::text(200, QByteArray());
    endless.endless = FakeHttpResponse::Endless::closeDelimited;
    const QString path = QStringLiteral("/storage/v1/object/sign/velmo-recordings/big.mp4");
    backend.http.script(path, endless);
    const QString target = dir.filePath(QStringLiteral("big.mp4"));
    const auto fetched = watch(service.download(backend.url(path), target));
    ASSERT_TRUE(fetched->wait(60000));
    EXPECT_TRUE(fetched->errorAs<HttpTransportError>());
    // QFileInfo gives 0 for a file that does not exist, so this holds whether the partial file is
    // kept or removed.
    EXPECT_LE(QFileInfo(target).size(), RecordingCloudService::sharingLimit);
}

} // namespace
