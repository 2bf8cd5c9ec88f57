/*
 * Checks that each note's editors keep their active field, selection and scroll offset across note
 * switches, captures and restores. Tests create notes in the fixture's store, seed or read the
 * positions in its workspace, show a note with host(), and then act through select(), input events
 * or notifications. A remembered field has to be saved before makeSessions(), since new sessions
 * take their starting field from the workspace. The window and both host views are reused from one
 * host() call to the next, which is how a note switch is played out.
 */
#include "StoreFixture.h"

#include "common/NotificationCenter.h"
#include "common/NotificationNames.h"
#include "common/UuidText.h"
#include "notes/views/NoteEditorSessions.h"
#include "notes/views/PlainWritingEditor.h"

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>

namespace velmo::test {
namespace {

// Sessions over a store, with the body and title hosted in a shown window as the notes pane
// hosts them.
class NoteEditorSessionsTest : public StoreFixture {
protected:
    std::unique_ptr<NoteEditorSessions> sessions;
    std::unique_ptr<QWidget> window;
    NoteEditorHostView* titleHost = nullptr;
    NoteEditorHostView* bodyHost = nullptr;

    void SetUp() override { makeStore(); }
    void TearDown() override
    {
        // The host views were given the sessions and the store by reference, so they go before
        // both, and the base class's TearDown comes last.
        window.reset();
        sessions.reset();
        StoreFixture::TearDown();
    }

    void savePosition(const QUuid& id, SavedNotePosition position)
    {
        // Replaces the note's whole entry, so a field's position left as nullopt is forgotten too.
        store->updateWorkspace([&](SavedWorkspace& w) { w.notePositions.insert(uuidText(id), position); });
    }
    // A note without an entry gives a default value here, so a test for absence has to ask
    // contains() instead.
    SavedNotePosition saved(const QUuid& id) const { return store->workspace().notePositions.value(uuidText(id)); }

    void makeSessions() { sessions = std::make_unique<NoteEditorSessions>(store.get()); }

    // Shows `id`'s fields at `height` points for the body.
    void host(const QUuid& id, int bodyHeight = 200)
    {
        // Made on first use, so a test can save positions before any sessions exist.
        if (!sessions)
            makeSessions();
        if (!window) {
            window = std::make_unique<QWidget>();
            window->resize(420, 400);
            titleHost = new NoteEditorHostView(*store, *sessions, window.get());
            bodyHost = new NoteEditorHostView(*store, *sessions, window.get());
            window->show();
            // Focus events reach the editors only in an active window, and the recording of the
            // focused field depends on them.
            QApplication::setActiveWindow(window.get());
        }
        // Sizes are set before update(), so a body is already at its final height when its note is
        // shown. A restore depends on that height.
        titleHost->setGeometry(0, 0, 400, 38);
        bodyHost->setGeometry(0, 40, 400, bodyHeight);
        titleHost->update(NoteNativeEditor{id, NoteEditorField::title, false, 20, 2, ColorScheme::light});
        bodyHost->update(NoteNativeEditor{id, NoteEditorField::body, false, 15, 4, ColorScheme::light});
        QApplication::processEvents();
    }

