#include "LazyRowList.h"

#include <QApplication>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <climits>
#include <utility>

namespace velmo {

namespace {

// What is built while the list is not on screen yet: about a panel's height.
constexpr int unknownViewportHeight = 640;

} // namespace

LazyRowList::LazyRowList(QWidget* parent) : QWidget(parent), m_offsets{0}
{
    findArea();
}

void LazyRowList::findArea()
{
    // The nearest scroll area the list is inside: its own, or that of a page it is part of.
    QScrollArea* area = nullptr;
    for (QWidget* above = parentWidget(); above && !area; above = above->parentWidget()) {
        auto* candidate = qobject_cast<QScrollArea*>(above->parentWidget());
        if (candidate && candidate->viewport() == above)
            area = candidate;
    }
    if (area == m_area)
        return;
    if (m_area) {
        m_area->viewport()->removeEventFilter(this);
        disconnect(m_scrolled);
    }
    m_area = area;
    if (m_area) {
        m_area->viewport()->installEventFilter(this);
        // Inside a page, scrolling moves the page and not the list itself.
        m_scrolled =
            connect(m_area->verticalScrollBar(), &QScrollBar::valueChanged, this, &LazyRowList::updateBuiltRows);
    }
}

bool LazyRowList::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) {
        findArea();
        updateBuiltRows();
    }
    return handled;
}

LazyRowList::Changed LazyRowList::setEntries(std::vector<Entry> entries)
{
    m_keyOf = nullptr;
    m_locate = nullptr;
    m_entries = std::move(entries);
    m_offsets.assign(m_entries.size() + 1, 0);
    m_indexByKey.clear();
    m_indexByKey.reserve(qsizetype(m_entries.size()));
    for (size_t i = 0; i < m_entries.size(); ++i) {
        m_offsets[i + 1] = m_offsets[i] + m_entries[i].height;
        m_indexByKey.insert(m_entries[i].key, i);
    }
    return settle();
}

LazyRowList::Changed LazyRowList::setHeights(std::vector<int> heights, KeyOf keyOf, Locate locate)
{
    m_keyOf = std::move(keyOf);
    m_locate = std::move(locate);
    m_entries.clear();
    m_entries.shrink_to_fit();
    m_indexByKey.clear();
    m_indexByKey.squeeze();
    m_offsets.resize(heights.size() + 1);
    m_offsets[0] = 0;
    for (size_t i = 0; i < heights.size(); ++i)
        m_offsets[i + 1] = m_offsets[i] + heights[i];
    return settle();
}

LazyRowList::Changed LazyRowList::settle()
{
    // The row with the keyboard, from the rows built for the entries before, asked before any
    // of them is dropped (hiding it moves the focus).
    const std::optional<size_t> focused = indexHolding(QApplication::focusWidget());
    std::optional<QString> focusedKey;
    for (const Built& b : m_built)
        if (focused && b.index == *focused)
            focusedKey = b.key;
    Changed changed;
    // Until the rows are in line with the new entries, a scroll (the list's new height moves
    // it) builds nothing.
    m_updating = true;
    // Where a built row's entry stands now.
    const auto now = [this](const QString& key, size_t before) -> std::optional<size_t> {
        if (m_locate) {
            const std::optional<size_t> found = m_locate(key, before);
            return found && *found < count() ? found : std::nullopt;
        }
        return indexOf(key);
    };
    if (focusedKey && !now(*focusedKey, *focused)) {
        changed.focusLeft = true;
        changed.focusedIndex = *focused;
    }
    // The whole list's height: the scroll bar and a remembered offset count every entry (up to
    // the widget's limit, past which the scroll range maps onto the whole list).
    const int total = std::min(m_offsets.back() + (count() == 0 ? 0 : m_bottom), heightLimit);
    setMinimumHeight(total);
    const int viewportHeight = m_area ? m_area->viewport()->height() : 0;
    resize(width(), std::max(total, viewportHeight));

    // Every kept row takes its entry as it is now. Rows of entries that went are let go only
    // once the list is consistent again: hiding a row with the keyboard moves the focus, which
    // may scroll the list and build rows.
    const std::vector<Built> before = std::exchange(m_built, {});
    std::vector<QWidget*> gone;
    QHash<QString, QWidget*> kept;
    for (const Built& b : before) {
        const std::optional<size_t> index = now(b.key, b.index);
        if (!index || kept.contains(b.key)) {
            gone.push_back(b.row);
            continue;
        }
        kept.insert(b.key, b.row);
        m_built.push_back({*index, b.row, b.key});
        if (m_update)
            m_update(b.row, *index);
    }
    m_rows = std::move(kept);
    std::sort(m_built.begin(), m_built.end(), [](const Built& a, const Built& b) { return a.index < b.index; });
    // Kept rows may have changed places: their order is set again.
    m_entriesChanged = true;
    m_updating = false;
    updateBuiltRows();
    for (QWidget* row : gone)
        dropRow(row);
    return changed;
}

