/*
 * Draws the newest frame of a RecordingPlayer and turns transport input into play, pause and seek
 * calls. Player signals come in through attach(), which wires them to refresh(), showTime(),
 * refreshSound() and the surface; slider input goes out through seekTo(), at once with the handle
 * up and paced by a timer during a drag. m_settingPlayhead marks the slider changes the view makes
 * itself, so that playback time does not come back as a seek. Full screen moves the same surface
 * into a second window, and m_window being set is the whole full-screen state.
 */
#include "RecordingPlayerView.h"

#include "recording/RecordingPlayer.h"
#include "recording/VelmoRecording.h"
#include "ui/PointingSlider.h"
#include "ui/SymbolImage.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace velmo {

namespace {

constexpr int barHeight = 36;

QIcon symbol(const QString& name)
{
    return QIcon(SymbolImage::pixmap(name, QSize(16, 16), Qt::white, 2.0));
}

// Slider values are whole milliseconds: 0.0126 s gives 13, a negative time gives 0, and so does a
// NaN or infinite duration.
int milliseconds(double seconds)
{
    return std::isfinite(seconds) ? int(std::clamp(std::lround(seconds * 1000), 0L, long(INT_MAX))) : 0;
}

} // namespace

// The picture, whole and centred on black, with the transport lying over its bottom.
class RecordingPlayerView::Surface final : public QWidget {
public:
    explicit Surface(QWidget* parent) : QWidget(parent)
    {
        // paintEvent() covers the whole rectangle, so Qt need not erase it first; a paint that
        // left pixels out would show stale ones.
        setAttribute(Qt::WA_OpaquePaintEvent);
        bar = new QWidget(this);
        bar->setObjectName(QStringLiteral("playerTransport"));
        bar->setAutoFillBackground(true);
        QPalette shade = bar->palette();
        shade.setColor(QPalette::Window, QColor(0, 0, 0, 150));
        shade.setColor(QPalette::WindowText, Qt::white);
        bar->setPalette(shade);
    }

    void setFrame(const QImage& frame)
    {
        picture = frame;
        update();
    }

    // Where the picture goes: as large as fits, its proportions kept, centred.
    QRect pictureRect() const
    {
        if (picture.isNull())
            return {};
        // A 1920 by 1080 picture in an 800 by 600 surface becomes 800 by 450, placed 75 down,
        // which leaves equal black bands above and below.
        QSize fitted = picture.size().scaled(size(), Qt::KeepAspectRatio);
        return QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    }

    QWidget* bar = nullptr;
    QLabel* soundLine = nullptr;
    QImage picture;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        if (!picture.isNull()) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(pictureRect(), picture);
        }
    }
    void resizeEvent(QResizeEvent*) override
    {
        // No layout manages the bar and the sound line, so both are placed by hand on a resize.
        bar->setGeometry(0, height() - barHeight, width(), barHeight);
        if (soundLine) {
            // The text wraps, so its height depends on the width left between the 8-pixel margins;
            // the size hint is the least it gets.
            const int lineHeight = soundLine->heightForWidth(width() - 16);
            soundLine->setGeometry(8, 8, width() - 16, std::max(lineHeight, soundLine->sizeHint().height()));
        }
    }
};