    WritingTextView* body(const QUuid& id) { return sessions->session(id, NoteEditorField::body, *store).editor(); }
    // Returns start and length, the form of SavedTextPosition, rather than start and end: a caret
    // at 8 is {8, 0}.
    std::pair<int, int> selection(WritingTextView* view) const
    {
        const QTextCursor c = view->textCursor();
        return {c.selectionStart(), c.selectionEnd() - c.selectionStart()};
    }
    // The store is passed along as the sender, which is how these editors tell their own
    // notifications from another store's.
    void post(const QString& name) { NotificationCenter::defaultCenter().post(name, store.get()); }
};

TEST_F(NoteEditorSessionsTest, StartsWithTheSelectedNotesRememberedField)
{
    const QUuid a = store->notes().create("A", "");
    const QUuid b = store->notes().create("B", ""); // selected
    savePosition(a, {"title", std::nullopt, std::nullopt});
    savePosition(b, {"title", std::nullopt, std::nullopt});
    store->updateWorkspace([&](SavedWorkspace& w) {
        // A key that is no note's id must not disturb the loading of the others.
        w.notePositions.insert("not a note", SavedNotePosition{"title", std::nullopt, std::nullopt});
    });
    makeSessions();
    EXPECT_EQ(sessions->selectedID(), b);
    EXPECT_EQ(sessions->activeField(), NoteEditorField::title);
    EXPECT_EQ(sessions->rememberedField(a), NoteEditorField::title);

    // An unknown field name counts as the body.
    savePosition(b, {"margin", std::nullopt, std::nullopt});
    // Built again because the starting field is taken at construction.
    makeSessions();
    EXPECT_EQ(sessions->activeField(), NoteEditorField::body);
    // A note opened for the first time starts in its body.
    EXPECT_EQ(NoteEditorSessions(nullptr).activeField(), NoteEditorField::body);
}

TEST_F(NoteEditorSessionsTest, SelectingTheSelectedNoteWithoutAFieldChangesNothing)
{
    const QUuid a = store->notes().create("A", "");
    const QUuid b = store->notes().create("B", "");
    makeSessions();
    int changes = 0;
    // Counts the signal, so that a repeated selection which announces an unchanged field would be
    // noticed.
    QObject::connect(sessions.get(), &NoteEditorSessions::activeFieldChanged, [&] { ++changes; });
    sessions->select(b, NoteEditorField::title);
    EXPECT_EQ(changes, 1);
    sessions->select(b, std::nullopt);
    EXPECT_EQ(sessions->activeField(), NoteEditorField::title);
    EXPECT_EQ(changes, 1);
    // Another note comes back to its own last field; the title's is remembered for b.
    sessions->select(a, std::nullopt);
    EXPECT_EQ(sessions->activeField(), NoteEditorField::body);
    sessions->select(b, std::nullopt);
    EXPECT_EQ(sessions->activeField(), NoteEditorField::title);
}

TEST_F(NoteEditorSessionsTest, SessionsAreKeptAndPublishTheirTextBeforeANoteSwitch)
{
    const QUuid a = store->notes().create("A", "first");
    const QUuid b = store->notes().create("B", "second");
    host(a);
    NoteTextSession* aBody = sessions->existingSession(a, NoteEditorField::body);
    ASSERT_TRUE(aBody);
    EXPECT_EQ(aBody->editor()->accessibleName(), "Note body");
    EXPECT_EQ(sessions->existingSession(a, NoteEditorField::title)->editor()->accessibleName(), "Note title");

    // Text being composed reaches the note before another note is shown.
    aBody->editor()->setFocus();
    aBody->editor()->moveCursor(QTextCursor::End);
    // Preedit text is not part of the document yet, so select() has to commit it before the note
    // changes.
    QInputMethodEvent compose(QStringLiteral("ü"), {});
    QApplication::sendEvent(aBody->editor(), &compose);
    sessions->select(b, std::nullopt);
    // The newest note is listed first, so index 1 is `a`, the one being left.
    EXPECT_EQ(store->notes().list()[1].body, QStringLiteral("firstü"));

    host(b);
    host(a);
    EXPECT_EQ(sessions->existingSession(a, NoteEditorField::body), aBody); // never rebuilt
    // Two notes with a title and a body each make four sessions, though `a` was shown twice.
    EXPECT_EQ(sessions->sessionCount(), 4u);
}

TEST_F(NoteEditorSessionsTest, ReturnInTheTitleMakesTheBodyActiveAndFocusRecordsTheField)
{
    const QUuid a = store->notes().create("A", "text");
    makeSessions();
    sessions->select(a, NoteEditorField::title);
    host(a);
    WritingTextView* title = sessions->session(a, NoteEditorField::title, *store).editor();
    title->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(saved(a).field, "title");
    QTest::keyClick(title, Qt::Key_Return);
    // Checked before the test focuses the body itself, so the change can only come from the Return
    // key.
    EXPECT_EQ(sessions->activeField(), NoteEditorField::body);
    EXPECT_EQ(store->notes().list()[0].title, "A"); // no line was inserted
    body(a)->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(saved(a).field, "body");
    EXPECT_EQ(sessions->rememberedField(a), NoteEditorField::body);
}

TEST_F(NoteEditorSessionsTest, RestoreClampsAndKeepsWholeCharacters)
{
    // Two code points of two units each, the thumb and its skin tone, fill units 2 to 5 of the
    // text below. A cut between them would pass a check for surrogate pairs and still split the
    // character.
    const QString emoji = QString::fromUtf8("👍🏽"); // four UTF-16 units, one character
    struct Case {
        qint64 location;
        qint64 length;
        std::pair<int, int> expected;
    };
    const QString text = QStringLiteral("ab") + emoji + QStringLiteral("cd"); // 8 units
    // Locations are limited to 0 to 8 first: -3 becomes 0 and keeps its length of 2, and 1 with
    // length 100 ends at 8, which leaves 7. Ends inside the emoji then move outwards: 3 with
    // length 2 covers 3 to 5 and grows to 2 to 6, hence {2, 4}. A caret has no extent to grow, so
    // it moves to the start.
    const Case cases[] = {
        {100, 5, {8, 0}}, // past the end: the end
        {-3, 2, {0, 2}},  {3, 0, {2, 0}}, // a caret inside the emoji moves to its start
        {3, 2, {2, 4}}, // a selection splitting it takes all of it
        {1, 100, {1, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        const QUuid id = store->notes().create("T", text);
        savePosition(id, {"body", std::nullopt, SavedTextPosition{c.location, c.length, 0, 0}});
        // Each case starts with new sessions and a new window, so its position comes from the
        // workspace and not from an earlier editor.
        sessions.reset();
        window.reset();
        host(id);
        QApplication::processEvents();
        EXPECT_EQ(selection(body(id)), c.expected);
    }
}

TEST_F(NoteEditorSessionsTest, RestoreWaitsForAUsableSizeAndCaptureKeepsAPendingPosition)
{
    QString text;
    for (int i = 0; i < 80; ++i)
        text += QStringLiteral("line %1\n").arg(i);
    const QUuid id = store->notes().create("T", text);
    // The horizontal offset of -5 is out of range and is expected back as 0, while 150 fits within
    // the 80 lines.
    savePosition(id, {"body", std::nullopt, SavedTextPosition{12, 3, -5, 150}});
    host(id, 15); // too small to show anything
    NoteTextSession& session = sessions->session(id, NoteEditorField::body, *store);
    EXPECT_TRUE(session.pendingPosition());
    post(notification::captureWorkspace);
    EXPECT_EQ(saved(id).body->location, 12); // not overwritten while pending

    // Growing the host is the only trigger given here: the pending position has to be applied by
    // the resize alone.
    bodyHost->setGeometry(0, 40, 400, 200);
    QApplication::processEvents();
    EXPECT_FALSE(session.pendingPosition());
    EXPECT_EQ(selection(session.editor()), std::make_pair(12, 3));
    EXPECT_EQ(session.scroll()->scrollOffset(), QPointF(0, 150));

    // Once restored, a capture writes where the user is.
    QTextCursor cursor = session.editor()->textCursor();
    cursor.setPosition(5);
    session.editor()->setTextCursor(cursor);
    session.editor()->verticalScrollBar()->setValue(40);
    post(notification::captureWorkspace);
    EXPECT_EQ(saved(id).body, (SavedTextPosition{5, 0, 0, 40}));
    EXPECT_EQ(saved(id).field, "body");

    // A scroll offset past the end is limited to what the text allows.
    savePosition(id, {"body", std::nullopt, SavedTextPosition{0, 0, 0, 1e9}});
    // The session is already restored, so the notification has to make it read the workspace
    // again.
    post(notification::restoreWorkspace);
    QApplication::processEvents();
    const QScrollBar* bar = session.editor()->verticalScrollBar();
    EXPECT_EQ(session.scroll()->scrollOffset().y(), bar->maximum());
    // Without this, a text too short to scroll would meet the check above with 0 on both sides.
    EXPECT_GT(bar->maximum(), 0);
}

TEST_F(NoteEditorSessionsTest, OnlyTheNoteOnScreenWritesItsPosition)
{
    const QUuid a = store->notes().create("A", "aaaa");
    const QUuid b = store->notes().create("B", "bbbb");
    host(a);
    host(b);
    post(notification::captureWorkspace);
    // Neither leaving `a` nor the capture may write an entry for it.
    EXPECT_FALSE(store->workspace().notePositions.contains(uuidText(a)));
    EXPECT_TRUE(saved(b).body.has_value());
    EXPECT_TRUE(saved(b).title.has_value());
    // Another store's notification is not for these editors.
    store->updateWorkspace([](SavedWorkspace& w) { w.notePositions.clear(); });
    NotificationCenter::defaultCenter().post(notification::captureWorkspace, nullptr);
    EXPECT_TRUE(store->workspace().notePositions.isEmpty());
}

TEST_F(NoteEditorSessionsTest, ANoteOffScreenDuringARestoreShowsTheRestoredPositionWhenOpenedAgain)
{
    const QUuid a = store->notes().create("A", "first line");
    const QUuid b = store->notes().create("B", "second");
    host(a);
    host(b);
    // Saved while `b` is on screen. The session of `a` still exists with its old caret, and has to
    // take over this position when it is shown again: units 3 and 4, the "st" of "first".
    savePosition(a, {"body", std::nullopt, SavedTextPosition{3, 2, 0, 0}});
    post(notification::restoreWorkspace);
    QApplication::processEvents();
    host(a);
    QApplication::processEvents();
    EXPECT_EQ(selection(body(a)), std::make_pair(3, 2));
}

} // namespace
} // namespace velmo::test
