#pragma once

#include "notch/NotchEyeOffsets.h"
#include "notch/NotchEyesMetrics.h"

#include <QAbstractButton>
#include <QPointer>

#include <functional>

class QVariantAnimation;

namespace velmo {

class NotchEyeTracking;

// A pair of eyes on black right of the housing, their pupils looking toward the pointer.
// The whole slot is one button (a click hides the pinned task); the eyes themselves are
// drawing only, invisible to assistive technologies. The pupils glide to each new offset
// with a short ease-out, and stay centred while the strip is inactive or motion is reduced.
class NotchEyesView : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr double shoulderWidth = NotchEyesMetrics::shoulderWidth;

    NotchEyesView(NotchEyeTracking& tracking, std::function<bool()> reduceMotion, QWidget* parent = nullptr);
    ~NotchEyesView() override;

    // The strip is on screen: only then do the pupils follow.
    void setActive(bool active);
    bool isActive() const { return m_active; }
    // Re-reads the offsets and the wish for reduced motion.
    void refresh();

    // Where the pupils should be, and where they are drawn now (mid-glide they differ).
    NotchEyeOffsets targetOffsets() const { return m_target; }
    NotchEyeOffsets shownOffsets() const { return m_shown; }
    bool isGliding() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool follows() const;

    QPointer<NotchEyeTracking> m_tracking;
    std::function<bool()> m_reduceMotion;
    bool m_active = false;
    NotchEyeOffsets m_start;
    NotchEyeOffsets m_target;
    NotchEyeOffsets m_shown;
    QVariantAnimation* m_glide = nullptr;
};

} // namespace velmo
