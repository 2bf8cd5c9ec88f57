/*
 * Draws the two lanes, finds the block under the pointer and offers each block to screen readers
 * as a button. Painting, clicks, tooltips and accessible rectangles all derive from the same
 * events, duration and geometry functions, so they agree on where a block lies. A click and a
 * screen reader's press both end in choose, which emits chosen and leaves the selection alone; the
 * highlight moves when setSelected is called. Accessible blocks are made on request, kept by lane
 * and id, and deleted when their block or the widget goes.
 */
#include "StudioTimelineLanes.h"

#include "ui/DashboardControls.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleWidget>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolTip>
#include <QWindow>

#include <algorithm>

namespace velmo {

namespace {

// The lane's name column, the gap after it, a track's height and the gap between the lanes.
constexpr double nameWidth = 58;
constexpr double nameGap = 10;
constexpr double trackHeight = 16;
constexpr double laneGap = 8;

// One block as a screen reader sees it: a button named like its tooltip, whose Press chooses
// it as a click does. It has no object of its own; the lanes keep it while the block is there.
class BlockAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    BlockAccessible(StudioTimelineLanes* lanes, StudioTimelineLanes::Lane lane, QUuid id)
        : m_lanes(lanes)
        , m_lane(lane)
        , m_id(id)
    {}

    // Searches by id on each call because a block's index can change whenever the lane gets new
    // events. The result is empty once the block or the widget is gone, and isValid, text and rect
    // rest on that.
    std::optional<std::size_t> block() const
    {
        if (!m_lanes)
            return std::nullopt;
        const auto& events = m_lanes->events(m_lane);
        const auto found =
            std::find_if(events.begin(), events.end(), [&](const StudioTimelineEvent& e) { return e.id == m_id; });
        return found == events.end() ? std::nullopt : std::optional<std::size_t>(found - events.begin());
    }
    StudioTimelineLanes::Lane lane() const { return m_lane; }
    const QUuid& id() const { return m_id; }

