#pragma once

#include "RecordingsPaneSlots.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>

class QLabel;
class QScrollArea;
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

    // The page's controls that Tab reaches now, in the order they are seen: top to bottom, and
    // leading to trailing along a row. Views made later (the take panel, a review) stand
    // where they are shown, not after every control made before them.
    QList<QWidget*> tabOrder() const;

    // The user opened the page (its button, its keys): the focus goes to the control they would
    // use first, unless it is on a control of the page already.
    void takeKeyboard();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // Tab and Shift+Tab follow tabOrder(); past either end they leave the page as before. A
    // control hidden or disabled under the focus hands it to the page shown now, never out of
    // the page.
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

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
    // The control the focus goes to when the page opens `id` in one of its places: the view's
    // own choice, else its first control; the library hands it to the first
    // row of the list below it when that list shows.
    QWidget* openingControl(const QString& id) const;
    // After a change of places, the focus that was in the page goes to the page that opened.
    void followPlaces(const QString& takeBefore, const QString& mainBefore);
    void settleFocusSoon();
    void settleFocus();
    // The page's questions, asked at the control that asked (the take panel's for a restart).
    void askDiscard(QWidget* asking);
    void askDelete(const CloudRecording& recording, QWidget* asking);
    void askDiscardLocal(const VelmoRecording& recording, QWidget* asking);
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
    QScrollArea* m_scroll = nullptr;
    QPointer<QWidget> m_restartSheet;
    bool m_shown = false;
    // A control of the page lost the focus by going away, and the page owes it a new one.
    bool m_focusHeld = false;
    bool m_settling = false;
    // The place opened last, which the focus goes to when it settles.
    QString m_opened;
    // That place is the main one, which changed from another view (not the page appearing).
    bool m_mainOpened = false;
    // A view's chosen first control that cannot act yet, and where the focus waits for it.
    QPointer<QWidget> m_awaitedControl;
    QPointer<QWidget> m_awaitedFrom;
    // A control that kept the focus when it was disabled under it.
    QPointer<QWidget> m_disabledUnderFocus;
    // The status line's sentence is new and kept in view until the user scrolls.
    bool m_statusPinned = false;
    // What the places show, by the names of RecordingsPaneSlots.
    QString m_takeShown;
    QString m_mainShown;
};

} // namespace velmo
