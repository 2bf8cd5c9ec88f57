/*
 * Keeps an editor for each note field that has been opened and lends its scroll view to the host
 * view that shows it. A host's update() fetches or creates the session, takes the scroll view as
 * its child, passes in the store's content and schedules the return to the saved selection and
 * scroll offset. Edits go back to the store through callbacks that find the note by its id.
 * Positions are kept in the store's workspace, written on the capture notification and read again
 * after a restore. A host must give the scroll view back before it is destroyed.
 */
#include "NoteEditorSessions.h"

#include "PlainWritingEditor.h"
#include "WritingScrollView.h"
#include "WritingTextView.h"
#include "common/NotificationCenter.h"
#include "common/NotificationNames.h"
#include "common/UuidText.h"
#include "store/AppStore.h"

#include <QAbstractTextDocumentLayout>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace velmo {

namespace {

// The store may be null because callers pass the content of a weak pointer. The result points into
// the store's list, so use it at once and do not keep it across a change of the notes.
const Note* findNote(const AppStore* store, const QUuid& id)
{
    if (!store)
        return nullptr;
    for (const Note& note : store->notes().list())
        if (note.id == id)
            return &note;
    return nullptr;
}

QString positionKey(const QUuid& id)
{
    return uuidText(id);
}

// A note without an entry and an entry without a position for this field both give nothing, which
// leaves no restore pending.
std::optional<SavedTextPosition> savedPosition(const AppStore& store, const QUuid& noteID, NoteEditorField field)
{
    const auto& positions = store.workspace().notePositions;
    const auto found = positions.constFind(positionKey(noteID));
    if (found == positions.constEnd())
        return std::nullopt;
    return field == NoteEditorField::title ? found->title : found->body;
}

// Anything other than "title", an empty string included, counts as the body.
NoteEditorField fieldNamed(const QString& raw)
{
    return raw == QStringLiteral("title") ? NoteEditorField::title : NoteEditorField::body;
}

} // namespace

QString rawValue(NoteEditorField field)
{
    return field == NoteEditorField::title ? QStringLiteral("title") : QStringLiteral("body");
}

// ---- One field

NoteTextSession::NoteTextSession() = default;

NoteTextSession::~NoteTextSession()
{
    // The coordinator was attached to the views, so it goes before they are deleted.
    m_coordinator.reset();
    delete m_scroll.data();
}

// Needs m_scroll to be set already. The position read here only waits; it is applied once the
// field is visible and laid out.
void NoteTextSession::rememberPosition(AppStore& store, const QUuid& noteID, NoteEditorField field)
{
    m_store = &store;
    m_noteID = noteID;
    m_field = field;
    m_pendingPosition = savedPosition(store, noteID, field);
    m_positionStale = false;
    const QPointer<NoteTextSession> self(this);
    // Each layout tries the restore, which returns early when nothing is pending. The guarded
    // pointer covers a scroll view that calls back after the session is gone.
    m_scroll->onLayout = [self] {
        if (self)
            self->restorePosition();
    };
}

// Capturing, scheduling and restoring all call this first, so none of them acts on a pending
// position that a workspace restore has made out of date.
void NoteTextSession::rereadStalePosition()
{
    // Nothing writes a field's position while it is off screen, so reading it now finds what the
    // restore left there.
    if (!m_positionStale || !m_store)
        return;
    m_positionStale = false;
    m_pendingPosition = savedPosition(*m_store, m_noteID, m_field);
}

