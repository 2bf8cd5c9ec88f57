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
    std::optional<QByteArray> imageData; // PNG bytes of an image clip
    QStringList fileURLs;
    QString source;
    std::optional<QString> sourceBundleID;
    Date copiedAt;
    bool pinned = false;

    bool operator==(const Clip&) const = default;

    // Same kind, text, image bytes and file list; identity, source, time and pin aside.
    bool hasSamePayload(const Clip& other) const
    {
        return kind == other.kind && text == other.text && imageData == other.imageData && fileURLs == other.fileURLs;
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
