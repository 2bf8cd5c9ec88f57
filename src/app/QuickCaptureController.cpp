/*
 * Runs the capture panel from command to close. A capture command first sets the model's mode and
 * the new-task context, then show remembers the frontmost application, builds the panel if needed,
 * centres it and takes the focus. Closing saves, hides the panel and may hand the focus back. The
 * context flag lets the note command pin a task capture that is still active.
 */
#include "QuickCaptureController.h"

#include "QuickCapturePanel.h"

#include "common/NotificationCenter.h"
#include "common/NotificationNames.h"
#include "store/AppStore.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeySequence>
#include <QScreen>

namespace velmo {

QuickCaptureController::QuickCaptureController(AppStore& store, ApplicationActivation& activation, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_activation(activation)
    , m_model(store)
{}

QuickCaptureController::~QuickCaptureController()
{
    // The panel is created without a parent here, so the controller deletes it. Doing so in the
    // body keeps the model alive until the panel built on it is gone; a null pointer is harmless.
    delete m_panel;
}

bool QuickCaptureController::isPanelVisible() const
{
    return m_panel && m_panel->isVisible();
}

bool QuickCaptureController::isThisProcess(const RunningApplication& application) const
{
    return application.processID == QCoreApplication::applicationPid();
}

void QuickCaptureController::createPanel()
{
    m_panel = new QuickCapturePanel(m_model, [this] { close(); });
    connect(m_panel, &QuickCapturePanel::deactivated, this, [this] {
        // The panel stays open; only the new-task context ends.
        if (!m_panel || !m_panel->isActiveWindow())
            m_taskShortcutContext = false;
    });
    // The panel is the context object, so the connection ends with it.
    connect(&m_store.settings(), &SettingsStore::changed, m_panel, [this] {
        if (m_panel)
            m_panel->applyAppearance();
    });
    if (onPanelCreated)
        onPanelCreated(m_panel);
}

void QuickCaptureController::show()
{
    // Asked before the panel is shown and activated, or the answer would be Velmo. Summoned from
    // an editor and then again with the panel focused, it keeps the editor; if another application
    // is in front by then, that one replaces it.
    const std::optional<RunningApplication> frontmost = m_activation.frontmost();
    // Showing again while open must not make Velmo itself the application to return to.
    if (!(isPanelVisible() && frontmost && isThisProcess(*frontmost)))
        m_previous = frontmost;
    if (!m_panel)
        createPanel();
    m_panel->applyAppearance();

    // The screen under the pointer, else the primary one. With no screen at all the panel stays
    // where it was.
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        m_panel->move(area.center() - QPoint(m_panel->width() / 2, m_panel->height() / 2));
    }
    m_panel->renewStaleWindow();
    m_panel->show();
    m_panel->raise();
    m_panel->activateWindow();
    m_activation.activate({quint64(m_panel->winId()), QCoreApplication::applicationPid()});
    NotificationCenter::defaultCenter().post(notification::captureFocus);
}

void QuickCaptureController::close()
{
    m_taskShortcutContext = false;
    m_store.save();
    // Whether Velmo is active is asked before its window goes: hiding the active window
    // hands the activation to whatever the desktop chooses.
    const bool active = m_activation.isActive();
    if (m_panel)
        m_panel->hide();
    // If Velmo was no longer active, the user has already moved on, and activating the old
    // application would pull them back. Velmo itself is skipped as well: it can be recorded when
    // the panel was summoned from one of its own windows.
    if (active && m_previous && !isThisProcess(*m_previous))
        m_activation.activate(*m_previous);
    m_previous.reset();
}

bool QuickCaptureController::pinFromShortcut()
{
    if (!m_taskShortcutContext || !m_panel || !m_panel->isVisible() || !m_panel->isActiveWindow())
        return false;
    // Cleared so that the pin happens once per capture: New task, then New note pins the task, and
    // a further New note finds no context and starts a note.
    m_taskShortcutContext = false;
    m_model.prepareTask(true);
    return true;
}

void QuickCaptureController::toggle()
{
    if (isPanelVisible()) {
        close();
        return;
    }
    // Unlike the other capture commands, this leaves the model's mode and text as they were.
    setTaskShortcutContext(false);
    show();
}

void QuickCaptureController::captureTask(bool pinned)
{
    // The mode is set before the panel appears. The text isn't touched, so an unfinished draft is
    // carried into the new capture.
    m_model.prepareTask(pinned);
    setTaskShortcutContext(true);
    show();
}

void QuickCaptureController::captureNote()
{
    setTaskShortcutContext(false);
    m_model.prepareNote();
    show();
}

std::vector<FeatureCommand> QuickCaptureController::commands(std::function<void()> flushEditing)
{
    // The commands are handed to the caller and may outlive the controller; each run checks this
    // guarded pointer before using it.
    QPointer self(this);
    // Portable text gives the same string, such as "Ctrl+T", in any interface language.
    const auto keys = [](QKeyCombination combination) {
        return QKeySequence(combination).toString(QKeySequence::PortableText);
    };
    const QString viewMenu = QStringLiteral("viewMenu");
    const QString capture = QStringLiteral("capture");
    return {
        {.id = QStringLiteral("newTaskCapture"),
         .title = QStringLiteral("New task…"),
         .shortcut = keys(QKeyCombination(Qt::ControlModifier, Qt::Key_T)),
         .run =
             [self, flushEditing] {
                 if (!self)
                     return;
                 flushEditing();
                 self->captureTask(false);
             },
         .menu = viewMenu,
         .group = capture,
         .hotKey = keys(QKeyCombination(Qt::MetaModifier, Qt::Key_T)),
         .hotKeyOptIn = true},
        {.id = QStringLiteral("commandNCapture"),
         .title = QStringLiteral("New note…"),
         .shortcut = keys(QKeyCombination(Qt::ControlModifier, Qt::Key_N)),
         .run =
             [self, flushEditing] {
                 // Pressed again inside a fresh task capture, it pins that task instead,
                 // without committing anything.
                 if (!self || self->pinFromShortcut())
                     return;
                 flushEditing();
                 self->captureNote();
             },
         .menu = viewMenu,
         .group = capture,
         .hotKey = keys(QKeyCombination(Qt::MetaModifier, Qt::Key_N)),
         .hotKeyOptIn = true},
        {.id = QStringLiteral("newPinnedTaskCapture"),
         .title = QStringLiteral("New task and pin…"),
         .run =
             [self, flushEditing] {
                 if (!self)
                     return;
                 flushEditing();
                 self->captureTask(true);
             },
         .menu = viewMenu,
         .group = capture},
        {.id = QStringLiteral("quickCapture"),
         .title = QStringLiteral("Quick capture…"),
         .run =
             [self] {
                 if (self)
                     self->toggle();
             },
         .menu = viewMenu,
         .hotKey = keys(Qt::ControlModifier | Qt::AltModifier | Qt::Key_Space)},
    };
}

} // namespace velmo

#include "moc_QuickCaptureController.cpp"
