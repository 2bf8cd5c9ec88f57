#pragma once

#include "common/Feature.h"

#include <QByteArray>
#include <QKeySequence>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class QAction;
class QMenu;
class QWidget;

namespace velmo {

// Every command of Velmo by its id ("menuClipboard", "undo", "newNote", …): the shell's own
// and those the subsystems contribute, each with where it sits and when it works. The main
// menu, the tray's menu, the windows' shortcuts and the global hot keys all reach a command
// through its id.
class CommandRegistry final : public QObject {
    Q_OBJECT
public:
    // A command's global hot key, as the command gives it.
    struct HotKey {
        QString id;
        QKeySequence keys;
        bool optIn = false;
    };

    explicit CommandRegistry(QObject* parent = nullptr);
    ~CommandRegistry() override;

    // A command that runs `command.run`; its action is named after its id.
    QAction* add(FeatureCommand command);
    // A command for the focused widget: it calls `method` on the focused widget or the nearest
    // of its parents that has it, and is enabled only while one does, so that its shortcut
    // never swallows a key that nothing would handle. Its id is the method's name; `command`
    // gives the rest.
    QAction* addResponder(const QByteArray& method, FeatureCommand command);

    // The command's action, or none for an unknown id.
    QAction* action(const QString& id) const;
    // Runs the command when it exists and may run now; says whether it ran.
    bool run(const QString& id) const;
    // The window commands, in the order they were added.
    std::vector<QAction*> windowCommands() const;
    // Gives `window` every window command it does not carry yet.
    void installOn(QWidget* window) const;
    // The actions of the menu named `name`, group after group: a menu keeps its groups in the
    // order they first appear.
    std::vector<std::vector<QAction*>> menuGroups(const QString& name) const;
    // Puts the commands of the menu named `name` into `menu`, group after group, a separator
    // between two.
    void fillMenu(QMenu& menu, const QString& name) const;
    // The command of `page` that `keys` run and that may run now; none otherwise.
    QAction* pageCommand(const QString& page, const QKeySequence& keys) const;
    // The commands that may be bound as global hot keys: those always bound first, then those
    // bound on request, each in the order they were added.
    std::vector<HotKey> hotKeys() const;
    // Enables every command by whether it may run now: the focused widget's by what the focus
    // can do, naming Undo and Redo after the step they would take back ("Undo Format").
    void updateCommands();
    bool isEmpty() const { return m_entries.empty(); }
    // Every action goes; nothing reaches a command afterwards.
    void clear();

private:
    struct Entry {
        FeatureCommand command;
        std::unique_ptr<QAction> action;
        // The focused widget's method, for a responder command.
        QByteArray responder;
    };

    const Entry* find(const QString& id) const;
    static void refresh(const Entry& entry);

    std::vector<Entry> m_entries;
};

} // namespace velmo
