#pragma once

#include "StudioEdits.h"
#include "StudioPanelActions.h"

#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;

namespace velmo {

class StudioTimeControls;
class ValueSlider;

// The Studio editor's "Zoom" tab: the picker of the draft's zooms, "Add zoom" and "Remove", and
// for the selected zoom its times, its strength, "Choose focus on video" and its position.
// Every change is one edit of the draft through `target`; the selection and picking belong to
// the page, reached through `actions`. It keeps the widgets it built and refreshes their values,
// so a slider being dragged stays under the pointer.
class StudioZoomPanel : public QWidget {
public:
    StudioZoomPanel(StudioDraftTarget& target, StudioPanelActions actions, QWidget* parent = nullptr);

    // Shows the draft as it is now, with `selected` the page's selected zoom.
    void refresh(const std::optional<QUuid>& selected);

    QComboBox* picker() const { return m_picker; }
    QPushButton* addButton() const { return m_add; }
    QPushButton* removeButton() const { return m_remove; }
    QLabel* hint() const { return m_hint; }
    QWidget* details() const { return m_details; }
    StudioTimeControls* times() const { return m_times; }
    ValueSlider* strength() const { return m_strength; }
    QPushButton* chooseFocusButton() const { return m_chooseFocus; }
    QToolButton* positionToggle() const { return m_positionToggle; }
    ValueSlider* horizontal() const { return m_horizontal; }
    ValueSlider* vertical() const { return m_vertical; }

private:
    void addZoom();
    void removeZoom();
    void moveSlider(StudioEdits::ZoomSlider slider, double v);
    void edited();

    StudioDraftTarget& m_target;
    StudioPanelActions m_actions;
    std::optional<QUuid> m_selected;
    QComboBox* m_picker = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_remove = nullptr;
    QLabel* m_hint = nullptr;
    QWidget* m_details = nullptr;
    StudioTimeControls* m_times = nullptr;
    ValueSlider* m_strength = nullptr;
    QPushButton* m_chooseFocus = nullptr;
    QToolButton* m_positionToggle = nullptr;
    ValueSlider* m_horizontal = nullptr;
    ValueSlider* m_vertical = nullptr;
};

} // namespace velmo
