/*
 * Shows the month of the controller's selected day as a grid of 42 day buttons. A click changes no
 * cell directly: it calls selectDay() or moveMonth() on the controller, whose selectedDateChanged
 * or eventsChanged signal then runs refresh(). That rewrites the title and headings and hands each
 * cell its day, flags and spoken name through show(). A cell keeps those values, and both its
 * painting and its accessibility interface read them from there.
 */
#include "CalendarMonthView.h"

#include "CalendarViewKit.h"

#include "calendar/CalendarController.h"
#include "calendar/CalendarDates.h"
#include "calendar/CalendarEventText.h"
#include "platform/Clock.h"
#include "ui/DashboardPalette.h"
#include "ui/FocusRing.h"
#include "ui/VelmoAction.h"

#include <QAccessibleWidget>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmo {

using namespace CalendarViewKit;

namespace {

// A day reads as a button that a screen reader is told is selected, as a list item would be.
class DayCellAccessible : public QAccessibleWidget {
public:
    explicit DayCellAccessible(CalendarDayCell* cell) : QAccessibleWidget(cell, QAccessible::Button) {}

    // The base class knows nothing of the selection, so it is read from the cell's flags on each
    // query and agrees with what is painted.
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectable = true;
        state.selected = static_cast<CalendarDayCell*>(widget())->flags().selected;
        return state;
    }
    // Press is the one action offered and the one doAction() handles, so change the two together.
    // It goes through click(), and so takes the same path to the controller as the mouse.
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        if (name == pressAction() && widget()->isEnabled())
            static_cast<CalendarDayCell*>(widget())->click();
    }
};

// Qt passes the full class name, so the text must keep the namespace; the cast relies on that
// match. Returning null leaves the object to other factories.
QAccessibleInterface* dayCellAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String("velmo::CalendarDayCell") && object && object->isWidgetType())
        return new DayCellAccessible(static_cast<CalendarDayCell*>(object));
    return nullptr;
}

} // namespace

