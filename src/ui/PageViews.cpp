/*
 * Keeps one sorted list of section records and joins each record with its content maker, whichever
 * of the two comes first. A maker given early waits in a map until addSection claims it; lookups
 * walk the list.
 */
#include "PageViews.h"

#include <algorithm>

namespace velmo {

void PageViews::addSection(WorkspaceSectionRecord record)
{
    const auto same = [&](const WorkspaceSectionRecord& other) { return other.id == record.id; };
    if (const auto existing = std::find_if(m_sections.begin(), m_sections.end(), same); existing != m_sections.end()) {
        // The old maker is moved out before the erase destroys its record; a maker the new record
        // brings wins over it.
        if (!record.maker)
            record.maker = std::move(existing->maker);
        m_sections.erase(existing);
    }
    if (const auto waiting = m_waitingMakers.find(record.id); waiting != m_waitingMakers.end()) {
        if (!record.maker)
            record.maker = std::move(waiting->second);
        m_waitingMakers.erase(waiting);
    }
    // After every record of a lower or the same order: a tie keeps the order of registration.
    const auto place =
        std::upper_bound(m_sections.begin(), m_sections.end(), record.order,
                         [](int order, const WorkspaceSectionRecord& other) { return order < other.order; });
    // With orders 1, 2, 2 and 3 listed, a new 2 goes in at index 3.
    m_sections.insert(place, std::move(record));
}

void PageViews::setSection(WorkspaceSection section, Maker maker)
{
    for (WorkspaceSectionRecord& record : m_sections) {
        if (record.id == section) {
            record.maker = std::move(maker);
            return;
        }
    }
    m_waitingMakers[section] = std::move(maker);
}

// The pointer leads into the vector, so it must not be kept across a later addSection.
const WorkspaceSectionRecord* PageViews::section(WorkspaceSection section) const
{
    for (const WorkspaceSectionRecord& record : m_sections) {
        if (record.id == section)
            return &record;
    }
    return nullptr;
}

std::optional<WorkspaceSection> PageViews::sectionNamed(const QString& name) const
{
    for (const WorkspaceSectionRecord& record : m_sections) {
        if (record.id.name() == name)
            return record.id;
    }
    return std::nullopt;
}

} // namespace velmo
