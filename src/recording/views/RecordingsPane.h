#pragma once

#include "RecordingsPaneSlots.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>

class QLabel;
class QVBoxLayout;

namespace velmo {

class RecordingController;
class RecordingButton;
class UrlOpener;

// The Recordings section of the dashboard: the header, the take in progress or the "New
// recording" card above the main place (the Studio, a review, a cloud recording or the
// library), the library's failure and the status line. The views of the places come from the
// registered slots; each view redraws from the parts of the controller it shows, so a progress
// tick redraws the take panel alone. The controller is asked for only when the page is first
// shown, so a dashboard that never shows recordings never makes it.
class RecordingsPane : public QWidget {
    Q_OBJECT
public:
    struct Services {
        std::function<RecordingController&()> controller;
        // The views of the page's places.
        const RecordingsPaneSlots* slots = nullptr;
        // Where addresses open.
        UrlOpener* opener = nullptr;
    };

    RecordingsPane(Services services, QWidget* parent = nullptr);
    ~RecordingsPane() override;

    // The view shown in a place, made when the place was first shown; none otherwise.
    QWidget* slotView(const QString& id) const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void build();
    void appear();
    void leave();
    void refreshHeader();
    void refreshPlaces();
    void refreshLibraryError();
    void refreshStatus();
    // Shows the view of `id` in `place` (made on first use) and hides the place's others.
    void showIn(QVBoxLayout* place, const QString& id, Qt::Alignment alignment = {});
    void askDiscard();
    void askDelete(const CloudRecording& recording);
    void askDiscardLocal(const VelmoRecording& recording);
    void askRestart();

    Services m_services;
    RecordingController* m_controller = nullptr;
    RecordingButton* m_refresh = nullptr;
    RecordingButton* m_newRecording = nullptr;
    QVBoxLayout* m_takePlace = nullptr;
    QVBoxLayout* m_mainPlace = nullptr;
    QVBoxLayout* m_localPlace = nullptr;
    std::map<QString, QWidget*> m_views;
    QLabel* m_libraryError = nullptr;
    RecordingButton* m_libraryRetry = nullptr;
    QLabel* m_status = nullptr;
    QPointer<QWidget> m_restartSheet;
    bool m_shown = false;
};

} // namespace velmo
