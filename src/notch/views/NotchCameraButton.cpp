/*
 * Paints the camera's part of the strip plain black and leaves the click to QAbstractButton,
 * refusing keyboard focus so that clicking takes none.
 */
#include "NotchCameraButton.h"

#include <QPainter>

namespace velmo {

NotchCameraButton::NotchCameraButton(QWidget* parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QStringLiteral("Notch"));
    setToolTip(QStringLiteral("Click to show or hide pinned tasks"));
}

void NotchCameraButton::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), Qt::black);
}

} // namespace velmo

#include "moc_NotchCameraButton.cpp"
