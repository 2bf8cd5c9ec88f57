// The notes and their selection.
#include "NoteStore.h"

#include "AppStore.h"

namespace velmo {

NoteStore::NoteStore(AppStore& store) : m_store(store) {}

const std::vector<Note>& NoteStore::list() const
{
    m_store.finishReading();
    return m_store.m_notes;
}

std::optional<QUuid> NoteStore::selectedID() const
{
    m_store.finishReading();
    return m_store.m_selectedNoteID;
}

const QString& NoteStore::writingText() const
{
    // No wait here, unlike the notes and the selection: the writing text belongs to the first part
    // of the state file.
    return m_store.m_writingText;
}

// Passes the id on without looking it up, unlike select(), and does not call save() itself.
void NoteStore::setSelectedID(const std::optional<QUuid>& id)
{
    m_store.setSelectedNoteID(id);
}

QUuid NoteStore::create(const QString& title, const QString& body)
{
    m_store.finishReading();
    const Date now = m_store.m_clock();
    Note note;
    note.title = title;
    note.body = body;
    note.createdAt = now;
    note.modifiedAt = now;
    // Copied before the note is moved into the list, since the id is still needed for the
    // selection and the result.
    const QUuid id = note.id;
    m_store.m_notes.insertAt(0, std::move(note));
    // The note is in the list before it is selected, so the new selection names a note that can be
    // found.
    m_store.notesDidChange();
    m_store.setSelectedNoteID(id);
    m_store.save();
    return id;
}

void NoteStore::update(const QUuid& id, const std::optional<QString>& title, const std::optional<QString>& body,
                       const std::optional<QByteArray>& richBody)
{
    m_store.finishReading();
    const qsizetype index = m_store.indexOfNote(id);
    if (index < 0)
        return;
    const Note& stored = m_store.m_notes[size_t(index)];
    // Edits go to a copy so that it can be compared with the stored note before anything changes.
    Note updated = stored;
    if (title)
        updated.title = *title;
    // Without a body, the richBody argument is ignored and the stored RTF stays.
    if (body) {
        // The RTF is a rendering of the body; a body without one must not keep the old RTF.
        updated.body = *body;
        updated.richBody = richBody;
    }
    // An edit that changes nothing leaves modifiedAt alone and announces nothing. The time is set
    // only after this test, or it would make the two differ.
    if (updated == stored)
        return;
    updated.modifiedAt = m_store.m_clock();
    m_store.m_notes.item(size_t(index)) = std::move(updated);
    // Typing edits arrive in bursts; the debounced save is enough.
    m_store.notesDidChange();
}

void NoteStore::select(const QUuid& id)
{
    m_store.finishReading();
    if (m_store.indexOfNote(id) < 0)
        return;
    m_store.setSelectedNoteID(id);
    m_store.save();
}

std::optional<DeletedNote> NoteStore::remove(const QUuid& id)
{
    m_store.finishReading();
    const qsizetype index = m_store.indexOfNote(id);
    if (index < 0)
        return std::nullopt;
    const Date now = m_store.m_clock();
    DeletedNote deleted;
    deleted.index = index;
    // Taken before the selection moves on below; restoreDeleted() needs to know what it was.
    deleted.wasSelected = m_store.m_selectedNoteID == id;
    deleted.note = m_store.m_notes.take(size_t(index));
    m_store.notesDidChange();

    m_store.recordDeletion(RecoveredItem{id, now, index, std::nullopt, deleted.note});

    // With A, B, C and B selected, removing B at 1 selects C, now at 1. Removing C at 2 instead
    // finds only two notes left and selects B. A selection on some other note stays.
    if (deleted.wasSelected || !m_store.m_selectedNoteID) {
        // The note that moved into its place, else the one before it, else none.
        std::optional<QUuid> next;
        if (index < qsizetype(m_store.m_notes.size()))
            next = m_store.m_notes[size_t(index)].id;
        else if (!m_store.m_notes.empty())
            next = m_store.m_notes.back().id;
        m_store.setSelectedNoteID(next);
    }
    // Read once the selection is settled, so that undo can tell whether it has moved since.
    deleted.selectionAfterDeletion = m_store.m_selectedNoteID;
    m_store.save();
    return deleted;
}

// If removing selected B moved the selection to C, undo selects B again while C is still selected;
// had the user gone to A, A stays selected. A note already back in the list makes the call do
// nothing, so undoing twice adds no duplicate.
void NoteStore::restoreDeleted(const DeletedNote& deleted)
{
    m_store.finishReading();
    const QUuid id = deleted.note.id;
    if (m_store.indexOfNote(id) >= 0)
        return;
    m_store.removeDeletedEntries(id);
    m_store.m_notes.insertAt(deleted.index, deleted.note);
    m_store.notesDidChange();
    // Re-select only while the user has not moved the selection since the deletion.
    if (!m_store.m_selectedNoteID
        || (deleted.wasSelected && m_store.m_selectedNoteID == deleted.selectionAfterDeletion))
        m_store.setSelectedNoteID(id);
    m_store.save();
}

} // namespace velmo
