/*
 * Builds the welcome page and closes the guide through the application object. The text depends on
 * whether the workspace is isolated, since that decides which ways of opening the app are
 * described. A click on the button and a plain Return or Enter both end in the same clicked
 * signal, which calls finishGuide().
 */
#include "GuideWindow.h"

#include "ui/ApplicationControl.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmo {

GuideWindow::GuideWindow(ApplicationControl* app)
{
    setObjectName(QStringLiteral("guideWindow"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(48, 48, 48, 48);
    auto* title = new QLabel(QStringLiteral("Welcome to Velmo"));
    QFont font = title->font();
    font.setPointSize(22);
    font.setBold(true);
    title->setFont(font);
    // A null app is accepted: the text then lists the shortcuts and the button is left
    // unconnected.
    const bool isolated = app && app->isIsolated();
    auto* text =
        new QLabel(QStringLiteral("Velmo keeps your tasks, notes and clipboard history at the top of your screen. ")
                   + reachText(isolated, app ? app->shortcutStatus() : QString()));
    text->setObjectName(QStringLiteral("guideText"));
    text->setWordWrap(true);
    m_finish = new QPushButton(QStringLiteral("Start using Velmo"));
    m_finish->setObjectName(QStringLiteral("finishGuide"));
    m_finish->setDefault(true);
    // With app as the connection's context, Qt drops the connection when app is destroyed.
    if (app)
        connect(m_finish, &QPushButton::clicked, app, [app] { app->finishGuide(); });
    layout->addWidget(title);
    layout->addWidget(text);
    layout->addStretch(1);
    layout->addWidget(m_finish, 0, Qt::AlignRight);
    m_finish->setFocus();
}

QString GuideWindow::reachText(bool isolated, const QString& shortcutStatus)
{
    if (!isolated)
        return QStringLiteral("Press Ctrl+Alt+T for your workspace, Ctrl+Alt+V for the clipboard and Ctrl+Alt+Space "
                              "for quick capture, which opens as you left it: a task or a note.");
    // An empty status falls back to a fixed sentence; the tray and pointer hints follow in either
    // case.
    QString text = shortcutStatus.isEmpty()
                       ? QStringLiteral("Global shortcuts are disabled in this isolated test workspace.")
                       : shortcutStatus;
    return text
           + QStringLiteral(" Click Velmo’s icon in the tray for the clipboard, or right-click it for your tasks and "
                            "notes, quick capture and the rest. Resting the pointer at the top centre of the screen "
                            "opens your tasks too.");
}

void GuideWindow::keyPressEvent(QKeyEvent* event)
{
    // Keys no control took: Return and Enter press the default button, as in a dialog.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    // The keypad flag was masked out above because the numeric keypad's Enter carries it. Ctrl,
    // Shift or Alt with Return goes to the base class instead.
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_finish->isEnabled()
        && m_finish->isVisible()) {
        event->accept();
        m_finish->animateClick();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace velmo
