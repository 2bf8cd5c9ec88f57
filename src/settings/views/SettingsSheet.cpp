/*
 * Gives the settings sheets their size, colours and place, and tells whether a sheet or chooser is
 * open. Size and colours are fixed at construction, while the position is worked out anew on each
 * showing.
 */
#include "SettingsSheet.h"

#include "ui/DashboardControls.h"
#include "ui/VelmoStyle.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QPainter>
#include <QShowEvent>

namespace velmo {

SettingsSheet::SettingsSheet(const QString& title, QSize size, QWidget* parent) : QDialog(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setWindowTitle(title);
    setAccessibleName(title);
    if (parent)
        VelmoStyle::adoptPalette(*this, *parent);
    setAutoFillBackground(true);
    // A height of 0: as tall as its content.
    if (size.height() > 0)
        setFixedSize(size);
    else
        setFixedWidth(size.width());
}

bool SettingsSheet::anyOpen()
{
    // Looks at the windows themselves, so there is no count to keep in step. Hidden ones, such as
    // a closed colour chooser, do not count.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible()
            && (qobject_cast<SettingsSheet*>(window) || qobject_cast<QFileDialog*>(window)
                || qobject_cast<QColorDialog*>(window)))
            return true;
    return false;
}

void SettingsSheet::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    QColor edge = palette().color(QPalette::WindowText);
    edge.setAlphaF(0.25);
    painter.setPen(edge);
    // An outline one pixel wide reaches one pixel past its rectangle's size, hence the -1.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void SettingsSheet::showEvent(QShowEvent* event)
{
    DashboardControls::centreOverOwner(*this);
    QDialog::showEvent(event);
}

} // namespace velmo

#include "moc_SettingsSheet.cpp"
