/*
 * Keeps the activities in progress and answers what they stand in the way of. hold() files an
 * entry under a new number and returns a Hold carrying it; releasing that Hold erases the entry.
 * The answers are worked out from the current entries through ruleOf(), so no separate flag can
 * fall out of step. Changes are announced through the coalescer, while released() is emitted at
 * once.
 */
#include "RecordingActivity.h"

#include <algorithm>

namespace velmo {

namespace {

using ActivityKind = RecordingActivity::Kind;

// What each activity stands in the way of.
struct ActivityRule {
    bool blocksStart = false;
    bool blocksRestart = false;
    bool holdsQuit = false;
};

// Fields left out are false. There is no default case, so a compiler can warn when a new kind has
// no rule; a value outside the enum blocks nothing.
ActivityRule ruleOf(ActivityKind kind)
{
    switch (kind) {
    case ActivityKind::restarting: return {.blocksStart = true, .blocksRestart = true, .holdsQuit = true};
    case ActivityKind::studioSession: return {.blocksStart = true};
    case ActivityKind::unsavedStudioEdits: return {.holdsQuit = true};
    case ActivityKind::draftSave: return {.holdsQuit = true};
    case ActivityKind::studioRendering: return {.blocksStart = true, .holdsQuit = true};
    case ActivityKind::sharing: return {.blocksStart = true, .holdsQuit = true};
    case ActivityKind::exporting: return {.holdsQuit = true};
    case ActivityKind::loadingSources: return {.blocksStart = true};
    case ActivityKind::previewing: return {.blocksStart = true};
    case ActivityKind::accountCleanup: return {.blocksStart = true, .blocksRestart = true};
    case ActivityKind::terminating: return {.blocksStart = true, .blocksRestart = true};
    }
    return {};
}

} // namespace

RecordingActivity::Hold::Hold(Hold&& other) noexcept : m_activity(other.m_activity), m_id(other.m_id)
{
    // The source is emptied so that only one Hold can release the number.
    other.m_activity.clear();
}

RecordingActivity::Hold& RecordingActivity::Hold::operator=(Hold&& other) noexcept
{
    if (this == &other)
        return *this;
    // The new hold is taken over before the old one goes, so an activity held by both never
    // looks free in between.
    const QPointer<RecordingActivity> previous = m_activity;
    // Copied because m_id is overwritten next, while the old entry is still to be released.
    const quint64 previousID = m_id;
    m_activity = other.m_activity;
    m_id = other.m_id;
    other.m_activity.clear();
    if (previous)
        previous->release(previousID);
    return *this;
}

void RecordingActivity::Hold::release()
{
    const QPointer<RecordingActivity> activity = m_activity;
    // Cleared before the call, so a second release, even from a slot of released(), does nothing.
    m_activity.clear();
    if (activity)
        activity->release(m_id);
}

RecordingActivity::RecordingActivity(QObject* parent) : QObject(parent) {}

RecordingActivity::Hold RecordingActivity::hold(Kind kind, const QUuid& subject)
{
    // Holds of the same kind and subject get separate numbers, so the activity lasts until the
    // last of them is released.
    const quint64 id = ++m_next;
    m_holds.emplace(id, Entry{kind, subject});
    m_changes.request();
    return Hold(this, id);
}

void RecordingActivity::release(quint64 id)
{
    const auto found = m_holds.find(id);
    if (found == m_holds.end())
        return;
    // Read before erase(), which invalidates the iterator.
    const Kind kind = found->second.kind;
    m_holds.erase(found);
    m_changes.request();
    // Emitted after the erasure, so a slot that asks holds() no longer finds this entry.
    Q_EMIT released(kind);
}

template <class Rule>
bool RecordingActivity::any(Rule rule) const
{
    return std::any_of(m_holds.begin(), m_holds.end(), [&](const auto& entry) { return rule(entry.second); });
}

bool RecordingActivity::holds(Kind kind) const
{
    return any([kind](const Entry& entry) { return entry.kind == kind; });
}

bool RecordingActivity::holds(Kind kind, const QUuid& subject) const
{
    return any([&](const Entry& entry) { return entry.kind == kind && entry.subject == subject; });
}

// Lists a subject once, however many holds of this kind it has.
std::vector<QUuid> RecordingActivity::subjects(Kind kind) const
{
    std::vector<QUuid> found;
    for (const auto& [id, entry] : m_holds)
        if (entry.kind == kind && std::find(found.begin(), found.end(), entry.subject) == found.end())
            found.push_back(entry.subject);
    return found;
}

bool RecordingActivity::blocksStart() const
{
    return any([](const Entry& entry) { return ruleOf(entry.kind).blocksStart; });
}

bool RecordingActivity::blocksRestart() const
{
    return any([](const Entry& entry) { return ruleOf(entry.kind).blocksRestart; });
}

bool RecordingActivity::holdsQuit() const
{
    return any([](const Entry& entry) { return ruleOf(entry.kind).holdsQuit; });
}

} // namespace velmo

#include "moc_RecordingActivity.cpp"
