#include "Clip.h"

namespace velmo {

using namespace json;

QString clipKindValue(ClipKind kind)
{
    switch (kind) {
    case ClipKind::text: return QStringLiteral("text");
    case ClipKind::link: return QStringLiteral("link");
    case ClipKind::image: return QStringLiteral("image");
    case ClipKind::files: return QStringLiteral("files");
    }
    return {};
}

std::optional<ClipKind> clipKindFromValue(const QString& value)
{
    for (ClipKind k : {ClipKind::text, ClipKind::link, ClipKind::image, ClipKind::files})
        if (clipKindValue(k) == value)
            return k;
    return std::nullopt;
}

Json clipKindJson(ClipKind kind)
{
    return fromString(clipKindValue(kind));
}

ClipKind readClipKind(const Json& value)
{
    const auto kind = clipKindFromValue(toString(value));
    if (!kind)
        throw JsonError("unknown clip kind");
    return *kind;
}

Json toJson(const Clip& c)
{
    Json j = Json::object();
    j["id"] = fromUuid(c.id);
    j["kind"] = clipKindJson(c.kind);
    j["text"] = fromString(c.text);
    if (c.imageData)
        j["imageData"] = fromData(*c.imageData);
    Json urls = Json::array();
    for (const QString& url : c.fileURLs)
        urls.push_back(fromString(url));
    j["fileURLs"] = std::move(urls);
    j["source"] = fromString(c.source);
    if (c.sourceBundleID)
        j["sourceBundleID"] = fromString(*c.sourceBundleID);
    j["copiedAt"] = fromDate(c.copiedAt);
    j["pinned"] = c.pinned;
    return j;
}

Clip readClip(const Json& j, DateForm dates)
{
    Clip c;
    c.id = readUuid(j, "id");
    c.kind = readClipKind(require(j, "kind"));
    c.text = readString(j, "text");
    c.imageData = readOptionalData(j, "imageData");
    c.fileURLs = toStringList(require(j, "fileURLs"));
    c.source = readString(j, "source");
    c.sourceBundleID = readOptionalString(j, "sourceBundleID");
    c.copiedAt = readDate(j, "copiedAt", dates);
    c.pinned = readBool(j, "pinned");
    return c;
}

} // namespace velmo
