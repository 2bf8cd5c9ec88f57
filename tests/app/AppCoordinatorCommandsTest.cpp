/*
 * Drives the application coordinator as a user would, through menu actions, key presses, tray
 * clicks and fake global hot keys, and checks the page, panel, capture window and settings that
 * result. A typical test prepares a workspace with onboard() or makeStore(), builds the
 * coordinator with makeApp(), launches it and only then sends input. The fixture's fakes hold the
 * outcome: the registered hot keys, the applications activated, the addresses opened and the
 * number of quit requests. Table tests that build one coordinator per case drop it with
 * app.reset() before the next, while those that share one depend on the order of their cases. Key
 * presses need an activated window first, and some effects arrive only once the event loop has
 * run.
 */
#include "CoordinatorFixture.h"
#include "QtPrinters.h"

#include "app/HotKeyManager.h"
#include "app/QuickCaptureController.h"
#include "app/QuickCapturePanel.h"
#include "common/NotificationCenter.h"
#include "common/NotificationNames.h"
#include "guide/views/GuideFeature.h"
#include "notes/views/WritingTextView.h"
#include "ui/ApplicationControl.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTest>
#include <QVBoxLayout>

using namespace velmo;
using namespace velmo::test;

namespace {

// "Title|Shortcut" for every entry of a menu, "-" for a separator, "Title>" for a submenu.
QStringList entries(const QMenu* menu)
{
    // The kinds are told apart in this order because a separator and a submenu are actions too. An
    // entry without a shortcut keeps its bar, so Clipboard without a key reads "Clipboard|", and a
    // submenu's own entries are not descended into.
    QStringList list;
    for (const QAction* action : menu->actions()) {
        if (action->isSeparator())
            list.append(QStringLiteral("-"));
        else if (action->menu())
            list.append(action->text() + QLatin1Char('>'));
        else
            list.append(action->text() + QLatin1Char('|') + action->shortcut().toString());
    }
    return list;
}

// These five are both the expected registrations and the keys pressed on the fake service. Lists
// of them are compared in order: the three Ctrl+Alt keys first, then Super+T, then Super+N. Super
// is Qt's MetaModifier.
const HotKeyCombination ctrlAltV{Qt::Key_V, Qt::ControlModifier | Qt::AltModifier};
const HotKeyCombination ctrlAltT{Qt::Key_T, Qt::ControlModifier | Qt::AltModifier};
const HotKeyCombination ctrlAltSpace{Qt::Key_Space, Qt::ControlModifier | Qt::AltModifier};
const HotKeyCombination superT{Qt::Key_T, Qt::MetaModifier};
const HotKeyCombination superN{Qt::Key_N, Qt::MetaModifier};

// A widget that answers the notes editor's Bold command, as the writing editor does.
class BoldResponder : public QLineEdit {
    Q_OBJECT
public:
    // Counts deliveries rather than remembering a flag, so a command that ran twice for one
    // trigger would show.
    int bolds = 0;
public Q_SLOTS:
    // The slot carries the same name as the command id "velmoBold". It has to stay a slot in a
    // Q_OBJECT class, which is also why the .moc file is included at the end.
    void velmoBold() { ++bolds; }
};

// A larger copiedAt means a newer clip. The kind keeps its default, so a caller that needs
// another, such as a file clip, sets it on the returned value.
Clip clip(const QString& text, double copiedAt, bool pinned = false, const QString& source = {})
{
    Clip c;
    c.text = text;
    c.copiedAt = Date(copiedAt);
    c.pinned = pinned;
    c.source = source;
    return c;
}

} // namespace

// Adds nothing to the shared fixture; it only gives these tests a suite name of their own.
// GoogleTest builds a new fixture for each test, so counters and fakes do not carry over from one
// to the next.
class AppCoordinatorCommandsTest : public CoordinatorFixture {};

