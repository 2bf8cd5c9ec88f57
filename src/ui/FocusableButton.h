#pragma once

#include <QAbstractButton>

namespace velmo {

// A self-drawn button of the dashboard as the keyboard meets it: Return presses it like Space,
// and it remembers how the focus came so that its paintEvent can draw the focus ring
// (`FocusRing::shows`). Row buttons and actions derive from it.
class FocusableButton : public QAbstractButton {
    Q_OBJECT

public:
    using QAbstractButton::QAbstractButton;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

} // namespace velmo
