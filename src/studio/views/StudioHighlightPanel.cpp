/*
 * Builds the controls for one highlight on top of StudioItemPanel: the effect choice, the times,
 * the button for picking an area, and the sliders. User input goes through edit into the
 * StudioEdits functions, with the draft target and the selected id, while showSelected carries the
 * draft's values back into the controls. The effect buttons signal in both directions, so
 * m_refreshing tells a refresh from a choice.
 */
#include "StudioHighlightPanel.h"

#include "StudioTimeControls.h"
#include "ValueSlider.h"

#include "ui/SettingsControls.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmo {

using StudioEdits::HighlightSlider;

StudioHighlightPanel::StudioHighlightPanel(StudioDraftTarget& target, StudioPanelActions actions, QWidget* parent)
    : StudioItemPanel(target, std::move(actions),
                      {QStringLiteral("Area"), QStringLiteral("Choose an area"), QStringLiteral("Add area"),
                       QStringLiteral("Spotlight an important area or blur sensitive details for a chosen time range."),
                       QStringLiteral("highlight")},
                      parent)
{
    // A segmented choice: one checkable button per effect, exactly one of them on.
    m_effect = new QWidget(details());
    m_effect->setAccessibleName(QStringLiteral("Effect"));
    auto* segments = new QHBoxLayout(m_effect);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    m_effectGroup = new QButtonGroup(m_effect);
    m_effectGroup->setExclusive(true);
    for (const StudioEdits::EffectRow& row : StudioEdits::effectRows()) {
        auto* segment = SettingsControls::button(row.title, m_effect);
        segment->setCheckable(true);
        // The button carries its effect's value, which the toggle handler and effectButton read
        // back, so neither depends on the visible title.
        segment->setProperty("effectValue", row.value);
        m_effectGroup->addButton(segment);
        segments->addWidget(segment, 1);
    }
    detailsColumn()->addWidget(m_effect);

    addTimes();
    m_selectArea = pickingButton(QStringLiteral("Select area on video"));
    detailsColumn()->addWidget(m_selectArea, 0, Qt::AlignLeft);

    // The order counts: labels and returned sliders are matched to this array by index, so
    // addPositionSliders must give one slider per label in the same order.
    const HighlightSlider position[] = {HighlightSlider::left, HighlightSlider::bottom, HighlightSlider::width,
                                        HighlightSlider::height};
    QStringList labels;
    // These four labels are the same for each kind, so the spotlight passed here has no effect on
    // them.
    for (HighlightSlider slider : position)
        labels << StudioEdits::label(slider, RecordingStudioHighlight::Kind::spotlight);
    const std::vector<ValueSlider*> controls = addPositionSliders(QStringLiteral("Position and size"), labels);
    for (size_t i = 0; i < controls.size(); ++i)
        m_sliders[position[i]] = controls[i];
    // This label does depend on the kind; the spotlight's wording stands until showSelected puts
    // in that of the selected highlight.
    m_sliders[HighlightSlider::strength] = new ValueSlider(
        StudioEdits::label(HighlightSlider::strength, RecordingStudioHighlight::Kind::spotlight), details());
    detailsColumn()->addWidget(m_sliders[HighlightSlider::strength]);

    // On the state, not the click: a key and a screen reader's Toggle choose an effect too.
    connect(m_effectGroup, &QButtonGroup::buttonToggled, this, [this](QAbstractButton* button, bool on) {
        // One choice toggles two buttons, the old one off and the new one on, and only the second
        // is an edit. Without the m_refreshing test, showing another highlight would store its
        // kind again and mark an automatic one manual.
        if (!on || m_refreshing)
            return;
        const QString value = button->property("effectValue").toString();
        edit([&] { StudioEdits::setHighlightKind(this->target(), selected(), value); });
    });
    // Runs once the strength slider has joined the map, so it is connected too. Each handler
    // copies its key and does not refer to the loop variable.
    for (const auto& [slider, control] : m_sliders)
        connect(control, &ValueSlider::moved, this, [this, slider = slider](double v) {
            edit([&] { StudioEdits::setHighlightSlider(this->target(), selected(), slider, v); });
        });

    // Comes last, when the controls that showSelected reads and sets have been created.
    refresh(std::nullopt);
}

QAbstractButton* StudioHighlightPanel::effectButton(const QString& value) const
{
    for (QAbstractButton* button : m_effectGroup->buttons())
        if (button->property("effectValue").toString() == value)
            return button;
    return nullptr;
}

std::vector<std::pair<QString, QUuid>> StudioHighlightPanel::rows(const RecordingStudioProject& draft) const
{
    return rowsOf(draft.highlights, &StudioEdits::highlightRow);
}

bool StudioHighlightPanel::holds(const RecordingStudioProject& draft, const std::optional<QUuid>& id) const
{
    return StudioEdits::findHighlight(draft, id) != nullptr;
}

void StudioHighlightPanel::showSelected(const RecordingStudioProject& draft)
{
    // The selected id must be in this draft, because the lookup's result is dereferenced at once;
    // holds makes the same lookup as a test.
    const RecordingStudioHighlight& highlight = *StudioEdits::findHighlight(draft, selected());
    m_refreshing = true;
    if (QAbstractButton* button = effectButton(StudioEdits::kindValue(highlight.kind)))
        button->setChecked(true);
    m_refreshing = false;
    times()->setTimes({highlight.start, highlight.end}, draft.duration);
    // Each slider's range is set again, not only that of the one moved, since they depend on one
    // another: widening the area from 0.5 to 0.7 lowers the upper end of "Left" from 0.5 to 0.3.
    for (const auto& [slider, control] : m_sliders) {
        control->setLabel(StudioEdits::label(slider, highlight.kind));
        const StudioEdits::SliderRange range = StudioEdits::range(slider, highlight);
        control->setRange(range.lower, range.upper);
        control->setValue(StudioEdits::value(slider, highlight), StudioEdits::valueText(slider, highlight));
    }
}

std::optional<QUuid> StudioHighlightPanel::addAt(double playhead, const std::function<void(double)>&)
{
    return StudioEdits::addHighlight(target(), playhead);
}

void StudioHighlightPanel::removeSelected()
{
    StudioEdits::removeHighlight(target(), selected());
}

void StudioHighlightPanel::setTimes(const StudioEdits::TimeRange& range)
{
    // Both ends go into one edit, so the draft is never stored with only one of them changed.
    StudioEdits::updateHighlight(target(), selected(), [&](RecordingStudioHighlight& h) {
        h.start = range.start;
        h.end = range.end;
    });
}

} // namespace velmo