TEST_F(AppCoordinatorCommandsTest, EveryMenuItemIsACommandByIdAndItsShortcutWorksInVelmosWindows)
{
    onboard();
    AppCoordinator& a = makeApp();
    // Launching with true leaves the dashboard open, so its panel can be used straight away. Tests
    // that launch with false must open a page before they touch the panel.
    a.launch(true);
    QStringList titles;
    for (QMenu* menu : a.mainMenu().menus()) {
        titles.append(menu->title());
        // Menus and actions are looked up by object name, and the lookup must return the very same
        // object, not an equal one. Otherwise enabling or renaming a command could miss what the
        // menu shows.
        EXPECT_EQ(a.mainMenu().menu(menu->objectName()), menu);
        for (QAction* action : menu->actions()) {
            if (action->isSeparator())
                continue;
            EXPECT_EQ(a.commands().action(action->objectName()), action) << action->text().toStdString();
            // Every shortcut a menu shows works wherever Velmo has the focus.
            if (!action->shortcut().isEmpty()) {
                // Qt fires an action's shortcut only through a widget the action was added to, so
                // being listed in a menu is not enough for the panel.
                EXPECT_TRUE(a.dashboard().panel()->actions().contains(action)) << action->text().toStdString();
            }
        }
    }
    EXPECT_EQ(titles, (QStringList{"Velmo", "Edit", "View", "Format", "Help"}));
    // The sections and the pages by their number keys, the pages among the sections.
    const QStringList view = entries(a.mainMenu().menu(QStringLiteral("viewMenu")));
    // indexOf gives -1 when the entry is missing. The assertion stops there and prints the whole
    // menu, instead of comparing a slice taken from the wrong place.
    const qsizetype first = view.indexOf(QStringLiteral("Tasks|Ctrl+1"));
    ASSERT_GE(first, 0) << view.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(view.mid(first, 8),
              (QStringList{"Tasks|Ctrl+1", "Notes|Ctrl+2", "Clipboard|Ctrl+3", "Completed|Ctrl+4", "Calendar|Ctrl+5",
                           "Recordings|Ctrl+6", "Search everything…|Ctrl+F", "Quick capture…|"}));
    EXPECT_EQ(entries(a.mainMenu().menu(QStringLiteral("applicationMenu"))).mid(0, 4),
              (QStringList{"Clipboard|", "Tasks and Notes|", "Calendar|", "Settings…|Ctrl+,"}));

    // The View menu's and the application menu's keys, pressed in the dashboard.
    struct Case {
        QKeyCombination keys;
        AppPage page;
        WorkspaceSection section;
    };
    // The cases share one coordinator and build on each other. Pages outside the tasks page leave
    // the section alone: Ctrl+2 selects notes, so Ctrl+4 opens History with notes still selected.
    // Ctrl+4 comes twice, once to open History and once on the Clipboard page, where nothing
    // changes. Ctrl+, then leaves that page, since Ctrl+1 would not open Tasks from there.
    const Case cases[] = {
        {QKeyCombination(Qt::ControlModifier, Qt::Key_2), AppPage::tasks, WorkspaceSection::notes},
        {QKeyCombination(Qt::ControlModifier, Qt::Key_4), AppPage::history, WorkspaceSection::notes},
        {QKeyCombination(Qt::ControlModifier, Qt::Key_5), AppPage::tasks, WorkspaceSection::calendar},
        {QKeyCombination(Qt::ControlModifier, Qt::Key_Comma), AppPage::settings, WorkspaceSection::calendar},
        {QKeyCombination(Qt::ControlModifier, Qt::Key_6), AppPage::tasks, WorkspaceSection::recordings},
        {QKeyCombination(Qt::ControlModifier, Qt::Key_3), AppPage::clipboard, WorkspaceSection::recordings},
        // On the Clipboard page Ctrl+1…9 are the page's own.
        {QKeyCombination(Qt::ControlModifier, Qt::Key_4), AppPage::clipboard, WorkspaceSection::recordings},
        {QKeyCombination(Qt::ControlModifier, Qt::Key_Comma), AppPage::settings, WorkspaceSection::recordings},
        {QKeyCombination(Qt::ControlModifier, Qt::Key_1), AppPage::tasks, WorkspaceSection::tasks},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QKeySequence(c.keys).toString().toStdString());
        activate(a.dashboard().panel());
        // Read again in each round, because the page opened by the last key may have moved the
        // focus. Sending the key to the focused control lets a page take it before the menu
        // shortcut does.
        QWidget* focus = a.dashboard().panel()->focusWidget();
        QTest::keyClick(focus ? focus : a.dashboard().panel(), c.keys.key(), c.keys.keyboardModifiers());
        EXPECT_EQ(a.navigation().page(), c.page);
        EXPECT_EQ(a.navigation().selectedSection(), c.section);
        ASSERT_TRUE(a.dashboard().panel()->isVisible());
    }
    activate(a.dashboard().panel());
    QTest::keyClick(a.dashboard().panel(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(a.navigation().searchPresented());
    // The fixture only counts the request and the coordinator lives on, so hiding the panel can
    // still be tested after quitting.
    QTest::keyClick(a.dashboard().panel(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quitRequests, 1);
    QTest::keyClick(a.dashboard().panel(), Qt::Key_H, Qt::ControlModifier);
    EXPECT_FALSE(a.dashboard().panel()->isVisible());
}

TEST_F(AppCoordinatorCommandsTest, TheTrayMenuIsBuiltAnewEachTimeItOpensAndNeverOpensThePanelByItself)
{
    onboard();
    AppCoordinator& a = makeApp();
    a.launch(false);
    ASSERT_TRUE(a.tray().statusItem());
    EXPECT_EQ(a.tray().statusItem()->toolTip(), QStringLiteral("Clipboard · Velmo"));
    EXPECT_EQ(a.tray().statusItem()->contextMenu(), a.tray().statusMenu());
    EXPECT_FALSE(a.tray().statusItem()->icon().isNull());

    QMenu* menu = a.tray().statusMenu();
    const QStringList expected = {
        "Clipboard|", "Tasks and Notes|", "Calendar|", "Settings|", "Quick start guide|", "-", "View>", "Help>",
        "-",          "Quit Velmo|Ctrl+Q"};
    EXPECT_EQ(entries(menu), expected);
    const QAction* before = menu->actions().first();
    // Stands in for opening the menu. The same list again shows that the old entries were cleared
    // and not added to, and the different first action shows that they were really built anew.
    Q_EMIT menu->aboutToShow();
    EXPECT_EQ(entries(menu), expected);
    EXPECT_NE(menu->actions().first(), before);

    // A right click only shows the menu; a left click toggles the Clipboard page.
    a.tray().statusClicked(true);
    // The panel may not exist yet, as nothing has opened it since launch(false), so a missing
    // panel counts as hidden here.
    EXPECT_FALSE(a.dashboard().panel() && a.dashboard().panel()->isVisible());
    a.tray().statusClicked(false);
    ASSERT_TRUE(a.dashboard().panel());
    EXPECT_TRUE(a.dashboard().panel()->isVisible());
    EXPECT_EQ(a.navigation().page(), AppPage::clipboard);
    a.tray().statusClicked(false);
    EXPECT_FALSE(a.dashboard().panel()->isVisible());

    // Index 3 is Settings in the expected list, after Clipboard, Tasks and Notes, and Calendar.
    // The actions are fetched from the menu again because the rebuild replaced the earlier ones.
    menu->actions()[3]->trigger();
    EXPECT_EQ(a.navigation().page(), AppPage::settings);
    menu->actions().last()->trigger();
    EXPECT_EQ(quitRequests, 1);
}

TEST_F(AppCoordinatorCommandsTest, FirstResponderCommandsAreEnabledOnlyWhereTheFocusedWidgetPerformsThem)
{
    onboard();
    // The address given here is the base of the website; the online guide command at the end of
    // the test opens it with "guide" appended.
    AppCoordinator& a = makeApp(false, nullptr, QUrl(QStringLiteral("https://velmo.example/")));
    a.launch(false);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* plain = new QLineEdit(&window);
    // Created without a parent: adding it to the layout of the window hands it over, and the
    // window on the stack then deletes it.
    auto* editor = new BoldResponder;
    layout->addWidget(plain);
    layout->addWidget(editor);
    activate(&window);

    struct Case {
        QWidget* focus;
        // What the two commands' enabled state must be while this widget has the focus. A plain
        // line edit can undo but has no velmoBold slot; the other inherits undo and adds the slot.
        bool undo, bold;
    };
    for (const Case& c : {Case{plain, true, false}, Case{editor, true, true}}) {
        c.focus->setFocus();
        // Lets the focus change take effect before the enabled states are read. The assertion
        // below guards against a window that never became active, where the states would belong to
        // some other widget.
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), c.focus);
        EXPECT_EQ(a.commands().action(QStringLiteral("undo"))->isEnabled(), c.undo);
        EXPECT_EQ(a.commands().action(QStringLiteral("velmoBold"))->isEnabled(), c.bold);
        // Commands that go to the coordinator are always there.
        EXPECT_TRUE(a.commands().action(QStringLiteral("quickCapture"))->isEnabled());
    }
    // The loop ended with the focus on the editor, so the command lands there. The case order
    // therefore matters to this line.
    a.commands().action(QStringLiteral("velmoBold"))->trigger();
    EXPECT_EQ(editor->bolds, 1);

    plain->setText(QStringLiteral("draft"));
    plain->setFocus();
    QApplication::processEvents();
    // The same kind of command now goes to the plain field, because the target is the widget
    // focused at the time of the trigger and not one bound earlier.
    a.commands().action(QStringLiteral("selectAll"))->trigger();
    EXPECT_EQ(plain->selectedText(), QStringLiteral("draft"));

    // Every window of Velmo carries the commands, so Ctrl+B reaches the editor.
    EXPECT_TRUE(window.actions().contains(a.commands().action(QStringLiteral("velmoBold"))));
    // The second count comes from the keyboard: the shortcut works in a window the dashboard knows
    // nothing about, because the command was added to that window as well.
    editor->setFocus();
    QApplication::processEvents();
    QTest::keyClick(editor, Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(editor->bolds, 2);

    a.commands().action(QStringLiteral("onlineGuide"))->trigger();
    EXPECT_EQ(openedUrls, QList<QUrl>{QUrl(QStringLiteral("https://velmo.example/guide"))});
}

TEST_F(AppCoordinatorCommandsTest, UndoAndRedoNameTheStepOfANoteEditor)
{
    onboard();
    AppCoordinator& a = makeApp(false, nullptr);
    a.launch(false);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* plain = new QLineEdit(&window);
    auto* body = new WritingTextView(&window);
    body->setRichText(true);
    layout->addWidget(plain);
    layout->addWidget(body);
    activate(&window);

    body->setFocus();
    // Typing makes an undo step of its own, and the bold applied afterwards lies on top of it. The
    // title must name the latest step, so "Undo Format" also shows that the formatting was not
    // merged into the typing.
    QTest::keyClicks(body, QStringLiteral("Groceries"));
    body->selectAll();
    a.commands().action(QStringLiteral("velmoBold"))->trigger();
    // The signal is sent by hand to every menu, as if each were being opened, so that the titles
    // are brought up to date before they are read.
    for (QMenu* menu : a.mainMenu().menus())
        Q_EMIT menu->aboutToShow();
    EXPECT_EQ(a.commands().action(QStringLiteral("undo"))->text(), u"Undo Format");
    a.commands().action(QStringLiteral("undo"))->trigger();
    for (QMenu* menu : a.mainMenu().menus())
        Q_EMIT menu->aboutToShow();
    EXPECT_EQ(a.commands().action(QStringLiteral("redo"))->text(), u"Redo Format");

    // Other text fields keep the plain titles.
    plain->setFocus();
    QApplication::processEvents();
    // No menu is opened this time: moving the focus away from the note editor must be enough to
    // bring the plain titles back.
    EXPECT_EQ(a.commands().action(QStringLiteral("undo"))->text(), u"Undo");
    EXPECT_EQ(a.commands().action(QStringLiteral("redo"))->text(), u"Redo");
}

TEST_F(AppCoordinatorCommandsTest, WithoutAWebsiteTheOnlineGuideIsUnavailable)
{
    onboard();
    AppCoordinator& a = makeApp();
    a.launch(false);
    // The coordinator is built without a website address. All three ways in are tried, the action,
    // running the command by its id and the guide feature itself, and none may open an address.
    EXPECT_FALSE(a.commands().action(QStringLiteral("onlineGuide"))->isEnabled());
    EXPECT_FALSE(a.commands().run(QStringLiteral("onlineGuide")));
    // Nor does the guide itself find anywhere to go.
    a.feature<GuideFeature>()->openOnlineGuide();
    EXPECT_TRUE(openedUrls.isEmpty());
}

TEST_F(AppCoordinatorCommandsTest, SectionCommandsOpenTheTasksPageOnTheirSection)
{
    struct Case {
        const char* command;
        AppPage page;
        // The section expected afterwards, which for pages without sections is the one selected
        // before.
        WorkspaceSection section;
    };
    // Order matters, as one coordinator runs them all. openRecordings is the last to choose a
    // section, so History, Settings and Clipboard all expect recordings, which proves that opening
    // them does not reset it.
    const Case cases[] = {
        {"keyboardTasks", AppPage::tasks, WorkspaceSection::tasks},
        {"keyboardNotes", AppPage::tasks, WorkspaceSection::notes},
        {"openCalendar", AppPage::tasks, WorkspaceSection::calendar},
        {"openRecordings", AppPage::tasks, WorkspaceSection::recordings},
        {"keyboardHistory", AppPage::history, WorkspaceSection::recordings},
        {"menuSettings", AppPage::settings, WorkspaceSection::recordings},
        {"viewClipboard", AppPage::clipboard, WorkspaceSection::recordings},
    };
    onboard();
    AppCoordinator& a = makeApp();
    a.launch(false);
    for (const Case& c : cases) {
        a.commands().action(QString::fromLatin1(c.command))->trigger();
        EXPECT_EQ(a.navigation().page(), c.page) << c.command;
        EXPECT_EQ(a.navigation().selectedSection(), c.section) << c.command;
        // After launch(false) it is the first command that has to bring the panel up, so its
        // existence is checked before its visibility.
        ASSERT_TRUE(a.dashboard().panel());
        EXPECT_TRUE(a.dashboard().panel()->isVisible());
    }
}

TEST_F(AppCoordinatorCommandsTest, SearchEverythingKeepsAnOpenPageAndOtherwiseOpensTasks)
{
    onboard();
    AppCoordinator& a = makeApp();
    a.launch(false);
    a.commands().run(QStringLiteral("searchEverything"));
    EXPECT_EQ(a.navigation().page(), AppPage::tasks);
    EXPECT_TRUE(a.navigation().searchPresented());

    // Closing the search first makes the later check meaningful; otherwise it would still be true
    // from the first command. Settings is then the open page that the second search must keep.
    a.navigation().setSearchPresented(false);
    a.commands().run(QStringLiteral("menuSettings"));
    a.commands().run(QStringLiteral("searchEverything"));
    EXPECT_EQ(a.navigation().page(), AppPage::settings);
    EXPECT_TRUE(a.navigation().searchPresented());
}

TEST_F(AppCoordinatorCommandsTest, HideVelmoTurnsTheNotchPinsOffAndHidesThePanel)
{
    onboard();
    AppCoordinator& a = makeApp();
    a.launch(true);
    ASSERT_TRUE(a.dashboard().panel()->isVisible());
    a.commands().action(QStringLiteral("hideInterface"))->trigger();
    // Checked twice, in the live settings and then in the saved state, since a change kept only in
    // memory would be lost at the next start.
    EXPECT_FALSE(store->settings().current().taskPinEnabled);
    // Hiding the panel writes the workspace, the switched-off pins with it.
    EXPECT_EQ(readState()["settings"]["taskPinEnabled"], false);
    EXPECT_FALSE(a.dashboard().panel()->isVisible());
    EXPECT_EQ(quitRequests, 0);
}

TEST_F(AppCoordinatorCommandsTest, CtrlDigitsOnTheClipboardPageCopyTheClipsInTheirListOrder)
{
    // The page's order: pinned first, then newest first; which clip a number copies under a
    // search is the clipboard views' to test. Here: which keys reach the page's commands.
    struct Case {
        const char* name;
        // The page opened before the key is pressed.
        AppPage page;
        Qt::KeyboardModifiers modifiers;
        Qt::Key key;
        QString copied; // empty: the clipboard was left alone
        AppPage pageAfter; // a key that is not the page's reaches the View menu
        bool panelOpenAfter;
        // The message expected on screen afterwards; without a value none may be shown.
        std::optional<QString> message;
    };
    const QString failed = QStringLiteral("Couldn’t copy this item.");
    // The five clips added below are listed as pinned (200), newest (400), middle (300), oldest
    // (100) and the one without files (50). So Ctrl+1 copies "pinned" although it is neither
    // newest nor added first, Ctrl+3 copies "middle", Ctrl+5 meets the clip that cannot be copied,
    // and Ctrl+9 finds no row. A successful copy closes the panel; a failed or swallowed key
    // leaves it open.
    const Case cases[] = {
        {"Ctrl+1 copies the pinned clip",
         AppPage::clipboard,
         Qt::ControlModifier,
         Qt::Key_1,
         "pinned",
         AppPage::clipboard,
         false,
         {}},
        {"Ctrl+3 copies the third",
         AppPage::clipboard,
         Qt::ControlModifier,
         Qt::Key_3,
         "middle",
         AppPage::clipboard,
         false,
         {}},
        {"Ctrl+9 with five clips is swallowed",
         AppPage::clipboard,
         Qt::ControlModifier,
         Qt::Key_9,
         {},
         AppPage::clipboard,
         true,
         {}},
        // The oldest lists no file at all: nothing can be written.
        {"a failed copy says so and stays",
         AppPage::clipboard,
         Qt::ControlModifier,
         Qt::Key_5,
         {},
         AppPage::clipboard,
         true,
         failed},
        {"Ctrl+Shift+1 is not the page's",
         AppPage::clipboard,
         Qt::ControlModifier | Qt::ShiftModifier,
         Qt::Key_1,
         {},
         AppPage::clipboard,
         true,
         {}},
        {"on the Tasks page Ctrl+3 opens Clipboard",
         AppPage::tasks,
         Qt::ControlModifier,
         Qt::Key_3,
         {},
         AppPage::clipboard,
         true,
         {}},
        {"on the Clipboard page Ctrl+1 copies instead of opening Tasks",
         AppPage::clipboard,
         Qt::ControlModifier,
         Qt::Key_1,
         "pinned",
         AppPage::clipboard,
         false,
         {}},
    };
    const QString untouched = QStringLiteral("untouched");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        onboard();
        // A clip of the files kind with no files in it, and with the lowest time so that it sorts
        // last and is reached by Ctrl+5.
        Clip noFiles = clip({}, 50);
        noFiles.kind = ClipKind::files;
        store->clips().add(noFiles);
        store->clips().add(clip(QStringLiteral("oldest"), 100, false, QStringLiteral("Mail")));
        store->clips().add(clip(QStringLiteral("pinned"), 200, true));
        store->clips().add(clip(QStringLiteral("middle"), 300));
        store->clips().add(clip(QStringLiteral("newest"), 400, false, QStringLiteral("Mail")));
        AppCoordinator& a = makeApp();
        a.launch(false);
        a.openPage(c.page, {.captureSize = true});
        activate(a.dashboard().panel());
        // A known text is put there in every case, after the page is open. Without it a key that
        // copies nothing could not be told from one that copied, since "pinned" may still be there
        // from an earlier case.
        QGuiApplication::clipboard()->setText(untouched);

        // Keys reach the control that has the focus, or the window when none has.
        QWidget* focus = a.dashboard().panel()->focusWidget();
        QTest::keyClick(focus ? focus : a.dashboard().panel(), c.key, c.modifiers);

        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.copied.isEmpty() ? untouched : c.copied);
        EXPECT_EQ(a.navigation().page(), c.pageAfter);
        EXPECT_EQ(a.dashboard().panel()->isVisible(), c.panelOpenAfter);
        EXPECT_EQ(a.messages().message(), c.message);
        // Takes this case's coordinator and its windows away before the next case prepares its
        // workspace and builds another.
        app.reset();
    }
}

