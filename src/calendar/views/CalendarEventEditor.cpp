/*
 * Builds the form for one calendar event and keeps it in step with the draft held by the
 * controller. User input goes one way, from a field's change signal through write() into the
 * controller's draft; the controller's signals bring state back through refresh(), which redraws
 * the whole form with the fields' signals blocked so that the two directions do not feed each
 * other. The draft's id ties the form to the draft it was opened with: once that draft is gone or
 * replaced, the content hides and edits are dropped. Dates pass through a pair of helpers that
 * turn instants into zoneless wall-clock times for the pickers and back.
 */
#include "CalendarEventEditor.h"

#include "CalendarViewKit.h"

#include "calendar/CalendarController.h"
#include "calendar/CalendarDates.h"
#include "calendar/CalendarEventText.h"
#include "calendar/VelmoCalendarError.h"
#include "ui/DashboardControls.h"
#include "ui/DashboardPalette.h"
#include "ui/LiteralText.h"
#include "ui/VelmoAction.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimeZone>
#include <QVBoxLayout>

namespace velmo {

using namespace CalendarViewKit;

namespace {

// The calendar the pickers show the draft's times in: the event's own zone for a timed event
// (the current one when it names none that exists), the current zone for whole days.
CalendarDates::Calendar pickerCalendar(const CalendarEventDraft& draft)
{
    const CalendarDates::Calendar current = CalendarDates::calendar();
    if (draft.allDay())
        return current;
    const QTimeZone zone(draft.timeZoneID().toUtf8());
    if (!zone.isValid())
        return current;
    // Only the zone is replaced; the locale and first weekday stay the user's, so an event in a
    // foreign zone still follows the local conventions.
    return CalendarDates::Calendar(zone, current.locale(), current.firstWeekday());
}

// The pickers hold wall-clock times with no zone of their own; the zone is the calendar's.
QDateTime wallClock(Date date, const CalendarDates::Calendar& calendar)
{
    // The digits are read in the calendar's zone and then labelled UTC without converting:
    // 14:30:45 in Berlin becomes 14:30 UTC. UTC has no daylight saving gaps, so the picker can
    // hold any wall-clock time. Seconds are cut off, as the picker does not show them.
    const QDateTime local = calendar.local(date);
    return QDateTime(local.date(), QTime(local.time().hour(), local.time().minute()), Qt::UTC);
}

// The inverse of wallClock(): takes the digits alone, ignores their UTC label and places them in
// the calendar's zone. It must be given the same calendar the time was shown in, or the event
// moves by the difference between the two zones.
Date fromWallClock(const QDateTime& shown, const CalendarDates::Calendar& calendar)
{
    return calendar.at(shown.date(), QTime(shown.time().hour(), shown.time().minute()));
}

// The locale's short date, followed for a timed event by a space and the short time. refresh()
// compares the result with the picker's current format, so the same input has to give the same
// string.
QString pickerFormat(bool allDay)
{
    const QLocale locale;
    const QString day = locale.dateFormat(QLocale::ShortFormat);
    return allDay ? day : day + QLatin1Char(' ') + CalendarEventText::shortTimeFormat(locale);
}

QDateTimeEdit* datePicker(QWidget* parent)
{
    auto* picker = new QDateTimeEdit(parent);
    // Has to match the label wallClock() puts on its times. With local time here, Qt would convert
    // the value when it is set and the picker would show shifted hours.
    picker->setTimeSpec(Qt::UTC);
    picker->setCalendarPopup(true);
    picker->setMinimumWidth(200);
    return picker;
}

} // namespace

// With both scroll bars off, text beyond the widget's edge would be out of sight, so the height is
// fixed by fitHeight() on each text change and the layout may stretch only the width.
CalendarTitleEdit::CalendarTitleEdit(QWidget* parent) : QPlainTextEdit(parent)
{
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    viewport()->setAutoFillBackground(false);
    document()->setDocumentMargin(0);
    connect(this, &QPlainTextEdit::textChanged, this, &CalendarTitleEdit::fitHeight);
}

QSize CalendarTitleEdit::sizeHint() const
{
    // A plain text document reports its height in lines, not pixels, hence the multiplication.
    // With a line spacing of 30, three wrapped lines give 3 * 30 + 6 = 96 pixels. The lower bound
    // of one line keeps an empty title tall enough to click.
    const int lines = std::max(1, int(document()->size().height()));
    return {200, lines * fontMetrics().lineSpacing() + 6};
}

void CalendarTitleEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Ignoring the event rather than swallowing it hands Return on to the parent widget, while
        // the title gets no line break.
        event->ignore();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void CalendarTitleEdit::resizeEvent(QResizeEvent* event)
{
    // A new width wraps the text anew, so the base class lays it out first and the height is
    // measured after that. Setting the height causes another resize; the comparison in fitHeight()
    // ends that round once the height fits.
    QPlainTextEdit::resizeEvent(event);
    fitHeight();
}

void CalendarTitleEdit::fitHeight()
{
    const int height = sizeHint().height();
    if (height != this->height())
        setFixedHeight(height);
}

// Builds each widget once and connects it; nothing here depends on the draft's content, which the
// closing refresh() fills in. The handlers test m_calendar because the controller may be destroyed
// before the editor.
CalendarEventEditor::CalendarEventEditor(CalendarController& calendar, CalendarEventDraft initial, QWidget* parent)
    : QWidget(parent)
    , m_calendar(&calendar)
    , m_initial(std::move(initial))
{
    setObjectName(QStringLiteral("eventEditor"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Everything except the action bar lives in this inner widget, so refresh() can hide it in one
    // step when the draft is no longer the editor's.
    m_content = new QWidget(this);
    outer->addWidget(m_content);
    auto* stack = new QVBoxLayout(m_content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(24);

    auto* header = new QHBoxLayout;
    m_heading = new QLabel(m_content);
    m_heading->setFont(textFont(13, QFont::Medium));
    m_heading->setForegroundRole(QPalette::PlaceholderText);
    header->addWidget(m_heading);
    header->addStretch(1);
    m_close = new QPushButton(m_content);
    m_close->setFlat(true);
    connect(m_close, &QPushButton::clicked, this, [this] {
        if (m_calendar)
            m_calendar->closeDraft();
    });
    header->addWidget(m_close);
    stack->addLayout(header);

    m_form = new QWidget(m_content);
    auto* form = new QVBoxLayout(m_form);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(22);
    m_title = new CalendarTitleEdit(m_form);
    m_title->setPlaceholderText(QStringLiteral("Event title"));
    m_title->setAccessibleName(QStringLiteral("Event title"));
    m_title->setFont(textFont(26, QFont::DemiBold));
    // Runs on each keystroke. The text is copied before write() is called, so the change applied
    // to the draft does not read the widget again.
    connect(m_title, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = m_title->toPlainText();
        write([&](CalendarEventDraft& d) { d.title = text; });
    });
    form->addWidget(m_title);
    m_location = new QLineEdit(m_form);
    m_location->setPlaceholderText(QStringLiteral("Location"));
    m_location->setAccessibleName(QStringLiteral("Event location"));
    m_location->setFrame(false);
    m_location->setFont(textFont(14));
    connect(m_location, &QLineEdit::textChanged, this,
            [this](const QString& text) { write([&](CalendarEventDraft& d) { d.location = text; }); });
    form->addWidget(m_location);
    form->addWidget(divider(0.3, m_form));

    m_allDay = new QCheckBox(QStringLiteral("All day"), m_form);
    connect(m_allDay, &QCheckBox::toggled, this,
            [this](bool on) { write([on](CalendarEventDraft& d) { d.setAllDay(on); }); });
    form->addWidget(m_allDay);

    // Label and picker are taken as references to the member pointers, so one lambda creates both
    // rows and stores the widgets in the right members. Making the picker the label's buddy links
    // the two for keyboard and accessibility use.
    const auto pickerRow = [&](QLabel*& label, QDateTimeEdit*& picker, const QString& title) {
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        label = new QLabel(title, m_form);
        label->setMinimumWidth(70);
        picker = datePicker(m_form);
        label->setBuddy(picker);
        row->addWidget(label);
        row->addWidget(picker);
        row->addStretch(1);
        form->addLayout(row);
    };
    pickerRow(m_startLabel, m_start, QStringLiteral("Starts"));
    pickerRow(m_endLabel, m_end, QStringLiteral("Ends"));
    connect(m_start, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& shown) {
        // Worked out again for each change, not captured when connecting: switching "All day" or
        // the draft's zone changes the calendar, and it has to be the one refresh() used to show
        // the time.
        const CalendarDates::Calendar zone = pickerCalendar(draft());
        write([&](CalendarEventDraft& d) { d.start = fromWallClock(shown, zone); });
    });
    connect(m_end, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& shown) {
        const CalendarDates::Calendar zone = pickerCalendar(draft());
        write([&](CalendarEventDraft& d) { d.end = fromWallClock(shown, zone); });
    });
    m_zoneNote = secondaryLabel(QString(), caption, m_form);
    form->addWidget(m_zoneNote);

    auto* notesBlock = new QVBoxLayout;
    notesBlock->setSpacing(8);
    notesBlock->addWidget(secondaryLabel(QStringLiteral("Notes"), 12, m_form));
    m_notes = new QPlainTextEdit(m_form);
    m_notes->setAccessibleName(QStringLiteral("Event notes"));
    m_notes->setFont(textFont(14));
    m_notes->setTabChangesFocus(true);
    m_notes->setMinimumHeight(120);
    m_notes->setMaximumHeight(220);
    m_notes->setFrameShape(QFrame::NoFrame);
    m_notes->document()->setDocumentMargin(8);
    // A faint tint behind the notes, set on the palette's base only: the text keeps following
    // the dashboard's palette (a style sheet would fix every colour at this moment's palette).
    QPalette notesPalette = m_notes->palette();
    notesPalette.setColor(QPalette::Base,
                          DashboardPalette::isDark(palette()) ? QColor(255, 255, 255, 9) : QColor(0, 0, 0, 9));
    m_notes->setPalette(notesPalette);
    connect(m_notes, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = m_notes->toPlainText();
        write([&](CalendarEventDraft& d) { d.notes = text; });
    });
    notesBlock->addWidget(m_notes);
    form->addLayout(notesBlock);
    stack->addWidget(m_form);

