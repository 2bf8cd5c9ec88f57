#include "ClipboardHistoryList.h"

#include "common/TextMatch.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace velmo::ClipboardHistoryList {

namespace {

// A row and a tool tip show at most this much of a clip's text: the row cuts it to one line
// anyway, and a tool tip of a megabyte would hold up the interface to lay it out and fit no
// screen.
constexpr qsizetype shownCharacters = 1000;
constexpr int shownLines = 20;

QString shownPart(const QString& text)
{
    qsizetype end = std::min(text.size(), shownCharacters);
    int lines = 1;
    for (qsizetype i = 0; i < end; ++i) {
        if (text.at(i) == QLatin1Char('\n') && ++lines > shownLines) {
            end = i;
            break;
        }
    }
    if (end == text.size())
        return text;
    if (end > 0 && text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end) + QChar(0x2026);
}

} // namespace

std::vector<Clip> matches(const std::vector<Clip>& clips, const QString& search)
{
    std::vector<Clip> found;
    for (const Clip& clip : clips) {
        if (search.isEmpty() || joinedTextContains(clip.text, clip.source, search))
            found.push_back(clip);
    }
    std::stable_sort(found.begin(), found.end(), [](const Clip& a, const Clip& b) { return a.copiedAt > b.copiedAt; });
    return found;
}

std::vector<Clip> listed(const std::vector<Clip>& clips, const QString& search)
{
    std::vector<Clip> found = matches(clips, search);
    std::stable_partition(found.begin(), found.end(), [](const Clip& clip) { return clip.pinned; });
    return found;
}

bool hasUnpinned(const std::vector<Clip>& clips)
{
    return std::any_of(clips.begin(), clips.end(), [](const Clip& clip) { return !clip.pinned; });
}

QString displayText(const Clip& clip)
{
    if (clip.text.isEmpty())
        return QStringLiteral("Image");
    // One line: line breaks and tabs of the copied text read as spaces.
    QString line = shownPart(clip.text);
    for (QChar& c : line)
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t'))
            c = QLatin1Char(' ');
    return line;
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
    return shownPart(clip.text) + QLatin1Char('\n') + clip.source + QStringLiteral(" · ")
           + relativeAge(clip.copiedAt, now);
}

} // namespace velmo::ClipboardHistoryList