TEST_F(AppCoordinatorCommandsTest, OpeningTheClipboardPageHandsItsSearchTheKeyboard)
{
    onboard();
    AppCoordinator& a = makeApp();
    a.launch(false);
    QStringList posted;
    // Only these two names are recorded, so other notifications sent while a page opens cannot
    // upset the comparison of the exact sequence.
    auto c = QObject::connect(&NotificationCenter::defaultCenter(), &NotificationCenter::posted,
                              [&](const QString& name, QObject*) {
                                  if (name == notification::focusSearch || name == notification::restoreWorkspace)
                                      posted << name;
                              });
    // Starts from an empty list for each opening and runs the event loop before returning it,
    // because the request to focus the search is delivered later and would otherwise be missed.
    const auto opened = [&](const std::function<void()>& open) {
        posted.clear();
        open();
        QCoreApplication::processEvents();
        return posted;
    };
    const QStringList restoreThenFocus{notification::restoreWorkspace, notification::focusSearch};

    // The tray item's hot key and the menu both open it for the user.
    EXPECT_EQ(opened([&] { a.commands().run(QStringLiteral("toggleClipboard")); }), restoreThenFocus);
    // Needed before the menu command, so that the page is opened afresh from a closed panel a
    // second time.
    a.closePanel();
    EXPECT_EQ(opened([&] { a.commands().run(QStringLiteral("menuClipboard")); }), restoreThenFocus);
    // Other pages have no search field to focus.
    EXPECT_EQ(opened([&] { a.openPage(AppPage::tasks); }), QStringList{notification::restoreWorkspace});
    // Leaving the page before the request is delivered drops it.
    EXPECT_EQ(opened([&] {
                  // Both pages are opened within one call, with no event loop run in between. Each
                  // restores the workspace, hence two entries, but by the time the focus request
                  // is due the Clipboard page is gone.
                  a.openPage(AppPage::clipboard);
                  a.openPage(AppPage::tasks);
              }),
              (QStringList{notification::restoreWorkspace, notification::restoreWorkspace}));
    // The notification center outlives this test, and the connected function refers to local
    // variables, so the connection has to end here.
    QObject::disconnect(c);
}

