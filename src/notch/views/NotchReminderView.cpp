/*
 * Draws one calendar reminder as a clickable chip made of a symbol, a title and a time.
 * setReminder stores the reminder and asks for a repaint; nothing about the positions is kept.
 * layout() derives them afresh from the current size and time text, and both paintEvent and
 * displayedTitle go through it, so the elided title fits the rectangle it is drawn in.
 */
#include "NotchReminderView.h"

#include "NotchChipColors.h"

#include "notch/NotchTaskTextLayout.h"
#include "ui/SymbolImage.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace velmo {

namespace {

constexpr double reminderPadding = 10;
constexpr double spacing = 7;
constexpr double reminderMinimumGap = 3;
constexpr int symbolSize = 11;

// Starts from the title's font, so the family stays the same and only size and weight are set
// here.
QFont timeFont()
{
    QFont font = NotchTaskTextLayout::titleFont();
    font.setPixelSize(11);
    font.setWeight(QFont::Normal);
    return font;
}

} // namespace

NotchReminderView::NotchReminderView(QWidget* parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void NotchReminderView::setReminder(const NotchReminder& reminder)
{
    m_reminder = reminder;
    setAccessibleName(reminder.accessibleName);
    setToolTip(reminder.help);
    update();
}

// Hides QWidget::layout() within this class. Example with a width of 200 and a time 40 wide: the
// symbol spans 10 to 21, the time starts at 200 - 10 - 40 = 150, and the title runs from 28 to
// 143, 115 wide. At a width of 60 the time is held at 28, clear of the symbol, and the title's
// width is clamped from -7 to 0.
NotchReminderView::Layout NotchReminderView::layout() const
{
    // Symbol, title, a gap of at least 3, then the time label at its full width; the title
    // gives way when room is short.
    Layout result;
    const double h = height();
    result.symbol = QRectF(reminderPadding, (h - symbolSize) / 2, symbolSize, symbolSize);
    const double timeWidth = std::ceil(QFontMetricsF(timeFont()).horizontalAdvance(m_reminder.time));
    const double timeLeft = std::max(result.symbol.right() + spacing, width() - reminderPadding - timeWidth);
    result.time = QRectF(timeLeft, 0, timeWidth, h);
    const double titleLeft = result.symbol.right() + spacing;
    const double titleRight = timeLeft - std::max(spacing, reminderMinimumGap);
    result.title = QRectF(titleLeft, 0, std::max(0.0, titleRight - titleLeft), h);
    return result;
}

QString NotchReminderView::displayedTitle() const
{
    // Must be the font paintEvent draws the title with, or the text would be cut at the wrong
    // place.
    const QFontMetricsF metrics(NotchTaskTextLayout::titleFont());
    return metrics.elidedText(NotchTaskTextLayout::normalized(m_reminder.title), Qt::ElideRight,
                              layout().title.width());
}

void NotchReminderView::paintEvent(QPaintEvent*)
{
    const Layout parts = layout();
    QPainter painter(this);
    const QColor secondary = NotchChipColors::secondary(NotchChipScheme::dark);
    const qreal ratio = devicePixelRatioF();
    painter.drawPixmap(parts.symbol.topLeft(), SymbolImage::pixmap(QStringLiteral("calendar"),
                                                                   QSize(symbolSize, symbolSize), secondary, ratio));
    painter.setFont(NotchTaskTextLayout::titleFont());
    painter.setPen(NotchChipColors::primary(NotchChipScheme::dark));
    painter.drawText(parts.title, Qt::AlignLeft | Qt::AlignVCenter, displayedTitle());
    painter.setFont(timeFont());
    painter.setPen(secondary);
    painter.drawText(parts.time, Qt::AlignLeft | Qt::AlignVCenter, m_reminder.time);
}

} // namespace velmo

#include "moc_NotchReminderView.cpp"