    m_occurrenceNote = secondaryLabel(QStringLiteral("Changes apply to this occurrence only."), caption, m_content);
    stack->addWidget(m_occurrenceNote);
    m_guestsNote =
        secondaryLabel(QStringLiteral("Saving or deleting sends updates to this event’s guests."), caption, m_content);
    stack->addWidget(m_guestsNote);
    m_message = secondaryLabel(QString(), callout, m_content);
    m_message->setObjectName(QStringLiteral("message"));
    makeSelectable(m_message);
    stack->addWidget(m_message);

    m_reconnect = new QPushButton(m_content);
    connect(m_reconnect, &QPushButton::clicked, this, [this] {
        if (!m_calendar)
            return;
        // One button serves both states: it starts a sign-in, or cancels the one in progress.
        // refresh() changes its text by the same isSigningIn() test, so text and action agree.
        if (m_calendar->isSigningIn())
            m_calendar->cancelConnection();
        else
            m_calendar->connect();
    });
    stack->addWidget(m_reconnect, 0, Qt::AlignLeft);
    m_reconnectNote =
        secondaryLabel(QStringLiteral("Your event draft stays here while you reconnect."), caption, m_content);
    stack->addWidget(m_reconnectNote);

    // The actions sit in a bar of their own, which the pane keeps in view below the scrolling
    // form: Save must never be below the fold of a small panel.
    m_actionBar = new QWidget(this);
    m_actionBar->setObjectName(QStringLiteral("eventActions"));
    auto* actions = new QHBoxLayout(m_actionBar);
    actions->setContentsMargins(0, 10, 0, 14);
    actions->setSpacing(16);
    m_openInGoogle = new QPushButton(QStringLiteral("Open in Google"), m_actionBar);
    m_openInGoogle->setFlat(true);
    m_openInGoogle->setFont(textFont(caption));
    connect(m_openInGoogle, &QPushButton::clicked, this, [this] {
        if (m_calendar)
            m_calendar->openGoogle(draft().original());
    });
    actions->addWidget(m_openInGoogle);
    m_trash = new VelmoAction(
        QStringLiteral("trash"), QStringLiteral("Delete event"), false, std::nullopt, false, [this] { askDelete(); },
        m_actionBar);
    actions->addWidget(m_trash);
    actions->addStretch(1);
    m_saving = busyIndicator(QStringLiteral("Saving event"), m_actionBar);
    actions->addWidget(m_saving);
    m_save = new QPushButton(m_actionBar);
    m_save->setDefault(true);
    m_save->setMinimumHeight(32);
    m_save->setMinimumWidth(90);
    connect(m_save, &QPushButton::clicked, this, [this] {
        if (m_calendar)
            m_calendar->save();
    });
    actions->addWidget(m_save);
    stack->addStretch(1);
    outer->addWidget(m_actionBar);

