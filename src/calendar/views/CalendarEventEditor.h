#pragma once

#include "calendar/CalendarEventDraft.h"

#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>

#include <functional>

class QCheckBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;

class QProgressBar;
class QPushButton;

namespace velmo {

class CalendarController;
class VelmoAction;

// The event's title: large, wrapping onto more lines as it grows; Return does not break it.
class CalendarTitleEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit CalendarTitleEdit(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitHeight();
};

// One event open for editing or reading: every field writes straight into the controller's
// draft, and only while that draft is still the one the editor was opened with.
class CalendarEventEditor : public QWidget {
    Q_OBJECT
public:
    CalendarEventEditor(CalendarController& calendar, CalendarEventDraft initial, QWidget* parent = nullptr);
    ~CalendarEventEditor() override;

    // Open in Google, Delete event and Save: a bar at the editor's foot, which the pane takes
    // out to keep it in view below its scrolling form. The bar still goes with the editor.
    QWidget* takeActionBar();
    // Gives the keyboard to the title, or to the close button of an event that cannot be edited.
    void focusFirstField();

    // The draft as the editor reads it: the controller's, or the one it was opened with.
    const CalendarEventDraft& draft() const;
    // Changes the controller's draft, unless it is no longer the one this editor edits.
    void write(const std::function<void(CalendarEventDraft&)>& change);
    // Shows the delete confirmation, as the trash button does.
    void askDelete();

    QPushButton* closeButton() const { return m_close; }
    QPushButton* saveButton() const { return m_save; }
    QWidget* form() const { return m_form; }
    VelmoAction* trashButton() const { return m_trash; }
    QMessageBox* deleteDialog() const { return m_deleteDialog; }

private:
    void refresh();
    bool isCurrent() const;

    QPointer<CalendarController> m_calendar;
    const CalendarEventDraft m_initial;

    QWidget* m_content;
    QLabel* m_heading;
    QPushButton* m_close;
    QWidget* m_form;
    CalendarTitleEdit* m_title;
    QLineEdit* m_location;
    QCheckBox* m_allDay;
    QLabel* m_startLabel;
    QDateTimeEdit* m_start;
    QLabel* m_endLabel;
    QDateTimeEdit* m_end;
    QLabel* m_zoneNote;
    QPlainTextEdit* m_notes;
    QLabel* m_occurrenceNote;
    QLabel* m_guestsNote;
    QLabel* m_message;
    QPushButton* m_reconnect;
    QLabel* m_reconnectNote;
    QPushButton* m_openInGoogle;
    VelmoAction* m_trash;
    QProgressBar* m_saving;
    QPushButton* m_save;
    QPointer<QMessageBox> m_deleteDialog;
    QPointer<QWidget> m_actionBar;
};

} // namespace velmo
