#pragma once

#include "StudioEdits.h"
#include "StudioPanelActions.h"

#include <QWidget>

#include <map>
#include <optional>

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;

namespace velmo {

class StudioTimeControls;
class ValueSlider;

// The Studio editor's "Highlights" tab: the picker of the draft's areas, "Add area" and
// "Remove", and for the selected area its "Effect", its times, "Select area on video", its
// position and size, and its strength. Built like the zoom panel: one edit of the draft per
// change, the selection and picking left to the page.
class StudioHighlightPanel : public QWidget {
public:
    StudioHighlightPanel(StudioDraftTarget& target, StudioPanelActions actions, QWidget* parent = nullptr);

    // Shows the draft as it is now, with `selected` the page's selected highlight.
    void refresh(const std::optional<QUuid>& selected);

    QComboBox* picker() const { return m_picker; }
    QPushButton* addButton() const { return m_add; }
    QPushButton* removeButton() const { return m_remove; }
    QLabel* hint() const { return m_hint; }
    QWidget* details() const { return m_details; }
    // The "Effect" choice and its rows, by value ("selection", "spotlight", "blur").
    QWidget* effect() const { return m_effect; }
    QAbstractButton* effectButton(const QString& value) const;
    StudioTimeControls* times() const { return m_times; }
    QPushButton* selectAreaButton() const { return m_selectArea; }
    QToolButton* positionToggle() const { return m_positionToggle; }
    ValueSlider* slider(StudioEdits::HighlightSlider slider) const { return m_sliders.at(slider); }

private:
    void addHighlight();
    void removeHighlight();
    void setKind(const QString& value);
    void moveSlider(StudioEdits::HighlightSlider slider, double v);

    StudioDraftTarget& m_target;
    StudioPanelActions m_actions;
    std::optional<QUuid> m_selected;
    QComboBox* m_picker = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_remove = nullptr;
    QLabel* m_hint = nullptr;
    QWidget* m_details = nullptr;
    QWidget* m_effect = nullptr;
    QButtonGroup* m_effectGroup = nullptr;
    StudioTimeControls* m_times = nullptr;
    QPushButton* m_selectArea = nullptr;
    QToolButton* m_positionToggle = nullptr;
    std::map<StudioEdits::HighlightSlider, ValueSlider*> m_sliders;
    bool m_refreshing = false;
};

} // namespace velmo
