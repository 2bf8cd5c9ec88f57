/*
 * Builds the form that edits one zoom of the draft at a time. Time and slider changes go through
 * StudioEdits to m_target and end in edited, which reloads the widgets from the draft. Adding and
 * removing instead finish by asking the page, through m_actions, for a new selection and picking
 * mode. The stored selection changes only when refresh is called with another id, so a choice in
 * the picker has to come back from the page before the details follow it.
 */
#include "StudioZoomPanel.h"

#include "StudioPanelParts.h"
#include "StudioTimeControls.h"
#include "ValueSlider.h"

#include "ui/SettingsControls.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace velmo {

using StudioEdits::ZoomSlider;

// Holds `target` by reference for the panel's whole life, and reads its draft during construction
// through the closing refresh. Unset callbacks in `actions` are allowed, since calls made here are
// tested first.
StudioZoomPanel::StudioZoomPanel(StudioDraftTarget& target, StudioPanelActions actions, QWidget* parent)
    : QWidget(parent)
    , m_target(target)
    , m_actions(std::move(actions))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    auto* header = new QVBoxLayout;
    header->setSpacing(10);
    m_picker = new QComboBox(this);
    m_picker->setAccessibleName(QStringLiteral("Zoom"));
    m_picker->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    header->addWidget(m_picker);
    auto* buttons = new QHBoxLayout;
    m_add = SettingsControls::button(QStringLiteral("Add zoom"), this);
    m_remove = SettingsControls::button(QStringLiteral("Remove"), this);
    buttons->addWidget(m_add);
    buttons->addWidget(m_remove);
    buttons->addStretch(1);
    header->addLayout(buttons);
    column->addLayout(header);

    m_hint = SettingsControls::text(
        QStringLiteral("Select a zoom on the timeline or add one at the playhead. Position controls use the "
                       "original frame."),
        12, this, QFont::Normal, true);
    column->addWidget(m_hint);

    // Groups the controls that make sense only with a zoom, so that hiding this one widget hides
    // them all.
    m_details = new QWidget(this);
    auto* details = new QVBoxLayout(m_details);
    details->setContentsMargins(0, 0, 0, 0);
    details->setSpacing(14);
    m_times = new StudioTimeControls(m_details);
    details->addWidget(m_times);
    // Zoom slider labels depend on the slider alone, so they are set once here and refresh leaves
    // them as they are.
    m_strength = new ValueSlider(StudioEdits::label(ZoomSlider::strength), m_details);
    details->addWidget(m_strength);
    m_chooseFocus = SettingsControls::button(QStringLiteral("Choose focus on video"), m_details);
    details->addWidget(m_chooseFocus, 0, Qt::AlignLeft);
    auto* position = new QWidget(m_details);
    auto* positionColumn = new QVBoxLayout(position);
    positionColumn->setContentsMargins(0, 10, 0, 0);
    positionColumn->setSpacing(12);
    m_horizontal = new ValueSlider(StudioEdits::label(ZoomSlider::horizontal), position);
    m_vertical = new ValueSlider(StudioEdits::label(ZoomSlider::vertical), position);
    positionColumn->addWidget(m_horizontal);
    positionColumn->addWidget(m_vertical);
    // The toggle gets the `position` widget it belongs to, so that widget and its two sliders must
    // exist before this call.
    m_positionToggle = StudioPanelParts::disclosure(QStringLiteral("Position"), position, m_details);
    details->addWidget(m_positionToggle, 0, Qt::AlignLeft);
    details->addWidget(position);
    column->addWidget(m_details);
    column->addStretch(1);

    connect(m_picker, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Working from a copy means that the callback survives even if selecting a zoom destroys
        // this panel.
        const StudioPanelActions actions = m_actions;
        if (actions.select)
            actions.select(StudioPanelParts::pickedID(m_picker, index));
    });
    connect(m_add, &QPushButton::clicked, this, [this] { addZoom(); });
    connect(m_remove, &QPushButton::clicked, this, [this] { removeZoom(); });
    connect(m_chooseFocus, &QPushButton::clicked, this, [this] {
        // Pauses first, so that the focus is chosen on a still picture.
        const StudioPanelActions actions = m_actions;
        if (actions.pausePlayer)
            actions.pausePlayer();
        if (actions.setPicking)
            actions.setPicking(QStringLiteral("zoom"));
    });
    m_times->onChange = [this](const StudioEdits::TimeRange& range) {
        // The edit can reach code that deletes the panel. The QPointer then turns null and edited
        // is skipped.
        QPointer<StudioZoomPanel> self(this);
        // Both ends are written in one edit. A change from 2–5 to 3–6 is thus one step for the
        // draft, with no 3–5 in between.
        StudioEdits::updateZoom(m_target, m_selected, [&](RecordingStudioZoom& zoom) {
            zoom.start = range.start;
            zoom.end = range.end;
        });
        if (self)
            edited();
    };
    connect(m_strength, &ValueSlider::moved, this, [this](double v) { moveSlider(ZoomSlider::strength, v); });
    connect(m_horizontal, &ValueSlider::moved, this, [this](double v) { moveSlider(ZoomSlider::horizontal, v); });
    connect(m_vertical, &ValueSlider::moved, this, [this](double v) { moveSlider(ZoomSlider::vertical, v); });

    // Puts the finished widgets into their empty state; it must follow their creation, as refresh
    // uses them without null checks.
    refresh(std::nullopt);
}

