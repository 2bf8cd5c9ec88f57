/*
 * A button that paints itself as either a symbol or a line of text, never both. shownText() and
 * shownFont() serve sizeHint() as well as paintEvent(), so the space asked for matches what is
 * drawn. Each setter returns early on an unchanged value and otherwise stores it before refreshing
 * what depends on it. The tooltip and accessible name hold the full label in both forms, so a
 * button showing only a symbol still has a name.
 */
#include "VelmoAction.h"

#include "FocusRing.h"
#include "LiteralText.h"
#include "ui/SymbolImage.h"

#include "ui/DashboardPalette.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace velmo {

VelmoAction::VelmoAction(const QString& symbol, const QString& label, bool showLabel,
                         std::optional<QString> displayLabel, bool selected, std::function<void()> action,
                         QWidget* parent)
    : FocusableButton(parent)
    , m_symbol(symbol)
    , m_label(label)
    , m_showLabel(showLabel)
    , m_displayLabel(std::move(displayLabel))
    , m_selected(selected)
{
    setToolTip(label);
    setAccessibleName(label);
    setText(LiteralText::literal(shownText()));
    setCursor(Qt::ArrowCursor);
    // Reached with Tab, never by a click: a click does not take the keyboard from the text
    // field the user is typing in.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Calling an empty std::function throws, so without an action nothing is connected.
    if (action)
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

void VelmoAction::setSymbol(const QString& symbol)
{
    if (m_symbol == symbol)
        return;
    m_symbol = symbol;
    // A repaint is enough: the size hint does not depend on which symbol is shown, unlike the
    // text, whose setters also call updateGeometry().
    update();
}

void VelmoAction::setLabel(const QString& label)
{
    if (m_label == label)
        return;
    m_label = label;
    setToolTip(label);
    setAccessibleName(label);
    setText(LiteralText::literal(shownText()));
    updateGeometry();
    update();
}

void VelmoAction::setShowsLabel(bool showLabel)
{
    if (m_showLabel == showLabel)
        return;
    m_showLabel = showLabel;
    setText(LiteralText::literal(shownText()));
    updateGeometry();
    update();
}

QString VelmoAction::shownText() const
{
    // A display label replaces the label on screen even if it is an empty string. While one is
    // set, setLabel() changes the tooltip and accessible name but not the visible text.
    return m_showLabel ? m_displayLabel.value_or(m_label) : QString();
}

QColor VelmoAction::foreground() const
{
    QColor colour = DashboardPalette::isDark(palette()) ? Qt::white : Qt::black;
    colour.setAlphaF(isEnabled() ? 0.8 : 0.3);
    return colour;
}

QFont VelmoAction::shownFont() const
{
    QFont f = font();
    f.setPixelSize(m_showLabel ? 11 : 12);
    f.setWeight(QFont::Normal);
    return f;
}

QSize VelmoAction::sizeHint() const
{
    if (!m_showLabel)
        return QSize(28, 28);
    const QFontMetrics metrics(shownFont());
    // Three pixels on each side: a text 40 wide asks for 46, while one 10 wide comes to 16 and is
    // raised to 28.
    const int width = metrics.horizontalAdvance(shownText()) + 2 * 3;
    return QSize(std::max(28, width), std::max(28, metrics.height()));
}

void VelmoAction::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The fill goes first so that the focus ring and the content lie on top of it.
    if (m_selected) {
        QColor fill = DashboardPalette::isDark(palette()) ? Qt::white : Qt::black;
        fill.setAlphaF(0.075);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 6, 6);
        painter.fillPath(shape, fill);
    }
    if (FocusRing::shows(*this))
        FocusRing::paint(painter, *this, QRectF(rect()));
    if (!m_showLabel) {
        // The alpha of foreground() is part of the colour requested, so a disabled button gets a
        // paler pixmap and the painter's opacity stays untouched.
        const QPixmap symbol =
            SymbolImage::pixmap(m_symbol, QSize(symbolSize, symbolSize), foreground(), devicePixelRatioF());
        const QPoint corner((width() - symbolSize) / 2, (height() - symbolSize) / 2);
        painter.drawPixmap(corner, symbol);
        return;
    }
    painter.setPen(foreground());
    painter.setFont(shownFont());
    // Draws shownText() itself, not text(), which holds the form LiteralText::literal() returned.
    // Without Qt::TextShowMnemonic an ampersand is drawn as it stands.
    painter.drawText(rect(), Qt::AlignCenter, shownText());
}

} // namespace velmo

#include "moc_VelmoAction.cpp"
