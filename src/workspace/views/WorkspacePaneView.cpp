#include "WorkspacePaneView.h"

namespace velmo {

WorkspacePaneView::WorkspacePaneView(QWidget* content, bool visible, bool preservesSizeWhenHidden, QWidget* parent)
    : QWidget(parent)
    , m_hosting(content)
    , m_preservesSizeWhenHidden(preservesSizeWhenHidden)
{
    m_hosting->setParent(this);
    m_hosting->setGeometry(0, 0, 0, 0);
    setPaneVisible(visible);
}

void WorkspacePaneView::setPaneVisible(bool visible)
{
    if (visible) {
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
    if (m_preservesSizeWhenHidden && isHidden() && !m_hosting->geometry().isEmpty())
        return;
    if (m_hosting->geometry() != rect())
        m_hosting->setGeometry(rect());
}

} // namespace velmo

#include "moc_WorkspacePaneView.cpp"
