#pragma once

#include "store/Note.h"

#include <QObject>
#include <QPointer>

#include <optional>

namespace velmo {

class AppStore;

// The review of tasks drafted from one note. This version drafts nothing: a review opened on a
// note only says that suggestions are not available and can be closed. While a review is open
// the notes pane shows it in place of the note.
class NoteTaskReview : public QObject {
    Q_OBJECT
public:
    explicit NoteTaskReview(AppStore& store, QObject* parent = nullptr);

    // The note under review; none while no review is open.
    const std::optional<Note>& source() const { return m_source; }
    bool isOpen() const { return m_source.has_value(); }

    // Opens the review on `note`, replacing any open one.
    void begin(const Note& note);
    // Closes the review without adding anything.
    void cancel();

Q_SIGNALS:
    void sourceChanged();

private:
    QPointer<AppStore> m_store;
    std::optional<Note> m_source;
};

} // namespace velmo
