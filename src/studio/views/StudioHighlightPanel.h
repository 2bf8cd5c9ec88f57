#pragma once

#include "StudioItemPanel.h"

#include <map>

class QAbstractButton;
class QButtonGroup;
class QPushButton;

namespace velmo {

// The Studio editor's "Highlights" tab: the picker of the draft's areas, "Add area" and
// "Remove", and for the selected area its "Effect", its times, "Select area on video", its
// position and size, and its strength.
class StudioHighlightPanel : public StudioItemPanel {
public:
    StudioHighlightPanel(StudioDraftTarget& target, StudioPanelActions actions, QWidget* parent = nullptr);

    // The "Effect" choice and its rows, by value ("selection", "spotlight", "blur").
    QWidget* effect() const { return m_effect; }
    QAbstractButton* effectButton(const QString& value) const;
    QPushButton* selectAreaButton() const { return m_selectArea; }
    ValueSlider* slider(StudioEdits::HighlightSlider slider) const { return m_sliders.at(slider); }

private:
    std::vector<std::pair<QString, QUuid>> rows(const RecordingStudioProject& draft) const override;
    bool holds(const RecordingStudioProject& draft, const std::optional<QUuid>& id) const override;
    void showSelected(const RecordingStudioProject& draft) override;
    std::optional<QUuid> addAt(double playhead, const std::function<void(double)>& seek) override;
    void removeSelected() override;
    void setTimes(const StudioEdits::TimeRange& range) override;

    QWidget* m_effect = nullptr;
    QButtonGroup* m_effectGroup = nullptr;
    QPushButton* m_selectArea = nullptr;
    std::map<StudioEdits::HighlightSlider, ValueSlider*> m_sliders;
    bool m_refreshing = false;
};

} // namespace velmo
