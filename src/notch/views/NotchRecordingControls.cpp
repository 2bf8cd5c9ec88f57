/*
 * Builds the row shown for a take in progress: reserved room for the dot, the label, a stretch,
 * then the buttons at the right end. setStatus is the one way in for new state: it stores the
 * status, rewrites the label and buttons, and asks for a repaint, in which paintEvent reads the
 * stored status for the dot's colour. A click runs the callback handed to the constructor and
 * leaves the status alone, so the row keeps its content until the next setStatus.
 */
#include "NotchRecordingControls.h"

#include "NotchSymbolButton.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace velmo {

namespace {

// Sizes both the room reserved in the row and the painted dot. With the left margin of 11 and the
// spacing of 10, the label starts at 11 + 6 + 10 = 27.
constexpr int dotSize = 6;

} // namespace

NotchRecordingControls::NotchRecordingControls(std::function<void()> pause, std::function<void()> stop,
                                               std::function<void()> restart, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(11, 0, 11, 0);
    row->setSpacing(10);

    // The dot is painted by the controls; the row keeps its place (a layout puts no spacing
    // beside a spacer, so the gap after the dot is part of it).
    row->addSpacing(dotSize + row->spacing());

    m_label = new QLabel(this);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(11);
    m_label->setFont(font);
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    m_label->setPalette(palette);
    m_label->setTextFormat(Qt::PlainText);
    row->addWidget(m_label, 0, Qt::AlignVCenter);
    row->addStretch(1);

    m_pause = new NotchSymbolButton(this);
    m_restart = new NotchSymbolButton(this);
    m_stop = new NotchSymbolButton(this);
    // Configured once, since its symbol and texts are the same for every status; the other two
    // buttons get theirs in setStatus.
    m_restart->configure(QStringLiteral("arrow.counterclockwise"), QStringLiteral("Start over…"),
                         QStringLiteral("Start over recording"));
    for (NotchSymbolButton* button : {m_pause, m_restart, m_stop})
        row->addWidget(button);
    // Each callback is moved into its own connection and tested at the click, because calling an
    // empty std::function throws.
    connect(m_pause, &QAbstractButton::clicked, this, [pause = std::move(pause)] {
        if (pause)
            pause();
    });
    connect(m_restart, &QAbstractButton::clicked, this, [restart = std::move(restart)] {
        if (restart)
            restart();
    });
    connect(m_stop, &QAbstractButton::clicked, this, [stop = std::move(stop)] {
        if (stop)
            stop();
    });
    // Gives the buttons their symbols, texts and visibility from the default status, before a
    // caller supplies the first one.
    setStatus(m_status);
}

void NotchRecordingControls::setStatus(const NotchRecordingStatus& status)
{
    m_status = status;
    m_label->setText(status.label);
    if (status.paused)
        m_pause->configure(QStringLiteral("play.fill"), QStringLiteral("Resume recording"),
                           QStringLiteral("Resume recording"));
    else
        m_pause->configure(QStringLiteral("pause.fill"), QStringLiteral("Pause recording"),
                           QStringLiteral("Pause recording"));
    const QString stop =
        status.canPause ? QStringLiteral("Stop and review recording") : QStringLiteral("Cancel recording");
    m_stop->configure(QStringLiteral("stop.fill"), stop, stop);
    m_pause->setVisible(status.canPause);
    m_restart->setVisible(status.canRestart);
    m_stop->setVisible(status.canStop);
    // The dot is no child widget, so a changed pause state shows only if the controls themselves
    // repaint.
    update();
}

void NotchRecordingControls::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_status.paused ? QColor(142, 142, 147) : QColor(255, 59, 48));
    const QMargins margins = layout()->contentsMargins();
    // Halving with 2.0 keeps the half pixel: a height of 31 puts the dot's top at 12.5.
    painter.drawEllipse(QRectF(margins.left(), (height() - dotSize) / 2.0, dotSize, dotSize));
}

} // namespace velmo

#include "moc_NotchRecordingControls.cpp"