    // The loop works because these signals share one type. Each leads to the same complete
    // refresh(), so it does not matter in which order they arrive or whether several come for one
    // change.
    for (auto signal : {&CalendarController::draftChanged, &CalendarController::isSavingChanged,
                        &CalendarController::errorChanged, &CalendarController::connectedChanged,
                        &CalendarController::isSigningInChanged, &CalendarController::calendarsChanged})
        connect(&calendar, signal, this, &CalendarEventEditor::refresh);
    // The controller sends no signal for the state it already has, so the first fill is done by
    // hand, after all the widgets exist.
    refresh();
}

CalendarEventEditor::~CalendarEventEditor()
{
    // The pane may have moved the action bar out of this editor; it goes with the editor.
    delete m_actionBar.data();
}

QWidget* CalendarEventEditor::takeActionBar()
{
    // Takes the bar out of the layout only; its parent stays the editor until the caller places it
    // elsewhere. The caller must not delete it on its own account, as the editor's destructor does
    // so; the guarded pointer is null there if a new parent destroyed the bar first.
    layout()->removeWidget(m_actionBar);
    return m_actionBar;
}

void CalendarEventEditor::focusFirstField()
{
    // The title where it can be edited, otherwise the button that closes the editor.
    if (m_form->isEnabled())
        m_title->setFocus(Qt::OtherFocusReason);
    else
        m_close->setFocus(Qt::OtherFocusReason);
}

