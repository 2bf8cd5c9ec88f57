/*
 * Turns each action on the cloud's recordings into a JSON POST sent through call(), which sorts
 * refusals into exceptions, and then reads the answer strictly. Publishing chains three steps:
 * prepare, a PUT of the file to storage unless the cloud already has it, and complete, whose
 * answer must pass validatePublication() before it is returned. Addresses that play() and
 * publish() receive from the cloud go through isStorageAddress() first. The download methods skip
 * call() and write the body straight to a file. No state changes between calls, so an interrupted
 * publication is resumed from what the prepare answer reports.
 */
#include "RecordingCloudService.h"

#include "RecordingCloudText.h"

#include "cloud/VelmoCloudError.h"
#include "common/InternetDate.h"
#include "platform/HttpTransport.h"
#include "recording/RecordingError.h"

#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>

namespace velmo {

namespace {

// Compares the literal addresses only. A backend configured by the name localhost is not loopback
// here and falls under the https rule.
bool isLoopbackHost(const QString& host)
{
    return host == QLatin1String("127.0.0.1") || host == QLatin1String("::1");
}

std::optional<double> readOptionalDouble(const Json& object, std::string_view key)
{
    const Json* value = json::find(object, key);
    if (!value || value->is_null())
        return std::nullopt;
    return json::toDouble(*value);
}

QUrl readUrl(const Json& object, std::string_view key)
{
    // Strict mode rejects malformed text instead of repairing it. A relative address can still be
    // valid, so callers compare scheme and host, or the whole address, themselves.
    const QUrl url(json::readString(object, key), QUrl::StrictMode);
    if (!url.isValid())
        throw JsonError("not an address");
    return url;
}

Json action(const char* name)
{
    Json body = Json::object();
    body["action"] = name;
    return body;
}

// Ids travel in lower case.
Json lowerId(const QUuid& id)
{
    return json::fromString(id.toString(QUuid::WithoutBraces).toLower());
}

// Being [[noreturn]], it can end a branch or a whole coroutine, as at the end of call(), without a
// return after it.
[[noreturn]] void refuse(const QString& sentence)
{
    throw RecordingError(sentence);
}

} // namespace

// The limits given here hold for the function's answers. The download methods set sharingLimit on
// their own requests, because a recording may be far larger than the 8 MiB allowed for an answer.
RecordingCloudService::RecordingCloudService(VelmoCloudConfiguration configuration, QUrl website, Scheduler& scheduler,
                                             QObject* parent)
    : QObject(parent)
    , m_configuration(std::move(configuration))
    , m_website(std::move(website))
    , m_transport(new HttpTransport({idleTimeout, totalTimeout, maximumAnswerSize}, scheduler, this))
{}

RecordingCloudService::~RecordingCloudService() = default;

bool RecordingCloudService::isStorageAddress(const QUrl& address, const QUrl& base, const char* pathPrefix)
{
    if (!address.isValid() || !address.userInfo().isEmpty())
        return false;
    // Both prefixes end in a slash, so a bucket whose name merely begins with velmo-recordings
    // does not match.
    if (!address.path().startsWith(QString::fromLatin1(pathPrefix)))
        return false;
    // Ports are compared as written: a base on port 8000 accepts only port 8000, and a base
    // without a port (-1) refuses an address that spells out port 80.
    if (base.scheme() == QLatin1String("http") && isLoopbackHost(base.host()))
        return address.scheme() == base.scheme() && address.host() == base.host() && address.port() == base.port();
    // Reached for an http base outside loopback too; the address must be https even then.
    return address.scheme() == QLatin1String("https") && address.host() == base.host();
}

// The slash is added only when missing: a website path of "/en" or "/en/" gives
// "/en/watch/<token>", and an empty path gives "/watch/<token>".
QUrl RecordingCloudService::shareAddress(const QUrl& website, const QString& token)
{
    QUrl address = website;
    QString path = address.path();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    address.setPath(path + QStringLiteral("watch/") + token);
    return address;
}

void RecordingCloudService::validatePublication(const PublishedRecording& published, const QUuid& id, qint64 bytes,
                                                Date now, const QUrl& website)
{
    static const QRegularExpression tokenForm(QStringLiteral("^[a-f0-9]{64}$"));
    const PublishedRecording::Video& video = published.recording;
    // Optional fields are tested for presence before they are dereferenced, so the order inside
    // each condition matters. Any failed test ends in the one unconfirmed sentence.
    const auto confirmed = [&] {
        if (video.id != id || video.status != QLatin1String("ready"))
            return false;
        // An empty file is refused even when the cloud reports the same 0 bytes.
        if (!video.bytes || *video.bytes != bytes || bytes < 1)
            return false;
        if (video.mimeType != QLatin1String("video/mp4"))
            return false;
        // The finite test is needed because NaN compares false with both bounds and would pass. 0
        // and 14400 seconds are themselves accepted.
        if (!video.duration || !std::isfinite(*video.duration) || *video.duration < 0 || *video.duration > 14400)
            return false;
        if (!video.shareToken || !tokenForm.match(*video.shareToken).hasMatch())
            return false;
        // The link is rebuilt from the token and compared whole, so a different host, path or
        // query in the cloud's answer fails.
        if (published.shareURL != shareAddress(website, *video.shareToken))
            return false;
        // An expiry that cannot be read fails like one that has passed, and so does one equal to
        // now.
        const std::optional<Date> expiry = readInternetDate(video.expiresAt);
        return expiry && *expiry > now;
    };
    if (!confirmed())
        refuse(RecordingCloudText::unconfirmed);
}

// Throws when a required field is missing or of the wrong type. Dates stay as the text the cloud
// sent; nothing is parsed or checked here.
CloudRecording RecordingCloudService::readCloudRecording(const Json& value)
{
    if (!value.is_object())
        throw JsonError("not an object");
    CloudRecording entry;
    entry.id = json::readUuid(value, "id");
    entry.title = json::readString(value, "title");
    entry.duration = json::readDouble(value, "duration");
    entry.status = json::readString(value, "status");
    entry.createdAt = json::readString(value, "created_at");
    entry.expiresAt = json::readOptionalString(value, "expires_at");
    entry.shareToken = json::readString(value, "share_token");
    entry.viewCount = json::readOptionalInt(value, "view_count");
    entry.lastViewedAt = json::readOptionalString(value, "last_viewed_at");
    return entry;
}

// Only the id, the expiry and the share address are required. The other fields may be absent, so
// that validatePublication() answers for them with its sentence rather than a JsonError from here.
// The share address sits beside "recording" in the answer, not inside it.
PublishedRecording RecordingCloudService::readPublishedRecording(const Json& value)
{
    if (!value.is_object())
        throw JsonError("not an object");
    const Json& video = json::require(value, "recording");
    if (!video.is_object())
        throw JsonError("not an object");
    PublishedRecording published;
    PublishedRecording::Video& v = published.recording;
    v.id = json::readUuid(video, "id");
    v.expiresAt = json::readString(video, "expires_at");
    v.status = json::readOptionalString(video, "status");
    v.bytes = json::readOptionalInt(video, "bytes");
    v.mimeType = json::readOptionalString(video, "mime_type");
    v.shareToken = json::readOptionalString(video, "share_token");
    v.title = json::readOptionalString(video, "title");
    v.duration = readOptionalDouble(video, "duration");
    v.createdAt = json::readOptionalString(video, "created_at");
    published.shareURL = readUrl(value, "shareURL");
    return published;
}

// The parameters are taken by value because a coroutine outlives the full expression that starts
// it: references to a caller's temporaries could dangle after the first suspension.
QCoro::Task<QByteArray> RecordingCloudService::call(Json body, QString token, QString unexplained, std::stop_token stop)
{
    // At the root of the backend's host, whatever path its address has.
    QUrl url = m_configuration.url;
    url.setPath(QString::fromLatin1(functionPath));
    url.setQuery(QString());
    url.setFragment(QString());

    HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.body = json::dump(body);
    request.timeout = idleTimeout;
    request.headers.append({QByteArrayLiteral("apikey"), m_configuration.publishableKey.toUtf8()});
    request.headers.append({QByteArrayLiteral("Authorization"), "Bearer " + token.toUtf8()});
    request.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});

    HttpResponse response;
    try {
        response = co_await m_transport->send(std::move(request), std::move(stop));
    } catch (const HttpTransportError& error) {
        // A refused body still has its status: a 401 asks for a new sign-in whatever it says.
        if (error.kind() == HttpTransportError::Kind::tooLarge && error.status() == 401)
            throw VelmoCloudError(VelmoCloudError::Code::authentication);
        // Applies to a 2xx answer as well: a body over the limit is never handed on in part.
        if (error.kind() == HttpTransportError::Kind::tooLarge)
            refuse(unexplained);
        // A token that could end its header line is no usable session.
        if (error.kind() == HttpTransportError::Kind::invalidHeader)
            throw VelmoCloudError(VelmoCloudError::Code::authentication);
        // Everything else, cancellation included, reaches the caller unchanged; list() relies on
        // that to tell a cancelled call from a failed one.
        throw;
    }
    if (response.status == 401)
        throw VelmoCloudError(VelmoCloudError::Code::authentication);
    if (response.status >= 200 && response.status <= 299)
        co_return std::move(response.body);
    // A refused redirect lands here too: its Location is never requested.
    std::optional<QString> sentence;
    // A body that is not JSON, or has no readable "error", leaves the sentence unset. A 500 with
    // an HTML page therefore gives `unexplained`, while a 400 with {"error": "Too many"} gives
    // "Too many".
    try {
        const Json failure = json::parse(response.body);
        if (failure.is_object())
            sentence = json::readString(failure, "error");
    } catch (const std::exception&) {
    }
    // Stays outside the try above, whose catch would otherwise swallow the exception thrown here.
    refuse(sentence.value_or(unexplained));
}

