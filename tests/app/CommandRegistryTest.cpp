/*
 * Exercises the registry that turns command descriptions into actions and hands them out by id, by
 * window, by menu, by page and as hot keys. Each test fills its own registry with add() and then
 * queries one of these routes, so no state passes between tests. Callbacks count into local
 * variables, which shows whether a command really ran and not just what run() returned. Whether a
 * command may run comes from its action's enabled state or, if it has an enabled callback, from
 * asking that callback again.
 */
#include "app/CommandRegistry.h"
#include "common/Feature.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

#include <gtest/gtest.h>

using namespace velmo;

namespace {

// "Title" for every entry of a menu, "-" for a separator.
QStringList entries(const QMenu& menu)
{
    // Flattening a menu to a list lets one comparison check the entries, their order and the place
    // of each separator.
    QStringList list;
    for (const QAction* action : menu.actions())
        list.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    return list;
}

} // namespace

TEST(CommandRegistry, RunsACommandByItsIdOnlyWhileItMayRun)
{
    CommandRegistry commands;
    int runs = 0;
    bool allowed = true;
    // The two commands add 1 and 10 to the same counter, so the total tells which of them ran: 1
    // after the first part, 11 at the end. A refused run that still called its callback would
    // change the sum.
    QAction* action =
        commands.add({.id = QStringLiteral("count"), .title = QStringLiteral("Count"), .run = [&] { ++runs; }});
    commands.add({.id = QStringLiteral("guarded"),
                  .title = QStringLiteral("Guarded"),
                  .run = [&] { runs += 10; },
                  .enabled = [&] { return allowed; }});
    EXPECT_EQ(action->objectName(), u"count");
    EXPECT_EQ(commands.action(QStringLiteral("count")), action);

    EXPECT_TRUE(commands.run(QStringLiteral("count")));
    EXPECT_FALSE(commands.run(QStringLiteral("unknown")));
    // This command has no enabled callback, so switching its action off by hand is enough to make
    // run() refuse it.
    action->setEnabled(false);
    EXPECT_FALSE(commands.run(QStringLiteral("count")));
    EXPECT_EQ(runs, 1);

    // A command that says when it may run is asked each time, and its action follows.
    EXPECT_TRUE(commands.run(QStringLiteral("guarded")));
    allowed = false;
    // The refused run also brings the action up to date: it reads as disabled on the next line
    // although updateCommands() has not been called yet.
    EXPECT_FALSE(commands.run(QStringLiteral("guarded")));
    EXPECT_FALSE(commands.action(QStringLiteral("guarded"))->isEnabled());
    // Changing the variable notifies nobody. The action stays disabled until updateCommands() asks
    // the callback again.
    allowed = true;
    commands.updateCommands();
    EXPECT_TRUE(commands.action(QStringLiteral("guarded"))->isEnabled());
    EXPECT_EQ(runs, 11);

    // After clear() the command is looked up again by its id, and the earlier action pointer is
    // left alone.
    commands.clear();
    EXPECT_EQ(commands.action(QStringLiteral("count")), nullptr);
    EXPECT_FALSE(commands.run(QStringLiteral("count")));
}

TEST(CommandRegistry, OnlyWindowCommandsGoOnTheWindowsAndEachOnce)
{
    CommandRegistry commands;
    int notes = 0;
    // No context is given here, and this is the command expected on the window below, so a command
    // belongs to the windows unless it says otherwise.
    commands.add({.id = QStringLiteral("newNote"),
                  .title = QStringLiteral("New note"),
                  .shortcut = QStringLiteral("Ctrl+Shift+N"),
                  .run = [&] { ++notes; }});
    commands.add({.id = QStringLiteral("hotKeyOnly"),
                  .title = QStringLiteral("Hot key"),
                  .context = FeatureCommand::Context::global});
    commands.add({.id = QStringLiteral("copyFirst"),
                  .title = QStringLiteral("Copy first"),
                  .shortcut = QStringLiteral("Ctrl+1"),
                  .context = FeatureCommand::Context::page,
                  .page = QStringLiteral("clipboard")});

    QAction* note = commands.action(QStringLiteral("newNote"));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->shortcut(), QKeySequence(Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_N));
    note->trigger();
    EXPECT_EQ(notes, 1);

    QWidget window;
    // Installing twice on the same window must leave one entry. The comparison below covers the
    // whole list, so a duplicate or a stray page command would both fail it.
    commands.installOn(&window);
    commands.installOn(&window);
    EXPECT_EQ(window.actions(), QList<QAction*>{note}) << "page and global commands stay off the windows";
}

