#include "VelmoStyle.h"

#include <QEvent>
#include <QMenu>
#include <QPainter>
#include <QStyleOptionSlider>

#include <algorithm>

namespace velmo {

VelmoStyle::VelmoStyle() : QProxyStyle(QStringLiteral("Fusion")) {}

int VelmoStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    switch (metric) {
    case PM_ScrollBarExtent: return scrollBarExtent;
    case PM_ScrollView_ScrollBarOverlap: return scrollBarExtent;
    default: return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

int VelmoStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                          QStyleHintReturn* returnData) const
{
    // The bars are drawn here, thin and without arrows, and stay on screen while there is more
    // to scroll to: Fusion draws nothing at all of a bar that fades, so a long list would offer
    // no bar to take.
    if (hint == SH_ScrollBar_Transient)
        return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

QRect VelmoStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                                 const QWidget* widget) const
{
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !bar)
        return QProxyStyle::subControlRect(control, option, sub, widget);
    // No arrow buttons: the groove is the whole bar, and the slider's length shows how much of
    // the content is in view.
    const QRect whole = bar->rect;
    const bool horizontal = bar->orientation == Qt::Horizontal;
    const int length = horizontal ? whole.width() : whole.height();
    const qint64 range = qint64(bar->maximum) - bar->minimum;
    const int minimumSlider = std::min(length, 2 * scrollBarExtent + 8);
    const int sliderLength =
        range <= 0
            ? length
            : int(std::clamp<qint64>(qint64(length) * bar->pageStep / (range + bar->pageStep), minimumSlider, length));
    const int start = sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition, length - sliderLength,
                                              bar->upsideDown);
    const auto span = [&](int from, int size) {
        return horizontal ? QRect(whole.x() + from, whole.y(), size, whole.height())
                          : QRect(whole.x(), whole.y() + from, whole.width(), size);
    };
    switch (sub) {
    case SC_ScrollBarSlider: return span(start, sliderLength);
    case SC_ScrollBarSubPage: return span(0, start);
    case SC_ScrollBarAddPage: return span(start + sliderLength, length - start - sliderLength);
    case SC_ScrollBarGroove: return whole;
    case SC_ScrollBarAddLine:
    case SC_ScrollBarSubLine:
    case SC_ScrollBarFirst:
    case SC_ScrollBarLast: return {};
    default: return QProxyStyle::subControlRect(control, option, sub, widget);
    }
}

void VelmoStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                    const QWidget* widget) const
{
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !bar) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    if (bar->maximum <= bar->minimum)
        return;
    // A rounded slider in the text colour over nothing: the content shows through the groove.
    const bool active = (bar->activeSubControls & SC_ScrollBarSlider) || (bar->state & State_Sunken);
    QColor colour = bar->palette.color(QPalette::WindowText);
    colour.setAlphaF(active ? 0.55f : 0.3f);
    const QRectF slider = QRectF(subControlRect(control, option, SC_ScrollBarSlider, widget)).adjusted(2, 2, -2, -2);
    const qreal radius = std::min(slider.width(), slider.height()) / 2;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(colour);
    painter->drawRoundedRect(slider, radius, radius);
    painter->restore();
}

void VelmoStyle::polish(QWidget* widget)
{
    QProxyStyle::polish(widget);
    if (qobject_cast<QMenu*>(widget)) {
        widget->installEventFilter(this);
        adoptOwnerPalette(*widget);
    }
}

void VelmoStyle::unpolish(QWidget* widget)
{
    if (qobject_cast<QMenu*>(widget))
        widget->removeEventFilter(this);
    QProxyStyle::unpolish(widget);
}

void VelmoStyle::adoptOwnerPalette(QWidget& menu)
{
    // A submenu's owner is its parent menu, which has adopted its window's palette already.
    if (const QWidget* owner = menu.parentWidget())
        adoptPalette(menu, *owner);
}

void VelmoStyle::adoptPalette(QWidget& window, const QWidget& owner)
{
    QPalette palette = owner.palette();
    // Every role counts as set: a palette that only inherits would give way to the
    // application's.
    palette.setResolveMask(~QPalette::ResolveMask(0));
    if (window.palette() != palette || window.palette().resolveMask() != palette.resolveMask())
        window.setPalette(palette);
}

bool VelmoStyle::eventFilter(QObject* watched, QEvent* event)
{
    // The window may have turned light or dark since the menu last opened.
    if (event->type() == QEvent::Show) {
        if (auto* menu = qobject_cast<QMenu*>(watched))
            adoptOwnerPalette(*menu);
    }
    return QProxyStyle::eventFilter(watched, event);
}

} // namespace velmo

#include "moc_VelmoStyle.cpp"
