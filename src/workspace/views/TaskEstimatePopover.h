#pragma once

#include <QFrame>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace velmo {

// The small popover of a task's time estimate: a minutes field, the error line for a number
// it cannot take, "Remove" for an existing estimate and the save button.
class TaskEstimatePopover : public QFrame {
    Q_OBJECT

public:
    explicit TaskEstimatePopover(QWidget* parent = nullptr);

    // Called with the minutes to keep, or none to remove the estimate; the popover closes.
    std::function<void(std::optional<qint64>)> onSave;

    // Resets the field to the stored estimate and hides the error line.
    void prepare(std::optional<qint64> estimate, const QString& saveTitle);
    // Saves what the field holds, or shows the error line and stays open.
    void saveEstimate();

    QLineEdit* field() const { return m_field; }
    QPushButton* removeButton() const { return m_remove; }
    QPushButton* saveButton() const { return m_save; }
    bool showsError() const { return m_errorShown; }
    QLabel* errorLabel() const { return m_error; }

Q_SIGNALS:
    void closed();

protected:
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QLineEdit* m_field = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_remove = nullptr;
    QPushButton* m_save = nullptr;
    bool m_errorShown = false;
};

} // namespace velmo
