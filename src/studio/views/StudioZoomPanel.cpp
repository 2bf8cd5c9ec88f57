/*
 * Connects the shared item panel to the zooms of a draft. The constructor builds the controls; the
 * overrides then list, find, add, change and remove zooms through StudioEdits, with the panel's
 * target and selection. An edit runs from a slider's `moved` into setZoomSlider, and the draft's
 * values come back to the controls through showSelected, which raises no `moved` of its own.
 */
#include "StudioZoomPanel.h"

#include "StudioTimeControls.h"
#include "ValueSlider.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace velmo {

using StudioEdits::ZoomSlider;

StudioZoomPanel::StudioZoomPanel(StudioDraftTarget& target, StudioPanelActions actions, QWidget* parent)
    : StudioItemPanel(target, std::move(actions),
                      {QStringLiteral("Zoom"), QStringLiteral("Choose a zoom"), QStringLiteral("Add zoom"),
                       QStringLiteral("Select a zoom on the timeline or add one at the playhead. Position controls "
                                      "use the original frame."),
                       QStringLiteral("zoom")},
                      parent)
{
    addTimes();
    m_strength = new ValueSlider(StudioEdits::label(ZoomSlider::strength), details());
    detailsColumn()->addWidget(m_strength);
    m_chooseFocus = pickingButton(QStringLiteral("Choose focus on video"));
    detailsColumn()->addWidget(m_chooseFocus, 0, Qt::AlignLeft);
    const std::vector<ValueSlider*> position =
        addPositionSliders(QStringLiteral("Position"),
                           {StudioEdits::label(ZoomSlider::horizontal), StudioEdits::label(ZoomSlider::vertical)});
    // The sliders are taken in the order of the labels passed above, so the two lists must change
    // together.
    m_horizontal = position[0];
    m_vertical = position[1];

    // The init capture gives each connection its own copy of the enum value; the loop's binding is
    // gone by the time a slider moves.
    for (const auto& [control, slider] :
         {std::pair{m_strength, ZoomSlider::strength}, std::pair{m_horizontal, ZoomSlider::horizontal},
          std::pair{m_vertical, ZoomSlider::vertical}})
        connect(control, &ValueSlider::moved, this, [this, slider = slider](double v) {
            edit([&] { StudioEdits::setZoomSlider(this->target(), selected(), slider, v); });
        });

    // Comes last, since showSelected writes to the controls built above.
    refresh(std::nullopt);
}

std::vector<std::pair<QString, QUuid>> StudioZoomPanel::rows(const RecordingStudioProject& draft) const
{
    return rowsOf(draft.zooms, &StudioEdits::zoomRow);
}

bool StudioZoomPanel::holds(const RecordingStudioProject& draft, const std::optional<QUuid>& id) const
{
    return StudioEdits::findZoom(draft, id) != nullptr;
}

void StudioZoomPanel::showSelected(const RecordingStudioProject& draft)
{
    // Dereferenced unchecked: the selection must be a zoom that holds() finds in this same draft.
    const RecordingStudioZoom& zoom = *StudioEdits::findZoom(draft, selected());
    times()->setTimes({zoom.start, zoom.end}, draft.duration);
    for (const auto& [control, slider] :
         {std::pair{m_strength, ZoomSlider::strength}, std::pair{m_horizontal, ZoomSlider::horizontal},
          std::pair{m_vertical, ZoomSlider::vertical}}) {
        const StudioEdits::SliderRange range = StudioEdits::range(slider);
        // The range goes first because setValue clamps to the one in force: with 0 to 1 still set,
        // a value of 2 would show as 1.
        control->setRange(range.lower, range.upper);
        control->setValue(StudioEdits::value(slider, zoom), StudioEdits::valueText(slider, zoom));
    }
}

std::optional<QUuid> StudioZoomPanel::addAt(double playhead, const std::function<void(double)>& seek)
{
    const auto added = StudioEdits::addZoom(target(), playhead, seek);
    return added ? std::optional(added->id) : std::nullopt;
}

void StudioZoomPanel::removeSelected()
{
    StudioEdits::removeZoom(target(), selected());
}

void StudioZoomPanel::setTimes(const StudioEdits::TimeRange& range)
{
    // Both ends change within one update, so the edit is never split into a new start with an old
    // end.
    StudioEdits::updateZoom(target(), selected(), [&](RecordingStudioZoom& zoom) {
        zoom.start = range.start;
        zoom.end = range.end;
    });
}

} // namespace velmo