TEST_F(AppCoordinatorCommandsTest, GlobalHotKeysFollowTheWorkspaceTheGuideAndTheSetting)
{
    const QString quickCaptureOnly = QStringLiteral("Ctrl+Alt+Space opens quick capture.");
    struct Case {
        const char* name;
        bool isolated;
        qint64 onboardingVersion;
        bool enabled;
        // Combinations the fake service refuses, as if another application held them.
        QList<HotKeyCombination> taken;
        // What must be registered in the end, in order. With Super+N taken that is the three
        // Ctrl+Alt keys and Super+T: one refusal does not stop the others.
        QList<HotKeyCombination> registered;
        QString status;
    };
    const QList<HotKeyCombination> always = {ctrlAltV, ctrlAltT, ctrlAltSpace};
    // The Super pair needs three things at once: a workspace that is not isolated, a finished
    // guide (version 1 here, 0 for unfinished) and the setting switched on. The Ctrl+Alt keys need
    // only the first. The status speaks of the Super keys alone, so a refused Ctrl+Alt+V leaves
    // its text as it was.
    const Case cases[] = {
        {"isolated",
         true,
         1,
         true,
         {},
         {},
         QStringLiteral("Global shortcuts are disabled in this isolated test workspace.")},
        {"guide not finished", false, 0, true, {}, always, quickCaptureOnly},
        {"setting off", false, 1, false, {}, always, quickCaptureOnly},
        {"enabled",
         false,
         1,
         true,
         {},
         always + QList{superT, superN},
         QStringLiteral("Super+T and Super+N are ready in every app.")},
        {"Super+N taken",
         false,
         1,
         true,
         {superN},
         always + QList{superT},
         QStringLiteral("Super+N is used by another app. Use Ctrl+Alt+Space or Velmo’s View menu.")},
        {"Super+T taken",
         false,
         1,
         true,
         {superT},
         always + QList{superN},
         QStringLiteral("Super+T is used by another app. Use Ctrl+Alt+Space or Velmo’s View menu.")},
        {"both taken",
         false,
         1,
         true,
         {superT, superN},
         always,
         QStringLiteral("Super+T and Super+N is used by another app. Use Ctrl+Alt+Space or Velmo’s View menu.")},
        {"a taken Ctrl+Alt key is not reported",
         false,
         1,
         false,
         {ctrlAltV},
         {ctrlAltT, ctrlAltSpace},
         quickCaptureOnly},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeStore();
        store->settings().update([&](Settings& s) {
            s.onboardingVersion = c.onboardingVersion;
            s.captureShortcutsEnabled = c.enabled;
        });
        // Local to the case and handed to the coordinator by address. It must outlive that
        // coordinator, which is why the coordinator is reset before the end of the loop body.
        FakeHotKeyService service;
        service.taken = c.taken;
        AppCoordinator& a = makeApp(c.isolated, &service);
        a.launch(false);
        EXPECT_EQ(service.registeredCombinations(), c.registered);
        EXPECT_EQ(a.captureShortcutStatus(), c.status);
        for (const auto& r : service.registered())
            EXPECT_EQ(r.id.signature, HotKeyManager::signature);
        // Shutting down must give every hot key back to the service, and this is checked before
        // the coordinator is destroyed, so the destructor cannot hide an omission.
        a.shutdown();
        EXPECT_TRUE(service.registered().empty());
        app.reset();
    }
}

