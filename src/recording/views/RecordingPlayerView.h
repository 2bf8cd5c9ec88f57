#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QSlider;
class QTimer;
class QToolButton;

namespace velmo {

class RecordingPlayer;

// Shows a player on a page: its newest picture, whole and centred on black (letter-boxed,
// never cropped or stretched), with the transport over the bottom of the picture: play and
// pause, the playhead, the time, and a full-screen toggle. The player, its item and its time
// are its owner's; the view never starts playing by itself.
//
// Given the same player again, nothing happens; given another, the one shown is paused first;
// when the view goes, the player it shows is paused and let go of. Full screen, the picture and
// its transport move into a frameless window over the whole screen; Escape brings them back.
class RecordingPlayerView : public QWidget {
    Q_OBJECT
public:
    explicit RecordingPlayerView(RecordingPlayer& player, QWidget* parent = nullptr);
    ~RecordingPlayerView() override;

    // The view is shown again with `player` (the same one or another).
    void setPlayer(RecordingPlayer& player);
    RecordingPlayer* player() const { return m_player; }

    // The first control of its transport (Play), where the focus goes when a page opens on it.
    QWidget* firstControl() const;

    bool isShowingFullScreen() const;
    void setShowingFullScreen(bool on);
    // Whether the transport lies over the picture: a page with play controls of its own (the
    // Studio's timeline) shows the picture alone, so that one preview has one set of controls.
    void setTransportVisible(bool visible);

    // The parts, for tests.
    QToolButton* playButton() const { return m_play; }
    QSlider* playhead() const { return m_playhead; }
    QLabel* timeLabel() const { return m_time; }
    QLabel* soundLine() const { return m_soundLine; }

    // How long the playhead waits between the seeks a drag asks for.
    static constexpr int dragSeekMilliseconds = 100;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Surface;

    void attach(RecordingPlayer* player);
    void detach();
    void refresh();
    void showTime(double seconds);
    void playheadMoved(int value);
    void seekTo(int value);
    void refreshSound();

    QPointer<RecordingPlayer> m_player;
    QList<QMetaObject::Connection> m_connections;
    // What is shown, in the view or in the full-screen window.
    QWidget* m_content = nullptr;
    Surface* m_surface = nullptr;
    QToolButton* m_play = nullptr;
    QSlider* m_playhead = nullptr;
    QLabel* m_time = nullptr;
    QLabel* m_soundLine = nullptr;
    QToolButton* m_fullScreen = nullptr;
    QWidget* m_window = nullptr;
    QTimer* m_dragSeeks = nullptr;
    std::optional<int> m_pendingSeek;
    // The playhead's value last sought, so that letting go where a press put it seeks once.
    std::optional<int> m_sought;
    bool m_settingPlayhead = false;
};

} // namespace velmo
