#include "app/CommandRegistry.h"
#include "common/Feature.h"

#include <QAction>
#include <QWidget>

#include <gtest/gtest.h>

using namespace velmo;

TEST(CommandRegistry, RunsACommandByItsIdOnlyWhileItIsEnabled)
{
    CommandRegistry commands;
    int runs = 0;
    QAction* action = commands.add(QStringLiteral("count"), QStringLiteral("Count"), [&] { ++runs; });
    EXPECT_EQ(action->objectName(), u"count");
    EXPECT_EQ(commands.action(QStringLiteral("count")), action);

    EXPECT_TRUE(commands.run(QStringLiteral("count")));
    EXPECT_FALSE(commands.run(QStringLiteral("unknown")));
    action->setEnabled(false);
    EXPECT_FALSE(commands.run(QStringLiteral("count")));
    EXPECT_EQ(runs, 1);

    commands.clear();
    EXPECT_EQ(commands.action(QStringLiteral("count")), nullptr);
    EXPECT_FALSE(commands.run(QStringLiteral("count")));
}

TEST(CommandRegistry, AFeaturesCommandKeepsItsIdAndShortcutAndWindowsCarryEachCommandOnce)
{
    CommandRegistry commands;
    int notes = 0;
    commands.add(FeatureCommand{QStringLiteral("newNote"), QStringLiteral("New note"), QStringLiteral("Ctrl+Shift+N"),
                                [&] { ++notes; }});
    commands.add(
        QStringLiteral("hotKeyOnly"), QStringLiteral("Hot key"), [] {}, {}, false);

    QAction* note = commands.action(QStringLiteral("newNote"));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->shortcut(), QKeySequence(Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_N));
    note->trigger();
    EXPECT_EQ(notes, 1);

    QWidget window;
    commands.installOn(&window);
    commands.installOn(&window);
    EXPECT_EQ(window.actions(), QList<QAction*>{note}) << "a command kept off the windows stays off";
}
