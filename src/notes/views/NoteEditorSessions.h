#pragma once

#include "notes/views/WritingScrollView.h"
#include "notes/views/WritingTextView.h"
#include "platform/DesktopAppearance.h"
#include "store/SavedWorkspace.h"

#include <QObject>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>

namespace velmo {

class AppStore;

namespace PlainWritingEditor {
class Coordinator;
}

enum class NoteEditorField { title, body };

QString rawValue(NoteEditorField field);

// One field of one note: its scroll view, text view and coordinator, and the memory of its
// selection and scroll offset in the saved workspace. It owns its views; they outlive the notes
// pane's showing of them, so a note's text, undo history and position survive switching notes.
class NoteTextSession : public QObject {
    Q_OBJECT
public:
    NoteTextSession();
    ~NoteTextSession() override;

    WritingScrollView* scroll() const { return m_scroll; }
    WritingTextView* editor() const { return m_editor; }
    PlainWritingEditor::Coordinator* coordinator() const { return m_coordinator.get(); }
    const std::optional<SavedTextPosition>& pendingPosition() const { return m_pendingPosition; }

    // Loads the saved position of `field`.
    void rememberPosition(AppStore& store, const QUuid& noteID, NoteEditorField field);
    // Queues one restorePosition() on the event loop.
    void scheduleRestore();
    // Applies the pending position once the view is on screen at a usable size.
    void restorePosition();
    // Writes the selection and scroll offset of a view on screen into the saved workspace.
    void capturePosition();

private:
    friend class NoteEditorSessions;

    void rereadStalePosition();

    QPointer<WritingScrollView> m_scroll;
    QPointer<WritingTextView> m_editor;
    std::unique_ptr<PlainWritingEditor::Coordinator> m_coordinator;
    std::optional<SavedTextPosition> m_pendingPosition;
    bool m_restoreScheduled = false;
    // The workspace was restored while the field was off screen: its saved position is read
    // again when it is next used.
    bool m_positionStale = false;
    QPointer<AppStore> m_store;
    QUuid m_noteID;
    NoteEditorField m_field = NoteEditorField::body;
};

// Every note's two editors, made on first use and kept; which note they serve and which field
// may take the keyboard.
class NoteEditorSessions : public QObject {
    Q_OBJECT
public:
    explicit NoteEditorSessions(AppStore* store, QObject* parent = nullptr);
    ~NoteEditorSessions() override;

    NoteEditorField activeField() const { return m_activeField; }
    std::optional<QUuid> selectedID() const { return m_selectedID; }
    std::optional<NoteEditorField> rememberedField(const QUuid& noteID) const;
    size_t sessionCount() const;

    // The session of a note's field, made on first use.
    NoteTextSession& session(const QUuid& noteID, NoteEditorField field, AppStore& store);
    // The session when it exists.
    NoteTextSession* existingSession(const QUuid& noteID, NoteEditorField field) const;
    // Serves `noteID`; the active field becomes `field`, else the note's last one, else body.
    void select(const QUuid& noteID, std::optional<NoteEditorField> field);
    // Every field publishes what was typed, a composition included.
    void finishEditing();

Q_SIGNALS:
    void activeFieldChanged();

private:
    void setActiveField(NoteEditorField field);
    // The sessions shown in a host: the only ones that can hold typing or the focus, or be seen.
    template <typename Function>
    void forEachHosted(Function&& function);
    void workspaceNotified(const QString& name, QObject* sender);
    void focusRequested();
    void fieldFocused(const QUuid& noteID, NoteEditorField field);

    QPointer<AppStore> m_store;
    NoteEditorField m_activeField = NoteEditorField::body;
    std::map<QUuid, std::map<NoteEditorField, std::unique_ptr<NoteTextSession>>> m_fields;
    std::map<QUuid, NoteEditorField> m_rememberedField;
    std::optional<QUuid> m_selectedID;
};

// What the notes pane asks of one field's host.
struct NoteNativeEditor {
    QUuid noteID;
    NoteEditorField field = NoteEditorField::body;
    bool focusEligible = false;
    double fontSize = 15;
    double lineSpacing = 4;
    ColorScheme colorScheme = ColorScheme::noPreference;
};

// The place in the notes pane where a field's session is shown; it swaps in the current note's
// session and hands it back when another takes its place.
class NoteEditorHostView : public QWidget {
    Q_OBJECT
public:
    NoteEditorHostView(AppStore& store, NoteEditorSessions& sessions, QWidget* parent = nullptr);
    ~NoteEditorHostView() override;

    NoteTextSession* session() const { return m_session; }
    // Hosts the session of `editor`'s note and field and brings it up to date.
    void update(const NoteNativeEditor& editor);
    void removeSession();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<AppStore> m_store;
    QPointer<NoteEditorSessions> m_sessions;
    QPointer<NoteTextSession> m_session;
};

} // namespace velmo
