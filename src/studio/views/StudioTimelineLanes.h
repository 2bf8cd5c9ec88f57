#pragma once

#include "StudioTimelineGeometry.h"

#include <QRectF>
#include <QUuid>
#include <QWidget>

#include <array>
#include <map>
#include <optional>
#include <vector>

class QAccessibleInterface;

namespace velmo {

// The Studio timeline's two lanes, "Zoom" and "Highlights": every zoom and highlight of the
// draft drawn as a block along the take, the selected one stronger. A click on a block, or a
// screen reader's Press on the block's accessible child, chooses it; the page then selects it,
// switches to its tab and moves the playhead into it. Painted, not built of child widgets, so
// that a long take with hundreds of blocks stays cheap. Main thread.
class StudioTimelineLanes : public QWidget {
    Q_OBJECT
public:
    enum class Lane { zoom, highlights };
    static constexpr std::array<Lane, 2> lanes = {Lane::zoom, Lane::highlights};
    // "Zoom" or "Highlights".
    static QString laneName(Lane lane);

    explicit StudioTimelineLanes(QWidget* parent = nullptr);
    ~StudioTimelineLanes() override;

    double duration() const { return m_duration; }
    void setDuration(double seconds);
    const std::vector<StudioTimelineEvent>& events(Lane lane) const { return m_lanes[index(lane)].events; }
    void setEvents(Lane lane, std::vector<StudioTimelineEvent> events);
    const std::optional<QUuid>& selected(Lane lane) const { return m_lanes[index(lane)].selected; }
    void setSelected(Lane lane, std::optional<QUuid> id);

    // Where a lane's track and its blocks lie in the widget.
    QRectF trackRect(Lane lane) const;
    QRectF blockRect(Lane lane, std::size_t block) const;
    // Chooses a block as a click does; nothing for an id the lane does not hold.
    void choose(Lane lane, const QUuid& id);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The accessible child of a block, made when a screen reader first asks and kept while the
    // block is there.
    QAccessibleInterface* blockAccessible(Lane lane, const QUuid& id);

Q_SIGNALS:
    void chosen(velmo::StudioTimelineLanes::Lane lane, const QUuid& id);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    struct LaneState {
        std::vector<StudioTimelineEvent> events;
        std::optional<QUuid> selected;
    };
    static std::size_t index(Lane lane) { return lane == Lane::zoom ? 0 : 1; }
    // The block under a point of the widget.
    std::optional<std::pair<Lane, std::size_t>> blockAt(QPointF point) const;
    // Forgets the accessible children of blocks no longer there.
    void dropGoneAccessibles();

    double m_duration = 0;
    std::array<LaneState, 2> m_lanes;
    std::map<std::pair<Lane, QUuid>, unsigned> m_accessibles;
};

} // namespace velmo
