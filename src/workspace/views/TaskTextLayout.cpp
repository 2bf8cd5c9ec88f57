/*
 * Turns a title and a row width into the row's height and the title editor's width; the overloads
 * that take a title measure it and pass the figure to the plain arithmetic ones.
 */
#include "TaskTextLayout.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace velmo::TaskTextLayout {

QFont font()
{
    QFont f;
    f.setPixelSize(fontSize);
    return f;
}

double reservedWidth(bool showLabels)
{
    return showLabels ? reservedWithLabels : reservedWithoutLabels;
}

double textWidth(double width, bool showLabels)
{
    return std::max(width - reservedWidth(showLabels), minimumTextWidth);
}

double rowHeight(double textHeight)
{
    // Text 20.4 high gives 21 + 16 = 37, raised to 44; text 41 high gives 57.
    return std::max(std::ceil(textHeight) + 16, minimumRowHeight);
}

double editorWidth(double naturalTitleWidth, double available, bool showLabels)
{
    const double natural = std::max(std::ceil(naturalTitleWidth) + 8, minimumEditorWidth);
    return std::min(natural, textWidth(available, showLabels));
}

double height(const QString& title, double width, bool showLabels)
{
    const QFontMetricsF metrics(font());
    const QRectF bounds(0, 0, textWidth(width, showLabels), 100'000);
    const QRectF needed = metrics.boundingRect(bounds, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, title);
    // An empty title can measure zero high, so one line's height is the least.
    return rowHeight(std::max(needed.height(), metrics.height()));
}

double editorWidth(const QString& title, double available, bool showLabels)
{
    return editorWidth(QFontMetricsF(font()).horizontalAdvance(title), available, showLabels);
}

} // namespace velmo::TaskTextLayout