TEST(CommandRegistry, AMenuKeepsItsGroupsInTheOrderTheyFirstAppearWithSeparatorsBetween)
{
    CommandRegistry commands;
    // The id doubles as the title, so the texts read back from a menu name the commands directly.
    const auto add = [&](const char* id, const char* menu, const char* group) {
        commands.add({.id = QString::fromLatin1(id),
                      .title = QString::fromLatin1(id),
                      .menu = QString::fromLatin1(menu),
                      .group = QString::fromLatin1(group)});
    };
    // Group a appears first and b second, so a2 joins a1 ahead of b1 although it was added after
    // it. The command named other shares the group name a but sits in the help menu, so a group
    // counts only within its own menu.
    add("a1", "view", "a");
    add("b1", "view", "b");
    add("other", "help", "a");
    add("a2", "view", "a"); // added later, still with its group
    add("none", "", "a");

    QMenu view;
    commands.fillMenu(view, QStringLiteral("view"));
    EXPECT_EQ(entries(view), (QStringList{"a1", "a2", "-", "b1"}));
    QMenu help;
    commands.fillMenu(help, QStringLiteral("help"));
    EXPECT_EQ(entries(help), QStringList{"other"});
    QMenu empty;
    // No command names this menu, so it stays completely empty, without even a separator.
    commands.fillMenu(empty, QStringLiteral("edit"));
    EXPECT_TRUE(empty.actions().isEmpty());
}

TEST(CommandRegistry, APageCommandAnswersOnlyItsPageItsExactKeysAndWhileItMayRun)
{
    CommandRegistry commands;
    bool allowed = true;
    commands.add({.id = QStringLiteral("copyFirst"),
                  .title = QStringLiteral("Copy first"),
                  .shortcut = QStringLiteral("Ctrl+1"),
                  .context = FeatureCommand::Context::page,
                  .page = QStringLiteral("clipboard"),
                  .enabled = [&] { return allowed; }});
    // A window command with the same keys is not a page's.
    commands.add(
        {.id = QStringLiteral("tasks"), .title = QStringLiteral("Tasks"), .shortcut = QStringLiteral("Ctrl+1")});

    const QAction* copyFirst = commands.action(QStringLiteral("copyFirst"));
    const QKeySequence ctrl1(Qt::ControlModifier | Qt::Key_1);
    EXPECT_EQ(commands.pageCommand(QStringLiteral("clipboard"), ctrl1), copyFirst);
    EXPECT_EQ(commands.pageCommand(QStringLiteral("tasks"), ctrl1), nullptr);
    // The keypad's 1 carries an extra modifier, which makes it a different key sequence from the
    // one registered. Extra modifiers are not ignored, and the same holds for Shift below.
    EXPECT_EQ(commands.pageCommand(QStringLiteral("clipboard"),
                                   QKeySequence(Qt::ControlModifier | Qt::KeypadModifier | Qt::Key_1)),
              nullptr);
    EXPECT_EQ(commands.pageCommand(QStringLiteral("clipboard"),
                                   QKeySequence(Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_1)),
              nullptr);
    // The lookup asks the callback itself: nothing calls updateCommands() between this change and
    // the refused lookup.
    allowed = false;
    EXPECT_EQ(commands.pageCommand(QStringLiteral("clipboard"), ctrl1), nullptr);
}

TEST(CommandRegistry, HotKeysComeAlwaysBoundFirstThenOnRequestEachInTheOrderAdded)
{
    CommandRegistry commands;
    const auto add = [&](const char* id, const char* hotKey, bool optIn) {
        commands.add({.id = QString::fromLatin1(id),
                      .title = QString::fromLatin1(id),
                      .context = FeatureCommand::Context::global,
                      .hotKey = QString::fromLatin1(hotKey),
                      .hotKeyOptIn = optIn});
    };
    // Added first but on request only, so it has to come last in the list, behind both hot keys
    // that are always bound.
    add("newTask", "Meta+T", true);
    add("clipboard", "Ctrl+Alt+V", false);
    add("plain", "", false);
    add("capture", "Ctrl+Alt+Space", false);

    // Each entry is written as its id, its keys and a question mark if it is bound on request, so
    // one comparison covers the order, the parsed keys and the flag.
    QStringList order;
    for (const CommandRegistry::HotKey& key : commands.hotKeys())
        order.append(key.id + u' ' + key.keys.toString(QKeySequence::PortableText)
                     + (key.optIn ? QStringLiteral("?") : QString()));
    EXPECT_EQ(order, (QStringList{"clipboard Ctrl+Alt+V", "capture Ctrl+Alt+Space", "newTask Meta+T?"}));
}
