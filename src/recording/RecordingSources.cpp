/*
 * Builds the list of screens and windows offered for a take and keeps the user's choice valid
 * against it. load() checks screen access, asks the capture for both lists, passes them through
 * entries() and then repairs the selection. Failures to list come back as a sentence for the page,
 * and the old list is emptied rather than left stale.
 */
#include "RecordingSources.h"

#include "RecordingCaptureText.h"

#include <algorithm>

namespace velmo {

namespace {

constexpr int minimumWidth = 150;
constexpr int minimumHeight = 100;

// Plain text order: case-sensitive, by the scalar values of the composed text, never by
// locale, so "Beta" comes before "alpha" whatever the user's language.
bool scalarLess(const QString& a, const QString& b)
{
    // Composition makes "e" plus U+0301 equal to U+00E9. UCS-4 matters above U+FFFF: U+1F600
    // starts with the UTF-16 unit D83D and would sort before U+FF21 by code units, but sorts after
    // it by scalar value.
    const QList<uint> left = a.normalized(QString::NormalizationForm_C).toUcs4();
    const QList<uint> right = b.normalized(QString::NormalizationForm_C).toUcs4();
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end());
}

} // namespace

const QString RecordingSources::camera = QStringLiteral("camera");
const QString RecordingSources::picker = QStringLiteral("picker");

std::vector<RecordingSource> RecordingSources::entries(const std::vector<CaptureDisplay>& displays,
                                                       const std::vector<CaptureWindow>& windows, qint64 ownPid)
{
    std::vector<RecordingSource> list;
    int position = 0;
    for (const CaptureDisplay& display : displays) {
        ++position;
        list.push_back({.id = QStringLiteral("display-") + display.id,
                        .title = displays.size() == 1 ? QStringLiteral("Entire screen")
                                                      : QStringLiteral("Screen ") + QString::number(position),
                        .display = display});
    }
    std::vector<CaptureWindow> kept;
    std::copy_if(windows.begin(), windows.end(), std::back_inserter(kept), [ownPid](const CaptureWindow& w) {
        // A pid of 0 is kept without being compared with ownPid. The size limits are inclusive:
        // 150×100 passes, 149×400 does not.
        return (w.pid == 0 || w.pid != ownPid) && w.onScreen && w.frame.width() >= minimumWidth
               && w.frame.height() >= minimumHeight && !w.title.isEmpty();
    });
    // Windows of one owner keep the order they were given in. An empty owner sorts first, by its
    // empty name and not by the "Window" shown in its title.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const CaptureWindow& a, const CaptureWindow& b) { return scalarLess(a.owner, b.owner); });
    // Window 42 of owner "Editor" titled "Notes" gets the id "window-42" and the title "Editor —
    // Notes".
    for (const CaptureWindow& window : kept)
        list.push_back({.id = QStringLiteral("window-") + QString::number(window.id),
                        .title = (window.owner.isEmpty() ? QStringLiteral("Window") : window.owner)
                                 + QStringLiteral(" — ") + window.title,
                        .window = window});
    return list;
}

std::optional<QString> RecordingSources::load(const MediaCapture* capture, bool requestAccess, qint64 ownPid)
{
    // X11 has no permission to ask for: access is a display that answers, asked once more
    // when the user asked.
    const bool access = capture && capture->screenAccess();
    if (!access) {
        clear();
        return requestAccess ? std::optional(RecordingCaptureText::screenAccess) : std::nullopt;
    }
    // Filled outside m_list, so a failure in windows() after displays() succeeded leaves no
    // half-made list.
    std::vector<CaptureDisplay> displays;
    std::vector<CaptureWindow> windows;
    try {
        displays = capture->displays();
        windows = capture->windows();
    } catch (const std::exception&) {
        clear();
        return RecordingCaptureText::listFailed;
    }
    m_list = entries(displays, windows, ownPid);
    // A listed choice survives a reload while its id is still there; otherwise the first entry
    // replaces it, which is a display if there is one. An empty choice matches no entry, so it is
    // replaced too.
    if (m_selected != camera && m_selected != picker && !find(m_selected))
        m_selected = m_list.empty() ? QString() : m_list.front().id;
    if (m_list.empty())
        return RecordingCaptureText::noSources;
    return std::nullopt;
}

const RecordingSource* RecordingSources::find(const QString& id) const
{
    // The result points into m_list, so it must not be kept across a load(), which replaces or
    // empties the list.
    const auto at = std::find_if(m_list.begin(), m_list.end(), [&](const RecordingSource& s) { return s.id == id; });
    return at == m_list.end() ? nullptr : &*at;
}

void RecordingSources::clear()
{
    m_list.clear();
    if (m_selected != camera && m_selected != picker)
        m_selected.clear();
}

} // namespace velmo
