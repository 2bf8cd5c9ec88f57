#pragma once

#include "recording/RecordingStudioSession.h"

#include <stdexcept>

namespace velmo::test {

// A draft of tests that only write drafts: it belongs to no project folder, so a save of it
// stops before rendering ("The Studio project location changed.").
struct StandInStudioDraft : StudioDraft {
    QString directory() const override { return {}; }
    double duration() const override { return 0; }
    std::shared_ptr<const StudioDraft> withCameraCorner(const QString&) const override
    {
        throw std::logic_error("a stand-in draft has no project");
    }
    void validate() const override {}
    QByteArray projectText() const override { return {}; }
    void save() const override { throw std::logic_error("a stand-in draft has no project"); }
};

} // namespace velmo::test