    bool isValid() const override { return block().has_value(); }
    // With no QObject behind it, Qt cannot manage this interface through an object's lifetime;
    // blockAccessible registers it and the lanes delete it.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override
    {
        // The top-level widget has no window handle until its native window is created, so null is
        // possible here even while the lanes exist.
        return m_lanes && m_lanes->window() ? m_lanes->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override
    {
        return m_lanes ? QAccessible::queryAccessibleInterface(m_lanes.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QString text(QAccessible::Text t) const override
    {
        const std::optional<std::size_t> b = block();
        if (t != QAccessible::Name || !b)
            return {};
        return StudioTimelineGeometry::tooltip(StudioTimelineLanes::laneName(m_lane), m_lanes->events(m_lane)[*b]);
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        const std::optional<std::size_t> b = block();
        if (!b)
            return {};
        // Cut to the widget, since a block held at the minimum width near the take's end can reach
        // past the right edge.
        const QRect local = m_lanes->blockRect(m_lane, *b).toAlignedRect().intersected(m_lanes->rect());
        return {m_lanes->mapToGlobal(local.topLeft()), local.size()};
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!m_lanes || !m_lanes->isVisible())
            s.invisible = true;
        if (m_lanes && !m_lanes->isEnabled())
            s.disabled = true;
        s.selectable = true;
        // An empty selection compares unequal to every id, so nothing counts as selected then.
        s.selected = m_lanes && m_lanes->selected(m_lane) == m_id;
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast is needed before the pointer becomes void*: the action interface is the second
        // base class, and its address within the object can differ from that of the first.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override
    {
        // A disabled widget ignores the press, as it would a click. Nothing of this object is used
        // after choose, because the answer to the signal may remove the block and with it this
        // interface.
        if (action == pressAction() && m_lanes && m_lanes->isEnabled())
            m_lanes->choose(m_lane, m_id);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<StudioTimelineLanes> m_lanes;
    StudioTimelineLanes::Lane m_lane;
    QUuid m_id;
};

// The lanes as a screen reader sees them: a group whose children are the blocks, the zoom
// lane's first.
class LanesAccessible final : public QAccessibleWidget {
public:
    explicit LanesAccessible(StudioTimelineLanes* lanes) : QAccessibleWidget(lanes, QAccessible::Grouping) {}

    StudioTimelineLanes* lanes() const { return static_cast<StudioTimelineLanes*>(widget()); }

    int childCount() const override
    {
        return int(lanes()->events(StudioTimelineLanes::Lane::zoom).size()
                   + lanes()->events(StudioTimelineLanes::Lane::highlights).size());
    }
    // Counts through the lanes as if they were one list. With 2 zooms and 3 highlights, index 3 is
    // not below 2, becomes 1 and gives the second highlight; index 5 runs out of lanes and gives
    // null.
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0)
            return nullptr;
        for (StudioTimelineLanes::Lane lane : StudioTimelineLanes::lanes) {
            const auto& events = lanes()->events(lane);
            if (std::size_t(index) < events.size())
                return lanes()->blockAccessible(lane, events[std::size_t(index)].id);
            index -= int(events.size());
        }
        return nullptr;
    }
    // The reverse of child: the second highlight after 2 zooms gives 2 + 1 = 3. An interface that
    // is not a block, or whose block is gone, gives -1.
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const auto* block = dynamic_cast<const BlockAccessible*>(child);
        if (!block)
            return -1;
        const std::optional<std::size_t> at = block->block();
        if (!at)
            return -1;
        const std::size_t before = block->lane() == StudioTimelineLanes::Lane::zoom
                                       ? 0
                                       : lanes()->events(StudioTimelineLanes::Lane::zoom).size();
        return int(before + *at);
    }
    // Takes screen coordinates. Within a lane the search runs from the last block down, so where
    // blocks overlap it finds the one painted on top.
    QAccessibleInterface* childAt(int x, int y) const override
    {
        const QPointF local = lanes()->mapFromGlobal(QPoint(x, y));
        for (StudioTimelineLanes::Lane lane : StudioTimelineLanes::lanes) {
            const auto& events = lanes()->events(lane);
            for (std::size_t i = events.size(); i-- > 0;) {
                if (lanes()->blockRect(lane, i).contains(local))
                    return lanes()->blockAccessible(lane, events[i].id);
            }
        }
        return nullptr;
    }
};

// Qt offers a factory the object's class name and then those of its base classes. Null for other
// names leaves those objects to the remaining factories.
QAccessibleInterface* lanesAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String(StudioTimelineLanes::staticMetaObject.className()) && object
        && object->isWidgetType())
        return new LanesAccessible(static_cast<StudioTimelineLanes*>(object));
    return nullptr;
}

} // namespace

QString StudioTimelineLanes::laneName(Lane lane)
{
    return lane == Lane::zoom ? QStringLiteral("Zoom") : QStringLiteral("Highlights");
}

