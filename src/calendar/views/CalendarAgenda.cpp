#include "CalendarAgenda.h"

#include "CalendarViewKit.h"

#include "calendar/CalendarController.h"
#include "calendar/CalendarDates.h"
#include "calendar/CalendarEventText.h"
#include "ui/FocusRing.h"
#include "ui/SymbolView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimeZone>
#include <QVBoxLayout>

namespace velmo {

using namespace CalendarViewKit;

CalendarAgendaRow::CalendarAgendaRow(const GoogleEventResource& event, bool editable, QWidget* parent)
    : FocusableButton(parent)
{
    const QString title = CalendarEventText::title(event);
    setAccessibleName(QStringLiteral("Open event: ") + title);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 16, 0, 16);
    row->setSpacing(16);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    auto* titleLabel = new QLabel(title, this);
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setFont(textFont(16, QFont::Medium));
    titleLabel->setWordWrap(true);
    texts->addWidget(titleLabel);
    texts->addWidget(secondaryLabel(CalendarEventText::timeLabel(event), 12, this));
    if (event.location && !event.location->isEmpty()) {
        // At most two lines of the place.
        QLabel* place = secondaryLabel(*event.location, 12, this);
        place->setMaximumHeight(place->fontMetrics().lineSpacing() * 2 + 1);
        texts->addWidget(place);
    }
    row->addLayout(texts, 1);
    row->addSpacing(8);
    if (CalendarEventText::isRecurring(event)) {
        auto* repeat = new SymbolView(QStringLiteral("repeat"), 11, this);
        repeat->setColorRole(QPalette::PlaceholderText);
        repeat->setToolTip(QStringLiteral("Repeating event"));
        row->addWidget(repeat, 0, Qt::AlignTop);
    }
    auto* mode = new SymbolView(editable ? QStringLiteral("pencil") : QStringLiteral("eye"), 11, this);
    mode->setObjectName(editable ? QStringLiteral("editable") : QStringLiteral("readOnly"));
    mode->setColorRole(QPalette::PlaceholderText);
    row->addWidget(mode, 0, Qt::AlignTop);
    // The whole row is the button: its parts never take the click.
    for (QWidget* child : findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize CalendarAgendaRow::sizeHint() const
{
    return layout()->sizeHint();
}

QSize CalendarAgendaRow::minimumSizeHint() const
{
    return layout()->minimumSize();
}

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
        hover.setAlphaF(isDown() ? 0.08f : 0.04f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(hover);
        painter.drawRoundedRect(QRectF(rect()).adjusted(-6, 2, 6, -2), 8, 8);
    }
    if (FocusRing::shows(*this))
        FocusRing::paint(painter, *this, QRectF(rect()).adjusted(0, 2, 0, -2), 8);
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
    connect(m_add, &QPushButton::clicked, this, [this] {
        if (m_calendar)
            m_calendar->newEvent();
    });
    empty->addWidget(m_add, 0, Qt::AlignLeft);
    column->addWidget(m_empty);

    m_list = new QWidget(this);
    m_list->setAccessibleName(QStringLiteral("Events"));
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(0);
    column->addWidget(m_list);
    column->addStretch(1);

    for (auto signal : {&CalendarController::selectedDateChanged, &CalendarController::eventsChanged,
                        &CalendarController::isLoadingChanged, &CalendarController::calendarsChanged,
                        &CalendarController::calendarIDChanged})
        connect(&calendar, signal, this, &CalendarAgenda::refresh);
    refresh();
}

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
    m_emptyText->setText(calendar.isLoading() ? QStringLiteral("Loading events…")
                                              : QStringLiteral("No events this day."));
    m_add->setVisible(calendar.writable(calendar.calendarID()));

    std::vector<std::pair<GoogleEventResource, bool>> shown;
    shown.reserve(agenda.size());
    for (const GoogleEventResource& event : agenda)
        shown.emplace_back(event, calendar.editable(event));
    if (shown == m_shown)
        return;
    m_shown = std::move(shown);
    while (QLayoutItem* item = m_listLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_rows.clear();
    for (const auto& [event, editable] : m_shown) {
        auto* row = new CalendarAgendaRow(event, editable, m_list);
        connect(row, &QAbstractButton::clicked, this, [this, event] {
            if (m_calendar)
                m_calendar->edit(event);
        });
        m_listLayout->addWidget(row);
        m_listLayout->addWidget(divider(0.25, m_list));
        m_rows.push_back(row);
    }
}

} // namespace velmo
