#pragma once

#include <QByteArray>
#include <QKeySequence>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QWidget;

namespace velmo {

struct FeatureCommand;

// Every command of Velmo by its id ("menuClipboard", "undo", "newNote", …): the shell's own
// and those the subsystems contribute. The main menu, the tray's menu, the windows' shortcuts
// and the global hot keys all reach a command through its id.
class CommandRegistry final : public QObject {
    Q_OBJECT
public:
    explicit CommandRegistry(QObject* parent = nullptr);
    ~CommandRegistry() override;

    // A command that runs `run`; its action is named after `id`. A window command is carried
    // by every window of Velmo, so its shortcut works wherever Velmo has the focus.
    QAction* add(const QString& id, const QString& title, std::function<void()> run, const QKeySequence& shortcut = {},
                 bool windowCommand = true);
    // A command for the focused widget: it calls `method` on the focused widget or the nearest
    // of its parents that has it, and is enabled only while one does, so that its shortcut
    // never swallows a key that nothing would handle. Its id is the method's name.
    QAction* addResponder(const QByteArray& method, const QString& title, const QKeySequence& shortcut = {});
    QAction* add(const FeatureCommand& command);

    // The command's action, or none for an unknown id.
    QAction* action(const QString& id) const;
    // Runs the command when it exists and is enabled; says whether it ran.
    bool run(const QString& id) const;
    // The window commands, in the order they were added.
    std::vector<QAction*> windowCommands() const;
    // Gives `window` every window command it does not carry yet.
    void installOn(QWidget* window) const;
    // Enables the focused widget's commands by what the focus can do now, and names Undo and
    // Redo after the step they would take back ("Undo Format").
    void updateResponderCommands();
    bool isEmpty() const { return m_actions.empty(); }
    // Every action goes; nothing reaches a command afterwards.
    void clear();

private:
    std::vector<std::unique_ptr<QAction>> m_actions;
};

} // namespace velmo
