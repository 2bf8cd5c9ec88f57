#pragma once

#include "platform/MediaCapture.h"

#include <QString>

#include <optional>
#include <vector>

namespace velmo {

// One screen or window a take can record. Exactly one of `display` and `window` is set.
struct RecordingSource {
    QString id{}; // "display-<output name>" or "window-<X window id in decimal>"
    QString title{};
    std::optional<CaptureDisplay> display{};
    std::optional<CaptureWindow> window{};
};

// The screens and windows offered for a take and the user's choice among them. The choice is
// one of the entries' ids, "camera" (a camera-only take), "picker" (chosen outside the list)
// or empty.
class RecordingSources {
public:
    static const QString camera;
    static const QString picker;

    // The listing rules: every display in the desktop's order ("Entire screen" when alone,
    // "Screen 1", "Screen 2"… otherwise), then the windows worth recording (on screen, at least
    // 150×100, not this process's, titled), sorted by owner name compared as Unicode scalars
    // after canonical composition, stably.
    static std::vector<RecordingSource> entries(const std::vector<CaptureDisplay>& displays,
                                                const std::vector<CaptureWindow>& windows, qint64 ownPid);

    // Lists again. `requestAccess` is the user asking (a refresh, or a start without a usable
    // source): only then is a missing screen access explained. Returns the sentence to show,
    // or none to leave the page's error as it is.
    std::optional<QString> load(const MediaCapture* capture, bool requestAccess, qint64 ownPid);

    const std::vector<RecordingSource>& list() const { return m_list; }
    const QString& selected() const { return m_selected; }
    void select(const QString& id) { m_selected = id; }
    const RecordingSource* find(const QString& id) const;

private:
    // Forgets the list; a camera or picker choice survives, a listed one does not.
    void clear();

    std::vector<RecordingSource> m_list;
    QString m_selected;
};

} // namespace velmo
