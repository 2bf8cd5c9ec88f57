/*
 * Shows the selected day's events as a list of clickable rows that follows the calendar
 * controller. refresh() copies the events, each with its editable flag, into m_shown; when that
 * differs from before, measure() gives the list a key and a height per event. The list's maker and
 * updater then fill rows from m_shown by index, so m_shown must be replaced before the new entries
 * are handed over. A click goes the other way, from the row to its index to the controller's
 * editor.
 */
#include "CalendarAgenda.h"

#include "CalendarViewKit.h"

#include "calendar/CalendarController.h"
#include "calendar/CalendarDates.h"
#include "calendar/CalendarEventText.h"
#include "ui/FocusRing.h"
#include "ui/LazyRowList.h"
#include "ui/SymbolView.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimeZone>
#include <QVBoxLayout>

#include <optional>

namespace velmo {

using namespace CalendarViewKit;

// Builds the parts once; setEvent() fills them, here and whenever the row is given another event.
CalendarAgendaRow::CalendarAgendaRow(const GoogleEventResource& event, bool editable, QWidget* parent)
    : FocusableButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    auto* row = new QHBoxLayout(this);
    // The pixel under the bottom margin holds the line between rows.
    row->setContentsMargins(0, 16, 0, 17);
    row->setSpacing(16);
    auto* texts = new QVBoxLayout;
    m_texts = texts;
    texts->setSpacing(6);
    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(textFont(16, QFont::Medium));
    m_title->setWordWrap(true);
    texts->addWidget(m_title);
    m_time = secondaryLabel(QString(), 12, this);
    texts->addWidget(m_time);
    // At most two lines of the place.
    m_place = secondaryLabel(QString(), 12, this);
    // With a line spacing of 15 pixels the label is at most 15 * 2 + 1 = 31 pixels high, and text
    // beyond that is cut off.
    m_place->setMaximumHeight(m_place->fontMetrics().lineSpacing() * 2 + 1);
    texts->addWidget(m_place);
    row->addLayout(texts, 1);
    row->addSpacing(8);
    m_repeat = new SymbolView(QStringLiteral("repeat"), 11, this);
    m_repeat->setColorRole(QPalette::PlaceholderText);
    m_repeat->setToolTip(QStringLiteral("Repeating event"));
    row->addWidget(m_repeat, 0, Qt::AlignTop);
    m_mode = new SymbolView(QStringLiteral("pencil"), 11, this);
    m_mode->setColorRole(QPalette::PlaceholderText);
    row->addWidget(m_mode, 0, Qt::AlignTop);
    // The whole row is the button: its parts never take the click.
    for (QWidget* child : findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    setEvent(event, editable);
}

void CalendarAgendaRow::setEvent(const GoogleEventResource& event, bool editable)
{
    const QString title = CalendarEventText::title(event);
    setAccessibleName(QStringLiteral("Open event: ") + title);
    m_title->setText(title);
    m_time->setText(CalendarEventText::timeLabel(event));
    // An empty place counts as none: the label is hidden, so the layout gives it no height.
    const bool hasPlace = event.location && !event.location->isEmpty();
    m_place->setText(hasPlace ? *event.location : QString());
    m_place->setVisible(hasPlace);
    m_repeat->setVisible(CalendarEventText::isRecurring(event));
    m_mode->setSymbol(editable ? QStringLiteral("pencil") : QStringLiteral("eye"));
    m_mode->setObjectName(editable ? QStringLiteral("editable") : QStringLiteral("readOnly"));
    // The heights the texts need, for a row never shown too (which no layout pass would update).
    m_texts->invalidate();
    layout()->invalidate();
}

QSize CalendarAgendaRow::sizeHint() const
{
    return layout()->sizeHint();
}

QSize CalendarAgendaRow::minimumSizeHint() const
{
    return layout()->minimumSize();
}

// The layout answers for the wrapped texts at this width, margins included.
// CalendarAgenda::measure() relies on this for a row that is never shown.
int CalendarAgendaRow::heightForWidth(int width) const
{
    return layout()->totalHeightForWidth(width);
}

void CalendarAgendaRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown() || underMouse()) {
        QColor hover = palette().color(QPalette::WindowText);
        // The tint is the text colour at 8 percent while pressed and 4 percent under the pointer,
        // so it suits light and dark palettes.
        hover.setAlphaF(isDown() ? 0.08f : 0.04f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(hover);
        painter.drawRoundedRect(QRectF(rect()).adjusted(-6, 2, 6, -2), 8, 8);
    }
    if (FocusRing::shows(*this))
        FocusRing::paint(painter, *this, QRectF(rect()).adjusted(0, 2, 0, -2), 8);
    QColor line = palette().color(QPalette::WindowText);
    // Scales the colour's own alpha instead of replacing it: 0.8 becomes 0.2.
    line.setAlphaF(0.25f * line.alphaF());
    painter.fillRect(QRect(0, height() - 1, width(), 1), line);
}

