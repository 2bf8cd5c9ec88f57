#pragma once

#include "Note.h"
#include "RecoveredItem.h"

#include <QObject>
#include <QUuid>

#include <optional>
#include <vector>

namespace velmo {

class AppStore;

// The notes, the one selected, and the writing pad's text. A large state file holds the notes
// in the part read after the first page is shown: asking for them waits for that part.
class NoteStore : public QObject {
    Q_OBJECT

public:
    explicit NoteStore(AppStore& store);

    const std::vector<Note>& list() const;
    std::optional<QUuid> selectedID() const;
    const QString& writingText() const;

    // A new note on top of the list, selected; saves at once.
    QUuid create(const QString& title, const QString& body);
    // Typing edits arrive in bursts: an update schedules the save rather than saving.
    void update(const QUuid& id, const std::optional<QString>& title, const std::optional<QString>& body,
                const std::optional<QByteArray>& richBody);
    void select(const QUuid& id);
    // Sets the selection as it is, none included, with a scheduled save (quick capture puts
    // the selection back after adding a note).
    void setSelectedID(const std::optional<QUuid>& id);

    // Deletion with undo; the note joins the recently deleted items.
    std::optional<DeletedNote> remove(const QUuid& id);
    void restoreDeleted(const DeletedNote& deleted);

Q_SIGNALS:
    void changed();
    void selectedIDChanged();
    void writingTextChanged();

private:
    AppStore& m_store;
};

} // namespace velmo
