/*
 * Turns feature commands into QActions and offers them to windows, menus, page shortcuts and hot
 * keys. Each command is stored with its action in m_entries, and lookups and menus follow the
 * order of registration. refresh decides whether an action is enabled, either by the command's own
 * check or, for responder commands, by searching the focused widget and its parents for a method.
 * Menus and windows receive the actions as the last refresh left them, so updateCommands is what
 * brings them all up to date.
 */
#include "CommandRegistry.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QWidget>

namespace velmo {

namespace {

// The nearest widget to the focus wins. The search goes through the meta-object, so a method is
// found only if it is a slot, a signal or Q_INVOKABLE and takes no arguments: "undo" is looked up
// as "undo()".
QObject* responderFor(const char* method)
{
    const QByteArray signature = QByteArray(method) + "()";
    for (QWidget* widget = QApplication::focusWidget(); widget; widget = widget->parentWidget()) {
        if (widget->metaObject()->indexOfMethod(signature.constData()) >= 0)
            return widget;
        // Checked after the lookup, so the window itself can still answer, but a dialog's parent
        // window cannot.
        if (widget->isWindow())
            break;
    }
    return nullptr;
}

// "Undo" or "Redo", followed by the name of the step where the focused editor names its steps
// ("Undo Format").
QString undoTitle(const QByteArray& method, QObject* responder)
{
    const QString verb = method == "undo" ? QStringLiteral("Undo") : QStringLiteral("Redo");
    const QByteArray nameMethod = method + "ActionName";
    QString name;
    // Naming steps is optional for an editor: for "undo" it is asked for undoActionName(), and
    // without that method or with an empty answer the plain verb stays.
    if (responder && responder->metaObject()->indexOfMethod(nameMethod + "()") >= 0)
        QMetaObject::invokeMethod(responder, nameMethod.constData(), Q_RETURN_ARG(QString, name));
    return name.isEmpty() ? verb : verb + u' ' + name;
}

} // namespace

CommandRegistry::CommandRegistry(QObject* parent) : QObject(parent) {}

CommandRegistry::~CommandRegistry() = default;

QAction* CommandRegistry::add(FeatureCommand command)
{
    auto action = std::make_unique<QAction>(command.title);
    action->setObjectName(command.id);
    action->setShortcut(QKeySequence::fromString(command.shortcut, QKeySequence::PortableText));
    // The lambda keeps its own copy of `run`, so it does not depend on the entry, which moves when
    // the vector grows.
    connect(action.get(), &QAction::triggered, this, [run = command.run] {
        if (run)
            run();
    });
    m_entries.push_back({std::move(command), std::move(action), {}});
    refresh(m_entries.back());
    return m_entries.back().action.get();
}

QAction* CommandRegistry::addResponder(const QByteArray& method, FeatureCommand command)
{
    command.id = QString::fromLatin1(method);
    // The responder is searched for again at each trigger, so the focus at that moment decides who
    // receives the call.
    command.run = [method] {
        if (QObject* responder = responderFor(method.constData()))
            QMetaObject::invokeMethod(responder, method.constData());
    };
    QAction* action = add(std::move(command));
    // add has just appended this entry, so back() is the right one; the focus rule applies to it
    // from the next refresh.
    m_entries.back().responder = method;
    return action;
}

// With duplicate ids the first one registered is found. The pointer holds only until the next add
// or clear.
const CommandRegistry::Entry* CommandRegistry::find(const QString& id) const
{
    for (const Entry& entry : m_entries)
        if (entry.command.id == id)
            return &entry;
    return nullptr;
}

// An entry with neither a responder nor an enabled check keeps the state its action already has.
void CommandRegistry::refresh(const Entry& entry)
{
    if (!entry.responder.isEmpty()) {
        QObject* responder = responderFor(entry.responder.constData());
        entry.action->setEnabled(responder != nullptr);
        if (entry.responder == "undo" || entry.responder == "redo")
            entry.action->setText(undoTitle(entry.responder, responder));
    } else if (entry.command.enabled) {
        entry.action->setEnabled(entry.command.enabled());
    }
}

QAction* CommandRegistry::action(const QString& id) const
{
    const Entry* entry = find(id);
    return entry ? entry->action.get() : nullptr;
}

bool CommandRegistry::run(const QString& id) const
{
    const Entry* entry = find(id);
    if (!entry)
        return false;
    if (entry->command.enabled)
        refresh(*entry);
    // False means an unknown or disabled command; true says only that the action was triggered.
    if (!entry->action->isEnabled())
        return false;
    entry->action->trigger();
    return true;
}

std::vector<QAction*> CommandRegistry::windowCommands() const
{
    std::vector<QAction*> commands;
    for (const Entry& entry : m_entries)
        if (entry.command.context == FeatureCommand::Context::window)
            commands.push_back(entry.action.get());
    return commands;
}

void CommandRegistry::installOn(QWidget* window) const
{
    if (!window)
        return;
    // Skipping actions already present lets this run again after later registrations, adding just
    // the new ones.
    const QList<QAction*> present = window->actions();
    for (QAction* action : windowCommands())
        if (!present.contains(action))
            window->addAction(action);
}

std::vector<std::vector<QAction*>> CommandRegistry::menuGroups(const QString& name) const
{
    // The position of a name in `groups` is also the position of its list in `actions`. Commands
    // registered with groups A, B, A give two lists: the first and third command, then the second.
    QStringList groups;
    std::vector<std::vector<QAction*>> actions;
    for (const Entry& entry : m_entries) {
        if (entry.command.menu != name)
            continue;
        qsizetype group = groups.indexOf(entry.command.group);
        if (group < 0) {
            group = groups.size();
            groups.append(entry.command.group);
            actions.emplace_back();
        }
        actions[size_t(group)].push_back(entry.action.get());
    }
    return actions;
}

void CommandRegistry::fillMenu(QMenu& menu, const QString& name) const
{
    bool first = true;
    for (const std::vector<QAction*>& group : menuGroups(name)) {
        if (!first)
            menu.addSeparator();
        first = false;
        for (QAction* action : group)
            menu.addAction(action);
    }
}

QAction* CommandRegistry::pageCommand(const QString& page, const QKeySequence& keys) const
{
    // Several commands may share a page and a shortcut; a disabled one is passed over and the
    // first enabled one is returned.
    for (const Entry& entry : m_entries) {
        if (entry.command.context != FeatureCommand::Context::page || entry.command.page != page
            || entry.action->shortcut() != keys)
            continue;
        refresh(entry);
        if (entry.action->isEnabled())
            return entry.action.get();
    }
    return nullptr;
}

std::vector<CommandRegistry::HotKey> CommandRegistry::hotKeys() const
{
    std::vector<HotKey> keys;
    // Two passes put the keys that need no opt-in first, each part in registration order: an
    // opt-in X registered before a plain Y comes out as Y, X.
    for (const bool optIn : {false, true})
        for (const Entry& entry : m_entries)
            if (!entry.command.hotKey.isEmpty() && entry.command.hotKeyOptIn == optIn)
                keys.push_back({entry.command.id,
                                QKeySequence::fromString(entry.command.hotKey, QKeySequence::PortableText), optIn});
    return keys;
}

void CommandRegistry::updateCommands()
{
    for (const Entry& entry : m_entries)
        refresh(entry);
}

// Destroys the actions, which also takes them off their windows and menus; pointers handed out
// earlier must not be used afterwards.
void CommandRegistry::clear()
{
    m_entries.clear();
}

} // namespace velmo

#include "moc_CommandRegistry.cpp"
