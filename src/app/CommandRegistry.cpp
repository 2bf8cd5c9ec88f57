#include "CommandRegistry.h"

#include "common/Feature.h"

#include <QAction>
#include <QApplication>
#include <QWidget>

namespace velmo {

namespace {

const char* const windowCommandProperty = "velmoCommand";
const char* const responderProperty = "velmoResponder";

QObject* responderFor(const char* method)
{
    const QByteArray signature = QByteArray(method) + "()";
    for (QWidget* widget = QApplication::focusWidget(); widget; widget = widget->parentWidget()) {
        if (widget->metaObject()->indexOfMethod(signature.constData()) >= 0)
            return widget;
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
    if (responder && responder->metaObject()->indexOfMethod(nameMethod + "()") >= 0)
        QMetaObject::invokeMethod(responder, nameMethod.constData(), Q_RETURN_ARG(QString, name));
    return name.isEmpty() ? verb : verb + u' ' + name;
}

} // namespace

CommandRegistry::CommandRegistry(QObject* parent) : QObject(parent) {}

CommandRegistry::~CommandRegistry() = default;

QAction* CommandRegistry::add(const QString& id, const QString& title, std::function<void()> run,
                              const QKeySequence& shortcut, bool windowCommand)
{
    auto action = std::make_unique<QAction>(title);
    action->setObjectName(id);
    action->setProperty(windowCommandProperty, windowCommand);
    action->setShortcut(shortcut);
    connect(action.get(), &QAction::triggered, this, [run = std::move(run)] {
        if (run)
            run();
    });
    m_actions.push_back(std::move(action));
    return m_actions.back().get();
}

QAction* CommandRegistry::addResponder(const QByteArray& method, const QString& title, const QKeySequence& shortcut)
{
    QAction* action = add(
        QString::fromLatin1(method), title,
        [method] {
            if (QObject* responder = responderFor(method.constData()))
                QMetaObject::invokeMethod(responder, method.constData());
        },
        shortcut);
    action->setProperty(responderProperty, method);
    return action;
}

QAction* CommandRegistry::add(const FeatureCommand& command)
{
    return add(command.id, command.title, command.run,
               QKeySequence::fromString(command.shortcut, QKeySequence::PortableText));
}

QAction* CommandRegistry::action(const QString& id) const
{
    for (const auto& action : m_actions)
        if (action->objectName() == id)
            return action.get();
    return nullptr;
}

bool CommandRegistry::run(const QString& id) const
{
    QAction* command = action(id);
    if (!command || !command->isEnabled())
        return false;
    command->trigger();
    return true;
}

std::vector<QAction*> CommandRegistry::windowCommands() const
{
    std::vector<QAction*> commands;
    for (const auto& action : m_actions)
        if (action->property(windowCommandProperty).toBool())
            commands.push_back(action.get());
    return commands;
}

void CommandRegistry::installOn(QWidget* window) const
{
    if (!window)
        return;
    const QList<QAction*> present = window->actions();
    for (QAction* action : windowCommands())
        if (!present.contains(action))
            window->addAction(action);
}

void CommandRegistry::updateResponderCommands()
{
    for (const auto& action : m_actions) {
        const QByteArray method = action->property(responderProperty).toByteArray();
        if (method.isEmpty())
            continue;
        QObject* responder = responderFor(method.constData());
        action->setEnabled(responder != nullptr);
        if (method == "undo" || method == "redo")
            action->setText(undoTitle(method, responder));
    }
}

void CommandRegistry::clear()
{
    m_actions.clear();
}

} // namespace velmo
