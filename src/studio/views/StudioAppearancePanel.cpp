/*
 * Shows the style of the current Studio draft as switches and a cursor size slider, and turns each
 * user change into an edit of that draft. The panel keeps no copy of the style: a change goes
 * through StudioEdits::mutate, and refresh() then reads the draft again, so the controls end up at
 * what the draft holds. Because refresh() itself flips switches, and those report like user flips,
 * m_refreshing tells the two apart.
 */
#include "StudioAppearancePanel.h"

#include "ValueSlider.h"

#include "ui/SettingsControls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace velmo {

namespace {

using Switch = StudioAppearancePanel::Switch;

// The ends of the slider's range, as factors stored in cursorScale. Only the slider is given them;
// the handler of its moves checks just that the value is finite.
constexpr double cursorSizeLower = 0.75;
constexpr double cursorSizeUpper = 3;

// A switch on its row, with the row's title as its accessible name; the row is returned in
// `line` so that a switch that does not apply can be hidden with its title.
QAbstractButton* appearanceSwitch(const QString& title, QBoxLayout* column, QWidget* parent, QWidget** line)
{
    *line = new QWidget(parent);
    // refresh() hides a switch through its parentWidget(), so the switch has to be a direct child
    // of this line widget; inside a deeper container it would vanish without its whole row.
    auto* row = new QVBoxLayout(*line);
    row->setContentsMargins(0, 0, 0, 0);
    QAbstractButton* toggle = SettingsControls::addSwitchLine(title, row, *line);
    column->addWidget(*line);
    return toggle;
}

} // namespace

QString StudioAppearancePanel::title(Switch which)
{
    switch (which) {
    case Switch::frame: return QStringLiteral("Studio frame");
    case Switch::autoZoom: return QStringLiteral("Automatic zooms");
    case Switch::highlightTextSelections: return QStringLiteral("Highlight text selections");
    case Switch::motionBlur: return QStringLiteral("Motion blur");
    case Switch::cursor: return QStringLiteral("Show cursor");
    case Switch::smoothCursor: return QStringLiteral("Smooth cursor movement");
    case Switch::clickHighlights: return QStringLiteral("Highlight clicks");
    }
    return {};
}

// Has to read the same field that set() writes for each switch: flip() compares through this
// function to decide whether an edit is needed.
bool StudioAppearancePanel::isOn(Switch which, const RecordingStudioStyle& style)
{
    switch (which) {
    case Switch::frame: return style.frame;
    case Switch::autoZoom: return style.autoZoom;
    case Switch::highlightTextSelections: return style.highlightTextSelections();
    case Switch::motionBlur: return style.motionBlur;
    case Switch::cursor: return style.cursorEnabled;
    case Switch::smoothCursor: return style.smoothCursor;
    case Switch::clickHighlights: return style.clickHighlights;
    }
    return false;
}

void StudioAppearancePanel::set(Switch which, RecordingStudioStyle& style, bool on)
{
    switch (which) {
    case Switch::frame: style.frame = on; break;
    case Switch::autoZoom: style.autoZoom = on; break;
    case Switch::highlightTextSelections: style.setHighlightTextSelections(on); break;
    case Switch::motionBlur: style.motionBlur = on; break;
    case Switch::cursor: style.cursorEnabled = on; break;
    case Switch::smoothCursor: style.smoothCursor = on; break;
    case Switch::clickHighlights: style.clickHighlights = on; break;
    }
}

