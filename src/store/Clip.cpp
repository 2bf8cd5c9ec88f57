/*
 * Converts clips to JSON and back. Both written forms go through one writer, so they differ only
 * in how the image appears: inline bytes for an archive, a file name for the state file. Reading
 * covers the inline form and leaves the clip's file name unset. Kind names are spelled in one
 * function, which serves both directions.
 */
#include "Clip.h"

#include "common/JsonTreeBuilder.h"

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
    // Searches by the written names, so a new kind has to be added to this list as well or it
    // could be written but not read back.
    for (ClipKind k : {ClipKind::text, ClipKind::link, ClipKind::image, ClipKind::files})
        if (clipKindValue(k) == value)
            return k;
    return std::nullopt;
}

Json clipKindJson(ClipKind kind)
{
    return fromString(clipKindValue(kind));
}

// An unknown kind throws instead of falling back to a default, which ends the reading of that
// clip.
ClipKind readClipKind(const Json& value)
{
    const auto kind = clipKindFromValue(toString(value));
    if (!kind)
        throw JsonError("unknown clip kind");
    return *kind;
}

namespace {

// Both forms of a clip: the archive's with the image inline, the state file's with the name
// of the image's file in its place.
void writeClip(JsonWriter& out, const Clip& c, const std::optional<QString>* imageFilename)
{
    out.beginObject();
    out.key("id");
    writeUuid(out, c.id);
    out.key("kind");
    out.string(clipKindValue(c.kind));
    out.key("text");
    out.string(c.text);
    // Three cases: a null pointer selects the inline form, a pointer to a name writes that name,
    // and a pointer to an empty optional writes no image at all, even if the clip still holds its
    // bytes.
    if (imageFilename) {
        if (*imageFilename) {
            out.key("imageFilename");
            out.string(**imageFilename);
        }
    } else if (c.imageData) {
        out.key("imageData");
        out.base64(*c.imageData);
    }
    out.key("fileURLs");
    writeStringList(out, c.fileURLs);
    out.key("source");
    out.string(c.source);
    if (c.sourceBundleID) {
        out.key("sourceBundleID");
        out.string(*c.sourceBundleID);
    }
    out.key("copiedAt");
    writeDate(out, c.copiedAt);
    out.key("pinned");
    out.boolean(c.pinned);
    out.endObject();
}

} // namespace

void write(JsonWriter& out, const Clip& c)
{
    writeClip(out, c, nullptr);
}

void writeClipWithImageFile(JsonWriter& out, const Clip& c, const std::optional<QString>& imageFilename)
{
    writeClip(out, c, &imageFilename);
}

Json toJson(const Clip& c)
{
    return tree([&](JsonWriter& w) { write(w, c); });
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
