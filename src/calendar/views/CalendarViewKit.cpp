/*
 * Builds the small widgets and fonts shared by the calendar views; each widget is created under
 * the parent passed in, which then owns and deletes it.
 */
#include "CalendarViewKit.h"

#include "ui/DashboardControls.h"

#include <QPainter>

namespace velmo::CalendarViewKit {

namespace {

class Divider : public QWidget {
public:
    Divider(double opacity, QWidget* parent) : QWidget(parent), m_opacity(opacity)
    {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QColor color = palette().color(QPalette::WindowText);
        // Scales the text colour's own alpha instead of replacing it: opacity 0.5 on a colour with
        // alpha 0.8 paints at 0.4.
        color.setAlphaF(float(m_opacity * color.alphaF()));
        painter.fillRect(rect(), color);
    }

private:
    double m_opacity;
};

} // namespace

QFont textFont(int pixels, QFont::Weight weight)
{
    return DashboardControls::sizedFont(QFont(), pixels, weight);
}

QLabel* secondaryLabel(const QString& text, int pixels, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(textFont(pixels));
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setWordWrap(true);
    // Without this Qt guesses the format, and a text that looks like markup would be rendered
    // instead of shown as written.
    label->setTextFormat(Qt::PlainText);
    return label;
}

void makeSelectable(QLabel* label)
{
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

QProgressBar* busyIndicator(const QString& name, QWidget* parent)
{
    auto* bar = new QProgressBar(parent);
    // An equal minimum and maximum of 0 puts the bar in Qt's busy state, with no percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(40, 6);
    bar->setAccessibleName(name);
    bar->setToolTip(name);
    return bar;
}

QWidget* divider(double opacity, QWidget* parent)
{
    return new Divider(opacity, parent);
}

} // namespace velmo::CalendarViewKit