CalendarAgenda::CalendarAgenda(CalendarController& calendar, QWidget* parent) : QWidget(parent), m_calendar(&calendar)
{
    setObjectName(QStringLiteral("agenda"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);

    m_day = new QLabel(this);
    m_day->setFont(textFont(20, QFont::DemiBold));
    column->addWidget(m_day);
    m_zone = secondaryLabel(QString(), caption, this);
    column->addWidget(m_zone);

    m_empty = new QWidget(this);
    auto* empty = new QVBoxLayout(m_empty);
    empty->setContentsMargins(0, 20, 0, 20);
    empty->setSpacing(12);
    m_emptyText = secondaryLabel(QString(), 15, m_empty);
    empty->addWidget(m_emptyText);
    m_add = new QPushButton(QStringLiteral("Add an event"), m_empty);
    m_add->setFlat(true);
    m_add->setCursor(Qt::PointingHandCursor);
    // m_calendar is a QPointer and turns null when the controller is destroyed; a click then does
    // nothing.
    connect(m_add, &QPushButton::clicked, this, [this] {
        if (m_calendar)
            m_calendar->newEvent();
    });
    empty->addWidget(m_add, 0, Qt::AlignLeft);
    column->addWidget(m_empty);

    m_list = new LazyRowList(this);
    m_list->setAccessibleName(QStringLiteral("Events"));
    // Called by the list with an index into m_shown. The event is copied into the row's labels, so
    // the row keeps no reference to m_shown.
    m_list->setMaker([this](size_t index) {
        const auto& [event, editable] = m_shown[index];
        auto* row = new CalendarAgendaRow(event, editable, m_list);
        connect(row, &QAbstractButton::clicked, this, [this, row] {
            // The updater may have given this row another event since it was made, so its index is
            // looked up at the click rather than captured. A row the list no longer holds has
            // none, and the click is ignored.
            const std::optional<size_t> index = m_list->indexHolding(row);
            if (m_calendar && index && *index < m_shown.size())
                m_calendar->edit(m_shown[*index].first);
        });
        return row;
    });
    // Refills a row in place. The cast holds because the maker above returns nothing but
    // CalendarAgendaRow widgets.
    m_list->setUpdater([this](QWidget* row, size_t index) {
        static_cast<CalendarAgendaRow*>(row)->setEvent(m_shown[index].first, m_shown[index].second);
    });
    connect(m_list, &LazyRowList::builtRowsChanged, this, &CalendarAgenda::orderTabs);
    column->addWidget(m_list);
    column->addStretch(1);
    // It has no parent, so the unique_ptr alone owns it. It must exist before the refresh() below,
    // which may call measure().
    m_measurer = std::make_unique<CalendarAgendaRow>(GoogleEventResource(), true);

    // All five signals lead to the same refresh(). Several may follow one change; the comparison
    // there keeps the repeats from touching the rows.
    for (auto signal : {&CalendarController::selectedDateChanged, &CalendarController::eventsChanged,
                        &CalendarController::isLoadingChanged, &CalendarController::calendarsChanged,
                        &CalendarController::calendarIDChanged})
        connect(&calendar, signal, this, &CalendarAgenda::refresh);
    refresh();
}

// Brings the heading, zone and empty note up to date on each call, but the rows only when what
// they show has changed.
void CalendarAgenda::refresh()
{
    if (!m_calendar)
        return;
    const CalendarController& calendar = *m_calendar;
    const CalendarDates::Calendar dates = CalendarDates::calendar();
    m_day->setText(CalendarEventText::dayTitle(dates.dayOf(calendar.selectedDate()), dates.locale()));
    m_zone->setText(CalendarEventText::zoneName(QString::fromUtf8(QTimeZone::systemTimeZoneId())));

    const std::vector<GoogleEventResource> agenda = calendar.agenda();
    m_empty->setVisible(agenda.empty());
    m_list->setVisible(!agenda.empty());
    // An empty day and one still loading look alike in the agenda, so the loading flag picks the
    // text.
    m_emptyText->setText(calendar.isLoading() ? QStringLiteral("Loading events…")
                                              : QStringLiteral("No events this day."));
    // The button sits inside m_empty, so it is seen only when the day is empty as well.
    m_add->setVisible(calendar.writable(calendar.calendarID()));

    std::vector<std::pair<GoogleEventResource, bool>> shown;
    shown.reserve(agenda.size());
    for (const GoogleEventResource& event : agenda)
        shown.emplace_back(event, calendar.editable(event));
    // The flag is compared along with the event, so an event that turns read-only still updates
    // its row.
    if (shown == m_shown)
        return;
    m_shown = std::move(shown);
    measure();
}

// Only a new width matters; a change of height alone keeps the measured heights. With no events
// nothing is measured, and the width is recorded when measure() next runs.
void CalendarAgenda::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Titles wrap: the rows' heights follow the width.
    if (width() != m_measuredWidth && !m_shown.empty())
        measure();
}

