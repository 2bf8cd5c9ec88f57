#pragma once

#include "store/Note.h"

#include <QByteArray>
#include <QString>

#include <vector>

// `count` notes sharing one body and its rich text (shared, not copied, in memory), titled
// "Note <n>", created a second apart.
inline std::vector<velmo::Note> benchNotes(int count, const QString& body, const QByteArray& richBody)
{
    std::vector<velmo::Note> notes;
    notes.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        velmo::Note note;
        note.title = QStringLiteral("Note %1").arg(i);
        note.body = body;
        note.richBody = richBody;
        note.createdAt = note.modifiedAt = velmo::Date(1.7e9 + i);
        notes.push_back(std::move(note));
    }
    return notes;
}