void NoteTextSession::capturePosition()
{
    rereadStalePosition();
    // A position not yet restored is kept as saved; fields not on screen say nothing.
    if (!m_store || m_pendingPosition || !m_editor || !m_editor->isVisible())
        return;
    const QTextCursor cursor = m_editor->textCursor();
    const QPointF offset = m_scroll->scrollOffset();
    // Only the start and length are kept, not which end the cursor was on; a restored selection
    // has its cursor at the end.
    const SavedTextPosition position{cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart(),
                                     offset.x(), offset.y()};
    // Starting from the stored entry keeps the other field's position and the remembered field
    // name.
    const QString key = positionKey(m_noteID);
    SavedNotePosition entry = m_store->workspace().notePositions.value(
        key, SavedNotePosition{QStringLiteral("body"), std::nullopt, std::nullopt});
    (m_field == NoteEditorField::title ? entry.title : entry.body) = position;
    // An unchanged entry causes no workspace update and no save. value() alone cannot tell a
    // missing key from a default entry, hence the second test.
    if (m_store->workspace().notePositions.value(key) == entry && m_store->workspace().notePositions.contains(key))
        return;
    m_store->updateWorkspace([&](SavedWorkspace& w) { w.notePositions.insert(key, entry); });
    m_store->scheduleSave();
}

void NoteTextSession::scheduleRestore()
{
    rereadStalePosition();
    if (!m_pendingPosition || m_restoreScheduled)
        return;
    // Several requests in one turn of the event loop share one timer. It fires after the current
    // code has returned, and not at all if the session is destroyed first.
    m_restoreScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_restoreScheduled = false;
        restorePosition();
    });
}

void NoteTextSession::restorePosition()
{
    rereadStalePosition();
    if (!m_pendingPosition || !m_editor || !m_scroll || !m_editor->isVisible())
        return;
    const QSizeF content = m_scroll->contentSize();
    // With a content size of 20 or less either way the position stays pending, and a later layout
    // tries again.
    if (content.width() <= 20 || content.height() <= 20)
        return;
    const SavedTextPosition position = *m_pendingPosition;
    // Cleared before the cursor and the document size change, so that a layout callback raised by
    // those steps finds nothing pending instead of starting a second restore.
    m_pendingPosition.reset();

    QTextDocument* document = m_editor->document();
    const QString text = document->toRawText();
    const qint64 n = text.size();
    // The text may have become shorter since the position was saved. A location of 8 and length of
    // 5 in a text of 10 units become the range from 8 to 10.
    qint64 start = std::clamp<qint64>(position.location, 0, n);
    const qint64 length = std::clamp<qint64>(position.length, 0, n - start);
    qint64 end = start + length;
    // Never inside a character a person sees as one (an emoji, a letter with its accents).
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    // The start moves back and the end moves forward, so the selection still covers every
    // character it touched; a caret has its end set to the adjusted start.
    if (start < n) {
        graphemes.setPosition(start);
        if (!graphemes.isAtBoundary())
            start = std::max<qint64>(graphemes.toPreviousBoundary(), 0);
    }
    if (length > 0) {
        graphemes.setPosition(end);
        if (!graphemes.isAtBoundary()) {
            const qint64 next = graphemes.toNextBoundary();
            end = next < 0 ? n : next;
        }
    } else {
        end = start;
    }
    QTextCursor cursor(document);
    cursor.setPosition(int(start));
    cursor.setPosition(int(end), QTextCursor::KeepAnchor);
    m_editor->setTextCursor(cursor);
    // The document is sized before its height is read for the scroll limit below.
    m_scroll->sizeDocument();

    // A saved offset that is negative, infinite or not a number counts as 0.
    const auto usable = [](double value) { return std::isfinite(value) && value >= 0 ? value : 0.0; };
    const double height = std::ceil(std::max(content.height(), m_scroll->documentHeight()));
    // The text wraps at the view's width: there is nothing to scroll across.
    const double x = std::min(usable(position.scrollX), 0.0);
    // With a document 500.2 high in a view of 200, the limit is 501 - 200 = 301, so a saved offset
    // of 400 becomes 301. A document shorter than the view stays at 0.
    const double y = std::min(usable(position.scrollY), std::max(0.0, height - content.height()));
    m_scroll->scrollTo(QPointF(x, y));
}

// ---- Every note's fields

