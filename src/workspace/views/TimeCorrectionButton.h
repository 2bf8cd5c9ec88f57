#pragma once

#include "store/FocusTask.h"

#include <QFrame>
#include <QPushButton>
#include <QUuid>

class QLabel;
class QLineEdit;

namespace velmo {

class AppStore;

// "Edit time" beside a completion's focused time: opens a small popup with a minutes field
// and writes the corrected duration through the store.
class TimeCorrectionButton : public QPushButton {
    Q_OBJECT

public:
    TimeCorrectionButton(const QUuid& taskID, const CompletionRecord& record, AppStore& store,
                         QWidget* parent = nullptr);

    // Fills the field from the record's duration, hides the error line and shows the popup.
    void open();
    // Stores the field's value and closes the popup, or shows the error line.
    void save();
    void cancel();

    bool isOpen() const;
    bool showsError() const;
    QFrame* popup() const { return m_popup; }
    QLineEdit* minutesField() const { return m_minutes; }

private:
    QUuid m_taskID;
    CompletionRecord m_record;
    AppStore& m_store;
    QFrame* m_popup = nullptr;
    QLineEdit* m_minutes = nullptr;
    QLabel* m_error = nullptr;
};

} // namespace velmo