StudioTimelineLanes::StudioTimelineLanes(QWidget* parent) : QWidget(parent)
{
    // A function's static is initialised once, so the first lanes widget installs the factory and
    // later ones do not add it again.
    static const bool installed = (QAccessible::installFactory(lanesAccessible), true);
    Q_UNUSED(installed);
    setAccessibleName(QStringLiteral("Timeline"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMouseTracking(false);
}

// Registered interfaces belong to Qt's accessibility cache, which is not told when these lanes go,
// so they have to be deleted here by id.
StudioTimelineLanes::~StudioTimelineLanes()
{
    for (const auto& [key, id] : m_accessibles)
        QAccessible::deleteAccessibleInterface(id);
}

void StudioTimelineLanes::setDuration(double seconds)
{
    if (seconds == m_duration)
        return;
    m_duration = seconds;
    update();
}

// An equal list returns early, which spares screen readers a reorder event when the draft is set
// again unchanged. The new events are stored before the accessibles are compared with them, and
// stale accessibles go before the event, so a reader that asks again meets only current blocks.
void StudioTimelineLanes::setEvents(Lane lane, std::vector<StudioTimelineEvent> events)
{
    if (events == m_lanes[index(lane)].events)
        return;
    m_lanes[index(lane)].events = std::move(events);
    dropGoneAccessibles();
    if (QAccessible::isActive()) {
        QAccessibleEvent reorder(this, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&reorder);
    }
    update();
}

// The id is not checked against the lane's events: one that matches no block simply highlights
// none.
void StudioTimelineLanes::setSelected(Lane lane, std::optional<QUuid> id)
{
    if (id == m_lanes[index(lane)].selected)
        return;
    m_lanes[index(lane)].selected = id;
    update();
}

// The zoom track covers 0 to 16 vertically and the highlights track 24 to 40. In a widget 360 wide
// both start at x 68 and are 292 wide; below 68 the width stays at 0 instead of turning negative.
QRectF StudioTimelineLanes::trackRect(Lane lane) const
{
    const double top = lane == Lane::zoom ? 0 : trackHeight + laneGap;
    return {nameWidth + nameGap, top, std::max(width() - nameWidth - nameGap, 0.0), trackHeight};
}

// Moves the geometry's place from track to widget coordinates. An index past the end gives an
// empty rectangle, and the right edge is not cut to the track.
QRectF StudioTimelineLanes::blockRect(Lane lane, std::size_t block) const
{
    const auto& events = m_lanes[index(lane)].events;
    if (block >= events.size())
        return {};
    const QRectF track = trackRect(lane);
    const StudioTimelineGeometry::Block b = StudioTimelineGeometry::block(events[block], m_duration, track.width());
    return {track.x() + b.x, track.y(), b.width, track.height()};
}

// Emits only for an id still in the lane, so listeners are not handed a block that has gone.
void StudioTimelineLanes::choose(Lane lane, const QUuid& id)
{
    const auto& events = m_lanes[index(lane)].events;
    if (std::none_of(events.begin(), events.end(), [&](const StudioTimelineEvent& e) { return e.id == id; }))
        return;
    Q_EMIT chosen(lane, id);
}

QSize StudioTimelineLanes::sizeHint() const
{
    return {360, int(trackHeight * 2 + laneGap)};
}

// Leaves 40 points of track beside the name column: 58 + 10 + 40 = 108 wide, and two tracks with
// their gap make 40 high.
QSize StudioTimelineLanes::minimumSizeHint() const
{
    return {int(nameWidth + nameGap + 40), int(trackHeight * 2 + laneGap)};
}

// Gives the same interface for the same block each time, so a screen reader's hold on it lasts
// across calls and across changes of the block's times. A first request registers the new
// interface with Qt, which takes ownership, and the map keeps just the id it is found by.
QAccessibleInterface* StudioTimelineLanes::blockAccessible(Lane lane, const QUuid& id)
{
    const auto key = std::make_pair(lane, id);
    if (const auto found = m_accessibles.find(key); found != m_accessibles.end())
        return QAccessible::accessibleInterface(found->second);
    const auto& events = m_lanes[index(lane)].events;
    if (std::none_of(events.begin(), events.end(), [&](const StudioTimelineEvent& e) { return e.id == id; }))
        return nullptr;
    auto* made = new BlockAccessible(this, lane, id);
    m_accessibles.emplace(key, QAccessible::registerAccessibleInterface(made));
    return made;
}

// Expects the lane's new events to be in place already. The iterator advances by hand only for
// blocks that stay, because erase returns the next entry itself.
void StudioTimelineLanes::dropGoneAccessibles()
{
    for (auto it = m_accessibles.begin(); it != m_accessibles.end();) {
        const auto& events = m_lanes[index(it->first.first)].events;
        const QUuid& id = it->first.second;
        if (std::any_of(events.begin(), events.end(), [&](const StudioTimelineEvent& e) { return e.id == id; })) {
            ++it;
            continue;
        }
        QAccessible::deleteAccessibleInterface(it->second);
        it = m_accessibles.erase(it);
    }
}

// Picks the lane by height, then searches along it. The bottom edge is excluded, so y from 16 up
// to 24, the gap between the tracks, hits neither lane, and neither does the name column, where x
// relative to the track is negative.
std::optional<std::pair<StudioTimelineLanes::Lane, std::size_t>> StudioTimelineLanes::blockAt(QPointF point) const
{
    for (Lane lane : lanes) {
        const QRectF track = trackRect(lane);
        if (point.y() < track.top() || point.y() >= track.bottom())
            continue;
        const std::optional<std::size_t> hit =
            StudioTimelineGeometry::hit(m_lanes[index(lane)].events, m_duration, track.width(), point.x() - track.x());
        if (hit)
            return std::make_pair(lane, *hit);
    }
    return std::nullopt;
}

bool StudioTimelineLanes::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (const auto at = blockAt(help->pos())) {
            const StudioTimelineEvent& e = m_lanes[index(at->first)].events[at->second];
            // The block's rectangle bounds the tooltip: it hides once the pointer leaves that
            // block, so a neighbour can show its own.
            QToolTip::showText(help->globalPos(), StudioTimelineGeometry::tooltip(laneName(at->first), e), this,
                               blockRect(at->first, at->second).toAlignedRect());
        } else {
            QToolTip::hideText();
            // An ignored tooltip event is offered to the parent widget, which may have a tip of
            // its own.
            event->ignore();
        }
        return true;
    }
    return QWidget::event(event);
}