TEST_F(AppCoordinatorCommandsTest, TurningTheSettingOffAndOnAgainRegistersAnew)
{
    onboard(true);
    AppCoordinator& a = makeApp();
    a.launch(false);
    // Three Ctrl+Alt keys and the two Super keys, the starting point for the changes below.
    ASSERT_EQ(hotKeys.registered().size(), 5u);

    store->settings().update([](Settings& s) { s.captureShortcutsEnabled = false; });
    a.configureShortcuts();
    EXPECT_EQ(hotKeys.registeredCombinations(), (QList{ctrlAltV, ctrlAltT, ctrlAltSpace}));

    // Super+T becomes unavailable only while the setting is off. Its absence from the next list
    // proves that the service was asked again and that the earlier success was not reused.
    hotKeys.taken = {superT};
    store->settings().update([](Settings& s) { s.captureShortcutsEnabled = true; });
    a.configureShortcuts();
    EXPECT_EQ(hotKeys.registeredCombinations(), (QList{ctrlAltV, ctrlAltT, ctrlAltSpace, superN}));
    EXPECT_EQ(a.captureShortcutStatus(),
              QStringLiteral("Super+T is used by another app. Use Ctrl+Alt+Space or Velmo’s View menu."));
}

TEST_F(AppCoordinatorCommandsTest, HotKeysOpenTheClipboardTheTasksAndQuickCapture)
{
    onboard(true);
    AppCoordinator& a = makeApp();
    a.launch(false);

    ASSERT_TRUE(hotKeys.press(ctrlAltV));
    EXPECT_EQ(a.navigation().page(), AppPage::clipboard);
    EXPECT_TRUE(a.dashboard().panel()->isVisible());
    // The same key again closes the panel when the Clipboard page is already showing, so the
    // following Ctrl+Alt+T starts from a hidden panel.
    hotKeys.press(ctrlAltV);
    EXPECT_FALSE(a.dashboard().panel()->isVisible());
    hotKeys.press(ctrlAltT);
    EXPECT_EQ(a.navigation().page(), AppPage::tasks);
    EXPECT_TRUE(a.dashboard().panel()->isVisible());

    // Ctrl+Alt+Space toggles the capture panel.
    hotKeys.press(ctrlAltSpace);
    // The controller is checked before use, at the first hot key that needs it.
    ASSERT_TRUE(a.captureController());
    EXPECT_TRUE(a.captureController()->isPanelVisible());
    hotKeys.press(ctrlAltSpace);
    EXPECT_FALSE(a.captureController()->isPanelVisible());

    // Super+N alone opens a note capture.
    hotKeys.press(superN);
    EXPECT_TRUE(a.captureController()->isPanelVisible());
    EXPECT_TRUE(a.captureController()->model().note());
}

