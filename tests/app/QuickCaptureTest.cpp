/*
 * Tests quick capture at two levels. The first tests use the model alone and check what saving,
 * reloading and replacing the workspace do to the draft. The later ones send keys, focus changes
 * and pasted text through the controller's panel. Model and controller work on the fixture's
 * store, where the draft is kept, so a draft outlives the object that wrote it. The store must
 * therefore be made before either of them.
 */
#include "FakeApplicationActivation.h"
#include "QtPrinters.h"
#include "StoreFixture.h"

#include "app/QuickCaptureController.h"
#include "app/QuickCaptureModel.h"
#include "app/QuickCapturePanel.h"
#include "common/NotificationCenter.h"
#include "common/NotificationNames.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>

using namespace velmo;
using namespace velmo::test;

class QuickCaptureTest : public StoreFixture {
protected:
    FakeApplicationActivation activation;

    // Titles come in list order, which lets a caller cut off the tasks that were there before a
    // save.
    QStringList taskTitles() const
    {
        QStringList titles;
        for (const FocusTask& t : store->tasks().list())
            titles.append(t.title);
        return titles;
    }
};

// Each row prepares a fresh store, saves one draft and then checks the result, the message, the
// new items and what is left of the draft.
TEST_F(QuickCaptureTest, SavingFollowsTheRecoveryBlankAndPinRules)
{
    const QString draft = QStringLiteral("Title\n\n  Second title  \n");
    struct Case {
        const char* name;
        bool recovery;
        QString text;
        bool note;
        bool pinTask;
        bool pinsShown; // settings.taskPinEnabled
        int pinnedBefore; // tasks shown at the notch before: 0, 1 or 2
        bool saved;
        std::optional<QString> error;
        QStringList newTasks;
        bool newNote;
        bool firstNewTaskPinned;
    };
    const Case cases[] = {
        {"task lines", false, draft, false, false, true, 0, true, {}, {"Title", "Second title"}, false, false},
        {"note keeps the whole text", false, draft, true, false, true, 0, true, {}, {}, true, false},
        {"blank draft is silent", false, QStringLiteral(" \n\t\n"), false, false, true, 0, false, {}, {}, false, false},
        {"recovery refuses",
         true,
         draft,
         false,
         false,
         true,
         0,
         false,
         QuickCaptureModel::recoveryMessage,
         {},
         false,
         false},
        {"both slots pinned refuses",
         false,
         draft,
         false,
         true,
         true,
         2,
         false,
         QuickCaptureModel::slotsMessage,
         {},
         false,
         false},
        {"a free slot pins the first new task",
         false,
         draft,
         false,
         true,
         true,
         1,
         true,
         {},
         {"Title", "Second title"},
         false,
         true},
        {"pins not shown: the toggle pins it",
         false,
         draft,
         false,
         true,
         false,
         2,
         true,
         {},
         {"Title", "Second title"},
         false,
         true},
        {"a note never pins", false, draft, true, true, true, 2, true, {}, {}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file must be in place before the store is made. Unreadable content puts the store
        // into recovery, and removing the file keeps the tasks of the previous row out of this
        // one.
        if (c.recovery)
            writeState(QByteArray("{unreadable"));
        else
            QFile::remove(path(QStringLiteral("state.json")));
        makeStore();
        ASSERT_EQ(store->recoveryRequired(), c.recovery);
        if (c.pinnedBefore >= 1)
            store->tasks().add({QStringLiteral("Existing one")});
        // The first task needs no toggle to count as shown, but the second is pinned explicitly.
        // The assertion makes sure that both slots are really taken.
        if (c.pinnedBefore == 2) {
            store->tasks().add({QStringLiteral("Existing two")});
            store->tasks().togglePin(store->tasks().list()[1].id);
            ASSERT_EQ(store->tasks().pinned().size(), 2u);
        }
        // Set after the pinning above, so that this row's value is the one in force when the draft
        // is saved.
        store->settings().update([&](Settings& s) { s.taskPinEnabled = c.pinsShown; });
        // A note is selected in advance to show that saving leaves the selection alone, even when
        // it adds a note. It is created before the count below and so is not mistaken for a new
        // one.
        const QUuid selectedNote = store->notes().create(QStringLiteral("Selected"), {});
        const size_t tasksBefore = store->tasks().list().size();
        const size_t notesBefore = store->notes().list().size();

        QuickCaptureModel model(*store);
        model.setText(c.text);
        model.setNote(c.note);
        model.setPinTask(c.pinTask);
        EXPECT_EQ(model.save(), c.saved);
        EXPECT_EQ(model.error(), c.error);

        // New tasks are appended, so everything from the old count onwards is new. With one task
        // before, the sample draft gives "Title" and "Second title" from index 1: the blank line
        // is dropped and the spaces around the second title are trimmed.
        QStringList added = taskTitles().mid(qsizetype(tasksBefore));
        EXPECT_EQ(added, c.newTasks);
        // This has to stop the test on a mismatch, because the front of the list is read next.
        ASSERT_EQ(store->notes().list().size(), notesBefore + (c.newNote ? 1 : 0));
        if (c.newNote) {
            // A new note goes to the front without a title, and its body keeps the blank lines and
            // spaces that tasks lose.
            EXPECT_EQ(store->notes().list().front().title, QString());
            EXPECT_EQ(store->notes().list().front().body, c.text);
        }
        EXPECT_EQ(store->notes().selectedID(), selectedNote);
        if (!c.newTasks.isEmpty()) {
            // Pinned by name, not merely shown as the fallback of an empty notch.
            const QUuid first = store->tasks().list()[tasksBefore].id;
            const bool pinned = store->tasks().isPinned(first)
                                && (store->tasks().pinnedID() == first || store->tasks().secondPinnedID() == first);
            EXPECT_EQ(pinned, c.firstNewTaskPinned);
        }
        // A stored draft is emptied; a refused or blank one stays as typed.
        EXPECT_EQ(model.text(), c.saved ? QString() : c.text);
        // The store's copy follows the model in both outcomes, so a refused draft is kept there
        // too.
        EXPECT_EQ(store->workspace().quickCaptureDraft, model.text());
        // The pin choice holds for one successful save and then switches itself off.
        if (c.saved) {
            EXPECT_FALSE(model.pinTask());
        }
    }
}

TEST_F(QuickCaptureTest, TheDraftAndItsModeSurviveARelaunch)
{
    makeStore();
    {
        QuickCaptureModel model(*store);
        model.setText(QStringLiteral("Call the printer shop\nBuy paper"));
        model.prepareNote();
        model.setPinTask(true);
        // Saved explicitly, so that the draft is on disk when the second store reads the folder.
        store->save();
    }
    makeStore();
    QuickCaptureModel reloaded(*store);
    EXPECT_EQ(reloaded.text(), QStringLiteral("Call the printer shop\nBuy paper"));
    EXPECT_TRUE(reloaded.note());
    // Whether to pin is not part of the draft.
    EXPECT_FALSE(reloaded.pinTask());
}

TEST_F(QuickCaptureTest, AReplacedWorkspaceEmptiesTheDraft)
{
    makeStore();
    QuickCaptureModel model(*store);
    model.setText(QStringLiteral("half a thought"));
    model.prepareNote();
    // Another store's replacement is not this draft's business.
    AppStore other(
        temp.path() + QStringLiteral("/Other"), [this] { return clock.now(); }, 0, scheduler, files);
    NotificationCenter::defaultCenter().post(notification::workspaceReplaced, &other);
    EXPECT_EQ(model.text(), QStringLiteral("half a thought"));

    // Only the notification is posted and nothing here swaps the workspace. The stored draft and
    // mode checked below are therefore emptied by the model, which writes its cleared values back.
    NotificationCenter::defaultCenter().post(notification::workspaceReplaced, store.get());
    EXPECT_EQ(model.text(), QString());
    EXPECT_FALSE(model.note());
    EXPECT_FALSE(model.pinTask());
    EXPECT_EQ(store->workspace().quickCaptureDraft, QString());
    EXPECT_FALSE(store->workspace().quickCaptureNote);
}

TEST_F(QuickCaptureTest, ARefusalGrowsThePanelUntilTheNextEdit)
{
    // An unreadable state file puts the store into recovery, which is what makes Return refuse
    // below.
    writeState(QByteArray("{unreadable"));
    makeStore();
    QuickCaptureController capture(*store, activation);
    capture.model().setText(QStringLiteral("Task"));
    capture.show();
    QuickCapturePanel* panel = capture.panel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->size(), QSize(520, 76));
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Quick capture"));

    QTest::keyClick(panel->field(), Qt::Key_Return);
    EXPECT_TRUE(capture.isPanelVisible());
    EXPECT_EQ(panel->message(), QuickCaptureModel::recoveryMessage);
    // The message takes 36 more pixels of height, from 76 to 112, and the width stays the same.
    EXPECT_EQ(panel->size(), QSize(520, 112));

    // The key adds one letter at the caret. Getting "Tasks" also shows that the refused Return put
    // no line break into the text.
    QTest::keyClick(panel->field(), Qt::Key_S);
    EXPECT_EQ(capture.model().text(), QStringLiteral("Tasks"));
    EXPECT_EQ(panel->message(), QString());
    EXPECT_EQ(panel->size(), QSize(520, 76));
}

