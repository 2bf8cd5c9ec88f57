/*
 * Lets the user type, change or remove a number of minutes and hands the outcome to the onSave
 * callback. prepare() loads the field and clears the previous error, so it belongs before each
 * showing. Return and the save button both go through saveEstimate(), which parses the text and
 * either reports a result or reveals the error line; the remove button skips parsing. Nothing here
 * hides the popover after onSave, so closing it is left to the callback.
 */
#include "TaskEstimatePopover.h"

#include "workspace/EstimateEntry.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmo {

TaskEstimatePopover::TaskEstimatePopover(QWidget* parent) : QFrame(parent, Qt::Popup)
{
    // Drawn in the dashboard's colours (dark over the black backdrop), not the desktop's.
    setAttribute(Qt::WA_WindowPropagation);
    // Rounded like the dashboard's other floating pieces: the corners are cut out of the
    // window, so they stay round without a compositor, and the outline is drawn inside.
    setFrameShape(QFrame::NoFrame);
    // With the width fixed, adjustSize() only changes the height; the margins leave 230 of the 270
    // points for content, which is where the error text wraps.
    setFixedWidth(270);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(12);
    layout->setContentsMargins(20, 20, 20, 20);

    auto* heading = new QLabel(QStringLiteral("Estimated time"), this);
    QFont headline = heading->font();
    headline.setBold(true);
    heading->setFont(headline);
    layout->addWidget(heading);

    auto* entry = new QHBoxLayout;
    m_field = new QLineEdit(this);
    m_field->setPlaceholderText(QStringLiteral("Optional"));
    m_field->setAccessibleName(QStringLiteral("Estimated time"));
    m_field->setFixedWidth(90);
    entry->addWidget(m_field);
    entry->addWidget(new QLabel(QStringLiteral("min"), this));
    entry->addStretch();
    layout->addLayout(entry);

    m_error = new QLabel(EstimateEntry::invalidMessage, this);
    QFont caption = m_error->font();
    caption.setPixelSize(11);
    m_error->setFont(caption);
    m_error->setWordWrap(true);
    m_error->hide();
    layout->addWidget(m_error);

    auto* buttons = new QHBoxLayout;
    m_remove = new QPushButton(QStringLiteral("Remove"), this);
    m_remove->setAutoDefault(false);
    buttons->addWidget(m_remove);
    buttons->addStretch();
    m_save = new QPushButton(QStringLiteral("Save"), this);
    m_save->setDefault(true);
    buttons->addWidget(m_save);
    layout->addLayout(buttons);

    connect(m_field, &QLineEdit::returnPressed, this, &TaskEstimatePopover::saveEstimate);
    connect(m_save, &QPushButton::clicked, this, &TaskEstimatePopover::saveEstimate);
    connect(m_remove, &QPushButton::clicked, this, [this] {
        if (onSave)
            onSave(std::nullopt);
    });
}

void TaskEstimatePopover::prepare(std::optional<qint64> estimate, const QString& saveTitle)
{
    m_field->setText(estimate ? QString::number(*estimate) : QString());
    m_errorShown = false;
    m_error->hide();
    // Without a stored estimate there is nothing to remove. This and the hidden error line change
    // the needed height, hence the adjustSize() at the end.
    m_remove->setVisible(estimate.has_value());
    m_save->setText(saveTitle);
    adjustSize();
}

void TaskEstimatePopover::saveEstimate()
{
    const EstimateEntry entry = EstimateEntry::parse(m_field->text());
    // Invalid text returns before onSave, so the stored estimate stays untouched and the typed
    // text remains for correction. The error then stays up until the next prepare().
    if (entry.kind == EstimateEntry::Kind::invalid) {
        m_errorShown = true;
        m_error->show();
        // The popover grows to hold the whole message, however many lines it wraps to.
        adjustSize();
        return;
    }
    // An emptied field gives the same result as the remove button: no estimate.
    if (onSave)
        onSave(entry.kind == EstimateEntry::Kind::empty ? std::nullopt : std::optional<qint64>(entry.minutes));
}

namespace {

constexpr double cornerRadius = 12;

QPainterPath roundedOutline(const QRectF& bounds)
{
    QPainterPath path;
    path.addRoundedRect(bounds, cornerRadius, cornerRadius);
    return path;
}

} // namespace

void TaskEstimatePopover::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // The mask is in widget coordinates and does not scale, so it is rebuilt for each new size,
    // including when the error line makes the popover taller.
    setMask(QRegion(roundedOutline(rect()).toFillPolygon().toPolygon()));
}

void TaskEstimatePopover::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    QColor line = palette().color(QPalette::WindowText);
    line.setAlphaF(0.18);
    painter.setPen(QPen(line, 1));
    painter.setBrush(Qt::NoBrush);
    // A one-point pen is centred on its path. Insetting by half a point puts the outline at 0.5 to
    // 269.5 across the 270 width, so the whole stroke falls inside the widget.
    painter.drawPath(roundedOutline(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5)));
}

void TaskEstimatePopover::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    // Sent on every hide, whether after a save or when a click outside dismisses the popup, so it
    // does not tell that anything was saved.
    Q_EMIT closed();
}

} // namespace velmo

#include "moc_TaskEstimatePopover.cpp"
