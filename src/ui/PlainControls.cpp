/*
 * Builds two Qt widgets without frame or background fill, so that what lies behind them shows; a
 * parent passed in owns them.
 */
#include "PlainControls.h"

#include <QLineEdit>
#include <QScrollArea>

namespace velmo {

QLineEdit* makePlainLineEdit(const QString& placeholder, const QString& accessibleName, int pixelSize, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setFrame(false);
    field->setPlaceholderText(placeholder);
    field->setAccessibleName(accessibleName);
    field->setAttribute(Qt::WA_MacShowFocusRect, false);
    QFont f = field->font();
    f.setPixelSize(pixelSize);
    field->setFont(f);
    // This is a copy: the transparent Base reaches the field only through setPalette.
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    field->setPalette(palette);
    field->setBackgroundRole(QPalette::Window);
    field->setAutoFillBackground(false);
    return field;
}

QScrollArea* makePlainScrollArea(QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content is fitted to the viewport's width, since with the horizontal bar off anything
    // wider would be cut off.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

} // namespace velmo