std::optional<size_t> LazyRowList::indexOf(const QString& key) const
{
    if (m_locate) {
        // A built row's place is the best guess of where its entry is.
        for (const Built& b : m_built)
            if (b.key == key)
                return m_locate(key, b.index);
        return m_locate(key, 0);
    }
    const auto it = m_indexByKey.constFind(key);
    if (it == m_indexByKey.cend())
        return std::nullopt;
    return *it;
}

QWidget* LazyRowList::rowAt(size_t index) const
{
    const auto it = std::lower_bound(m_built.begin(), m_built.end(), index,
                                     [](const Built& b, size_t wanted) { return b.index < wanted; });
    return it != m_built.end() && it->index == index ? it->row : nullptr;
}

std::optional<size_t> LazyRowList::indexHolding(const QWidget* widget) const
{
    if (widget)
        for (const Built& b : m_built)
            if (b.row == widget || b.row->isAncestorOf(widget))
                return b.index;
    return std::nullopt;
}

QWidget* LazyRowList::reveal(size_t index)
{
    if (index >= count())
        return nullptr;
    const qint64 whole = qint64(m_offsets.back()) + m_bottom;
    if (m_area && whole > height()) {
        // The viewport's top is put where the row stands in the middle of the view.
        const int view = viewHeight();
        const qint64 range = std::max<qint64>(whole - view, 1);
        const qint64 wanted = std::clamp<qint64>(m_offsets[index] - (view - heightOf(index)) / 2, 0, range);
        const int shown = int(wanted * std::max(height() - view, 0) / range);
        QWidget* content = m_area->widget();
        const int listTop = content && content != this && content->isAncestorOf(this)
                                ? mapTo(content, QPoint()).y()
                                : 0;
        m_area->verticalScrollBar()->setValue(listTop + shown);
    } else if (m_area) {
        const int h = heightOf(index);
        m_area->ensureVisible(0, m_offsets[index] + h / 2, 0, h / 2 + 1);
    }
    updateBuiltRows();
    return rowAt(index);
}

int LazyRowList::viewHeight() const
{
    const QWidget* viewport = m_area ? m_area->viewport() : nullptr;
    return viewport && viewport->height() > 1 && viewport->isVisible() ? viewport->height() : unknownViewportHeight;
}

int LazyRowList::shownTop() const
{
    const QWidget* viewport = m_area ? m_area->viewport() : nullptr;
    // The list moves up inside the viewport as it (or the page it is part of) scrolls.
    return viewport && viewport->isAncestorOf(this) ? std::max(-mapTo(viewport, QPoint()).y(), 0) : std::max(-y(), 0);
}

qint64 LazyRowList::wholeTop(int shown) const
{
    const qint64 whole = qint64(m_offsets.back()) + m_bottom;
    if (whole <= height())
        return shown;
    const int view = viewHeight();
    return qint64(shown) * std::max<qint64>(whole - view, 0) / std::max(height() - view, 1);
}