RecordingPlayerView::RecordingPlayerView(RecordingPlayer& player, QWidget* parent) : QWidget(parent)
{
    setAccessibleName(QStringLiteral("Video"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_surface = new Surface(this);
    m_content = m_surface;
    layout->addWidget(m_surface);

    auto* transport = new QHBoxLayout(m_surface->bar);
    transport->setContentsMargins(8, 4, 8, 4);
    transport->setSpacing(8);
    m_play = new QToolButton(m_surface->bar);
    m_play->setAutoRaise(true);
    m_play->setIcon(symbol(QStringLiteral("play.fill")));
    m_play->setAccessibleName(QStringLiteral("Play"));
    m_play->setToolTip(QStringLiteral("Play"));
    // A press on the track puts the playhead there; keys keep their small and page steps.
    m_playhead = new PointingSlider(Qt::Horizontal, m_surface->bar);
    m_playhead->setAccessibleName(QStringLiteral("Video playhead"));
    m_playhead->setRange(0, 0);
    // In milliseconds: a single step moves 1 second, a page step 10.
    m_playhead->setSingleStep(1000);
    m_playhead->setPageStep(10000);
    m_time = new QLabel(m_surface->bar);
    m_fullScreen = new QToolButton(m_surface->bar);
    m_fullScreen->setAutoRaise(true);
    m_fullScreen->setIcon(symbol(QStringLiteral("arrow.up.left.and.arrow.down.right")));
    m_fullScreen->setCheckable(true);
    m_fullScreen->setAccessibleName(QStringLiteral("Full screen"));
    m_fullScreen->setToolTip(QStringLiteral("Full screen"));
    transport->addWidget(m_play);
    transport->addWidget(m_playhead, 1);
    transport->addWidget(m_time);
    transport->addWidget(m_fullScreen);

    // Over the top of the picture while the sound cannot be played.
    m_soundLine = new QLabel(RecordingPlayer::soundMissingText(), m_surface);
    m_soundLine->setTextFormat(Qt::PlainText);
    m_soundLine->setWordWrap(true);
    m_soundLine->setAutoFillBackground(true);
    m_soundLine->setContentsMargins(8, 4, 8, 4);
    m_soundLine->setPalette(m_surface->bar->palette());
    m_soundLine->hide();
    m_surface->soundLine = m_soundLine;

    // The first move of a drag seeks at once and starts this repeating timer; a tick then sends
    // only the newest value waiting. Moves at 0, 30 and 60 ms give seeks at 0 and 100 ms, and the
    // tick at 200 ms finds nothing and stops the timer.
    m_dragSeeks = new QTimer(this);
    m_dragSeeks->setInterval(dragSeekMilliseconds);
    connect(m_dragSeeks, &QTimer::timeout, this, [this] {
        if (m_pendingSeek)
            seekTo(*std::exchange(m_pendingSeek, std::nullopt));
        else
            m_dragSeeks->stop();
    });

    connect(m_play, &QToolButton::clicked, this, [this] {
        if (!m_player)
            return;
        if (m_player->isPlaying())
            m_player->pause();
        else
            m_player->play();
    });
    // Dragging seeks as it goes, at most every so often; letting go seeks exactly there.
    connect(m_playhead, &QSlider::sliderMoved, this, &RecordingPlayerView::playheadMoved);
    connect(m_playhead, &QSlider::sliderReleased, this, [this] {
        // Dropped first, so that an older drag position cannot be sought after the final one.
        m_dragSeeks->stop();
        m_pendingSeek.reset();
        if (m_sought != m_playhead->value())
            seekTo(m_playhead->value());
    });
    // The keyboard, a click on the groove and a screen reader's new value seek at once.
    connect(m_playhead, &QSlider::valueChanged, this, [this](int value) {
        // Skips the values written by refresh() and showTime(), and those of a drag, which
        // playheadMoved() handles; otherwise a drag would seek on every step and bypass the timer.
        if (!m_settingPlayhead && !m_playhead->isSliderDown())
            seekTo(value);
    });
    connect(m_fullScreen, &QToolButton::toggled, this, &RecordingPlayerView::setShowingFullScreen);

    // Last, because it refreshes the widgets made above.
    attach(&player);
}

QWidget* RecordingPlayerView::firstControl() const
{
    return m_play;
}

RecordingPlayerView::~RecordingPlayerView()
{
    // The full-screen window has no parent and would outlive the view, so the surface is brought
    // home first.
    setShowingFullScreen(false);
    // Leaving the page pauses what was playing; the player stays its owner's.
    if (m_player)
        m_player->pause();
    detach();
}

void RecordingPlayerView::setPlayer(RecordingPlayer& player)
{
    if (m_player == &player)
        return;
    if (m_player)
        m_player->pause();
    detach();
    attach(&player);
}

void RecordingPlayerView::attach(RecordingPlayer* player)
{
    // The list of connections is replaced here, so detach() must have run for an earlier player,
    // or its signals would go on reaching the view.
    m_player = player;
    m_connections = {
        connect(player, &RecordingPlayer::statusChanged, this, &RecordingPlayerView::refresh),
        connect(player, &RecordingPlayer::playingChanged, this, &RecordingPlayerView::refresh),
        connect(player, &RecordingPlayer::timeChanged, this, &RecordingPlayerView::showTime),
        connect(player, &RecordingPlayer::frameReady, m_surface, &Surface::setFrame),
        connect(player, &RecordingPlayer::soundMissingChanged, this, &RecordingPlayerView::refreshSound),
    };
    // The signals tell only of later changes, so the present state is read once.
    m_surface->setFrame(player->frame());
    refresh();
    refreshSound();
}

void RecordingPlayerView::detach()
{
    for (const QMetaObject::Connection& connection : std::exchange(m_connections, {}))
        disconnect(connection);
    m_player = nullptr;
}

void RecordingPlayerView::refresh()
{
    const bool ready = m_player && m_player->status() == RecordingPlayer::Status::ready;
    const bool playing = m_player && m_player->isPlaying();
    m_play->setEnabled(ready);
    m_playhead->setEnabled(ready);
    const QString action = playing ? QStringLiteral("Pause") : QStringLiteral("Play");
    // The accessible name doubles as the record of what the button shows, so the icon is made
    // again only when the action changes.
    if (m_play->accessibleName() != action) {
        m_play->setAccessibleName(action);
        m_play->setToolTip(action);
        m_play->setIcon(symbol(playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill")));
    }
    // A shrinking range pulls the value in: at 5000, a range of 0 to 0 makes it 0, and without the
    // flag that change would seek to the start.
    m_settingPlayhead = true;
    m_playhead->setRange(0, ready ? milliseconds(m_player->duration()) : 0);
    m_settingPlayhead = false;
    // After the range, since the slider clamps a new value to it.
    showTime(m_player ? m_player->currentTime() : 0);
}

void RecordingPlayerView::showTime(double seconds)
{
    const double duration = m_player ? m_player->duration() : 0;
    m_time->setText(VelmoRecording::clock(seconds) + QStringLiteral(" / ") + VelmoRecording::clock(duration));
    if (m_playhead->isSliderDown())
        return;
    m_settingPlayhead = true;
    m_playhead->setValue(milliseconds(seconds));
    m_settingPlayhead = false;
}

void RecordingPlayerView::refreshSound()
{
    const bool missing = m_player && m_player->isSoundMissing();
    // isHidden() reads the label's own flag, so the test also holds while the whole view is off
    // screen.
    if (m_soundLine->isHidden() != !missing) {
        m_soundLine->setVisible(missing);
        m_soundLine->raise();
        // Runs the surface's resizeEvent() at once, to size the label without waiting for a real
        // resize.
        QResizeEvent placed(m_surface->size(), m_surface->size());
        QCoreApplication::sendEvent(m_surface, &placed);
    }
}

void RecordingPlayerView::setTransportVisible(bool visible)
{
    m_surface->bar->setVisible(visible);
}

void RecordingPlayerView::playheadMoved(int value)
{
    // The time follows the handle while it is dragged; the picture comes as each seek lands.
    if (m_player)
        m_time->setText(VelmoRecording::clock(value / 1000.0) + QStringLiteral(" / ")
                        + VelmoRecording::clock(m_player->duration()));
    if (m_dragSeeks->isActive()) {
        m_pendingSeek = value;
        return;
    }
    seekTo(value);
    m_dragSeeks->start();
}

void RecordingPlayerView::seekTo(int value)
{
    m_sought = value;
    if (m_player)
        m_player->seek(value / 1000.0);
}

bool RecordingPlayerView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_window)
        return QWidget::eventFilter(watched, event);
    // Escape, wherever the focus is in the window (no control there takes it), leaves.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        setShowingFullScreen(false);
        return true;
    }
    // The window manager closed the full-screen window: the picture comes back.
    if (event->type() == QEvent::Close) {
        // The window is taken down a turn later, outside the delivery of its own close event; with
        // the view as context, the call is dropped if the view goes first.
        event->ignore();
        QTimer::singleShot(0, this, [this] { setShowingFullScreen(false); });
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool RecordingPlayerView::isShowingFullScreen() const
{
    return m_window != nullptr;
}

void RecordingPlayerView::setShowingFullScreen(bool on)
{
    if (on == isShowingFullScreen())
        return;
    if (on) {
        m_window = new QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint);
        m_window->setWindowTitle(window()->windowTitle());
        m_window->setAccessibleName(QStringLiteral("Full-screen video"));
        auto* layout = new QVBoxLayout(m_window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_content);
        m_window->installEventFilter(this);
        // Placed on the page's screen before it goes full screen, so that it opens where the user
        // is looking.
        if (QScreen* screen = this->screen())
            m_window->setGeometry(screen->geometry());
        m_window->showFullScreen();
        m_window->activateWindow();
    } else {
        // Moved back before the window is deleted, which would take its children with it.
        layout()->addWidget(m_content);
        // A change of parent hides a widget.
        m_content->show();
        QWidget* window = std::exchange(m_window, nullptr);
        window->removeEventFilter(this);
        window->hide();
        // Deferred, because Escape leads here from inside the window's own event delivery.
        window->deleteLater();
    }
    // Unblocked, setChecked() could emit toggled() and call this method again.
    const QSignalBlocker quiet(m_fullScreen);
    m_fullScreen->setChecked(on);
    const QString name = on ? QStringLiteral("Exit full screen") : QStringLiteral("Full screen");
    m_fullScreen->setAccessibleName(name);
    m_fullScreen->setToolTip(name);
}

} // namespace velmo

#include "moc_RecordingPlayerView.cpp"
