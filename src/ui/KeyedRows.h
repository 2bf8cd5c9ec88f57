#pragma once

#include <QBoxLayout>
#include <QHash>
#include <QUuid>
#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

namespace velmo {

// The rows of a list, kept by their item's id across store changes. A row whose item stays is
// updated in place, so whatever the user is doing inside it (an editor, a menu, a drag) survives;
// rows of items that left go once the event that removed them is over, since the user may still
// be inside one.
//
// A pass lists the items now shown, in order: `begin()`, then for each item `kept(id)` (the row
// to update, or null for a new item) and `add(id, row)`, then `finish(...)`.
template <typename Row>
class KeyedRows {
public:
    const std::vector<Row*>& rows() const { return m_rows; }
    bool empty() const { return m_rows.empty(); }
    Row* rowFor(const QUuid& id) const { return m_byID.value(id); }

    // Which row holds `widget` (or is it), if any.
    std::optional<size_t> indexHolding(const QWidget* widget) const
    {
        if (widget)
            for (size_t i = 0; i < m_rows.size(); ++i)
                if (m_rows[i]->isAncestorOf(widget))
                    return i;
        return std::nullopt;
    }

    void begin()
    {
        m_remaining = std::exchange(m_byID, {});
        m_madeAfresh = m_rows.empty();
        m_next.clear();
    }
    Row* kept(const QUuid& id) { return m_remaining.take(id); }
    void add(const QUuid& id, Row* row)
    {
        m_byID.insert(id, row);
        m_next.push_back(row);
    }

    struct Finished {
        bool focusLeft = false; // the widget given to finish was in a row that went
        bool orderChanged = false; // the rows are not the same ones in the same order
    };
    // Rows not added in this pass leave `layout` and are deleted later.
    Finished finish(QLayout& layout, const QWidget* focus)
    {
        for (Row* row : std::as_const(m_remaining))
            layout.removeWidget(row);
        return finish(focus);
    }
    // The same for rows that sit in no layout (a list that places its rows itself).
    Finished finish(const QWidget* focus)
    {
        Finished result;
        for (Row* row : std::as_const(m_remaining)) {
            result.focusLeft = result.focusLeft || (focus && row->isAncestorOf(focus));
            row->hide();
            row->deleteLater();
        }
        m_remaining.clear();
        result.orderChanged = m_next != m_rows;
        m_rows = std::move(m_next);
        m_next.clear();
        return result;
    }
    // Whether the last pass began with no rows: the list was made afresh, not updated.
    bool madeAfresh() const { return m_madeAfresh; }

private:
    std::vector<Row*> m_rows;
    QHash<QUuid, Row*> m_byID;
    QHash<QUuid, Row*> m_remaining;
    std::vector<Row*> m_next;
    bool m_madeAfresh = true;
};

// Puts `widgets` in this order into `layout` from index `first` on; a widget already in its
// place is not touched, so a moved one keeps its children and the keyboard focus inside them.
template <typename Widget>
void placeInOrder(QBoxLayout& layout, const std::vector<Widget*>& widgets, int first = 0)
{
    for (size_t i = 0; i < widgets.size(); ++i) {
        const int wanted = first + int(i);
        if (layout.indexOf(widgets[i]) == wanted)
            continue;
        layout.removeWidget(widgets[i]);
        layout.insertWidget(wanted, widgets[i]);
    }
}

} // namespace velmo
