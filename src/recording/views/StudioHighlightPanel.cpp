/*
 * Builds the form that edits one highlight of the draft at a time and keeps it in step with that
 * draft. An input travels from its widget to a StudioEdits call on m_target, and refresh then
 * reads the draft again and writes the result back into the widgets. Selection and picking take
 * another path: they are requested through the callbacks in m_actions, and m_selected changes only
 * when refresh receives a different id. The code allows for an edit or callback destroying the
 * panel, so after an edit it works from local copies or checks a QPointer first.
 */
#include "StudioHighlightPanel.h"

#include "StudioPanelParts.h"
#include "StudioTimeControls.h"
#include "ValueSlider.h"

#include "ui/SettingsControls.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace velmo {

using StudioEdits::HighlightSlider;

// `target` is kept by reference, so it must outlive the panel, and it is asked for its draft
// before this constructor returns. The callbacks in `actions` are kept by value and may be unset;
// the code tests each one before calling it.
StudioHighlightPanel::StudioHighlightPanel(StudioDraftTarget& target, StudioPanelActions actions, QWidget* parent)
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
    m_picker->setAccessibleName(QStringLiteral("Area"));
    m_picker->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    header->addWidget(m_picker);
    auto* buttons = new QHBoxLayout;
    m_add = SettingsControls::button(QStringLiteral("Add area"), this);
    m_remove = SettingsControls::button(QStringLiteral("Remove"), this);
    buttons->addWidget(m_add);
    buttons->addWidget(m_remove);
    buttons->addStretch(1);
    header->addLayout(buttons);
    column->addLayout(header);

    m_hint = SettingsControls::text(
        QStringLiteral("Spotlight an important area or blur sensitive details for a chosen time range."), 12, this,
        QFont::Normal, true);
    column->addWidget(m_hint);

    // Parent of the controls that need a highlight, so refresh hides or shows them together with
    // one call.
    m_details = new QWidget(this);
    auto* details = new QVBoxLayout(m_details);
    details->setContentsMargins(0, 0, 0, 0);
    details->setSpacing(14);

    // A segmented choice: one checkable button per effect, exactly one of them on.
    m_effect = new QWidget(m_details);
    m_effect->setAccessibleName(QStringLiteral("Effect"));
    auto* segments = new QHBoxLayout(m_effect);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    m_effectGroup = new QButtonGroup(m_effect);
    m_effectGroup->setExclusive(true);
    for (const StudioEdits::EffectRow& row : StudioEdits::effectRows()) {
        auto* segment = SettingsControls::button(row.title, m_effect);
        segment->setCheckable(true);
        // The value travels with the button: effectButton finds a button by it and the toggle
        // handler passes it to setKind. The visible title plays no part in either.
        segment->setProperty("effectValue", row.value);
        m_effectGroup->addButton(segment);
        segments->addWidget(segment, 1);
    }
    details->addWidget(m_effect);

    m_times = new StudioTimeControls(m_details);
    details->addWidget(m_times);
    m_selectArea = SettingsControls::button(QStringLiteral("Select area on video"), m_details);
    details->addWidget(m_selectArea, 0, Qt::AlignLeft);

    auto* position = new QWidget(m_details);
    auto* positionColumn = new QVBoxLayout(position);
    positionColumn->setContentsMargins(0, 10, 0, 0);
    positionColumn->setSpacing(12);
    for (HighlightSlider slider :
         {HighlightSlider::left, HighlightSlider::bottom, HighlightSlider::width, HighlightSlider::height}) {
        // The spotlight wording is only a starting label; refresh replaces it with the one for the
        // shown highlight's kind.
        auto* control =
            new ValueSlider(StudioEdits::label(slider, RecordingStudioHighlight::Kind::spotlight), position);
        positionColumn->addWidget(control);
        m_sliders[slider] = control;
    }
    m_positionToggle = StudioPanelParts::disclosure(QStringLiteral("Position and size"), position, m_details);
    details->addWidget(m_positionToggle, 0, Qt::AlignLeft);
    details->addWidget(position);
    // Strength stays outside the foldable position block but shares the map, so the connect loop
    // below and the loop in refresh cover it too.
    m_sliders[HighlightSlider::strength] = new ValueSlider(
        StudioEdits::label(HighlightSlider::strength, RecordingStudioHighlight::Kind::spotlight), m_details);
    details->addWidget(m_sliders[HighlightSlider::strength]);
    column->addWidget(m_details);
    column->addStretch(1);

    connect(m_picker, &QComboBox::currentIndexChanged, this, [this](int index) {
        // A local copy keeps the callback alive while it runs, even if the call replaces or
        // destroys the panel that holds m_actions.
        const StudioPanelActions actions = m_actions;
        if (actions.select)
            actions.select(StudioPanelParts::pickedID(m_picker, index));
    });
    connect(m_add, &QPushButton::clicked, this, [this] { addHighlight(); });
    connect(m_remove, &QPushButton::clicked, this, [this] { removeHighlight(); });
    connect(m_selectArea, &QPushButton::clicked, this, [this] {
        const StudioPanelActions actions = m_actions;
        if (actions.pausePlayer)
            actions.pausePlayer();
        if (actions.setPicking)
            actions.setPicking(QStringLiteral("highlight"));
    });
    // On the state, not the click: a key and a screen reader's Toggle choose an effect too.
    connect(m_effectGroup, &QButtonGroup::buttonToggled, this, [this](QAbstractButton* button, bool on) {
        // Going from spotlight to blur toggles two buttons, one off and one on. Only the one
        // turned on makes an edit, and none is made while refresh sets the buttons itself.
        if (on && !m_refreshing)
            setKind(button->property("effectValue").toString());
    });
    m_times->onChange = [this](const StudioEdits::TimeRange& range) {
        QPointer<StudioHighlightPanel> self(this);
        // Start and end change within one edit, so the draft never holds the new start with the
        // old end between two edits. The lambda captures `range` by reference and must run before
        // this call returns.
        StudioEdits::updateHighlight(m_target, m_selected, [&](RecordingStudioHighlight& h) {
            h.start = range.start;
            h.end = range.end;
        });
        if (self)
            refresh(m_selected);
    };
    // The init capture copies the map key into the lambda, which outlives the loop's bindings.
    for (const auto& [slider, control] : m_sliders)
        connect(control, &ValueSlider::moved, this, [this, slider = slider](double v) { moveSlider(slider, v); });

    // Comes last because refresh touches the widgets built above. With no selection it leaves the
    // hint visible and hides "Remove" and the details.
    refresh(std::nullopt);
}