QCoro::Task<std::vector<CloudRecording>> RecordingCloudService::list(QString token)
{
    // Whatever keeps the list from arriving (no answer, an answer that is no list) says that
    // the library could not be loaded; a rejected session still asks for a sign-in.
    QByteArray answer;
    // Only transport errors are translated. The exceptions call() throws for a 401 or a refusal
    // pass through as they are.
    try {
        answer = co_await call(action("list"), token, RecordingCloudText::libraryUnavailable);
    } catch (const HttpTransportError& error) {
        if (error.kind() == HttpTransportError::Kind::cancelled)
            throw;
        refuse(RecordingCloudText::libraryUnavailable);
    }
    std::vector<CloudRecording> recordings;
    // Kept apart from the request's try: this broad catch would also turn a rejected session into
    // the library sentence.
    try {
        const Json value = json::parse(answer);
        if (!value.is_object())
            throw JsonError("not an object");
        recordings = json::readArray<CloudRecording>(json::require(value, "recordings"),
                                                     [](const Json& entry) { return readCloudRecording(entry); });
    } catch (const std::exception&) {
        refuse(RecordingCloudText::libraryUnavailable);
    }
    co_return recordings;
}

QCoro::Task<QUrl> RecordingCloudService::play(QUuid id, QString token)
{
    Json body = action("play");
    body["id"] = lowerId(id);
    const QByteArray answer = co_await call(std::move(body), token, RecordingCloudText::previewFailed);
    const Json value = json::parse(answer);
    if (!value.is_object())
        throw JsonError("not an object");
    const QUrl address = readUrl(value, "playbackURL");
    // An upload address fails here as well, since its path continues with "upload/" after
    // "object/" where playback has "sign/".
    if (!isStorageAddress(address, m_configuration.url, playbackPathPrefix))
        refuse(RecordingCloudText::playbackUnverified);
    co_return address;
}

