#include "SymbolView.h"

#include "SymbolImage.h"

#include <QPainter>

#include <cmath>

namespace velmo {

namespace {

// A disabled symbol keeps its colour and fades, as the symbols on buttons do.
constexpr qreal disabledOpacity = 0.4;

} // namespace

SymbolView::SymbolView(const QString& symbol, int symbolSize, QWidget* parent)
    : QWidget(parent)
    , m_symbol(symbol)
    , m_symbolSize(qMax(0, symbolSize))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString SymbolView::symbol() const
{
    return m_symbol;
}

void SymbolView::setSymbol(const QString& symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    update();
}

void SymbolView::setColorRole(QPalette::ColorRole role)
{
    if (role == m_role)
        return;
    m_role = role;
    update();
}

void SymbolView::setOpacity(qreal opacity)
{
    opacity = qBound(0.0, opacity, 1.0);
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    update();
}

QSize SymbolView::sizeHint() const
{
    return QSize(m_symbolSize, m_symbolSize);
}

void SymbolView::paintEvent(QPaintEvent*)
{
    if (m_symbolSize <= 0)
        return;
    // The enabled colour even when disabled: the fade below marks that state, so a disabled
    // symbol looks the same in every palette, whatever its disabled group holds.
    const QPalette::ColorGroup group = isActiveWindow() ? QPalette::Active : QPalette::Inactive;
    const QColor colour = palette().color(group, m_role);
    const QPixmap pixmap =
        SymbolImage::pixmap(m_symbol, QSize(m_symbolSize, m_symbolSize), colour, devicePixelRatioF());

    QPainter painter(this);
    // Opacity goes through the painter, not the colour, so a fading symbol does not render a
    // new pixmap for every step.
    painter.setOpacity(m_opacity * (isEnabled() ? 1.0 : disabledOpacity));
    // Centred on whole device pixels, so the lines stay as crisp as they were rendered.
    const qreal ratio = devicePixelRatioF();
    const QPointF origin(std::round((width() - m_symbolSize) / 2.0 * ratio) / ratio,
                         std::round((height() - m_symbolSize) / 2.0 * ratio) / ratio);
    painter.drawPixmap(origin, pixmap);
}

} // namespace velmo

#include "moc_SymbolView.cpp"
