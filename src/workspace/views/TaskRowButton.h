#pragma once

#include <QToolButton>

namespace velmo {

// The complete, pin and estimate buttons of a task row: flat symbol buttons reached with Tab,
// drawing the dashboard's focus ring while the keyboard is on them.
class TaskRowButton : public QToolButton {
    Q_OBJECT

public:
    explicit TaskRowButton(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
};

} // namespace velmo