QCoro::Task<> RecordingCloudService::rename(QUuid id, QString title, QString token)
{
    Json body = action("rename");
    body["id"] = lowerId(id);
    body["title"] = json::fromString(title);
    const QByteArray answer = co_await call(std::move(body), token, RecordingCloudText::changeUnavailable);
    const Json value = json::parse(answer);
    if (!value.is_object())
        throw JsonError("not an object");
    json::readBool(value, "ok");
}

QCoro::Task<> RecordingCloudService::remove(QUuid id, QString token)
{
    // The cloud's word for the action; the method is called remove because delete is a C++
    // keyword.
    Json body = action("delete");
    body["id"] = lowerId(id);
    const QByteArray answer = co_await call(std::move(body), token, RecordingCloudText::changeUnavailable);
    const Json value = json::parse(answer);
    if (!value.is_object())
        throw JsonError("not an object");
    json::readBool(value, "ok");
}

// Can be repeated for the same take after an interruption: the id stays the same, prepare reports
// what the cloud already has, and a 409 from storage counts as stored. Transport errors are not
// translated here, so the caller sees them beside the sentences.
QCoro::Task<PublishedRecording> RecordingCloudService::publish(VelmoRecording recording, QString file, QString token,
                                                               std::stop_token stop)
{
    // Checked before anything is sent: an oversized file costs no traffic.
    const QFileInfo info(file);
    // A missing file counts as 0 bytes and is refused along with an empty one; exactly 52,428,800
    // bytes still passes. The size is kept for the comparison at the end.
    const qint64 bytes = info.exists() ? info.size() : 0;
    if (bytes < 1 || bytes > sharingLimit)
        refuse(RecordingCloudText::tooLarge);
    const Json owner = json::fromString(recording.cloudAccountID.value_or(QString()));

    Json prepare = action("prepare");
    prepare["id"] = lowerId(recording.id);
    prepare["title"] = json::fromString(recording.title);
    prepare["mimeType"] = "video/mp4";
    prepare["ownerID"] = owner;
    // `stop` is copied into each step, not moved, because the same token must be able to interrupt
    // the PUT and the completion too.
    const Json prepared = json::parse(co_await call(std::move(prepare), token, RecordingCloudText::interruptedFunction, stop));
    if (!prepared.is_object())
        throw JsonError("not an object");
    // A flag the answer leaves out counts as false, which leads to the upload. Either flag being
    // true skips it.
    const bool complete = json::readOptionalBool(prepared, "complete").value_or(false);
    const bool uploaded = json::readOptionalBool(prepared, "uploaded").value_or(false);
    if (!complete && !uploaded) {
        const std::optional<QString> text = json::readOptionalString(prepared, "uploadURL");
        // Without an uploadURL the address stays empty and therefore invalid, so the check below
        // refuses it with the unverified sentence.
        const QUrl destination = text ? QUrl(*text, QUrl::StrictMode) : QUrl();
        if (!isStorageAddress(destination, m_configuration.url, uploadPathPrefix))
            refuse(RecordingCloudText::uploadUnverified);
        // Storage gets neither the key nor the token; the file streams from disk.
        HttpRequest put;
        put.method = "PUT";
        put.url = destination;
        put.bodyFile = file;
        put.timeout = idleTimeout;
        put.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("video/mp4")});
        put.headers.append({QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("max-age=0")});
        const HttpResponse stored = co_await m_transport->send(std::move(put), stop);
        // 409: the object is there already, from an earlier attempt.
        if (stored.status != 409 && (stored.status < 200 || stored.status > 299))
            refuse(RecordingCloudText::interruptedUpload);
    }

    // Sent even when prepare already said complete, because this answer carries the token, link
    // and expiry that are checked and returned.
    Json completion = action("complete");
    completion["id"] = lowerId(recording.id);
    completion["duration"] = json::fromDouble(recording.duration);
    completion["ownerID"] = owner;
    const PublishedRecording published =
        readPublishedRecording(
        json::parse(co_await call(std::move(completion), token, RecordingCloudText::interruptedFunction, stop)));
    // The size measured before the upload is compared with the cloud's count, so a file that
    // changed length in between is not confirmed. The clock is read only now, after the answer, so
    // time spent uploading counts against the expiry.
    validatePublication(published, recording.id, bytes,
                        Date(double(QDateTime::currentMSecsSinceEpoch()) / 1000), m_website);
    co_return published;
}

