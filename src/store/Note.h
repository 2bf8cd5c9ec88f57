#pragma once

#include "common/Date.h"
#include "common/Json.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <optional>

namespace velmo {

struct Note {
    QUuid id = QUuid::createUuid();
    QString title;
    QString body;
    std::optional<QByteArray> richBody; // RTF of the body, written with it by the editor
    Date createdAt;
    Date modifiedAt;

    bool operator==(const Note&) const = default;

    // The trimmed title; else the first non-blank body line, trimmed; else "New note".
    QString displayTitle() const;
};

// Trims white space and line breaks from both ends (Unicode White_Space).
QString trimmedText(const QString& text);

void write(JsonWriter& out, const Note& note);
Json toJson(const Note& note);
Note readNote(const Json& value, DateForm dates);

// A legacy quick note; loading moves ideas into notes.
struct Idea {
    QUuid id = QUuid::createUuid();
    QString title;
    Date createdAt;

    bool operator==(const Idea&) const = default;
};

void write(JsonWriter& out, const Idea& idea);
Json toJson(const Idea& idea);
Idea readIdea(const Json& value, DateForm dates);

} // namespace velmo