NoteEditorSessions::NoteEditorSessions(AppStore* store, QObject* parent) : QObject(parent), m_store(store)
{
    // One subscription for every field: a notification reaches only the fields on screen.
    NotificationCenter& center = NotificationCenter::defaultCenter();
    connect(&center, &NotificationCenter::posted, this, &NoteEditorSessions::workspaceNotified);
    // Queued, so that focus is moved from the event loop, after the code that posted the request
    // has returned.
    connect(
        &center, &NotificationCenter::posted, this,
        [this](const QString& name, QObject*) {
            if (name == notification::focusNotes)
                focusRequested();
        },
        Qt::QueuedConnection);
    if (!store)
        return;
    m_selectedID = store->notes().selectedID();
    const auto& positions = store->workspace().notePositions;
    for (auto entry = positions.constBegin(); entry != positions.constEnd(); ++entry) {
        const QUuid id(entry.key());
        // A key that does not parse as an id gives a null one and is skipped.
        if (id.isNull())
            continue;
        m_rememberedField[id] = fieldNamed(entry->field);
    }
    if (m_selectedID)
        m_activeField = rememberedField(*m_selectedID).value_or(NoteEditorField::body);
}

NoteEditorSessions::~NoteEditorSessions() = default;

std::optional<NoteEditorField> NoteEditorSessions::rememberedField(const QUuid& noteID) const
{
    const auto found = m_rememberedField.find(noteID);
    if (found == m_rememberedField.end())
        return std::nullopt;
    return found->second;
}

size_t NoteEditorSessions::sessionCount() const
{
    size_t count = 0;
    for (const auto& [id, fields] : m_fields)
        count += fields.size();
    return count;
}

NoteTextSession* NoteEditorSessions::existingSession(const QUuid& noteID, NoteEditorField field) const
{
    const auto note = m_fields.find(noteID);
    if (note == m_fields.end())
        return nullptr;
    const auto found = note->second.find(field);
    return found == note->second.end() ? nullptr : found->second.get();
}

