/*
 * Paints one fixed-size white symbol in the middle of the button and leaves clicks to
 * QAbstractButton. configure may be called again at any time to give the button another meaning;
 * it repaints only for a new symbol.
 */
#include "NotchSymbolButton.h"

#include "ui/SymbolImage.h"

#include <QPainter>

namespace velmo {

NotchSymbolButton::NotchSymbolButton(QWidget* parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    // The width stays at the hint's 24 while the height may grow with the row, enlarging the
    // clickable area but not the symbol.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
}

void NotchSymbolButton::configure(const QString& symbol, const QString& help, const QString& name)
{
    if (symbol != m_symbol) {
        m_symbol = symbol;
        update();
    }
    setToolTip(help);
    setAccessibleName(name);
}

QSize NotchSymbolButton::sizeHint() const
{
    return QSize(slotWidth, symbolSize);
}

void NotchSymbolButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPixmap symbol = SymbolImage::pixmap(m_symbol, QSize(symbolSize, symbolSize), Qt::white, devicePixelRatioF());
    // In a slot 24 wide the symbol starts at (24 - 10) / 2 = 7.
    const QPointF origin((width() - symbolSize) / 2.0, (height() - symbolSize) / 2.0);
    // Pressed, the symbol dims as the system's plain buttons do.
    if (isDown())
        painter.setOpacity(0.6);
    painter.drawPixmap(origin, symbol);
}

} // namespace velmo

#include "moc_NotchSymbolButton.cpp"
