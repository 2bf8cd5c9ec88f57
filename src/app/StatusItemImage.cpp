/*
 * Renders the tray mark as a pixmap in one colour. The shape is painted on a transparent square
 * image, from the icon theme if it has the mark and otherwise by hand, and the result is then
 * tinted with the ink the caller chose. Both ways of drawing use the image's real pixels; the
 * device pixel ratio is applied at the tinting step.
 */
#include "StatusItemImage.h"

#include "ui/SymbolImage.h"

#include <QIcon>
#include <QImage>
#include <QPainter>

#include <cmath>

namespace velmo {

namespace {

// Qt answers an unknown theme name with the icon of a shorter one ("velmo-symbolic" could
// give "velmo"), so only an icon that resolved to the very name counts.
bool themeHasMark()
{
    const QString name = QString::fromLatin1(StatusItemImage::themeName);
    return QIcon::hasThemeIcon(name) && QIcon::fromTheme(name).name() == name;
}

bool drawThemeMark(QImage& image)
{
    // The ratio of 1.0 keeps the request in real pixels, since the image is already scaled up.
    const QPixmap icon = QIcon::fromTheme(QString::fromLatin1(StatusItemImage::themeName)).pixmap(image.size(), 1.0);
    if (icon.isNull())
        return false;
    // The theme may return another size than asked for, so the icon is fitted and centred without
    // distortion.
    const QSize fitted = icon.size().scaled(image.size(), Qt::KeepAspectRatio);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(
        QRect(QPoint((image.width() - fitted.width()) / 2, (image.height() - fitted.height()) / 2), fitted), icon);
    return true;
}

void drawOwnMark(QImage& image)
{
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(image.width(), image.height());
    const qreal stroke = side * 0.09;
    // Half the stroke is added because the pen straddles the circle's edge. At 24 pixels the
    // stroke is 2.16, the inset 4.44 and the circle 15.12 wide.
    const qreal inset = side * 0.14 + stroke / 2;
    const QRectF circle(inset, inset, side - 2 * inset, side - 2 * inset);
    painter.setPen(QPen(Qt::black, stroke));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(circle);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    // Qt counts in sixteenths of a degree, counterclockwise from three o'clock: from the top, 180
    // degrees through the left side.
    painter.drawPie(circle, 90 * 16, 180 * 16);
}

} // namespace

bool StatusItemImage::fromTheme()
{
    return themeHasMark();
}

QPixmap StatusItemImage::pixmap(int size, const QColor& ink, qreal devicePixelRatio)
{
    // Written as a negation so that NaN, which fails every comparison, also falls back to 1.0.
    if (!(devicePixelRatio > 0) || !std::isfinite(devicePixelRatio))
        devicePixelRatio = 1.0;
    // A size of 24 at ratio 1.5 gives 36 pixels; the minimum of 1 keeps the image from being null.
    const int pixels = std::max(1, int(std::lround(size * devicePixelRatio)));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // A failed theme drawing returns before painting, so the fallback starts on a still
    // transparent image.
    if (!themeHasMark() || !drawThemeMark(image))
        drawOwnMark(image);
    // In the tray's colour.
    return SymbolImage::tinted(std::move(image), ink, devicePixelRatio);
}

QColor StatusItemImage::ink(const std::optional<QColor>& trayForeground, const QPalette& palette)
{
    if (trayForeground && trayForeground->isValid())
        return *trayForeground;
    return palette.color(QPalette::Active, QPalette::WindowText);
}

} // namespace velmo
