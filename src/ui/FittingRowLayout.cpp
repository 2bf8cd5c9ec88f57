/*
 * Lays items out in a row, or as a column when the row does not fit the width. One function
 * computes the rectangles for both forms; the height queries and the final placement all go
 * through it, so they follow the same arithmetic. The form chosen last is kept in m_column and
 * feeds the next choice, which makes the height reported for a width depend on the previous
 * setGeometry.
 */
#include "FittingRowLayout.h"

#include <QWidget>

#include <algorithm>

namespace velmo {

namespace {

// The preferred size of an item, kept within its own minimum and maximum.
QSize preferred(const QLayoutItem* item)
{
    // The maximum is applied last, so it wins should an item's minimum be larger.
    return item->sizeHint().expandedTo(item->minimumSize()).boundedTo(item->maximumSize());
}

int heightAt(const QLayoutItem* item, int width)
{
    if (item->hasHeightForWidth())
        return std::max(item->heightForWidth(width), item->minimumSize().height());
    return preferred(item).height();
}

} // namespace

FittingRowLayout::FittingRowLayout(QWidget* parent) : QLayout(parent)
{
    setContentsMargins(0, 0, 0, 0);
}

FittingRowLayout::~FittingRowLayout()
{
    // The layout owns its items until takeAt hands one out; from then on the caller has to delete
    // it.
    for (QLayoutItem* item : m_items)
        delete item;
}

void FittingRowLayout::setRowSpacing(int pixels)
{
    m_rowSpacing = pixels;
    invalidate();
}

void FittingRowLayout::setColumnSpacing(int pixels)
{
    m_columnSpacing = pixels;
    invalidate();
}

void FittingRowLayout::addWidget(QWidget* widget)
{
    // The base class makes the widget a child of the layout's parent and wraps it in an item,
    // which comes back through addItem below.
    QLayout::addWidget(widget);
}

void FittingRowLayout::addGap(int minimum)
{
    addItem(new QSpacerItem(minimum, 0, QSizePolicy::MinimumExpanding, QSizePolicy::Minimum));
}

void FittingRowLayout::addItem(QLayoutItem* item)
{
    m_items.push_back(item);
    invalidate();
}

QLayoutItem* FittingRowLayout::itemAt(int index) const
{
    return index >= 0 && index < count() ? m_items[size_t(index)] : nullptr;
}

QLayoutItem* FittingRowLayout::takeAt(int index)
{
    if (index < 0 || index >= count())
        return nullptr;
    QLayoutItem* item = m_items[size_t(index)];
    m_items.erase(m_items.begin() + index);
    invalidate();
    return item;
}

bool FittingRowLayout::shown(QLayoutItem* item) const
{
    // A spacer item always reports itself empty, so without the second test gaps would be dropped
    // along with hidden widgets.
    return !item->isEmpty() || item->spacerItem();
}

// Counts items and widths as the row branch of arrange does, and the two must stay in step. Gaps
// count for spacing too: widgets of 80 and 60 around a gap of minimum 0 need 80 + 0 + 60 + 2 * 12
// = 164 at the default spacing.
int FittingRowLayout::rowWidth() const
{
    int width = 0;
    int items = 0;
    for (QLayoutItem* item : m_items) {
        if (!shown(item))
            continue;
        width += item->spacerItem() ? item->minimumSize().width() : preferred(item).width();
        ++items;
    }
    const QMargins margins = contentsMargins();
    return width + std::max(items - 1, 0) * m_rowSpacing + margins.left() + margins.right();
}

std::vector<FittingRowLayout::Placed> FittingRowLayout::arrange(const QRect& area, bool column) const
{
    std::vector<Placed> placed;
    if (column) {
        int y = area.top();
        for (QLayoutItem* item : m_items) {
            if (item->spacerItem() || !shown(item))
                continue;
            const int width = item->expandingDirections() & Qt::Horizontal
                                  ? std::min(area.width(), item->maximumSize().width())
                                  : std::min(area.width(), preferred(item).width());
            const int height = heightAt(item, width);
            // Spacing goes only between placed items, so skipped ones leave no double space.
            if (!placed.empty())
                y += m_columnSpacing;
            placed.push_back({item, QRect(area.left(), y, width, height)});
            y += height;
        }
        return placed;
    }

    // The row: preferred widths, the room left shared among the items that expand.
    std::vector<QLayoutItem*> items;
    std::vector<int> widths;
    int used = 0;
    int expanding = 0;
    for (QLayoutItem* item : m_items) {
        if (!shown(item))
            continue;
        const int width = item->spacerItem() ? item->minimumSize().width() : preferred(item).width();
        items.push_back(item);
        widths.push_back(width);
        used += width;
        if (item->expandingDirections() & Qt::Horizontal)
            ++expanding;
    }
    used += std::max(int(items.size()) - 1, 0) * m_rowSpacing;
    int left = std::max(area.width() - used, 0);
    for (size_t index = 0; index < items.size() && expanding > 0; ++index) {
        if (!(items[index]->expandingDirections() & Qt::Horizontal))
            continue;
        // Dividing again at each step lets the last item absorb the rounding: 10 pixels among
        // three items go out as 3, 3 and 4. What an item capped by its maximum cannot take stays
        // in left for those after it.
        const int share = left / expanding;
        const int grown = std::min(widths[index] + share, std::max(items[index]->maximumSize().width(), widths[index]));
        left -= grown - widths[index];
        widths[index] = grown;
        --expanding;
    }
    int height = 0;
    std::vector<int> heights;
    for (size_t index = 0; index < items.size(); ++index) {
        // Heights come after the widths are final, because wrapped text needs its real width to
        // know its height.
        heights.push_back(items[index]->spacerItem() ? 0 : heightAt(items[index], widths[index]));
        height = std::max(height, heights.back());
    }
    int x = area.left();
    for (size_t index = 0; index < items.size(); ++index) {
        if (!items[index]->spacerItem())
            placed.push_back(
                {items[index], QRect(x, area.top() + (height - heights[index]) / 2, widths[index], heights[index])});
        // Gaps are not listed in the result but still move x along, which is what pushes the next
        // item away.
        x += widths[index] + m_rowSpacing;
    }
    return placed;
}

int FittingRowLayout::contentHeight(int width, bool column) const
{
    int bottom = 0;
    // QRect::bottom() is top + height - 1, hence the added 1. The area's height of 0 does not
    // matter, as arrange reads only its position and width.
    for (const Placed& item : arrange(QRect(0, 0, width, 0), column))
        bottom = std::max(bottom, item.rect.bottom() + 1);
    return bottom;
}

QSize FittingRowLayout::sizeHint() const
{
    const QMargins margins = contentsMargins();
    const int width = rowWidth();
    return {width, contentHeight(width - margins.left() - margins.right(), false) + margins.top() + margins.bottom()};
}

QSize FittingRowLayout::minimumSize() const
{
    // The column's narrowest: the widest minimum of an item.
    int width = 0;
    for (QLayoutItem* item : m_items)
        if (!item->spacerItem() && shown(item))
            width = std::max(width, item->minimumSize().width());
    const QMargins margins = contentsMargins();
    // The height covers just the margins, since the real one depends on the width and is given by
    // heightForWidth.
    return {width + margins.left() + margins.right(), margins.top() + margins.bottom()};
}

int FittingRowLayout::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    const int inner = width - margins.left() - margins.right();
    return contentHeight(inner, columnAt(width, rowWidth(), m_column)) + margins.top() + margins.bottom();
}

void FittingRowLayout::setGeometry(const QRect& rect)
{
    // This stores the rectangle that contentsRect() reads below, so it has to come first.
    QLayout::setGeometry(rect);
    // The full width is compared because rowWidth() includes the margins. For a row needing 300, a
    // width of 304 leaves a row as a row and a column as a column, which turns back only at 308.
    const bool column = columnAt(rect.width(), rowWidth(), m_column);
    if (column != m_column) {
        m_column = column;
        // The height this width needs changed with the arrangement: the parent asks again.
        if (QWidget* owner = parentWidget())
            owner->updateGeometry();
    }
    for (const Placed& item : arrange(contentsRect(), m_column))
        item.item->setGeometry(item.rect);
}

} // namespace velmo