TEST_F(AppCoordinatorCommandsTest, TheNoteShortcutPressedAgainInATaskCapturePinsTheTask)
{
    struct Case {
        const char* name;
        // With false only T is released, Super is still held, and Super+N turns the capture into a
        // pinned task. With true the Super key itself is released, which ends the link between the
        // two presses, and Super+N gives a note.
        bool releaseBetween; // the command key was let go between the two presses
        bool pinnedTask;
    };
    for (const Case& c : {Case{"held", false, true}, Case{"released", true, false}}) {
        SCOPED_TRACE(c.name);
        onboard(true);
        AppCoordinator& a = makeApp();
        a.launch(false);
        hotKeys.press(superT);
        QuickCaptureController* capture = a.captureController();
        ASSERT_TRUE(capture);
        activate(capture->panel());
        EXPECT_TRUE(capture->taskShortcutContext());
        EXPECT_EQ(capture->panel()->placeholder(), QStringLiteral("Add a task"));
        // What the capture panel sees of the keyboard between the two hot keys.
        QKeyEvent release(QEvent::KeyRelease, c.releaseBetween ? Qt::Key_Super_L : Qt::Key_T, Qt::MetaModifier);
        // The event goes straight to the capture field, since the fake hot key service delivers
        // only the hot keys and no key releases.
        QApplication::sendEvent(capture->panel()->field(), &release);
        hotKeys.press(superN);
        EXPECT_EQ(capture->model().note(), !c.pinnedTask);
        EXPECT_EQ(capture->model().pinTask(), c.pinnedTask);
        EXPECT_EQ(capture->panel()->placeholder(),
                  c.pinnedTask ? QStringLiteral("Add and pin a task") : QStringLiteral("Write a note"));
        app.reset();
    }
}

