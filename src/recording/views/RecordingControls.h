#pragma once

#include "RecordingPageModels.h"

#include "ui/FocusableButton.h"

#include <QCheckBox>
#include <QCoroTask>
#include <QFrame>
#include <QPointer>

#include <functional>

class QLabel;
class QProgressBar;
class QScrollArea;
class QToolButton;

namespace velmo {

class RecordingActivity;
class RecordingController;
class RecordingPublication;
class RecordingSetup;
class RecordingTake;
class RecordingDevicePreview;
class UrlOpener;

// The recordings page's button: plain (a faint fill of the text colour) or prominent (filled
// with the text colour, its text inverted), normal or tall. The whole rounded shape, padding
// included, takes the click; disabled it is drawn at 0.38 opacity, pressed at 0.8.
class RecordingButton : public FocusableButton {
public:
    RecordingButton(const QString& text, const QString& symbol, bool prominent, bool tall, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // A small filled dot before the text (the start button's red).
    void setDot(const QColor& color) { m_dot = color; }
    // Drawn as a chooser row instead: `symbol`, the text from the leading edge (cut in the
    // middle when long) and a chevron at the trailing edge.
    void setChooser(const QString& symbol)
    {
        if (m_chooser && m_symbol == symbol)
            return;
        m_chooser = true;
        m_symbol = symbol;
        update();
    }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    bool m_prominent;
    bool m_tall;
    QColor m_dot;
    bool m_chooser = false;
};

// A device's on/off switch: a small pill with its knob, a check box to the keyboard and to
// screen readers, where its name says which device it switches.
class RecordingSwitch : public QCheckBox {
public:
    using QCheckBox::QCheckBox;
    QSize sizeHint() const override { return {28, 16}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint&) const override { return true; }
};

// The microphone's input level under the microphone row, as a thin bar.
class RecordingMicMeter : public QWidget {
public:
    explicit RecordingMicMeter(QWidget* parent = nullptr);
    // Follows `preview`'s level; none draws an empty bar.
    void setPreview(RecordingDevicePreview* preview);
    void setLevel(double level);
    // The word a screen reader says for the level.
    static QString levelDescription(double level);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<RecordingDevicePreview> m_preview;
    QMetaObject::Connection m_connection;
    double m_level = 0;
};

// The dark "New recording" card. It redraws from what it shows: the setup, what stands in a
// start's way, a publication still running and the account.
class RecordingSetupCard : public QFrame {
public:
    RecordingSetupCard(RecordingController& controller, UrlOpener& opener, QWidget* parent = nullptr);

    // Shown again after it was hidden, the card starts its preview.
    void setVisible(bool visible) override;
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    SetupModel::State state() const;
    // The card is shown again: its preview starts.
    void appear();
    // Applies the camera and microphone choice to the preview, unless a configuration runs.
    void configure();
    void runDeviceStep(QCoro::Task<> (RecordingSetup::*step)());
    void close();
    void chooseSource();
    void chooseDevice(bool camera);
    void showOptions();
    // Lists the cameras and microphones again: when the card appears and when a device menu
    // opens, not at every redraw (asking the devices and the sound server takes a while).
    void listDevices();

    RecordingController& m_controller;
    UrlOpener& m_opener;
    SetupModel m_model;
    std::vector<CaptureDevice> m_cameras;
    std::vector<CaptureDevice> m_microphones;
    QToolButton* m_options = nullptr;
    RecordingButton* m_source = nullptr;
    RecordingButton* m_cameraChooser = nullptr;
    RecordingButton* m_microphoneChooser = nullptr;
    QCheckBox* m_cameraSwitch = nullptr;
    QCheckBox* m_microphoneSwitch = nullptr;
    RecordingMicMeter* m_meter = nullptr;
    QWidget* m_progressRow = nullptr;
    QLabel* m_progress = nullptr;
    QLabel* m_error = nullptr;
    QLabel* m_hints = nullptr;
    RecordingButton* m_start = nullptr;
    // The failure the card last showed, to tell the same one shown again.
    quint64 m_errorRevision = 0;
};

// The take in progress: its phase, clock and controls, and what publishing shows of a take
// being finished. It redraws from the take, publishing and what stands in a restart's way.
class RecordingTakePanel : public QFrame {
public:
    struct Actions {
        // Asks whether to discard the take.
        // `asking` is the control the question stands beside.
        std::function<void(QWidget* asking)> discard;
    };
    RecordingTakePanel(RecordingTake& take, const RecordingPublication& publication, RecordingActivity& activity,
                       Actions actions, QWidget* parent = nullptr);
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    TakePanelModel::State state() const;

    RecordingTake& m_take;
    const RecordingPublication& m_publication;
    RecordingActivity& m_activity;
    Actions m_actions;
    QLabel* m_dot = nullptr;
    QLabel* m_badge = nullptr;
    QLabel* m_big = nullptr;
    QWidget* m_controls = nullptr;
    RecordingButton* m_pause = nullptr;
    RecordingButton* m_restart = nullptr;
    QToolButton* m_more = nullptr;
    QLabel* m_stopNote = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_savingNote = nullptr;
    RecordingButton* m_cancel = nullptr;
};

// Scrolls the page that holds `widget` so that all of it is in view, once the layout has
// placed it (a message that has just appeared): a user sees what the action they took said.
void scrollIntoView(QWidget* widget);
// Scrolls the page that holds both so that the band from the top of `top` to the bottom of
// `bottom` is in view, once laid out; a band taller than the view shows its top.
void scrollBandIntoView(QWidget* top, QWidget* bottom);

// The scroll area of the page that holds `widget`; none.
QScrollArea* pageScrollArea(const QWidget* widget);

} // namespace velmo
