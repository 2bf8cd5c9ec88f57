#pragma once

#include <QCheckBox>
#include <QColor>
#include <QFont>
#include <QString>

class QAbstractButton;
class QBoxLayout;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QWidget;

namespace velmo {

// A switch drawn as a small pill; to the keyboard and to screen readers a check box named
// after its row.
class SettingsSwitch : public QCheckBox {
    Q_OBJECT
public:
    explicit SettingsSwitch(const QString& accessibleName, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;
};

// The pieces the Settings page and its tab are built of.
namespace SettingsControls {

// A text of `pixels` size: primary, or secondary (the palette's faded text) and wrapping.
QLabel* text(const QString& text, int pixels, QWidget* parent, QFont::Weight weight = QFont::Normal,
             bool secondary = false);
QLabel* caption(const QString& text, QWidget* parent);
QLabel* sectionTitle(const QString& text, QWidget* parent);
// A thin line between groups, faded to half.
QFrame* divider(QWidget* parent);
// A flat button in the page's text style.
QPushButton* plainButton(const QString& label, int pixels, QWidget* parent, bool secondary = false);
// A push button that Return in a field of its window never presses.
QPushButton* button(const QString& label, QWidget* parent);
// The text colour of a button whose action removes or throws away something.
QColor destructiveColor();
// Gives `button` that look: its text in the destructive colour while it can be pressed, faded
// like any control's text while disabled.
void markDestructive(QAbstractButton* button);
// Paints the whole of `widget` as a faint card: the text colour at `opacity`, rounded by
// `radius`. For a widget's paint event.
void paintFaintCard(QWidget& widget, double opacity, double radius = 12);
// A row of a text and a switch at its end, added to `column`; the switch is named by the text.
SettingsSwitch* addSwitchLine(const QString& title, QBoxLayout* column, QWidget* parent);
// A drop-down menu of fixed width whose accessible name stands for its hidden label.
QComboBox* menuPicker(const QString& accessibleName, int width, QWidget* parent);
// Selects the item whose data equals `value`; none when no item holds it.
void selectValue(QComboBox* picker, const QVariant& value);

} // namespace SettingsControls

} // namespace velmo