// Goes through every event, not just the rows in view, because the list needs all the heights, so
// the cost grows with the size of the day.
void CalendarAgenda::measure()
{
    m_measuredWidth = width();
    // Before the first layout, a narrow column's width: the heights are measured again once laid out.
    const int rowWidth = m_measuredWidth > 0 ? m_measuredWidth : 320;
    std::vector<LazyRowList::Entry> entries;
    entries.reserve(m_shown.size());
    // An event's id is its key; a repeated one (not expected from the service) stays apart.
    QHash<QString, int> seen;
    for (const auto& [event, editable] : m_shown) {
        // Counts the earlier events with this id: three events with the id "a" get the keys "a",
        // "a#1" and "a#2".
        const int repeat = seen[event.id]++;
        m_measurer->setEvent(event, editable);
        entries.push_back({repeat ? event.id + QLatin1Char('#') + QString::number(repeat) : event.id,
                           m_measurer->heightForWidth(rowWidth)});
    }
    // A day that has just become empty arrives here too, with no entries.
    m_list->setEntries(std::move(entries));
}

// Starts over each time the built rows change, so a row the list has dropped does not linger in
// m_rows.
void CalendarAgenda::orderTabs()
{
    m_rows.clear();
    // Tab follows the screen: after the agenda's own controls, each built row top to bottom.
    QWidget* previous = m_add;
    for (const LazyRowList::Built& built : m_list->built()) {
        auto* row = static_cast<CalendarAgendaRow*>(built.row);
        m_rows.push_back(row);
        // Each call puts one widget right after another, so the walk must go in screen order: rows
        // A, B and C give the chain m_add, A, B, C.
        QWidget::setTabOrder(previous, row);
        previous = row;
    }
}

} // namespace velmo

#include "moc_CalendarAgenda.cpp"
