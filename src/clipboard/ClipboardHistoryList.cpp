#include "ClipboardHistoryList.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace velmo::ClipboardHistoryList {

std::vector<Clip> matches(const std::vector<Clip>& clips, const QString& search)
{
    std::vector<Clip> found;
    for (const Clip& clip : clips) {
        if (search.isEmpty() || (clip.text + QLatin1Char(' ') + clip.source).contains(search, Qt::CaseInsensitive))
            found.push_back(clip);
    }
    std::stable_sort(found.begin(), found.end(), [](const Clip& a, const Clip& b) { return a.copiedAt > b.copiedAt; });
    return found;
}

std::vector<Clip> group(const std::vector<Clip>& matches, bool pinned)
{
    std::vector<Clip> members;
    std::copy_if(matches.begin(), matches.end(), std::back_inserter(members),
                 [pinned](const Clip& clip) { return clip.pinned == pinned; });
    return members;
}

bool hasUnpinned(const std::vector<Clip>& clips)
{
    return std::any_of(clips.begin(), clips.end(), [](const Clip& clip) { return !clip.pinned; });
}

QString displayText(const Clip& clip)
{
    return clip.text.isEmpty() ? QStringLiteral("Image") : clip.text;
}

QString copyLabel(const Clip& clip)
{
    return QStringLiteral("Copy ") + (clip.text.isEmpty() ? QStringLiteral("image") : clip.text);
}

QString relativeAge(Date copiedAt, Date now)
{
    const double seconds = now - copiedAt;
    if (!std::isfinite(seconds))
        return QString();
    const double magnitude = std::abs(seconds);
    struct Unit {
        double seconds;
        const char* one;
        const char* many;
    };
    // The largest unit that fits a whole time, counted down to it.
    static constexpr std::array<Unit, 7> units{{
        {365 * 86400.0, "yr.", "yr."},
        {30 * 86400.0, "mo.", "mo."},
        {7 * 86400.0, "wk.", "wk."},
        {86400.0, "day", "days"},
        {3600.0, "hr.", "hr."},
        {60.0, "min.", "min."},
        {1.0, "sec.", "sec."},
    }};
    for (const Unit& unit : units) {
        const double count = std::floor(magnitude / unit.seconds);
        if (count < 1)
            continue;
        const QString amount =
            QStringLiteral("%1 %2").arg(qint64(count)).arg(QLatin1String(count == 1 ? unit.one : unit.many));
        return seconds >= 0 ? amount + QStringLiteral(" ago") : QStringLiteral("in ") + amount;
    }
    return QStringLiteral("now");
}

QString toolTip(const Clip& clip, Date now)
{
    return clip.text + QLatin1Char('\n') + clip.source + QStringLiteral(" · ") + relativeAge(clip.copiedAt, now);
}

} // namespace velmo::ClipboardHistoryList