// The request carries neither key nor token; the signed address alone has to grant access. The
// body goes to `path`, not into memory.
QCoro::Task<> RecordingCloudService::download(QUrl url, QString path)
{
    HttpRequest request;
    request.url = std::move(url);
    request.responseFile = path;
    request.maximumBodySize = sharingLimit;
    request.timeout = idleTimeout;
    const HttpResponse response = co_await m_transport->send(std::move(request));
    if (response.status < 200 || response.status > 299)
        refuse(RecordingCloudText::previewFailed);
}

// Fetches the first `bytes` bytes to `path` and returns whether that is already the whole
// recording. With `bytes` at 0 or below no range is sent and the whole is requested.
QCoro::Task<bool> RecordingCloudService::downloadStart(QUrl url, QString path, qint64 bytes, std::stop_token stop)
{
    HttpRequest request;
    request.url = std::move(url);
    // The end of a Range is inclusive, hence the minus one: 1000 bytes are "bytes=0-999".
    if (bytes > 0)
        request.headers.append({"Range", "bytes=0-" + QByteArray::number(bytes - 1)});
    request.responseFile = path;
    // A storage that ignores the range answers with the whole recording, which is as good.
    request.maximumBodySize = sharingLimit;
    request.timeout = idleTimeout;
    const HttpResponse response = co_await m_transport->send(std::move(request), std::move(stop));
    if (response.status == 200)
        co_return true;
    if (response.status != 206)
        refuse(RecordingCloudText::previewFailed);
    // "bytes <first>-<last>/<length>": the whole of it when the last byte is the last one.
    static const QRegularExpression range(QStringLiteral("^bytes 0-(\\d+)/(\\d+)$"));
    // A part that does not start at 0, or whose total length is given as "*", does not match and
    // is refused, since it could not be told whether the file is complete.
    const QRegularExpressionMatch match = range.match(QString::fromLatin1(response.header("Content-Range").trimmed()));
    if (!match.hasMatch())
        refuse(RecordingCloudText::previewFailed);
    // The last position counts from 0: "bytes 0-999/1000" gives 999 + 1 = 1000, the whole
    // recording, while "bytes 0-999/5000" gives false.
    co_return match.captured(1).toLongLong() + 1 == match.captured(2).toLongLong();
}

} // namespace velmo

#include "moc_RecordingCloudService.cpp"
