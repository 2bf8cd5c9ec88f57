// Reads the input as the cloud recordings function's answers, as the recordings page and a
// publication meet them: the first byte chooses the action (the library's list, a playback
// address, a publication's prepare or its complete), the rest is the answer's body. Besides
// not crashing, every entry of a list that reads has an expiry label, an address accepted for
// storage is https on the backend's own host under the signed path, and a publication that
// passes its check is exactly the one asked for, with the website's link for a well-formed
// token.
#include "PropertyBroken.h"
#include "publishing/RecordingCloudService.h"

#include "common/InternetDate.h"

#include <QRegularExpression>
#include <QUrl>

#include <cstdint>
#include <exception>

using namespace velmo;

namespace {

const QUrl backend(QStringLiteral("https://abc.supabase.co"));
const QUrl website(QStringLiteral("https://velmo.example"));
const QUuid asked(QStringLiteral("6a1b2c3d-0000-4000-8000-00000000000a"));
constexpr qint64 sent = 1000;
const Date now(1'800'000'000);

void checkAddress(const Json& answer, std::string_view key, const char* prefix)
{
    const std::optional<QString> text = json::readOptionalString(answer, key);
    if (!text)
        return;
    const QUrl address(*text, QUrl::StrictMode);
    if (!RecordingCloudService::isStorageAddress(address, backend, prefix))
        return;
    if (address.scheme() != QLatin1String("https") || address.host() != backend.host()
        || !address.path().startsWith(QString::fromLatin1(prefix)) || !address.userInfo().isEmpty())
        fuzz::propertyBroken("a storage address was accepted off the backend's host or path");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const int action = data[0] % 4;
    const QByteArray body(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    Json answer;
    try {
        answer = json::parse(body);
    } catch (const std::exception&) {
        return 0;
    }
    if (!answer.is_object())
        return 0;
    try {
        switch (action) {
        case 0: {
            const std::vector<CloudRecording> listed =
                json::readArray<CloudRecording>(json::require(answer, "recordings"), [](const Json& entry) {
                    return RecordingCloudService::readCloudRecording(entry);
                });
            for (const CloudRecording& entry : listed) {
                if (entry.expiryLabel(now).isEmpty())
                    fuzz::propertyBroken("a cloud entry has no expiry label");
                RecordingCloudService::shareAddress(website, entry.shareToken);
            }
            break;
        }
        case 1: checkAddress(answer, "playbackURL", RecordingCloudService::playbackPathPrefix); break;
        case 2:
            json::readOptionalBool(answer, "complete");
            json::readOptionalBool(answer, "uploaded");
            checkAddress(answer, "uploadURL", RecordingCloudService::uploadPathPrefix);
            break;
        case 3: {
            const PublishedRecording published = RecordingCloudService::readPublishedRecording(answer);
            try {
                RecordingCloudService::validatePublication(published, asked, sent, now, website);
            } catch (const std::exception&) {
                return 0;
            }
            static const QRegularExpression token(QStringLiteral("^[a-f0-9]{64}$"));
            const PublishedRecording::Video& video = published.recording;
            const std::optional<Date> expiry = readInternetDate(video.expiresAt);
            if (video.id != asked || video.bytes != sent || video.status != QLatin1String("ready") || !video.shareToken
                || !token.match(*video.shareToken).hasMatch()
                || published.shareURL != RecordingCloudService::shareAddress(website, *video.shareToken) || !expiry
                || !(*expiry > now))
                fuzz::propertyBroken("a publication passed its check that was not the one asked for");
            break;
        }
        }
    } catch (const std::exception&) {
        // An answer that does not read fails its action, as it should.
    }
    return 0;
}
