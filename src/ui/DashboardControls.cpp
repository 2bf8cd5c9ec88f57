#include "DashboardControls.h"

#include <QLineEdit>
#include <QScrollArea>

namespace velmo::DashboardControls {

QFont sizedFont(const QFont& base, int pixels, QFont::Weight weight)
{
    QFont font = base;
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

QLineEdit* plainField(const QString& placeholder, const QString& accessibleName, int pixelSize, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setFrame(false);
    field->setPlaceholderText(placeholder);
    field->setAccessibleName(accessibleName);
    field->setAttribute(Qt::WA_MacShowFocusRect, false);
    field->setFont(sizedFont(field->font(), pixelSize));
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    field->setPalette(palette);
    field->setBackgroundRole(QPalette::Window);
    field->setAutoFillBackground(false);
    return field;
}

QScrollArea* listScrollArea(QWidget* content, QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(content);
    // The scroll area paints its content by default; the list shows the dashboard's backdrop.
    content->setAutoFillBackground(false);
    return scroll;
}

} // namespace velmo::DashboardControls
