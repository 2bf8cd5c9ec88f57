/*
 * Paints a fixed-height, single-line row, a right-aligned number beside an elided title, straight
 * from the values given at construction and without child widgets.
 */
#include "TaskListRowPlaceholder.h"

#include <QPainter>

namespace velmo {

TaskListRowPlaceholder::TaskListRowPlaceholder(int number, const QString& title, QWidget* parent)
    : QWidget(parent)
    , m_number(number)
    , m_title(title)
{
    setAccessibleName(title);
}

double TaskListRowPlaceholder::height(const QString&, double, bool)
{
    return 44;
}

void TaskListRowPlaceholder::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QFont f = font();
    f.setPointSizeF(17);
    painter.setFont(f);
    QColor secondary = palette().color(QPalette::WindowText);
    secondary.setAlphaF(0.5);
    painter.setPen(secondary);
    // The number column ends at x = 26 and the title starts at x = 34, so titles line up whatever
    // the digit count, with an 8-pixel gap between them.
    const QRect numberRect(0, 0, 26, QWidget::height());
    painter.drawText(numberRect, Qt::AlignRight | Qt::AlignVCenter, QString::number(m_number) + QLatin1Char('.'));
    painter.setPen(palette().color(QPalette::WindowText));
    const QRect titleRect = rect().adjusted(34, 0, 0, 0);
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(m_title, Qt::ElideRight, titleRect.width()));
}

} // namespace velmo
