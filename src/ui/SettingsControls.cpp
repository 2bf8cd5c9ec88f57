/*
 * Builds the small widgets of a settings page from stock Qt ones. The switch keeps QCheckBox's
 * state, signals and keyboard handling and replaces only its size, hit area and painting. The
 * factory functions build on each other: captions and section titles go through text(), and a
 * switch line pairs text() with a SettingsSwitch. Each new widget gets the parent passed in, which
 * then owns it; most colours are palette roles rather than fixed values.
 */
#include "SettingsControls.h"

#include "ui/DashboardControls.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace velmo {

namespace {

constexpr int switchWidth = 32;
constexpr int switchHeight = 18;

} // namespace

SettingsSwitch::SettingsSwitch(const QString& accessibleName, QWidget* parent) : QCheckBox(parent)
{
    // The row's title names it; the switch shows no text of its own.
    setAccessibleName(accessibleName);
    setToolTip(accessibleName);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SettingsSwitch::sizeHint() const
{
    // Two pixels around the 32 by 18 track make 36 by 22, so the centre line of the focus ring,
    // 1.5 pixels outside the track, still falls within the widget.
    return {switchWidth + 4, switchHeight + 4};
}

bool SettingsSwitch::hitButton(const QPoint& position) const
{
    // QCheckBox's own test follows the style's indicator and label, which are not what is painted
    // here, so the whole widget takes the click.
    return rect().contains(position);
}

void SettingsSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Centred vertically, should a layout make the widget taller than its hint; at a height of 22
    // the track starts at y = 2.
    const QRectF track(2, (height() - switchHeight) / 2.0, switchWidth, switchHeight);
    const QPalette& colours = palette();
    QColor fill = isChecked() ? colours.color(QPalette::Highlight) : colours.color(QPalette::WindowText);
    if (!isChecked())
        fill.setAlphaF(0.22);
    // Multiplied rather than set, so on and off still differ while disabled: an off track drops
    // from 0.22 to about 0.1.
    if (!isEnabled())
        fill.setAlphaF(fill.alphaF() * 0.45);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, switchHeight / 2.0, switchHeight / 2.0);
    const double knob = switchHeight - 4;
    // The knob is 14 wide and keeps 2 pixels from the track's edge. With the track running from 2
    // to 34, it sits at x = 4 when off and at 34 - 2 - 14 = 18 when on.
    const double x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    QColor knobColour = Qt::white;
    if (!isEnabled())
        knobColour.setAlphaF(0.6);
    painter.setBrush(knobColour);
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
    if (hasFocus()) {
        QColor ring = colours.color(QPalette::Highlight);
        ring.setAlphaF(0.6);
        painter.setPen(QPen(ring, 1.5));
        painter.setBrush(Qt::NoBrush);
        // The radius grows by the same 1.5 as the rectangle, from 9 to 10.5, which keeps the ring
        // parallel to the track at its round ends.
        painter.drawRoundedRect(track.adjusted(-1.5, -1.5, 1.5, 1.5), switchHeight / 2.0 + 1.5,
                                switchHeight / 2.0 + 1.5);
    }
}

namespace SettingsControls {

QLabel* text(const QString& content, int pixels, QWidget* parent, QFont::Weight weight, bool secondary)
{
    auto* label = new QLabel(content, parent);
    label->setFont(DashboardControls::sizedFont(label->font(), pixels, weight));
    // QLabel guesses the format by default; fixing it shows content that looks like markup letter
    // for letter.
    label->setTextFormat(Qt::PlainText);
    if (secondary) {
        label->setForegroundRole(QPalette::PlaceholderText);
        label->setWordWrap(true);
    }
    return label;
}

QLabel* caption(const QString& content, QWidget* parent)
{
    return text(content, 11, parent, QFont::Normal, true);
}

QLabel* sectionTitle(const QString& content, QWidget* parent)
{
    return text(content, 13, parent, QFont::DemiBold);
}

QColor destructiveColor()
{
    return QColor(255, 59, 48);
}

void markDestructive(QAbstractButton* button)
{
    // Only the groups of a button that can be pressed: a disabled one keeps the palette's
    // faded text, as every other control does.
    QPalette colours = button->palette();
    // The palette is a copy, so the button changes only when it is set back below.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        colours.setColor(group, QPalette::ButtonText, destructiveColor());
    button->setPalette(colours);
}

void paintFaintCard(QWidget& widget, double opacity, double radius)
{
    QPainter painter(&widget);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = widget.palette().color(QPalette::WindowText);
    fill.setAlphaF(float(opacity));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(widget.rect()), radius, radius);
}

QFrame* divider(QWidget* parent)
{
    // Half the strength of the text colour's faint line.
    class Divider : public QFrame {
    public:
        using QFrame::QFrame;

    protected:
        // In the fixed height of 3 the line falls on y = 1, with one clear pixel above and below.
        // Overriding a virtual needs no Q_OBJECT, which a local class could not carry.
        void paintEvent(QPaintEvent*) override
        {
            QPainter painter(this);
            QColor line = palette().color(QPalette::WindowText);
            line.setAlphaF(0.12);
            painter.fillRect(QRect(0, height() / 2, width(), 1), line);
        }
    };
    auto* line = new Divider(parent);
    line->setFixedHeight(3);
    line->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return line;
}

QPushButton* plainButton(const QString& label, int pixels, QWidget* parent, bool secondary)
{
    auto* button = new QPushButton(label, parent);
    button->setFont(DashboardControls::sizedFont(button->font(), pixels, secondary ? QFont::Normal : QFont::Medium));
    button->setFlat(true);
    // In a QDialog a push button is auto-default unless told otherwise, and Return could then
    // press it.
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    button->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    // With no side padding the label starts at the button's left edge, in line with plain text
    // placed above or below it.
    button->setStyleSheet(QStringLiteral("QPushButton { padding: 2px 0px; text-align: left; }"));
    if (secondary)
        button->setForegroundRole(QPalette::PlaceholderText);
    return button;
}

QPushButton* button(const QString& label, QWidget* parent)
{
    auto* pushButton = new QPushButton(label, parent);
    pushButton->setAutoDefault(false);
    return pushButton;
}

SettingsSwitch* addSwitchLine(const QString& title, QBoxLayout* column, QWidget* parent)
{
    auto* row = new QHBoxLayout;
    // The stretch of 1 gives the text all spare width, which pushes the switch to the end of the
    // row.
    row->addWidget(text(title, 13, parent), 1);
    auto* toggle = new SettingsSwitch(title, parent);
    row->addWidget(toggle);
    column->addLayout(row);
    return toggle;
}

QComboBox* menuPicker(const QString& accessibleName, int width, QWidget* parent)
{
    auto* picker = new QComboBox(parent);
    picker->setAccessibleName(accessibleName);
    picker->setToolTip(accessibleName);
    picker->setFixedWidth(width);
    picker->setFont(DashboardControls::sizedFont(picker->font(), 12));
    return picker;
}

// The first match wins if several items hold the value, and findData() gives -1 for no match,
// which clears the selection. A changed index emits currentIndexChanged just as a user's choice
// does, so slots connected to it run; activated is not emitted.
void selectValue(QComboBox* picker, const QVariant& value)
{
    picker->setCurrentIndex(picker->findData(value));
}

} // namespace SettingsControls

} // namespace velmo

#include "moc_SettingsControls.cpp"
