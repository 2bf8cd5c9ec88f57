#pragma once

#include <QLayout>

#include <vector>

namespace velmo {

// A row of controls that stands as a column of the same controls when the row does not fit the
// width: the header of a detail, a row of a list with its buttons, a row of actions. The row
// needs the sum of its items' preferred widths (and spacing); below that the items stand one
// under the other, aligned to the leading edge. Going back to a row waits until the width is a
// few pixels more than the row needs, so a width at the edge does not flip it to and fro while
// the window is being dragged.
//
// In the row, items keep their preferred width and stand centred on the row's height; the room
// left over goes to items that expand horizontally (a flexible gap made with `addGap`, or a
// widget with an expanding policy). In the column, gaps are left out, a widget that expands
// horizontally takes the whole width and the others keep their preferred width (never more
// than the width there is). Items that wrap text get the height their width needs.
class FittingRowLayout : public QLayout {
public:
    // The pixels beyond the row's width that it takes to stand as a row again.
    static constexpr int hysteresis = 8;

    // Whether the items stand as a column at `width`, for a row needing `rowWidth`, when they
    // stood as a column (`wasColumn`) or as a row before.
    static bool columnAt(int width, int rowWidth, bool wasColumn)
    {
        return wasColumn ? width < rowWidth + hysteresis : width < rowWidth;
    }

    explicit FittingRowLayout(QWidget* parent = nullptr);
    ~FittingRowLayout() override;

    // Space between items in the row and in the column.
    void setRowSpacing(int pixels);
    void setColumnSpacing(int pixels);
    int rowSpacing() const { return m_rowSpacing; }
    int columnSpacing() const { return m_columnSpacing; }

    void addWidget(QWidget* widget);
    // A flexible gap of at least `minimum` pixels, in the row only.
    void addGap(int minimum = 0);

    // Whether the items stand as a column now.
    bool isColumn() const { return m_column; }
    // The width the row needs: every item's preferred width, the gaps' minimums and spacing.
    int rowWidth() const;

    // QLayout
    void addItem(QLayoutItem* item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;

private:
    struct Placed {
        QLayoutItem* item;
        QRect rect;
    };
    // Where each item goes inside `area`, standing as a row or a column; items left out (gaps
    // in a column, hidden widgets) are not listed.
    std::vector<Placed> arrange(const QRect& area, bool column) const;
    bool shown(QLayoutItem* item) const;
    // The height the items take in `area`'s width.
    int contentHeight(int width, bool column) const;

    std::vector<QLayoutItem*> m_items;
    int m_rowSpacing = 12;
    int m_columnSpacing = 10;
    bool m_column = false;
};

} // namespace velmo
