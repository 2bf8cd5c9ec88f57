#pragma once

#include "NotchBottomCorners.h"

#include "notch/NotchChipScheme.h"
#include "notch/NotchController.h"

#include <QColor>
#include <QPainterPath>
#include <QWidget>

namespace velmo {

class NotchCameraButton;
class NotchEyesView;
class NotchRecordingControls;
class NotchReminderView;
class NotchTaskView;

// The strip's content: left of the housing the recording controls, the reminder or the first
// pinned task; the housing itself, black and clickable; right of it the second pinned task or
// the eyes. Sizes come from the presentation; the view lays them out, paints the backdrop with
// rounded bottom corners and turns clicks into the strip's actions. Its parts are made once
// and shown or hidden, so a click that changes what the strip shows never destroys the
// control that was clicked.
class NotchStripView : public QWidget {
    Q_OBJECT

public:
    static constexpr double cornerRadius = 8;

    NotchStripView(const NotchWindowContext& context, QWidget* parent = nullptr);

    NotchCameraButton* cameraArea() const { return m_camera; }
    NotchTaskView* firstTask() const { return m_firstTask; }
    NotchTaskView* secondTask() const { return m_secondTask; }
    NotchReminderView* reminderChip() const { return m_reminder; }
    NotchRecordingControls* recordingControls() const { return m_recording; }
    NotchEyesView* eyes() const { return m_eyes; }

    // The strip's row inside the view, at its unrounded position.
    QRectF rowRect() const;
    // The row's outline: what the window shows of itself.
    QPainterPath outline() const;
    // The colour behind the row; transparent where the desktop shows through, and black
    // where it would but cannot (no compositing manager).
    QColor backdrop() const;
    // The scheme the task chips use.
    NotchChipScheme taskScheme() const;

Q_SIGNALS:
    void outlineChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void relayout();
    static QRect pixelRect(double left, double top, double width, double height);

    AppStore& m_store;
    NotchPresentation& m_presentation;
    NotchStripActions m_actions;
    NotchBottomCorners m_corners{cornerRadius};

    NotchCameraButton* m_camera = nullptr;
    NotchTaskView* m_firstTask = nullptr;
    NotchTaskView* m_secondTask = nullptr;
    NotchReminderView* m_reminder = nullptr;
    NotchRecordingControls* m_recording = nullptr;
    NotchEyesView* m_eyes = nullptr;
    QPainterPath m_outline;
    std::function<bool()> m_desktopShowsThrough;
    // Whether the desktop shows through the backdrop, as of the last layout.
    bool m_showsThrough = false;
};

} // namespace velmo