// Later calls for the same note and field return the same object, with its cursor and editor
// state; `store` is used only when the session is first made.
NoteTextSession& NoteEditorSessions::session(const QUuid& noteID, NoteEditorField field, AppStore& store)
{
    if (NoteTextSession* existing = existingSession(noteID, field))
        return *existing;

    // The callbacks hold a weak store and an id rather than a note, so they read an empty string
    // once the note or the store is gone.
    const QPointer<AppStore> weakStore(&store);
    const bool title = field == NoteEditorField::title;
    PlainWritingEditor::TextBinding binding{[weakStore, noteID, title] {
                                                const Note* note = findNote(weakStore.data(), noteID);
                                                return note ? (title ? note->title : note->body) : QString();
                                            },
                                            [weakStore, noteID](const QString& text) {
                                                if (weakStore)
                                                    weakStore->notes().update(noteID, text, std::nullopt, std::nullopt);
                                            }};

    auto session = std::make_unique<NoteTextSession>();
    auto* scroll = new WritingScrollView;
    // A starting size only; the host sets the real geometry in update().
    scroll->resize(400, title ? 38 : 220);
    auto* editor = new WritingTextView(scroll);
    editor->setFrameShape(QFrame::NoFrame);
    editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    editor->setVerticalScrollBarPolicy(title ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    editor->setLineWrapMode(QTextEdit::WidgetWidth);
    editor->viewport()->setAutoFillBackground(false);
    editor->setAutoFillBackground(false);
    editor->setPlaceholder(title ? QStringLiteral("New note") : QStringLiteral("Write a note…"));
    editor->setSubmitsOnReturn(title);
    editor->setAccessibleName(title ? QStringLiteral("Note title") : QStringLiteral("Note body"));
    editor->setRichText(!title);
    scroll->setDocumentView(editor);
    // Both pointers must be set before rememberPosition() below, which installs its layout
    // callback on the scroll view.
    session->m_scroll = scroll;
    session->m_editor = editor;

    auto coordinator = std::make_unique<PlainWritingEditor::Coordinator>(binding);
    coordinator->attach(editor, scroll);
    if (title) {
        coordinator->configure(20, 2, QSizeF(0, 0), ColorScheme::noPreference, true);
        coordinator->receiveModelContent(binding.get());
    } else {
        coordinator->configure(15, 4, QSizeF(0, 6), ColorScheme::noPreference, false);
        // Plain text and RTF go to the store in one update, so both come from the same edit; the
        // title is left out of it.
        coordinator->onRichChange = [weakStore, noteID](const QString& text, const std::optional<QByteArray>& rtf) {
            if (weakStore)
                weakStore->notes().update(noteID, std::nullopt, text, rtf);
        };
        const Note* note = findNote(&store, noteID);
        coordinator->receiveModelRichText(binding.get(), note ? note->richBody : std::nullopt);
    }
    session->m_coordinator = std::move(coordinator);
    session->rememberPosition(store, noteID, field);

    const QPointer<NoteEditorSessions> self(this);
    editor->onFocused = [self, noteID, field] {
        if (self)
            self->fieldFocused(noteID, field);
    };
    // Only the title submits on Return, so this takes the user from the title to the body.
    editor->onSubmit = [self] {
        if (self)
            self->setActiveField(NoteEditorField::body);
    };

    // The reference stays good after the move, because the map takes over the pointer and the
    // session itself stays where it is.
    NoteTextSession& made = *session;
    m_fields[noteID][field] = std::move(session);
    return made;
}

// Focus in a field also selects its note, without the finishEditing() call that select() makes.
void NoteEditorSessions::fieldFocused(const QUuid& noteID, NoteEditorField field)
{
    m_selectedID = noteID;
    m_rememberedField[noteID] = field;
    if (m_store) {
        const QString key = positionKey(noteID);
        // Only the field name is replaced; positions already saved in the entry are kept.
        SavedNotePosition entry = m_store->workspace().notePositions.value(key);
        entry.field = rawValue(field);
        m_store->updateWorkspace([&](SavedWorkspace& w) { w.notePositions.insert(key, entry); });
        m_store->scheduleSave();
    }
    setActiveField(field);
}

void NoteEditorSessions::setActiveField(NoteEditorField field)
{
    if (m_activeField == field)
        return;
    // Set before the signal, so that its receivers read the new field.
    m_activeField = field;
    Q_EMIT activeFieldChanged();
}

void NoteEditorSessions::select(const QUuid& noteID, std::optional<NoteEditorField> field)
{
    // An explicit field still goes through for the selected note, so a caller can switch from
    // title to body.
    if (m_selectedID == noteID && !field)
        return;
    // Typing in the hosted fields is finished while the old note is still the selected one.
    finishEditing();
    m_selectedID = noteID;
    // The requested field comes first, then the one last used in this note, then the body.
    const NoteEditorField active = field ? *field : rememberedField(noteID).value_or(NoteEditorField::body);
    m_rememberedField[noteID] = active;
    setActiveField(active);
}

// A field is hosted while its scroll view has a parent widget; removeSession() ends that by
// clearing the parent.
template <typename Function>
void NoteEditorSessions::forEachHosted(Function&& function)
{
    for (auto& [id, fields] : m_fields)
        for (auto& [field, session] : fields)
            if (session->scroll() && session->scroll()->parentWidget())
                function(*session);
}

void NoteEditorSessions::finishEditing()
{
    // Only a hosted field can hold typing: one was finished when it left its host, and no key
    // reaches it until it is hosted again. Skipping the others keeps a switch from reading the
    // text of every note ever opened.
    forEachHosted([](NoteTextSession& session) {
        if (session.coordinator())
            session.coordinator()->finishEditing();
    });
}

void NoteEditorSessions::workspaceNotified(const QString& name, QObject* sender)
{
    const bool capture = name == notification::captureWorkspace;
    if (!capture && name != notification::restoreWorkspace)
        return;
    // A field off screen has no position to write; after a restore it reads its saved one when
    // next shown.
    for (auto& [id, fields] : m_fields)
        for (auto& [field, session] : fields) {
            // The notification center is shared, so a session answers only when the sender is its
            // own store.
            if (!session->m_store || sender != session->m_store.data())
                continue;
            const bool hosted = session->scroll() && session->scroll()->parentWidget();
            if (capture) {
                if (hosted)
                    session->capturePosition();
            } else if (hosted) {
                // Replaces whatever was pending, since the restored workspace now decides. The
                // value is fresh, so the stale mark is cleared too.
                session->m_pendingPosition = savedPosition(*session->m_store, session->m_noteID, session->m_field);
                session->m_positionStale = false;
                session->scheduleRestore();
            } else {
                // Only marked here; rereadStalePosition() does the lookup when the field is next
                // used.
                session->m_positionStale = true;
            }
        }
}

void NoteEditorSessions::focusRequested()
{
    forEachHosted([](NoteTextSession& session) {
        if (session.coordinator())
            session.coordinator()->focusRequested();
    });
}

// ---- Hosting

NoteEditorHostView::NoteEditorHostView(AppStore& store, NoteEditorSessions& sessions, QWidget* parent)
    : QWidget(parent)
    , m_store(&store)
    , m_sessions(&sessions)
{}

NoteEditorHostView::~NoteEditorHostView()
{
    // The session's views belong to the session, not to this view.
    removeSession();
}

// Can be called again for the same field: the views are then left in place and only settings,
// content and focus are refreshed.
void NoteEditorHostView::update(const NoteNativeEditor& editor)
{
    if (!m_store || !m_sessions)
        return;
    NoteTextSession& session = m_sessions->session(editor.noteID, editor.field, *m_store);
    if (m_session != &session) {
        // The previous session finishes its editing and leaves this view before the next one moves
        // in.
        removeSession();
        m_session = &session;
        session.scroll()->setParent(this);
        session.scroll()->setGeometry(rect());
        // Changing the parent hides a widget, so it has to be shown again.
        session.scroll()->show();
    }
    const bool title = editor.field == NoteEditorField::title;
    PlainWritingEditor::Coordinator& coordinator = *session.coordinator();
    coordinator.configure(editor.fontSize, editor.lineSpacing, QSizeF(0, title ? 0 : 6), editor.colorScheme, title);
    const Note* note = findNote(m_store.data(), editor.noteID);
    if (title) {
        coordinator.receiveModelContent(note ? note->title : QString());
    } else {
        coordinator.receiveModelRichText(note ? note->body : QString(), note ? note->richBody : std::nullopt);
    }
    // Comes after the content, so that the saved position is fitted to the text now in the editor.
    session.scheduleRestore();
    coordinator.setFocusEligible(editor.focusEligible);
}

void NoteEditorHostView::removeSession()
{
    if (!m_session)
        return;
    NoteTextSession* session = m_session;
    // Cleared first, so that a call back into this view during the steps below finds no session to
    // remove or resize.
    m_session = nullptr;
    if (session->coordinator()) {
        // Editing ends while the scroll view still has its parent, since the session counts as
        // hosted only until then.
        session->coordinator()->finishEditing();
        session->coordinator()->setFocusEligible(false);
    }
    if (WritingScrollView* scroll = session->scroll()) {
        scroll->hide();
        // Without a parent the scroll view is not deleted along with this widget, and the session
        // can lend it out again.
        scroll->setParent(nullptr);
    }
}

void NoteEditorHostView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // No layout manages the scroll view, so its geometry has to follow this view by hand.
    if (m_session && m_session->scroll())
        m_session->scroll()->setGeometry(rect());
}

} // namespace velmo

#include "moc_NoteEditorSessions.cpp"