void StudioTimelineLanes::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor primary = palette().color(QPalette::WindowText);
    QColor secondary = primary;
    secondary.setAlphaF(0.55f);
    QColor trackFill = primary;
    trackFill.setAlphaF(0.045f);
    const QColor accent = palette().color(QPalette::Highlight);
    // Ten pixels, as every size of the page: in points the longer name overran its column.
    painter.setFont(DashboardControls::sizedFont(font(), 10));

    for (Lane lane : lanes) {
        const QRectF track = trackRect(lane);
        painter.setPen(secondary);
        painter.drawText(QRectF(0, track.y(), nameWidth, track.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         laneName(lane));
        painter.setPen(Qt::NoPen);
        painter.setBrush(trackFill);
        painter.drawRoundedRect(track, 4, 4);
        // In order, so that where blocks overlap a later one lies over an earlier one.
        const LaneState& state = m_lanes[index(lane)];
        for (std::size_t i = 0; i < state.events.size(); ++i) {
            const QRectF r = blockRect(lane, i);
            // A block's start is clamped to the track, so its left edge lies beyond the widget
            // only when the widget is narrower than the 68 points before the track.
            if (r.left() > width())
                continue;
            QColor fill = accent;
            // The selected block differs only in opacity. The fills are translucent, so where
            // blocks overlap the lower one still shows through.
            fill.setAlphaF(state.selected == state.events[i].id ? 0.8f : 0.35f);
            painter.setBrush(fill);
            painter.drawRoundedRect(r, 3, 3);
        }
    }
}

// Choosing happens on the press, not the release. Other buttons and presses beside the blocks go
// to the base class, which leaves them to the parent widget.
void StudioTimelineLanes::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    if (const auto at = blockAt(event->position())) {
        event->accept();
        // What the page does with the choice may rebuild this widget: nothing of it is touched
        // afterwards.
        choose(at->first, m_lanes[index(at->first)].events[at->second].id);
        return;
    }
    QWidget::mousePressEvent(event);
}

} // namespace velmo

#include "moc_StudioTimelineLanes.cpp"
