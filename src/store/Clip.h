#pragma once

#include "common/Date.h"
#include "common/Json.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace velmo {

enum class ClipKind { text, link, image, files };

QString clipKindValue(ClipKind kind);
std::optional<ClipKind> clipKindFromValue(const QString& value);

// One clipboard history entry.
struct Clip {
    QUuid id = QUuid::createUuid();
    ClipKind kind = ClipKind::text;
    QString text;
    // PNG bytes of an image clip, held only until they are in their file: the store names the
    // file (`imageFile`, in "clipboard-images") when the clip arrives and drops the bytes once
    // they are saved, so a history of large pictures does not live in memory.
    std::optional<QByteArray> imageData;
    std::optional<QString> imageFile;
    QStringList fileURLs;
    QString source;
    std::optional<QString> sourceBundleID;
    Date copiedAt;
    bool pinned = false;

    bool operator==(const Clip&) const = default;

    // Same kind, text, image and file list; identity, source, time and pin aside. Images are
    // compared by their file's name (a digest of the bytes) once both have one.
    bool hasSamePayload(const Clip& other) const
    {
        const bool sameImage = imageFile && other.imageFile
                                   ? *imageFile == *other.imageFile
                                   : imageFile == other.imageFile && imageData == other.imageData;
        return kind == other.kind && text == other.text && sameImage && fileURLs == other.fileURLs;
    }
};

// Archives carry clips with their image inline; the state file has its own form.
void write(JsonWriter& out, const Clip& clip);
Json toJson(const Clip& clip);
Clip readClip(const Json& value, DateForm dates);
// The state file's form: the image lives in a file named under "imageFilename" and is never
// written inline.
void writeClipWithImageFile(JsonWriter& out, const Clip& clip, const std::optional<QString>& imageFilename);
Json clipKindJson(ClipKind kind);
ClipKind readClipKind(const Json& value);

} // namespace velmo
