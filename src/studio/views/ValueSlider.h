#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QSlider;

namespace velmo {

// A labelled slider over a range of real numbers: the label and the value's text on a row, the
// slider below. Underneath it is a QSlider of whole steps, so the keyboard, the wheel and a
// screen reader (its Value, named by the label) move it as a drag does; each move is one
// `moved` with the new value. What it shows is set from outside and moves nothing.
class ValueSlider : public QWidget {
    Q_OBJECT
public:
    // Steps across the range when no step is given: fine enough to feel continuous.
    static constexpr int continuousSteps = 1000;

    explicit ValueSlider(const QString& label, QWidget* parent = nullptr);

    QString label() const;
    // Renames the slider (the label and the accessible name).
    void setLabel(const QString& label);
    // Hides the label and value row, where the slider stands among texts of its own (a
    // transport); the screen reader still hears the label as its name.
    void setTextRowVisible(bool visible);
    // The range, and the step a move goes by (0: continuous). Ignored unless finite and
    // `lower` ≤ `upper`.
    void setRange(double lower, double upper, double step = 0);
    double lower() const { return m_lower; }
    double upper() const { return m_upper; }
    // Shows `value` brought within the range, and `text` beside the label (the screen reader's
    // description too); a value that is not a number is ignored.
    void setValue(double value, const QString& text);
    // The value the slider's position stands for.
    double value() const;
    QString valueText() const;
    // The user holds the slider's handle.
    bool isDragging() const;

    QSlider* slider() const { return m_slider; }

Q_SIGNALS:
    // The user moved it (a drag's every step, a key, the wheel, a screen reader).
    void moved(double value);
    // A change came to rest: a drag let go, or any move made without a drag.
    void settled();

private:
    double valueAt(int position) const;
    int positionOf(double value) const;

    QLabel* m_label = nullptr;
    QLabel* m_valueText = nullptr;
    QSlider* m_slider = nullptr;
    double m_lower = 0;
    double m_upper = 1;
    int m_steps = continuousSteps;
    bool m_showing = false;
};

} // namespace velmo
