/*
 * Hosts one text view in a margin-free layout and answers size and scroll questions from that
 * view's viewport, scroll bars and document. Layout reports reach onLayout by two paths: this
 * widget's own resize, which first clamps the scroll offset, and a filter on the viewport. With no
 * view set, the queries fall back to plain values and the scroll calls do nothing.
 */
#include "WritingScrollView.h"

#include "WritingTextView.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace velmo {

WritingScrollView::WritingScrollView(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

WritingScrollView::~WritingScrollView() = default;

void WritingScrollView::setDocumentView(WritingTextView* view)
{
    if (m_view == view)
        return;
    // The outgoing view is only unhooked; it stays a child of this widget and is not deleted here.
    if (m_view) {
        m_view->viewport()->removeEventFilter(this);
        layout()->removeWidget(m_view);
    }
    m_view = view;
    if (m_view) {
        layout()->addWidget(m_view);
        m_view->viewport()->installEventFilter(this);
    }
}

WritingTextView* WritingScrollView::documentView() const
{
    return m_view;
}

QSizeF WritingScrollView::contentSize() const
{
    return m_view ? QSizeF(m_view->viewport()->size()) : QSizeF(size());
}

QPointF WritingScrollView::scrollOffset() const
{
    if (!m_view)
        return {};
    return QPointF(m_view->horizontalScrollBar()->value(), m_view->verticalScrollBar()->value());
}

void WritingScrollView::scrollTo(const QPointF& offset)
{
    if (!m_view)
        return;
    m_view->horizontalScrollBar()->setValue(int(std::lround(offset.x())));
    m_view->verticalScrollBar()->setValue(int(std::lround(offset.y())));
}

double WritingScrollView::documentHeight() const
{
    if (!m_view)
        return 0;
    return std::ceil(m_view->document()->documentLayout()->documentSize().height());
}

void WritingScrollView::sizeDocument()
{
    if (!m_view)
        return;
    // The text view wraps the text at its own width; setting the width here again would lay out the
    // whole text on every keystroke.
    const double limit = std::max(0.0, documentHeight() - contentSize().height());
    // With text 500 high in a 200 high viewport the limit is 300, so an offset of 340 becomes 300;
    // text shorter than the viewport gives 0.
    QScrollBar* vertical = m_view->verticalScrollBar();
    const double y = std::min(std::max(0.0, double(vertical->value())), limit);
    if (std::abs(y - vertical->value()) > 0.5)
        vertical->setValue(int(std::lround(y)));
}

void WritingScrollView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    sizeDocument();
    if (onLayout)
        onLayout();
}

bool WritingScrollView::eventFilter(QObject* watched, QEvent* event)
{
    // The viewport can change size while this widget does not, as when a scroll bar appears. One
    // resize may therefore call onLayout more than once.
    if (m_view && watched == m_view->viewport() && event->type() == QEvent::Resize && onLayout)
        onLayout();
    return QWidget::eventFilter(watched, event);
}

} // namespace velmo

#include "moc_WritingScrollView.cpp"
