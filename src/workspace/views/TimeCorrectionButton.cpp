/*
 * A flat button that owns a popup for correcting the duration of one completion. The popup and its
 * widgets are built once, in the constructor, and each open() refills them from the record the
 * button was given. Save and Return both lead to save(), which either keeps the popup up with the
 * error line or closes it and passes seconds to the history store. The button leaves its own
 * record as it is, so the new value comes back through the store and not through this object.
 */
#include "TimeCorrectionButton.h"

#include "workspace/TimeCorrection.h"

#include "store/AppStore.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QVBoxLayout>

namespace velmo {

TimeCorrectionButton::TimeCorrectionButton(const QUuid& taskID, const CompletionRecord& record, AppStore& store,
                                           QWidget* parent)
    : QPushButton(QStringLiteral("Edit time"), parent)
    , m_taskID(taskID)
    , m_record(record)
    , m_store(store)
{
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    QFont caption = font();
    caption.setPixelSize(11);
    setFont(caption);
    setForegroundRole(QPalette::PlaceholderText);

    // Being a child of the button, the popup is destroyed with it. The Popup flag still makes it a
    // window of its own, which a click outside closes without going through cancel().
    m_popup = new QFrame(this, Qt::Popup);
    // Drawn in the page's colours, not the desktop's.
    m_popup->setAttribute(Qt::WA_WindowPropagation);
    m_popup->setFrameShape(QFrame::StyledPanel);
    m_popup->setFixedWidth(310);
    auto* column = new QVBoxLayout(m_popup);
    column->setSpacing(16);
    column->setContentsMargins(22, 22, 22, 22);

    auto* heading = new QLabel(QStringLiteral("Time focused"), m_popup);
    QFont headline = heading->font();
    headline.setBold(true);
    heading->setFont(headline);
    column->addWidget(heading);

    auto* fieldRow = new QHBoxLayout;
    m_minutes = new QLineEdit(m_popup);
    m_minutes->setPlaceholderText(QStringLiteral("Minutes"));
    m_minutes->setAccessibleName(QStringLiteral("Time focused"));
    fieldRow->addWidget(m_minutes);
    fieldRow->addWidget(new QLabel(QStringLiteral("minutes"), m_popup));
    column->addLayout(fieldRow);

    m_error = new QLabel(TimeCorrection::invalidDurationMessage, m_popup);
    m_error->setFont(caption);
    m_error->setWordWrap(true);
    m_error->hide();
    column->addWidget(m_error);

    auto* buttons = new QHBoxLayout;
    auto* cancelButton = new QPushButton(QStringLiteral("Cancel"), m_popup);
    auto* saveButton = new QPushButton(QStringLiteral("Save"), m_popup);
    saveButton->setDefault(true);
    buttons->addWidget(cancelButton);
    buttons->addStretch();
    buttons->addWidget(saveButton);
    column->addLayout(buttons);

    connect(this, &QPushButton::clicked, this, &TimeCorrectionButton::open);
    connect(cancelButton, &QPushButton::clicked, this, &TimeCorrectionButton::cancel);
    connect(saveButton, &QPushButton::clicked, this, &TimeCorrectionButton::save);
    // A default button answers Return only inside a QDialog. This popup is a QFrame, so Return in
    // the field needs its own connection.
    connect(m_minutes, &QLineEdit::returnPressed, this, &TimeCorrectionButton::save);
}

void TimeCorrectionButton::open()
{
    m_minutes->setText(TimeCorrection::minutesText(m_record.duration));
    m_error->hide();
    // The width is fixed, but the height depends on whether the error line counts in the layout,
    // so it is fitted again after the line is hidden.
    m_popup->adjustSize();
    // Below the button, the popup's top edge against it.
    const QPoint anchor = mapToGlobal(QPoint(width() / 2, height()));
    // Centred on the button: if the button is 80 wide and starts at global x 500, the anchor is at
    // 540 and the 310 wide popup starts at 385.
    m_popup->move(anchor.x() - m_popup->width() / 2, anchor.y());
    m_popup->show();
    m_minutes->setFocus();
    m_minutes->selectAll();
}

void TimeCorrectionButton::save()
{
    const std::optional<double> seconds = TimeCorrection::parseSeconds(m_minutes->text());
    if (!seconds) {
        m_error->show();
        m_popup->adjustSize();
        return;
    }
    // The store call has to come last, because this button may go away as a result of it. Both
    // widgets are put in order first, and no member is touched afterwards.
    m_popup->hide();
    m_error->hide();
    // The history rebuilds its lines, this button with them, once the store has the value.
    m_store.history().correctDuration(m_taskID, m_record.id, *seconds);
}

void TimeCorrectionButton::cancel()
{
    m_popup->hide();
}

bool TimeCorrectionButton::isOpen() const
{
    return m_popup->isVisible();
}

bool TimeCorrectionButton::showsError() const
{
    // Asks for the label's own hidden flag, since isVisible() would be false whenever the popup is
    // closed. After a failed save and a cancel this therefore stays true until open() hides the
    // line.
    return !m_error->isHidden();
}

} // namespace velmo

#include "moc_TimeCorrectionButton.cpp"