std::pair<size_t, size_t> LazyRowList::rangeInView() const
{
    const int height = viewHeight();
    const qint64 top = wholeTop(shownTop());
    const auto band = [](qint64 value) { return int(std::clamp<qint64>(value, INT_MIN, INT_MAX)); };
    // A row that only touches the band's bottom edge is not in it.
    const RowsInView rows =
        RowsInView::between(m_offsets, band(top - m_margin), band(top + height + m_margin - 1));
    if (rows.empty)
        return {0, 0};
    return {rows.first, rows.last + 1};
}

void LazyRowList::updateBuiltRows()
{
    if (m_updating || !m_make)
        return;
    m_updating = true;
    const auto [first, last] = rangeInView();
    // The row with the keyboard stays, wherever it is scrolled to.
    const std::optional<size_t> holding = indexHolding(QApplication::focusWidget());
    const size_t focused = holding && *holding < count() ? *holding : count();

    std::vector<Built> next;
    next.reserve(last - first + 1);
    bool changed = std::exchange(m_entriesChanged, false);
    QHash<QString, QWidget*> remaining = std::exchange(m_rows, {});
    const auto take = [&](size_t index) {
        QString key = keyAt(index);
        QWidget* row = remaining.take(key);
        if (!row) {
            row = m_make(index);
            changed = true;
        }
        m_rows.insert(key, row);
        next.push_back({index, row, std::move(key)});
    };
    if (focused < first)
        take(focused);
    for (size_t i = first; i < last; ++i)
        take(i);
    if (focused >= last && focused < count())
        take(focused);
    changed = changed || !remaining.isEmpty()
              || !std::equal(next.begin(), next.end(), m_built.begin(), m_built.end(),
                             [](const Built& a, const Built& b) { return a.row == b.row; });
    m_built = std::move(next);
    for (const Built& b : m_built)
        place(b.row, b.index);
    if (changed) {
        // Children in the order shown: a screen reader walks them in this order.
        for (const Built& b : m_built)
            b.row->raise();
    }
    m_updating = false;
    // Let go of last: the list is consistent if hiding a row moves the keyboard and scrolls.
    for (QWidget* row : std::as_const(remaining))
        dropRow(row);
    if (changed)
        Q_EMIT builtRowsChanged();
}

void LazyRowList::place(QWidget* row, size_t index)
{
    // Past the widget's limit the rows stand where the viewport is, at their distance from the
    // place in the whole list that the viewport's top maps to.
    int top = m_offsets[index];
    if (qint64(m_offsets.back()) + m_bottom > height()) {
        const int shown = shownTop();
        top = int(std::clamp<qint64>(shown + (qint64(m_offsets[index]) - wholeTop(shown)), INT_MIN / 2, INT_MAX / 2));
    }
    const QRect frame(m_side, top, std::max(width() - 2 * m_side, 0), std::max(heightOf(index) - m_gap, 0));
    if (row->geometry() != frame)
        row->setGeometry(frame);
    if (row->isHidden())
        row->show();
}

void LazyRowList::dropRow(QWidget* row)
{
    if (m_drop) {
        m_drop(row);
        return;
    }
    row->hide();
    row->deleteLater();
}

QSize LazyRowList::sizeHint() const
{
    return QSize(200, minimumHeight());
}

QSize LazyRowList::minimumSizeHint() const
{
    return QSize(0, minimumHeight());
}

void LazyRowList::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    updateBuiltRows();
}

void LazyRowList::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateBuiltRows();
}

bool LazyRowList::eventFilter(QObject* watched, QEvent* event)
{
    if (m_area && watched == m_area->viewport() && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        updateBuiltRows();
    return QWidget::eventFilter(watched, event);
}

} // namespace velmo

#include "moc_LazyRowList.cpp"