TEST_F(AppCoordinatorCommandsTest, InsideOurWindowsCtrlTThenCtrlNPinsTheTask)
{
    onboard();
    AppCoordinator& a = makeApp();
    a.launch(true);
    activate(a.dashboard().panel());
    // Ctrl stays down from T to N.
    QTest::keyPress(a.dashboard().panel(), Qt::Key_T, Qt::ControlModifier);
    QuickCaptureController* capture = a.captureController();
    ASSERT_TRUE(capture && capture->isPanelVisible());
    activate(capture->panel());
    // keyPress sends no release, neither here nor for T, so Ctrl counts as held throughout,
    // although the two presses go to different windows.
    QTest::keyPress(capture->panel()->field(), Qt::Key_N, Qt::ControlModifier);
    EXPECT_TRUE(capture->model().pinTask());
    EXPECT_FALSE(capture->model().note());

    // Letting go of Ctrl ends the switch: Ctrl+N then starts a note.
    capture->model().prepareTask(false);
    capture->setTaskShortcutContext(true);
    // Given a modifier, QTest sends the release of the modifier key as well as that of N, so the
    // field does see Ctrl go up.
    QTest::keyRelease(capture->panel()->field(), Qt::Key_N, Qt::ControlModifier);
    EXPECT_FALSE(capture->taskShortcutContext());
    QTest::keyClick(capture->panel()->field(), Qt::Key_N, Qt::ControlModifier);
    EXPECT_TRUE(capture->model().note());
}