// The rows share one store but each has its own controller, and setting the text replaces whatever
// draft the previous row left.
TEST_F(QuickCaptureTest, ReturnStoresAndClosesAndEscapeGivesTheFocusBack)
{
    makeStore();
    const RunningApplication editor{77, 4242};
    // Carries this process's own id, so it stands for Velmo being in front, while the editor is
    // some other application.
    const RunningApplication self{quint64(1), QCoreApplication::applicationPid()};
    struct Case {
        const char* name;
        QString text;
        Qt::Key key;
        bool velmoActive;
        bool closes;
        bool focusGoesBack;
    };
    const Case cases[] = {
        {"Return with a task", QStringLiteral("Water the plants"), Qt::Key_Return, true, true, true},
        {"Return with nothing", QString(), Qt::Key_Return, true, false, false},
        {"Escape", QStringLiteral("draft"), Qt::Key_Escape, true, true, true},
        {"Escape while another app is active", QStringLiteral("draft"), Qt::Key_Escape, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuickCaptureController capture(*store, activation);
        activation.front = editor;
        activation.active = c.velmoActive;
        capture.model().setText(c.text);
        capture.show();
        EXPECT_EQ(capture.previous(), editor);
        // Showing again while Velmo is in front keeps the application to return to.
        activation.front = self;
        capture.show();
        EXPECT_EQ(capture.previous(), editor);

        // Cleared so that only activations caused by the key itself are counted.
        activation.activations.clear();
        QTest::keyClick(capture.panel()->field(), c.key);
        EXPECT_EQ(capture.isPanelVisible(), !c.closes);
        // The focus is handed back only if the panel closes while Velmo is active. If the user is
        // already in another application, closing must not pull a different one forward.
        EXPECT_EQ(activation.activations.size(), c.focusGoesBack ? 1u : 0u);
        if (c.focusGoesBack) {
            EXPECT_EQ(activation.activations[0], editor);
        }
        if (c.closes) {
            // Closing forgets the application to return to, so the next opening records a new one.
            EXPECT_EQ(capture.previous(), std::nullopt);
        }
        // Return on an empty field is ignored without a message, and the panel can still be asked
        // after it has closed.
        EXPECT_EQ(capture.panel()->message(), QString());
    }
    // Only the first row stores a task. Escape keeps the text, so the draft of the last row is
    // still in the store.
    EXPECT_EQ(taskTitles(), QStringList{QStringLiteral("Water the plants")});
    EXPECT_EQ(store->workspace().quickCaptureDraft, QStringLiteral("draft"));
}

TEST_F(QuickCaptureTest, ThePinSwitchNeedsTheTaskContextAndTheActivePanel)
{
    makeStore();
    QuickCaptureController capture(*store, activation);
    EXPECT_FALSE(capture.pinFromShortcut()); // no panel yet
    capture.model().prepareTask(false);
    capture.setTaskShortcutContext(true);
    capture.show();
    QApplication::setActiveWindow(capture.panel());
    QApplication::processEvents();
    // The shortcut depends on the panel being active, so nothing below would mean anything without
    // this.
    ASSERT_TRUE(capture.panel()->isActiveWindow());

    // The panel is visible and active here, so the missing context alone causes the refusal.
    capture.setTaskShortcutContext(false);
    EXPECT_FALSE(capture.pinFromShortcut());
    capture.setTaskShortcutContext(true);
    EXPECT_TRUE(capture.pinFromShortcut());
    EXPECT_TRUE(capture.model().pinTask());
    // A successful shortcut uses up the context, so it has to be set again before the next part.
    EXPECT_FALSE(capture.taskShortcutContext());
    EXPECT_EQ(capture.panel()->placeholder(), QStringLiteral("Add and pin a task"));

    // Losing the focus ends the context; the panel stays.
    capture.setTaskShortcutContext(true);
    QWidget elsewhere;
    elsewhere.show();
    QApplication::setActiveWindow(&elsewhere);
    QApplication::processEvents();
    EXPECT_FALSE(capture.taskShortcutContext());
    EXPECT_TRUE(capture.isPanelVisible());
}

TEST_F(QuickCaptureTest, SeveralLinesShowTheirStartInTheOneLineField)
{
    makeStore();
    QuickCaptureController capture(*store, activation);
    capture.show();
    auto* field = qobject_cast<QPlainTextEdit*>(capture.panel()->field());
    ASSERT_TRUE(field);
    // Looks up the line under a point just inside the top left corner. This tells what the field
    // has scrolled to, which the caret position alone would not show.
    const auto firstVisibleLine = [&] { return field->cursorForPosition(QPoint(4, 4)).block().text(); };

    // Pasted lines ending in a line break: the caret would sit on the empty last line.
    QGuiApplication::clipboard()->setText(QStringLiteral("Buy milk\nCall Anna\n"));
    field->paste();
    EXPECT_EQ(capture.model().text(), QStringLiteral("Buy milk\nCall Anna\n"));
    // A plain paste would leave the caret behind the text at position 19, that is 9 characters for
    // the first line and 10 for the second, line breaks included.
    EXPECT_EQ(field->textCursor().position(), 0);
    EXPECT_EQ(firstVisibleLine(), QStringLiteral("Buy milk"));

    // A saved draft of several lines opens on its start; a single line keeps the caret at its end.
    capture.close();
    // The second controller finds the draft in the shared store, although the first one never
    // saved it as a task.
    QuickCaptureController again(*store, activation);
    again.show();
    auto* reopened = qobject_cast<QPlainTextEdit*>(again.panel()->field());
    EXPECT_EQ(reopened->textCursor().position(), 0);
    again.model().setText(QStringLiteral("One line"));
    again.panel()->focusField();
    // The text has 8 characters, so position 8 is its end.
    EXPECT_EQ(reopened->textCursor().position(), 8);
}
