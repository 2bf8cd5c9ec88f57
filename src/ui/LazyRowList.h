#pragma once

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

class QScrollArea;

namespace velmo {

// Which rows of a list that builds only what is on screen are to be built, from where each row
// starts and, last, where the list ends (`tops`). Every lazy list decides it here: LazyRowList
// below, and the lists that measure their rows as they build them (the task list, the history).
struct RowsInView {
    size_t first = 0;
    size_t last = 0; // inclusive; meaningless for an empty list
    bool empty = true;

    // The rows that meet the band from `top` to `bottom`.
    static RowsInView between(const std::vector<int>& tops, int top, int bottom)
    {
        RowsInView rows;
        if (tops.size() < 2)
            return rows;
        rows.empty = false;
        rows.first = rowAt(tops, top);
        rows.last = std::max(rowAt(tops, bottom), rows.first);
        return rows;
    }

    // Those that meet the view or a margin around it, and one more on each side, so that Tab
    // and Shift+Tab always find the next row built. Before the first layout a view's height
    // means nothing: a screenful is built.
    static RowsInView of(const std::vector<int>& tops, int viewTop, int viewHeight)
    {
        const int height = std::max(viewHeight, 800);
        const int margin = std::max(height / 2, 200);
        RowsInView rows = between(tops, viewTop - margin, viewTop + height + margin);
        if (rows.empty)
            return rows;
        rows.first = rows.first > 0 ? rows.first - 1 : 0;
        rows.last = std::min(rows.last + 1, tops.size() - 2);
        return rows;
    }

    // The row at `y`, kept within the list.
    static size_t rowAt(const std::vector<int>& tops, int y)
    {
        const auto above = std::upper_bound(tops.begin(), tops.end(), y);
        const ptrdiff_t index = (above - tops.begin()) - 1;
        return size_t(std::clamp<ptrdiff_t>(index, 0, ptrdiff_t(tops.size()) - 2));
    }

    bool contains(size_t index) const { return !empty && index >= first && index <= last; }
};

// The content of a list's scroll area that builds only the rows in view, plus a margin above
// and below: a workspace of years keeps thousands of items, and a widget for each would make
// the page slow to open and heavy to keep. The list knows every entry's key and height, so its
// own height, the scroll bar and a remembered offset are those of the whole list; rows are made
// when they come near the viewport and dropped when they leave it.
//
// A row is kept by its entry's key while it stays near the view (updated in place, so a menu or
// tool tip open on it survives a store change), and a row holding the keyboard is kept wherever
// it is scrolled to. Rows are the list's children in the order they are shown, so a screen
// reader meets them in visual order; the keyboard reaches the next row because the margin always
// holds one, and the scroll area brings a focused row into view, which builds the next.
//
// The list is either the scroll area's own widget or a part of a page inside one (below other
// content); either way only the rows inside the area's viewport, plus the margin, are built.
//
// A list taller than a widget may be (Qt's limit is 16,777,215 pixels: a library of years at
// a hundred pixels a row passes it) keeps a height within the limit and maps its scroll range
// onto the whole list: the rows in view are placed where the viewport is, each a full row, so
// no row is lost past the limit; a scroll step then moves proportionally further.
class LazyRowList : public QWidget {
    Q_OBJECT

public:
    struct Entry {
        QString key;
        int height = 0;
    };
    // Makes the row of entry `index`, a child of the list.
    using Maker = std::function<QWidget*(size_t index)>;
    // Brings a kept row in line with entry `index`.
    using Updater = std::function<void(QWidget* row, size_t index)>;
    // Lets go of a row no longer built; by default it is hidden and deleted once the current
    // event is over (the user may still be inside it).
    using Dropper = std::function<void(QWidget* row)>;

    // The list is put into its scroll area with QScrollArea::setWidget, or into a page that is.
    explicit LazyRowList(QWidget* parent = nullptr);

