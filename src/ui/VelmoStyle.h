#pragma once

#include <QProxyStyle>

namespace velmo {

// One look for every Velmo window, set once on the application: thin scroll bars that float
// over the content in the palette's colours, with no arrow buttons and no groove, shown while
// there is more to scroll to, and menus drawn in the
// colours of the window they open from (a menu of the dark dashboard is dark too).
class VelmoStyle : public QProxyStyle {
    Q_OBJECT
public:
    VelmoStyle();

    // The scroll bars' thickness.
    static constexpr int scrollBarExtent = 8;

    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                         const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    void polish(QWidget* widget) override;
    void unpolish(QWidget* widget) override;
    using QProxyStyle::polish;
    using QProxyStyle::unpolish;

    // A menu takes the palette of the window it belongs to, each time it opens.
    static void adoptOwnerPalette(QWidget& menu);
    // Gives a window of its own (a menu, a sheet) every colour `owner` is drawn in, as if set
    // on it: a window does not inherit its parent's palette.
    static void adoptPalette(QWidget& window, const QWidget& owner);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace velmo