CalendarDayCell::CalendarDayCell(QWidget* parent) : FocusableButton(parent)
{
    // The factory serves the whole process, so a static installs it once, with the first cell
    // created.
    static const bool installed = [] {
        QAccessible::installFactory(dayCellAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(43);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// This hides QWidget::show() for code that holds a CalendarDayCell pointer: it fills the cell and
// leaves its visibility alone.
void CalendarDayCell::show(Date day, int dayNumber, Flags flags, const QString& accessibleName)
{
    m_day = day;
    m_number = dayNumber;
    // Compared before m_flags is overwritten, and announced after, because a screen reader may ask
    // for state() during the event and must get the new flags. In `changed`, the bit says which
    // state changed, not its new value.
    const bool selectionChanged = m_flags.selected != flags.selected;
    m_flags = flags;
    if (selectionChanged) {
        QAccessible::State changed;
        changed.selected = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
    // Setting a name notifies screen readers, so an unchanged one is not set again on each
    // refresh.
    if (this->accessibleName() != accessibleName)
        setAccessibleName(accessibleName);
    update();
}

void CalendarDayCell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Days of the neighbouring months are faded as a whole: circle, number and dot. The opacity
    // goes back to full before the focus ring, which must be as clear there as elsewhere.
    painter.setOpacity(m_flags.inMonth ? 1.0 : 0.35);
    const QColor primary = palette().color(QPalette::WindowText);
    // In a cell 60 wide the circle runs from x 15 to 45 and y 2 to 32. The dot then takes y 36 to
    // 39, which fits the cell's height of 43.
    const QRectF number(width() / 2.0 - 15, 2, 30, 30);
    if (m_flags.selected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(primary);
        painter.drawEllipse(number);
    } else if (m_flags.today) {
        QColor ring = primary;
        ring.setAlphaF(0.4f);
        painter.setPen(QPen(ring, 1));
        painter.setBrush(Qt::NoBrush);
        // Half a pixel inward on each side keeps the one-pixel line within the 30 by 30 square.
        painter.drawEllipse(number.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    // White on the dark circle, black on the light one.
    const bool dark = DashboardPalette::isDark(palette());
    painter.setPen(m_flags.selected ? (dark ? QColor(Qt::black) : QColor(Qt::white)) : primary);
    painter.setFont(textFont(14, m_flags.selected ? QFont::DemiBold : QFont::Normal));
    painter.drawText(number, Qt::AlignCenter, QString::number(m_number));
    if (m_flags.hasEvents) {
        QColor dot = primary;
        dot.setAlphaF(0.6f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(dot);
        painter.drawEllipse(QRectF(width() / 2.0 - 1.5, number.bottom() + 4, 3, 3));
    }
    painter.setOpacity(1.0);
    if (FocusRing::shows(*this))
        FocusRing::paint(painter, *this, number.adjusted(-3, -3, 3, 3), 18);
}

CalendarMonthView::CalendarMonthView(CalendarController& calendar, QWidget* parent)
    : QWidget(parent)
    , m_calendar(&calendar)
{
    setAccessibleName(QStringLiteral("Month calendar"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(4);
    m_title = new QLabel(this);
    m_title->setFont(textFont(19, QFont::DemiBold));
    titleRow->addWidget(m_title);
    titleRow->addStretch(1);
    auto* today = new QPushButton(QStringLiteral("Today"), this);
    today->setFlat(true);
    today->setFont(textFont(12));
    today->setCursor(Qt::PointingHandCursor);
    connect(today, &QPushButton::clicked, this, [this] {
        // The QPointer turns null when the controller is destroyed, so each handler checks it. The
        // controller's clock also marks today in refresh(), so the button and the ring agree on
        // the day.
        if (m_calendar)
            m_calendar->selectDay(m_calendar->clock().now());
    });
    titleRow->addWidget(today);
    titleRow->addSpacing(6);
    titleRow->addWidget(new VelmoAction(
        QStringLiteral("chevron.left"), QStringLiteral("Previous month"), false, std::nullopt, false,
        [this] {
            if (m_calendar)
                m_calendar->moveMonth(-1);
        },
        this));
    titleRow->addWidget(new VelmoAction(
        QStringLiteral("chevron.right"), QStringLiteral("Next month"), false, std::nullopt, false,
        [this] {
            if (m_calendar)
                m_calendar->moveMonth(1);
        },
        this));
    column->addLayout(titleRow);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(7);
    for (int i = 0; i < 7; ++i) {
        m_headings[size_t(i)] = new QLabel(this);
        m_headings[size_t(i)]->setFont(textFont(11, QFont::Medium));
        m_headings[size_t(i)]->setForegroundRole(QPalette::PlaceholderText);
        m_headings[size_t(i)]->setAlignment(Qt::AlignCenter);
        // An explicit minimum lets a heading become narrower than its text, down to the minimum
        // width of the day cells below.
        m_headings[size_t(i)]->setMinimumWidth(10);
        grid->addWidget(m_headings[size_t(i)], 0, i);
        grid->setColumnStretch(i, 1);
    }
    for (int i = 0; i < 42; ++i) {
        auto* cell = new CalendarDayCell(this);
        // The day is read at the click, not captured here, because refresh() gives the same cell
        // other days later.
        connect(cell, &QAbstractButton::clicked, this, [this, cell] {
            if (m_calendar)
                m_calendar->selectDay(cell->day());
        });
        // Row 0 holds the headings, so cell 16 lands in row 3, column 2.
        grid->addWidget(cell, 1 + i / 7, i % 7);
        m_cells[size_t(i)] = cell;
    }
    column->addLayout(grid);
    column->addStretch(1);

    // Connected and first filled at the end, since refresh() writes to the title, the headings and
    // the cells without checking that they exist.
    for (auto signal : {&CalendarController::selectedDateChanged, &CalendarController::eventsChanged})
        connect(&calendar, signal, this, &CalendarMonthView::refresh);
    refresh();
}

QStringList CalendarMonthView::weekdayHeadings(const QLocale& locale, Qt::DayOfWeek firstWeekday)
{
    QStringList headings;
    // Qt counts Monday as 1 and Sunday as 7. Starting from Sunday, i = 0 gives 6 % 7 + 1 = 7, and
    // i = 1 gives 7 % 7 + 1 = 1, Monday.
    for (int i = 0; i < 7; ++i)
        headings.append(locale.standaloneDayName((int(firstWeekday) - 1 + i) % 7 + 1, QLocale::NarrowFormat));
    return headings;
}

QString CalendarMonthView::title() const
{
    return m_title->text();
}

void CalendarMonthView::refresh()
{
    if (!m_calendar)
        return;
    const CalendarDates::Calendar dates = CalendarDates::calendar();
    const QDate selected = dates.dayOf(m_calendar->selectedDate());
    const QDate today = dates.dayOf(m_calendar->clock().now());
    m_title->setText(CalendarEventText::monthTitle(selected, dates.locale()));
    const QStringList headings = weekdayHeadings(dates.locale(), dates.firstWeekday());
    for (int i = 0; i < 7; ++i)
        m_headings[size_t(i)]->setText(headings.at(i));
    const std::vector<Date> days = dates.monthDays(m_calendar->selectedDate());
    const std::set<Date>& marked = m_calendar->daysWithEvents();
    // Bounded by both sizes: were there fewer days than cells, the remaining cells would keep what
    // they last showed.
    for (size_t i = 0; i < m_cells.size() && i < days.size(); ++i) {
        const QDate day = dates.dayOf(days[i]);
        CalendarDayCell::Flags flags;
        // Calendar dates are compared, not moments, so a selected time in the afternoon still
        // matches its day.
        flags.selected = day == selected;
        flags.inMonth = day.year() == selected.year() && day.month() == selected.month();
        // This looks up the exact value, so the controller's set must hold days in the form
        // monthDays() gives them.
        flags.hasEvents = marked.contains(days[i]);
        flags.today = day == today;
        QString name = CalendarEventText::longDate(day, dates.locale());
        // The dot is only painted, so the name has to tell a screen reader about it.
        if (flags.hasEvents)
            name += QStringLiteral(", has events");
        m_cells[i]->show(days[i], day.day(), flags, name);
    }
}

} // namespace velmo

#include "moc_CalendarMonthView.cpp"
