#pragma once

#include "FakeHttpServer.h"

#include "common/Json.h"

#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace velmo::test {

// The hosted cloud backend as tests need it, on a FakeHttpServer (127.0.0.1): the token
// refresh and sign-out of its authentication service, with an access-token → user table and
// refresh tokens that rotate at every use; one workspace row per user, read by the table select
// and written by the compare-and-set save procedure; and fault switches for what a real
// backend or the network may do. Every request must carry the publishable key as `apikey`,
// and the row calls a Bearer token it issued. Later parts of the cloud add their endpoints to
// `http` or to this class.
class FakeCloudBackend {
public:
    static constexpr const char* publishableKey = "sb_publishable_velmo-fake";
    static constexpr const char* tokenPath = "/auth/v1/token";
    static constexpr const char* logoutPath = "/auth/v1/logout";
    static constexpr const char* workspacesPath = "/rest/v1/cloud_workspaces";
    static constexpr const char* savePath = "/rest/v1/rpc/save_cloud_workspace";
    static constexpr const char* deviceSignInPath = "/functions/v1/device-signin";
    // The product website's account page, served by the same server.
    static constexpr const char* accountPagePath = "/account";
    // The backend function that takes over a Google Calendar connection.
    static constexpr const char* calendarPath = "/functions/v1/calendar";
    // The website's answer to whether new accounts can register.
    static constexpr const char* setupPath = "/api/setup";

    struct User {
        QUuid id;
        std::optional<QString> email;
    };

    struct Row {
        qint64 revision = 0;
        Json payload;
        QString updatedAt;
    };

    // What the row calls (select and save) meet instead of the normal answer while set.
    enum class Fault {
        // The select finds no row, as after the row was deleted on the server.
        deletedRow,
        // The select answers two rows: the user's and after it a second one whose payload is no
        // valid snapshot.
        twoRows,
        // The row's payload is no valid snapshot (version 2).
        badPayload,
        // A redirect to another path of this server (its Location must never be requested).
        redirect,
        // 500.
        serverError,
        // No answer at all until the held request is released.
        hang,
    };

    FakeCloudBackend();

    FakeHttpServer http;

    // The base address of the backend ("http://127.0.0.1:<port>"), optionally with a path.
    QUrl url(const QString& path = QString()) const { return http.url(path); }
    // App information that points Velmo at this backend.
    Json appInformation() const;

    // Signs a user in (a new user when `id` is null) and returns the session as the
    // authentication service issues it: access and refresh tokens, expires_in, no expires_at.
    Json signIn(const User& user);
    // The user an access token belongs to.
    std::optional<User> userFor(const QString& accessToken) const;
    bool acceptsRefreshToken(const QString& token) const { return m_refreshTokens.count(token) > 0; }

    // The workspace rows by user.
    std::map<QUuid, Row> rows;
    // Stores a row as a save would (the revision one past the current one) and returns it.
    Row putRow(const QUuid& userID, Json payload);

    std::optional<Fault> fault;
    // The select's answer padded with white space to exactly this many bytes (still JSON).
    std::optional<qint64> answerSize;
    // Token answers name this lifetime; `expiresAt` adds an expiry to them as well.
    std::optional<double> expiresIn = 3600;
    std::optional<double> expiresAt;

    int count(const char* path) const { return http.count(QString::fromLatin1(path)); }

    // ---- Workspace sync

    // Runs when a select arrives, before it is answered: what a test does here happens while
    // the client's fetch is in flight.
    std::function<void()> duringSelect;
    // The `expected_revision` of every save received, in order.
    std::vector<qint64> expectedRevisions() const;

    // Runs when a sign-out arrives, before it is answered.
    std::function<void()> duringLogout;

    // ---- The website

    // The calendar function's answer to an authorised request: 200 with an empty object unless
    // set. A request without the key or a known token gets 401.
    std::optional<FakeHttpResponse> calendarAnswer;
    // The bodies of the calendar requests received, in order.
    std::vector<Json> calendarBodies() const;
    // What api/setup says: {"registrationAvailable": registrationAvailable}, or `setupAnswer`.
    bool registrationAvailable = true;
    std::optional<FakeHttpResponse> setupAnswer;

    // ---- Recordings: the recordings function, signed storage and the website's watch page

    static constexpr const char* recordingsPath = "/functions/v1/recordings";
    static constexpr const char* uploadPrefix = "/storage/v1/object/upload/sign/velmo-recordings/";
    static constexpr const char* playbackPrefix = "/storage/v1/object/sign/velmo-recordings/";
    static constexpr const char* watchPrefix = "/watch/";

