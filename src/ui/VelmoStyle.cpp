#include "VelmoStyle.h"

#include <QEvent>
#include <QMenu>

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
    // Transient scroll bars lie over the content, show only their slider and never arrows.
    if (hint == SH_ScrollBar_Transient)
        return 1;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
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
