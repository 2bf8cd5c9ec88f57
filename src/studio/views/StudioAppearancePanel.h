#pragma once

#include "StudioEdits.h"

#include <QWidget>

#include <map>

class QAbstractButton;
class QLabel;

namespace velmo {

class ValueSlider;

// The Studio editor's "Appearance" tab: the switches of the draft's style and the cursor group.
// Each switch flip and each move of "Cursor size" is one edit of the draft through `target`.
// The cursor group stays visible but disabled for a take whose cursor was recorded into its video
// and for a camera-only take; "Smooth cursor movement" and "Cursor size" only while the cursor
// shows, "Highlight clicks" whatever it does.
class StudioAppearancePanel : public QWidget {
public:
    // The style's switches, in the order they are shown.
    enum class Switch { frame, autoZoom, highlightTextSelections, motionBlur, cursor, smoothCursor, clickHighlights };
    static QString title(Switch which);
    // What a switch shows of a style; "Highlight text selections" is on when never chosen.
    static bool isOn(Switch which, const RecordingStudioStyle& style);
    static void set(Switch which, RecordingStudioStyle& style, bool on);

    explicit StudioAppearancePanel(StudioDraftTarget& target, QWidget* parent = nullptr);

    // Shows the draft's style as it is now; without a draft every switch shows off.
    void refresh();

    QAbstractButton* toggle(Switch which) const { return m_switches.at(which); }
    ValueSlider* cursorSize() const { return m_cursorSize; }
    QWidget* cursorGroup() const { return m_cursorGroup; }
    QLabel* embeddedNote() const { return m_embeddedNote; }
    QLabel* cameraOnlyNote() const { return m_cameraOnlyNote; }
    QLabel* cameraNote() const { return m_cameraNote; }

private:
    void flip(Switch which, bool on);

    StudioDraftTarget& m_target;
    std::map<Switch, QAbstractButton*> m_switches;
    QWidget* m_cursorGroup = nullptr;
    ValueSlider* m_cursorSize = nullptr;
    QLabel* m_embeddedNote = nullptr;
    QLabel* m_cameraOnlyNote = nullptr;
    QLabel* m_cameraNote = nullptr;
    bool m_refreshing = false;
};

} // namespace velmo