TEST_F(AppCoordinatorCommandsTest, MenuTrackingCountsOpenMenusAndNeverGoesBelowZero)
{
    onboard();
    AppCoordinator& a = makeApp();
    a.launch(false);
    // An ordinary menu that belongs to no Velmo window is enough: the count covers menus shown
    // anywhere in the application.
    QMenu menu;
    menu.addAction(QStringLiteral("Item"));
    menu.show();
    EXPECT_EQ(a.menuTrackingDepth(), 1);
    menu.hide();
    EXPECT_EQ(a.menuTrackingDepth(), 0);
    QHideEvent extra;
    // A hide event with no matching show. Counted blindly it would give -1, and the next menu to
    // open would then read as 0, as if none were open.
    QApplication::sendEvent(&menu, &extra);
    EXPECT_EQ(a.menuTrackingDepth(), 0);
    menu.show();
    // Shutting down with a menu still open must clear the count, even though that menu's hide has
    // not come.
    a.shutdown();
    EXPECT_EQ(a.menuTrackingDepth(), 0);
}

TEST_F(AppCoordinatorCommandsTest, ShutdownClosesQuickCaptureAndGivesTheFocusBack)
{
    onboard();
    const RunningApplication editor{77, 4242};
    // Set before the capture opens, because the application in front at that moment is the one to
    // return to.
    activation.front = editor;
    AppCoordinator& a = makeApp();
    a.launch(false);
    a.commands().run(QStringLiteral("quickCapture"));
    ASSERT_TRUE(a.captureController()->isPanelVisible());
    a.captureController()->model().setText(QStringLiteral("unsaved draft"));
    // Forgets what opening the capture may have activated, so the list compared below holds only
    // what the shutdown did.
    activation.activations.clear();
    a.shutdown();
    EXPECT_FALSE(a.captureController()->isPanelVisible());
    EXPECT_EQ(activation.activations, std::vector<RunningApplication>{editor});
    // The draft stays a draft.
    EXPECT_EQ(store->workspace().quickCaptureDraft, QStringLiteral("unsaved draft"));
    // Closing is not submitting: the text is kept as a draft and no task is made of it.
    EXPECT_TRUE(store->tasks().list().empty());
}

TEST_F(AppCoordinatorCommandsTest, ClosingThePanelGivesTheFocusBackToTheApplicationTheUserCameFrom)
{
    onboard();
    AppCoordinator& a = makeApp();
    a.launch(false);
    const RunningApplication editor{0x1200007, 4242};
    activation.front = editor;
    a.openPage(AppPage::tasks);
    // Reopening while Velmo itself is in front keeps the application the user came from.
    activation.front = RunningApplication{0x2400001, QCoreApplication::applicationPid()};
    a.openPage(AppPage::history);
    EXPECT_EQ(a.previousApplication(), editor);

    // Says that Velmo holds the focus, the condition for handing it back on closing. Further down
    // it is false, and the count of activations must stay at 1.
    activation.active = true;
    a.closePanel();
    ASSERT_EQ(activation.activations.size(), 1u);
    EXPECT_EQ(activation.activations.front(), editor);

    // When another application already took the focus, nobody is activated.
    a.openPage(AppPage::tasks);
    activation.active = false;
    a.closePanel();
    EXPECT_EQ(activation.activations.size(), 1u);
}

// What the Settings page and the guide reach through the view kit's interface: the shell's own
// answers, whoever asks.
TEST_F(AppCoordinatorCommandsTest, TheApplicationControlAnswersForTheShell)
{
    // Run for both kinds of workspace, because isolation may change the answers. Each is compared
    // with the shell's own answer and not with a fixed text, so the test holds on either side.
    for (const bool isolated : {false, true}) {
        SCOPED_TRACE(isolated ? "isolated" : "everyday");
        makeStore();
        onboard();
        AppCoordinator& a = makeApp(isolated);
        a.launch(false);
        ApplicationControl& control = a.application();
        EXPECT_EQ(control.isIsolated(), isolated);
        EXPECT_EQ(control.loginItemAllowed(), a.loginItem().isAllowed());
        EXPECT_EQ(control.loginItemStatus(), a.loginItem().status());
        EXPECT_EQ(control.loginItemDetail(), a.loginItem().detail());
        EXPECT_EQ(control.shortcutStatus(), a.captureShortcutStatus());
        // Keeps the comparison above from passing merely because both texts are empty.
        EXPECT_FALSE(control.shortcutStatus().isEmpty());

        control.openSection(WorkspaceSection::notes);
        EXPECT_EQ(a.navigation().page(), AppPage::tasks);
        EXPECT_EQ(a.navigation().selectedSection(), WorkspaceSection::notes);
        ASSERT_TRUE(a.dashboard().panel());
        EXPECT_TRUE(a.dashboard().panel()->isVisible());
        control.closePanel();
        EXPECT_FALSE(a.dashboard().panel()->isVisible());

        EXPECT_FALSE(control.isGuideShowing());
        control.showGuide();
        EXPECT_TRUE(control.isGuideShowing());
        control.closeGuide();
        EXPECT_FALSE(control.isGuideShowing());

        // The counter belongs to the fixture and goes on counting through both rounds, so the
        // check is for one more than before and not for 1.
        const int asked = quitRequests;
        control.quit();
        EXPECT_EQ(quitRequests, asked + 1);
        app.reset();
    }
}

#include "AppCoordinatorCommandsTest.moc"