bool CalendarEventEditor::isCurrent() const
{
    // False when the controller is gone, when it has no draft, and when its draft has another id.
    // refresh() and askDelete() use a true result as their guarantee that the controller and its
    // draft can be dereferenced.
    return m_calendar && m_calendar->draft() && m_calendar->draft()->id() == m_initial.id();
}

const CalendarEventDraft& CalendarEventEditor::draft() const
{
    // Does not compare ids, so after a switch this may be another event's draft; callers to whom
    // that matters ask isCurrent() first. The result is a reference, not a copy, and should not be
    // kept across a change of draft.
    if (m_calendar && m_calendar->draft())
        return *m_calendar->draft();
    return m_initial;
}

void CalendarEventEditor::write(const std::function<void(CalendarEventDraft&)>& change)
{
    // An editor that outlived its draft must never change another one.
    if (isCurrent())
        m_calendar->updateDraft(change);
}

void CalendarEventEditor::askDelete()
{
    // The guarded pointer allows one confirmation at a time: a second request while the dialog
    // object exists does nothing.
    if (!isCurrent() || m_deleteDialog)
        return;
    const CalendarEventDraft& d = draft();
    const std::optional<GoogleEventResource>& original = d.original();
    const bool occurrence = original && CalendarEventText::isRecurring(*original);
    // The attendee list is optional, so both a missing list and an empty one count as no guests. A
    // recurring event with two attendees asks "Delete this occurrence?" and says that Google will
    // notify the guests.
    const bool guests = original && original->attendees && !original->attendees->empty();
    const QString title = occurrence ? QStringLiteral("Delete this occurrence?") : QStringLiteral("Delete this event?");
    QMessageBox* dialog =
        DashboardControls::confirmationSheet(title,
                                             guests ? QStringLiteral("Google will notify this event’s guests.")
                                                    : QStringLiteral("This removes the event from Google Calendar."),
                                             this);
    QPushButton* remove = dialog->addButton(QStringLiteral("Delete event"), QMessageBox::DestructiveRole);
    dialog->addButton(QMessageBox::Cancel);
    // Return then cancels; deleting takes a deliberate choice of the other button.
    dialog->setDefaultButton(QMessageBox::Cancel);
    // open() returns at once, so the decision arrives later through this handler. The draft may
    // have been closed or replaced by then, hence the second check.
    connect(remove, &QPushButton::clicked, this, [this] {
        if (m_calendar && isCurrent())
            m_calendar->deleteDraftEvent();
    });
    m_deleteDialog = dialog;
    dialog->open();
}

