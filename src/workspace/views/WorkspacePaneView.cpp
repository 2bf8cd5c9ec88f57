/*
 * Keeps one content widget as large as its pane and shows or hides the two together. The content
 * comes from a function that runs at most once, at the first showing or straight away when a
 * finished widget is passed in.
 */
#include "WorkspacePaneView.h"

#include <utility>

namespace velmo {

WorkspacePaneView::WorkspacePaneView(QWidget* content, bool visible, bool preservesSizeWhenHidden, QWidget* parent)
    : WorkspacePaneView([content] { return content; }, visible, preservesSizeWhenHidden, parent)
{
    // Adopts the widget even when the pane starts hidden. If it starts visible this has already
    // happened and the call returns at once.
    makeContent();
}

WorkspacePaneView::WorkspacePaneView(std::function<QWidget*()> makeContent, bool visible, bool preservesSizeWhenHidden,
                                     QWidget* parent)
    : QWidget(parent)
    , m_preservesSizeWhenHidden(preservesSizeWhenHidden)
    , m_makeContent(std::move(makeContent))
{
    setPaneVisible(visible);
}

void WorkspacePaneView::makeContent()
{
    if (m_hosting || !m_makeContent)
        return;
    // The function is cleared before it runs, so a nested call finds nothing to make.
    m_hosting = std::exchange(m_makeContent, nullptr)();
    m_hosting->setParent(this);
    // The empty geometry marks content not yet laid out, which fitHosting() sizes even in a hidden
    // pane that preserves its size.
    m_hosting->setGeometry(0, 0, 0, 0);
    // Made while the pane is already on screen, the content is shown with it.
    if (isVisible())
        m_hosting->show();
}

void WorkspacePaneView::setPaneVisible(bool visible)
{
    if (visible) {
        makeContent();
        show();
        if (m_hosting->geometry() != rect())
            m_hosting->setGeometry(rect());
        return;
    }
    if (QWidget* top = window()) {
        QWidget* focus = top->focusWidget();
        if (focus && (focus == this || isAncestorOf(focus)))
            focus->clearFocus();
    }
    hide();
}

void WorkspacePaneView::setPaneGeometry(const QRect& frame)
{
    setGeometry(frame);
    fitHosting();
}

void WorkspacePaneView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitHosting();
}

void WorkspacePaneView::fitHosting()
{
    if (!m_hosting)
        return;
    // Content laid out at 800 by 600 stays so while its hidden pane shrinks to 500 by 400;
    // setPaneVisible(true) then fits it.
    if (m_preservesSizeWhenHidden && isHidden() && !m_hosting->geometry().isEmpty())
        return;
    if (m_hosting->geometry() != rect())
        m_hosting->setGeometry(rect());
}

} // namespace velmo

#include "moc_WorkspacePaneView.cpp"
