/*
 * Paints a flat button that shows either a text label or a glyph looked up from a symbol name.
 * That choice is fixed at construction and decides the text, the font size and the padding. Sizing
 * and painting share the same text and font helpers, so what is measured is what is drawn. A click
 * runs the callback handed to the constructor.
 */
#include "VelmoAction.h"

#include "app/DashboardPalette.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace velmo {

VelmoAction::VelmoAction(const QString& symbol, const QString& label, bool showLabel,
                         std::optional<QString> displayLabel, bool selected, std::function<void()> action,
                         QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
    , m_label(label)
    , m_showLabel(showLabel)
    , m_displayLabel(std::move(displayLabel))
    , m_selected(selected)
{
    // The full label stays available as tooltip and accessible name even when only a glyph or a
    // shorter display label is drawn.
    setToolTip(label);
    setAccessibleName(label);
    setText(shownText());
    setCursor(Qt::ArrowCursor);
    // Like the desktop's toolbar buttons, it never takes the keyboard from a text field.
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Calling an empty std::function throws, so without a callback the click is left unconnected.
    if (action)
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

QString VelmoAction::shownText() const
{
    // The display label replaces the full one only in labelled mode; the glyph ignores both.
    if (m_showLabel)
        return m_displayLabel.value_or(m_label);
    return glyph(m_symbol);
}

QString VelmoAction::glyph(const QString& symbol)
{
    static const QHash<QString, QString> glyphs = {
        {QStringLiteral("clipboard"), QStringLiteral("\u25A4")},
        {QStringLiteral("list.bullet"), QStringLiteral("\u2630")},
        {QStringLiteral("note.text"), QStringLiteral("\u270E")},
        {QStringLiteral("calendar"), QStringLiteral("\u25A6")},
        {QStringLiteral("record.circle"), QStringLiteral("\u25C9")},
        {QStringLiteral("arrow.uturn.backward"), QStringLiteral("\u21B6")},
        {QStringLiteral("checkmark.circle"), QStringLiteral("\u2713")},
        {QStringLiteral("gearshape"), QStringLiteral("\u2699")},
        {QStringLiteral("xmark"), QStringLiteral("\u2715")},
        {QStringLiteral("xmark.circle.fill"), QStringLiteral("\u2297")},
        {QStringLiteral("return"), QStringLiteral("\u21B5")},
        {QStringLiteral("plus"), QStringLiteral("+")},
        {QStringLiteral("magnifyingglass"), QStringLiteral("\u2315")},
    };
    // An unknown symbol name shows a bullet instead of an empty button.
    return glyphs.value(symbol, QStringLiteral("\u2022"));
}

QFont VelmoAction::shownFont() const
{
    QFont f = font();
    f.setPointSizeF(m_showLabel ? 11 : 12);
    f.setWeight(QFont::Normal);
    return f;
}

QSize VelmoAction::sizeHint() const
{
    const QFontMetrics metrics(shownFont());
    const int padding = m_showLabel ? 3 : 0;
    const int width = metrics.horizontalAdvance(shownText()) + 2 * padding;
    // Both sides are at least 28 pixels: a glyph 12 wide still gives 28, while a label 50 wide
    // gives 50 + 2 * 3 = 56.
    return QSize(std::max(28, width), std::max(28, metrics.height()));
}

void VelmoAction::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = DashboardPalette::isDark(palette());
    // The base colour is pure black or white, chosen by the palette's darkness; the selection fill
    // and the text are both translucent versions of it.
    const QColor primary = dark ? Qt::white : Qt::black;
    if (m_selected) {
        QColor fill = primary;
        fill.setAlphaF(0.075);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 6, 6);
        painter.fillPath(shape, fill);
    }
    QColor foreground = primary;
    // Being disabled shows only through the lower opacity.
    foreground.setAlphaF(isEnabled() ? 0.8 : 0.3);
    painter.setPen(foreground);
    painter.setFont(shownFont());
    painter.drawText(rect(), Qt::AlignCenter, shownText());
}

} // namespace velmo