// Loads the picker and, if the id is found in the draft, the details. "Remove" follows the
// presence of a selection, while hint and details follow the lookup, so exactly one of those two
// is set visible.
void StudioZoomPanel::refresh(const std::optional<QUuid>& selected)
{
    m_selected = selected;
    const RecordingStudioProject* draft = m_target.draft();
    std::vector<std::pair<QString, QUuid>> rows;
    if (draft)
        for (int i = 0; i < int(draft->zooms.size()); ++i)
            rows.emplace_back(StudioEdits::zoomRow(i, draft->zooms[size_t(i)]), draft->zooms[size_t(i)].id);
    StudioPanelParts::syncPicker(m_picker, QStringLiteral("Choose a zoom"), rows, selected);
    m_remove->setVisible(selected.has_value());

    const RecordingStudioZoom* zoom = draft ? StudioEdits::findZoom(*draft, selected) : nullptr;
    m_hint->setVisible(!zoom);
    m_details->setVisible(zoom != nullptr);
    if (!zoom)
        return;
    m_times->setTimes({zoom->start, zoom->end}, draft->duration);
    // Pairs each slider widget with its enum value, so one loop serves the three. A new slider
    // needs an entry here as well as its own connect in the constructor.
    for (const auto& [control, slider] :
         {std::pair{m_strength, ZoomSlider::strength}, std::pair{m_horizontal, ZoomSlider::horizontal},
          std::pair{m_vertical, ZoomSlider::vertical}}) {
        // Unlike a highlight's, these ranges do not depend on the selected item. The range is set
        // before the value it bounds.
        const StudioEdits::SliderRange range = StudioEdits::range(slider);
        control->setRange(range.lower, range.upper);
        control->setValue(StudioEdits::value(slider, *zoom), StudioEdits::valueText(slider, *zoom));
    }
}

// Adds at the playhead, or at 0 without a playhead callback. An empty result ends the method
// before any selection or picking request.
void StudioZoomPanel::addZoom()
{
    const StudioPanelActions actions = m_actions;
    // This panel does not call `seek` itself; it passes it on for the edit to use.
    const auto added = StudioEdits::addZoom(m_target, actions.playhead ? actions.playhead() : 0, actions.seek);
    if (!added)
        return;
    if (actions.select)
        actions.select(added->id);
    if (actions.setPicking)
        actions.setPicking(QStringLiteral("zoom"));
}

// Removes the zoom, then clears the page's selection and ends picking. The copied callbacks let
// both requests go out even if the removal took the panel with it.
void StudioZoomPanel::removeZoom()
{
    const StudioPanelActions actions = m_actions;
    StudioEdits::removeZoom(m_target, m_selected);
    if (actions.select)
        actions.select(std::nullopt);
    if (actions.setPicking)
        actions.setPicking(std::nullopt);
}

// Makes one edit for each `moved` signal, then reloads if the panel still exists, so the text
// beside the slider comes from the stored zoom.
void StudioZoomPanel::moveSlider(ZoomSlider slider, double v)
{
    QPointer<StudioZoomPanel> self(this);
    StudioEdits::setZoomSlider(m_target, m_selected, slider, v);
    if (self)
        edited();
}

void StudioZoomPanel::edited()
{
    // The page redraws from the changed draft too; shown values stay right without it.
    refresh(m_selected);
}

} // namespace velmo
