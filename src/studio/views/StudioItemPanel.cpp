/*
 * Builds the shared frame of an item tab once, then keeps it in step with the draft. The page
 * calls refresh() with its selection, which fills the picker and swaps between hint and details;
 * subclasses supply the rows and values through virtual hooks. User input goes the other way:
 * edits run through edit(), which refreshes afterwards, while picking a row, adding and removing
 * report to the page through the action callbacks. Those callbacks may destroy the panel, so
 * handlers copy what they need to locals first.
 */
#include "StudioItemPanel.h"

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

// Calls none of the virtual hooks, since the subclass part does not exist yet. The details column
// starts empty, and its order is the order in which the subclass adds controls.
StudioItemPanel::StudioItemPanel(StudioDraftTarget& target, StudioPanelActions actions, Texts texts, QWidget* parent)
    : QWidget(parent)
    , m_target(target)
    , m_actions(std::move(actions))
    , m_texts(std::move(texts))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    auto* header = new QVBoxLayout;
    header->setSpacing(10);
    m_picker = new QComboBox(this);
    m_picker->setAccessibleName(m_texts.picker);
    m_picker->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    header->addWidget(m_picker);
    auto* buttons = new QHBoxLayout;
    m_add = SettingsControls::button(m_texts.add, this);
    m_remove = SettingsControls::button(QStringLiteral("Remove"), this);
    SettingsControls::markDestructive(m_remove);
    buttons->addWidget(m_add);
    buttons->addWidget(m_remove);
    buttons->addStretch(1);
    header->addLayout(buttons);
    column->addLayout(header);

    m_hint = SettingsControls::text(m_texts.hint, 12, this, QFont::Normal, true);
    column->addWidget(m_hint);

    m_details = new QWidget(this);
    m_detailsColumn = new QVBoxLayout(m_details);
    m_detailsColumn->setContentsMargins(0, 0, 0, 0);
    m_detailsColumn->setSpacing(14);
    column->addWidget(m_details);
    column->addStretch(1);

    // Fires for changes by the user only: syncPicker() blocks the picker's signals, so refresh()
    // cannot loop back into select.
    connect(m_picker, &QComboBox::currentIndexChanged, this, [this](int index) {
        const StudioPanelActions actions = m_actions;
        if (actions.select)
            actions.select(StudioPanelParts::pickedID(m_picker, index));
    });
    connect(m_add, &QPushButton::clicked, this, [this] { add(); });
    connect(m_remove, &QPushButton::clicked, this, [this] { remove(); });
}

void StudioItemPanel::refresh(const std::optional<QUuid>& selected)
{
    m_selected = selected;
    const RecordingStudioProject* draft = m_target.draft();
    StudioPanelParts::syncPicker(m_picker, m_texts.none,
                                 draft ? rows(*draft) : std::vector<std::pair<QString, QUuid>>(), selected);
    m_remove->setVisible(selected.has_value());

    // A null draft stops here before it is dereferenced, and showSelected() runs only for an id
    // the draft holds.
    const bool shown = draft && holds(*draft, selected);
    m_hint->setVisible(!shown);
    m_details->setVisible(shown);
    if (shown)
        showSelected(*draft);
}

void StudioItemPanel::addTimes()
{
    m_times = new StudioTimeControls(m_details);
    m_detailsColumn->addWidget(m_times);
    m_times->onChange = [this](const StudioEdits::TimeRange& range) { edit([&] { setTimes(range); }); };
}

// The button is parented to the details but placed in no layout; the caller does that.
QPushButton* StudioItemPanel::pickingButton(const QString& title)
{
    QPushButton* button = SettingsControls::button(title, m_details);
    connect(button, &QPushButton::clicked, this, [this] {
        // Either action may rebuild this panel: both work on copies.
        const StudioPanelActions actions = m_actions;
        const QString picking = m_texts.picking;
        if (actions.pausePlayer)
            actions.pausePlayer();
        if (actions.setPicking)
            actions.setPicking(picking);
    });
    return button;
}

// The result follows the labels: for two labels, element 0 is the first label's slider and element
// 1 the second's. The sliders belong to the collapsible widget, not to the caller.
std::vector<ValueSlider*> StudioItemPanel::addPositionSliders(const QString& title, const QStringList& labels)
{
    auto* position = new QWidget(m_details);
    auto* positionColumn = new QVBoxLayout(position);
    positionColumn->setContentsMargins(0, 10, 0, 0);
    positionColumn->setSpacing(12);
    std::vector<ValueSlider*> sliders;
    for (const QString& label : labels) {
        sliders.push_back(new ValueSlider(label, position));
        positionColumn->addWidget(sliders.back());
    }
    m_positionToggle = StudioPanelParts::disclosure(title, position, m_details);
    m_detailsColumn->addWidget(m_positionToggle, 0, Qt::AlignLeft);
    m_detailsColumn->addWidget(position);
    return sliders;
}

void StudioItemPanel::edit(const std::function<void()>& change)
{
    // Becomes null if the change destroys the panel, so m_selected is not read afterwards.
    QPointer<StudioItemPanel> self(this);
    change();
    if (self)
        refresh(m_selected);
}

void StudioItemPanel::add()
{
    const StudioPanelActions actions = m_actions;
    const QString picking = m_texts.picking;
    // Without a playhead callback the item goes in at 0 seconds.
    const std::optional<QUuid> added = addAt(actions.playhead ? actions.playhead() : 0, actions.seek);
    if (!added)
        return;
    // Selection comes before picking, because picking acts on the selected item.
    if (actions.select)
        actions.select(added);
    if (actions.setPicking)
        actions.setPicking(picking);
}

void StudioItemPanel::remove()
{
    const StudioPanelActions actions = m_actions;
    // Runs before the selection is cleared, while selected() still names the item.
    removeSelected();
    if (actions.select)
        actions.select(std::nullopt);
    if (actions.setPicking)
        actions.setPicking(std::nullopt);
}

} // namespace velmo