// Redraws everything from the controller's state and keeps none of its own, so it can be called at
// any time and as often as needed.
void CalendarEventEditor::refresh()
{
    const bool current = isCurrent();
    m_content->setVisible(current);
    if (!current) {
        // A confirmation left open would be asking about a draft that is no longer the editor's.
        // The return also keeps the code below from dereferencing a missing draft.
        if (m_deleteDialog)
            m_deleteDialog->close();
        return;
    }
    const CalendarController& calendar = *m_calendar;
    const CalendarEventDraft& d = *calendar.draft();
    const std::optional<GoogleEventResource>& original = d.original();
    const bool editable = calendar.draftEditable();
    const bool isNew = !original;
    const bool occurrence = original && CalendarEventText::isRecurring(*original);
    const bool guests = original && original->attendees && !original->attendees->empty();
    const bool busy = calendar.isSaving();
    const std::optional<VelmoCalendarError> invalid = d.validationError();

    m_heading->setText(isNew      ? QStringLiteral("New event")
                       : editable ? QStringLiteral("Edit event")
                                  : QStringLiteral("Event"));
    m_close->setText(editable ? QStringLiteral("Cancel") : QStringLiteral("Done"));
    m_close->setEnabled(!busy);
    m_form->setEnabled(editable && !busy);

    // Only what differs is written back, so the caret stays where the user types.
    {
        // The blockers last until the end of this block. Without them, setting a field would emit
        // its change signal, and the handler would write the value back into the draft that is
        // just being shown.
        const QSignalBlocker blockTitle(m_title);
        if (m_title->toPlainText() != d.title)
            m_title->setPlainText(d.title);
        const QSignalBlocker blockLocation(m_location);
        if (m_location->text() != d.location)
            m_location->setText(d.location);
        const QSignalBlocker blockAllDay(m_allDay);
        m_allDay->setChecked(d.allDay());
        const QSignalBlocker blockNotes(m_notes);
        if (m_notes->toPlainText() != d.notes)
            m_notes->setPlainText(d.notes);
        const CalendarDates::Calendar zone = pickerCalendar(d);
        const QString format = pickerFormat(d.allDay());
        // The format is set before the time, and each only if it differs, because setting either
        // again would disturb the section the user is typing in. Both times use one calendar, so
        // start and end are always shown in the same zone.
        for (auto [picker, date] : {std::pair{m_start, d.start}, std::pair{m_end, d.end}}) {
            const QSignalBlocker blockPicker(picker);
            if (picker->displayFormat() != format)
                picker->setDisplayFormat(format);
            const QDateTime shown = wallClock(date, zone);
            if (picker->dateTime() != shown)
                picker->setDateTime(shown);
        }
    }
    // For whole days the end picker names the last day itself, and its accessible name follows the
    // label.
    m_endLabel->setText(d.allDay() ? QStringLiteral("Last day") : QStringLiteral("Ends"));
    m_start->setAccessibleName(QStringLiteral("Starts"));
    m_end->setAccessibleName(m_endLabel->text());
    m_zoneNote->setVisible(!d.allDay());
    m_zoneNote->setText(QStringLiteral("Times in ") + CalendarEventText::zoneName(d.timeZoneID()));

    m_occurrenceNote->setVisible(occurrence);
    m_guestsNote->setVisible(guests);
    QString message;
    // The controller's error goes first. Of the validation errors only wrong dates are put into
    // words here; with another one the message stays hidden, though Save is still disabled below.
    if (calendar.error())
        message = *calendar.error();
    else if (invalid && invalid->code() == VelmoCalendarError::Code::invalidDates)
        message = invalid->errorDescription();
    m_message->setText(message);
    m_message->setVisible(!message.isEmpty());

    m_reconnect->setVisible(!calendar.connected());
    m_reconnectNote->setVisible(!calendar.connected());
    m_reconnect->setText(calendar.isSigningIn() ? QStringLiteral("Cancel sign-in")
                                                : QStringLiteral("Reconnect Google Calendar"));

    m_openInGoogle->setVisible(!isNew);
    m_trash->setVisible(!isNew && editable);
    m_trash->setEnabled(!busy);
    m_saving->setVisible(busy);
    m_save->setVisible(editable);
    // Qt reads a single ampersand in a button's text as a shortcut mark, so the text goes through
    // LiteralText to show "Save & notify" as written.
    m_save->setText(LiteralText::literal(guests ? QStringLiteral("Save & notify") : QStringLiteral("Save")));
    // Any validation error disables Save, and so does a save in progress, which prevents a second
    // click from sending the event twice.
    m_save->setEnabled(!busy && !invalid);
}

} // namespace velmo

#include "moc_CalendarEventEditor.cpp"
