#pragma once

#include "StudioItemPanel.h"

class QPushButton;

namespace velmo {

// The Studio editor's "Zoom" tab: the picker of the draft's zooms, "Add zoom" and "Remove", and
// for the selected zoom its times, its strength, "Choose focus on video" and its position.
class StudioZoomPanel : public StudioItemPanel {
public:
    StudioZoomPanel(StudioDraftTarget& target, StudioPanelActions actions, QWidget* parent = nullptr);

    ValueSlider* strength() const { return m_strength; }
    QPushButton* chooseFocusButton() const { return m_chooseFocus; }
    ValueSlider* horizontal() const { return m_horizontal; }
    ValueSlider* vertical() const { return m_vertical; }

private:
    std::vector<std::pair<QString, QUuid>> rows(const RecordingStudioProject& draft) const override;
    bool holds(const RecordingStudioProject& draft, const std::optional<QUuid>& id) const override;
    void showSelected(const RecordingStudioProject& draft) override;
    std::optional<QUuid> addAt(double playhead, const std::function<void(double)>& seek) override;
    void removeSelected() override;
    void setTimes(const StudioEdits::TimeRange& range) override;

    ValueSlider* m_strength = nullptr;
    QPushButton* m_chooseFocus = nullptr;
    ValueSlider* m_horizontal = nullptr;
    ValueSlider* m_vertical = nullptr;
};

} // namespace velmo
