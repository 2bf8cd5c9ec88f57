#pragma once

#include "RecordingLocalModels.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QToolButton;

namespace velmo {

class RecordingButton;
class RecordingController;
class RecordingPlayerView;
class RecordingTitleField;

// The review of one take still on this computer, in the page's main place while the controller
// reviews it: back to the recordings, its title, its player (or why it cannot play, with what
// can be done), its state and the action that moves it on. It redraws from the controller's
// published state alone; what the buttons start, the controller settles and reports.
class RecordingLocalReview : public QWidget {
    Q_OBJECT
public:
    explicit RecordingLocalReview(RecordingController& controller, QWidget* parent = nullptr);
    void refresh();

    // What the page keeps under the review when it fits the player to its view: its margin.
    static constexpr int bottomRoom = 28;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The take under review: the pending take the controller reviews, none otherwise.
    std::optional<VelmoRecording> reviewed() const;
    RecordingLocalModel::State state() const;
    void primaryPressed();
    // Sizes the player so that it and its transport fit the page's view.
    void fitPlayer();

    RecordingController& m_controller;
    QToolButton* m_back = nullptr;
    RecordingTitleField* m_title = nullptr;
    QWidget* m_playerBox = nullptr;
    RecordingPlayerView* m_player = nullptr;
    QWidget* m_failure = nullptr;
    QLabel* m_error = nullptr;
    RecordingButton* m_prepare = nullptr;
    RecordingButton* m_showFiles = nullptr;
    QLabel* m_state = nullptr;
    QWidget* m_progress = nullptr;
    QLabel* m_progressText = nullptr;
    RecordingButton* m_editStudio = nullptr;
    RecordingButton* m_primary = nullptr;
    QWidget* m_actions = nullptr;
    QPointer<QWidget> m_viewport;
};

} // namespace velmo