// Compares the stored effect values one by one; an unknown value gives nullptr, which callers must
// check.
QAbstractButton* StudioHighlightPanel::effectButton(const QString& value) const
{
    for (QAbstractButton* button : m_effectGroup->buttons())
        if (button->property("effectValue").toString() == value)
            return button;
    return nullptr;
}

// Stores the selection, rebuilds the picker's rows, then fills the details. Without a draft the
// row list is empty and the lookup is skipped, so the hint shows. Edits pass m_selected itself as
// the argument, which makes the first assignment a harmless self-assignment.
void StudioHighlightPanel::refresh(const std::optional<QUuid>& selected)
{
    m_selected = selected;
    const RecordingStudioProject* draft = m_target.draft();
    std::vector<std::pair<QString, QUuid>> rows;
    if (draft)
        for (int i = 0; i < int(draft->highlights.size()); ++i)
            rows.emplace_back(StudioEdits::highlightRow(i, draft->highlights[size_t(i)]),
                              draft->highlights[size_t(i)].id);
    StudioPanelParts::syncPicker(m_picker, QStringLiteral("Choose an area"), rows, selected);
    m_remove->setVisible(selected.has_value());

    const RecordingStudioHighlight* highlight = draft ? StudioEdits::findHighlight(*draft, selected) : nullptr;
    m_hint->setVisible(!highlight);
    m_details->setVisible(highlight != nullptr);
    if (!highlight)
        return;
    // Moving from a blur highlight to a spotlight one makes setChecked emit buttonToggled. Without
    // this flag the handler would call setKind and edit the draft just because it was being shown.
    m_refreshing = true;
    if (QAbstractButton* button = effectButton(StudioEdits::kindValue(highlight->kind)))
        button->setChecked(true);
    m_refreshing = false;
    // `draft` cannot be null here: a highlight is found only when there is a draft.
    m_times->setTimes({highlight->start, highlight->end}, draft->duration);
    for (const auto& [slider, control] : m_sliders) {
        control->setLabel(StudioEdits::label(slider, highlight->kind));
        // The range is computed from the highlight itself, not just from the slider, so it is read
        // again on each refresh and set before the value.
        const StudioEdits::SliderRange range = StudioEdits::range(slider, *highlight);
        control->setRange(range.lower, range.upper);
        control->setValue(StudioEdits::value(slider, *highlight), StudioEdits::valueText(slider, *highlight));
    }
}

// Adds at the playhead, or at 0 when no playhead callback is set. If nothing was added, selection
// and picking stay as they were; otherwise the new area is selected before picking starts.
void StudioHighlightPanel::addHighlight()
{
    const StudioPanelActions actions = m_actions;
    const auto added = StudioEdits::addHighlight(m_target, actions.playhead ? actions.playhead() : 0);
    if (!added)
        return;
    if (actions.select)
        actions.select(*added);
    if (actions.setPicking)
        actions.setPicking(QStringLiteral("highlight"));
}

void StudioHighlightPanel::removeHighlight()
{
    // Copied before the edit, so the two requests that follow need nothing from the panel.
    const StudioPanelActions actions = m_actions;
    StudioEdits::removeHighlight(m_target, m_selected);
    if (actions.select)
        actions.select(std::nullopt);
    if (actions.setPicking)
        actions.setPicking(std::nullopt);
}

// The edit may lead to a nested refresh with another selection; reading m_selected afterwards
// shows that newer one.
void StudioHighlightPanel::setKind(const QString& value)
{
    QPointer<StudioHighlightPanel> self(this);
    StudioEdits::setHighlightKind(m_target, m_selected, value);
    if (self)
        refresh(m_selected);
}

// Writes the slider's value to the draft, then shows what the draft holds, which need not equal
// `v`.
void StudioHighlightPanel::moveSlider(HighlightSlider slider, double v)
{
    QPointer<StudioHighlightPanel> self(this);
    StudioEdits::setHighlightSlider(m_target, m_selected, slider, v);
    if (self)
        refresh(m_selected);
}

} // namespace velmo