StudioAppearancePanel::StudioAppearancePanel(StudioDraftTarget& target, QWidget* parent)
    : QWidget(parent)
    , m_target(target)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    QWidget* line = nullptr;
    // `line` is overwritten on each pass and not read here, since each row belongs to its parent
    // widget.
    for (Switch which : {Switch::frame, Switch::autoZoom, Switch::highlightTextSelections, Switch::motionBlur})
        m_switches[which] = appearanceSwitch(title(which), column, this, &line);
    column->addWidget(SettingsControls::divider(this));

    // One parent for the cursor controls, so that disabling it disables them together while each
    // child keeps its own enabled setting for later.
    m_cursorGroup = new QWidget(this);
    auto* cursor = new QVBoxLayout(m_cursorGroup);
    cursor->setContentsMargins(0, 0, 0, 0);
    cursor->setSpacing(12);
    for (Switch which : {Switch::cursor, Switch::smoothCursor, Switch::clickHighlights})
        m_switches[which] = appearanceSwitch(title(which), cursor, m_cursorGroup, &line);
    m_cursorSize = new ValueSlider(QStringLiteral("Cursor size"), m_cursorGroup);
    m_cursorSize->setRange(cursorSizeLower, cursorSizeUpper);
    cursor->addWidget(m_cursorSize);
    column->addWidget(m_cursorGroup);

    m_embeddedNote = SettingsControls::text(
        QStringLiteral("The cursor is part of this original video. Its appearance cannot be changed separately."), 12,
        this, QFont::Normal, true);
    m_cameraOnlyNote = SettingsControls::text(QStringLiteral("Cursor controls apply to screen recordings."), 12, this,
                                              QFont::Normal, true);
    m_cameraNote = SettingsControls::caption(QStringLiteral("Camera stays at the bottom-right."), this);
    column->addWidget(m_embeddedNote);
    column->addWidget(m_cameraOnlyNote);
    column->addWidget(m_cameraNote);
    column->addStretch(1);

    // On the state, not the click: a key and a screen reader's Toggle flip a switch too.
    for (const auto& [which, toggle] : m_switches)
        connect(toggle, &QAbstractButton::toggled, this, [this, which = which](bool on) { flip(which, on); });
    connect(m_cursorSize, &ValueSlider::moved, this, [this](double v) {
        if (!std::isfinite(v))
            return;
        // The panel may be destroyed while the edit runs, so it is refreshed only if this pointer
        // still holds it.
        QPointer<StudioAppearancePanel> self(this);
        StudioEdits::mutate(m_target, [v](RecordingStudioProject& project) { project.style.cursorScale = v; });
        if (self)
            refresh();
    });

    refresh();
}

void StudioAppearancePanel::flip(Switch which, bool on)
{
    // setChecked() in refresh() emits toggled and arrives here; without this return, each such
    // change would start another refresh inside the running one.
    if (m_refreshing)
        return;
    QPointer<StudioAppearancePanel> self(this);
    const RecordingStudioProject* draft = m_target.draft();
    // Only a real difference becomes an edit: with `frame` already true in the draft, a flip to on
    // changes nothing and just refreshes.
    if (draft && isOn(which, draft->style) != on)
        StudioEdits::mutate(m_target, [which, on](RecordingStudioProject& project) { set(which, project.style, on); });
    // Without a draft, or with a refused change, the switch goes back to what the draft holds.
    if (self)
        refresh();
}

void StudioAppearancePanel::refresh()
{
    const RecordingStudioProject* draft = m_target.draft();
    // Without a draft a default style stands in, which gives the slider a scale to show; the
    // switches test `draft` as well and so stay off.
    const RecordingStudioStyle style = draft ? draft->style : RecordingStudioStyle{};
    const bool cameraOnly = draft && draft->cameraOnly;
    const bool embedded = draft && draft->cursorEmbedded;
    m_refreshing = true;
    for (const auto& [which, toggle] : m_switches)
        toggle->setChecked(draft && isOn(which, style));
    m_refreshing = false;
    for (Switch which : {Switch::autoZoom, Switch::highlightTextSelections, Switch::motionBlur})
        m_switches.at(which)->parentWidget()->setVisible(!cameraOnly);
    m_cursorGroup->setEnabled(!embedded && !cameraOnly);
    // Takes effect only inside an enabled group: with an embedded cursor and cursorEnabled true,
    // this is true, yet both controls stay disabled with their parent.
    const bool cursorShown = draft && style.cursorEnabled;
    m_switches.at(Switch::smoothCursor)->setEnabled(cursorShown);
    m_cursorSize->setEnabled(cursorShown);
    m_cursorSize->setValue(style.cursorScale, StudioEdits::factorText(style.cursorScale));
    m_embeddedNote->setVisible(embedded);
    m_cameraOnlyNote->setVisible(cameraOnly);
}

} // namespace velmo