    // A cloud recording: its entry as the list shows it, its owner, and whether its
    // publication was completed.
    struct CloudVideo {
        QUuid owner;
        QString title;
        double duration = 0;
        QString createdAt;
        QString shareToken;
        std::optional<QString> expiresAt;
        bool complete = false;
        // What the list says besides: a status other than "ready" or "uploading" (a listing may
        // hold any text), the views (0 when unset), and where the entry stands in the list
        // (lower first; entries at the same place by id, so a new publication at 0 leads).
        std::optional<QString> status;
        std::optional<qint64> viewCount;
        int position = 0;
    };
    std::map<QUuid, CloudVideo> videos;
    // Adds the owner's listed recordings from a JSON array of {"title", "status", "duration",
    // "expires_at" (absent when unset), "view_count", "media" (a file whose bytes are the stored
    // movie)}, listed in that order after any earlier ones. Throws on a malformed entry.
    void addListedVideos(const QUuid& owner, const Json& entries);
    // The stored objects by id (what a PUT to an upload address sent, whole).
    std::map<QUuid, QByteArray> objects;

    // What an action of the recordings function meets instead of its answer while set.
    enum class RecordingFault {
        unauthorized, // 401 with an "error" body
        serverError, // 500 with {"error": "The recordings service failed."}
        html, // 500 with an HTML page
        redirect, // 302 to another path of this server
        notJson, // 200 with text that is no JSON
        hang, // held until released
        trickle, // a 200 whose body comes one byte a second, for far longer than any test
    };
    // By action ("list", "play", "rename", "delete", "prepare", "complete").
    std::map<QString, RecordingFault> recordingFaults;
    static std::optional<RecordingFault> recordingFaultNamed(const QString& name);
    // The prepare answer in place of the normal one, when set.
    std::optional<Json> prepareAnswer;
    // The status storage answers uploads with; the object is kept only for 2xx.
    int storageStatus = 200;
    // Uploads are answered only when the test releases them (http.releaseHeld()), so a test
    // sees the upload running.
    bool storageHeld = false;
    // Uploads that arrived with the publishable key or a bearer token (which storage must
    // never see).
    int storageCredentialLeaks = 0;
    // Expiries written with fractional seconds ("…00.123Z") rather than without.
    bool fractionalExpiry = false;
    // The bodies of the recordings function's requests, in order.
    std::vector<Json> recordingBodies() const;
    // The share token of a recording id: 64 lower-case hex digits.
    static QString shareTokenFor(const QUuid& id);
    // One line of JSON per request, for the end-to-end tests: method, path, action, the
    // content type and cache control, whether a key or token came along, the body's size.
    // Never a header value, token or body.
    static QByteArray logLine(const FakeHttpRequest& request);

    // ---- Device sign-in through the browser

    // Plays the website's account page after the user signed in there as `user` (a new user
    // when its id is null): keeps the page's `device` challenge with a fresh sign-in code and
    // returns where the website sends the browser, the loopback address of the page's `port`
    // with `code` and `state`. The same answer, as a 302, is what GET on the account page
    // gives a browser script.
    QUrl signInOnWebsite(const QUrl& accountPage, const User& user = {});
    // Who signs in on the account page a browser script opens; a new user without an address
    // when unset.
    std::optional<User> websiteUser;
    // The sign-in codes handed out and not yet redeemed.
    int pendingCodes() const { return int(m_codes.size()); }

private:
    FakeHttpResponse token(const FakeHttpRequest& request);
    FakeHttpResponse logout(const FakeHttpRequest& request);
    FakeHttpResponse select(const FakeHttpRequest& request);
    FakeHttpResponse save(const FakeHttpRequest& request);
    FakeHttpResponse redeem(const FakeHttpRequest& request);
    FakeHttpResponse calendar(const FakeHttpRequest& request);
    FakeHttpResponse recordings(const FakeHttpRequest& request);
    FakeHttpResponse upload(const FakeHttpRequest& request);
    FakeHttpResponse playback(const FakeHttpRequest& request);
    FakeHttpResponse watch(const FakeHttpRequest& request);
    QUrl signedAddress(const char* prefix, const QUuid& id) const;
    Json entryJson(const QUuid& id, const CloudVideo& video) const;
    // The user of the request's Bearer token; nothing when the key or the token is wrong.
    std::optional<User> authorised(const FakeHttpRequest& request) const;
    std::optional<FakeHttpResponse> faultAnswer();
    Json rowJson(const Row& row) const;

    std::map<QString, User> m_accessTokens;
    std::map<QString, User> m_refreshTokens;
    struct PendingSignIn {
        QString challenge;
        User user;
    };
    // By sign-in code; a code is redeemed once.
    std::map<QString, PendingSignIn> m_codes;
    int m_serial = 0;
};

} // namespace velmo::test
