#pragma once

#include "common/Date.h"
#include "store/Clip.h"

#include <QString>

#include <vector>

namespace velmo {

// What the clipboard page lists: the clips that match its search, newest first, split into the
// pinned group and the recent one, and the texts it shows about a clip.
namespace ClipboardHistoryList {

// The clips whose text, a space and source contain `search` (any case; every clip when the
// search is empty), newest first; clips copied at the same moment keep the history's order.
std::vector<Clip> matches(const std::vector<Clip>& clips, const QString& search);
// The matches as the page lists them: the pinned group, then the recent one.
std::vector<Clip> listed(const std::vector<Clip>& clips, const QString& search);
// Whether clearing the recent history would remove anything: the whole history is looked at,
// also what the search hides.
bool hasUnpinned(const std::vector<Clip>& clips);

// The line a row shows: the clip's text (its first thousand characters or twenty lines) on one
// line, or "Image" when it has none.
QString displayText(const Clip& clip);
// The row's spoken name: "Copy " and the text, or "Copy image".
QString copyLabel(const Clip& clip);
// The time since a copy in short units: "now", "45 sec. ago", "2 min. ago", "3 hr. ago",
// "1 day ago", "2 wk. ago", "5 mo. ago", "1 yr. ago"; a copy dated ahead of the clock reads
// "in 2 min.".
QString relativeAge(Date copiedAt, Date now);
// The row's tool tip: the text (its first thousand characters or twenty lines, then "…"), a
// line break, the source, " · " and the age.
QString toolTip(const Clip& clip, Date now);

} // namespace ClipboardHistoryList

} // namespace velmo
