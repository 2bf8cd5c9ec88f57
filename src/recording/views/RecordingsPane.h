#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;

namespace velmo {

class RecordingController;
class RecordingSetupCard;
class RecordingTakePanel;
class RecordingButton;

// The Recordings section of the dashboard: the header, the "New recording" card or the take in
// progress, and the status line. The controller is asked for only when the page is first shown,
// so a dashboard that never shows recordings never makes it.
class RecordingsPane : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<RecordingController&()> controller;
        // Starts the cloud sign-in.
        std::function<void()> openAccount;
    };

    RecordingsPane(Actions actions, QWidget* parent = nullptr);
    ~RecordingsPane() override;

    // Reads the controller again; the page also does so on its own whenever the controller
    // publishes a change while the page is shown.
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void build();
    void appear();
    void leave();
    void askDiscard();
    void askRestart();

    Actions m_actions;
    RecordingController* m_controller = nullptr;
    QWidget* m_column = nullptr;
    RecordingButton* m_refresh = nullptr;
    RecordingButton* m_newRecording = nullptr;
    RecordingSetupCard* m_setup = nullptr;
    RecordingTakePanel* m_take = nullptr;
    QLabel* m_libraryError = nullptr;
    RecordingButton* m_libraryRetry = nullptr;
    QLabel* m_status = nullptr;
    QPointer<QWidget> m_restartSheet;
    bool m_shown = false;
};

} // namespace velmo