    void setMaker(Maker make) { m_make = std::move(make); }
    void setUpdater(Updater update) { m_update = std::move(update); }
    void setDropper(Dropper drop) { m_drop = std::move(drop); }
    // Pixels built beyond each edge of the viewport.
    void setMargin(int pixels) { m_margin = pixels; }
    // Room beside the rows, the gap under each row (counted in its entry's height) and room
    // under the last one.
    void setInsets(int side, int gap, int bottom)
    {
        m_side = side;
        m_gap = gap;
        m_bottom = bottom;
    }

    struct Changed {
        bool focusLeft = false; // the keyboard was in a row whose entry went
        std::optional<size_t> focusedIndex; // where that row stood before the change
    };
    // Replaces the entries, keeps the rows of keys still listed and builds what is in view.
    Changed setEntries(std::vector<Entry> entries);
    // The key of the row at an index, asked only of the rows built.
    using KeyOf = std::function<QString(size_t index)>;
    // Where the row of `key` stands now, the row having stood at `before`; none when it went.
    using Locate = std::function<std::optional<size_t>(const QString& key, size_t before)>;
    // Replaces the entries by their heights alone, for a list of hundreds of thousands: no key
    // is made and nothing is hashed per entry; the owner names the keys of the rows built and
    // finds where a built row's entry went.
    Changed setHeights(std::vector<int> heights, KeyOf keyOf, Locate locate);
    // The entries given by setEntries; none when the list was given heights.
    const std::vector<Entry>& entries() const { return m_entries; }
    size_t count() const { return m_offsets.size() - 1; }
    int heightOf(size_t index) const { return m_offsets[index + 1] - m_offsets[index]; }
    std::optional<size_t> indexOf(const QString& key) const;
    int offsetOf(size_t index) const { return m_offsets[index]; }
    // The height the list gives itself at most; a taller list maps its scroll range onto it.
    static constexpr int heightLimit = QWIDGETSIZE_MAX / 2;

    // The rows built now, top to bottom, with the index of their entry.
    struct Built {
        size_t index;
        QWidget* row;
        QString key;
    };
    const std::vector<Built>& built() const { return m_built; }
    QWidget* rowAt(size_t index) const;
    QWidget* rowFor(const QString& key) const { return m_rows.value(key); }
    // Which built row holds `widget` (or is it).
    std::optional<size_t> indexHolding(const QWidget* widget) const;
    // Scrolls entry `index` into view and builds it.
    QWidget* reveal(size_t index);
    // Builds what the viewport now shows; called by the list itself on scrolling and resizing.
    void updateBuiltRows();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // The built rows changed: the owner chains their controls in Tab order.
    void builtRowsChanged();

protected:
    void moveEvent(QMoveEvent* event) override;
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::pair<size_t, size_t> rangeInView() const;
    // How far the viewport's top is below the list's top, in the list's own pixels, and the
    // viewport's height.
    int shownTop() const;
    int viewHeight() const;
    // Where the viewport's top falls in the whole list: the same as shownTop() unless the list
    // is taller than its widget may be.
    qint64 wholeTop(int shown) const;
    // Finds the scroll area the list is inside, and watches its viewport's size and scrolling.
    void findArea();
    void place(QWidget* row, size_t index);
    void dropRow(QWidget* row);
    QString keyAt(size_t index) const { return m_keyOf ? m_keyOf(index) : m_entries[index].key; }
    // What setEntries and setHeights share once the offsets are set.
    Changed settle();

    QPointer<QScrollArea> m_area;
    QMetaObject::Connection m_scrolled;
    std::vector<Entry> m_entries;
    std::vector<int> m_offsets; // the top of each entry, and the total height at the end
    QHash<QString, size_t> m_indexByKey;
    KeyOf m_keyOf;
    Locate m_locate;
    QHash<QString, QWidget*> m_rows;
    std::vector<Built> m_built;
    Maker m_make;
    Updater m_update;
    Dropper m_drop;
    int m_margin = 160;
    int m_side = 0;
    int m_gap = 0;
    int m_bottom = 0;
    bool m_updating = false;
    bool m_entriesChanged = false;
};

} // namespace velmo
